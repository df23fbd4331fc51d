#!/usr/bin/env python3
"""Turns Natural Earth's 1:10m land (world-atlas's land-10m.json, TopoJSON) into the sample's
land file: the land rings around Japan, cut to the overview's box, as whole 1/256 arc-second
positions on WGS-84 (the generator moves them to the Tokyo datum).

    python3 sample/tools/convert_land.py path/to/land-10m.json > sample/data/japan-land.txt

Run once by hand; the build reads only the file it writes. Python's standard library only.
"""
import json
import sys

# The box kept, in degrees: a little wider than the overview's units (120-160 E, 16-48 N) so that
# the generator's own cut at the unit borders is the one that shows.
WEST, EAST, SOUTH, NORTH = 119.5, 160.5, 15.5, 48.5
UNITS_PER_DEGREE = 3600 * 256


def decode_arcs(topology):
    scale_x, scale_y = topology["transform"]["scale"]
    shift_x, shift_y = topology["transform"]["translate"]
    arcs = []
    for arc in topology["arcs"]:
        x = y = 0
        points = []
        for dx, dy in arc:
            x += dx
            y += dy
            points.append((x * scale_x + shift_x, y * scale_y + shift_y))
        arcs.append(points)
    return arcs


def ring_of(arcs, indexes):
    ring = []
    for index in indexes:
        points = arcs[index] if index >= 0 else list(reversed(arcs[~index]))
        # Consecutive arcs share their joining point.
        ring.extend(points[1:] if ring else points)
    return ring


def clip(ring, inside, cross):
    """One edge of Sutherland-Hodgman: the part of the closed ring on the inner side."""
    out = []
    for i, current in enumerate(ring):
        previous = ring[i - 1]
        if inside(current):
            if not inside(previous):
                out.append(cross(previous, current))
            out.append(current)
        elif inside(previous):
            out.append(cross(previous, current))
    return out


def at_x(x):
    return lambda a, b: (x, a[1] + (b[1] - a[1]) * (x - a[0]) / (b[0] - a[0]))


def at_y(y):
    return lambda a, b: (a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]), y)


def clip_to_box(ring):
    if ring and ring[0] == ring[-1]:
        ring = ring[:-1]
    for inside, cross in ((lambda p: p[0] >= WEST, at_x(WEST)), (lambda p: p[0] <= EAST, at_x(EAST)),
                          (lambda p: p[1] >= SOUTH, at_y(SOUTH)), (lambda p: p[1] <= NORTH, at_y(NORTH))):
        if not ring:
            break
        ring = clip(ring, inside, cross)
    return ring


def units(ring):
    out = []
    for lon, lat in ring:
        point = (round(lon * UNITS_PER_DEGREE), round(lat * UNITS_PER_DEGREE))
        if not out or out[-1] != point:
            out.append(point)
    if len(out) > 1 and out[0] == out[-1]:
        out.pop()
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: convert_land.py land-10m.json")
    with open(sys.argv[1], encoding="utf-8") as f:
        topology = json.load(f)
    arcs = decode_arcs(topology)
    rings = []
    for geometry in topology["objects"]["land"]["geometries"]:
        polygons = geometry["arcs"] if geometry["type"] == "MultiPolygon" else [geometry["arcs"]]
        for polygon in polygons:
            # The outer ring only: the box holds no lake or inland sea the 1:10m land leaves open.
            ring = units(clip_to_box(ring_of(arcs, polygon[0])))
            if len(ring) >= 3:
                rings.append(ring)
    # Largest first, so that a reader can stop early at a coarse level.
    rings.sort(key=len, reverse=True)
    out = sys.stdout
    out.write("# Land around Japan from Natural Earth 1:10m land (public domain), as world-atlas 2.0.2 ships\n")
    out.write("# it (land-10m.json); made by sample/tools/convert_land.py, see sample/README.md.\n")
    out.write("# One ring a line: point count, then the first point and the steps to each next one, as\n")
    out.write("# longitude latitude pairs in 1/256 arc-second on WGS-84. Rings close back to their first point.\n")
    for ring in rings:
        values = [len(ring), ring[0][0], ring[0][1]]
        for (x0, y0), (x1, y1) in zip(ring, ring[1:]):
            values += [x1 - x0, y1 - y0]
        out.write(" ".join(str(v) for v in values) + "\n")


if __name__ == "__main__":
    main()
