#!/usr/bin/env python3
"""Writes the generated families of the suite's pictures.

Each area that draws a family of similar pictures keeps a module gen_<area>.py beside this file with a
function write(folder) that writes its SVGs into pictures/<area>/. Run without arguments to write every
family, or name the areas to write.
"""
import importlib.util
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent


def main(areas):
    modules = sorted(HERE.glob("gen_*.py"))
    for path in modules:
        area = path.stem[len("gen_"):]
        if areas and area not in areas:
            continue
        spec = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        folder = HERE / area
        folder.mkdir(exist_ok=True)
        module.write(folder)
        print(f"{area}: written")


if __name__ == "__main__":
    main(set(sys.argv[1:]))
