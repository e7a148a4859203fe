#!/usr/bin/env python3
"""Where sim73500 --gui puts its windows in the looks whose simulator windows
are windows of their own on the screen (Motif, Open Look, CUA), under a
window manager (run by x11_smoke.sh --wm, which sets DISPLAY):

  opened    the windows a macro's window commands open one after another:
            each frame wholly on the screen, none hiding the one opened
            before it, none behind the main window
  restored  a layout saved in the Win95 look (places inside its document
            area) brought back: every window can be seen
  tiled     Window > Tile (Motif) moves the open windows apart, onto the
            screen and into sight
  front     in every look the windows a macro opens leave the title bars
            of those opened before them in sight, the newest in front, and
            stay so once the main window is clicked and its menus used
  late      (Motif) a window opened while the window manager is too busy to
            take it, and the program meanwhile keeps its windows above the
            main window, is in front of the others once the manager has
            taken it
  latefocus (Motif) a macro typed while the window manager is stopped opens
            four windows and then brings an older Assembly window forward:
            once the manager has taken the new ones and the program all the
            manager told, Assembly is in front with the keyboard, and a new
            one the manager is asked to activate then is too
  forward   Register brought forward by the window manager (a press on its
            title bar, Alt+Tab, another program's activation request) over
            a Memory window on its lower right: a press where Memory lay
            begins an edit in Register, and the value typed changes a
            register; Register stays in front with the keyboard

usage: gui_placement.py SIM73500 VRTOOL CASE
Exits 0 when all holds, 77 (skipped) without xdotool or xwininfo.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import x11_query
from x11_desktop import Box, check, failures, frame, geometry, poll, run, screen, shown, stacked, title, xdotool

SIM, VRTOOL, CASE = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
# ONLY_LOOKS, when set, names the looks a run goes through (one each, side by side).
ONLY = os.environ.get("ONLY_LOOKS", "").split()
LOOKS = tuple(k for k in ("motif", "openlook", "cua") if not ONLY or k in ONLY)
DOCUMENT_AREA_LOOKS = tuple(k for k in ("win95", "windows") if not ONLY or k in ONLY)


def windows():
    """The program's mapped top-level windows by title."""
    found = {}
    for w in shown("sim73500"):
        t = title(w).strip()
        if t and frame(w):
            found.setdefault(t, w)
    return found


def seen(window):
    """Whether the pointer put just inside the top left of the window's frame (its title bar) finds that window."""
    box = frame(window)
    if box is None:
        return False
    # The pointer finds some part of the frame the window manager put around the window.
    return x11_query.under_pointer_at(box.x + 8, box.y + 8) == x11_query.top_level(window)


def covering(window):
    """The title of the window found at the top left of the window's frame, for a failure's message."""
    box = frame(window)
    if box is None:
        return "nothing: the window has no frame"
    top = x11_query.under_pointer_at(box.x + 8, box.y + 8)
    if top is None:
        return "no window"
    for t, w in windows().items():
        if x11_query.top_level(w) == top:
            return repr(t)
    return "window %d of another program" % top


