#!/bin/sh
# Builds bench/js_parser_bench.cpp against a build dir's libraries and runs it over the
# JavaScript files shipped with the machine's Node.js/npm installation.
# Usage: bench/js_parser_bench.sh [BUILD_DIR]   (default: build-jsparser)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-jsparser}
ninja -C "$build" nuvra_js_parser >/dev/null
g++ -O2 -std=c++20 -I"$root/src" "$root/bench/js_parser_bench.cpp" \
  "$build/src/js_parser/libnuvra_js_parser.a" "$build/src/util/libnuvra_util.a" \
  $(pkg-config --libs icu-uc icu-i18n) -lutf8proc -lcrypto -o "$build/js_parser_bench"
npm_root=$(dirname "$(dirname "$(readlink -f "$(command -v npm)")")")
find "$npm_root" -type f \( -name '*.js' -o -name '*.mjs' -o -name '*.cjs' \) | sort | \
  xargs "$build/js_parser_bench"
