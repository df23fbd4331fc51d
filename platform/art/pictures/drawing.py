"""The look the desktop programs' and controls' pictures share, for the gen_<area>.py modules.

One palette (the icon theme's own colours, so that drawn pictures sit beside its icons), one ink for
outlines, one-pixel strokes on half-pixel lines so that edges stay sharp at the 16-pixel grid, and
the motifs more than one area draws (folders, sheets, spot pins, the globe, the magnifier). A
picture is drawn on a 16 x 16 grid unless it says otherwise; drawn at 32 pixels it keeps its shapes.
"""
import pathlib
import re
import xml.etree.ElementTree as ElementTree

ART = pathlib.Path(__file__).resolve().parent.parent

INK = "#2e3436"
WHITE = "#ffffff"
PAPER = "#fbfbfa"
GREY = "#888a85"
GREY_LIGHT = "#d3d7cf"
GREY_DARK = "#555753"
BLUE = "#3465a4"
BLUE_LIGHT = "#729fcf"
BLUE_DARK = "#204a87"
GREEN = "#4e9a06"
GREEN_LIGHT = "#8ae234"
RED = "#cc0000"
RED_LIGHT = "#ef2929"
ORANGE = "#f57900"
ORANGE_LIGHT = "#fcaf3e"
YELLOW = "#edd400"
YELLOW_LIGHT = "#fce94f"
BROWN = "#8f5902"
BROWN_LIGHT = "#e9b96e"
FOLDER = "#f0c850"
FOLDER_LIGHT = "#fbe29a"
FOLDER_EDGE = "#7a5006"
PURPLE = "#75507b"


def svg(body, width=16, height=16, view=None):
    """A whole SVG document of width x height pixels; view is its viewBox (the size by default)."""
    view = view or f"0 0 {width} {height}"
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" viewBox="{view}">\n'
            f"{body}\n</svg>\n")


def save(folder, name, text):
    (pathlib.Path(folder) / f"{name}.svg").write_text(text, encoding="utf-8")


def group(body, transform):
    return f'<g transform="{transform}">{body}</g>'


def maki(name, fill=WHITE):
    """The shapes of the open symbol set's picture of the name (its 15 x 15 grid), in one fill."""
    root = ElementTree.parse(ART / "maki" / f"{name}.svg").getroot()
    shapes = []
    for element in root.iter():
        tag = element.tag.split("}")[-1]
        if tag in ("path", "circle", "rect", "ellipse", "polygon"):
            attributes = {k: v for k, v in element.attrib.items() if k not in ("id", "style", "fill")}
            text = " ".join('%s="%s"' % (k, re.sub(r"\s+", " ", v)) for k, v in attributes.items())
            shapes.append(f"<{tag} {text}/>")
    return f'<g fill="{fill}">{"".join(shapes)}</g>'


# ---- motifs (16 x 16 grid)

def folder(opened=False):
    """A folder with its tab; an open one has its front flap tipped forward."""
    back = (f'<path d="M1.5 3.5h5l1 1.5h7v8.5h-13z" fill="{FOLDER}" stroke="{FOLDER_EDGE}" '
            f'stroke-linejoin="round"/>')
    if opened:
        front = (f'<path d="M3.5 7.5h12l-2 6h-12z" fill="{FOLDER_LIGHT}" stroke="{FOLDER_EDGE}" '
                 f'stroke-linejoin="round"/>')
    else:
        front = f'<path d="M1.5 6.5h13v7h-13z" fill="{FOLDER_LIGHT}" stroke="{FOLDER_EDGE}" stroke-linejoin="round"/>'
    return back + front


def sheet(lines=True):
    """A sheet of paper with a folded corner and, where asked, lines of text."""
    body = (f'<path d="M3.5 1.5h6l3 3v10h-9z" fill="{PAPER}" stroke="{INK}" stroke-linejoin="round"/>'
            f'<path d="M9.5 1.5v3h3" fill="{GREY_LIGHT}" stroke="{INK}" stroke-linejoin="round"/>')
    if lines:
        body += "".join(f'<path d="M5 {y}.5h6" stroke="{BLUE_LIGHT}"/>' for y in (6, 8, 10, 12))
    return body


