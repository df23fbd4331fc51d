#!/usr/bin/env python3
"""Writes track_file_fuzz's seeds into track_corpus/: the first byte picks the file (0 .trk, 1 raw
log). Track files as the log writes them and as others leave them (LF ends, blanks, a line longer
than a read, numbers past 32 bits, no heading); raw logs of a capacity of 64 (the fuzz entry's)
that never wrapped, that wrapped, and damaged ones (count past the capacity, a length that does not
match, a lap number at the end of 32 bits)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, "track_corpus")
os.makedirs(corpus, exist_ok=True)


def trk(lines, end=b"\r\n"):
    return b"16" + end + b"".join(line + end for line in lines)


def raw(count, next_slot, base, records=None):
    n = count if records is None else records
    body = b"".join(struct.pack("<IiiiihH", 0, 128 * 921600 + i * 256, 36 * 921600 - i * 256, 20240101, 1000 * i,
                                i % 360 - 180, i) for i in range(n))
    return b"0101" + struct.pack("<iii", count, next_slot, base) + body


seeds = {
    "trk-written": (0, trk([b"%d,%d" % (36 * 921600 + i, 128 * 921600 - i) for i in range(5)])),
    "trk-lf-and-blanks": (0, trk([b"  -1, 2", b"3,\t4", b"5", b",6", b""], end=b"\n")),
    "trk-long-line": (0, trk([b"1," + b"9" * 1100 + b",2", b"7,8"])),
    "trk-past-32-bits": (0, trk([b"2147483648,1", b"-2147483648,-2147483649", b"99999999999999999999,3"])),
    "trk-no-heading": (0, b"15\r\n1,2\r\n"),
    "raw-three": (1, raw(3, 3, 0)),
    "raw-wrapped": (1, raw(64, 10, 128)),
    "raw-count-past-capacity": (1, raw(65, 65, 0)),
    "raw-length-mismatch": (1, raw(3, 3, 0, records=2)),
    "raw-last-lap": (1, raw(64, 64, 2147483647)),
    "raw-header-only": (1, raw(0, 0, 0)),
}
for name, (selector, data) in seeds.items():
    assert len(data) < 4096, name
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(bytes([selector]) + data)
