#!/usr/bin/python3
"""Template-expression formatting throughput: the built-in Python formatter (parse, comment
map, format, print; through the test-only driver module) against CPython's ast.parse of the
same wrapped texts, side by side in one run.

Usage: bench/python_formatter_expressions_bench.py [BUILD_DIR]   (default: build)
The texts are every expression statement and call of 20 library modules, wrapped as template
expressions are: x((\\n...\\n)).
"""
import ast
import os
import pathlib
import sys

from _formatter_driver import best_of, load_driver

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    driver = load_driver(build)
    import test_python_formatter_corpus as corpus
    texts = [w for p in corpus._modules() for w in corpus.wrapped_expressions(p.read_text(encoding="utf-8"))]
    size = sum(len(t.encode()) for t in texts)
    ours = best_of(5, lambda: [driver.format_python(t) for t in texts])
    cpython = best_of(5, lambda: [ast.parse(t) for t in texts])
    print(f"{len(texts)} wrapped expressions, {size / 1e6:.2f} MB")
    print(f"format (ours):      {len(texts) / ours:12.0f} expressions/s  {size / ours / 1e6:7.2f} MB/s")
    print(f"ast.parse (CPython): {len(texts) / cpython:11.0f} expressions/s  {size / cpython / 1e6:7.2f} MB/s")
    print(f"ratio format/parse: {cpython / ours:.2f}x")


if __name__ == "__main__":
    main()
