"""DevSync's drawn families: the car-navigation point marks, the 3-D marks and the monitor pictures.

mark-00.svg .. mark-53.svg: the 49 marks a navigation point carries and the five avoid points. A mark
is a disc of a colour of its own (neighbouring marks differ clearly; the lists show them at 12
pixels, where the colour is what tells them apart) carrying its symbol from the open symbol set
(../maki) in white; the home mark 1 a green disc with a house. An avoid point is a red no-entry sign
with its number 1 to 5, its red a shade of its own.

3d-mark-00.svg .. 3d-mark-34.svg: the landmarks a navigation unit shows in 3-D, each a small
building in two tones (a lit front, a shaded side) on white, in a colour of its own; 3-D mark 0
(none) a grey frame struck through.

monitor-normal.svg, monitor-wide.svg: the navigation unit whose screen the opening picture is shown
on, its screen 320 x 240 (normal) or 448 x 240 (wide) pixels where the wizard places the picture.
"""
import colorsys
import math
import pathlib
import re

MAKI = pathlib.Path(__file__).resolve().parent.parent / "maki"

# The symbols of marks 0 to 48: the plain marker first, the home mark second, then the places a
# driver marks most.
MARK_SYMBOLS = [
    "marker", "home", "restaurant", "cafe", "fast-food", "bar", "fuel", "charging-station", "parking",
    "car-repair", "car-rental", "lodging", "convenience", "shop", "grocery", "hospital-JP", "pharmacy",
    "school-JP", "bank-JP", "post-JP", "police-JP", "fire-station-JP", "town-hall", "rail", "bus", "airport",
    "ferry-JP", "golf", "swimming", "park", "beach", "campsite", "hot-spring", "mountain", "viewpoint",
    "castle-JP", "religious-shinto", "religious-buddhist", "museum", "zoo", "aquarium", "amusement-park",
    "stadium", "cinema", "music", "toilet", "information", "heart", "star",
]
HOME_MARK = 1
AVOID_MARKS = 5
HOME_GREEN = (0, 120, 60)


def maki_path(name):
    match = re.search(r'\sd="([^"]+)"', (MAKI / f"{name}.svg").read_text())
    if not match:
        raise ValueError(f"{name}: no path")
    return match.group(1)


def hsv(hue, saturation, value):
    r, g, b = colorsys.hsv_to_rgb(hue / 360.0, saturation / 255.0, value / 255.0)
    return round(r * 255), round(g * 255), round(b * 255)


def hex_of(rgb):
    return "#%02x%02x%02x" % rgb


def darker(rgb, factor=0.62):
    return tuple(round(c * factor) for c in rgb)


