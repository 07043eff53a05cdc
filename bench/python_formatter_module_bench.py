#!/usr/bin/python3
"""Whole-module formatting throughput: the built-in Python formatter (parse, comment map,
format, print; through the test-only driver module) against CPython's ast.parse followed by
ast.unparse of the same files, side by side in one run.

Usage: bench/python_formatter_module_bench.py [BUILD_DIR]   (default: build)
The files are 20 modules of the running interpreter's library, found by name at run time.
"""
import ast
import importlib.util
import os
import pathlib
import sys

from _formatter_driver import best_of, load_driver

ROOT = pathlib.Path(__file__).resolve().parent.parent

MODULES = (
    "argparse", "ast", "calendar", "configparser", "csv", "dataclasses", "datetime", "difflib",
    "enum", "fractions", "functools", "gettext", "inspect", "ipaddress", "pathlib", "pprint",
    "shlex", "string", "textwrap", "typing",
)


def library_texts():
    texts = []
    for name in MODULES:
        spec = importlib.util.find_spec(name)
        if spec is None or not spec.origin or not spec.origin.endswith(".py"):
            continue  # not in this interpreter's library as source
        texts.append((name, pathlib.Path(spec.origin).read_text(encoding="utf-8")))
    return texts


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    driver = load_driver(build)
    texts = library_texts()
    if not texts:
        sys.exit("none of the benchmark modules is in this interpreter's library")
    size = sum(len(text.encode()) for _, text in texts)
    ours = best_of(5, lambda: [driver.format_python(text) for _, text in texts])
    cpython = best_of(5, lambda: [ast.unparse(ast.parse(text)) for _, text in texts])
    print(f"{len(texts)} modules, {size / 1e6:.2f} MB")
    print(f"format (ours):                     {size / ours / 1e6:7.2f} MB/s")
    print(f"ast.parse + ast.unparse (CPython): {size / cpython / 1e6:7.2f} MB/s")
    print(f"ratio format / (parse + unparse):  {cpython / ours:7.2f}x")


if __name__ == "__main__":
    main()
