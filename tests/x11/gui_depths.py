#!/usr/bin/env python3
"""A program's main window looks the same on X screens of 16, 24 and 30 bits.

Each screen has its own virtual X server (x11_smoke.sh, X11_SCREEN of
1280x1024 at its depth), all at once: 24, 16 and 30 bits; 16 bits whose
default visual is DirectColor (the windows then take a TrueColor visual of
another depth); and 16 bits without the shared-memory extension, as a
remote display is drawn. On each the program shows its main window, and
says nothing on standard error:

  - `fir`: sim73500 --gui running the FIR demo (demo/fir_gui.cmd), pictured
    once the demo's last command has printed;
  - `imgedit`: vimgedit as it starts;
  - `cua`: sim73500 --gui in the CUA look, a breakpoint set and Execute >
    Breakpoints > Clear opened from the keyboard, pictured while it has the
    keyboard and once the main window took it: while it has it, one
    button's edge (OK's, the default's) is drawn apart from the other
    buttons' black edges; once it lost it, all three edges are black.

The window's picture (xwd) on each screen must match the one on the 24-bit
screen: every pixel's colour within what the fewer bits of a 16-bit screen
lose, but for a handful of pixels.

usage: gui_depths.py SMOKE_SH PROGRAM fir|imgedit|cua
Exits 0 when all holds, 77 (skipped) without Xvfb, xdotool, xwd or netpbm.
(Run with --shot PROGRAM KIND OUT under x11_smoke.sh, it saves one picture.)
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no compiled copies in the sources
import x11_query  # noqa: E402
from x11_desktop import check, failures, geometry, poll, run, run_case, xdotool  # noqa: E402

# Each screen's name, its depth and more options of the server's.
SCREENS = (("24 bits", 24, ""), ("16 bits", 16, ""), ("30 bits", 30, ""),
           ("16 bits, DirectColor by default", 16, "-cc 5"),
           ("16 bits without shared memory", 16, "-extension MIT-SHM"))
# A 16-bit screen keeps 5 bits of red and blue: a level is off by up to 4
# there, and by a little more once xwd's picture is read back.
TOLERANCE = 10
# The pixels allowed beyond it (none expected: a caret's blink, say).
STRAY = 0.001
FIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "demo", "fir_gui.cmd"))


def settled(window, seconds=30.0):
    """The window's picture (xwd) once four shots 0.3 s apart agree (a
    program held up on a loaded host draws late, but not for long)."""
    from PIL import Image  # Debian's python3-pil
    shots = []

    def same():
        time.sleep(0.3)
        xwd = subprocess.run(["xwd", "-silent", "-id", window], capture_output=True).stdout
        png = subprocess.run(["sh", "-c", "xwdtopnm 2>/dev/null | pnmtopng"], input=xwd, capture_output=True).stdout
        shots.append(Image.open(io.BytesIO(png)).convert("RGB") if png else None)
        last = [im.tobytes() if im else None for im in shots[-4:]]
        return len(last) == 4 and last[0] is not None and last.count(last[0]) == 4
    return shots[-1] if poll(same, seconds) else None


def dialog(name):
    """The mapped window of that title, once it is there."""
    found = [w for w in run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % name).split() if geometry(w)]
    return found[0] if found else None


def button_edges(im):
    """The buttons' top edges in a dialog's picture: on the lowest row that
    holds three runs of 40 or more near-black or teal pixels side by side,
    each run's colour (its first pixel's); None when there is no such row."""
    def edge(p):
        return max(p) < 60 or (p[0] < 60 and p[1] > 90 and p[2] > 90)
    for y in range(im.height - 1, -1, -1):
        runs, x = [], 0
        while x < im.width:
            start = x
            while x < im.width and edge(im.getpixel((x, y))) and (x == start or im.getpixel((x, y)) == im.getpixel((start, y))):
                x += 1
            if x - start >= 40:
                runs.append(im.getpixel((start, y)))
            x = max(x, start + 1)
        if len(runs) == 3:
            return runs
    return None


def cua_default(program, transcript):
    """Clear Breakpoints pictured active and inactive, one above the other,
    the default's edge checked in both; None when it did not come."""
    name = os.path.basename(program)

    def titled(text):
        return [w for w in run("xdotool", "search", "--onlyvisible", "--class", name).split()
                if geometry(w) and x11_query.name(w).strip() == text]

    def menus():
        return [w for w in run("xdotool", "search", "--onlyvisible", "--class", name).split()
                if (lambda a: a and a.override_redirect)(x11_query.attributes(w))]

    check(poll(lambda: os.path.exists(transcript) and "break pc==$10" in open(transcript, errors="replace").read(),
               60), "the breakpoint was not set")
    # The About box shown at start closes by itself.
    main = poll(lambda: (lambda found: found[0] if len(found) == 1 else None)(titled("Sim73500")), 30)
    if not check(main, "no main window alone"):
        return None
    xdotool("windowfocus", "--sync", main)
    xdotool("key", "alt+x")
    check(poll(lambda: len(menus()) >= 1, 10), "Alt+X did not open Execute")
    xdotool("key", "b")
    check(poll(lambda: len(menus()) >= 2, 10), "B did not open Breakpoints")
    xdotool("key", "c")
    window = poll(lambda: (titled("Clear Breakpoints") or [None])[0], 30)
    if not check(window, "Clear Breakpoints did not open"):
        return None

    def edges_apart(count):
        im = settled(window)
        edges = im and button_edges(im)
        return im if edges and len(set(edges)) == count else None
    active = poll(lambda: edges_apart(2), 30)
    edges = button_edges(active) if active else None
    check(edges and edges[1] == edges[2] and edges[0] != edges[1],
          "while Clear Breakpoints has the keyboard, OK's edge is not drawn apart: %s" % edges)
    xdotool("windowfocus", "--sync", main)
    inactive = poll(lambda: edges_apart(1), 30)
    check(inactive, "once Clear Breakpoints lost the keyboard, its buttons' edges still differ")
    if not (active and inactive):
        return None
    from PIL import Image
    both = Image.new("RGB", (active.width, active.height + inactive.height))
    both.paste(active, (0, 0))
    both.paste(inactive, (0, active.height))
    return both


