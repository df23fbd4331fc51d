#!/usr/bin/env python3
"""Writes the vehicle mark's two icons, 32 x 32, 24-bit colour with a mask:
  icon510.ico  the colours: the left half (columns 0 to 15) dark red (128, 0, 0), the right half red
               (255, 0, 0); no transparent pixel
  icon511.ico  the shape, in its mask: an arrow pointing up, its apex at column 15, row 8 (from the
               top left), widening to columns 10 to 20 at rows 21 and 22, with a notch cut into the
               middle of its base up to row 19; opaque inside the arrow, transparent elsewhere
The map layer turns the colours through the shape in 72 steps. Run it from this folder; the files
are kept in the tree and built into the library."""
import struct

SIDE = 32
APEX_COLUMN, APEX_ROW = 15, 8
BASE_ROW = 22           # the last row of the arrow
FULL_ROW = 21           # from here down the arrow is 11 columns wide
HALF_WIDTH = 5
NOTCH_TOP = 19          # the notch's highest row


def inside_arrow(x, y):
    if y < APEX_ROW or y > BASE_ROW:
        return False
    half = min(HALF_WIDTH, (y - APEX_ROW) * HALF_WIDTH // (FULL_ROW - APEX_ROW))
    if abs(x - APEX_COLUMN) > half:
        return False
    # The notch: one column at its top, widening by a column each side every second row below.
    return not (y >= NOTCH_TOP and abs(x - APEX_COLUMN) <= (y - NOTCH_TOP + 1) // 2)


def icon_file(colour_of, opaque):
    """An icon file of one 24-bit image: colour_of(x, y) -> (r, g, b), opaque(x, y) -> bool."""
    row_bytes = SIDE * 3                       # 96: already a multiple of 4
    mask_row_bytes = (SIDE + 31) // 32 * 4     # 4
    colour = bytearray()
    mask = bytearray()
    for y in reversed(range(SIDE)):            # both bitmaps bottom-up
        for x in range(SIDE):
            r, g, b = colour_of(x, y)
            colour += bytes((b, g, r))
        bits = 0
        for x in range(SIDE):
            if not opaque(x, y):
                bits |= 1 << (SIDE - 1 - x)    # bit 7 of the first byte is the leftmost pixel
        mask += bits.to_bytes(mask_row_bytes, "big")
    assert len(colour) == SIDE * row_bytes
    header = struct.pack("<IiiHHIIiiII", 40, SIDE, 2 * SIDE, 1, 24, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = header + bytes(colour) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIDE, SIDE, 0, 0, 1, 24, len(image), 6 + 16)
    return directory + image


def main():
    with open("icon510.ico", "wb") as f:
        f.write(icon_file(lambda x, y: (128, 0, 0) if x < 16 else (255, 0, 0), lambda x, y: True))
    with open("icon511.ico", "wb") as f:
        f.write(icon_file(lambda x, y: (0, 0, 0), inside_arrow))
    for y in range(SIDE):
        print("".join("#" if inside_arrow(x, y) else "." for x in range(SIDE)))


if __name__ == "__main__":
    main()