def pin(colour=RED):
    """A spot pin: a round head on a short needle."""
    return (f'<path d="M8 9.5v5" stroke="{INK}" stroke-width="1.5" stroke-linecap="round"/>'
            f'<circle cx="8" cy="5.5" r="4" fill="{colour}" stroke="{INK}"/>'
            f'<circle cx="6.8" cy="4.3" r="1.2" fill="{WHITE}" fill-opacity="0.8"/>')


def globe():
    """The earth with its meridians and parallels."""
    return (f'<circle cx="8" cy="8" r="6.5" fill="{BLUE_LIGHT}" stroke="{BLUE_DARK}"/>'
            f'<path d="M8 1.5c-2.6 2-2.6 11 0 13M8 1.5c2.6 2 2.6 11 0 13M1.5 8h13M2.8 4.8h10.4M2.8 11.2h10.4" '
            f'fill="none" stroke="{BLUE_DARK}" stroke-width="0.8"/>'
            f'<path d="M4 4.5c1 .5 2 0 2.5 1s-1 2-.5 3 1.5 1 1.5 2.5-1 1.5-1.5 2c-2-1-3.5-3.5-3-6.5z" '
            f'fill="{GREEN}" fill-opacity="0.85"/>')


def magnifier(x=0, y=0, scale=1):
    """A magnifying glass, lens at the top left."""
    body = (f'<path d="M9.5 9.5l4.5 4.5" stroke="{GREY_DARK}" stroke-width="2.5" stroke-linecap="round"/>'
            f'<circle cx="6.5" cy="6.5" r="4.5" fill="{WHITE}" fill-opacity="0.85" stroke="{INK}" stroke-width="1.5"/>'
            f'<path d="M4.5 5.5a2.5 2.5 0 0 1 2-2" fill="none" stroke="{BLUE_LIGHT}" stroke-linecap="round"/>')
    if (x, y, scale) == (0, 0, 1):
        return body
    return group(body, f"translate({x} {y}) scale({scale})")


def plus_badge(x=11.5, y=11.5, colour=GREEN):
    """A small round badge with a plus, for commands that make something new."""
    return (f'<circle cx="{x}" cy="{y}" r="3.5" fill="{colour}" stroke="{WHITE}"/>'
            f'<path d="M{x - 2} {y}h4M{x} {y - 2}v4" stroke="{WHITE}" stroke-width="1.4"/>')


def padlock(locked, grid=16):
    """A padlock: the shackle closed into the body when locked, swung up and aside when not."""
    s = grid / 16
    shackle = ("M5 8V5.5a3 3 0 0 1 6 0V8" if locked else "M9 8V4.5a3 3 0 0 1 6 0V6")
    body_fill, body_edge = (YELLOW, BROWN) if locked else (GREY_LIGHT, GREY_DARK)
    return group(f'<path d="{shackle}" fill="none" stroke="{GREY_DARK}" stroke-width="1.8"/>'
                 f'<rect x="2.5" y="7.5" width="11" height="7" rx="1" fill="{body_fill}" stroke="{body_edge}"/>'
                 f'<path d="M8 10v2" stroke="{body_edge}" stroke-width="1.6" stroke-linecap="round"/>',
                 f"scale({s})")


def house(x, roof, wall, door=BROWN):
    """A small house of five units' width with its left edge at x."""
    return (f'<path d="M{x} 7.5l3-3.5 3 3.5" fill="{roof}" stroke="{INK}" stroke-linejoin="round"/>'
            f'<path d="M{x + 0.5} 7.5h5v5h-5z" fill="{wall}" stroke="{INK}"/>'
            f'<path d="M{x + 3} 10h1.5v3h-1.5z" fill="{door}"/>'
            f'<path d="M{x + 1.5} 9h1v1h-1z" fill="{BLUE_LIGHT}"/>')


def route():
    """A route: a road from its start (a green disc) to its goal (a red flag)."""
    return (f'<path d="M3.5 12.5c0-4 4-3 5-6s3-3 4-3.5" fill="none" stroke="{ORANGE}" stroke-width="2" '
            f'stroke-linecap="round"/>'
            f'<circle cx="3.5" cy="12.5" r="2" fill="{GREEN}" stroke="{INK}" stroke-width="0.8"/>'
            f'<path d="M12.5 1v5" stroke="{INK}"/><path d="M12.8 1.2h3v2.3h-3z" fill="{RED}"/>')
