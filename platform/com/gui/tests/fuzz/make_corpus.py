#!/usr/bin/env python3
"""Writes picture_bytes_fuzz's seeds into corpus/: the first byte picks the reader (0 icon resource
image, 1 stored icon, 2 icon file, 3 packed bitmap, 4 picture stream), the rest is a small picture
of that form."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, "corpus")
os.makedirs(corpus, exist_ok=True)


def info(width, height, bits, compression=0, image_size=0, used=0):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, image_size, 0, 0, used, 0)


def rows(width, height, bits, pixel):
    stride = (bits * width + 31) // 32 * 4
    out = b""
    for y in range(height):
        row = b"".join(pixel(x, y) for x in range(width))
        out += row + b"\0" * (stride - len(row))
    return out


def mask(width, height):
    return b"\0" * ((width + 31) // 32 * 4 * height)


def icon_image(width, height, bits):
    if bits == 32:
        body = rows(width, height, 32, lambda x, y: bytes([x * 16, y * 16, 128, 255 if (x + y) % 3 else 0]))
        table = b""
    elif bits == 24:
        body = rows(width, height, 24, lambda x, y: bytes([x * 16, y * 16, 64]))
        table = b""
    else:  # 4 bits: two pixels a byte
        table = b"".join(struct.pack("<I", (i * 0x111111) & 0xFFFFFF) for i in range(16))
        body = rows(width // 2, height, 8, lambda x, y: bytes([(x + y) % 16 * 17]))
    return info(width, height * 2, bits) + table + body + mask(width, height)


def icon_file(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    at = 6 + 16 * len(images)
    for width, height, bits, data in images:
        out += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, bits, len(data), at)
        at += len(data)
    return out + b"".join(d for _, _, _, d in images)


def bmp_file(dib, offset_table=0):
    return b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 14 + 40 + offset_table) + dib


def seed(name, selector, data):
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(bytes([selector]) + data)


seed("icon_resource_4bit.bin", 0, icon_image(16, 16, 4))
seed("icon_resource_32bit.bin", 0, icon_image(16, 16, 32))
seed("stored_icon_two_images.bin", 1, icon_image(16, 16, 24) + icon_image(8, 8, 4))
seed("icon_file.bin", 2, icon_file([(16, 16, 32, icon_image(16, 16, 32)), (8, 8, 4, icon_image(8, 8, 4))]))
dib24 = info(5, 3, 24) + rows(5, 3, 24, lambda x, y: bytes([x * 40, y * 80, 200]))
seed("dib_24bit.bin", 3, dib24)
dib8 = info(4, -2, 8, used=4) + struct.pack("<4I", 0, 0xFF, 0xFF00, 0xFF0000) + rows(4, 2, 8, lambda x, y: bytes([(x + y) % 4]))
seed("dib_8bit_top_down.bin", 3, dib8)
rle8 = bytes([3, 1, 0, 0, 2, 2, 0, 1])  # a run, end of line, a run, end of bitmap
seed("dib_rle8.bin", 3, info(3, 2, 8, compression=1, image_size=len(rle8), used=2) + struct.pack("<2I", 0, 0xFFFFFF) + rle8)
seed("dib_core_1bit.bin", 3, struct.pack("<IHHHH", 12, 8, 2, 1, 1) + b"\0\0\0\xff\xff\xff" + b"\x55\0\0\0\xaa\0\0\0")
bmp = bmp_file(dib24)
seed("picture_bitmap.bin", 4, b"lt\0\0" + struct.pack("<I", len(bmp)) + bmp)
ico = icon_file([(16, 16, 4, icon_image(16, 16, 4))])
seed("picture_icon.bin", 4, b"lt\0\0" + struct.pack("<I", len(ico)) + ico)
