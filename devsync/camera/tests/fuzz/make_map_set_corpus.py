#!/usr/bin/env python3
"""Writes map_set_fuzz's seeds into map_set_corpus/: the first byte picks the input (0 directory
picture, 1 area text). Directory pictures are the tree's small camera picture (plain.jpg, written by
QImage) with an Exif description put in front of it: an area as the sets carry it, one of a single
column, one with its edges the wrong way round, and none; area texts as cameras and hand edits
leave them."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, "map_set_corpus")
os.makedirs(corpus, exist_ok=True)
with open(os.path.join(here, "corpus", "plain.jpg"), "rb") as f:
    plain = f.read()


def with_description(text):
    """plain.jpg with an APP1 Exif segment holding one IFD0 entry, ImageDescription (ASCII)."""
    value = text + b"\0"
    ifd = struct.pack("<H", 1) + struct.pack("<HHII", 0x010E, 2, len(value), 8 + 2 + 12 + 4) + struct.pack("<I", 0)
    tiff = b"II*\0" + struct.pack("<I", 8) + ifd + value
    body = b"Exif\0\0" + tiff
    return plain[:2] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + plain[2:]


seeds = {
    "picture-area": (0, with_description(b"E139.0.0.0N35.1.0.0E139.1.0.0N35.0.0.0")),
    "picture-one-column": (0, with_description(b"E139.0.0.0N35.1.0.0E139.0.0.1N35.0.0.0")),
    "picture-edges-swapped": (0, with_description(b"E139.1.0.0N35.0.0.0E139.0.0.0N35.1.0.0")),
    "picture-no-description": (0, plain),
    "text-area": (1, b"E139.45.12.50N35.40.0.0E139.46.0.0N35.39.30.5"),
    "text-south-west": (1, b"W70.0.0.0 S33.0.0.0 W69.0.0.0 S34.0.0.0"),
    "text-three": (1, b"E139.0.0.0N35.1.0.0E139.1.0.0"),
    "text-huge-degrees": (1, b"E999999999.0.0.0N35.1.0.0E1.0.0.0N35.0.0.0"),
    "text-bad-minutes": (1, b"E139.60.0.0N35.1.0.0E139.1.0.0N35.0.0.0"),
}
for name, (selector, data) in seeds.items():
    assert len(data) < 4096, name
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(bytes([selector]) + data)
