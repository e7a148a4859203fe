#!/usr/bin/env python3
"""sim73500 --gui while another client floods its main window with
exposures (x11_flood; run by x11_smoke.sh, which sets DISPLAY):

  nonstop   as fast as the server takes them
  rate      400,000 a second

While the flood goes on, the program's memory stays as it was once the
flood was under way: the exposures are served as they come, not gathered
(before, it grew by hundreds of megabytes in a few seconds). A terminate
signal then ends the program at once: its status and the user's store are
those a terminate signal at rest leaves. The limit on the time to end is far
beyond the fraction of a second it takes, even on a loaded host (and grows
with what the end takes at rest there), and below the seconds to tens of
seconds it took before.

usage: gui_flood.py SIM73500 X11_FLOOD CASE
Exits 0 when all holds, 77 (skipped) without xdotool or xwininfo.
"""
import os
import signal
import subprocess
import sys
import time

from x11_desktop import check, geometry, poll, run, run_case

SIM, FLOOD, CASE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
RATE = {"nonstop": 0, "rate": 400000}[CASE]
# Memory is compared between these counts of events sent (the first once
# the flood is under way), and may grow by at most GROWTH kilobytes.
FIRST, LAST = (2000000, 14000000) if RATE == 0 else (1000000, 3000000)
GROWTH = 256 * 1024  # before the change it grew by 665 MB
# Seconds from the signal to the end at most, or 20 times what the end
# took at rest when the host is so loaded that even that was slow.
ENDED, ENDED_FACTOR = 5.0, 20


def main_window():
    """The main window, once it is the program's only one (the About box
    shown at start, of the same title, has closed)."""
    shown = [(w, geometry(w)) for w in run("xdotool", "search", "--onlyvisible", "--name", "^Sim73500$").split()]
    # A window that went between the search and the look has no geometry.
    ours = [(w, g) for w, g in shown if g]
    return ours[0][0] if len(ours) == 1 and ours[0][1].w >= 600 else None


def memory(pid):
    """The program's resident memory in kilobytes."""
    with open("/proc/%d/status" % pid) as f:
        return int(next(line for line in f if line.startswith("VmRSS:")).split()[1])


def sent_at_least(flood, count):
    """Reads the flood's reports until `count` events have gone: False when it
    ended before."""
    for line in flood.stdout:
        if int(line.split()[1]) >= count:
            return True
    return False


def terminated(home, name, rate):
    """A run ended by SIGTERM: at rest (rate None) or under a flood. Its
    status, the user's store, the seconds it took to end, and its memory
    at the two counts of the flood."""
    run_home = os.path.join(home, name)
    os.mkdir(run_home)
    proc = subprocess.Popen([SIM, "--gui"], cwd=run_home, env=dict(os.environ, HOME=run_home),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    flood = None
    took, grown = 0.0, 0
    try:
        main = poll(main_window, 60)
        check(main, "%s: no main window" % name)
        # The flood ends when its window goes: one found while the program
        # was still setting up may be gone, so the window is found again.
        for _ in range(3):
            if not main or rate is None:
                break
            flood = subprocess.Popen([FLOOD, main, str(rate)], stdout=subprocess.PIPE, text=True)
            if sent_at_least(flood, FIRST):
                break
            flood.wait()
            print("%s: the flood of window %s ended early; windows now: %s" % (name, main, main_window()), flush=True)
            flood = None
            main = poll(main_window, 60)
        if rate is not None and check(flood, "%s: no flood got under way" % name):
            before = memory(proc.pid)
            check(sent_at_least(flood, LAST), "%s: the flood ended early" % name)
            grown = memory(proc.pid) - before
        start = time.monotonic()
        proc.send_signal(signal.SIGTERM)
        try:
            status = proc.wait(120)
        except subprocess.TimeoutExpired:
            status = None
        took = time.monotonic() - start
    finally:
        proc.kill()
        proc.wait()
        if flood:
            flood.kill()
            flood.wait()
    with open(os.path.join(run_home, "vwexusr1.vr"), "rb") as f:
        store = f.read()
    return status, store, took, grown


def case(home):
    rest_status, rest_store, rest_took, _ = terminated(home, "rest", None)
    status, store, took, grown = terminated(home, CASE, RATE)
    print("%s: ended %.3f s after the signal; memory grew by %d kB from %d to %d events sent" %
          (CASE, took, grown, FIRST, LAST), flush=True)
    check(grown <= GROWTH, "%s: memory grew by %d kB during the flood" % (CASE, grown))
    limit = max(ENDED, ENDED_FACTOR * rest_took)
    check(took <= limit, "%s: still running %.1f s after the signal (%.2f s at rest)" % (CASE, took, rest_took))
    check(status == rest_status, "%s: status %s, %s at rest" % (CASE, status, rest_status))
    check(store == rest_store, "%s: the user's store differs from the one a signal at rest leaves" % CASE)


sys.exit(run_case(case, ("xdotool", "xwininfo")))
