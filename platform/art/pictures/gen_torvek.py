"""Torvek's pictures: the view kinds, the info-chip pane's highway facility plates, the commands the
icon theme has no picture for, the add-to-favourites icon, the throbber, the splash and the file types.

The facility plates are the signs of the expressways' service areas: a white pictogram on a blue
plate, the pictogram taken from the open symbol set where it has one (CC0) and drawn here where not.
"""
import sys
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from drawing import *  # noqa: E402,F403

PLATE = "#1f5aa6"
PLATE_EDGE = "#123a70"

# Each facility bit's picture, bit 31 first: a symbol of the set, or one of the drawings below.
FACILITIES = [
    ("F3F0", "fuel"),             # ガソリンスタンド
    ("F3F1", "wheelchair"),       # 身障者用トイレ
    ("F3F2", "restaurant"),       # レストラン
    ("F3F3", "gift"),             # おみやげ屋
    ("F3F4", "highway-rest-area"),  # 休憩所
    ("F3F5", "lodging"),          # 仮眠所
    ("F3F6", "information"),      # 案内所
    ("F3F7", "=shower"),          # シャワー
    ("F3F8", "laundry"),          # コインランドリー
    ("F3F9", "hot-spring"),       # 風呂
    ("F3FA", "=fax"),             # ファクシミリ
    ("F3FB", "post-JP"),          # 郵便ポスト
    ("F3FC", "bank-JP"),          # キャッシュコーナー
]

# Pictograms in the symbol set's 15 x 15 grid, white, for the facilities it has no symbol for.
OWN_PICTOGRAMS = {
    # A shower head on its bent pipe, with falling drops.
    "shower": (f'<path d="M3.5 14.5V3.5a1.5 1.5 0 0 1 1.5-1.5h4.5v2" fill="none" stroke="{WHITE}" stroke-width="1.6"/>'
               f'<path d="M6.5 6.5h6l-1.2-2.5h-3.6z" fill="{WHITE}"/>'
               + "".join(f'<circle cx="{x}" cy="{y}" r="0.8" fill="{WHITE}"/>'
                         for x, y in ((7, 8.8), (9.5, 9), (12, 8.8), (8.2, 11.2), (10.8, 11.2), (7, 13.5),
                                      (9.5, 13.8), (12, 13.5)))),
    # A fax machine: the body with its keys, a sheet standing in its feed.
    "fax": (f'<path d="M4.5 1.5h5l1.5 1.5v4h-6.5z" fill="none" stroke="{WHITE}" stroke-width="1.2"/>'
            f'<path d="M6 3.5h3M6 5h3" stroke="{WHITE}" stroke-width="0.8"/>'
            f'<rect x="1.5" y="7" width="12" height="6.5" rx="1" fill="{WHITE}"/>'
            + "".join(f'<rect x="{x}" y="{y}" width="1.2" height="1" fill="{PLATE}"/>'
                      for x in (8, 9.8, 11.4) for y in (8.5, 10.3))
            + f'<rect x="3" y="8.5" width="3.8" height="3" fill="{PLATE}"/>'),
}


def facility(symbol):
    pictogram = OWN_PICTOGRAMS[symbol[1:]] if symbol.startswith("=") else maki(symbol)
    return svg(f'<rect x="0.5" y="0.5" width="15" height="15" rx="2.5" fill="{PLATE}" stroke="{PLATE_EDGE}"/>'
               + group(pictogram, "translate(0.5 0.5)"))


# ---- the view kinds (16 x 16)

VIEW_MAP = svg(
    # A map folded in three, a route across it and a pin.
    f'<path d="M1.5 3.5l4-1.5 5 1.5 4-1.5v11l-4 1.5-5-1.5-4 1.5z" fill="#e8f0d8" stroke="{INK}" stroke-linejoin="round"/>'
    f'<path d="M5.5 2v11M10.5 3.5v11" stroke="{GREY}"/>'
    f'<path d="M5.5 2l5 1.5v11l-5-1.5z" fill="#cfe3f5"/>'
    f'<path d="M2.5 11c3-1 3-4 6-4s3 2 5-1" fill="none" stroke="{ORANGE}" stroke-width="1.5"/>'
    f'<circle cx="11" cy="5.5" r="2" fill="{RED}" stroke="{INK}" stroke-width="0.8"/>')

