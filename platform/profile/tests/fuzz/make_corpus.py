#!/usr/bin/env python3
"""Writes the INI fuzz seed corpus: the files of the INI tests (the sample with quotes, bare keys,
comments and a section name followed by words; the hand-made file with a byte-order mark and CRLF
line ends; the Shift-JIS map file) and the files that once made a write and a read disagree
(names with blanks, mixed line ends, a last line without an end or cut after its return, the key
the entry adds already there in another case). Run from anywhere; it rewrites the corpus folder
next to this script."""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"

SEEDS = {
    "sample": b"; settings\ntop=outside any section\n[Torvek2 Preferences]\n  MapDisc =  /media/disc  \n"
              b"Quoted=\"  spaced  \"\nSingle='one'\nMismatched=\"abc'\nLone=\"\nEquation=a=b\nBare\n"
              b"; MapDisc=commented\nmapdisc=second spelling\nEmpty=\n\n[ MapShortcut ] trailing words\n"
              b"LLS=128000,450000,5000\n[Other]\nMapDisc=other section\n",
    "bom-crlf": b"\xEF\xBB\xBF; made by hand\r\n[A]\r\n; about k\r\nk = old \r\nz=1\r\n; end of A\r\n[B]\r\nk=b\r\n",
    "shift-jis": b"[\x92\x6e\x90\x7d]\r\n\x83\x41=first\r\n\x83\x61=second\r\n\x83\x5c=\x95\x5c\r\nraw=\xff\xfe\r\n",
    "numbers": b"[N]\nhex=0x1F\noct=0o17\nbin=-0b101\nbig=99999999999\ntail=12ab\nnone=ab\n",
    "blank-names": b"[ S ]\n  k  =1\n",
    "padded-write": b"[S]\nk=1\n",
    "mixed-ends": b"[S]\r\nk=1\n;c\r\n[T]\nx=0",
    "no-last-end": b"[S]\r\nj=0",
    "cut-after-return": b"[S]\nj=0\r",
    "lone-return-inside": b"[S]\nj=0\rk=1\n",
    "twice-the-section": b"[S]\nk=1\n[s]\nk=2\n",
    "section-with-bracket": b"[a]b]\nk=1\n",
    "empty-key": b"[S]\n=1\n k =2\n",
    "added-key-in-other-case": b"[s]\r\nfuzzadDed=1\r\n",
}


def main():
    CORPUS.mkdir(exist_ok=True)
    for old in CORPUS.iterdir():
        old.unlink()
    for name, data in SEEDS.items():
        (CORPUS / name).write_bytes(data)


if __name__ == "__main__":
    main()
