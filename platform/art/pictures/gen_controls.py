"""The shared controls' pictures: the record controls' locks, object types, tree roots and query
editor buttons; the list panels' and the directory controls' items, folders, spots and globe; the
address button's two houses; the search pages' wall."""
import sys
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from drawing import *  # noqa: E402,F403


def lock(locked):
    """A padlock on the 12 grid of the list's lock column: shut, or its shackle swung open."""
    shackle = "M3.5 5.5V3.5a2.5 2.5 0 0 1 5 0V5.5" if locked else "M7.5 5.5V3a2.5 2.5 0 0 1 4.5-1.5"
    fill, edge = (YELLOW, BROWN) if locked else (GREY_LIGHT, GREY_DARK)
    return svg(f'<path d="{shackle}" fill="none" stroke="{GREY_DARK}" stroke-width="1.4"/>'
               f'<rect x="1.5" y="5.5" width="9" height="6" rx="1" fill="{fill}" stroke="{edge}"/>'
               f'<path d="M6.5 7.5v2.5" stroke="{edge}"/>', 12, 12)


def text_lines(x, y, width, count, colour=GREY_DARK):
    return "".join(f'<path d="M{x} {y + 2 * i + 0.5}h{width}" stroke="{colour}"/>' for i in range(count))


PHOTO = (f'<rect x="1.5" y="2.5" width="13" height="11" fill="#cfe3f5" stroke="{INK}"/>'
         f'<circle cx="11" cy="5.5" r="1.5" fill="{YELLOW}"/>'
         f'<path d="M2 13l4-5.5 3 3.5 2-2 3.5 4z" fill="{GREEN}"/>')

# The ten object types in bit order (on the 16 grid; the list draws them at 12 pixels).
OBJECT_TYPES = [
    ("object-rectangle", f'<rect x="1.5" y="3.5" width="13" height="9" fill="{BLUE_LIGHT}" stroke="{BLUE_DARK}" '
                         f'stroke-width="1.5"/>'),
    ("object-circle", f'<circle cx="8" cy="8" r="6" fill="{RED_LIGHT}" stroke="{RED}" stroke-width="1.5"/>'),
    ("object-line", f'<path d="M2 14L14 2" stroke="{GREEN}" stroke-width="2" stroke-linecap="round"/>'),
    ("object-polygon", f'<path d="M8 1.5l6.5 5-2.5 7.5h-8l-2.5-7.5z" fill="{ORANGE_LIGHT}" stroke="{BROWN}" '
                       f'stroke-width="1.5" stroke-linejoin="round"/>'),
    # A track: the driven way with the points it was recorded at.
    ("object-track", f'<path d="M1.5 13.5l3-6 4 3 3-7 3 2" fill="none" stroke="{PURPLE}" stroke-width="1.5" '
                     f'stroke-linejoin="round"/>'
                     + "".join(f'<circle cx="{x}" cy="{y}" r="1.2" fill="{WHITE}" stroke="{PURPLE}"/>'
                               for x, y in ((1.5, 13.5), (4.5, 7.5), (8.5, 10.5), (11.5, 3.5), (14.5, 5.5)))),
    # A text box whose arrow points at a place.
    ("object-arrow-text", f'<rect x="4.5" y="1.5" width="11" height="8" fill="{WHITE}" stroke="{INK}"/>'
                          + text_lines(6, 3, 8, 3)
                          + f'<path d="M6 9.5l-4.5 5" stroke="{RED}" stroke-width="1.5"/>'
                          f'<path d="M1 15l.5-3.2 2.2 1.9z" fill="{RED}"/>'),
    ("object-text", f'<rect x="1.5" y="2.5" width="13" height="11" fill="{WHITE}" stroke="{INK}"/>'
                    + text_lines(3.5, 5, 9, 4)),
    ("object-picture", PHOTO),
    # A picture of fixed size: the photo between the marks of its measured edges.
    ("object-picture-fixed", group(PHOTO, "translate(2 2) scale(0.75)")
     + f'<path d="M0.5 3v-2.5h3M12.5 0.5h3v2.5M15.5 13v2.5h-3M3.5 15.5h-3v-2.5" fill="none" stroke="{RED}"/>'),
    ("object-route", route()),
]


def list_sheet(badge):
    """A list of rows with a badge saying what a button does to it."""
    return svg(f'<rect x="1.5" y="1.5" width="10" height="12" fill="{WHITE}" stroke="{INK}"/>'
               + text_lines(3, 4, 7, 4, BLUE_LIGHT) + badge)


BUTTONS = {
    # 311: a condition row of the query editor: a funnel that lets only some through.
    "query-condition": svg(f'<path d="M1.5 2.5h13l-5 6v5l-3 1.5v-6.5z" fill="{BLUE_LIGHT}" stroke="{BLUE_DARK}" '
                           f'stroke-linejoin="round"/>'),
    # The record controls' buttons (icons 913, 911, 912): add to a list, change its entry, delete it;
    # the query editor's rows and the kind dialog's icons both.
    "add": list_sheet(plus_badge()),
    "change": list_sheet(f'<path d="M8 15.5l.5-2.5 5-5 2 2-5 5z" fill="{ORANGE_LIGHT}" stroke="{INK}" '
                         f'stroke-linejoin="round"/>'),
    "delete": list_sheet(f'<circle cx="11.5" cy="11.5" r="3.5" fill="{RED}" stroke="{WHITE}"/>'
                         f'<path d="M10 10l3 3M13 10l-3 3" stroke="{WHITE}" stroke-width="1.4"/>'),
}

COMMON = {
    "item": svg(sheet()),
    "folder": svg(folder()),
    "folder-open": svg(folder(opened=True)),
    "spot": svg(pin(RED)),
    "globe": svg(globe()),
    # The address search button: a red-roofed and a blue-roofed house on the ground.
    "two-houses": svg(f'<rect width="16" height="15" fill="#c0c0c0"/>'
                      + house(1, RED, WHITE) + house(8.5, BLUE, YELLOW_LIGHT)
                      + f'<path d="M0 13.5h16" stroke="{GREY_DARK}"/>', 16, 15),
    # The search pages' wall, a tile: pale paper with the faint lines of a map's contours.
    "search-wall": svg(f'<rect width="32" height="32" fill="#f4f8fc"/>'
                       f'<path d="M0 8c8 0 8-6 16-6s8 6 16 6M0 24c8 0 8-6 16-6s8 6 16 6" fill="none" '
                       f'stroke="#dde8f4" stroke-width="1.5"/>'
                       f'<path d="M0 16h32M16 0v32" stroke="#e8eff8"/>', 32, 32),
}


def write(folder):
    save(folder, "lock-locked", lock(True))
    save(folder, "lock-unlocked", lock(False))
    for name, body in OBJECT_TYPES:
        save(folder, name, svg(body))
    for name, text in {**BUTTONS, **COMMON}.items():
        save(folder, name, text)
