#!/usr/bin/env python3
"""The CI plan: what runs on a machine of N cores, from figures alone.

Usage: ci_plan_test.py SOURCE_DIR"""
import os
import re
import subprocess
import sys
import tempfile

root = sys.argv[1]
plan = os.path.join(root, ".ci", "plan")
failures = []


def run(*args):
    p = subprocess.run([sys.executable, plan, *args], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def choices(out):
    return {line.split()[0]: line.split()[1] for line in out.splitlines()}


def check(what, got, want):
    if got != want:
        failures.append("%s: got %r, want %r" % (what, got, want))


figures = """# a comment line
first  full  40  20  everything once
b      full  60  60  b in full
b      part  10  10  a part of b
c      full  12  12  c in full
budget empty 50
budget warm  40
"""
with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "stages")
    with open(path, "w", encoding="utf-8") as f:
        f.write(figures)
    # (cores, cache, what each stage runs). Figures are core-minutes; the
    # first stage always runs, even past the budget; the others take, in
    # file order, their first form that fits what is left.
    table = [
        (8, "empty", {"first": "full", "b": "full", "c": "full"}),
        (16, "warm", {"first": "full", "b": "full", "c": "full"}),
        (4, "warm", {"first": "full", "b": "full", "c": "full"}),  # 5 + 15 + 3 of 40
        (2, "warm", {"first": "full", "b": "full", "c": "none"}),  # 10 + 30, nothing left for c
        (1, "warm", {"first": "full", "b": "part", "c": "none"}),  # 20 + 10, 12 > 10 left
        (1, "empty", {"first": "full", "b": "part", "c": "none"}),  # 40 + 10 of 50
    ]
    for cores, cache, want in table:
        rc, out, err = run(str(cores), cache, path)
        check("plan %d %s status" % (cores, cache), rc, 0)
        check("plan %d %s" % (cores, cache), choices(out), want)
        # Every stage says why, and a stage left out names what it needed.
        for line in out.splitlines():
            if "\t" not in line or not line.split("\t", 1)[1].strip():
                failures.append("plan %d %s: a line without its reason: %r" % (cores, cache, line))
            if line.split()[1] == "none" and "left out" not in line:
                failures.append("plan %d %s: a stage left out without saying so: %r" % (cores, cache, line))

    # The first stage over the whole budget still runs; nothing else does.
    with open(path, "w", encoding="utf-8") as f:
        f.write(figures.replace("first  full  40  20", "first  full  400  400"))
    check("over budget", choices(run("2", "warm", path)[1]), {"first": "full", "b": "none", "c": "none"})
    # With 8 cores or more every stage runs in full, whatever the figures.
    check("over budget, 8 cores", choices(run("8", "empty", path)[1]), {"first": "full", "b": "full", "c": "full"})

    # A line the plan cannot read stops it with the file and line named.
    with open(path, "w", encoding="utf-8") as f:
        f.write(figures + "b full 12\n")
    rc, out, err = run("2", "warm", path)
    check("bad line status", rc != 0, True)
    check("bad line named", bool(re.search(r"stages:8:", err)), True)
    check("bad usage status", run("2", "lukewarm", path)[0] != 0, True)

# The stored figures: readable, the release stage first, and every stage
# that .ci/run asks the plan about is there with the forms .ci/run knows.
with open(os.path.join(root, ".ci", "run"), encoding="utf-8") as f:
    ci = f.read()
asked = set(re.findall(r"\$\(choice (\w+)\)", ci))
known = {s: set(re.findall(r"^\s*(\w+)\)", block, re.M))
         for s, block in re.findall(r"case \$\(choice (\w+)\) in(.*?)esac", ci, re.S)}
for cores in (1, 2, 3, 4, 6, 8):
    for cache in ("warm", "empty"):
        rc, out, err = run(str(cores), cache)
        check("stored figures %d %s status" % (cores, cache), (rc, err), (0, ""))
        got = choices(out)
        check("stored figures %d %s: release first" % (cores, cache), list(got)[:1], ["release"])
        check("stored figures %d %s: release runs" % (cores, cache), got.get("release"), "full")
        for stage in asked:
            if stage not in got:
                failures.append("stored figures: no stage %s" % stage)
            elif got[stage] != "none" and got[stage] not in known[stage]:
                failures.append("stored figures: .ci/run has no form %s of %s" % (got[stage], stage))
        if cores >= 8:
            check("stored figures %d %s: all in full" % (cores, cache), set(got.values()), {"full"})

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
