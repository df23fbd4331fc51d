#!/usr/bin/env python3
"""Writes the NMEA parser's fuzz seed corpus from the receiver captures beside the tests.

Each capture gives its first bursts (the sentences of one receiver second), each as it was
received, without checksums, and cut off in the middle of a line, so that the fuzzer starts
from whole cycles, checksum-less sentences and cut ones. Run from anywhere; it rewrites the
corpus folder next to this script.
"""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
CAPTURES = HERE.parent / "data" / "nmea"
CORPUS = HERE / "corpus"
BURSTS_PER_CAPTURE = 4
TIMED = {"GGA": 0, "RMC": 0, "ZDA": 0, "GLL": 4}


def sentence_time(line):
    if len(line) <= 7 or not line.startswith("$") or line[3:6] not in TIMED:
        return ""
    fields = line.split("*")[0].split(",")[1:]
    n = TIMED[line[3:6]]
    return fields[n] if n < len(fields) else ""


def bursts(text):
    out, current, current_time = [], [], ""
    for raw in text.splitlines():
        line = raw.rstrip("\r")
        if not line or line.startswith("#"):
            continue
        t = sentence_time(line)
        if t and current_time and t != current_time and current:
            out.append(current)
            current = []
        if t:
            current_time = t
        current.append(line)
    if current:
        out.append(current)
    return out


def main():
    CORPUS.mkdir(exist_ok=True)
    for old in CORPUS.iterdir():
        old.unlink()
    for capture in sorted(CAPTURES.glob("*.log")):
        text = capture.read_text(encoding="latin-1")
        for i, lines in enumerate(bursts(text)[:BURSTS_PER_CAPTURE]):
            whole = "".join(l + "\r\n" for l in lines)
            bare = "".join(l.split("*")[0] + "\r\n" for l in lines)
            cut = whole[: len(whole) * 2 // 3]
            for kind, data in (("whole", whole), ("bare", bare), ("cut", cut)):
                (CORPUS / f"{capture.stem}-{i}-{kind}").write_bytes(data.encode("latin-1"))


if __name__ == "__main__":
    main()