VIEW_WEB = svg(globe())

VIEW_CARD = svg(
    # A record card: a title band and the lines of its fields.
    f'<rect x="1.5" y="2.5" width="13" height="11" rx="1" fill="{PAPER}" stroke="{INK}"/>'
    f'<path d="M2 3h12v2.5h-12z" fill="{BLUE}"/>'
    f'<rect x="3" y="7" width="3" height="4.5" fill="{BLUE_LIGHT}"/>'
    + "".join(f'<path d="M7.5 {y}.5h5.5" stroke="{GREY}"/>' for y in (7, 9, 11)))


# ---- commands with no picture in the icon theme (16 x 16)

def colour_bar(colour):
    return f'<rect x="1.5" y="12.5" width="13" height="2.5" fill="{colour}" stroke="{INK}" stroke-width="0.8"/>'


ROUTE = route()

COMMANDS = {
    # 32884: the route bar: a route from its start to its goal flag.
    "command-route-bar": svg(ROUTE),
    # 32919: a new route.
    "command-route-new": svg(ROUTE + plus_badge()),
    # 32920: work the route out: the route with a green go mark.
    "command-route-calculate": svg(
        ROUTE + f'<circle cx="11.5" cy="11.5" r="3.5" fill="{GREEN}" stroke="{WHITE}"/>'
                f'<path d="M10.3 9.7v3.6l3-1.8z" fill="{WHITE}"/>'),
    # 32921: the route search's conditions: two sliders.
    "command-route-conditions": svg(
        f'<path d="M2 4.5h12M2 11.5h12" stroke="{GREY_DARK}" stroke-width="1.5" stroke-linecap="round"/>'
        f'<rect x="4.5" y="2" width="3" height="5" rx="1" fill="{BLUE_LIGHT}" stroke="{BLUE_DARK}"/>'
        f'<rect x="9.5" y="9" width="3" height="5" rx="1" fill="{ORANGE_LIGHT}" stroke="{BROWN}"/>'),
    # 32922: reset the route: the route greyed under a turning-back arrow.
    "command-route-reset": svg(
        f'<g opacity="0.45">{ROUTE}</g>'
        f'<path d="M4.5 5.5a4.5 4.5 0 1 1 1 5" fill="none" stroke="{BLUE}" stroke-width="2" stroke-linecap="round"/>'
        f'<path d="M1.5 5.5l3.5-3 .5 4.5z" fill="{BLUE}"/>'),
    # 32913: drawn figures: a square and a circle.
    "command-shapes": svg(
        f'<rect x="1.5" y="1.5" width="8" height="8" fill="{BLUE_LIGHT}" stroke="{BLUE_DARK}"/>'
        f'<circle cx="10" cy="10" r="4.5" fill="{ORANGE_LIGHT}" fill-opacity="0.9" stroke="{BROWN}"/>'),
    # 32896: the line colour: a pen over the colour.
    "command-line-colour": svg(
        f'<path d="M3 10.5l7.5-7.5 2 2-7.5 7.5h-2z" fill="{YELLOW_LIGHT}" stroke="{INK}" stroke-linejoin="round"/>'
        f'<path d="M9.5 4l2 2" stroke="{INK}"/>' + colour_bar(RED)),
    # 32897: the fill colour: a tipped paint tin pouring.
    "command-fill-colour": svg(
        f'<path d="M2.5 6.5l4-4 5 5-4 4z" fill="{GREY_LIGHT}" stroke="{INK}" stroke-linejoin="round"/>'
        f'<path d="M11.5 7.5c1.5 1 2.5 2 2.5 3a1 1 0 0 1-2 0c0-1 .5-1.5-.5-3z" fill="{BLUE}"/>'
        + colour_bar(BLUE)),
    # 32898: the text colour: a letter A over the colour.
    "command-text-colour": svg(
        f'<path d="M3.5 11l4.5-9.5 4.5 9.5M5.3 7.5h5.4" fill="none" stroke="{INK}" stroke-width="1.8" '
        f'stroke-linejoin="round"/>' + colour_bar(RED)),
    # 32899: the fill pattern: a hatched square.
    "command-fill-pattern": svg(
        f'<rect x="1.5" y="1.5" width="13" height="13" fill="{WHITE}" stroke="{INK}"/>'
        f'<path d="M2 6l4-4M2 10l8-8M2 14l12-12M6 14l8-8M10 14l4-4" stroke="{BLUE}" stroke-width="1.2"/>'),
    # 32900: the line width: lines from thin to thick.
    "command-line-width": svg(
        f'<path d="M2 3h12" stroke="{INK}"/><path d="M2 6.5h12" stroke="{INK}" stroke-width="2"/>'
        f'<path d="M2 11.5h12" stroke="{INK}" stroke-width="4"/>'),
    # Any other command the frame learns of (an extension's, for one): a plain push-button face.
    "command": svg(
        f'<rect x="1.5" y="2.5" width="13" height="11" rx="2" fill="{GREY_LIGHT}" stroke="{GREY_DARK}"/>'
        f'<path d="M6.5 5.5v5l4-2.5z" fill="{BLUE}"/>'),
}


