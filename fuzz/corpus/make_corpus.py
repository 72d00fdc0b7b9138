#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz corpus: open/ holds malformed and
edge-case RIFF/WAVE files (and other signatures) for fuzz_open, stereo16/
holds record headers for fuzz_stereo16. Run from anywhere; rewrites both."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

PCM, FLOAT, ADPCM, ALAW, MULAW, EXTENSIBLE = 1, 3, 2, 6, 7, 0xFFFE


def chunk(ident, body, size=None):
    """A chunk with its pad byte; size overrides the size field only."""
    declared = len(body) if size is None else size
    pad = b"\0" if len(body) % 2 else b""
    return ident + struct.pack("<I", declared) + body + pad


def fmt_body(tag=PCM, channels=1, rate=22050, bits=16, extra=b""):
    align = channels * bits // 8
    return struct.pack("<HHIIHH", tag, channels, rate, rate * align & 0xFFFFFFFF,
                       align & 0xFFFF, bits) + extra


def riff(*chunks, riff_size=None, form=b"WAVE"):
    body = form + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if riff_size is None else riff_size) + body


def wav(tag=PCM, channels=1, rate=22050, bits=16, data=b"\0\1\2\3", **kw):
    return riff(chunk(b"fmt ", fmt_body(tag, channels, rate, bits)), chunk(b"data", data), **kw)


def floats(*values):
    return struct.pack("<%df" % len(values), *values)


SAMPLES = bytes(range(0, 256, 7))

