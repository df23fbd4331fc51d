#!/usr/bin/env python3
"""Writes the PCGPS burst fuzz corpus from the card streams in ../data.

Each stream gives its first bursts (one "$GPEPSON" sentence and those after it), each whole, without
checksums and cut off in the middle of a line, and the whole stream once, so that the fuzzer starts
from the card's own sentences, checksum-less ones and cut ones. Run from anywhere; it rewrites the
corpus folder next to this script.
"""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
STREAMS = HERE.parent / "data"
CORPUS = HERE / "corpus"
BURSTS_PER_STREAM = 4


def lines_of(text):
    return [l.rstrip("\r") for l in text.splitlines() if l.strip() and not l.startswith("#")]


def bursts(lines):
    out = []
    for line in lines:
        if line.startswith("$GPEPSON") or not out:
            out.append([])
        out[-1].append(line)
    return out


def main():
    CORPUS.mkdir(exist_ok=True)
    for old in CORPUS.iterdir():
        old.unlink()
    for stream in sorted(STREAMS.glob("*.log")):
        lines = lines_of(stream.read_text(encoding="latin-1"))
        whole_stream = "".join(l + "\r\n" for l in lines).encode("latin-1")
        if len(whole_stream) <= 4096:
            (CORPUS / f"{stream.stem}-stream").write_bytes(whole_stream)
        for i, burst in enumerate(bursts(lines)[:BURSTS_PER_STREAM]):
            whole = "".join(l + "\r\n" for l in burst)
            bare = "".join(l.split("*")[0] + "\r\n" for l in burst)
            cut = whole[: len(whole) * 2 // 3]
            for kind, data in (("whole", whole), ("bare", bare), ("cut", cut)):
                (CORPUS / f"{stream.stem}-{i}-{kind}").write_bytes(data.encode("latin-1"))


if __name__ == "__main__":
    main()
