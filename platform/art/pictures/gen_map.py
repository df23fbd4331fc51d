"""The map's drawn families: the stock mark sheet and the dither and pattern sheets.

stock-marks.svg: the 256 marks a map places at points, a 512 x 512 sheet of 16 x 16 cells of 32 x 32
pixels, mark n in column n % 16 and row n // 16. A mark is one of the open symbol set's symbols
(../maki) in white on a rounded tile of the colour of its kind of place, or drawn here where no
symbol fits (road plates, map signs, coloured pins and flags). Each cell carries its meaning as a
<title>. The marks keep to the sixteen colours of a 4-bit sheet so that they stay crisp when the
map library cuts them into its 16-colour icons.

dither-0.svg .. dither-3.svg: the four dithers a one-bit device shows colours with, 128 x 128 sheets
of 16 x 16 cells of 8 x 8 pixels, cell n darker the higher n (ordered, clustered dots, line screen,
diagonal screen). patterns.svg: the pattern sheet, cells 2 to 7 the six hatches of the fill
styles of those numbers, then line, cross, dot and check families. Ink is black on white.
"""
import pathlib
import re

MAKI = pathlib.Path(__file__).resolve().parent.parent / "maki"

# The 16 colours of a 4-bit sheet.
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = (
    "#000000", "#800000", "#008000", "#808000", "#000080", "#800080", "#008080", "#c0c0c0")
GREY, RED, LIME, YELLOW, BLUE, MAGENTA, CYAN, WHITE = (
    "#808080", "#ff0000", "#00ff00", "#ffff00", "#0000ff", "#ff00ff", "#00ffff", "#ffffff")

# Tile colours by kind of place.
TRANSPORT, PUBLIC, HEALTH, HERITAGE, NATURE, LEISURE, FOOD, SHOP, STAY, SERVICE = (
    NAVY, TEAL, RED, MAROON, GREEN, PURPLE, OLIVE, MAGENTA, BLUE, GREY)


def maki_path(name):
    text = (MAKI / f"{name}.svg").read_text()
    match = re.search(r'\sd="([^"]+)"', text)
    if not match:
        raise ValueError(f"{name}: no path")
    return match.group(1)


def tile(symbol, ground):
    """The symbol in white on a rounded tile of the ground colour, in a 32 x 32 cell."""
    return (f'<rect x="2" y="2" width="28" height="28" rx="5" fill="{ground}" stroke="{BLACK}" stroke-width="1"/>'
            f'<path transform="translate(5 5) scale(1.4667)" fill="{WHITE}" d="{maki_path(symbol)}"/>')


def disc(symbol, ground):
    """The symbol in white on a disc of the ground colour."""
    return (f'<circle cx="16" cy="16" r="14" fill="{ground}" stroke="{BLACK}" stroke-width="1"/>'
            f'<path transform="translate(6 6) scale(1.3333)" fill="{WHITE}" d="{maki_path(symbol)}"/>')


# ---- Drawn marks (32 x 32 cells) --------------------------------------------------------------------

def national_road():
    # The plate's middle stays in one dark colour: the map prints the road number there in white.
    return (f'<path d="M3 4 H29 L27 20 C26 25 21 28 16 30 C11 28 6 25 5 20 Z" fill="{BLUE}" stroke="{WHITE}" '
            f'stroke-width="2"/><path d="M3 4 H29 L27 20 C26 25 21 28 16 30 C11 28 6 25 5 20 Z" fill="none" '
            f'stroke="{NAVY}" stroke-width="1"/>')


def prefectural_road():
    return (f'<path d="M9 3 H23 L30 16 L23 29 H9 L2 16 Z" fill="{BLUE}" stroke="{WHITE}" stroke-width="2"/>'
            f'<path d="M9 3 H23 L30 16 L23 29 H9 L2 16 Z" fill="none" stroke="{NAVY}" stroke-width="1"/>')


