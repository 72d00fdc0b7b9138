#!/usr/bin/env python3
"""tests/mutate_linux.py OUT_DIR [MUTANTS] [WORKERS]

Runs mutated copies of tavrik.o and debug.o (from OUT_DIR, the build's out/
folder; the mutations of mutate_ring0.py) through `linuxhost --object`,
several a boot with a small WAV file: linuxhost refuses what the host
contract refuses without a boot, and loads the rest into Debian's kernel one
after another until one fails; the mutants after it go into a later boot.

Each mutant must end in one of: a refusal, a pass (compared with modhost's
transcript for the same mutant, case_transcript; for debug.o with `modhost
load`, and counted apart where they differ), or a report naming what
happened (the module's own report, Linux's loader refusing it, SLUB, an
oops with its EIP: line and its place, the watchdog, a triple fault, the
time limit). Anything else is the host's failure: a report that names
nothing, an oops without its EIP: line, no outcome line, linuxhost not
ending, a QEMU process left behind. The
mutants of a failed boot are tried alone, and each that fails alone is
minimized (changed bytes put back while it fails the same way) and kept in
OUT_DIR/../linux-mutants/. Prints the mutants, boots and the count of each
outcome. Not part of `make test`; MUTANTS defaults to 2000, WORKERS to 6;
MUTATE_SEED sets the seed.
"""
import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mutate_modules import (WAV, in_batches, keep_mutant, minimize,  # noqa: E402  as modhost's run
                            originals_and_seed)
from mutate_ring0 import make_mutant  # noqa: E402  the ring-0 run's mutations

MUTANTS_PER_RUN = 24   # objects given to one linuxhost; the refused need no boot
BOOT_SECONDS = 30      # linuxhost's own limit for a boot
WATCHDOG_SECONDS = 3   # an object still loading after this is stopped
CASE_TRANSCRIPT = os.path.join("..", "tests", "cases", "case_transcript")

# Outcome lines, and the outcome kind each gives.
OUTCOMES = [
    ("refused by the contract", re.compile(r"^refused: modhost audit")),
    ("refused: the link failed", re.compile(r"^refused: the link failed")),
    ("refused by Linux", re.compile(r"^refused by Linux: ")),
    ("pass", re.compile(r"^pass$")),
    ("fail: init_module failed", re.compile(r"^fail: tavrik_linux: init_module returned")),
    ("fail: guard", re.compile(r"^fail: tavrik_linux: guard: ")),
    ("fail: heap", re.compile(r"^fail: tavrik_linux: heap: ")),
    ("fail: printf", re.compile(r"^fail: tavrik_linux: printf: ")),
    ("fail: two-CPU transcript", re.compile(r"^fail: tavrik_linux: .*transcript differs")),
    ("fail: no verdict", re.compile(r"^fail: the module ran and gave no verdict")),
    ("fail: other", re.compile(r"^fail: ")),
    ("SLUB", re.compile(r"^SLUB: ")),
    ("watchdog", re.compile(r"^watchdog: ")),
    ("hang at the time limit", re.compile(r"^hang: ")),
    ("oops", re.compile(r"^oops: ")),
    ("triple fault", re.compile(r"^triple fault: ")),
    ("no report", re.compile(r"^ended the boot with no report$")),
    ("not reached", re.compile(r"^not reached$")),
]
HOST_FAILURES = ("no report", "no outcome line", "oops without EIP", "linuxhost did not end",
                 "QEMU left behind")
# A mutant that passes in both hosts with different transcripts reads memory
# whose contents depend on the host (a stale stack slot, bytes past its
# input, a wild pointer Linux's printk shows as "(efault)" where the C
# library faults): counted apart, and not the host's failure.


def qemu_left(scratch):
    """QEMU processes still running on this run's scratch folder."""
    left = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read().decode(errors="replace")
        except OSError:
            continue
        if "qemu-system" in cmd and scratch in cmd:
            left.append(int(pid))
    return left


def split_transcripts(stdout, names):
    """Each object's transcript from linuxhost's "==> NAME <==" sections."""
    out, current = {}, (names[0] if len(names) == 1 else None)
    for line in stdout.splitlines(keepends=True):
        m = re.match(r"^==> (\S+) <==$", line.rstrip("\n"))
        if m:
            current = m.group(1)
            out[current] = ""
        elif current is not None:
            out[current] = out.get(current, "") + line
    return out


def modhost_agrees(out_dir, mutant, path, transcript, scratch):
    """True when modhost gives the same transcript (tavrik.o's mutants) or
    passes too (debug.o's)."""
    try:
        if mutant["of"] == "tavrik.o":
            done = subprocess.run([os.path.join(out_dir, CASE_TRANSCRIPT), path, "--wav", WAV],
                                  capture_output=True, text=True, errors="replace", timeout=20,
                                  cwd=scratch)
            return done.returncode == 0 and done.stdout == transcript
        done = subprocess.run([os.path.join(out_dir, "modhost"), "load", "--timeout=2", path],
                              capture_output=True, timeout=20, cwd=scratch)
        return done.returncode == 0
    except subprocess.TimeoutExpired:
        return False


