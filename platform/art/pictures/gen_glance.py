"""Glance's pictures: the START button in its four states (58 x 22), the quick launch band's program
buttons and the quick search band's five images (16 x 16)."""
import sys
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from drawing import *  # noqa: E402,F403

FACE = "#d4d0c8"
HILIGHT = "#ffffff"
LIGHT = "#e8e6e2"
SHADOW = "#808080"
DARK = "#404040"


def emblem():
    """The suite's emblem, the globe with a spot pin, on the 16 grid."""
    return globe() + group(pin(RED), "translate(7 -1) scale(0.55)")


def start_button(state):
    """up, down, focused or disabled: a raised (or pressed) face, the emblem and the word."""
    down = state == "down"
    tl, br = (DARK, HILIGHT) if down else (HILIGHT, DARK)
    inner_tl, inner_br = (SHADOW, LIGHT) if down else (LIGHT, SHADOW)
    frame = (f'<rect width="58" height="22" fill="{FACE}"/>'
             f'<path d="M0.5 21.5V0.5H57.5" fill="none" stroke="{tl}"/>'
             f'<path d="M0.5 21.5H57.5V0.5" fill="none" stroke="{br}"/>'
             f'<path d="M1.5 20.5V1.5H56.5" fill="none" stroke="{inner_tl}"/>'
             f'<path d="M1.5 20.5H56.5V1.5" fill="none" stroke="{inner_br}"/>')
    shift = 1 if down else 0
    mark = group(emblem(), f"translate({4 + shift} {3 + shift})")
    word = (f'<text x="{21 + shift}" y="{15 + shift}" font-family="sans-serif" font-size="9.5" '
            f'font-weight="bold" fill="{{ink}}">START</text>')
    if state == "disabled":
        mark = f'<g opacity="0.35">{mark}</g>'
        body = (word.replace("{ink}", HILIGHT).replace('x="21"', 'x="22"').replace('y="15"', 'y="16"')
                + word.replace("{ink}", SHADOW))
    else:
        body = word.replace("{ink}", "#000000")
    focus = ('<rect x="3.5" y="3.5" width="51" height="15" fill="none" stroke="#000000" '
             'stroke-dasharray="1 1"/>' if state == "focused" else "")
    return svg(frame + mark + body + focus, 58, 22)