def highway_sign(body, ground=GREEN):
    return (f'<rect x="2" y="5" width="28" height="22" rx="3" fill="{ground}" stroke="{WHITE}" stroke-width="2"/>'
            + body)


def interchange():
    # Two ramps leaving the main line.
    return highway_sign(f'<path d="M5 20 H27 M10 20 C13 20 14 11 18 10 M22 20 C19 20 18 11 14 10" fill="none" '
                        f'stroke="{WHITE}" stroke-width="2.5"/>')


def junction():
    return highway_sign(f'<path d="M5 21 H27 M16 21 V9 M11 13 L16 9 L21 13" fill="none" stroke="{WHITE}" '
                        f'stroke-width="2.5"/>')


def service_area():
    return highway_sign(f'<path transform="translate(8 8) scale(1.0667)" fill="{WHITE}" d="{maki_path("restaurant")}"/>')


def parking_area():
    return highway_sign(f'<path transform="translate(8 8) scale(1.0667)" fill="{WHITE}" d="{maki_path("parking")}"/>')


def smart_interchange():
    return highway_sign(f'<path d="M5 20 H27 M16 20 C16 15 19 11 24 10" fill="none" stroke="{WHITE}" '
                        f'stroke-width="2.5"/><circle cx="9" cy="11" r="3" fill="{YELLOW}"/>')


def traffic_signal():
    return (f'<rect x="3" y="10" width="26" height="12" rx="6" fill="{BLACK}" stroke="{GREY}" stroke-width="1"/>'
            f'<circle cx="9" cy="16" r="3.5" fill="{LIME}"/><circle cx="16" cy="16" r="3.5" fill="{YELLOW}"/>'
            f'<circle cx="23" cy="16" r="3.5" fill="{RED}"/>')


def level_crossing():
    return (f'<path d="M5 5 L27 27 M27 5 L5 27" stroke="{BLACK}" stroke-width="7"/>'
            f'<path d="M5 5 L27 27 M27 5 L5 27" stroke="{YELLOW}" stroke-width="4" stroke-dasharray="4 3"/>')


def triangulation_point():
    return (f'<path d="M16 3 L30 28 H2 Z" fill="{WHITE}" stroke="{BLACK}" stroke-width="2"/>'
            f'<circle cx="16" cy="20" r="3" fill="{BLACK}"/>')


def benchmark():
    return (f'<rect x="4" y="4" width="24" height="24" fill="{WHITE}" stroke="{BLACK}" stroke-width="2"/>'
            f'<circle cx="16" cy="16" r="3.5" fill="{BLACK}"/>')


def summit():
    return f'<path d="M16 4 L29 27 H3 Z" fill="{MAROON}" stroke="{BLACK}" stroke-width="1"/>' \
           f'<path d="M16 4 L21 13 L18 12 L16 14 L13 12 L11 13 Z" fill="{WHITE}"/>'


def city_office():
    return (f'<circle cx="16" cy="16" r="13" fill="{WHITE}" stroke="{BLACK}" stroke-width="2.5"/>'
            f'<circle cx="16" cy="16" r="7" fill="{WHITE}" stroke="{BLACK}" stroke-width="2.5"/>')


def town_office():
    return (f'<circle cx="16" cy="16" r="12" fill="{WHITE}" stroke="{BLACK}" stroke-width="2.5"/>'
            f'<circle cx="16" cy="16" r="3" fill="{BLACK}"/>')


def prefectural_office():
    return (f'<circle cx="16" cy="16" r="13" fill="{WHITE}" stroke="{BLACK}" stroke-width="2"/>'
            f'<circle cx="16" cy="16" r="8.5" fill="{WHITE}" stroke="{BLACK}" stroke-width="2"/>'
            f'<circle cx="16" cy="16" r="3.5" fill="{BLACK}"/>')


def capital():
    return (f'<circle cx="16" cy="16" r="13" fill="{RED}" stroke="{BLACK}" stroke-width="1"/>'
            f'<path transform="translate(16 16)" fill="{WHITE}" d="{star_path(9, 4)}"/>')


