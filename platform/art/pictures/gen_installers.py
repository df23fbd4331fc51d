"""The installers' busy animations: each frame one SVG, a sheet on its way between two pictures.

copy-<n>: a sheet goes from the disc over to the hard disk (copying data onto the computer);
remove-<n>: a sheet leaves the hard disk and drops into the waste bin (removing installed data).
"""

FRAMES = 8
WIDTH, HEIGHT = 160, 48

DISC = """<g transform="translate(24 24)">
  <circle r="19" fill="#c9d3df" stroke="#44546a" stroke-width="1.5"/>
  <path d="M0-19a19 19 0 0 1 16.5 9.5L0 0z" fill="#eef2f7"/>
  <path d="M0 19a19 19 0 0 1-16.5-9.5L0 0z" fill="#a4b2c2"/>
  <circle r="5" fill="#ffffff" stroke="#44546a" stroke-width="1.5"/>
</g>"""


def disk(x):
    return f"""<g transform="translate({x} 12)">
  <rect x="0.75" y="8.75" width="38.5" height="18.5" rx="3" fill="#b8c2ce" stroke="#44546a" stroke-width="1.5"/>
  <path d="M2 21.5h36" stroke="#8793a2" stroke-width="1.5"/>
  <circle cx="33" cy="15" r="2" fill="#3ab54a"/>
</g>"""


BIN = """<g transform="translate(124 6)">
  <path d="M4 10h28l-3 32h-22z" fill="#9aa6b4" stroke="#44546a" stroke-width="1.5" stroke-linejoin="round"/>
  <path d="M2 8.5h32" stroke="#44546a" stroke-width="2.5" stroke-linecap="round"/>
  <path d="M13 4.5h10" stroke="#44546a" stroke-width="2" stroke-linecap="round"/>
  <path d="M12 16l1 21M18 16v21M24 16l-1 21" stroke="#eef2f7" stroke-width="1.5"/>
</g>"""


def sheet(x, y, scale, turn):
    return f"""<g transform="translate({x:.1f} {y:.1f}) rotate({turn:.1f}) scale({scale:.2f})">
  <path d="M-7-9h10l4 4v14h-14z" fill="#ffffff" stroke="#3d4a5a" stroke-width="1.3" stroke-linejoin="round"/>
  <path d="M3-9v4h4" fill="none" stroke="#3d4a5a" stroke-width="1.1"/>
  <path d="M-4-3h7M-4 0h8M-4 3h8M-4 6h5" stroke="#1f6fb2" stroke-width="1.2"/>
</g>"""


def frame(parts):
    body = "\n".join(parts)
    return f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {WIDTH} {HEIGHT}">\n{body}\n</svg>\n'


def copy_frame(n):
    t = n / (FRAMES - 1)
    # An arc from the disc's edge over to the disk's top.
    x = 40 + (118 - 40) * t
    y = 24 - 14 * 4 * t * (1 - t)
    return frame([DISC, disk(104), sheet(x, y, 1.0, -20 + 40 * t)])


def remove_frame(n):
    t = n / (FRAMES - 1)
    # Up off the disk and down into the bin, smaller as it goes in.
    x = 40 + (142 - 40) * t
    y = 18 + 10 * t - 14 * 4 * t * (1 - t)
    return frame([disk(4), sheet(x, y, 1.0 - 0.35 * t, 15 + 60 * t), BIN])


def write(folder):
    for n in range(FRAMES):
        (folder / f"copy-{n + 1}.svg").write_text(copy_frame(n), encoding="utf-8")
        (folder / f"remove-{n + 1}.svg").write_text(remove_frame(n), encoding="utf-8")
