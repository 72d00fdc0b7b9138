#!/usr/bin/env python3
"""tests/mutate_modules.py OUT_DIR [SECONDS] [WORKERS]

Points modhost at mutated copies of the shipped modules, as a module
developer's broken objects would reach it: each run flips 1 to 8 random bytes
of tavrik.o or debug.o (from OUT_DIR, the build's out/ folder) and runs
`modhost load` on it, and for tavrik.o also `modhost wav` on a small WAV file.
Counts the outcomes by exit status (0, 1, 2, 3 = module code faulted, 5 =
the watchdog stopped a call after 2 s; any other status comes from a system
call the mutated code made itself), deaths
by signal and runs stopped after the time limit (module code that loops), and
keeps every mutant that died by a signal or made host code fault in
OUT_DIR/../mutants/ for a look.
Not part of `make test`: it runs for SECONDS (default 180).
"""
import collections
import concurrent.futures
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

RUN_LIMIT_SECONDS = 5
# modhost's own watchdog stops a looping call first, with its report (exit 5).
CALL_TIMEOUT = "--timeout=2"
WAV = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data",
                   "sox_u8_mono_8000.wav")


def mutate(original, rng):
    data = bytearray(original)
    for _ in range(rng.randint(1, 8)):
        data[rng.randrange(len(data))] = rng.randrange(256)
    return bytes(data)


def run_one(modhost, originals, seed, scratch, keep):
    rng = random.Random(seed)
    name = rng.choice(sorted(originals))
    mutant = mutate(originals[name], rng)
    path = os.path.join(scratch, f"{seed}-{name}")
    with open(path, "wb") as f:
        f.write(mutant)
    commands = [["load", CALL_TIMEOUT, path]]
    if name == "tavrik.o":
        commands.append(["wav", CALL_TIMEOUT, path, WAV])
    outcomes = []
    for args in commands:
        try:
            # In the scratch folder: mutated code may make system calls of its
            # own, creating files with whatever names it finds.
            done = subprocess.run([modhost] + args, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  timeout=RUN_LIMIT_SECONDS, cwd=scratch)
        except subprocess.TimeoutExpired:
            outcomes.append((args[0], "time limit", ""))
            continue
        if done.returncode < 0:
            outcome = "signal " + signal.Signals(-done.returncode).name
            outcomes.append((args[0], outcome, keep_mutant(keep, seed, name, mutant)))
        else:
            lines = done.stderr.decode(errors="replace").strip().splitlines()
            outcome = f"exit {done.returncode}"
            # The fixed line of a fault in host code once module code ran.
            detail = lines[-1] if lines else ""
            if done.returncode == 3 and any(l.startswith("modhost: SIG") for l in lines):
                outcome += " (host)"
                # Kept like a signal death: host code should never fault.
                detail = keep_mutant(keep, seed, name, mutant)
            outcomes.append((args[0], outcome, detail))
    os.remove(path)
    return name, outcomes


def keep_mutant(keep, seed, name, data):
    """Writes data to keep/SEED-NAME for a look; returns that path."""
    path = os.path.join(keep, f"{seed}-{name}")
    with open(path, "wb") as f:
        f.write(data)
    return path


def shrink(original, data, fails_the_same):
    """data with each byte that differs from original put back while
    fails_the_same(candidate) still holds; a mutant of another length (a
    truncation) stays as it is."""
    data = bytearray(data)
    if len(data) == len(original):
        for i in [i for i in range(len(data)) if data[i] != original[i]]:
            trial = bytearray(data)
            trial[i] = original[i]
            if fails_the_same(bytes(trial)):
                data = trial
    return bytes(data)


def minimize(original, mutant, outcome_alone, is_failure):
    """(the mutant with each changed byte put back while outcome_alone gives
    the same failing outcome, that outcome); None when the mutant run alone
    does not fail. The ring-0 and Linux runs' minimizer."""
    outcome = outcome_alone(mutant)
    if not is_failure(outcome):
        return None
    data = shrink(original, mutant["data"],
                  lambda trial: outcome_alone(dict(mutant, data=trial)) == outcome)
    return dict(mutant, data=data), outcome


def in_batches(pool, queue, workers, size, work, done):
    """Runs work(batch) in the pool for batches of up to size mutants taken
    from the front of queue, workers at a time, and done(batch, result) as
    each ends, until the queue is empty and nothing runs; done may put
    mutants back at the front. The ring-0 and Linux runs' loop."""
    pending = {}
    while queue or pending:
        while queue and len(pending) < workers:
            batch = [queue.popleft() for _ in range(min(size, len(queue)))]
            pending[pool.submit(work, batch)] = batch
        finished, _ = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
        for future in finished:
            done(pending.pop(future), future.result())


def originals_and_seed(out_dir, keep):
    """The shipped objects by name, with keep made and the run's seed."""
    originals = {}
    for name in ("tavrik.o", "debug.o"):
        with open(os.path.join(out_dir, name), "rb") as f:
            originals[name] = f.read()
    os.makedirs(keep, exist_ok=True)
    return originals, int(os.environ.get("MUTATE_SEED", time.time()))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().splitlines()[0])
    out_dir = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 180
    workers = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    modhost = os.path.join(out_dir, "modhost")
    keep = os.path.join(out_dir, "..", "mutants")
    originals, base_seed = originals_and_seed(out_dir, keep)
    print(f"seed {base_seed}, {seconds:.0f} s, {workers} workers", flush=True)

    counts = collections.Counter()
    examples = {}
    mutants = collections.Counter()
    deadline = time.monotonic() + seconds
    with tempfile.TemporaryDirectory() as scratch, \
            concurrent.futures.ThreadPoolExecutor(workers) as pool:
        seed = base_seed
        pending = set()
        while time.monotonic() < deadline or pending:
            while time.monotonic() < deadline and len(pending) < 2 * workers:
                pending.add(pool.submit(run_one, modhost, originals, seed, scratch, keep))
                seed += 1
            done, pending = concurrent.futures.wait(
                pending, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                name, outcomes = future.result()
                mutants[name] += 1
                for command, outcome, detail in outcomes:
                    key = (command, outcome)
                    counts[key] += 1
                    if outcome != "exit 1" or key not in examples:
                        examples.setdefault(key, detail)

    print(f"mutants: {sum(mutants.values())} "
          f"({', '.join(f'{n} {c}' for n, c in sorted(mutants.items()))})")
    for (command, outcome), count in sorted(counts.items()):
        print(f"  {command:4} {outcome:16} {count:7}   e.g. {examples[(command, outcome)]}")
    bare = sum(c for (_, o), c in counts.items() if o.startswith("signal"))
    print(f"runs: {sum(counts.values())}, bare signal deaths: {bare}")
    return 1 if bare else 0


if __name__ == "__main__":
    sys.exit(main())