def police_box():
    return (f'<circle cx="16" cy="16" r="13" fill="{WHITE}" stroke="{BLACK}" stroke-width="2"/>'
            f'<path d="M9 9 L23 23 M23 9 L9 23" stroke="{BLACK}" stroke-width="3"/>')


def factory():
    return (f'<path d="M3 27 V14 L10 18 V14 L17 18 V14 L24 18 V6 H28 V27 Z" fill="{GREY}" stroke="{BLACK}" '
            f'stroke-width="1.5"/>')


def power_station():
    return (f'<circle cx="16" cy="16" r="13" fill="{YELLOW}" stroke="{BLACK}" stroke-width="1.5"/>'
            f'<path d="M18 4 L9 18 H15 L13 28 L23 13 H17 Z" fill="{BLACK}"/>')


def chimney():
    return (f'<rect x="5" y="26" width="22" height="4" fill="{GREY}" stroke="{BLACK}" stroke-width="1"/>'
            f'<path d="M10 27 L12.5 10 H19.5 L22 27 Z" fill="{MAROON}" stroke="{BLACK}" stroke-width="1"/>'
            f'<path d="M12 15 H20 M11.3 20 H20.7" stroke="{WHITE}" stroke-width="1.5"/>'
            f'<circle cx="18" cy="6" r="4" fill="{SILVER}"/><circle cx="24" cy="4" r="3.5" fill="{SILVER}"/>')


def elderly_home():
    return (f'<path d="M3 15 L16 4 L29 15" fill="none" stroke="{BLACK}" stroke-width="2.5"/>'
            f'<rect x="7" y="14" width="18" height="14" fill="{WHITE}" stroke="{BLACK}" stroke-width="2"/>'
            f'<path d="M16 17 V26 M12 20 C12 24 20 24 20 20" fill="none" stroke="{BLACK}" stroke-width="2"/>')


def spring():
    return (f'<circle cx="16" cy="16" r="13" fill="{CYAN}" stroke="{NAVY}" stroke-width="1.5"/>'
            f'<path d="M16 7 C12 14 10 17 10 20 C10 24 13 26 16 26 C19 26 22 24 22 20 C22 17 20 14 16 7 Z" '
            f'fill="{BLUE}"/>')


def pass_mark():
    return (f'<path d="M2 26 L12 12 L16 17 L20 12 L30 26 Z" fill="{GREEN}" stroke="{BLACK}" stroke-width="1"/>'
            f'<path d="M16 4 V17" stroke="{BLACK}" stroke-width="2"/><path d="M16 4 L24 7 L16 10 Z" fill="{RED}"/>')


def one_way():
    return (f'<circle cx="16" cy="16" r="13" fill="{BLUE}" stroke="{WHITE}" stroke-width="1.5"/>'
            f'<path d="M6 14 H19 V9 L27 16 L19 23 V18 H6 Z" fill="{WHITE}"/>')


def no_entry():
    return (f'<circle cx="16" cy="16" r="13" fill="{RED}" stroke="{WHITE}" stroke-width="1.5"/>'
            f'<rect x="7" y="13" width="18" height="6" fill="{WHITE}"/>')


def stop_sign():
    return (f'<path d="M16 29 L3 5 H29 Z" fill="{RED}" stroke="{WHITE}" stroke-width="2"/>'
            f'<path d="M10 9 H22" stroke="{WHITE}" stroke-width="2.5"/>')


def star_path(outer, inner, points=5):
    import math
    coords = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        a = math.pi * i / points - math.pi / 2
        coords.append(f"{r * math.cos(a):.2f} {r * math.sin(a):.2f}")
    return "M" + " L".join(coords) + " Z"


def pin(colour):
    return (f'<path d="M16 30 C12 22 6 18 6 12 A10 10 0 0 1 26 12 C26 18 20 22 16 30 Z" fill="{colour}" '
            f'stroke="{BLACK}" stroke-width="1.5"/><circle cx="16" cy="12" r="4" fill="{WHITE}"/>')


