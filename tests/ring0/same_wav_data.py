#!/usr/bin/env python3
"""same_wav_data.py [--zero-tail] CAPTURE REFERENCE...: exit 0 when the
data of the captured WAV equals the data of the references, one after the
other, byte for byte, else 1 with where they part. The capture's data is
every byte after its data chunk's header to the end of the file, whatever
its header's sizes say: only the bytes the card played count. With
--zero-tail the references may be followed by zero frames, and by nothing
else: their number is printed."""
import struct
import sys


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


FRAME_BYTES = 4  # stereo 16-bit


def main():
    args = sys.argv[1:]
    zero_tail = bool(args) and args[0] == "--zero-tail"
    if zero_tail:
        args = args[1:]
    if len(args) < 2:
        print(__doc__.splitlines()[0])
        return 2
    capture, references = args[0], args[1:]
    try:
        got = data_of(capture, True)
        want = b"".join(data_of(r, False) for r in references)
    except (OSError, ValueError) as e:
        print(f"same_wav_data: {e}")
        return 1
    if got == want:
        print(f"same_wav_data: {len(got)} bytes, equal")
        return 0
    if zero_tail and got.startswith(want):
        tail = got[len(want):]
        stray = next((i for i, b in enumerate(tail) if b), None)
        if stray is None and len(tail) % FRAME_BYTES == 0:
            print(f"same_wav_data: {len(want)} bytes, equal, then {len(tail) // FRAME_BYTES} "
                  "zero frames")
            return 0
        if stray is None:
            print(f"same_wav_data: {len(want)} bytes equal, then {len(tail)} zero bytes, "
                  "not whole frames")
            return 1
        frame = stray // FRAME_BYTES
        nonzero = sum(1 for at in range(0, len(tail) - FRAME_BYTES + 1, FRAME_BYTES)
                      if tail[at:at + FRAME_BYTES] != bytes(FRAME_BYTES))
        print(f"same_wav_data: {len(want)} bytes equal, then {frame} zero frames, then "
              f"stale data: {nonzero} nonzero frames in a tail of {len(tail) // FRAME_BYTES}")
        return 1
    at = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]), None)
    print(f"same_wav_data: capture {len(got)} bytes, reference {len(want)} bytes")
    if at is None:
        print(f"same_wav_data: equal up to byte {min(len(got), len(want))}, where the shorter ends")
    else:
        frame, channel = divmod(at // 2, 2)
        print(f"same_wav_data: first difference at byte {at} (frame {frame}, "
              f"{'right' if channel else 'left'} channel)")
    return 1


if __name__ == "__main__":
    sys.exit(main())
