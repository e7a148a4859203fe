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
b      short 10  10  b cut short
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
        (1, "warm", {"first": "full", "b": "short", "c": "none"}),  # 20 + 10, 12 > 10 left
        (1, "empty", {"first": "full", "b": "short", "c": "none"}),  # 40 + 10 of 50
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

    # Before a later stage: what is left of the budget after the stages
    # that ran decides, whatever the core count, and stages that ran slower
    # than their figures make the rest count as slower by as much.
    with open(path, "w", encoding="utf-8") as f:
        f.write(figures)
    decisions = [
        # (cores, cache, elapsed, took, what the stages left run)
        (2, "warm", 10, ["first:full:10"], {"b": "full", "c": "none"}),  # 30 of 30 left; c needs 6
        (2, "warm", 15, ["first:full:15"], {"b": "short", "c": "full"}),  # ran 1.5 times slow: b whole 45 min, b short 7.5, c 9 of 25 left
        (2, "warm", 36, ["first:full:36"], {"b": "none", "c": "none"}),  # ran 3.6 times slow: even b short needs 18, 4 are left
        (8, "empty", 10, ["first:full:10"], {"b": "full", "c": "full"}),  # 7.5 + 1.5 of 40
        # On 8 cores the first stage shares its cores with later builds:
        # it leaves less time but does not make the rest count as slower.
        (8, "empty", 44, ["first:full:44"], {"b": "short", "c": "full"}),  # 6 left: b whole 7.5 too long, b short 1.25, then c 1.5
        (4, "warm", 20, ["first:full:5", "b:full:30"], {"c": "full"}),  # 2 times: c 6 of 20 left
        (4, "warm", 37, ["first:full:5", "b:full:32"], {"c": "none"}),  # 2.1 times: c 6.4 > 3 left
    ]
    for cores, cache, elapsed, took, want in decisions:
        args = [str(cores), cache, path, "--elapsed", str(elapsed)]
        for t in took:
            args += ["--took", t]
        rc, out, err = run(*args)
        what = "decision %d %s after %s" % (cores, cache, took)
        check(what + " status", (rc, err), (0, ""))
        check(what, choices(out), want)
    check("--took without --elapsed", run("2", "warm", path, "--took", "first:full:3")[0] != 0, True)
    check("an unreadable --took", run("2", "warm", path, "--elapsed", "3", "--took", "first:3")[0] != 0, True)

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
asked = set(re.findall(r"^decide (\w+)$", ci, re.M))
known = {s: set(re.findall(r"^\s*(\w+)\)", block, re.M))
         for s, block in re.findall(r"^decide (\w+)\ncase \$decided in(.*?)esac", ci, re.S | re.M)}
check("stages .ci/run decides", asked, {"tsan", "fuzz", "asan", "repeat"})
# Each form .ci/run runs is timed under the name the figures give it, so
# that the decisions after it can count what it took.
for s, forms in known.items():
    for f in forms:
        if f != "none" and not re.search(r"\bstage %s:%s\b" % (s, f), ci):
            failures.append(".ci/run runs %s %s without timing it as %s:%s" % (s, f, s, f))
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
