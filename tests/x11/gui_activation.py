#!/usr/bin/env python3
"""The activation of sim73500 --gui's windows as the window manager and other
programs hand it about, through the X server (run by x11_smoke.sh, with or
without --wm, which sets DISPLAY), the program started with a HOME of its own:

  modal LOOK  (under a window manager) File > Load > State's chooser, then
              the error notice of `load s MISSING`: each is told to the
              window manager as modal (_NET_WM_STATE_MODAL, transient for
              the program); a click on the main window's title bar, an
              activation request for the main window and one for the
              Command window (as a task bar sends) each leave the modal
              window active in the manager's eyes with the keyboard in it,
              and Escape (the notice: Return) then closes it;
  menu LOOK   (under a window manager) with the File menu open from Alt+F,
              an activation request for another program's window ends the
              menu, and that program receives the first click made on it;
  list LOOK   Display > Memory..., the Space list dropped by a click on its
              arrow: another program taking the activation (asked of the
              window manager, or without one the input focus set to it;
              under a window manager Alt+Tab too) takes the list up, and
              that program receives the first click made on it; a click
              made straight on that program's window while the list is
              down, and while the File menu is open, ends it and reaches
              that program;
  button LOOK with two breakpoints, Execute > Breakpoints > Clear... and
              #1 chosen, OK pressed and held: another program taking the
              activation (asked of the window manager, or without one the
              input focus set to it) takes the press back, and the user
              letting go over that program's window runs nothing; a
              command typed afterwards runs, the dialog is still up;
              Cancel held the same way leaves it up too, and once active
              again OK, Return's button, shows the default ring it lacks
              while another window is active; OK pressed and let go 200
              pixels below it runs nothing and is drawn as before, its ring
              included; a click on OK then clears #1;
  titlebar LOOK (under a window manager) a window partly under another
              that holds the pointer with a pop-up (the Memory Window
              dialog's Region list, a menu of the main window's bar, Set
              Breakpoint's Space list) and its title bar pressed: the
              pop-up closes and the window comes on top with the keyboard,
              active in the manager's eyes, none of it covered, and a press
              where the two overlap stays in it; the window pressed is the
              Register Window dialog, and in Motif a Register and a Memory
              window of the simulator too;
  paste LOOK  with another program holding the clipboard and never
              answering, Ctrl+V in the Command entry, Escape and
              `evaluate $17+1` typed at once, then Return: the whole command
              runs.

usage: gui_activation.py SIM73500 CASE LOOK
Exits 0 when all holds, 77 (skipped) without xdotool, xprop or xwininfo (the
button case: or xwd, xwdtopnm and pnmcut).
"""
import os
import re
import subprocess
import sys

import x11_query
from x11_desktop import Box, check, frame, geometry, poll, run, run_case, stacked, xdotool
from x11_other_client import ClickCounter, FrozenOwner

SIM, CASE, LOOK = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]


def windows(name=None):
    found = []
    for w in run("xdotool", "search", "--onlyvisible", "--class", "sim73500").split():
        if (name is None or run("xdotool", "getwindowname", w).strip() == name) and geometry(w):
            found.append(w)
    return found


def popups():
    """How many of the program's pop-up menus (override-redirect windows) show."""
    return sum("Override Redirect State: yes" in run("xwininfo", "-id", w) for w in windows())


def popup_open():
    return popups() > 0


def focus():
    return run("xdotool", "getwindowfocus").strip()


def active():
    """The window the window manager holds active."""
    m = re.search(r"window id # (0x[0-9a-f]+)", run("xprop", "-root", "_NET_ACTIVE_WINDOW"))
    return str(int(m.group(1), 16)) if m else None


