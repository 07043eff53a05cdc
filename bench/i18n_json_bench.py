"""Catalog JSON throughput beside Python's json module on the same text.

Generates a large compile request (many catalogs with multi-line Fluent sources, packages,
fallbacks and format profiles), times json.loads and compact json.dumps on it, runs
bench/i18n_json_bench.cpp (executable bench_i18n_json_bench) on the same text and prints
MB/s side by side with the ratios. Usage: python3 bench/i18n_json_bench.py [BUILD_DIR]
(default build-bench, a build configured with -DNUVRA_BENCH=ON, as scripts/bench does).
"""

import json
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def make_request(catalogs: int = 4000) -> str:
    locales = ["en", "de", "fr", "es", "pt-BR", "zh-Hant", "ar", "he"]
    packages = [
        {"name": f"pkg{i}", "source_locale": "en", "exports": [f"msg-{i}-{k}" for k in range(20)]}
        for i in range(200)
    ]
    entries = []
    for i in range(catalogs):
        lines = [f"# @param $count number Items in cart {i}"]
        for k in range(12):
            lines.append(f"msg-{i % 200}-{k} = Hello {{ $name }}, you have {{ NUMBER($count) }} items \u00e9\u4e2d \"q\"")
            lines.append(f"    .title = Tooltip\ttext {k}")
        entries.append({
            "path": f"pkg{i % 200}/{locales[i % len(locales)]}/messages-{i}.ftl",
            "package": f"pkg{i % 200}",
            "layer": "base" if i % 3 else "override",
            "precedence": (i % 7) - 3,
            "locale": locales[i % len(locales)],
            "source": "\n".join(lines) + "\n",
            "missing_param_type": ["ignore", "warning", "error"][i % 3],
        })
    request = {
        "schema_version": 1,
        "active_locales": locales,
        "fallbacks": {loc: ["en"] for loc in locales[1:]},
        "packages": packages,
        "catalogs": entries,
        "link_units": [],
        "formats": {
            "number": {f"n{i}": {"input": {"notation": "decimal"}} for i in range(50)},
            "date": {f"d{i}": {"length": "short", "input": {"mode": "segments", "two_digit_year_start": 1950}}
                     for i in range(50)},
        },
    }
    return json.dumps(request, ensure_ascii=False, separators=(",", ":"))


def best(runs, fn):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def main() -> None:
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-bench")
    text = make_request()
    data = text.encode("utf-8")
    mb = len(data) / 1e6
    loads = best(7, lambda: json.loads(text))
    value = json.loads(text)
    dumped = json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    dumps = best(7, lambda: json.dumps(value, ensure_ascii=False, separators=(",", ":")))

    subprocess.run(["ninja", "-C", build, "bench_i18n_json_bench"], check=True, capture_output=True)
    exe = os.path.join(build, "bench", "bench_i18n_json_bench")
    with tempfile.NamedTemporaryFile("wb", suffix=".json", delete=False) as f:
        f.write(data)
        path = f.name
    try:
        out = subprocess.run([exe, path], check=True, capture_output=True, text=True).stdout
    finally:
        os.unlink(path)
    native = dict(line.split() for line in out.splitlines())

    print(f"compile request: {mb:.1f} MB")
    print(f"{'':24}{'MB/s':>10}{'ratio':>10}")
    py_read = mb / loads
    py_write = len(dumped.encode('utf-8')) / 1e6 / dumps
    print(f"{'json.loads':24}{py_read:10.1f}{1.0:10.2f}")
    for name in ("read_compile_request", "read_value"):
        v = float(native[name])
        print(f"{name:24}{v:10.1f}{v / py_read:10.2f}")
    print(f"{'json.dumps (compact)':24}{py_write:10.1f}{1.0:10.2f}")
    v = float(native["write_value"])
    print(f"{'write_value':24}{v:10.1f}{v / py_write:10.2f}")
    same = int(native["written_bytes"]) == len(dumped.encode("utf-8"))
    print(f"written sizes equal: {same}")


if __name__ == "__main__":
    main()
