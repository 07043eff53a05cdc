#!/usr/bin/python3
"""Module parsing throughput: our parser (tokenize + parse, C++) against CPython's
ast.parse on every stdlib file under /usr/lib/python3.11 that CPython compiles, in one run.

Usage: bench/python_parser_module_bench.py [BUILD_DIR]   (default: build-bench)
Runs BUILD_DIR/bench/bench_python_parser_module_bench (building it when BUILD_DIR has the
target) and prints MB/s for both and their ratio.
"""
import ast
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STDLIB = "/usr/lib/python3.11"


def stdlib_sources():
    out = []
    for dirpath, dirnames, filenames in os.walk(STDLIB):
        dirnames.sort()
        if "site-packages" in dirpath or "dist-packages" in dirpath:
            continue
        for name in sorted(filenames):
            if name.endswith(".py"):
                path = os.path.join(dirpath, name)
                with open(path, "rb") as f:
                    data = f.read()
                try:
                    ast.parse(data)
                except (SyntaxError, ValueError):
                    continue
                out.append((path, data))
    return out


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-bench")
    exe = os.path.join(build, "bench", "bench_python_parser_module_bench")
    subprocess.run(["ninja", "-C", build, "bench_python_parser_module_bench"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sources = stdlib_sources()
    total = sum(len(d) for _, d in sources)
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        for _, data in sources:
            ast.parse(data)
        best = min(best, time.perf_counter() - start)
    cpython = total / best / 1e6
    print("CPython ast.parse: %d files, %d bytes, %.3f s, %.1f MB/s" % (len(sources), total, best, cpython))
    result = subprocess.run([exe], input="\n".join(p for p, _ in sources).encode(), capture_output=True,
                            check=True).stdout.decode()
    print(result.strip())
    ours = float(re.search(r"([\d.]+) MB/s", result).group(1))
    print("ratio ours / CPython: %.1fx" % (ours / cpython))


if __name__ == "__main__":
    main()
