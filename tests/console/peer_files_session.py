#!/usr/bin/env python3
"""sim73500 on a pseudo-terminal while its target waits on another program
through the host file service: a read of a FIFO whose writer says nothing,
of a terminal nobody types on and of standard input redirected from such a
FIFO, a write to a full FIFO whose reader has paused and of standard output
redirected to one. Ctrl-C (and SIGINT sent by kill) ends the wait, the
target is answered -1 and the run stops, in the fast engine and the cycle
engine alike; the session then answers the next command.

The simulator's own writes wait so too: an output stream in a run and the
session log at idle, on a FIFO whose reader opened it and stopped reading.
Once the pipe is full and the program waits, Ctrl-C ends the run or the
command with the write's failure said, and the reader then finds every
line written before, whole and in order, and the end of the file.

usage: peer_files_session.py SIM73500 MAKE_TEST_CLD"""
import fcntl
import os
import signal
import subprocess
import termios
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terminal_session as ts  # noqa: E402

MAKE_TEST_CLD = os.path.abspath(sys.argv[2])
PROMPT = ts.PROMPT
# Fixed addresses: the two routines, then the loop the program ends in.
SEND, RECEIVE, DONE = 0x40, 0x41, 0x42
# Where the program keeps its requests and the replies.
MARK, OPEN, NAME, OPERATION, DATA = 0x20, 0x10, 0x13, 0x30, 0x34
OPENED, DONE_WORDS, REPLY = 0x40, 0x50, 0x48
READ, WRITE = 2, 3


def words(text):
    return " ".join("%x" % ord(c) for c in text)