def flag(colour):
    return (f'<path d="M8 3 V29" stroke="{BLACK}" stroke-width="2.5"/>'
            f'<path d="M9 4 H27 L22 10 L27 16 H9 Z" fill="{colour}" stroke="{BLACK}" stroke-width="1"/>')


def star(colour):
    return f'<path transform="translate(16 17)" fill="{colour}" stroke="{BLACK}" stroke-width="1.2" ' \
           f'd="{star_path(14, 6)}"/>'


def dot(colour):
    return f'<circle cx="16" cy="16" r="9" fill="{colour}" stroke="{BLACK}" stroke-width="1.5"/>'


def square(colour):
    return f'<rect x="7" y="7" width="18" height="18" fill="{colour}" stroke="{BLACK}" stroke-width="1.5"/>'


def diamond(colour):
    return f'<path d="M16 4 L28 16 L16 28 L4 16 Z" fill="{colour}" stroke="{BLACK}" stroke-width="1.5"/>'


def triangle(colour):
    return f'<path d="M16 4 L29 27 H3 Z" fill="{colour}" stroke="{BLACK}" stroke-width="1.5"/>'


def arrow(degrees):
    return (f'<circle cx="16" cy="16" r="14" fill="{WHITE}" stroke="{BLACK}" stroke-width="1"/>'
            f'<path transform="rotate({degrees} 16 16)" d="M16 4 L25 15 H19 V27 H13 V15 H7 Z" fill="{RED}"/>')


PIN_COLOURS = [("red", RED), ("blue", BLUE), ("green", GREEN), ("yellow", YELLOW), ("magenta", MAGENTA),
               ("cyan", CYAN), ("navy", NAVY), ("maroon", MAROON), ("purple", PURPLE), ("teal", TEAL),
               ("olive", OLIVE), ("grey", GREY), ("lime", LIME), ("silver", SILVER), ("black", BLACK),
               ("white", WHITE)]


# ---- The sheet's cells, in order ------------------------------------------------------------------

