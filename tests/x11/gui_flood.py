#!/usr/bin/env python3
"""sim73500 --gui while another client floods its main window with events
(x11_flood; run by x11_smoke.sh, which sets DISPLAY). Each case is a kind
of flood and its pace:

  nonstop   exposures and pointer motion, as fast as the server takes them
  rate      the same, 400,000 a second
  client    client messages, as fast as the server takes them
  property  changes of a property of the window's, as fast as they go
  resize    the window one pixel wider and back, as fast as they go; under
            a window manager (whose notices tell the window's place), as
            fast as the manager takes them: unpaced, it read the whole
            flood into its queue and went on resizing the window for
            minutes after the flood ended, on a loaded host longer than
            the window's edge was waited for
  key       Shift pressed and released, 20,000 a second (keys are never
            merged or dropped: the pace is one the program serves); the
            stall leaves tens of thousands waiting (before, the whole
            backlog was looked through again for each batch taken, and a
            line typed after the flood waited seconds)

The program runs twice, each time ended by a terminate signal: once at
rest, and once with two floods. While the first goes on, the program's
memory grows by less than 128 MB (before, each kind took hundreds of
megabytes, the queue of what it was told growing without end), though
the program is stopped for a while in it, as a loaded host stalls it,
and then reads at once all the server kept for it (before, such a stall
grew it by up to 150 MB, and a flood of property changes then held it
for seconds); once it
ends, a line typed in the Command window is soon in the session's
transcript. Each run starts once the program is at rest after its
start: a line typed in the Command window is echoed (a window the
start opened during a flood of resizes is placed in the document area
as it then was, and the area shows it apart from one at rest). The
terminate signal comes during the second, and ends the
program at once: its status and the user's store are those a terminate
signal at rest leaves (before, the end read the whole backlog first,
taking tens of seconds to minutes; killed meanwhile, the program left no
store). The limit on the time to end, or to echo the line, is far beyond
the fraction of a second either takes, and below the tens of seconds
they took before. It is a limit on the processor time the program
spends meanwhile: on a loaded host, where it waits its turn, serving
the backlog a flood left takes seconds more, but no more work (a program
that takes no processor time is waited for much longer).

usage: gui_flood.py SIM73500 X11_FLOOD CASE
Exits 0 when all holds, 77 (skipped) without xdotool or xwininfo.
"""
import os
import signal
import subprocess
import sys
import time

from x11_desktop import check, geometry, poll, run, run_case, xdotool

SIM, FLOOD, CASE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
# Per case: the kind of flood, its events a second (0: without pause), the
# counts of events sent at which the first flood ends and at which the
# signal comes during the second, and the events sent while the program is
# stopped in the first: a few seconds each on a quiet host.
CASES = {
    "nonstop": ("expose", 0, 3000000, 1000000, 2000000),
    "rate": ("expose", 400000, 1600000, 800000, 800000),
    "client": ("client", 0, 4000000, 1000000, 2000000),
    "property": ("property", 0, 3000000, 1000000, 2000000),
    "resize": ("resize", 0, 1000000, 100000, 200000),
    # Some thousands a second: the stall still leaves tens of thousands of
    # the manager's and the server's notices waiting.
    "resize.wm": ("resize", 0, 16000, 4000, 8000),
    "key": ("key", 20000, 80000, 20000, 40000),
}
# Under a window manager a resize goes to the manager: the flood waits for it.
MANAGED = CASE == "resize" and "X11_MANAGER_PID" in os.environ
KIND, RATE, LAST, UNDER_WAY, STALL = CASES[CASE + ".wm" if MANAGED else CASE]
GROWTH = 128 * 1024  # kilobytes
# Seconds of the program's processor time from the signal to the end (or
# from the flood's end to the line echoed) at most, or 20 times what the
# end took at rest; and the seconds waited in all for what takes none.
ENDED, ENDED_FACTOR, HANG = 5.0, 20, 120
LINE = "display pc"


