#!/usr/bin/python3
"""Expression parsing throughput: our parser (tokenize + parse, C++) against CPython's
ast.parse(mode="eval") on the same stdlib expressions, in one run.

Usage: bench/python_parser_bench.py [BUILD_DIR]   (default: build-pyparser)
Builds bench/python_parser_expression.cpp against BUILD_DIR's libraries, makes the corpus with
tools/gen_python_oracle.py --all, and prints MB/s for both and their ratio.
"""
import ast
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-pyparser")
    subprocess.run(["ninja", "-C", build, "nuvra_python_parser"], check=True, stdout=subprocess.DEVNULL)
    exe = os.path.join(build, "python_parser_bench")
    libs = subprocess.run(["pkg-config", "--libs", "icu-uc", "icu-i18n"], check=True, capture_output=True,
                          text=True).stdout.split()
    subprocess.run(["g++", "-O2", "-std=c++20", "-I" + os.path.join(ROOT, "src"),
                    os.path.join(ROOT, "bench", "python_parser_expression.cpp"),
                    os.path.join(build, "src", "python_parser", "libnuvra_python_parser.a"),
                    os.path.join(build, "src", "util", "libnuvra_util.a")] + libs +
                   ["-lutf8proc", "-lcrypto", "-o", exe], check=True)
    corpus = os.path.join(tempfile.gettempdir(), "python_parser_bench_corpus.txt")
    subprocess.run([sys.executable, os.path.join(ROOT, "tools", "gen_python_oracle.py"), "--all", corpus,
                    "--generated", "0"],
                   check=True, stdout=subprocess.DEVNULL)
    sources = []
    with open(corpus, encoding="utf-8") as f:
        for line in f:
            text = line.split("\t", 1)[0]
            out, i = [], 0
            while i < len(text):
                if text[i] == "\\" and i + 1 < len(text):
                    c = text[i + 1]
                    out.append({"n": "\n", "t": "\t", "r": "\r"}.get(c, c))
                    i += 2
                else:
                    out.append(text[i])
                    i += 1
            sources.append("".join(out))
    size = sum(len(s.encode()) for s in sources)
    best = 1e30
    for _ in range(3):
        start = time.perf_counter()
        for s in sources:
            ast.parse(s, mode="eval")
        best = min(best, time.perf_counter() - start)
    cpython = size / best / 1e6
    ours_line = subprocess.run([exe, corpus], check=True, capture_output=True, text=True).stdout.split()
    ours = float(ours_line[1])
    print("expressions: %d (%.1f MB), rejected by ours: %s" % (len(sources), size / 1e6, ours_line[3]))
    print("CPython ast.parse  %8.2f MB/s" % cpython)
    print("our parser         %8.2f MB/s" % ours)
    print("ratio              %8.1fx" % (ours / cpython))


if __name__ == "__main__":
    main()