# ---- the add-to-favourites icon (32 x 32)

ADD_FAVOURITE = svg(
    f'<path d="M2.5 7.5h9l2 2.5h13v16.5h-24z" fill="{FOLDER}" stroke="{FOLDER_EDGE}" stroke-linejoin="round"/>'
    f'<path d="M2.5 12.5h24v14h-24z" fill="{FOLDER_LIGHT}" stroke="{FOLDER_EDGE}" stroke-linejoin="round"/>'
    f'<path d="M16 2.5l3.2 6.6 7.3 1-5.3 5.1 1.3 7.2-6.5-3.4-6.5 3.4 1.3-7.2-5.3-5.1 7.3-1z" fill="{YELLOW}" '
    f'stroke="{BROWN}" stroke-linejoin="round"/>'
    f'<circle cx="25" cy="25" r="6" fill="{GREEN}" stroke="{WHITE}" stroke-width="1.5"/>'
    f'<path d="M21.5 25h7M25 21.5v7" stroke="{WHITE}" stroke-width="2.2"/>', 32, 32)


# ---- the throbber: a ring of dots, one lit, turned a step each frame (drawn at the frame's height)

THROBBER_RING = svg("".join(
    f'<circle cx="8" cy="2.4" r="1.5" fill="{BLUE_LIGHT}" fill-opacity="0.55" transform="rotate({i * 45} 8 8)"/>'
    for i in range(8)))
THROBBER_LIT = svg(f'<circle cx="8" cy="2.4" r="1.9" fill="{BLUE}" stroke="{BLUE_DARK}" stroke-width="0.5"/>'
                   f'<circle cx="8" cy="2.4" r="1.5" fill="{BLUE_LIGHT}" fill-opacity="0.6" transform="rotate(-45 8 8)"/>')


# ---- the splash (400 x 247)

