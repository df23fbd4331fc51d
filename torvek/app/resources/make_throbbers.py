#!/usr/bin/env python3
"""Writes the throbber's two looping animations: throbber182.gif (38 x 22, for a low first row)
and throbber183.gif (38 x 38). Eight frames each: a ring of dots with one lit, turning clockwise.
Run it from this folder; the files are kept in the tree and built into the program."""
import math
import struct

PALETTE = [(0xFF, 0xFF, 0xFF), (0xA0, 0xAA, 0xBE), (0x00, 0x5A, 0xC8), (0x50, 0x8C, 0xDC)]
FRAMES = 8


def lzw(pixels, min_code_size):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, bits, nbits = bytearray(), 0, 0

    def emit(code, size):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    size = min_code_size + 1
    table = {(i,): i for i in range(clear)}
    nxt = end + 1
    emit(clear, size)
    run = ()
    for p in pixels:
        cand = run + (p,)
        if cand in table:
            run = cand
            continue
        emit(table[run], size)
        if nxt < 4096:
            table[cand] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table = {(i,): i for i in range(clear)}
            nxt, size = end + 1, min_code_size + 1
        run = (p,)
    if run:
        emit(table[run], size)
    emit(end, size)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def frame(width, height, lit):
    pixels = [0] * (width * height)
    cx, cy = width / 2.0, height / 2.0
    radius = min(width, height) / 2.0 - 4
    dot = 2.2 if height < 30 else 3.2
    for i in range(FRAMES):
        angle = i * 2 * math.pi / FRAMES
        ax, ay = cx + math.cos(angle) * radius, cy + math.sin(angle) * radius
        colour = 2 if i == lit else (3 if i == (lit - 1) % FRAMES else 1)
        for y in range(height):
            for x in range(width):
                if (x + 0.5 - ax) ** 2 + (y + 0.5 - ay) ** 2 <= dot * dot:
                    pixels[y * width + x] = colour
    return pixels


def write(path, width, height):
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0x81, 0, 0)  # global table of 4 colours
    for rgb in PALETTE:
        data += bytes(rgb)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for lit in range(FRAMES):
        data += b"\x21\xF9\x04" + struct.pack("<BHB", 0x09, 10, 0) + b"\x00"  # 100 ms, index 0 clear
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        codes = lzw(frame(width, height, lit), 2)
        data += b"\x02"
        for at in range(0, len(codes), 255):
            block = codes[at:at + 255]
            data += bytes([len(block)]) + block
        data += b"\x00"
    data += b"\x3B"
    with open(path, "wb") as f:
        f.write(data)


write("throbber182.gif", 38, 22)
write("throbber183.gif", 38, 38)