def program(path, operation, name=None, open_flags=0, number=None, count=4):
    """A target that says "ready" on standard error, opens `name` (or takes
    file `number`), reads or writes `count` words of it and keeps the
    count and the error at x:REPLY before it ends in the loop at DONE."""
    calls = []

    def send(buffer, n):
        calls.extend(["move #>$%x,x0" % buffer, "move x0,x:$7f", "move #>$%x,x0" % n, "move x0,x:$7e",
                      "jsr send"])

    def receive(buffer):
        calls.extend(["move #>$%x,x0" % buffer, "move x0,x:$7f", "move #>$0,x0", "move x0,x:$7e",
                      "jsr receive"])

    data = ["; data $%x 3 2 6 %s" % (MARK, words("ready\n"))]
    send(MARK, 3)
    send(MARK + 3, 6)
    receive(REPLY)
    if name is not None:
        data.append("; data $%x 0 %x %x" % (OPEN, open_flags, len(name)))
        data.append("; data $%x %s" % (NAME, words(name)))
        send(OPEN, 3)
        send(NAME, len(name))
        receive(OPENED)
        calls.extend(["move x:$%x,x0" % OPENED, "move x0,x:$%x" % (OPERATION + 1)])
    data.append("; data $%x %x %x %x" % (OPERATION, operation, number or 0, count))
    data.append("; data $%x %s" % (DATA, words("abcd"[:count])))
    send(OPERATION, 3)
    if operation == WRITE:
        send(DATA, count)
    else:
        receive(DONE_WORDS)
    receive(REPLY)
    lines = ["; sym __send %d 0 3 0 2" % SEND, "; sym __receive %d 0 3 0 2" % RECEIVE] + data
    lines += ["send:    rts", "receive: rts", "done:    jmp done", "main:    move #>$80,r2"]
    lines += ["         " + c for c in calls] + ["         jmp done"]
    source = path + ".asm"
    with open(source, "w") as f:
        f.write("\n".join(lines) + "\n")
    made = subprocess.run([MAKE_TEST_CLD, source, path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if made.returncode != 0:
        ts.fail("make_test_cld: %s" % made.stdout.decode(errors="replace"))


def state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def full_fifo(path):
    """A FIFO with a paused reader and no room left: the reader's end."""
    os.mkfifo(path)
    reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    filler = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
    try:
        while True:
            os.write(filler, b"x" * 4096)
    except BlockingIOError:
        pass
    try:
        while True:
            os.write(filler, b"x")
    except BlockingIOError:
        pass
    os.close(filler)
    return reader


def silent_fifo(path):
    """A FIFO whose writer is there and says nothing: both its ends."""
    os.mkfifo(path)
    return os.open(path, os.O_RDWR | os.O_NONBLOCK)


def wait_case(s, what, setup, prog, stop, fast):
    """Runs `prog` until it waits on its peer (it said "ready" and sleeps),
    stops it with `stop`, and checks the prompt, the -1 answer and the
    next command."""
    s.type("load %s\r" % prog)
    s.until(PROMPT, what=what + ": the prompt after the load")
    s.command("break off")
    if not fast:
        # A breakpoint keeps the run on the cycle engine.
        s.command("break pc==$%x" % DONE)
    for line in setup:
        s.command(line)
    s.type("go\r")
    s.until(b"ready", what=what + ": the target's first line")
    deadline = time.monotonic() + 60
    while state(s.pid) != "S":
        if time.monotonic() > deadline:
            ts.fail("%s: the simulator never waited" % what)
        s.read_some(0.01)
    stop(s)
    said = ts.session_text(s.until(PROMPT, what=what + ": the prompt after the stop"))
    if b"SIMULATION ABORTED" not in said:
        ts.fail("%s: the run did not stop: %r" % (what, said))
    if fast:
        s.command("break pc==$%x" % DONE)
    # The target takes its answer and goes on to its end.
    s.command("go")
    said = ts.session_text(s.command("evaluate x:$%x" % REPLY))
    if b"hex:ffff" not in said.lower():
        ts.fail("%s: the target was not answered -1: %r" % (what, said))
    said = ts.session_text(s.command("evaluate 5"))
    if b"Hex:0005" not in said:
        ts.fail("%s: the session after the stop: %r" % (what, said))
    s.command("redirect off")


def held_bytes(fd):
    """How many bytes the pipe of the reader's end `fd` holds."""
    count = bytearray(4)
    fcntl.ioctl(fd, termios.FIONREAD, count)
    return int.from_bytes(count, sys.byteorder)


def read_to_end(what, reader):
    """All the reader finds; the writer must have closed the file."""
    data = b""
    while True:
        try:
            chunk = os.read(reader, 65536)
        except BlockingIOError:
            ts.fail("%s: the file was left open after the stop" % what)
        if not chunk:
            return data
        data += chunk


def stopped_reader_case(s, what, fifo, setup, start, waits, stop):
    """`setup` opens a log or stream on `fifo`, whose reader opened it and
    reads nothing; `start` goes on writing to it until `waits(reader)` sees
    the program wait; `stop` stops it. The failure is said once, the prompt
    comes back and the session goes on; what the reader then finds, to the
    end of the file."""
    os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    for line in setup:
        s.command(line)
    s.type(start + "\r")
    deadline = time.monotonic() + 60
    while not waits(reader):
        if time.monotonic() > deadline:
            ts.fail("%s: the program never waited (the pipe holds %d bytes)" % (what, held_bytes(reader)))
        s.read_some(0.01)
    stop(s)
    said = ts.session_text(s.until(PROMPT, what=what + ": the prompt after the stop"))
    lost = b"Error writing file:%s (Interrupted system call)" % fifo.encode()
    if said.count(lost) != 1:
        ts.fail("%s: the lost line was not said once: %r" % (what, said[-400:]))
    data = read_to_end(what, reader)
    os.close(reader)
    said = ts.session_text(s.command("evaluate 5"))
    if b"Hex:0005" not in said:
        ts.fail("%s: the session after the stop: %r" % (what, said))
    return data


def stream_case(s, stop, how, fifo):
    """A memory stream in a run: its lines ("0001") fill the pipe's pages
    to the last byte one fits in, then the run waits."""
    def waits(reader):
        room = fcntl.fcntl(reader, fcntl.F_GETPIPE_SZ)
        return held_bytes(reader) == room // 4096 * (4096 - 4096 % 5) and state(s.pid) == "S"

    what = "an output stream in a run, " + how
    data = stopped_reader_case(s, what, fifo, ["change pc $100", "output x:$601 %s -o" % os.path.basename(fifo)],
                               "go", waits, stop)
    values = [int(v, 16) for v in data.split(b"\n")[:-1]]
    if not data.endswith(b"\n") or values != list(range(1, len(values) + 1)):
        ts.fail("%s: values missing, cut or out of order: %r ... %r" % (what, values[:8], data[-40:]))
    if len(data) < 60000:
        ts.fail("%s: only %d bytes before the stop" % (what, len(data)))
    s.command("output off")


def fill(path):
    """Fills the pipe of `path` to its last byte from another writer."""
    filler = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
    for size in (4096, 1):
        try:
            while True:
                os.write(filler, b"f" * size)
        except BlockingIOError:
            pass
    os.close(filler)


def session_log_case(s, fifo):
    """The session log at idle: a line logged, then the pipe filled to the
    last byte by another writer, then a typed line that cannot go."""
    typed = []

    def waits(reader):
        if not typed:
            s.until(PROMPT, what="the prompt after the logged line")
            fill(fifo)
            s.type("; cannot go\r")
            typed.append(True)
        # The line shows in the session (not only as typed) once the program
        # waits, with what it said before.
        return b"; cannot go\r\n" in s.seen[s.pos:] and state(s.pid) == "S"

    what = "the session log at idle"
    data = stopped_reader_case(s, what, fifo, ["log s %s -o" % os.path.basename(fifo)], "; logged",
                               waits, ctrl_c)
    logged = b"; logged\n"
    fillers = data[len(logged):]
    if not data.startswith(logged) or not fillers or fillers != b"f" * len(fillers):
        ts.fail("%s: the log's lines were not kept whole: %r ... %r" % (what, data[:40], data[-40:]))
    said = ts.session_text(s.command("log"))
    if b"Logging session" in said:
        ts.fail("%s: the log stayed open after the stop: %r" % (what, said))


def ctrl_c(s):
    s.type("\x03")


def interrupt(s):
    os.kill(s.pid, signal.SIGINT)


def main():
    s = ts.Session()
    s.until(PROMPT, what="the first prompt")
    home = s.home
    peers = []
    number = [0]

    def fresh(stem):
        number[0] += 1
        return os.path.join(home, "%s%d" % (stem, number[0]))

    for fast in (True, False):
        engine = "fast" if fast else "cycle"
        for stop, how in ((ctrl_c, "Ctrl-C"), (interrupt, "kill -INT")):
            fifo = fresh("silent.fifo")
            peers.append(silent_fifo(fifo))
            prog = fresh("read") + ".cld"
            program(prog, READ, name=os.path.basename(fifo))
            wait_case(s, "%s: read of a silent FIFO, %s" % (engine, how), [], prog, stop, fast)

        fifo = fresh("full.fifo")
        peers.append(full_fifo(fifo))
        prog = fresh("write") + ".cld"
        program(prog, WRITE, name=os.path.basename(fifo), open_flags=1)
        wait_case(s, engine + ": write to a full FIFO", [], prog, ctrl_c, fast)

        master, slave = os.openpty()
        peers += [master, slave]
        prog = fresh("tty") + ".cld"
        program(prog, READ, name=os.ttyname(slave))
        wait_case(s, engine + ": read of a silent terminal", [], prog, ctrl_c, fast)

        fifo = fresh("in.fifo")
        peers.append(silent_fifo(fifo))
        prog = fresh("stdin") + ".cld"
        program(prog, READ, number=0)
        wait_case(s, engine + ": read of standard input from a silent FIFO",
                  ["redirect stdin " + os.path.basename(fifo)], prog, ctrl_c, fast)

        fifo = fresh("out.fifo")
        peers.append(full_fifo(fifo))
        prog = fresh("stdout") + ".cld"
        program(prog, WRITE, number=1)
        wait_case(s, engine + ": write of standard output to a full FIFO",
                  ["redirect stdout %s -a" % os.path.basename(fifo)], prog, ctrl_c, fast)

    # The simulator's own writes to a FIFO whose reader stops reading.
    for line in ("asm p:$100 move #$0,r1", "asm p:$102 lea (r1)+,r1", "asm p:$103 move r1,x0",
                 "asm p:$104 move x0,x:$601", "asm p:$106 jmp $102", "break off"):
        s.command(line)
    for stop, how in ((ctrl_c, "Ctrl-C"), (interrupt, "kill -INT")):
        stream_case(s, stop, how, fresh("stream.fifo"))
    session_log_case(s, fresh("session.fifo"))

    s.type("quit\r")
    _, status = s.to_end()
    for fd in peers:
        os.close(fd)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        ts.fail("status %r" % status)
    print("ok")


main()