def splash():
    roads = (f'<path d="M-10 200C80 170 120 120 210 118S330 70 410 40" fill="none" stroke="{WHITE}" '
             f'stroke-width="9" stroke-opacity="0.35"/>'
             f'<path d="M60 260C90 180 140 150 160 60S190 0 200 -10" fill="none" stroke="{WHITE}" '
             f'stroke-width="5" stroke-opacity="0.25"/>'
             f'<path d="M-10 200C80 170 120 120 210 118S330 70 410 40" fill="none" stroke="{ORANGE_LIGHT}" '
             f'stroke-width="3" stroke-opacity="0.8"/>')
    coast = (f'<path d="M250 247C260 200 300 190 320 160S360 150 380 120 400 100 420 95V247z" fill="#9cc7ea" '
             f'fill-opacity="0.5"/>')
    grid = "".join(f'<path d="M{x} 0V247" stroke="{WHITE}" stroke-opacity="0.08"/>' for x in range(0, 400, 40))
    grid += "".join(f'<path d="M0 {y}H400" stroke="{WHITE}" stroke-opacity="0.08"/>' for y in range(7, 247, 40))
    emblem = group(globe() + group(pin(RED), "translate(6 -3) scale(0.7)"), "translate(52 84) scale(4.6)")
    band = f'<rect x="0" y="78" width="400" height="86" fill="{WHITE}" fill-opacity="0.88"/>'
    name = (f'<text x="140" y="138" font-family="sans-serif" font-size="46" font-weight="bold" '
            f'fill="#102060">Torvek</text>')
    return svg(
        '<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#102060"/><stop offset="1" stop-color="#5aa0f0"/></linearGradient></defs>'
        f'<rect width="400" height="247" fill="url(#sky)"/>{grid}{coast}{roads}{band}{emblem}{name}', 400, 247)


# ---- the file types (16 x 16; the desktop draws them at every size)

def file_type(badge):
    return svg(sheet(lines=False) + badge)


FILE_TYPES = {
    # .dbm: a spot database: a sheet with a database drum and a pin.
    "file-database": file_type(
        f'<path d="M5.5 7.5v5c0 1.3 5 1.3 5 0v-5" fill="{BLUE_LIGHT}" stroke="{BLUE_DARK}"/>'
        f'<ellipse cx="8" cy="7.5" rx="2.5" ry="1" fill="{BLUE}" stroke="{BLUE_DARK}"/>'
        f'<path d="M5.5 10c0 1.3 5 1.3 5 0" fill="none" stroke="{BLUE_DARK}" stroke-width="0.7"/>'),
    # .lls: a map shortcut: a small map with the shortcut's bent arrow.
    "file-map-shortcut": file_type(
        f'<path d="M4.5 6.5l2-.7 3 .7 2-.7v6l-2 .7-3-.7-2 .7z" fill="#e8f0d8" stroke="{GREEN}" stroke-linejoin="round"/>'
        f'<rect x="2.5" y="9.5" width="5" height="5" fill="{WHITE}" stroke="{INK}"/>'
        f'<path d="M4 13.5v-1.5a1.5 1.5 0 0 1 1.5-1.5h1M5.5 9.8l1.2.7-1.2.8" fill="none" stroke="{BLUE}" '
        f'stroke-width="1.1"/>'),
    # .pal: a map palette: swatches of the map's colours.
    "file-palette": file_type(
        "".join(f'<rect x="{x}" y="{y}" width="2.5" height="2.5" fill="{c}" stroke="{INK}" stroke-width="0.5"/>'
                for (x, y), c in zip(((5, 6.5), (8.5, 6.5), (5, 10), (8.5, 10)),
                                     (GREEN_LIGHT, BLUE_LIGHT, ORANGE_LIGHT, RED_LIGHT)))),
    # .dbs: saved search data: a sheet under a magnifier.
    "file-search-data": file_type(magnifier(4, 5, 0.65)),
}


def write(folder):
    for name, symbol in FACILITIES:
        save(folder, f"facility-{name}", facility(symbol))
    pictures = {
        "view-map": VIEW_MAP, "view-web": VIEW_WEB, "view-card": VIEW_CARD,
        "add-favourite": ADD_FAVOURITE, "throbber-ring": THROBBER_RING, "throbber-lit": THROBBER_LIT,
        "splash": splash(),
    }
    pictures.update(COMMANDS)
    pictures.update(FILE_TYPES)
    for name, text in pictures.items():
        save(folder, name, text)