def cells():
    """(meaning, SVG of the 32 x 32 cell) for marks 0 to 255."""
    out = [
        ("point", tile("marker", RED)),
        ("place", f'<circle cx="16" cy="16" r="10" fill="{RED}" stroke="{BLACK}" stroke-width="1.5"/>'
                  f'<circle cx="16" cy="16" r="4" fill="{WHITE}"/>'),
        ("national road plate", national_road()),
        ("national road plate", national_road()),
        ("prefectural road plate", prefectural_road()),
        ("prefectural road plate", prefectural_road()),
        ("expressway interchange", interchange()),
        ("expressway junction", junction()),
        ("expressway service area", service_area()),
        ("expressway parking area", parking_area()),
        ("smart interchange", smart_interchange()),
        ("toll gate", tile("toll", TRANSPORT)),
        ("tunnel", tile("tunnel", TRANSPORT)),
        ("bridge", tile("bridge", TRANSPORT)),
        ("roadside rest area", tile("highway-rest-area", TRANSPORT)),
        ("traffic signal", traffic_signal()),
        ("railway station", tile("rail", TRANSPORT)),
        ("subway station", tile("rail-metro", TRANSPORT)),
        ("tram stop", tile("rail-light", TRANSPORT)),
        ("bus stop", tile("bus", TRANSPORT)),
        ("airport", tile("airport", TRANSPORT)),
        ("airfield", tile("airfield", TRANSPORT)),
        ("heliport", tile("heliport", TRANSPORT)),
        ("harbour", tile("harbor", TRANSPORT)),
        ("ferry terminal", tile("ferry-JP", TRANSPORT)),
        ("taxi stand", tile("taxi", TRANSPORT)),
        ("fuel stand", tile("fuel", TRANSPORT)),
        ("charging station", tile("charging-station", TRANSPORT)),
        ("parking", tile("parking", TRANSPORT)),
        ("parking garage", tile("parking-garage", TRANSPORT)),
        ("paid parking", tile("parking-paid", TRANSPORT)),
        ("car rental", tile("car-rental", TRANSPORT)),
        ("car repair", tile("car-repair", TRANSPORT)),
        ("car dealer", tile("car", TRANSPORT)),
        ("bicycle parking", tile("bicycle", TRANSPORT)),
        ("bicycle sharing", tile("bicycle-share", TRANSPORT)),
        ("ropeway", tile("aerialway", TRANSPORT)),
        ("level crossing", level_crossing()),
        ("city office", city_office()),
        ("town or village office", town_office()),
        ("prefectural office", prefectural_office()),
        ("capital", capital()),
        ("town hall", tile("town-hall", PUBLIC)),
        ("police station", tile("police-JP", PUBLIC)),
        ("police box", police_box()),
        ("fire station", tile("fire-station-JP", PUBLIC)),
        ("post office", tile("post-JP", PUBLIC)),
        ("embassy", tile("embassy", PUBLIC)),
        ("library", tile("library", PUBLIC)),
        ("school", tile("school-JP", PUBLIC)),
        ("university", tile("college-JP", BLUE)),
        ("ranger station", tile("ranger-station", PUBLIC)),
        ("radio tower", tile("communications-tower", PUBLIC)),
        ("home for the elderly", elderly_home()),
        ("hospital", tile("hospital-JP", HEALTH)),
        ("clinic", tile("doctor", HEALTH)),
        ("dentist", tile("dentist", HEALTH)),
        ("pharmacy", tile("pharmacy", HEALTH)),
        ("veterinary", tile("veterinary", HEALTH)),
        ("emergency telephone", tile("emergency-phone", HEALTH)),
        ("shrine", tile("religious-shinto", HERITAGE)),
        ("temple", tile("religious-buddhist", HERITAGE)),
        ("church", tile("religious-christian", HERITAGE)),
        ("synagogue", tile("religious-jewish", HERITAGE)),
        ("mosque", tile("religious-muslim", HERITAGE)),
        ("place of worship", tile("place-of-worship", HERITAGE)),
        ("castle", tile("castle-JP", HERITAGE)),
        ("monument", tile("monument-JP", HERITAGE)),
        ("historic site", tile("historic", HERITAGE)),
        ("cemetery", tile("cemetery-JP", HERITAGE)),
        ("landmark", tile("landmark-JP", HERITAGE)),
        ("lighthouse", tile("lighthouse-JP", HERITAGE)),
        ("museum", tile("museum", HERITAGE)),
        ("art gallery", tile("art-gallery", HERITAGE)),
        ("hot spring", tile("hot-spring", NATURE)),
        ("mountain", tile("mountain", NATURE)),
        ("summit", summit()),
        ("pass", pass_mark()),
        ("volcano", tile("volcano", NATURE)),
        ("waterfall", tile("waterfall", NATURE)),
        ("spring", spring()),
        ("viewpoint", tile("viewpoint", NATURE)),
        ("park", tile("park", NATURE)),
        ("garden", tile("garden", NATURE)),
        ("natural feature", tile("natural", NATURE)),
        ("wetland", tile("wetland", NATURE)),
        ("water", tile("water", NATURE)),
        ("beach", tile("beach", NATURE)),
        ("campsite", tile("campsite", NATURE)),
        ("picnic site", tile("picnic-site", NATURE)),
        ("dog park", tile("dog-park", NATURE)),
        ("farm", tile("farm", NATURE)),
        ("garden centre", tile("garden-centre", NATURE)),
        ("zoo", tile("zoo", LEISURE)),
        ("aquarium", tile("aquarium", LEISURE)),
        ("amusement park", tile("amusement-park", LEISURE)),
        ("attraction", tile("attraction", LEISURE)),
        ("stadium", tile("stadium", LEISURE)),
        ("golf course", tile("golf", LEISURE)),
        ("swimming pool", tile("swimming", LEISURE)),
        ("ski area", tile("skiing", LEISURE)),
        ("tennis court", tile("tennis", LEISURE)),
        ("baseball ground", tile("baseball", LEISURE)),
        ("football ground", tile("soccer", LEISURE)),
        ("basketball court", tile("basketball", LEISURE)),
        ("volleyball court", tile("volleyball", LEISURE)),
        ("table tennis", tile("table-tennis", LEISURE)),
        ("bowling alley", tile("bowling-alley", LEISURE)),
        ("fitness centre", tile("fitness-centre", LEISURE)),
        ("horse riding", tile("horse-riding", LEISURE)),
        ("racecourse", tile("racetrack-horse", LEISURE)),
        ("race track", tile("racetrack", LEISURE)),
        ("playground", tile("playground", LEISURE)),
        ("theatre", tile("theatre", LEISURE)),
        ("cinema", tile("cinema", LEISURE)),
        ("karaoke", tile("karaoke", LEISURE)),
        ("music venue", tile("music", LEISURE)),
        ("nightclub", tile("nightclub", LEISURE)),
        ("casino", tile("casino", LEISURE)),
        ("game centre", tile("gaming", LEISURE)),
        ("observation tower", tile("observation-tower", LEISURE)),
        ("hotel", tile("lodging", STAY)),
        ("shelter", tile("shelter", STAY)),
        ("restaurant", tile("restaurant", FOOD)),
        ("noodle shop", tile("restaurant-noodle", FOOD)),
        ("sushi", tile("restaurant-sushi", FOOD)),
        ("seafood restaurant", tile("restaurant-seafood", FOOD)),
        ("grill", tile("restaurant-bbq", FOOD)),
        ("pizza", tile("restaurant-pizza", FOOD)),
        ("fast food", tile("fast-food", FOOD)),
        ("cafe", tile("cafe", FOOD)),
        ("tea house", tile("teahouse", FOOD)),
        ("bar", tile("bar", FOOD)),
        ("beer hall", tile("beer", FOOD)),
        ("bakery", tile("bakery", FOOD)),
        ("confectionery", tile("confectionery", FOOD)),
        ("ice cream", tile("ice-cream", FOOD)),
        ("barbecue site", tile("bbq", FOOD)),
        ("drinking water", tile("drinking-water", FOOD)),
        ("shop", tile("shop", SHOP)),
        ("convenience store", tile("convenience", SHOP)),
        ("supermarket", tile("grocery", SHOP)),
        ("department store", tile("commercial", SHOP)),
        ("clothing store", tile("clothing-store", SHOP)),
        ("shoe store", tile("shoe", SHOP)),
        ("jewellery store", tile("jewelry-store", SHOP)),
        ("watch store", tile("watch", SHOP)),
        ("optician", tile("optician", SHOP)),
        ("florist", tile("florist", SHOP)),
        ("gift shop", tile("gift", SHOP)),
        ("hardware store", tile("hardware", SHOP)),
        ("furniture store", tile("furniture", SHOP)),
        ("paint store", tile("paint", SHOP)),
        ("liquor store", tile("alcohol-shop", SHOP)),
        ("mobile phone shop", tile("mobile-phone", SHOP)),
        ("travel agency", tile("suitcase", SHOP)),
        ("hairdresser", tile("hairdresser", SHOP)),
        ("laundry", tile("laundry", SHOP)),
        ("bank", tile("bank-JP", SERVICE)),
        ("information", tile("information", SERVICE)),
        ("telephone", tile("telephone", SERVICE)),
        ("toilet", tile("toilet", SERVICE)),
        ("barrier-free facility", tile("wheelchair", SERVICE)),
        ("waste basket", tile("waste-basket", SERVICE)),
        ("recycling", tile("recycling", SERVICE)),
        ("animal shelter", tile("animal-shelter", SERVICE)),
        ("building", tile("building", SERVICE)),
        ("residential area", tile("residential-community", SERVICE)),
        ("home", tile("home", SERVICE)),
        ("city", tile("city", SERVICE)),
        ("town", tile("town", SERVICE)),
        ("village", tile("village", SERVICE)),
        ("industrial area", tile("industry", SERVICE)),
        ("factory", factory()),
        ("power station", power_station()),
        ("chimney", chimney()),
        ("warehouse", tile("warehouse", SERVICE)),
        ("construction", tile("construction", SERVICE)),
        ("dam", tile("dam", SERVICE)),
        ("watermill", tile("watermill", SERVICE)),
        ("windmill", tile("windmill", SERVICE)),
        ("slipway", tile("slipway", TRANSPORT)),
        ("entrance", tile("entrance", TRANSPORT)),
        ("terminal", tile("terminal", TRANSPORT)),
        ("road accident", tile("road-accident", HEALTH)),
        ("caution", tile("caution", RED)),
        ("danger", tile("danger", RED)),
        ("one-way road", one_way()),
        ("no entry", no_entry()),
        ("stop", stop_sign()),
        ("triangulation point", triangulation_point()),
        ("benchmark", benchmark()),
        ("world", tile("globe", SERVICE)),
        ("favourite", tile("heart", RED)),
    ]
    for degrees, name in [(0, "north"), (45, "north-east"), (90, "east"), (135, "south-east"), (180, "south"),
                          (225, "south-west"), (270, "west"), (315, "north-west")]:
        out.append((f"arrow to the {name}", arrow(degrees)))
    families = [("pin", pin), ("flag", flag), ("star", star), ("dot", dot), ("square", square), ("diamond", diamond),
                ("triangle", triangle)]
    for family, draw in families:
        for colour_name, colour in PIN_COLOURS:
            if len(out) >= 256:
                break
            body = draw(colour)
            if colour == BLACK:
                # Black is what an image sheet leaves clear: a black mark keeps a grey outline.
                body = body.replace(f'stroke="{BLACK}"', f'stroke="{GREY}"')
            out.append((f"{colour_name} {family}", body))
    if len(out) != 256:
        raise ValueError(f"{len(out)} marks, not 256")
    return out


