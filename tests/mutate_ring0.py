#!/usr/bin/env python3
"""tests/mutate_ring0.py OUT_DIR [MUTANTS] [WORKERS]

Boots the ring-0 test kernel on mutated copies of tavrik.o and debug.o (from
OUT_DIR, the build's out/ folder): bit flips anywhere, byte changes in code,
in relocations and in the symbol table, and truncations. Up to 31 mutants go
into one boot with a small WAV file; the kernel reports and goes on after a
refused module or an init_module that fails, so a boot ends at the first
mutant whose code trips a check (a trap, the heap, the stack guard, the
watchdog, printf) and the mutants after it go into a later boot.

Every boot must end in the kernel's own verdict. A boot without one (a
triple fault, a QEMU error, a hang until the time limit) is the kernel's
failure, and so is a report that names no call: its mutants are each tried
alone, and the one that fails is minimized (changed bytes put back while it
still fails the same way) and kept in OUT_DIR/../ring0-mutants/.
Prints the mutants, boots and each verdict's count. Not part of `make test`;
MUTANTS defaults to 1000, WORKERS to 8; MUTATE_SEED sets the seed.
"""
import collections
import concurrent.futures
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mutate_modules import (WAV, in_batches, keep_mutant, minimize,  # noqa: E402  as modhost's run
                            mutate, originals_and_seed)

MUTANTS_PER_BOOT = 31  # the kernel takes 32 boot modules; one is the WAV file
BOOT_SECONDS = 15      # QEMU's limit for a boot: a hang costs this much
WATCHDOG_SECONDS = 2   # the kernel's limit for one module call
SHT_PROGBITS, SHT_SYMTAB, SHT_REL = 1, 2, 9
SHF_EXECINSTR = 0x4


def sections(data):
    """(type, flags, offset, size) of each section header that lies in data."""
    shoff, = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum = struct.unpack_from("<HH", data, 0x2E)
    found = []
    for i in range(shnum):
        at = shoff + i * shentsize
        if at + 40 > len(data):
            break
        _, kind, flags, _, offset, size = struct.unpack_from("<6I", data, at)
        if offset + size <= len(data) and size > 0:
            found.append((kind, flags, offset, size))
    return found


def region(data, want):
    for kind, flags, offset, size in sections(data):
        if want(kind, flags):
            yield offset, size


def change_bytes_in(data, rng, regions):
    regions = list(regions)
    if not regions:
        return None
    out = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        offset, size = rng.choice(regions)
        out[offset + rng.randrange(size)] = rng.randrange(256)
    return bytes(out)


def flip_bits(data, rng):
    out = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        out[rng.randrange(len(out))] ^= 1 << rng.randrange(8)
    return bytes(out)


KINDS = {
    "bit flips": flip_bits,
    "bytes anywhere": mutate,
    "code bytes": lambda d, r: change_bytes_in(
        d, r, region(d, lambda k, f: k == SHT_PROGBITS and f & SHF_EXECINSTR)),
    "relocations": lambda d, r: change_bytes_in(d, r, region(d, lambda k, f: k == SHT_REL)),
    "symbol table": lambda d, r: change_bytes_in(d, r, region(d, lambda k, f: k == SHT_SYMTAB)),
    "truncation": lambda d, r: d[:r.randrange(len(d))],
}


def make_mutant(originals, seed):
    rng = random.Random(seed)
    name = rng.choice(sorted(originals))
    kind = rng.choice(sorted(KINDS))
    data = KINDS[kind](originals[name], rng)
    if data is None or data == originals[name]:
        data = flip_bits(originals[name], rng)
    return {"seed": seed, "of": name, "kind": kind, "data": data}


# What ends a boot, from its report line (the line before the verdict).
VERDICT_KINDS = [
    ("trap", re.compile(r"^ring0: trap vector ")),
    ("stack overflow", re.compile(r"^ring0: stack overflow: ")),
    ("kernel stack", re.compile(r"^ring0: kernel stack: ")),
    ("watchdog", re.compile(r"^ring0: watchdog: ")),
    ("heap", re.compile(r"^ring0: heap: (?!\d+ blocks left)")),
    ("printf refused", re.compile(r"^ring0: printf refused")),
    ("timer case", re.compile(r"^ring0: timer: ")),
]


