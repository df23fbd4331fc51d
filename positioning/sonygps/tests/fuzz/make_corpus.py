#!/usr/bin/env python3
"""Writes the IPS-5000 line fuzz corpus from the stream in ../data.

Each packet of the stream is a seed of its own (with its line feed), and so are the first packets
together, a packet cut short, a packet with damaged hemisphere and group bytes, and a line longer
than any packet, so that the fuzzer starts from every kind of packet and from the framing's edges.
Run from anywhere; it rewrites the corpus folder next to this script.
"""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
STREAMS = HERE.parent / "data"
CORPUS = HERE / "corpus"


def main():
    CORPUS.mkdir(exist_ok=True)
    for old in CORPUS.iterdir():
        old.unlink()
    for stream in sorted(STREAMS.glob("*.log")):
        packets = [l.rstrip("\n") + "\n" for l in stream.read_text(encoding="latin-1").splitlines(keepends=True)
                   if l.strip() and not l.startswith("#")]
        for i, packet in enumerate(packets):
            (CORPUS / f"{stream.stem}-{i:02d}").write_bytes(packet.encode("latin-1"))
        (CORPUS / f"{stream.stem}-first").write_bytes("".join(packets[:4]).encode("latin-1"))
        data = next(p for p in packets if p.startswith("SONY"))
        (CORPUS / f"{stream.stem}-cut").write_bytes(data[: len(data) // 2].encode("latin-1"))
        damaged = data[:19] + "x" + data[20:27] + "?" + data[28:63] + "~~~~~" + data[68:]
        (CORPUS / f"{stream.stem}-damaged").write_bytes(damaged.encode("latin-1"))
        (CORPUS / f"{stream.stem}-long").write_bytes((data.rstrip("\n") * 3 + "\n" + data).encode("latin-1"))


if __name__ == "__main__":
    main()