LAUNCH = {
    # Torvek, the map: the suite's emblem.
    "launch-torvek": emblem(),
    # NavPilot, car navigation: a heading arrow on a round screen.
    "launch-navpilot": (f'<circle cx="8" cy="8" r="6.5" fill="{GREEN}" stroke="{INK}"/>'
                        f'<path d="M8 3l3.5 9-3.5-2-3.5 2z" fill="{WHITE}" stroke="{INK}" stroke-width="0.6" '
                        f'stroke-linejoin="round"/>'),
    # Docsmith, documents: a sheet with a pen writing on it.
    "launch-docsmith": sheet() + (f'<path d="M8 14.5l.5-2.5 6-6 2 2-6 6z" fill="{ORANGE_LIGHT}" stroke="{INK}" '
                                  f'stroke-linejoin="round"/>'),
    # FormCrafter, forms: a sheet with the boxes of its fields.
    "launch-formcrafter": (f'<path d="M3.5 1.5h9v13h-9z" fill="{PAPER}" stroke="{INK}"/>'
                           + "".join(f'<rect x="5.5" y="{y}.5" width="5" height="2" fill="{WHITE}" stroke="{BLUE}"/>'
                                     for y in (3, 7, 11))),
    # ChartSetup, maps from a disc: a disc with a folded map before it.
    "launch-chartsetup": (f'<circle cx="9" cy="7" r="6.5" fill="{GREY_LIGHT}" stroke="{GREY_DARK}"/>'
                          f'<circle cx="9" cy="7" r="1.5" fill="{WHITE}" stroke="{GREY_DARK}"/>'
                          f'<path d="M9 2a5 5 0 0 1 5 5" fill="none" stroke="{WHITE}"/>'
                          f'<path d="M1.5 9.5l2.5-1 3 1 2.5-1v6l-2.5 1-3-1-2.5 1z" fill="#e8f0d8" stroke="{GREEN}" '
                          f'stroke-linejoin="round"/>'),
    # ContentSetup, spot data from a disc: a disc with a spot pin before it.
    "launch-contentsetup": (f'<circle cx="9" cy="7" r="6.5" fill="{GREY_LIGHT}" stroke="{GREY_DARK}"/>'
                            f'<circle cx="9" cy="7" r="1.5" fill="{WHITE}" stroke="{GREY_DARK}"/>'
                            f'<path d="M9 2a5 5 0 0 1 5 5" fill="none" stroke="{WHITE}"/>'
                            + group(pin(RED), "translate(0 5) scale(0.65)")),
    # ChartSetupCE, maps for cameras and handhelds: a camera.
    "launch-chartsetupce": (f'<path d="M5.5 3.5h5l1 1.5h3v8.5h-13V5h3z" fill="{GREY}" stroke="{INK}" '
                            f'stroke-linejoin="round"/>'
                            f'<circle cx="8" cy="9" r="3" fill="{BLUE_DARK}" stroke="{WHITE}"/>'
                            f'<circle cx="7.2" cy="8.2" r="0.8" fill="{BLUE_LIGHT}"/>'),
    # DevSync, the car navigation device: a handheld with the two arrows of a sync.
    "launch-devsync": (f'<rect x="1.5" y="2.5" width="8" height="12" rx="1" fill="{GREY_LIGHT}" stroke="{INK}"/>'
                       f'<rect x="2.5" y="3.5" width="6" height="7" fill="{BLUE_LIGHT}"/>'
                       f'<path d="M11 6.5a3 3 0 0 1 4 2.5M15 10.5a3 3 0 0 1-4-.5" fill="none" stroke="{GREEN}" '
                       f'stroke-width="1.3"/>'
                       f'<path d="M14 7.5l1.5 2 1-2.2z" fill="{GREEN}"/><path d="M12 11l-1.8-1.3 .2 2.3z" fill="{GREEN}"/>'),
}

SEARCH = {
    # 0: where to search (the target list): spot names in a list.
    "search-target": (f'<rect x="1.5" y="2.5" width="13" height="11" fill="{WHITE}" stroke="{INK}"/>'
                      + "".join(f'<circle cx="4" cy="{y}" r="1.2" fill="{RED}"/><path d="M6 {y}.5h6.5" '
                                f'stroke="{GREY}"/>' for y in (5, 8, 11))),
    # 1: what to search for (the text box): a field with its caret.
    "search-text": (f'<rect x="0.5" y="4.5" width="15" height="7" fill="{WHITE}" stroke="{INK}"/>'
                    f'<path d="M3 6.5h2M4 6.5v3M3 9.5h2" stroke="{INK}"/>'
                    f'<path d="M7 8h6" stroke="{GREY}" stroke-dasharray="1 1"/>'),
    # 2: search now.
    "search-run": magnifier(),
    # 3: the search's settings: the magnifier over sliders.
    "search-options": (f'<path d="M1 13.5h14" stroke="{GREY_DARK}" stroke-width="1.5" stroke-linecap="round"/>'
                       f'<rect x="10.5" y="11" width="3" height="5" rx="1" fill="{ORANGE_LIGHT}" stroke="{BROWN}"/>'
                       + magnifier(0, 0, 0.75)),
    # 4: the search's results: found spots in a list window.
    "search-results": (f'<rect x="0.5" y="1.5" width="15" height="13" fill="{WHITE}" stroke="{INK}"/>'
                       f'<path d="M1 2h14v2.5h-14z" fill="{BLUE}"/>'
                       + "".join(f'<circle cx="3.5" cy="{y}" r="1.2" fill="{RED}"/><path d="M5.5 {y + 0.5}h8" '
                                 f'stroke="{GREY}"/>' for y in (7, 9.5, 12))),
}


def write(folder):
    for state in ("up", "down", "focused", "disabled"):
        save(folder, f"start-{state}", start_button(state))
    for name, body in {**LAUNCH, **SEARCH}.items():
        save(folder, name, svg(body))
