#!/bin/sh
# Runs bench/js_parser_bench.cpp (executable bench_js_parser_bench of the bench build) over
# the JavaScript files shipped with the machine's Node.js/npm installation.
# Usage: bench/js_parser_bench.sh [BUILD_DIR]   (default: build-bench, configured by
# scripts/bench with -DNUVRA_BENCH=ON)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
ninja -C "$build" bench_js_parser_bench >/dev/null
npm_root=$(dirname "$(dirname "$(readlink -f "$(command -v npm)")")")
find "$npm_root" -type f \( -name '*.js' -o -name '*.mjs' -o -name '*.cjs' \) | sort | \
  xargs "$build/bench/bench_js_parser_bench"