class Session:
    def __init__(self, home):
        env = dict(os.environ, HOME=home, LAF=LOOK)
        self.transcript = os.path.join(home, "transcript")
        self.errors = os.path.join(home, "errors")
        with open(self.errors, "w") as errors:
            self.proc = subprocess.Popen([SIM, "--gui", "--transcript", self.transcript], cwd=home, env=env,
                                         stdout=subprocess.DEVNULL, stderr=errors)
        self.main = poll(self.only_main, 40)
        # The keyboard is in the Command window once it shows: a document of
        # the main window in the looks with a document area, else a window of
        # its own, which may show after the main window.
        self.command = self.main if LOOK in ("win95", "windows") else poll(lambda: (windows("Command") or [None])[0], 40)
        poll(lambda: focus() == self.command, 20)

    def only_main(self):
        t = windows("Sim73500")
        return t[0] if len(t) == 1 and (geometry(t[0]) or Box(0, 0, 0, 0)).w >= 600 else None

    def text(self):
        return open(self.transcript, errors="replace").read() if os.path.exists(self.transcript) else ""

    def new_window(self, before, title):
        def fresh():
            w = [v for v in windows(title) if v not in before]
            return w[0] if len(w) == 1 else None
        return poll(fresh, 15)

    def end(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def from_menus(s, keys, title):
    """The window titled `title` that keys typed at the main window open,
    each menu they open shown before the next key."""
    before = windows()
    xdotool("windowactivate", "--sync", s.main)
    poll(lambda: focus() == s.main, 10)
    for shown, k in enumerate(keys[:-1], 1):
        xdotool("key", k)
        poll(lambda: popups() >= shown, 10)
    xdotool("key", keys[-1])
    return s.new_window(before, title)


def load_state_chooser(s):
    # File, then its Load submenu.
    return from_menus(s, ("alt+f", "l", "s"), "Load State")


def error_notice(s):
    before = windows()
    xdotool("windowactivate", "--sync", s.command)
    poll(lambda: focus() == s.command, 10)
    xdotool("type", "--delay", "30", "load s MISSING")
    xdotool("key", "Return")
    return s.new_window(before, "Sim73500")


def case_modal(s):
    main = geometry(s.main)
    title_bar = (main.x + main.w // 2, main.y - 8)
    inputs = (("a click on the main window's title bar", lambda: xdotool("mousemove", *map(str, title_bar), "click", "1")),
              ("an activation request for the main window", lambda: xdotool("windowactivate", s.main)),
              ("an activation request for the Command window", lambda: xdotool("windowactivate", s.command)))
    for what, opened, closing in (("File > Load > State's chooser", load_state_chooser, "Escape"),
                                  ("the notice of `load s MISSING`", error_notice, "Return")):
        modal = opened(s)
        if not check(modal, "%s: %s did not show" % (LOOK, what)):
            continue
        hints = run("xprop", "-id", modal, "_NET_WM_STATE", "WM_TRANSIENT_FOR")
        check("_NET_WM_STATE_MODAL" in hints and "window id" in hints,
              "%s: %s is not told to the window manager as modal and transient: %s" % (LOOK, what, hints))
        for how, act in inputs:
            act()
            check(poll(lambda: focus() == modal and active() == modal, 10),
                  "%s: after %s, %s is not active (the window manager holds %s active, the keyboard is in %s)" %
                  (LOOK, how, what, active(), focus()))
        xdotool("key", closing)
        check(poll(lambda: modal not in windows(), 10), "%s: %s at %s did not close it" % (LOOK, closing, what))


def case_menu(s):
    other = ClickCounter()
    try:
        xdotool("windowactivate", "--sync", s.main)
        poll(lambda: focus() == s.main, 10)
        xdotool("key", "alt+f")
        if not check(poll(popup_open, 10), LOOK + ": Alt+F opened no menu"):
            return
        xdotool("windowactivate", "--sync", str(other.window))
        check(poll(lambda: not popup_open(), 10), LOOK + ": the File menu stayed open with another program active")
        box = geometry(str(other.window))
        xdotool("mousemove", str(box.x + box.w // 2), str(box.y + box.h // 2), "click", "1")
        check(poll(lambda: other.count() >= 1, 10),
              LOOK + ": the other program's first click after the menu went did not reach it")
    finally:
        other.close()


def managed():
    return "window id" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")


def take_keyboard(window):
    """The window gets the keyboard: asked of the window manager, or without one set."""
    xdotool("windowactivate" if managed() else "windowfocus", window)
    return poll(lambda: focus() == window, 10)


def other_shown(other):
    """The other program's window once it shows, or None (said)."""
    box = poll(lambda: geometry(str(other.window)), 10)
    check(box, LOOK + ": the other program's window did not show")
    return box


def case_list(s):
    other = ClickCounter()
    try:
        box = other_shown(other)
        if not box:
            return
        middle = (str(box.x + box.w // 2), str(box.y + box.h // 2))

        def click_other():
            xdotool("mousemove", *middle, "click", "1")

        def ends(shown, what, act, clicked):
            """With the list or menu shown, act takes it up, and the other
            program gets the click act made, or else the first one after."""
            before = other.count()
            act()
            check(poll(lambda: not popup_open(), 10), "%s: %s left the %s open" % (LOOK, what, shown))
            if not clicked:
                click_other()
            check(poll(lambda: other.count() > before, 10),
                  "%s: after %s, the other program's first click did not reach it" % (LOOK, what))

        take_keyboard(s.main)
        xdotool("key", "alt+d")
        if not check(poll(popup_open, 10), LOOK + ": Alt+D opened no menu"):
            return
        before = windows()
        xdotool("key", "m")
        dialog = s.new_window(before, "Display Memory")
        if not check(dialog, LOOK + ": Display > Memory... showed no dialog"):
            return
        ways = [("another program taking the activation", lambda: take_keyboard(str(other.window)), False)]
        if managed():
            # The window manager's cycle goes back to the other program, active last but one.
            ways.append(("Alt+Tab", lambda: xdotool("key", "alt+Tab"), False))
        ways.append(("a click straight on another program's window", click_other, True))
        for what, act, clicked in ways:
            take_keyboard(dialog)
            poll(lambda: not popup_open(), 10)
            d = geometry(dialog)
            # The Space box's arrow, at the right end of the box.
            xdotool("mousemove", str(d.x + 286), str(d.y + 42), "click", "1")
            if check(poll(popup_open, 10), LOOK + ": a click on the Space box's arrow dropped no list"):
                ends("list", what, act, clicked)
        take_keyboard(s.main)
        xdotool("key", "alt+f")
        if check(poll(popup_open, 10), LOOK + ": Alt+F opened no menu"):
            ends("File menu", "a click straight on another program's window", click_other, True)
    finally:
        other.close()


# Where the Clear dialog's buttons are, from its upper left: OK at the lower
# left in these looks, Cancel beside it in Win95 and at the right in Motif.
OK_AT = (50, 254)
CANCEL_AT = {"win95": (150, 254), "motif": (246, 254)}


def ok_button(dialog):
    """The dialog's pixels around OK, its default ring included."""
    x, y = OK_AT
    return subprocess.run(["sh", "-c", "xwd -silent -id %s | xwdtopnm 2>/dev/null | pnmcut %d %d 90 36" %
                           (dialog, x - 45, y - 18)], capture_output=True).stdout


def hold_while_another_takes(dialog, at, box, other):
    """A press held on the dialog at `at` while another program takes the
    activation, let go over that program's window."""
    d = geometry(dialog)
    xdotool("mousemove", str(d.x + at[0]), str(d.y + at[1]), "mousedown", "1")
    take_keyboard(str(other.window))
    xdotool("mousemove", str(box.x + box.w // 2), str(box.y + box.h // 2), "mouseup", "1")


def case_button(s):
    other = ClickCounter()
    try:
        box = other_shown(other)
        if not box:
            return
        take_keyboard(s.command)
        for line in ("break p:$104", "break p:$106"):
            xdotool("type", "--delay", "30", line)
            xdotool("key", "Return")
        if not check(poll(lambda: "break p:$106" in s.text(), 15),
                     "%s: the breakpoints typed were not set:\n%s" % (LOOK, s.text())):
            return
        take_keyboard(s.main)
        xdotool("key", "alt+x")
        if not check(poll(popup_open, 10), LOOK + ": Alt+X opened no menu"):
            return
        before = windows()
        xdotool("key", "b")
        # The Breakpoints submenu beside the Execute menu takes the C.
        check(poll(lambda: popups() >= 2, 10), LOOK + ": B in the Execute menu opened no submenu")
        xdotool("key", "c")
        dialog = s.new_window(before, "Clear Breakpoints")
        if not check(dialog, LOOK + ": Execute > Breakpoints > Clear... showed no dialog"):
            return
        take_keyboard(dialog)
        d = geometry(dialog)
        ok = (str(d.x + OK_AT[0]), str(d.y + OK_AT[1]))
        # #1, the list's first row.
        xdotool("mousemove", str(d.x + 28), str(d.y + 41), "click", "1")
        hold_while_another_takes(dialog, OK_AT, box, other)
        # A line typed next runs after whatever the loss ran.
        take_keyboard(s.command)
        xdotool("type", "--delay", "30", "evaluate $17+1")
        xdotool("key", "Return")
        ran = poll(lambda: "Hex:0018" in s.text(), 15)
        check(ran, "%s: `evaluate $17+1` typed after the loss did not run:\n%s" % (LOOK, s.text()))
        check(ran and "break #1 off" not in s.text(),
              "%s: OK held when another program took the activation ran:\n%s" % (LOOK, s.text()))
        check(dialog in windows(), LOOK + ": the Clear dialog closed when another program took the activation")
        take_keyboard(dialog)
        hold_while_another_takes(dialog, CANCEL_AT[LOOK], box, other)
        # The loss is drawn before a line typed next runs; the list keeps
        # the dialog's keyboard, so Return goes to OK.
        take_keyboard(s.command)
        xdotool("type", "--delay", "30", "evaluate $18+1")
        xdotool("key", "Return")
        check(poll(lambda: "Hex:0019" in s.text(), 15),
              "%s: `evaluate $18+1` typed after Cancel's hold did not run:\n%s" % (LOOK, s.text()))
        check(dialog in windows(), LOOK + ": Cancel held when another program took the activation closed the dialog")
        away = ok_button(dialog)
        take_keyboard(dialog)
        check(away and poll(lambda: ok_button(dialog) != away, 10),
              LOOK + ": active again after Cancel's hold, the Clear dialog's OK shows no default ring")
        # OK pressed, the pointer moved 200 pixels down: the press is taken
        # back, drawn without losing the ring, and the release there runs
        # nothing (the click below is the only one that clears #1).
        ringed = ok_button(dialog)
        xdotool("mousemove", *ok, "mousedown", "1")
        check(poll(lambda: ok_button(dialog) != ringed, 10), LOOK + ": OK pressed was not drawn pressed")
        xdotool("mousemove", ok[0], str(int(ok[1]) + 200))
        check(poll(lambda: ok_button(dialog) == ringed, 10),
              LOOK + ": OK's press taken back by moving off left it drawn otherwise than before, without its ring")
        xdotool("mouseup", "1")
        xdotool("mousemove", *ok, "click", "1")
        check(poll(lambda: "break #1 off" in s.text(), 10),
              "%s: a click on OK afterwards did not clear #1:\n%s" % (LOOK, s.text()))
        check(s.text().count("break #1 off") == 1,
              "%s: OK let go 200 pixels below it ran:\n%s" % (LOOK, s.text()))
    finally:
        other.close()


def placed(window, x, y):
    """The window's frame moved to (x, y), once it is there."""
    xdotool("windowmove", window, str(x), str(y))
    return poll(lambda: (lambda f: f and (f.x, f.y) == (x, y))(frame(window)), 10)


def title_bar(window):
    """A point on the left of the window's title bar."""
    f, g = frame(window), geometry(window)
    return f.x + 40, (f.y + g.y) // 2


def press(at):
    xdotool("mousemove", str(at[0]), str(at[1]), "click", "1")


def above(window, other):
    """Whether the window manager stacks the window over the other."""
    return stacked({window, other}) == [other, window]


def covered(window, box):
    """The points of a grid over `box` where another window shows over the window."""
    top = x11_query.top_level(window)
    points = [(box.x + box.w * i // 5, box.y + box.h * j // 5) for i in range(1, 5) for j in range(1, 5)]
    return [p for p in points if x11_query.under_pointer_at(*p) != top]


def shared(a, b):
    """The part two windows' frames share."""
    fa, fb = frame(a), frame(b)
    x, y = max(fa.x, fb.x), max(fa.y, fb.y)
    return Box(x, y, min(fa.x + fa.w, fb.x + fb.w) - x, min(fa.y + fa.h, fb.y + fb.h) - y)


# Where the pop-ups open: a list by a press on its box's arrow (from the
# dialog's upper left), the File menu by Alt+F at the main window.
REGION_ARROW = (438, 49)
SPACE_ARROW = (292, 67)
# A label of the window over the other (Region:, Number:), where the one
# pressed shows nothing that a press changes.
OVERLAP_AT = (40, 24)


def case_titlebar(s):
    dialogs = {"Register": ("alt+w", "r", "Register Window"), "Memory": ("alt+w", "m", "Memory Window"),
               "Set Breakpoint": ("alt+x", "b", "s", "Set Breakpoint")}
    found = {name: from_menus(s, keys[:-1], keys[-1]) for name, keys in dialogs.items()}
    if LOOK == "motif":
        take_keyboard(s.command)
        for line in ("wregister", "wmemory x $80"):
            xdotool("type", "--delay", "30", line)
            xdotool("key", "Return")
        found["simulator Register"] = poll(lambda: (windows("Dv00 Register Win1 core") or [None])[0], 15)
        found["simulator Memory"] = poll(lambda: (windows("Dv00 Memory Win1 x") or [None])[0], 15)
    if not check(all(found.values()), "%s: windows did not open: %s" % (LOOK, found)):
        return

    def listed(at):
        return lambda holder: press((geometry(holder).x + at[0], geometry(holder).y + at[1]))

    def bar_menu(holder):
        take_keyboard(holder)
        xdotool("key", "alt+f")

    found["main"] = s.main
    # What holds the pointer, the window that holds it, how it opens, the
    # window over the one whose title bar is then pressed.
    rows = [("the Region list", "Memory", listed(REGION_ARROW), "Memory", "Register"),
            ("the File menu", "main", bar_menu, "Memory", "Register"),
            ("the Space list", "Set Breakpoint", listed(SPACE_ARROW), "Set Breakpoint", "Register")]
    if LOOK == "motif":
        # The dialogs stay over the program's other windows: the one that
        # holds the list lies apart.
        rows += [("the Region list", "Memory", listed(REGION_ARROW), "simulator Memory", "simulator Register"),
                 ("the File menu", "main", bar_menu, "simulator Register", "simulator Memory")]
    for what, holder_name, hold, over_name, pressed_name in rows:
        holder, over, pressed = found[holder_name], found[over_name], found[pressed_name]
        row = "%s, %s open, a press on the title bar of %s under %s" % (LOOK, what, pressed_name, over_name)
        # Over the main window below its menus, the window pressed at the
        # upper left and the other over its lower right, both brought in
        # front of the rest (out of the way above), the other last.
        for w in found.values():
            if w not in (over, pressed, s.main):
                xdotool("windowmove", w, *(("20", "40") if w == holder else ("1000", "40")))
        if not check(placed(pressed, 450, 400) and placed(over, 560, 450), row + ": the windows did not move"):
            continue
        for w in (pressed, over):
            take_keyboard(w)
        hold(holder)
        if not check(poll(popup_open, 10) and above(over, pressed), "%s: the pop-up did not open with %s in front" %
                     (row, over_name)):
            continue
        press(title_bar(pressed))
        check(poll(lambda: not popup_open(), 10), row + ": the pop-up stayed open")
        check(poll(lambda: above(pressed, over) and focus() == pressed and active() == pressed, 10),
              "%s: %s is not in front with the keyboard (%s in front, the keyboard in %s, active: %s)" %
              (row, pressed_name, over_name if above(over, pressed) else pressed_name, focus(), active()))
        part = shared(pressed, over)
        hidden = covered(pressed, part)
        check(not hidden, "%s: %s is covered at %s" % (row, pressed_name, hidden))
        press((geometry(over).x + OVERLAP_AT[0], geometry(over).y + OVERLAP_AT[1]))
        check(poll(lambda: above(pressed, over) and focus() == pressed and active() == pressed, 10) and
              not covered(pressed, part), "%s: a press where %s lay did not stay in %s" % (row, over_name, pressed_name))


def case_paste(s):
    owner = FrozenOwner()
    try:
        xdotool("windowactivate", "--sync", s.command) if "window id" in run("xprop", "-root",
                                                                            "_NET_SUPPORTING_WM_CHECK") else None
        check(poll(lambda: focus() == s.command, 10), LOOK + ": the Command window does not have the keyboard")
        xdotool("key", "ctrl+v", "Escape")
        xdotool("type", "evaluate $17+1")
        xdotool("key", "Return")
        check(poll(lambda: "Hex:0018" in s.text(), 15),
              "%s: `evaluate $17+1` typed during a paste from an unanswering owner did not run whole:\n%s" %
              (LOOK, s.text()))
    finally:
        owner.close()


def case(home):
    s = Session(home)
    try:
        if not check(s.main, "%s: no main window (the program %s): %s" %
                     (LOOK, "ended" if s.proc.poll() is not None else "runs",
                      open(s.errors, errors="replace").read())):
            return
        {"modal": case_modal, "menu": case_menu, "list": case_list, "button": case_button,
         "paste": case_paste, "titlebar": case_titlebar}[CASE](s)
    finally:
        s.end()


sys.exit(run_case(case, ("xdotool", "xprop", "xwininfo", "xdpyinfo") +
                  (("xwd", "xwdtopnm", "pnmcut") if CASE == "button" else ())))