def stock_marks_svg():
    parts = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!-- Written by pictures/generate.py (gen_map.py): edit that, not this. -->',
             '<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">']
    for n, (meaning, body) in enumerate(cells()):
        parts.append(f'<g id="mark-{n}" transform="translate({n % 16 * 32} {n // 16 * 32})">'
                     f'<title>{n}: {meaning}</title>{body}</g>')
    parts.append('</svg>')
    return "\n".join(parts) + "\n"


# ---- Dither and pattern sheets (8 x 8 cells, ink black) -------------------------------------------

def bayer(x, y):
    t = 0
    for bit in range(3):
        xb, yb = (x >> bit) & 1, (y >> bit) & 1
        t |= (((xb ^ yb) << 1) | yb) << (2 * (2 - bit))
    return t


def clustered_ranks():
    # Two dots per cell on a diagonal screen, each growing from its centre outwards.
    def distance(i):
        x, y = i % 8, i // 8
        d1 = (x - 1.5) ** 2 + (y - 1.5) ** 2
        d2 = (x - 5.5) ** 2 + (y - 5.5) ** 2
        d3 = min((x - 1.5 - 8 * a) ** 2 + (y - 5.5 - 8 * b) ** 2 for a in (0, 1) for b in (-1, 0))
        d4 = min((x - 5.5 - 8 * a) ** 2 + (y - 1.5 - 8 * b) ** 2 for a in (-1, 0) for b in (0, 1))
        # The dots of the first pair fill before the gaps between them.
        return min(d1, d2), min(d3, d4)
    order = sorted(range(64), key=lambda i: (distance(i)[0] - distance(i)[1], i))
    ranks = [0] * 64
    for rank, i in enumerate(order):
        ranks[i] = rank
    return ranks


