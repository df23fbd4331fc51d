"""NavPilot's skin pictures, a day and a night set: the page backgrounds npbk11-14 and npbk21-24
(210 x 240), the frame of the satellite plot npbk121 and npbk221 (78 x 78) and the strip along the
top of the navigation pages npbk00 (210 x 24). The sample home writes them into the web folder's
"NavPilot" as pictures.

A background's bottom row is its fill colour exactly: the pages continue the picture downwards
with that colour.
"""

# The fill colours the skin table gives each background, as red, green, blue.
BACKGROUNDS = {
    "npbk11": (0x29, 0xA1, 0x29), "npbk12": (0xA0, 0xA0, 0xA0),
    "npbk13": (0xA6, 0x6A, 0x2C), "npbk14": (0xB2, 0xB2, 0x8E),
    "npbk21": (0x00, 0x75, 0x24), "npbk22": (0x1E, 0x2A, 0x63),
    "npbk23": (0x74, 0x4A, 0x00), "npbk24": (0x55, 0x55, 0x3A),
}
NIGHT = {"npbk21", "npbk22", "npbk23", "npbk24", "npbk221"}


def hexof(rgb):
    return "#%02x%02x%02x" % tuple(max(0, min(255, round(c))) for c in rgb)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def background(name, fill):
    # Day pictures start light, night pictures dark; both end in the fill colour. The upper part
    # carries faint streets, as a map seen through the page.
    top = mix(fill, (255, 255, 255), 0.7) if name not in NIGHT else mix(fill, (0, 0, 0), 0.65)
    ink = "#ffffff" if name not in NIGHT else "#000000"
    return f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 210 240">
  <defs>
    <linearGradient id="g" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="{hexof(top)}"/>
      <stop offset="0.5" stop-color="{hexof(mix(top, fill, 0.6))}"/>
      <stop offset="0.9" stop-color="{hexof(fill)}"/>
    </linearGradient>
  </defs>
  <rect width="210" height="240" fill="url(#g)"/>
  <g fill="none" stroke="{ink}" stroke-linecap="round" opacity="0.22">
    <path d="M-5 38c40 6 70-14 110-8s70 22 110 14" stroke-width="5"/>
    <path d="M62 -5c-6 40 8 70 2 110" stroke-width="3"/>
    <path d="M150 -5c4 30-10 60-4 100" stroke-width="3"/>
    <path d="M-5 92c50-10 90 8 130 0s60-14 90-8" stroke-width="2"/>
    <path d="M20 -5l18 120M110 20l70 60" stroke-width="1.5"/>
  </g>
</svg>
"""


def plot_frame(name):
    # A round bezel with the four points of the compass, the satellite plot sits inside it.
    night = name in NIGHT
    rim, dark, face, mark = (("#6b4a2a", "#2a1a0c", "#10161e", "#c89a5a") if night
                             else ("#c08040", "#603010", "#1d2a38", "#ffe2b0"))
    return f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 78 78">
  <defs>
    <linearGradient id="r" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="{rim}"/>
      <stop offset="1" stop-color="{dark}"/>
    </linearGradient>
  </defs>
  <rect width="78" height="78" fill="{dark}"/>
  <rect x="1" y="1" width="76" height="76" rx="9" fill="url(#r)"/>
  <rect width="78" height="1" fill="{rim}"/>
  <circle cx="39" cy="39" r="34" fill="{face}" stroke="{dark}" stroke-width="2"/>
  <circle cx="39" cy="39" r="22" fill="none" stroke="{mark}" stroke-width="0.8" opacity="0.6"/>
  <circle cx="39" cy="39" r="10" fill="none" stroke="{mark}" stroke-width="0.8" opacity="0.6"/>
  <path d="M39 6v8M39 64v8M6 39h8M64 39h8" stroke="{mark}" stroke-width="2"/>
  <path d="M39 1.5l3.5 5h-7z" fill="#d8342c"/>
</svg>
"""


def top_strip():
    # Repeated side by side along the page's top: only vertical change, so the copies meet.
    return """<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 210 24">
  <defs>
    <linearGradient id="s" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#b4bcc6"/>
      <stop offset="1" stop-color="#4a535e"/>
    </linearGradient>
  </defs>
  <rect width="210" height="24" fill="url(#s)"/>
  <rect width="210" height="1" fill="#e6eaef"/>
  <rect y="20" width="210" height="2" fill="#f2c14e"/>
  <rect y="22" width="210" height="2" fill="#2b323a"/>
</svg>
"""


def write(folder):
    for name, fill in BACKGROUNDS.items():
        (folder / f"{name}.svg").write_text(background(name, fill), encoding="utf-8")
    for name in ("npbk121", "npbk221"):
        (folder / f"{name}.svg").write_text(plot_frame(name), encoding="utf-8")
    (folder / "npbk00.svg").write_text(top_strip(), encoding="utf-8")