def run(out_dir, mutants, scratch):
    """One linuxhost run on the mutants; (outcome by seed, report lines by
    seed, failures of the run, whether it booted)."""
    with tempfile.TemporaryDirectory(dir=scratch, ignore_cleanup_errors=True) as own:
        paths = {}
        for m in mutants:
            path = os.path.join(own, f"m{m['seed']}-{m['of']}")
            with open(path, "wb") as f:
                f.write(m["data"])
            paths[m["seed"]] = path
        command = [os.path.join(out_dir, "linuxhost"), f"--watchdog={WATCHDOG_SECONDS}",
                   f"--timeout={BOOT_SECONDS}", f"--log={own}/console.log"]
        command += [f"--object={paths[m['seed']]}" for m in mutants] + [WAV]
        env = dict(os.environ, TMPDIR=own)
        failures = []
        try:
            done = subprocess.run(command, capture_output=True, text=True, errors="replace",
                                  timeout=BOOT_SECONDS + 60, env=env, stdin=subprocess.DEVNULL)
            stderr, stdout = done.stderr.splitlines(), done.stdout
        except subprocess.TimeoutExpired:
            stderr, stdout = [], ""
            failures.append("linuxhost did not end")
        left = qemu_left(own)
        if left:
            failures.append("QEMU left behind")
            for pid in left:
                try:
                    os.kill(pid, 9)
                except OSError:
                    pass
        names = [os.path.basename(paths[m["seed"]]) for m in mutants]
        transcripts = split_transcripts(stdout, names)
        outcomes, reports = {}, {}
        for m, name in zip(mutants, names):
            mine = [l[len(f"linuxhost: {name}: "):] for l in stderr
                    if l.startswith(f"linuxhost: {name}: ")]
            kind = next((k for k, p in OUTCOMES for l in mine[:1] if p.match(l)), None)
            if kind is None:
                kind = "no outcome line" if not failures else failures[0]
            elif kind == "oops":
                if len(mine) < 3 or not mine[1].startswith(("EIP: ", "no EIP: line before")):
                    kind = "oops without EIP"
                else:
                    kind = "oops: " + re.sub(r"address: [0-9a-f]+", "address: X", mine[0][6:])
            elif kind == "pass" and not modhost_agrees(out_dir, m, paths[m["seed"]],
                                                       transcripts.get(name, ""), own):
                kind = "pass, differs from modhost"
            outcomes[m["seed"]] = kind
            reports[m["seed"]] = mine
    booted = any(l.startswith("linuxhost: boot to power-off ") for l in stderr)
    return outcomes, reports, failures, booted


def host_failure(kind):
    return kind in HOST_FAILURES


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().splitlines()[0])
    out_dir = os.path.abspath(sys.argv[1])
    total = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    workers = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    keep = os.path.join(out_dir, "..", "linux-mutants")
    originals, base_seed = originals_and_seed(out_dir, keep)
    print(f"seed {base_seed}, {total} mutants, {workers} workers", flush=True)

    started_at = time.monotonic()
    queue = collections.deque(make_mutant(originals, base_seed + i) for i in range(total))
    counts, examples, kinds = collections.Counter(), {}, collections.Counter()
    failed = []
    tally = collections.Counter()  # runs, boots
    with tempfile.TemporaryDirectory() as scratch, \
            concurrent.futures.ThreadPoolExecutor(workers) as pool:
        def ran(batch, result):
            outcomes, reports, failures, booted = result
            tally["runs"] += 1
            tally["boots"] += booted
            again = [m for m in batch if outcomes[m["seed"]] == "not reached"]
            queue.extendleft(reversed(again))
            for m in batch:
                kind = outcomes[m["seed"]]
                if kind == "not reached":
                    continue
                counts[kind] += 1
                kinds[m["kind"]] += 1
                examples.setdefault(kind, f"m{m['seed']}-{m['of']}: "
                                    + " | ".join(reports[m["seed"]][:3]))
                if host_failure(kind):
                    failed.append(m)
                    print(f"  host failure: m{m['seed']}-{m['of']}: {kind}: "
                          + " | ".join(reports[m["seed"]][:3]), flush=True)
            for f in failures:
                counts[f] += 1
                failed.extend(batch)
            if tally["runs"] % 20 == 0:
                print(f"  {tally['runs']} runs, {tally['boots']} boots, {sum(counts.values())} "
                      f"mutants, {len(failed)} host failures", flush=True)
        in_batches(pool, queue, workers, MUTANTS_PER_RUN,
                   lambda batch: run(out_dir, batch, scratch), ran)

        def settle(m):
            return minimize(originals[m["of"]], m,
                            lambda alone: run(out_dir, [alone], scratch)[0][alone["seed"]],
                            host_failure)
        kept = []
        for found in pool.map(settle, list({m["seed"]: m for m in failed}.values())):
            if found:
                small, kind = found
                kept.append((keep_mutant(keep, small["seed"], small["of"], small["data"]), kind))

    seconds = time.monotonic() - started_at
    examined = sum(c for k, c in counts.items() if k not in ("linuxhost did not end", "QEMU left behind"))
    print(f"mutants: {examined} ({', '.join(f'{k} {c}' for k, c in sorted(kinds.items()))})")
    print(f"linuxhost runs: {tally['runs']}, boots: {tally['boots']}, in {seconds:.0f} s")
    for kind, count in sorted(counts.items(), key=lambda kc: -kc[1]):
        print(f"  {kind:50} {count:6}   e.g. {examples.get(kind, '')[:200]}")
    bad = sum(c for k, c in counts.items() if host_failure(k))
    print(f"host failures: {bad}")
    for path, kind in kept:
        print(f"kept {path}: {kind}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