def main_window():
    """The main window, once it is the program's only one (the About box
    shown at start, of the same title, has closed)."""
    shown = [(w, geometry(w)) for w in run("xdotool", "search", "--onlyvisible", "--name", "^Sim73500$").split()]
    # A window that went between the search and the look has no geometry.
    ours = [(w, g) for w, g in shown if g]
    return ours[0][0] if len(ours) == 1 and ours[0][1].w >= 600 else None


def processor(pid):
    """The processor time the program has taken, in seconds (without end
    once it is gone)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return float("inf")
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def memory(pid, kind="VmRSS"):
    """The program's resident memory in kilobytes (VmHWM: the most it has
    had)."""
    with open("/proc/%d/status" % pid) as f:
        return int(next(line for line in f if line.startswith(kind + ":")).split()[1])


def sent_at_least(flood, count):
    """Reads the flood's reports until `count` events have gone: False when it
    ended before."""
    for line in flood.stdout:
        if int(line.split()[1]) >= count:
            return True
    return False


def start_flood(name, count):
    """A flood of the main window under way, `count` events sent, or None.
    The flood ends when its window goes: one found while the program was
    still setting up may be gone, so the window is found again."""
    for _ in range(3):
        main = poll(main_window, 60)
        if not main:
            break
        flood = subprocess.Popen([FLOOD, main, str(RATE), KIND] + (["paced"] if MANAGED else []),
                                 stdout=subprocess.PIPE, text=True)
        if sent_at_least(flood, count):
            return flood
        flood.wait()
        print("%s: the flood of window %s ended early; windows now: %s" % (name, main, main_window()), flush=True)
    return None


def stop(flood):
    """Ends a flood (a resized window gets its size back, under a window
    manager once it ends) and waits for it."""
    flood.send_signal(signal.SIGTERM)
    try:
        flood.wait(60)
    except subprocess.TimeoutExpired:
        flood.kill()
        flood.wait()


def echoed(transcript, line=LINE, times=1):
    if not os.path.exists(transcript):
        return False
    with open(transcript, errors="replace") as f:
        return f.read().count(line) >= times


def typed(transcript, times=1, spent=lambda: 0, limit=0):
    """LINE typed in the Command window: whether it is echoed (the
    `times`th time) before the program has spent() more than `limit`
    seconds of processor time."""
    xdotool("type", "--delay", "30", LINE)
    xdotool("key", "Return")
    poll(lambda: echoed(transcript, LINE, times) or (limit and spent() > limit), HANG)
    return echoed(transcript, LINE, times)


def right_edge(window):
    """The window's right 16 columns of pixels, from a quarter of its height
    to a half (the main window's document area), or None."""
    g = geometry(window)
    if not g:
        return None
    picture = subprocess.run(["sh", "-c", "xwd -silent -id %s | xwdtopnm 2>/dev/null | pnmcut %d %d 16 %d" %
                              (window, g.w - 16, g.h // 4, g.h // 4)], capture_output=True).stdout
    return picture or None


def terminated(home, name, flooded=False, limit=None, rest_edge=None):
    """A run ended by SIGTERM: at rest, or during the second of two floods.
    Its status, the user's store (None without one), the seconds it took
    to end, the main window's right edge once a line typed is echoed
    (after the first flood: once it is the one at rest, `rest_edge`, within
    a while, as the last size may be drawn after the echo), the processor seconds it took to end (its status None when
    it did not within `HANG`); and for a flooded run the kilobytes its
    memory grew by during the first flood and the seconds from that
    flood's end to the line echoed (None: not before the program took more
    than `limit` processor seconds)."""
    run_home = os.path.join(home, name)
    os.mkdir(run_home)
    transcript = os.path.join(run_home, "transcript")
    proc = subprocess.Popen([SIM, "--gui", "--transcript", transcript], cwd=run_home,
                            env=dict(os.environ, HOME=run_home), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    flood = None
    took, spent, grown, echo, edge = 0.0, 0.0, 0, None, None
    try:
        main = poll(main_window, 60)
        check(main, "%s: no main window" % name)
        # The program at rest after its start: a line typed once the
        # Command window is open is echoed.
        at_rest = poll(lambda: echoed(transcript, "wcommand"), 60) and typed(transcript)
        check(at_rest, "%s: a line typed after the start was not echoed" % name)
        if not flooded:
            if at_rest:
                edge = right_edge(main)
        elif at_rest:
            before = memory(proc.pid)
            flood = start_flood(name, LAST // 4)
            if check(flood, "%s: no flood got under way" % name):
                # A stall, as a loaded host gives one: the program stopped
                # while the flood sends STALL events; what the server kept
                # meanwhile comes at once.
                proc.send_signal(signal.SIGSTOP)
                try:
                    check(sent_at_least(flood, LAST // 4 + STALL), "%s: the flood ended in the stall" % name)
                finally:
                    proc.send_signal(signal.SIGCONT)
                check(sent_at_least(flood, LAST), "%s: the flood ended early" % name)
                grown = memory(proc.pid, "VmHWM") - before
                stop(flood)
                flood = None
                ended, taken = time.monotonic(), processor(proc.pid)
                if typed(transcript, 2, lambda: processor(proc.pid) - taken, limit):
                    echo = time.monotonic() - ended
                    edge = poll(lambda: right_edge(main) == rest_edge and rest_edge, HANG) or right_edge(main)
            flood = start_flood(name, UNDER_WAY)
            check(flood, "%s: no second flood got under way" % name)
        start, taken = time.monotonic(), processor(proc.pid)
        proc.send_signal(signal.SIGTERM)
        # Its processor time read as it ends, from the status it leaves.
        status, usage = None, None
        end = start + HANG
        while status is None and time.monotonic() < end:
            pid, code, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                status = os.waitstatus_to_exitcode(code)
                proc.returncode = status
            else:
                time.sleep(0.01)
        took = time.monotonic() - start
        if usage:
            spent = usage.ru_utime + usage.ru_stime - taken
    finally:
        if proc.returncode is None:
            proc.kill()
            proc.wait()
        if flood:
            flood.kill()
            flood.wait()
    store = None
    if os.path.exists(os.path.join(run_home, "vwexusr1.vr")):
        with open(os.path.join(run_home, "vwexusr1.vr"), "rb") as f:
            store = f.read()
    return status, store, took, spent, edge, grown, echo


def case(home):
    rest_status, rest_store, rest_took, rest_spent, rest_edge, _, _ = terminated(home, "rest")
    check(rest_store is not None, "rest: no user's store (vwexusr1.vr) after a signal at rest")
    check(rest_edge is not None, "rest: the line typed was not echoed, or the main window not seen")
    limit = max(ENDED, ENDED_FACTOR * rest_spent)
    status, store, took, spent, edge, grown, echo = terminated(home, CASE, True, limit, rest_edge)
    print("%s: memory grew by %d kB during a flood of %d events; a line typed after it echoed %s; ended %.3f s "
          "after the signal, taking %.3f s of processor time (%.3f s, %.3f s at rest)" %
          (CASE, grown, LAST, "never" if echo is None else "%.3f s after" % echo, took, spent, rest_took,
           rest_spent), flush=True)
    check(grown < GROWTH, "%s: memory grew by %d kB during the flood" % (CASE, grown))
    check(echo is not None,
          "%s: a line typed after the flood not echoed within %.1f s of processor time" % (CASE, limit))
    # Each size told, the last one last: the window is drawn to its edge.
    check(echo is None or edge == rest_edge,
          "%s: after the flood the main window's right edge is not drawn as at rest" % CASE)
    if check(status is not None, "%s: still running %d s after the signal" % (CASE, HANG)):
        check(spent <= limit,
              "%s: took %.1f s of processor time to end after the signal (%.2f s at rest)" % (CASE, spent, rest_spent))
    check(status == rest_status, "%s: status %s, %s at rest" % (CASE, status, rest_status))
    if check(store is not None, "%s: no user's store (vwexusr1.vr) after the signal" % CASE):
        check(store == rest_store, "%s: the user's store differs from the one a signal at rest leaves" % CASE)


sys.exit(run_case(case, ("xdotool", "xwininfo")))
