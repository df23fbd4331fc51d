#!/usr/bin/env python3
"""Writes the archive fuzz seed corpus from the archive and variant tests' byte fixtures: the
golden objects (two classes, a repeated object, a null, a node referring to an earlier point),
self-referring and mutually referring nodes, a group with an object list and a variant, every
variant encoding and the damaged variants, strings of each length form, counts, and objects
nested deeper than the reader takes. The first byte of each input is the entry's mode. Run from
anywhere; it rewrites the corpus folder next to this script."""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"
OBJECTS, VARIANTS, STRINGS, TEXTS, COUNTS, MIXED = range(6)


def u16(v):
    return struct.pack("<H", v)


def new_class(name, schema):
    return b"\xff\xff" + u16(schema) + u16(len(name)) + name


def string(b):
    return bytes([len(b)]) + b


POINT = new_class(b"CTestPoint", 1)
NODE = new_class(b"CTestNode", 3)
GROUP = new_class(b"CTestGroup", 1)

GOLDEN = (POINT + struct.pack("<ii", 1, 2) + b"\x01\x80" + struct.pack("<ii", -3, 4) + b"\x02\x00" + b"\x00\x00"
          + NODE + string(b"n") + b"\x03\x00")
SELF = NODE + string(b"loop") + b"\x02\x00"                      # class 1, node 2 -> itself
CYCLE = NODE + string(b"a") + b"\x02\x80" + string(b"b") + b"\x02\x00"  # a(2) -> b(3) -> a
GROUP_BYTES = (GROUP + u16(3) + POINT + struct.pack("<ii", 5, 6) + b"\x00\x00" + b"\x04\x00"  # list: p, null, p
               + b"\x08\x00" + struct.pack("<I", 4) + "地図".encode("utf-16-le")[:4])         # variant BSTR
DEEP = NODE + string(b"") + b"\x01\x80\x00" * 1500 + b"\x00\x00"

VARIANT_CASES = [
    b"\x00\x00", b"\x01\x00", b"\x02\x00\xfe\xff", b"\x03\x00\x78\x56\x34\x12", b"\x04\x00\x00\x00\x80\x3f",
    b"\x05\x00" + bytes(6) + b"\x00\xc0", b"\x06\x00\x39\x30" + bytes(6), b"\x07\x00" + bytes(6) + b"\xf8\x3f",
    b"\x08\x00\x04\x00\x00\x00\x61\x00\xe9\x00", b"\x08\x00\x02\x00\x00\x00\x30\x57", b"\x08\x00" + bytes(4),
    b"\x0a\x00\x04\x00\x02\x80", b"\x0b\x00\xff\xff", b"\x11\x00\xc8", b"\x13\x00\x01\x00\x00\x00",
    b"\x14\x00" + b"\xff" * 8, b"\x09\x00" + bytes(16),
]
DAMAGED_VARIANTS = [b"\x03\x00\x01", b"\x08\x00\xff\xff\xff\x7f\x41", b"\x08\x00\x03\x00\x00\x00\x01\x02\x03",
                    b"\x63\x00", b"\x09\x00\x01\x02\x03", b"\x03"]

SEEDS = {
    "objects-golden": bytes([OBJECTS]) + GOLDEN,
    "objects-self": bytes([OBJECTS]) + SELF,
    "objects-cycle": bytes([OBJECTS]) + CYCLE,
    "objects-group": bytes([OBJECTS]) + GROUP_BYTES,
    "objects-deep": bytes([OBJECTS]) + DEEP,
    "objects-bad-index": bytes([OBJECTS]) + b"\x05\x00",
    "objects-unknown-class": bytes([OBJECTS]) + new_class(b"CElsewhere", 1) + bytes(8),
    "objects-old-schema": bytes([OBJECTS]) + new_class(b"CTestNode", 1) + string(b"x") + b"\x00\x00",
    "variants": bytes([VARIANTS]) + b"".join(VARIANT_CASES),
    "strings": bytes([STRINGS]) + string(b"short") + b"\xff" + u16(300) + b"s" * 300
               + b"\xff\xfe\xff\x02" + "地図".encode("utf-16-le") + b"\xff\xff\xff" + struct.pack("<I", 0x7fffffff),
    "texts": bytes([TEXTS]) + string("地図".encode("cp932")) + string(b"\x81\xff\x82"),
    "counts": bytes([COUNTS]) + u16(7) + b"\xff\xff" + struct.pack("<I", 0x12345678),
    "mixed": bytes([MIXED]) + b"\x00" + SELF + b"\x01" + VARIANT_CASES[8] + b"\x02" + string(b"s")
             + b"\x00" + b"\x02\x00" + b"\x04" + u16(3),
}
for i, v in enumerate(DAMAGED_VARIANTS):
    SEEDS[f"variants-damaged-{i}"] = bytes([VARIANTS]) + v


def main():
    CORPUS.mkdir(exist_ok=True)
    for old in CORPUS.iterdir():
        old.unlink()
    for name, data in SEEDS.items():
        (CORPUS / name).write_bytes(data)


if __name__ == "__main__":
    main()