def main_window(program):
    """The program's largest window on the screen."""
    sizes = {w: geometry(w) for w in run("xdotool", "search", "--onlyvisible", "--class", program).split()}
    sizes = {w: g.w * g.h for w, g in sizes.items() if g}
    return max(sizes, key=sizes.get) if sizes else None


def shot(program, kind, out):
    def case(home):
        transcript = os.path.join(home, "transcript")
        env = dict(os.environ, HOME=home)
        args = [program]
        if kind == "fir":
            args = [program, "--gui", "--transcript", transcript, FIR]
        elif kind == "cua":
            macro = os.path.join(home, "break.cmd")
            with open(macro, "w") as f:
                f.write("break pc==$10\n")
            args = [program, "--gui", "--transcript", transcript, macro]
            env["LAF"] = "cua"
        proc = subprocess.Popen(args, cwd=home, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            if kind == "cua":
                im = cua_default(program, transcript)
                if im:
                    im.save(out)
                return
            # The demo's last command is a bare `display`: done once its
            # registers end with the instruction at the breakpoint.
            def done():
                text = open(transcript, errors="replace").read() if os.path.exists(transcript) else ""
                return "\ndisplay\n" in text and "debug" in text[text.rfind("\ndisplay\n"):]
            check(kind != "fir" or poll(done, 60), "the FIR demo did not run to its end")
            window = poll(lambda: main_window(os.path.basename(program)), 30)
            im = window and settled(window)
            if check(im, "no main window, or its picture did not settle"):
                im.save(out)
        finally:
            proc.kill()
            told = proc.communicate()[1]
            check(not told, "the program told on standard error: " + told.strip())
    return run_case(case, ("xdotool", "xwininfo", "xwd", "xwdtopnm", "pnmtopng"))


def compare(program, kind, smoke):
    from PIL import Image, ImageChops
    folder = tempfile.mkdtemp()
    try:
        out = [os.path.join(folder, "%d.png" % i) for i in range(len(SCREENS))]
        runs = [subprocess.Popen(["sh", smoke, sys.executable, os.path.abspath(__file__), "--shot", program, kind, png],
                                 env=dict(os.environ, X11_SCREEN="1280x1024x%d" % depth, X11_SERVER_OPTIONS=options))
                for png, (_, depth, options) in zip(out, SCREENS)]
        codes = [p.wait() for p in runs]
        if 77 in codes:
            return 77
        reference = Image.open(out[0]).convert("RGB") if os.path.exists(out[0]) else None
        for (name, _, _), code, png in zip(SCREENS, codes, out):
            if not check(code == 0 and os.path.exists(png) and reference, "%s: no picture to compare" % name):
                continue
            im = Image.open(png).convert("RGB")
            if not check(im.size == reference.size, "%s: the window is %s, not %s" % (name, im.size, reference.size)):
                continue
            r, g, b = ImageChops.difference(reference, im).split()
            off = sum(ImageChops.lighter(ImageChops.lighter(r, g), b).histogram()[TOLERANCE + 1:])
            print("%s: %d of %d pixels differ from the 24-bit picture" % (name, off, im.width * im.height))
            check(off <= STRAY * im.width * im.height, "%s: the picture differs from the 24-bit one" % name)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1] == "--shot":
        sys.exit(shot(os.path.abspath(sys.argv[2]), sys.argv[3], sys.argv[4]))
    sys.exit(compare(os.path.abspath(sys.argv[2]), sys.argv[3], sys.argv[1]))