def boot(ring0, mutants, scratch):
    """Boots the mutants; returns (verdict, reached, report line)."""
    paths = []
    for i, m in enumerate(mutants):
        path = os.path.join(scratch, f"m{m['seed']}-{m['of']}")
        with open(path, "wb") as f:
            f.write(m["data"])
        paths.append(path)
    try:
        done = subprocess.run(
            [ring0, "--no-timer", f"--watchdog={WATCHDOG_SECONDS}", f"--timeout={BOOT_SECONDS}"]
            + paths + [WAV], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, timeout=BOOT_SECONDS + 30)
        out = done.stdout.decode(errors="replace").splitlines()
        status = done.returncode
    except subprocess.TimeoutExpired:
        out, status = ["ring0 itself did not end"], None
    for path in paths:
        os.remove(path)
    names = [os.path.basename(p) for p in paths]
    # The last mutant the kernel began on: the one a fatal report belongs to
    # while modules are still loading.
    started = -1
    for line in out:
        for i in range(started + 1, len(names)):
            if re.match(rf"^ring0: (loaded |load ){re.escape(names[i])}[: ]", line) or \
                    line == f"ring0: {names[i]} refused":
                started = i
                break
    verdict_line = next((l for l in reversed(out) if l.startswith("ring0: verdict ")), None)
    # A report that cannot name the call it stopped is the kernel's failure too.
    if any(re.match(r"^ring0: stack overflow: \? \? ", l) for l in out):
        return "misreport (no call named)", len(mutants), out
    if verdict_line is None:
        hung = any("no verdict within" in l for l in out) or status is None
        return ("hang" if hung else "no verdict (triple fault or QEMU error)"), len(mutants), out
    verdict = verdict_line[len("ring0: verdict "):]
    report = out[out.index(verdict_line) - 1] if out.index(verdict_line) > 0 else ""
    kind = next((k for k, pattern in VERDICT_KINDS if pattern.match(report)), None)
    loading = not any(l == "ring0: transcript begins" or l.startswith("ring0: unloaded ")
                      for l in out)
    if kind is not None and loading and 0 <= started < len(mutants) - 1:
        return f"{verdict}: {kind}", started + 1, out
    if kind is None and verdict == "fail":
        kind = "refusal or failed init_module" if any(
            " refused" in l or re.match(r"^ring0: init_module of .* returned [^0]", l)
            for l in out) else "other check"
    return f"{verdict}: {kind}" if kind else verdict, len(mutants), out


def kernel_failure(verdict):
    return verdict == "hang" or verdict.startswith(("no verdict", "misreport"))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().splitlines()[0])
    out_dir = os.path.abspath(sys.argv[1])
    total = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    workers = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    ring0 = os.path.join(out_dir, "ring0")
    keep = os.path.join(out_dir, "..", "ring0-mutants")
    originals, base_seed = originals_and_seed(out_dir, keep)
    print(f"seed {base_seed}, {total} mutants, {workers} workers", flush=True)

    started_at = time.monotonic()
    queue = collections.deque(make_mutant(originals, base_seed + i) for i in range(total))
    verdicts, kinds, examples = collections.Counter(), collections.Counter(), {}
    failures = []
    tally = collections.Counter()  # boots, examined, refused, init_failed
    with tempfile.TemporaryDirectory() as scratch, \
            concurrent.futures.ThreadPoolExecutor(workers) as pool:
        def booted(batch, result):
            verdict, reached, out = result
            tally["boots"] += 1
            verdicts[verdict] += 1
            examples.setdefault(verdict, out[-2] if len(out) > 1 else "")
            for m in batch[:reached]:
                kinds[m["kind"]] += 1
            tally["examined"] += reached
            tally["refused"] += sum(1 for l in out if re.match(r"^ring0: m\d+-\S+ refused$", l))
            tally["init_failed"] += sum(
                1 for l in out if re.match(r"^ring0: init_module of m\d+-\S+ returned -?[1-9]", l))
            queue.extendleft(reversed(batch[reached:]))
            if kernel_failure(verdict):
                failures.append((verdict, batch, out))
            if tally["boots"] % 200 == 0:
                print(f"  {tally['boots']} boots, {tally['examined']} mutants, "
                      f"{len(failures)} kernel failures", flush=True)
        in_batches(pool, queue, workers, MUTANTS_PER_BOOT,
                   lambda batch: boot(ring0, batch, scratch), booted)

        # Each mutant of a failed boot alone, side by side: most boot in a
        # moment, the culprit takes its time limit.
        def settle(m):
            with tempfile.TemporaryDirectory() as own:
                return minimize(originals[m["of"]], m, lambda alone: boot(ring0, [alone], own)[0],
                                kernel_failure)
        tries = [pool.submit(settle, m) for _, batch, _ in failures for m in batch]
        kept = []
        for found in (t.result() for t in tries):
            if found:
                small, small_verdict = found
                kept.append((keep_mutant(keep, small["seed"], small["of"], small["data"]),
                             small_verdict))

    seconds = time.monotonic() - started_at
    print(f"mutants: {tally['examined']} ({', '.join(f'{k} {c}' for k, c in sorted(kinds.items()))})")
    print(f"  refused by the loader: {tally['refused']}, init_module failed: {tally['init_failed']}")
    print(f"boots: {tally['boots']} in {seconds:.0f} s")
    for verdict, count in sorted(verdicts.items(), key=lambda vc: -vc[1]):
        print(f"  {verdict:45} {count:7}   e.g. {examples[verdict]}")
    hangs = sum(c for v, c in verdicts.items() if v == "hang")
    lost = sum(c for v, c in verdicts.items() if v.startswith("no verdict"))
    wrong = sum(c for v, c in verdicts.items() if v.startswith("misreport"))
    print(f"triple faults or QEMU errors: {lost}, hangs: {hangs}, misreports: {wrong}")
    for path, verdict in kept:
        print(f"kept {path}: {verdict}")
    return 1 if hangs or lost or wrong else 0


if __name__ == "__main__":
    sys.exit(main())
