#!/usr/bin/env python3
"""Writes spf_bytes_fuzz's seeds into corpus/: the first byte picks the converter (0 picture field,
1 icon bitmap), the rest is what the engine hands over. Picture fields with an 8-bit and a 24-bit
bitmap, a JPEG (a camera picture of the tree), a record of another kind, and sizes that lie; icons
of 1, 4 and 32 bits and one whose rows are cut."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
top = os.path.normpath(os.path.join(here, "..", "..", "..", ".."))
corpus = os.path.join(here, "corpus")
os.makedirs(corpus, exist_ok=True)


def stride(width, bits):
    return (width * bits + 31) // 32 * 4


def record(width, height, bits, kind, colours, body, size=None):
    head = struct.pack("<IiiH2sIII", size if size is not None else 28 + len(body), width, height, bits, kind, 0,
                       colours, 0)
    return head + body


def field(records, count=None):
    out = struct.pack("<H", len(records) if count is None else count)
    for r in records:
        out += b"\xee" * 24 + r
    return out


def palette_bitmap(width, height):
    body = bytes([0, 0, 255, 0, 255, 0, 0, 0])
    for y in range(height):
        body += bytes(x % 2 if x < width else 0 for x in range(stride(width, 8)))
    return record(width, height, 8, b"BM", 2, body)


def rgb_bitmap(width, height):
    body = b""
    for y in range(height):
        row = b"".join(bytes([x * 40, y * 40, 128]) for x in range(width))
        body += row + b"\0" * (stride(width, 24) - len(row))
    return record(width, -height, 24, b"BM", 0, body)


with open(os.path.join(top, "devsync", "camera", "tests", "fuzz", "corpus", "plain.jpg"), "rb") as f:
    jpeg = f.read()


def icon(width, height, bits, colours, cut=0):
    table = b"".join(struct.pack("<BBBB", i * 17 % 256, 255 - i * 17 % 256, 64, 0) for i in range(colours))
    mask = b"\x0f" * (stride(width, 1) * height)
    image = bytes((i * 7) % 256 for i in range(stride(width, bits) * height))
    data = struct.pack("<BBBB", width, height, bits, colours) + b"\0" * 8 + table + mask + image
    return data[:len(data) - cut]


seeds = {
    "field-two-bitmaps": (0, field([palette_bitmap(5, 3), rgb_bitmap(3, 2)])),
    "field-jpeg": (0, field([record(0, 0, 24, b"JP", 0, jpeg)])),
    "field-other-kind-then-bitmap": (0, field([record(1, 1, 8, b"XX", 0, b"abcd"), palette_bitmap(2, 2)])),
    "field-size-past-end": (0, field([record(4, 4, 8, b"BM", 2, b"\0" * 8, size=4000)])),
    "field-counts-more": (0, field([palette_bitmap(2, 2)], count=3)),
    "field-palette-too-long": (0, field([record(2, 2, 8, b"BM", 300, b"\0" * 64)])),
    "icon-4-bits": (1, icon(16, 16, 4, 16)),
    "icon-1-bit": (1, icon(8, 8, 1, 2)),
    "icon-32-bits": (1, icon(8, 8, 32, 0)),
    "icon-rows-cut": (1, icon(16, 16, 4, 16, cut=5)),
}
for name, (selector, data) in seeds.items():
    assert len(data) < 4096, name
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(bytes([selector]) + data)
