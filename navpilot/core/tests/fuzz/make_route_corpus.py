#!/usr/bin/env python3
"""Copies the route file tests' files into route_corpus/ as route_file_fuzz's seeds (all small)."""
import os
import shutil

here = os.path.dirname(os.path.abspath(__file__))
data = os.path.join(here, "..", "data", "rml")
corpus = os.path.join(here, "route_corpus")
os.makedirs(corpus, exist_ok=True)
for name in sorted(os.listdir(data)):
    if name.endswith((".rml", ".xml")) and os.path.getsize(os.path.join(data, name)) <= 4096:
        shutil.copy(os.path.join(data, name), os.path.join(corpus, name))
