#!/usr/bin/env python3
"""Writes the call frame fuzz seed corpus: one frame of each operation laid out by wire.h's table
(names, a property put, a call with two out arguments, texts including a null BSTR and an
object number, a class look-up, a release and a listing) and a whole session of them. Run from
anywhere; it rewrites the corpus folder next to this script."""
import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def frame(body):
    return struct.pack("<I", len(body)) + body


def text(s):
    b = s.encode()
    return struct.pack("<I", len(b)) + b


FAR = 1 << 62
names = frame(b"\x01" + struct.pack("<I", 1) + text("ActiveDocument"))
# Invokes carry a deadline far ahead on the monotonic clock.
put = frame(b"\x02" + struct.pack("<IiHQB", 2, 10, 4, FAR, 1) + b"\x00" + struct.pack("<Hi", 3, 25000))
outs = frame(b"\x02" + struct.pack("<IiHQB", 2, 12, 1, FAR, 2) + b"\x01" + struct.pack("<H", 0) + b"\x01" + struct.pack("<H", 0))
texts = frame(b"\x02" + struct.pack("<IiHQB", 1, 7, 1, FAR, 3) + b"\x00" + struct.pack("<HB", 8, 0) + text("地図")
              + b"\x00" + struct.pack("<HB", 8, 1) + b"\x00" + struct.pack("<HI", 9, 3))
active = frame(b"\x04" + text("{41AD2146-61F5-11D1-8A1A-0020AF6ED932}"))
release = frame(b"\x03" + struct.pack("<I", 2))
listing = frame(b"\x05")
seeds = {"names": names, "invoke_put": put, "invoke_out": outs, "invoke_texts": texts, "active": active,
         "release_list": release + listing, "session": active + names + put + outs + release}
CORPUS.mkdir(exist_ok=True)
for name, data in seeds.items():
    (CORPUS / name).write_bytes(data)