def start(home, look, macro, *options):
    with open(os.path.join(home, "start.cmd"), "w") as f:
        f.write(macro)
    env = dict(os.environ, HOME=home, LAF=look)
    return subprocess.Popen([SIM, "--gui"] + list(options) + ["start.cmd"], cwd=home, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def settled(titles, seconds=40):
    """The program's windows once every title is mapped and nothing moved for a second."""
    last = None
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        now = windows()
        places = {t: repr(frame(w)) for t, w in now.items()}
        if all(t in now for t in titles) and places == last:
            return now
        last = places
        time.sleep(0.5)
    return windows()


def ran(transcript, told, seconds=60):
    """Whether the session showed what a line of the macro told."""
    return poll(lambda: os.path.exists(transcript) and told in open(transcript, errors="replace").read(), seconds)


def main_of(found):
    """The main window: titled "Sim73500", the widest of that title."""
    return found.get("Sim73500")


def on_screen_and_seen(look, found, titles):
    area = screen()
    for t in titles:
        w = found.get(t)
        if not check(w, "%s: no %s window among %s" % (look, t, sorted(found))):
            continue
        f = frame(w)
        check(f and f.inside(area), "%s: %s's frame %s is not wholly on the screen %s" % (look, t, f, area))
        if not poll(lambda: seen(w), 8):
            check(False, "%s: %s at %s cannot be seen: %s covers it" % (look, t, frame(w), covering(w)))


OPENED = ["Dv00 Register Win1 core", "Dv00 Memory Win1 x", "Dv00 Assembly", "Dv00 Stack", "Dv00 Calls",
          "Dv00 Breakpoints"]


def case_opened(home):
    for look in LOOKS:
        h = tempfile.mkdtemp(dir=home)
        transcript = os.path.join(h, "transcript")
        # The evaluation tells in the session that the windows before it are open.
        p = start(h, look, "wregister\nwmemory x $80\nwasm\nwstack\nwcalls\nwbreakpoint\nevaluate 7\n",
                  "--transcript", transcript)
        try:
            check(ran(transcript, "Hex:0007"), "%s: the macro did not run" % look)
            found = settled(OPENED + ["Command", "Dv00 Session"])
            # Restacked by the window manager once it has taken every window.
            poll(lambda: set(stacked(set(found.values()))) == set(found.values()), 30)
            on_screen_and_seen(look, found, OPENED + ["Command", "Dv00 Session"])
            # Each window leaves the top left of the one opened before it
            # (its title bar's start) uncovered.
            for before, after in zip(OPENED, OPENED[1:]):
                a, b = found.get(before), found.get(after)
                if a and b:
                    fa, fb = frame(a), frame(b)
                    check(not fb.holds(fa.x + 4, fa.y + 4),
                          "%s: %s at %s covers the corner of %s at %s" % (look, after, fb, before, fa))
            # The focus a busy window manager gives each window it takes,
            # told after later ones opened, raises none of them; a line
            # typed after it tells that the program has taken it.
            first, command = found.get(OPENED[0]), found.get("Command")
            if check(first and command, "%s: no %s or Command window" % (look, OPENED[0])):
                xdotool("windowfocus", first)
                xdotool("windowfocus", command)
                xdotool("type", "--delay", "30", "evaluate 8")
                xdotool("key", "Return")
                if check(ran(transcript, "Hex:0008"), "%s: a line typed after the focus did not run" % look):
                    in_sight_and_in_front(look, found, OPENED, "focused by the window manager")
        finally:
            p.kill()
            p.wait()


def use_main_window(main, others):
    """Clicks the main window where no other window lies, then opens its File
    menu from the keyboard and closes it again."""
    own = geometry(main)
    boxes = [frame(w) for w in others]
    spot = next(((x, y) for y in range(own.y + own.h - 10, own.y + 40, -20)
                 for x in range(own.x + own.w - 10, own.x + 10, -20)
                 if not any(b and b.holds(x, y) for b in boxes)), None)
    if check(spot, "no spot of the main window %s lies clear of the others" % own):
        run("xdotool", "mousemove", str(spot[0]), str(spot[1]), "click", "1")
    run("xdotool", "windowactivate", "--sync", main)
    run("xdotool", "key", "alt+f")
    check(poll(menus, 10), "Alt+F at the main window opened no menu")
    run("xdotool", "key", "Escape", "Escape")
    check(poll(lambda: not menus(), 10), "Escape did not close the File menu")


def menus():
    """The program's open menus: its windows the window manager does not frame."""
    return [w for w in shown("sim73500") if (lambda a: a and a.override_redirect)(x11_query.attributes(w))]


def others_titled(main, name):
    """The program's windows other than `main` titled `name` (notices and the About box carry the main window's)."""
    return [w for w in shown("sim73500") if w != main and title(w).strip() == name]


def in_sight_and_in_front(look, found, opened, when):
    """Each window of `opened` (oldest first) is seen at its title bar, the
    newest on top of the program's windows and every one above the main window."""
    for t in opened:
        w = found.get(t)
        if not (w and poll(lambda: seen(w), 5)):
            check(False, "%s, %s: %s at %s cannot be seen: %s covers it" % (look, when, t, w and frame(w),
                                                                           w and covering(w)))
    ours = set(found.values())
    main = main_of(found)

    def under_main(order):
        return [t for t in opened if found.get(t) in order and main in order and
                order.index(found[t]) < order.index(main)]

    # The window manager restacks when it gets to it: the order is read
    # until it is right, or for a while.
    def right_order():
        order = stacked(ours)
        return order if order and order[-1] == found.get(opened[-1]) and not under_main(order) else None

    order = poll(right_order, 10) or stacked(ours)
    check(order and order[-1] == found.get(opened[-1]),
          "%s, %s: %s is not in front: %s" % (look, when, opened[-1], order))
    below = under_main(order)
    check(not below, "%s, %s: %s under the main window" % (look, when, below))


def saved_rects(home):
    """The windows of the layout saved at quit, oldest first: (kind, own area
    counted from the document area's bottom left)."""
    text = run(VRTOOL, "dump", os.path.join(home, "vwexusr1.vr"))
    found = []
    for entry in re.findall(r"\{([^{}]*WinType[^{}]*)\}", text):
        rect = re.search(r"Rect = array integer \[ (-?\d+) (-?\d+) (\d+) (\d+) \]", entry)
        kind = re.search(r"WinType = integer (\d+)", entry)
        if rect and kind:
            x, y, w, h = (int(v) for v in rect.groups())
            found.append((int(kind.group(1)), Box(x, y, w, h)))
    return found


def case_front(home):
    macro = "wregister\nwmemory x $80\n"
    for look in LOOKS:
        h = tempfile.mkdtemp(dir=home)
        p = start(h, look, macro)
        try:
            opened = ["Dv00 Register Win1 core", "Dv00 Memory Win1 x"]
            found = settled(opened + ["Command", "Dv00 Session"])
            in_sight_and_in_front(look, found, opened, "opened")
            main = main_of(found)
            if check(main, look + ": no main window"):
                use_main_window(main, [w for t, w in found.items() if w != main])
                in_sight_and_in_front(look, found, opened, "after a use of the main window")
        finally:
            p.kill()
            p.wait()
    # Inside the document area: the layout saved at quit tells where each
    # window was (Session, Command, then those the macro opened).
    for look in DOCUMENT_AREA_LOOKS:
        h = tempfile.mkdtemp(dir=home)
        store = os.path.join(h, "store.txt")
        with open(store, "w") as f:
            f.write("ApplicationPreferences = dictionary { sim73500 = dictionary { SavePos = integer 1 } }\n")
        subprocess.run([VRTOOL, "build", store, os.path.join(h, "vwexusr1.vr")], check=True)
        transcript = os.path.join(h, "transcript")
        # The evaluation tells in the session that the windows before it are open.
        p = start(h, look, macro + "wasm\nevaluate 7\n", "--transcript", transcript)
        try:
            ran = poll(lambda: os.path.exists(transcript) and "Hex:0007" in open(transcript, errors="replace").read(), 60)
            main = poll(lambda: main_of(settled(["Sim73500"], 10)), 10)
            if not check(ran and main, look + ": the macro did not run"):
                continue
            # The About box shown at start goes by itself.
            poll(lambda: not others_titled(main, "Sim73500"), 30)
            use_main_window(main, [])
            run("xdotool", "windowactivate", "--sync", main)
            run("xdotool", "key", "alt+F4")
            notice = poll(lambda: others_titled(main, "Sim73500"), 15)
            if check(notice, look + ": Alt+F4 showed no quit notice"):
                poll(lambda: run("xdotool", "getwindowfocus").strip() == notice[0], 10)
            run("xdotool", "key", "Return")
            check(poll(lambda: p.poll() is not None, 15), look + ": Alt+F4 and Return did not end the program")
            rects = saved_rects(h)
            check(len(rects) == 5, "%s: the saved layout holds %s" % (look, rects))
            for j, (kind, b) in enumerate(rects):
                # The later frame, at least its own area and the border around it.
                grown = Box(b.x - 4, b.y - 4, b.w + 8, b.h + 8)
                for earlier, a in rects[:j]:
                    # The title bar's icon and the first words of its title.
                    bar = Box(a.x + 4, a.y + a.h + 4, min(120, a.w - 8), 1)
                    check(not grown.meets(bar),
                          "%s: window %d at %s covers the title bar of window %d at %s" % (look, kind, b, earlier, a))
        finally:
            if p.poll() is None:
                p.kill()
            p.wait()


def case_late(home):
    manager = int(os.environ.get("X11_MANAGER_PID", "0"))
    if not check(manager, "the window manager's process is not known"):
        return
    transcript = os.path.join(home, "transcript")
    p = start(home, "motif", "wregister\nwmemory x $80\n", "--transcript", transcript)

    def typed(line, told):
        """The line typed in the Command window, once the session shows what it told."""
        xdotool("type", "--delay", "30", line)
        xdotool("key", "Return")
        return poll(lambda: told in open(transcript, errors="replace").read(), 30)

    stopped = False
    try:
        opened = ["Dv00 Register Win1 core", "Dv00 Memory Win1 x"]
        found = settled(opened + ["Command", "Dv00 Session", "Sim73500"])
        main, command = main_of(found), found.get("Command")
        if not check(main and command, "no main or Command window: %s" % sorted(found)):
            return
        xdotool("windowactivate", "--sync", command)
        poll(lambda: run("xdotool", "getwindowfocus").strip() == command, 10)
        # The manager stopped: the new window waits to be taken, and the
        # program reads a stacking with the main window over the others, as
        # a click on it leaves, which it answers by raising them again.
        os.kill(manager, signal.SIGSTOP)
        stopped = True
        if not check(typed("wasm", "wasm") and typed("evaluate 3", "Hex:0003"), "wasm did not run"):
            return
        ours = set(found.values())
        order = [w for w in stacked(ours) if w != main] + [main]
        x11_query.tell_root_windows("_NET_CLIENT_LIST_STACKING", order)
        # Taken after the stacking told: the program has read it.
        check(typed("evaluate 4", "Hex:0004"), "a line typed after the stacking told did not run")
        os.kill(manager, signal.SIGCONT)
        stopped = False
        assembly = poll(lambda: windows().get("Dv00 Assembly"), 20)
        if not check(assembly, "the Assembly window did not open"):
            return
        ours.add(assembly)
        # The manager's restacking and the program's answers to it come in
        # their time: the order is read until it is right, or for a while.
        top = poll(lambda: (lambda order: order and order[-1] == assembly)(stacked(ours)), 20)
        check(top, "the Assembly window, opened last, is not in front: %s" %
              [title(w) for w in stacked(ours)])
        if not poll(lambda: seen(assembly), 10):
            check(False, "the Assembly window at %s cannot be seen: %s covers it" % (frame(assembly), covering(assembly)))
    finally:
        if stopped:
            os.kill(manager, signal.SIGCONT)
        p.kill()
        p.wait()


def focused():
    return run("xdotool", "getwindowfocus").strip()


def managed_active():
    """The window the window manager holds active."""
    value = x11_query.root_cardinals("_NET_ACTIVE_WINDOW")
    return str(value[0]) if value else None


def in_front(window, ours):
    """Whether the window manager stacks the window over the program's others, with the keyboard in it."""
    order = stacked(ours)
    return order and order[-1] == window and focused() == window and managed_active() == window


def moved(window, x, y):
    """The window's frame moved to (x, y), once it is there."""
    xdotool("windowmove", window, str(x), str(y))
    return poll(lambda: (lambda f: f and (f.x, f.y) == (x, y))(frame(window)), 10)


def case_forward(home):
    """Register brought forward by the window manager over a Memory window
    lying on its lower right takes a press made where Memory lay, and the
    keys after it: a value typed into the register it began to edit."""
    for look in LOOKS:
        h = tempfile.mkdtemp(dir=home)
        transcript = os.path.join(h, "transcript")
        p = start(h, look, "wregister\nwmemory x $80\nwasm\nevaluate 7\n", "--transcript", transcript)
        try:
            if not check(ran(transcript, "Hex:0007"), "%s: the macro did not run" % look):
                continue
            found = settled(["Dv00 Register Win1 core", "Dv00 Memory Win1 x", "Dv00 Assembly"])
            register, memory = found.get("Dv00 Register Win1 core"), found.get("Dv00 Memory Win1 x")
            if not check(register and memory, "%s: no Register or Memory window: %s" % (look, sorted(found))):
                continue
            ours = set(found.values())
            # Memory's frame on the lower right quarter of Register's own area.
            if not check(moved(register, 20, 60), "%s: Register did not move" % look):
                continue
            r, rf = geometry(register), frame(register)
            if not check(moved(memory, r.x + r.w // 2, r.y + r.h // 2), "%s: Memory did not move" % look):
                continue
            inside = (str(r.x + r.w * 3 // 4), str(r.y + r.h * 3 // 4))
            title_bar = (str(rf.x + rf.w // 3), str((rf.y + r.y) // 2))
            ways = (("a press on its title bar", lambda: xdotool("mousemove", *title_bar, "click", "1")),
                    ("Alt+Tab", lambda: xdotool("key", "alt+Tab")),
                    ("another program's activation request", lambda: xdotool("windowactivate", register)))
            for n, (way, bring) in enumerate(ways):
                # Memory in front and active, Register active just before it.
                for w in (register, memory):
                    xdotool("windowactivate", w)
                    poll(lambda: in_front(w, ours), 10)
                check(in_front(memory, ours), "%s: Memory is not in front to begin with" % look)
                bring()
                if not check(poll(lambda: in_front(register, ours), 10),
                             "%s: %s did not bring Register forward: %s, the keyboard in %s" %
                             (look, way, [title(w) for w in stacked(ours)], title(focused()))):
                    continue
                value = "$%d" % (201 + n)
                xdotool("mousemove", *inside, "click", "1")
                xdotool("key", "Home", "shift+End")
                xdotool("type", "--delay", "30", value)
                xdotool("key", "Return")
                edit = poll(lambda: [t for t in open(transcript, errors="replace").read().splitlines()
                                     if t.startswith("change ") and t.endswith(" " + value)], 15)
                check(edit and not edit[0].startswith("change x:"),
                      "%s: after %s, a press where Memory lay and %s typed did not change a register: %s" %
                      (look, way, value, edit))
                check(in_front(register, ours), "%s: after %s and the press, Register is not in front: %s, the "
                      "keyboard in %s" % (look, way, [title(w) for w in stacked(ours)], title(focused())))
        finally:
            p.kill()
            p.wait()


def case_latefocus(home):
    """A window manager stopped while a macro opens windows and then raises
    and activates an older one takes the new ones late: the keyboard stays
    with the older one, and an activation the user then asks of the manager
    is still followed."""
    manager = int(os.environ.get("X11_MANAGER_PID", "0"))
    if not check(manager, "the window manager's process is not known"):
        return
    transcript = os.path.join(home, "transcript")
    with open(os.path.join(home, "late.cmd"), "w") as f:
        f.write("wbreakpoint\nwcalls\nwregister\nwmemory x $100\nwasm\nevaluate 5\n")
    p = start(home, "motif", "wmemory x $80\nwasm\nevaluate 7\n", "--transcript", transcript)
    stopped = False
    try:
        if not check(ran(transcript, "Hex:0007"), "the macro did not run"):
            return
        found = settled(["Dv00 Memory Win1 x", "Dv00 Assembly", "Command"])
        assembly, command = found.get("Dv00 Assembly"), found.get("Command")
        if not check(assembly and command, "no Assembly or Command window: %s" % sorted(found)):
            return
        xdotool("windowactivate", "--sync", command)
        poll(lambda: focused() == command, 10)
        os.kill(manager, signal.SIGSTOP)
        stopped = True
        xdotool("type", "--delay", "30", "late.cmd")
        xdotool("key", "Return")
        if not check(ran(transcript, "Hex:0005", 30), "the macro typed did not run"):
            return
        os.kill(manager, signal.SIGCONT)
        stopped = False
        # By its answer the manager has taken every new window.
        check(x11_query.manager_caught_up(), "the window manager does not answer")
        new = ["Dv00 Breakpoints", "Dv00 Calls", "Dv00 Register Win1 core", "Dv00 Memory Win2 x"]
        found = settled(new + ["Dv00 Assembly"], 20)
        # Closed once the program has taken all the manager told before.
        breakpoints = found.get("Dv00 Breakpoints")
        if not check(breakpoints, "the Breakpoints window did not open: %s" % sorted(found)):
            return
        x11_query.send_close(breakpoints)
        check(poll(lambda: "Dv00 Breakpoints" not in windows(), 20), "the Breakpoints window did not close")
        ours = set(w for t, w in found.items() if t != "Dv00 Breakpoints")
        check(poll(lambda: in_front(assembly, ours), 20),
              "Assembly, raised and activated last, is not in front with the keyboard: %s, the keyboard in %s, "
              "active for the manager %s" % ([title(w) for w in stacked(ours)], title(focused()),
                                             title(managed_active())))
        memory = found.get("Dv00 Memory Win2 x")
        if check(memory, "the new Memory window did not open: %s" % sorted(found)):
            xdotool("windowactivate", memory)
            check(poll(lambda: in_front(memory, ours), 20),
                  "the new Memory window activated through the manager is not in front with the keyboard: %s" %
                  title(focused()))
    finally:
        if stopped:
            os.kill(manager, signal.SIGCONT)
        p.kill()
        p.wait()


def saved_store(home):
    """A user store as the Win95 look saves it: places counted in its
    document area, which in the other looks lie under the main window."""
    text = """ApplicationPreferences = dictionary { sim73500 = dictionary {
SavePos = integer 1
MainWin = dictionary { Rect = array integer [ 140 60 1000 900 ] }
WinPos = array dictionary [
  { Rect = array integer [ 200 100 600 200 ] WinType = integer 3 WinNum = integer 0 DevNum = integer -1 }
  { Rect = array integer [ 200 350 600 300 ] WinType = integer 13 WinNum = integer 0 DevNum = integer 0 }
  { Rect = array integer [ 500 300 300 300 ] WinType = integer 11 WinNum = integer 1 DevNum = integer 0
    PeriphNum = integer 0 }
]
} }
"""
    path = os.path.join(home, "store.txt")
    with open(path, "w") as f:
        f.write(text)
    subprocess.run([VRTOOL, "build", path, os.path.join(home, "vwexusr1.vr")], check=True)


def case_restored(home):
    for look in LOOKS:
        h = tempfile.mkdtemp(dir=home)
        saved_store(h)
        p = start(h, look, "")
        try:
            titles = ["Command", "Dv00 Session", "Dv00 Register Win1 core"]
            on_screen_and_seen(look, settled(titles), titles)
        finally:
            p.kill()
            p.wait()


def case_tiled(home):
    h = tempfile.mkdtemp(dir=home)
    p = start(h, "motif", "wregister\nwmemory x $80\nwasm\n")
    try:
        titles = ["Command", "Dv00 Session", "Dv00 Register Win1 core", "Dv00 Memory Win1 x", "Dv00 Assembly"]
        found = settled(titles)
        before = {t: repr(frame(w)) for t, w in found.items()}
        main = main_of(found)
        if not check(main, "no main window"):
            return
        run("xdotool", "windowactivate", "--sync", main)
        run("xdotool", "key", "--delay", "300", "alt+w", "t")
        found = settled(titles, 10)
        after = {t: repr(frame(w)) for t, w in found.items()}
        check(before != after, "Window > Tile moved nothing: %s" % after)
        on_screen_and_seen("motif", found, titles)
        boxes = [frame(found[t]) for t in titles if t in found]
        for i, a in enumerate(boxes):
            for b in boxes[i + 1:]:
                check(not b.holds(a.x + 4, a.y + 4) and not a.holds(b.x + 4, b.y + 4),
                      "tiled windows %s and %s overlap" % (a, b))
    finally:
        p.kill()
        p.wait()


def main():
    for tool in ("xdotool", "xwininfo", "xprop", "xdpyinfo"):
        if not shutil.which(tool):
            print("skipped:", tool, "is not installed")
            return 77
    home = tempfile.mkdtemp()
    try:
        globals()["case_" + CASE](home)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return 1 if failures else 0


sys.exit(main())
