#!/usr/bin/env python3
"""Writes the two golden packages from the format alone (no code of the suite): 2 x 2 tiles of
one pixel at level 11, range (0, 0)-(24, 20), spans 12 x 10. Tile (column c, row r) holds the
palette index (c + 2 r) % 2 in the 1-bit package and 10 + c + 2 r in the 8-bit one.
  tiny_1bit.mmp: title "ab", no settings record, BMP tiles with black and white.
  tiny_8bit.mmp: settings record, no title, a 256-entry "C-" table, GIF87a tiles without a table."""
import struct

def block(tag, body):
    return tag.encode() + struct.pack('<I', len(body)) + body

def header(bits, tiles):
    return struct.pack('<HHiiiiHHhhiiHH', 0x504D, 1, 0, 0, 24, 20, bits, 0xFFFF, 1, 1, 12, 10, 1 << 11, tiles)

def bmp1(index):
    info = struct.pack('<IiiHHIIiiII', 40, 1, 1, 1, 1, 0, 0, 0, 0, 2, 2)
    table = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    pixels = bytes([0x80 if index else 0, 0, 0, 0])
    return b'BM' + struct.pack('<IHHI', 66, 0, 0, 62) + info + table + pixels

def gif8(index):
    codes = 256 | index << 9 | 257 << 18          # clear, the pixel, end: 9 bits each
    data = codes.to_bytes(4, 'little')
    return (b'GIF87a' + struct.pack('<HHBBB', 1, 1, 0x77, 0, 0) +
            b'\x2c' + struct.pack('<HHHHB', 0, 0, 1, 1, 0x40) + b'\x08' +
            bytes([4]) + data + b'\x00' + b'\x3b')

def tiles(picture, fmt):
    out = b''
    for c in range(2):           # columns from the west
        for r in range(2):       # rows from the south
            out += block('L-', struct.pack('<HHii', 11, fmt, 12 * c, 10 * r) + picture(c, r))
    return out

one = header(1, 4) + block('E-', b'') + block('c-', 'ab\0'.encode('utf-16-le')) + \
    tiles(lambda c, r: bmp1((c + 2 * r) % 2), 0x4442)
open('tiny_1bit.mmp', 'wb').write(one)

settings = struct.pack('<Ihh', 0x1 | 0x4 | 0x100, 1, 3)
settings += struct.pack('<16H', *range(1, 17)) + struct.pack('<16H', *range(101, 117)) + struct.pack('<16H', *range(201, 217))
settings += struct.pack('<H', 2) + 'Face'.encode('utf-16-le').ljust(64, b'\0')
settings += struct.pack('<IIHH', 90000, 0, 400, 128)
assert len(settings) == 182
table = b''.join(bytes([i // 2, 255 - i, i, 0]) for i in range(256))
eight = header(8, 4) + block('E-', b'') + block('F-', settings) + block('C-', table) + \
    tiles(lambda c, r: gif8(10 + c + 2 * r), 0x4746)
open('tiny_8bit.mmp', 'wb').write(eight)

# The document fuzz seeds (../fuzz/document_corpus): both packages, the 8-bit one with a settings
# record that names no font face (the load refuses it), without its settings record (the
# program's defaults stand), and cut inside its colour table.
seeds = '../fuzz/document_corpus/'
open(seeds + 'tiny_1bit', 'wb').write(one)
open(seeds + 'tiny_8bit', 'wb').write(eight)
faceless = settings[:106] + bytes(64) + settings[170:]
open(seeds + 'no_font_face', 'wb').write(header(8, 4) + block('E-', b'') + block('F-', faceless) + block('C-', table) +
                                         tiles(lambda c, r: gif8(10 + c + 2 * r), 0x4746))
open(seeds + 'no_settings', 'wb').write(header(8, 4) + block('E-', b'') + block('C-', table) +
                                        tiles(lambda c, r: gif8(10 + c + 2 * r), 0x4746))
open(seeds + 'cut_in_colours', 'wb').write(eight[:600])
