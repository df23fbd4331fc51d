#!/usr/bin/env python3
"""Writes the selection search fuzz corpus: texts a user may select and search with a hot key.
Names, readings, phone numbers, addresses and postcodes of the entry's databases, LIKE and GLOB
wildcards, quotes, full-width and half-width forms, a zero character, and a text longer than any
name. Run from anywhere; it rewrites the corpus folder next to this script.
"""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"

SEEDS = {
    "name": "東京駅",
    "name-prefix": "有楽",
    "reading": "トウキョウ",
    "reading-half-width": "ﾄｳｷｮｳ",
    "phone": "0312345670",
    "phone-hyphens": "03-1234-5679",
    "address": "東京都千代田区丸の内",
    "postcode": "1000005",
    "postcode-full-width": "１００－０００５",
    "percent": "O'Hara 100%",
    "like-wildcards": "%_%",
    "glob-wildcards": "*[a]?",
    "quotes": "'\";--",
    "escape": "\\%\\_",
    "zero": "東京\0駅",
    "spaces": "  東京 駅\t\n",
    "long": "丸の内" * 200,
}


def main():
    CORPUS.mkdir(exist_ok=True)
    for old in CORPUS.iterdir():
        old.unlink()
    for name, text in SEEDS.items():
        (CORPUS / name).write_bytes(text.encode("utf-8"))


if __name__ == "__main__":
    main()
