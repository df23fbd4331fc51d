#!/usr/bin/env python3
"""Writes the endpoint frame fuzz corpus: a first byte choosing the endpoint (0 Torvek, 1 NavPilot,
2 ChartSetupCE, 3 Glance), then what a client sends. Frames of every kind as the programs send
them, several in a row, and frames cut short, too long, of unknown kind or with a length that does
not fit their kind. Run from anywhere; it rewrites the corpus folder next to this script.
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"
POSITION = b"Quarrow:Torvek:Glance:NotifyPosition"
LINK = b"tk://torvek/map/pos?longitude=E139.45.30.5&latitude=N35.40.12.0&realscale=25000"


def frame(kind, body):
    return struct.pack("<I", 1 + len(body)) + bytes([kind]) + body


def show():
    return frame(1, b"")


def copy_data(data, dw=0):
    return frame(2, struct.pack("<I", dw) + data)


def execute(command):
    return frame(3, command)


def registered(name, w, l):
    return frame(4, struct.pack("<II", w, l) + name)


SEEDS = {
    "torvek-show": (0, show()),
    "torvek-link": (0, copy_data(LINK)),
    "torvek-open": (0, execute('[open("/home/user/地図/a b.dbm")]'.encode())),
    "torvek-open-then-show": (0, execute(b'[open("/tmp/x.lls")]') + show()),
    "navpilot-link": (1, copy_data(b"tk://torvek/card?Type=1&Record=42", 7)),
    "navpilot-cut": (1, copy_data(LINK)[:40]),
    "chartsetupce-links": (2, copy_data(LINK) + copy_data(b"tk:other") + show()),
    "chartsetupce-too-large": (2, struct.pack("<I", 0x7FFFFFFF) + b"\x02"),
    "glance-position": (3, registered(POSITION, 128441651, 32778675)),
    "glance-other-name": (3, registered(b"Quarrow:Other", 1, 2) + registered(POSITION, 3, 4)),
    "glance-unknown-kind": (3, show() + frame(9, b"xyz") + show()),
    "glance-show-too-long": (3, struct.pack("<I", 2) + b"\x01\x00"),
    "torvek-empty-length": (0, struct.pack("<I", 0) + b"\x01"),
    "navpilot-registered-short": (1, frame(4, struct.pack("<II", 1, 2))),
}


def main():
    CORPUS.mkdir(exist_ok=True)
    for old in CORPUS.iterdir():
        old.unlink()
    for name, (endpoint, data) in SEEDS.items():
        (CORPUS / name).write_bytes(bytes([endpoint]) + data)


if __name__ == "__main__":
    main()
