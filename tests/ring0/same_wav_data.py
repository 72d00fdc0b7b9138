#!/usr/bin/env python3
"""same_wav_data.py [--zero-tails|--zero-tail] CAPTURE REFERENCE...: exit 0 when the
data of the captured WAV equals the data of the references, one after the
other, byte for byte, else 1 with where they part. The capture's data is
every byte after its data chunk's header to the end of the file, whatever
its header's sizes say: only the bytes the card played count.

With --zero-tails each reference may be followed by zero frames, as QEMU's
HDA codec leaves them: it pulls a millisecond at a time (44 or 45 frames),
so the pull that takes a stream's last bytes runs on into the silence after
it; in a stream's first few hundred milliseconds the codec also catches up
on its own buffer in steps of up to 4 ms more, so a short stream's last pull
may be 5 ms long. The tail after each reference is printed.

With --zero-tail the references, one after the other, may be followed by
zero frames at the end of the capture and by nothing else, as a driver that
fills the ring with silence after the data leaves them: any number of them,
printed."""
import struct
import sys

FRAME = 4
RATE = 44100
TAIL_FRAMES = 45  # one 1 ms pull
CATCH_UP_TAIL_FRAMES = 221  # a 1 ms pull and a 4 ms catch-up step
CATCH_UP_FRAMES = RATE * 300 // 1000  # streams shorter than 300 ms may end in it


def chunks(raw):
    if len(raw) < 12 or raw[0:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError("not a RIFF/WAVE file")
    at = 12
    while at + 8 <= len(raw):
        cid, size = raw[at:at + 4], struct.unpack_from("<I", raw, at + 4)[0]
        yield cid, at + 8, size
        at += 8 + size + (size & 1)


def data_of(path, to_end):
    raw = open(path, "rb").read()
    for cid, start, size in chunks(raw):
        if cid == b"data":
            return raw[start:] if to_end else raw[start:start + size]
    raise ValueError(f"{path}: no data chunk")


def first_difference(got, want):
    at = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]), None)
    if at is None:
        return f"equal up to byte {min(len(got), len(want))}, where the shorter ends"
    frame, channel = divmod(at // 2, 2)
    return f"first difference at byte {at} (frame {frame}, {'right' if channel else 'left'} channel)"


def exact(got, wants):
    want = b"".join(wants)
    if got == want:
        print(f"same_wav_data: {len(got)} bytes, equal")
        return 0
    print(f"same_wav_data: capture {len(got)} bytes, reference {len(want)} bytes")
    print(f"same_wav_data: {first_difference(got, want)}")
    return 1


def zero_frames(got, at, most):
    """How many whole zero frames start at byte at, counting up to most."""
    n = 0
    while n < most and got[at + FRAME * n:at + FRAME * (n + 1)] == bytes(FRAME):
        n += 1
    return n


def with_tails(got, wants):
    """Each reference in turn, then the fewest zero frames after which the
    next one begins (the rest of the capture after the last)."""
    at = 0
    for k, want in enumerate(wants, 1):
        piece = got[at:at + len(want)]
        if piece != want:
            print(f"same_wav_data: reference {k} ({len(want)} bytes) from capture byte {at}: "
                  f"{first_difference(piece, want)}")
            return 1
        at += len(want)
        limit = CATCH_UP_TAIL_FRAMES if len(want) // FRAME < CATCH_UP_FRAMES else TAIL_FRAMES
        zeros = zero_frames(got, at, (len(got) - at) // FRAME)
        if k == len(wants):
            tail = zeros if at + FRAME * zeros == len(got) else None
        else:
            nxt = wants[k]
            tail = next((z for z in range(zeros + 1)
                         if got[at + FRAME * z:at + FRAME * z + len(nxt)] == nxt), None)
        if tail is None:
            print(f"same_wav_data: reference {k}: {len(want)} bytes equal, then {zeros} zero frames "
                  f"and other bytes")
            return 1
        print(f"same_wav_data: reference {k}: {len(want)} bytes equal, then {tail} zero frames "
              f"(at most {limit})")
        if tail > limit:
            return 1
        at += FRAME * tail
    return 0


def with_end_tail(got, wants):
    """The references joined, then only whole zero frames to the end."""
    want = b"".join(wants)
    if not got.startswith(want):
        return exact(got, wants)
    tail = got[len(want):]
    stray = next((i for i, b in enumerate(tail) if b), None)
    if stray is None and len(tail) % FRAME == 0:
        print(f"same_wav_data: {len(want)} bytes, equal, then {len(tail) // FRAME} zero frames")
        return 0
    if stray is None:
        print(f"same_wav_data: {len(want)} bytes equal, then {len(tail)} zero bytes, not whole frames")
        return 1
    nonzero = sum(1 for at in range(0, len(tail) - FRAME + 1, FRAME)
                  if tail[at:at + FRAME] != bytes(FRAME))
    print(f"same_wav_data: {len(want)} bytes equal, then {stray // FRAME} zero frames, then "
          f"stale data: {nonzero} nonzero frames in a tail of {len(tail) // FRAME}")
    return 1


def main():
    args = sys.argv[1:]
    mode = args[0] if args and args[0] in ("--zero-tails", "--zero-tail") else None
    if mode:
        args = args[1:]
    if len(args) < 2:
        print("usage: same_wav_data.py [--zero-tails|--zero-tail] CAPTURE REFERENCE...")
        return 2
    try:
        got = data_of(args[0], True)
        wants = [data_of(r, False) for r in args[1:]]
    except (OSError, ValueError) as e:
        print(f"same_wav_data: {e}")
        return 1
    if mode == "--zero-tails":
        return with_tails(got, wants)
    if mode == "--zero-tail":
        return with_end_tail(got, wants)
    return exact(got, wants)


if __name__ == "__main__":
    sys.exit(main())