OPEN = {
    # "fmt " bodies too short, or odd-sized with their pad.
    "fmt_size_0": riff(chunk(b"fmt ", b""), chunk(b"data", SAMPLES)),
    "fmt_size_8": riff(chunk(b"fmt ", fmt_body()[:8]), chunk(b"data", SAMPLES)),
    "fmt_size_14": riff(chunk(b"fmt ", fmt_body()[:14]), chunk(b"data", SAMPLES)),
    "fmt_size_17": riff(chunk(b"fmt ", fmt_body(extra=b"\x07")), chunk(b"data", SAMPLES)),
    "fmt_cut_after_8": riff(chunk(b"fmt ", fmt_body())[:8 + 8]),
    "fmt_short_after_good": riff(chunk(b"fmt ", fmt_body()), chunk(b"data", SAMPLES),
                                 chunk(b"fmt ", b"\1\0")),
    # Field values at their edges.
    "channels_0": wav(channels=0),
    "rate_0": wav(rate=0),
    "rate_huge": wav(rate=0xFFFFFFFF),
    "bits_0": wav(bits=0),
    "bits_65": wav(bits=65),
    "bits_24_partial_frame": wav(channels=2, bits=24, data=bytes(range(13))),
    "pcm8_stereo": wav(channels=2, bits=8, rate=48000, data=b"\x00\xff\x80\x80\x40\xc0"),
    "pcm8_1hz": wav(bits=8, rate=1, data=bytes(range(200))),
    "float_16bit": wav(tag=FLOAT, bits=16),
    "float_64bit": wav(tag=FLOAT, bits=64, data=struct.pack("<d", 0.5)),
    "float_nan_inf": wav(tag=FLOAT, bits=32,
                         data=floats(math.nan, math.inf, -math.inf, 0.99999994, -2.0, 0.5)),
    "float_3_bytes": wav(tag=FLOAT, bits=32, data=b"\0\0\x80"),
    "float_7_bytes": wav(tag=FLOAT, bits=32, data=floats(0.25) + b"\0\0\0"),
    # Sizes that lie.
    "data_larger_than_file": riff(chunk(b"fmt ", fmt_body()), chunk(b"data", SAMPLES, 100000)),
    "data_size_0": riff(chunk(b"fmt ", fmt_body()), chunk(b"data", b"")),
    "data_size_ffffffff": riff(chunk(b"fmt ", fmt_body()), chunk(b"data", SAMPLES, 0xFFFFFFFF)),
    "riff_size_0": wav(riff_size=0),
    "riff_size_ffffffff": wav(riff_size=0xFFFFFFFF),
    "chunk_size_wraps": riff(chunk(b"fmt ", fmt_body()), chunk(b"junk", b"\0" * 8, 0xFFFFFFF8),
                             chunk(b"data", SAMPLES)),
    "chunk_size_wraps_before_fmt": riff(chunk(b"LIST", b"\0" * 4, 0xFFFFFFFF),
                                        chunk(b"fmt ", fmt_body()), chunk(b"data", SAMPLES)),
    "many_tiny_chunks": riff(chunk(b"fmt ", fmt_body()),
                             *[chunk(b"tiny", b"\x01") for _ in range(3000)],
                             chunk(b"data", SAMPLES)),
    "odd_chunk_before_fmt": riff(chunk(b"odd ", b"abc"), chunk(b"fmt ", fmt_body()),
                                 chunk(b"data", SAMPLES)),
    "two_data_chunks": riff(chunk(b"fmt ", fmt_body()), chunk(b"data", b"\1\2"),
                            chunk(b"data", SAMPLES)),
    "header_only_chunk": riff(chunk(b"fmt ", fmt_body()), b"data"),
    # Structure missing.
    "no_wave": wav(form=b"AVI "),
    "no_fmt": riff(chunk(b"data", SAMPLES)),
    "no_data": riff(chunk(b"fmt ", fmt_body())),
    "riff_12_bytes": riff(),
    "riff_8_bytes": b"RIFF\0\0\0\0",
    "riff_11_bytes": b"RIFF\4\0\0\0WAV",
    # Encodings: refused ones and the extensible form.
    "adpcm": wav(tag=ADPCM, bits=4),
    "alaw": wav(tag=ALAW, bits=8),
    "mulaw": wav(tag=MULAW, bits=8),
    "extensible_8bit": riff(chunk(b"fmt ", fmt_body(EXTENSIBLE, 2, 8000, 8, b"\x16\0" + b"\0" * 22)),
                            chunk(b"data", SAMPLES)),
    "extensible_16bit": riff(chunk(b"fmt ", fmt_body(EXTENSIBLE, 1, 44100, 16, b"\x16\0" +
                                                     b"\0" * 22)), chunk(b"data", SAMPLES)),
    # Other signatures.
    "ogg": b"OggS" + bytes(60),
    "id3": b"ID3\x04" + bytes(60),
    "mp3_sync": b"\xff\xfb\x90\x00" + bytes(60),
    "mp3_sync_fffa": b"\xff\xfa\x90\x00" + bytes(60),
    "flac": b"fLaC" + bytes(60),
}


def record(channels, rate, bits_selector, flags, data):
    """A fuzz_stereo16 input: the record fields, then the sample bytes."""
    return struct.pack("<HIBBI", channels, rate, bits_selector, flags, len(data)) + data


def words(*values):
    return struct.pack("<%dh" % len(values), *values)


STEREO16 = {
    "mono16_22050": record(1, 22050, 1, 0, words(0, 1000, -1000, 32767)),
    "stereo16_44100": record(2, 44100, 1, 0, words(1, 2, 3, 4)),
    "three_channels_44100": record(3, 44100, 1, 0, words(10, 20, 30, 40, 50, 60)),
    "stereo8_48000": record(2, 48000, 0, 0, b"\x00\xff\x80\x80\x40\xc0"),
    "mono16_96000_one_frame": record(1, 96000, 1, 0, words(5)),
    "mono8_8000": record(1, 8000, 0, 0, b"\x00\xff"),
    "mono16_11025": record(1, 11025, 1, 0, words(-32768, 32767)),
    "mono8_1hz": record(1, 1, 0, 0, bytes(range(256)) * 4),
    "bits24_refused": record(1, 44100, 0x80 | 24, 0, bytes(12)),
    "null_data": record(1, 44100, 1, 1, words(1, 2)),
}


def write(folder, cases):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    for name, data in cases.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write("open", OPEN)
    write("stereo16", STEREO16)