CLUSTERED = clustered_ranks()


SPREAD = [0, 4, 2, 6, 1, 5, 3, 7]


def line_threshold(x, y):
    # Horizontal lines: every eighth row first, then the rows between, each row filled spread out.
    return SPREAD[y % 8] * 8 + SPREAD[x]


def diagonal_threshold(x, y):
    # The same on the diagonals running down to the left.
    return SPREAD[(x + y) % 8] * 8 + SPREAD[x]


def dither_ink(kind, cell, x, y):
    level = cell * 65 // 256  # 0 .. 64 ink pixels
    threshold = [lambda: bayer(x, y), lambda: CLUSTERED[y * 8 + x], lambda: line_threshold(x, y),
                 lambda: diagonal_threshold(x, y)][kind]()
    return threshold < level


def hatch_ink(cell, x, y):
    return {2: y % 4 == 0,
            3: x % 4 == 0,
            4: (x - y + 8) % 4 == 0,
            5: (x + y) % 4 == 3,
            6: x % 4 == 0 or y % 4 == 0}.get(cell, (x - y + 8) % 4 == 0 or (x + y) % 4 == 3)


def pattern_ink(cell, x, y):
    if 2 <= cell <= 7:
        return hatch_ink(cell, x, y)
    family = (cell >> 4) & 7
    spacing = 2 if cell & 8 else 4
    phase = cell & 1
    if family == 0:
        return (y + phase) % spacing == 0
    if family == 1:
        return (x + phase) % spacing == 0
    if family == 2:
        return (x + y + phase) % spacing == 0
    if family == 3:
        return (x - y + 8 + phase) % spacing == 0
    if family == 4:
        return (x + phase) % spacing == 0 or (y + phase) % spacing == 0
    if family == 5:
        return (x + y) % spacing == 0 or (x - y + 8) % spacing == 0
    if family == 6:
        return (x + phase) % spacing == 0 and (y + phase) % spacing == 0
    half = spacing // 2
    return ((x // half) + (y // half) + phase) % 2 == 0


def cell_sheet_svg(ink, what):
    """A 128 x 128 sheet: each distinct cell drawn once as runs of ink, placed with <use>."""
    shapes, uses = {}, []
    for cell in range(256):
        rows = tuple(tuple(ink(cell, x, y) for x in range(8)) for y in range(8))
        if rows not in shapes:
            shapes[rows] = len(shapes)
        uses.append((cell, shapes[rows]))
    parts = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!-- Written by pictures/generate.py (gen_map.py): edit that, not this. -->',
             '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="128" '
             'height="128" viewBox="0 0 128 128">',
             f'<title>{what}</title>', '<defs>']
    for rows, number in shapes.items():
        runs = []
        for y, row in enumerate(rows):
            x = 0
            while x < 8:
                if row[x]:
                    start = x
                    while x < 8 and row[x]:
                        x += 1
                    runs.append(f"M{start} {y}h{x - start}v1h{start - x}z")
                else:
                    x += 1
        parts.append(f'<path id="c{number}" d="{"".join(runs) or "M0 0"}"/>')
    parts.append('</defs>')
    parts.append('<rect width="128" height="128" fill="#ffffff"/>')
    parts.append('<g fill="#000000">')
    for cell, number in uses:
        parts.append(f'<use xlink:href="#c{number}" x="{cell % 16 * 8}" y="{cell // 16 * 8}"/>')
    parts.append('</g></svg>')
    return "\n".join(parts) + "\n"


DITHERS = ["ordered dither", "clustered-dot dither", "line-screen dither", "diagonal-screen dither"]


def write(folder):
    (folder / "stock-marks.svg").write_text(stock_marks_svg())
    for kind, what in enumerate(DITHERS):
        (folder / f"dither-{kind}.svg").write_text(
            cell_sheet_svg(lambda cell, x, y, k=kind: dither_ink(k, cell, x, y), what))
    (folder / "patterns.svg").write_text(cell_sheet_svg(pattern_ink, "fill patterns"))
