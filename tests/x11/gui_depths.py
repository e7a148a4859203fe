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
  - `imgedit`: vimgedit as it starts.

The window's picture (xwd) on each screen must match the one on the 24-bit
screen: every pixel's colour within what the fewer bits of a 16-bit screen
lose, but for a handful of pixels.

usage: gui_depths.py SMOKE_SH PROGRAM fir|imgedit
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
from x11_desktop import check, failures, geometry, poll, run, run_case  # noqa: E402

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


def main_window(program):
    """The program's largest window on the screen."""
    sizes = {w: geometry(w) for w in run("xdotool", "search", "--onlyvisible", "--class", program).split()}
    sizes = {w: g.w * g.h for w, g in sizes.items() if g}
    return max(sizes, key=sizes.get) if sizes else None


def shot(program, kind, out):
    def case(home):
        transcript = os.path.join(home, "transcript")
        args = [program, "--gui", "--transcript", transcript, FIR] if kind == "fir" else [program]
        proc = subprocess.Popen(args, cwd=home, env=dict(os.environ, HOME=home), stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        try:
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
