#!/usr/bin/env python3
"""boot_report.py CONSOLE END OBJECTS RENAMES [QEMU_LOG]: what became of each module
object of a linuxhost boot, read from the kernel console.

CONSOLE is the console text (CR removed); END how QEMU ended: pass, fail,
watchdog, timeout or other; OBJECTS a file of "N<TAB>NAME<TAB>CARRIED"
lines, one per object in boot order (CARRIED the object as linked into the
.ko, its symbols renamed, for the module-relative place; empty when not
known); RENAMES objcopy's --redefine-syms file, to give a renamed entry
point back its own name; QEMU_LOG QEMU's -d cpu_reset log, which names a
triple fault (a CPU reset the kernel could not report). /init marks each object's part of the console with
"linuxhost: object N begins" and ends it with "linuxhost: object N: VERB".

Prints one line "linuxhost: NAME: OUTCOME" per object: pass, fail: REPORT,
refused by Linux: LINE, SLUB: LINE, watchdog: LINE, oops: KIND (then its
EIP: line and the place in the object), hang: ..., ended the boot with no
report, triple fault, or not reached. Exit status 0 when every object passed.
"""
import re
import subprocess
import sys

STAMP = re.compile(r"^\[ *\d+\.\d+\] ")
BEGINS = re.compile(r"^linuxhost: object (\d+) begins$")
ENDS = re.compile(r"^linuxhost: object (\d+): (pass|fail|not loaded|watchdog: .*|tainted .*"
                  r"|no verdict: .*)$")
# The first line of an oops, a BUG or a warning that panics the kernel.
OOPS_HEADS = [
    (re.compile(r"^BUG: (unable to handle .*|kernel NULL pointer dereference.*|stack guard page .*"
                r"|scheduling while atomic.*|sleeping function called from invalid context.*"
                r"|soft lockup.*|workqueue lockup.*|.*)$"), lambda m: m.group(1)),
    (re.compile(r"^([a-z][a-z0-9 -]*[a-z0-9]): [0-9a-f]{4} \[#\d+\]"), lambda m: m.group(1)),
    (re.compile(r"^(kernel BUG at .*)$"), lambda m: m.group(1)),
    (re.compile(r"^WARNING: CPU: \d+ PID: -?\d+ at (.*)$"), lambda m: "warning at " + m.group(1)),
    (re.compile(r"^Kernel panic - not syncing: (.*)$"), lambda m: "panic: " + m.group(1)),
]
# SLUB's reports, which leave the kernel running (taint B).
SLUB = re.compile(r"^BUG (\S+) \(.*\): (.*)$")
FRAME = re.compile(r"^(\? )?([\w.$]+)\+0x([0-9a-f]+)/0x[0-9a-f]+(?: \[(\w+)\])?$")
# The module's own reports and its failing init, in the order they matter.
FAILS = re.compile(r"^tavrik_linux: ((guard|heap|printf|play): .*|.*transcript differs.*"
                   r"|.*malformed case pack|init_module returned -?[1-9]\d*|.*blocks left)$")


def symbols_of(path):
    """Defined symbols of a relocatable object: name -> (section, value)."""
    if not path:
        return {}
    try:
        # Names in a broken object may be any bytes.
        sections = subprocess.run(["readelf", "-SW", path], capture_output=True, text=True,
                                  errors="replace", timeout=20).stdout
        table = subprocess.run(["readelf", "-sW", path], capture_output=True, text=True,
                               errors="replace", timeout=20).stdout
    except (OSError, subprocess.TimeoutExpired):
        return {}
    names = {}
    for line in sections.splitlines():
        m = re.match(r"^\s*\[\s*(\d+)\]\s+(\S+)", line)
        if m:
            names[m.group(1)] = m.group(2)
    found = {}
    for line in table.splitlines():
        f = line.split()
        if len(f) == 8 and f[0].endswith(":") and f[6].isdigit() and f[3] in ("FUNC", "NOTYPE"):
            found.setdefault(f[7], (names.get(f[6], "section " + f[6]), int(f[1], 16)))
    return found


class Place:
    """Turns console frames ("SYM+0xOFF/0xSIZE [mod]") into places in the
    carried object."""

    def __init__(self, name, carried, renames):
        self.name = name
        self.symbols = symbols_of(carried)
        self.original = {new: old for old, new in renames.items()}

    def of(self, frame):
        """The object-relative place of a FRAME match, or None for no match
        or a place outside the object."""
        if not frame or frame.group(2) not in self.symbols:
            return None
        sym, offset = frame.group(2), int(frame.group(3), 16)
        section, value = self.symbols[sym]
        own = self.original.get(sym, sym)
        return f"{section}+0x{value + offset:x} of {self.name} ({own}+0x{offset:x})"