def header(width, height):
    return ['<?xml version="1.0" encoding="UTF-8"?>',
            '<!-- Written by pictures/generate.py (gen_devsync.py): edit that, not this. -->',
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">']


# ---- Point marks (32 x 32) ------------------------------------------------------------------------

def mark_colour(mark):
    # Hues spread by a step coprime to 360 so that neighbouring marks differ; home is green.
    if mark == HOME_MARK:
        return HOME_GREEN
    return hsv((mark * 97) % 360, 200, 40 + (mark % 4) * 50)


# Strokes of the digits 1 to 5 in a 6 x 10 box.
DIGITS = {1: "M1.5 2.5 L3.5 0.5 V10", 2: "M0.5 2 C0.5 -0.3 5.5 -0.3 5.5 2.3 C5.5 4.5 0.5 6.5 0.5 10 H5.5",
          3: "M0.5 0.5 H5.5 L2.5 4 C5.8 4 5.8 10 2.8 10 C1.5 10 0.8 9.5 0.5 9",
          4: "M4 10 V0.5 L0.3 7 H5.8", 5: "M5.5 0.5 H1 L0.7 4.5 C4 3.3 5.8 5 5.8 7 C5.8 10.5 1.5 10.5 0.5 9"}


def point_mark(mark):
    parts = header(32, 32)
    if mark >= len(MARK_SYMBOLS):
        number = mark - len(MARK_SYMBOLS) + 1
        red = hsv(0, 255, 255 - (number - 1) * 30)
        parts.append(f'<title>avoid point {number}</title>')
        parts.append(f'<circle cx="16" cy="16" r="15" fill="{hex_of(red)}"/>')
        parts.append('<circle cx="16" cy="16" r="10.5" fill="#ffffff"/>')
        parts.append(f'<path d="M8.6 8.6 L23.4 23.4" stroke="{hex_of(red)}" stroke-width="3.5"/>')
        parts.append(f'<path transform="translate(12.5 10.5) scale(1.1)" d="{DIGITS[number]}" fill="none" '
                     f'stroke="#000000" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"/>')
    else:
        colour = mark_colour(mark)
        parts.append(f'<title>mark {mark}: {MARK_SYMBOLS[mark]}</title>')
        parts.append(f'<circle cx="16" cy="16" r="15.5" fill="{hex_of(colour)}"/>')
        parts.append(f'<path transform="translate(6 6) scale(1.3333)" fill="#ffffff" d="{maki_path(MARK_SYMBOLS[mark])}"/>')
    parts.append('</svg>')
    return "\n".join(parts) + "\n"


# ---- 3-D marks (80 x 80) --------------------------------------------------------------------------

# (kind, name) of 3-D marks 1 to 34, in the order of the device's list.
LANDMARKS = [
    ("stadium", "stadium"), ("tv-tower", "television tower"), ("red-tower", "red tower"),
    ("observation-tower", "observation tower"), ("dome", "dome"), ("block", "brown building"),
    ("cube", "tofu building"), ("pencil", "pencil building"), ("fat", "fat building"),
    ("triangle", "slim triangular building"), ("two-tier", "two-tier building"), ("wheel", "Ferris wheel"),
    ("fish", "fish"), ("suspension-bridge", "suspension bridge"), ("iron-bridge", "iron bridge"),
    ("church", "church"), ("chapel", "chapel"), ("pagoda", "five-storey pagoda"), ("pavilion", "tea pavilion"),
    ("temple", "brown temple"), ("temple", "green and yellow temple"), ("elephant", "elephant"),
    ("castle", "castle"), ("torii", "shrine gate"), ("lighthouse", "lighthouse"), ("twin", "twin towers"),
    ("arena", "arena"), ("school", "school"), ("palace", "palace"), ("inn", "inn"), ("yagura", "watchtower"),
    ("tower-building", "tower building"), ("belfry", "bell tower"), ("shuttle", "space shuttle"),
]
# Marks whose names say their colour.
NAMED_COLOURS = {3: (214, 40, 40), 6: (140, 84, 40), 20: (150, 96, 52), 21: (70, 150, 60)}


def landmark_colour(mark):
    return NAMED_COLOURS.get(mark, hsv((mark * 97) % 360, 190, 150 + (mark % 3) * 40))


def box(x, y, w, h, depth, front, side, top):
    """A block seen a little from the right and above: front face, right side, roof."""
    return (f'<path d="M{x + w} {y} l{depth} {-depth / 2} v{h} l{-depth} {depth / 2} Z" fill="{side}"/>'
            f'<path d="M{x} {y} l{depth} {-depth / 2} h{w} l{-depth} {depth / 2} Z" fill="{top}"/>'
            f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{front}"/>')


def windows(x, y, w, h, colour, rows, columns):
    out = []
    gap_x, gap_y = w / (columns * 2 + 1), h / (rows * 2 + 1)
    for r in range(rows):
        for c in range(columns):
            out.append(f'<rect x="{x + gap_x * (2 * c + 1):.1f}" y="{y + gap_y * (2 * r + 1):.1f}" '
                       f'width="{gap_x:.1f}" height="{gap_y:.1f}" fill="{colour}"/>')
    return "".join(out)


def roof(left, right, base, height, colour):
    return f'<path d="M{left} {base} L{(left + right) / 2} {base - height} L{right} {base} Z" fill="{colour}"/>'


def eaves(left, right, base, height, colour):
    """A Japanese roof: curved up at the ends."""
    mid = (left + right) / 2
    return (f'<path d="M{left - 3} {base - 3} Q{left + 4} {base} {left + 8} {base - height * 0.55} '
            f'L{mid} {base - height} L{right - 8} {base - height * 0.55} Q{right - 4} {base} {right + 3} {base - 3} '
            f'L{right} {base} H{left} Z" fill="{colour}"/>')


def landmark(kind, mark):
    c = landmark_colour(mark)
    front, side, top, dark = hex_of(c), hex_of(darker(c)), hex_of(tuple(min(255, round(v * 1.25 + 30)) for v in c)), \
        hex_of(darker(c, 0.4))
    glass = "#cfe6f5"
    ground = '<ellipse cx="40" cy="75" rx="34" ry="4" fill="#d8d8d8"/>'
    if kind == "stadium":
        return ground + (f'<ellipse cx="40" cy="56" rx="34" ry="16" fill="{side}"/>'
                         f'<ellipse cx="40" cy="48" rx="34" ry="16" fill="{front}"/>'
                         f'<ellipse cx="40" cy="48" rx="24" ry="10" fill="{top}"/>'
                         f'<ellipse cx="40" cy="49" rx="17" ry="6" fill="#5aa84a"/>')
    if kind in ("tv-tower", "red-tower", "observation-tower"):
        legs = (f'<path d="M22 76 L37 18 H43 L58 76 H51 L40 30 L29 76 Z" fill="{front}"/>'
                f'<path d="M27 60 H53 M31 44 H49" stroke="{dark}" stroke-width="2"/>')
        deck = box(31, 24, 18, 7, 4, side, dark, top) if kind != "observation-tower" else \
            f'<ellipse cx="40" cy="28" rx="13" ry="6" fill="{side}"/><rect x="28" y="24" width="24" height="4" fill="{glass}"/>'
        mast = f'<rect x="38.5" y="2" width="3" height="20" fill="{dark}"/>'
        if kind == "red-tower":
            legs += '<path d="M29 70 H51" stroke="#ffffff" stroke-width="3"/>'
        return ground + legs + deck + mast
    if kind == "dome":
        return ground + (f'<rect x="10" y="54" width="60" height="20" fill="{side}"/>'
                         f'<path d="M10 56 A30 30 0 0 1 70 56 Z" fill="{front}"/>'
                         f'<path d="M20 44 A22 22 0 0 1 40 28" stroke="{top}" stroke-width="4" fill="none"/>'
                         + windows(10, 58, 60, 14, glass, 1, 6))
    if kind in ("block", "cube", "pencil", "fat", "tower-building"):
        x, w, y = {"block": (20, 34, 16), "cube": (18, 36, 30), "pencil": (32, 14, 6), "fat": (10, 52, 34),
                   "tower-building": (26, 24, 10)}[kind]
        shape = box(x, y, w, 74 - y, 8, front, side, top) + windows(x, y, w, 74 - y, glass,
                                                                     max(2, (74 - y) // 10), max(1, w // 9))
        if kind == "tower-building":
            shape += f'<path d="M{x} {y} L{x + w / 2 + 4} {y - 8} L{x + w + 8} {y - 4}" fill="{top}"/>' \
                     f'<rect x="{x + w / 2 + 2}" y="{y - 14}" width="2" height="8" fill="{dark}"/>'
        return ground + shape
    if kind == "triangle":
        return ground + (f'<path d="M40 6 L56 74 H24 Z" fill="{front}"/><path d="M40 6 L60 70 L56 74 Z" fill="{side}"/>'
                         + windows(32, 34, 16, 36, glass, 4, 2))
    if kind == "two-tier":
        return ground + box(14, 46, 52, 28, 7, front, side, top) + box(26, 14, 28, 32, 7, front, side, top) + \
            windows(14, 46, 52, 28, glass, 2, 5) + windows(26, 14, 28, 32, glass, 3, 3)
    if kind == "wheel":
        spokes = "".join(f'<path transform="rotate({a} 40 34)" d="M12 34 H68" stroke="{side}" stroke-width="1.5"/>'
                         for a in range(0, 180, 30))
        cabins = "".join(f'<circle cx="{40 + 28 * math.cos(a * math.pi / 6):.1f}" '
                         f'cy="{34 + 28 * math.sin(a * math.pi / 6):.1f}" r="3.5" fill="{front}"/>' for a in range(12))
        return ground + (f'<path d="M40 34 L26 76 M40 34 L54 76" stroke="{dark}" stroke-width="4"/>'
                         f'<circle cx="40" cy="34" r="28" fill="none" stroke="{front}" stroke-width="3"/>'
                         + spokes + cabins + f'<circle cx="40" cy="34" r="4" fill="{dark}"/>')
    if kind == "fish":
        return ground + (f'<path d="M8 40 C20 18 50 18 60 38 L76 24 V56 L60 42 C50 62 20 62 8 40 Z" fill="{front}"/>'
                         f'<path d="M14 44 C26 56 48 56 58 42" fill="{side}"/>'
                         f'<circle cx="20" cy="36" r="3.5" fill="#ffffff"/><circle cx="20" cy="36" r="1.8" fill="#000000"/>'
                         f'<path d="M30 28 C34 34 34 46 30 52" stroke="{dark}" stroke-width="2" fill="none"/>')
    if kind == "suspension-bridge":
        return ground + (f'<rect x="2" y="54" width="76" height="7" fill="{side}"/>'
                         f'<rect x="16" y="14" width="6" height="60" fill="{front}"/>'
                         f'<rect x="58" y="14" width="6" height="60" fill="{front}"/>'
                         f'<path d="M2 40 Q10 52 19 16 Q40 60 61 16 Q70 52 78 40" stroke="{dark}" stroke-width="2" fill="none"/>'
                         + "".join(f'<path d="M{x} 54 V{30 + (abs(x - 40) - 20) ** 2 / 40:.1f}" stroke="{dark}" '
                                   f'stroke-width="1"/>' for x in range(26, 56, 6)))
    if kind == "iron-bridge":
        truss = "".join(f'<path d="M{x} 56 L{x + 9} 36 L{x + 18} 56" stroke="{front}" stroke-width="3" fill="none"/>'
                        for x in range(4, 70, 18))
        return ground + (f'<rect x="2" y="54" width="76" height="6" fill="{side}"/>'
                         f'<path d="M6 36 H74" stroke="{front}" stroke-width="4"/>' + truss +
                         f'<rect x="10" y="60" width="6" height="14" fill="{dark}"/><rect x="64" y="60" width="6" height="14" fill="{dark}"/>')
    if kind in ("church", "chapel"):
        spire = 4 if kind == "church" else 18
        return ground + box(20, 42, 34, 32, 8, front, side, top) + roof(16, 58, 42, 16, dark) + \
            f'<rect x="31" y="{spire + 16}" width="12" height="{42 - spire - 16}" fill="{front}"/>' + \
            roof(29, 45, spire + 16, 14, dark) + \
            f'<path d="M37 {spire - 6} V{spire + 2} M34 {spire - 3} H40" stroke="{dark}" stroke-width="2"/>' + \
            f'<path d="M33 74 V62 A4 4 0 0 1 41 62 V74 Z" fill="{glass}"/>'
    if kind == "pagoda":
        out = [ground]
        for i in range(5):
            half = 26 - 4 * i
            base = 74 - 13 * i
            out.append(f'<rect x="{40 - half + 8}" y="{base - 8}" width="{2 * half - 16}" height="8" fill="{side}"/>')
            out.append(eaves(40 - half, 40 + half, base - 6, 7, front))
        out.append(f'<rect x="38.5" y="2" width="3" height="10" fill="{dark}"/>')
        return "".join(out)
    if kind in ("pavilion", "temple"):
        storeys = 2 if kind == "pavilion" else 1
        trim = "#e8c23a" if mark == 21 else top
        out = [ground, box(16, 52, 44, 22, 6, side, dark, top),
               f'<path d="M18 56 H58" stroke="{trim}" stroke-width="2"/>', eaves(8, 70, 54, 18, front)]
        if storeys == 2:
            out += [box(26, 28, 26, 14, 5, side, dark, top), eaves(18, 62, 30, 16, front)]
        return "".join(out)
    if kind == "elephant":
        return ground + (f'<ellipse cx="44" cy="42" rx="24" ry="17" fill="{front}"/>'
                         f'<circle cx="18" cy="36" r="12" fill="{front}"/>'
                         f'<path d="M8 40 C4 52 6 62 12 66" stroke="{front}" stroke-width="6" fill="none" stroke-linecap="round"/>'
                         f'<path d="M22 28 C30 26 32 44 22 46 Z" fill="{side}"/>'
                         + "".join(f'<rect x="{x}" y="52" width="8" height="22" fill="{side if i % 2 else front}"/>'
                                   for i, x in enumerate((26, 34, 50, 58)))
                         + '<circle cx="14" cy="33" r="1.8" fill="#000000"/>')
    if kind == "castle":
        return ground + (f'<path d="M10 74 L14 56 H66 L70 74 Z" fill="#9a9a9a"/>'
                         + box(20, 44, 40, 12, 4, "#ffffff", "#dddddd", top) + eaves(12, 68, 46, 10, front)
                         + box(26, 30, 28, 10, 4, "#ffffff", "#dddddd", top) + eaves(18, 62, 32, 10, front)
                         + box(32, 16, 16, 10, 3, "#ffffff", "#dddddd", top) + eaves(26, 54, 18, 10, front))
    if kind == "torii":
        return ground + (f'<path d="M2 12 Q40 20 78 12 L76 20 Q40 26 4 20 Z" fill="{front}"/>'
                         f'<rect x="12" y="28" width="56" height="5" fill="{front}"/>'
                         f'<rect x="18" y="20" width="7" height="54" fill="{front}"/>'
                         f'<rect x="55" y="20" width="7" height="54" fill="{front}"/>'
                         f'<rect x="23" y="20" width="2" height="54" fill="{side}"/><rect x="60" y="20" width="2" height="54" fill="{side}"/>'
                         f'<rect x="37" y="20" width="6" height="8" fill="{side}"/>')
    if kind == "lighthouse":
        return ground + (f'<path d="M28 74 L34 22 H46 L52 74 Z" fill="#ffffff" stroke="#999999" stroke-width="1"/>'
                         f'<path d="M31 48 H49 L50 56 H30 Z M29 64 H51 L52 72 H28 Z" fill="{front}"/>'
                         f'<path d="M46 22 L52 74 H46 Z" fill="#000000" fill-opacity="0.13"/>'
                         f'<rect x="32" y="10" width="16" height="12" fill="#fad200"/>'
                         f'{roof(30, 50, 10, 8, front)}'
                         f'<path d="M48 14 L72 8 V22 Z" fill="#fff3a0"/>')
    if kind == "twin":
        return ground + box(10, 10, 22, 64, 6, front, side, top) + box(46, 10, 22, 64, 6, front, side, top) + \
            f'<rect x="32" y="38" width="14" height="6" fill="{side}"/>' + windows(10, 10, 22, 64, glass, 6, 2) + \
            windows(46, 10, 22, 64, glass, 6, 2)
    if kind == "arena":
        return ground + (f'<rect x="8" y="44" width="64" height="30" fill="{front}"/>'
                         f'<path d="M4 46 Q40 14 76 46 Z" fill="{side}"/>'
                         f'<path d="M14 40 Q40 22 66 40" stroke="{top}" stroke-width="3" fill="none"/>'
                         + windows(8, 52, 64, 22, glass, 1, 5))
    if kind == "school":
        return ground + box(6, 40, 58, 34, 8, front, side, top) + windows(6, 40, 58, 34, glass, 2, 6) + \
            box(28, 22, 14, 18, 4, front, side, top) + f'<circle cx="35" cy="30" r="4.5" fill="#ffffff"/>' + \
            f'<path d="M35 27 V30 H37" stroke="#000000" stroke-width="1"/>'
    if kind == "palace":
        return ground + box(6, 44, 66, 30, 6, front, side, top) + windows(6, 44, 66, 30, glass, 2, 8) + \
            f'<rect x="30" y="30" width="18" height="14" fill="{front}"/>' + \
            f'<path d="M28 31 A11 11 0 0 1 50 31 Z" fill="{top}"/><path d="M4 44 L39 34 L74 44 Z" fill="{dark}"/>'
    if kind == "inn":
        return ground + box(8, 48, 60, 26, 6, "#f1e4c4", "#d1c0a0", top) + eaves(2, 74, 50, 16, front) + \
            box(18, 30, 40, 12, 5, "#f1e4c4", "#d1c0a0", top) + eaves(12, 64, 32, 12, front) + \
            f'<rect x="32" y="58" width="12" height="16" fill="{dark}"/>' + windows(8, 52, 60, 18, "#a07850", 1, 5)
    if kind == "yagura":
        return ground + (f'<path d="M20 74 L30 30 M60 74 L50 30 M24 56 H56 M22 66 L58 42 M58 66 L22 42" '
                         f'stroke="{side}" stroke-width="4" fill="none"/>'
                         + box(26, 22, 28, 10, 5, front, side, top) + eaves(20, 60, 24, 12, dark))
    if kind == "belfry":
        return ground + (f'<rect x="24" y="30" width="4" height="44" fill="{side}"/><rect x="52" y="30" width="4" height="44" fill="{side}"/>'
                         f'<rect x="16" y="66" width="48" height="8" fill="{front}"/>'
                         f'<path d="M34 36 Q34 28 40 28 Q46 28 46 36 L48 50 H32 Z" fill="#b08a3a"/>'
                         + eaves(12, 68, 32, 14, front))
    if kind == "shuttle":
        return ground + (f'<path d="M40 2 C50 14 50 40 49 66 H31 C30 40 30 14 40 2 Z" fill="#ffffff" stroke="#888888" stroke-width="1"/>'
                         f'<path d="M31 46 L16 66 H31 Z M49 46 L64 66 H49 Z" fill="{front}"/>'
                         f'<path d="M40 2 C44 6 46 10 47 16 H33 C34 10 36 6 40 2 Z" fill="{side}"/>'
                         f'<path d="M34 66 L32 74 H38 Z M46 66 L48 74 H42 Z" fill="#f08030"/>')
    raise ValueError(kind)


def mark_3d(mark):
    parts = header(80, 80)
    parts.append('<rect width="80" height="80" fill="#ffffff"/>')
    if mark == 0:
        parts.append('<title>3-D mark 0: none</title>')
        parts.append('<rect x="8" y="8" width="64" height="64" fill="none" stroke="#969696" stroke-width="3"/>')
        parts.append('<path d="M8 72 L72 8" stroke="#969696" stroke-width="3"/>')
    else:
        kind, name = LANDMARKS[mark - 1]
        parts.append(f'<title>3-D mark {mark}: {name}</title>')
        parts.append(landmark(kind, mark))
    parts.append('</svg>')
    return "\n".join(parts) + "\n"


# ---- The navigation unit (480 x 300) ---------------------------------------------------------------

def monitor(screen_x, screen_y, width, height, what):
    parts = header(480, 300)
    parts.append(f'<title>navigation unit, {what} screen</title>')
    parts.append('<rect x="1" y="1" width="478" height="298" rx="18" fill="#30343c"/>')
    parts.append('<rect x="3" y="3" width="474" height="20" rx="16" fill="#454a55"/>')
    parts.append(f'<rect x="{screen_x - 4}" y="{screen_y - 4}" width="{width + 8}" height="{height + 8}" '
                 f'rx="3" fill="#141418"/>')
    parts.append(f'<rect x="{screen_x}" y="{screen_y}" width="{width}" height="{height}" fill="#0a1e3c"/>')
    buttons_top = screen_y + height + 10
    for i in range(5):
        parts.append(f'<rect x="{70 + i * 72}" y="{buttons_top}" width="52" height="12" rx="5" fill="#969ca8"/>')
    parts.append(f'<circle cx="{screen_x + width + 22 if screen_x + width + 30 < 480 else 462}" cy="{screen_y + 20}" '
                 f'r="4" fill="#40d060"/>')
    parts.append('</svg>')
    return "\n".join(parts) + "\n"


def write(folder):
    for mark in range(len(MARK_SYMBOLS) + AVOID_MARKS):
        (folder / f"mark-{mark:02d}.svg").write_text(point_mark(mark))
    for mark in range(len(LANDMARKS) + 1):
        (folder / f"3d-mark-{mark:02d}.svg").write_text(mark_3d(mark))
    # The wizard places the picture at (80, 53) or (16, 58) of a page whose monitor starts 32 down.
    (folder / "monitor-normal.svg").write_text(monitor(80, 21, 320, 240, "normal"))
    (folder / "monitor-wide.svg").write_text(monitor(16, 26, 448, 240, "wide"))
