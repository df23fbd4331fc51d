#!/usr/bin/env python3
"""Writes lls_fuzz's seeds into corpus/: map shortcuts as the suite writes them (one line ends,
Shift-JIS text in other sections), as other editors leave them (CR LF, blanks, a BOM, the key in
another case, the section twice), and damaged ones (fields missing or not numbers, numbers past 32
bits, no section, an empty file)."""
import os

here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, "corpus")
os.makedirs(corpus, exist_ok=True)

seeds = {
    "suite": b"[MapShortcut]\nLLS=128160000,500966400,50000\n",
    "crlf-and-blanks": b"\r\n[ MapShortcut ]\r\n  LLS = 128160000 , 500966400 , 6250 \r\n",
    "bom-other-case": b"\xef\xbb\xbf[mapshortcut]\nlls=-1,-2,-3\n",
    "other-sections": b"[InternetShortcut]\nURL=tk://map?pos=E139.45.0.0N35.40.0.0\n[MapShortcut]\nLLS=1,2,3\n"
                      b"[\x93\x8c\x8b\x9e]\nName=\x93\x8c\x8b\x9e\x89\x77\n",
    "section-twice": b"[MapShortcut]\nLLS=1,2,3\n[MapShortcut]\nLLS=4,5,6\n",
    "two-fields": b"[MapShortcut]\nLLS=1,2\n",
    "not-numbers": b"[MapShortcut]\nLLS=north,2,3\n",
    "past-32-bits": b"[MapShortcut]\nLLS=99999999999,-99999999999,+2147483648\n",
    "no-section": b"LLS=1,2,3\n",
    "comment-and-semicolon": b"; saved by hand\n[MapShortcut]\n;LLS=9,9,9\nLLS=1,,3\n",
    "empty": b"",
    "no-line-end": b"[MapShortcut]\nLLS=12,34,56",
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