def oops_lines(name, lines, place):
    """(where the first oops heading is among lines, its report), or None."""
    for at, line in enumerate(lines):
        for pattern, kind in OOPS_HEADS:
            m = pattern.match(line)
            if m:
                break
        else:
            continue
        out = [f"linuxhost: {name}: oops: {kind(m)}"]
        # This report's lines: its registers come before its call trace (an
        # EIP: line after the trace is the user-space caller's).
        rest = lines[at + 1:]
        end = next((i for i, l in enumerate(rest) if l.startswith("---[ end ")), len(rest))
        rest = rest[:end]
        calls = rest.index("Call Trace:") if "Call Trace:" in rest else len(rest)
        eip = next((l for l in rest[:calls] if l.startswith("EIP: ")), None)
        trace = []
        for l in rest[calls + 1:]:
            f = FRAME.match(l.strip())
            if f:
                trace.append(f)
            elif not l.strip().startswith("<"):
                break
        here = None
        if eip is None:
            out.append(f"linuxhost: {name}: no EIP: line before the call trace")
        else:
            out.append(f"linuxhost: {name}: {eip}")
            here = place.of(FRAME.match(eip[len("EIP: "):]))
        if here:
            out.append(f"linuxhost: {name}: in {here}")
            return at, out
        # Outside the object: the nearest caller in it, reliable frames first.
        callers = [f for f in trace if not f.group(1)] + [f for f in trace if f.group(1)]
        caller = next((p for p in map(place.of, callers) if p), None)
        where = f" (at {eip[len('EIP: '):]})" if eip else ""
        out.append(f"linuxhost: {name}: outside {name}{where}, "
                   + (f"called from {caller}" if caller else f"no frame of {name} in the call trace"))
        return at, out
    return None


def report(name, part, end, last, end_of_boot, place, triple):
    """The lines for one object's part of the console."""
    mine = [l.split(": ", 2)[2] for l in part if re.match(r"^linuxhost: object \d+: tavrik_linux: ", l)]
    # What the console showed first names the outcome: the shim's report
    # (straight from the kernel, when the boot ends before /init collects
    # it) or SLUB's before an oops or panic they led to, whose lines follow.
    oops_from, oops = oops_lines(name, part, place) or (len(part), None)
    early = next((l for l in part if FAILS.match(l) or SLUB.match(l)), None)
    if early and part.index(early) < oops_from:
        first = f"SLUB: {early}" if SLUB.match(early) else f"fail: {early}"
        return [f"linuxhost: {name}: {first}"] + (oops or []), False
    if oops:
        return oops, False
    if (end and end.startswith("watchdog: ")) or (last and end_of_boot == "watchdog"):
        lines = [f"linuxhost: {name}: {end or 'watchdog: still loading at its time limit'}"]
        # The looping CPU's registers, from the backtrace /init asked for.
        for l in part:
            here = place.of(FRAME.match(l[len("EIP: "):])) if l.startswith("EIP: ") else None
            if here:
                lines += [f"linuxhost: {name}: {l}", f"linuxhost: {name}: in {here}"]
                break
        return lines, False
    if end == "pass":
        return [f"linuxhost: {name}: pass"], True
    if end and end.startswith("no verdict: "):
        status = end.rsplit(" ", 1)[-1]
        signal = f" (killed by signal {int(status) - 128})" if status.isdigit() and \
            int(status) > 128 else ""
        return [f"linuxhost: {name}: fail: the module ran and gave no verdict: "
                f"{end[len('no verdict: '):]}{signal}"], False
    if end == "fail" or (end and end.startswith("tainted")):
        why = next((l for l in mine if FAILS.match(l)), None) or end
        return [f"linuxhost: {name}: fail: {why}"], False
    if end == "not loaded":
        why = next((l for l in mine if not l.startswith("tavrik_linux: loading out-of-tree")
                    and "module verification failed" not in l), "insmod failed")
        return [f"linuxhost: {name}: refused by Linux: {why}"], False
    if last and triple:
        return [f"linuxhost: {name}: triple fault: the CPU reset with no report from the kernel"
                f" ({triple})"], False
    if last and end_of_boot == "timeout":
        return [f"linuxhost: {name}: hang: the boot ended at linuxhost's time limit"], False
    return [f"linuxhost: {name}: ended the boot with no report"], False


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__.strip().splitlines()[0])
    console, end_of_boot, objects = sys.argv[1], sys.argv[2], sys.argv[3]
    renames = {}
    if len(sys.argv) > 4:
        for line in open(sys.argv[4]):
            f = line.split()
            if len(f) == 2:
                renames[f[0]] = f[1]
    lines = [STAMP.sub("", l.rstrip("\n")) for l in open(console, errors="replace")]
    triple = None
    if len(sys.argv) > 5:
        try:
            log = open(sys.argv[5], errors="replace").read()
        except OSError:
            log = ""
        if "Triple fault" in log:
            # The registers QEMU dumped at the reset after it.
            eip = re.search(r"EIP=([0-9a-f]{8})", log[log.index("Triple fault"):])
            triple = f"EIP={eip.group(1)} at the reset" if eip else "no registers"
    table = [l.rstrip("\n").split("\t") for l in open(objects) if l.strip()]
    parts, ends, current = {}, {}, None
    for line in lines:
        m = BEGINS.match(line)
        if m:
            current = m.group(1)
            parts[current] = []
            continue
        m = ENDS.match(line)
        if m and m.group(1) == current:
            ends[current] = m.group(2)
        if current is not None:
            parts[current].append(line)
    every_pass = True
    for n, name, carried in table:
        if n not in parts:
            print(f"linuxhost: {name}: not reached")
            every_pass = False
            continue
        out, passed = report(name, parts[n], ends.get(n), n == current, end_of_boot,
                             Place(name, carried, renames), triple)
        every_pass &= passed
        for line in out:
            print(line)
    return 0 if every_pass else 1


if __name__ == "__main__":
    sys.exit(main())
