#!/usr/bin/env python3
"""Writes the registry store fuzz seed corpus: the store files of the registry tests (a written
store with every value form, the hand-edited file, each damaged file) and keys at the depth limit
and one past it. Seeds stay small (4 KB at most) so a run reaches depth quickly; the far deeper
keys that once overflowed the stack are registry_test.cpp's cases. Run from anywhere; it rewrites
the corpus folder next to this script."""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"
HEADER = "TORVEK-REGISTRY 1\n"


def store(body):
    return HEADER + body + "END\n"


def chain(levels):
    return "Software" + "\\k" * (levels - 1)


SEEDS = {
    "written": store(
        "; Registry store of the Torvek suite. Keys in [brackets], values as \"name\"=type:data.\n"
        "[Software]\n[Software\\Maker]\n[Software\\Maker\\App]\n"
        "@=sz:\"default\"\n"
        "\"Count\"=dword:0000002a\n"
        "\"Path\"=expand_sz:\"%HOME%\\\\maps\"\n"
        "\"List\"=multi_sz:\"a\",\"b \\\"quoted\\\"\"\n"
        "\"Empty list\"=multi_sz:\n"
        "\"Blob\"=hex:01,ff,00\n"
        "\"Odd\"=hex(11):00,01\n"
        "\"Ctl\\x01\\n\\t\"=sz:\"\\r\\x7f\"\n"
        "[Software\\Maker\\%5Bodd%25%5C]\n"),
    "hand-edited": "TORVEK-REGISTRY 1\r\n; installed maps\r\n\r\n"
                   "[SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Map_0]\r\n"
                   "\"Type\"=dword:1\r\n\"Path\"=sz:\"/media/disc\"\r\n\"Path\"=sz:\"/media/disc2\"\r\n"
                   "[a%5Bb%25]\nEND\r\n",
    "root-values": store("[]\n\"top\"=dword:1\n"),
    "empty": store(""),
    "damaged-empty-file": "",
    "damaged-no-header": "[Software]\nEND\n",
    "damaged-cut-short": HEADER + "[Software]\n\"a\"=dword:1\n",
    "damaged-cut-in-line": HEADER + "[Software]\n\"a\"=sz:\"abc",
    "damaged-value-before-key": store("\"a\"=dword:1\n"),
    "damaged-unknown-type": store("[S]\n\"a\"=qword:1\n"),
    "damaged-bad-escape": store("[S]\n\"a\\q\"=dword:1\n"),
    "damaged-bad-hex": store("[S]\n\"a\"=hex:0g\n"),
    "damaged-long-dword": store("[S]\n\"a\"=dword:123456789\n"),
    "damaged-key-escape": store("[S%4]\n"),
    "damaged-empty-key-name": store("[S\\\\T]\n"),
    "damaged-garbage-line": store("[S]\nhello\n"),
    "damaged-text-after-end": HEADER + "[S]\nEND\n[T]\n",
    "damaged-binary-noise": HEADER + "\x00\x01\x02",
    "deep-512": store("[" + chain(512) + "]\n\"v\"=dword:1\n"),
    "deep-513": store("[" + chain(513) + "]\n"),
}


def main():
    CORPUS.mkdir(exist_ok=True)
    for old in CORPUS.iterdir():
        old.unlink()
    for name, text in SEEDS.items():
        (CORPUS / name).write_bytes(text.encode("latin-1"))


if __name__ == "__main__":
    main()
