#!/usr/bin/env python3
"""Writes inet_picture_fuzz's seeds into corpus/: answer bodies of the map-image server. The tree's
small GIF pictures and a PNG the map tests drew, and GIF and PNG headers that claim a picture at,
and past, the largest size the source decodes, with little or nothing behind them. The corpus also
keeps the fuzzer's findings as they were found (gif-screen-taller-than-image.gif: a GIF whose first
image is small on a logical screen 14,861 pixels tall, which Qt decodes at the screen's size)."""
import os
import shutil
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))
top = os.path.normpath(os.path.join(here, "..", "..", "..", ".."))
corpus = os.path.join(here, "corpus")
os.makedirs(corpus, exist_ok=True)

for name in ("tk.gif", "folder.gif", "idle_16.gif"):
    shutil.copy(os.path.join(top, "devsync", "gif", "tests", "data", name), os.path.join(corpus, name))
shutil.copy(os.path.join(top, "chartview", "control", "draw", "tests", "pictures", "crossing-roads-12500.png"),
            os.path.join(corpus, "crossing-roads.png"))


def gif(width, height, image_width=None, image_height=None):
    """A two-colour GIF89a: screen width x height, one image of its own size (default the screen's),
    all pixels colour 0 in the shortest LZW stream (clear, 0, end)."""
    iw = width if image_width is None else image_width
    ih = height if image_height is None else image_height
    head = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, iw, ih, 0) + b"\x02\x02\x44\x01\x00"
    return head + image + b"\x3b"


def png(width, height, rows=b""):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def seed(name, data):
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)


seed("gif-largest.gif", gif(640, 480))
seed("gif-one-column-too-wide.gif", gif(641, 1))
seed("gif-huge-screen.gif", gif(65535, 65535))
seed("gif-image-past-screen.gif", gif(16, 16, 4000, 4000))
seed("png-small.png", png(4, 3, b"".join(b"\x00" + bytes([x * 60 for x in range(4)]) for _ in range(3))))
seed("png-huge.png", png(100000, 100000))
