"""Compiled catalog calls from Python beside their native floors, in one run.

format_number: CompiledCatalog.format_number calls/s from Python on a fixed set of values,
beside a cached ICU number formatter called from C++ on the same values and our own native
format_number_with_profile (bench/i18n_catalog_bench.cpp, executable
bench_i18n_catalog_bench), and beside PyICU's cached formatter when PyICU is installed.

format: CompiledCatalog.format calls/s for a plain message with two text arguments, beside
resolve_message_output of the same compiled output from C++ (the C++ side loads the very
compile result that Python produced) and beside Python's own str.format of the same
sentence. When the catalog cannot be compiled yet, this part prints "skipped: <reason>" and
the C++ side resolves a hand-written compile result instead.

format_unit: CompiledCatalog.format_unit calls/s from Python for a fixed set of positive
amounts in en (short) and ar-SA (long, where 1 and 2 are words without a number), and for
the same amounts negated in ar-SA.

Ratios are over the first line of each table. Usage: python3 bench/i18n_catalog_bench.py
[BUILD_DIR] (default build-bench, configured with -DNUVRA_BENCH=ON, as scripts/bench does).
"""

import json
import os
import subprocess
import sys
import tempfile
import time

from nuvra_core._native import i18n

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VALUES = ["1234567.891", "1.50", "-42", "0.001", "98765.4321", "3", "0", "-0.75"]
SOURCE = (
    "# @param {str} $name\n"
    "# @param {str} $what\n"
    "greeting = Hello, { $name }! You have { $what } waiting.\n"
)
ARGS = {"name": {"type": "str", "value": "Ann"}, "what": {"type": "str", "value": "three new messages"}}
CALLS = 200_000
ITEMS = (VALUES * (CALLS // len(VALUES) + 1))[:CALLS]
UNIT_VALUES = ["1", "2", "3", "12.5", "100", "0.001", "1234567.891", "98765.4321"]


def request(with_message: bool) -> str:
    source = SOURCE if with_message else "-brand = Nuvra\n"
    return json.dumps({
        "schema_version": 1,
        "active_locales": ["en"],
        "packages": [{"name": "app", "source_locale": "en", "exports": []}],
        "catalogs": [{"path": "app/en.ftl", "package": "app", "layer": "base", "locale": "en",
                      "precedence": 0, "source": source}],
        "formats": {"number": {"plain": {}}, "unit": {"short": {"width": "short"}, "long": {"width": "long"}}},
    })


def best_calls_per_second(loop, runs: int = 5) -> float:
    """Best of `runs` runs of `loop`, which makes CALLS calls."""
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        loop()
        best = min(best, time.perf_counter() - start)
    return CALLS / best


def format_numbers(fn, locale, profile) -> float:
    def loop():
        for value in ITEMS:
            fn(locale, profile, value)
    return best_calls_per_second(loop)


def format_units(fn, locale, profile, values) -> float:
    items = (values * (CALLS // len(values) + 1))[:CALLS]

    def loop():
        for value in items:
            fn(locale, profile, value, "kilometer")
    return best_calls_per_second(loop)


def format_values(fn) -> float:
    def loop():
        for value in ITEMS:
            fn(value)
    return best_calls_per_second(loop)


def format_messages(fn, locale, message_id, args_json) -> float:
    def loop():
        for _ in range(CALLS):
            fn(locale, message_id, args_json)
    return best_calls_per_second(loop)


def format_strings(template, name, what) -> float:
    fn = template.format

    def loop():
        for _ in range(CALLS):
            fn(name=name, what=what)
    return best_calls_per_second(loop)


def pyicu_formatter():
    """PyICU's number formatter for en, built once, as (callable, None); (None, reason)
    without a usable PyICU. Its results are PyICU strings, not converted to str."""
    try:
        import icu  # noqa: PLC0415 (optional)
    except ImportError as exc:
        return None, f"PyICU is not installed ({exc})"
    candidates = [
        lambda: icu.NumberFormatter.withLocale(icu.Locale("en")).formatDecimal,
        # PyICU 2.10 (Debian 12) takes the decimal text as bytes only.
        lambda: (lambda decimal: lambda value: decimal(value.encode()))(
            icu.NumberFormatter.withLocale(icu.Locale("en")).formatDecimal),
        lambda: icu.NumberFormat.createInstance(icu.Locale("en")).format,  # older PyICU: takes numbers
    ]
    failure = None
    for make in candidates:
        try:
            fn = make()
            fn(VALUES[0])
            return fn, None
        except Exception as exc:  # noqa: BLE001 (any failure means: try the next one)
            failure = failure or exc
    return None, f"PyICU has no usable number formatter ({failure})"


def table(title: str, rows) -> None:
    print(title)
    print(f"  {'':40}{'calls/s':>12}{'ratio':>8}")
    base = None
    for name, value in rows:
        if isinstance(value, str):
            print(f"  {name:40}  {value}")
            continue
        base = base or value
        print(f"  {name:40}{value:12,.0f}{value / base:8.2f}")


def main() -> None:
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-bench")
    compiler = i18n.CatalogCompiler()
    skipped = None
    args_json = json.dumps(ARGS, separators=(",", ":"))
    try:
        catalog = compiler.compile(request(with_message=True))
        expected = "Hello, \u2068Ann\u2069! You have \u2068three new messages\u2069 waiting."
        if catalog.format("en", "greeting", args_json) != expected:
            skipped = f"unexpected text {catalog.format('en', 'greeting', args_json)!r}"
    except i18n.I18nCompileError as exc:
        skipped = f"the catalog does not compile yet ({exc.code}: {exc})"
        catalog = compiler.compile(request(with_message=False))

    subprocess.run(["ninja", "-C", build, "bench_i18n_catalog_bench"], check=True, capture_output=True)
    exe = os.path.join(build, "bench", "bench_i18n_catalog_bench")
    command = [exe, "--args", args_json, *VALUES]
    path = None
    if skipped is None:
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False, encoding="utf-8") as f:
            f.write(catalog.artifact_json())
            path = f.name
        command[1:1] = ["--artifact", path]
    try:
        out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    finally:
        if path:
            os.unlink(path)
    native = {name: float(v) for name, v in (line.split() for line in out.splitlines())}

    for value in VALUES:  # every value formats, before anything is timed
        catalog.format_number("en", "plain", value)
    rows = [
        ("ICU cached formatter (C++)", native["icu_cached_formatDecimal"]),
        ("format_number_with_profile (C++)", native["format_number_with_profile"]),
        ("CompiledCatalog.format_number (Python)", format_numbers(catalog.format_number, "en", "plain")),
    ]
    pyicu, reason = pyicu_formatter()
    rows.append(("PyICU cached formatter (Python)",
                 format_values(pyicu) if pyicu else f"skipped: {reason}"))
    table(f"format_number, en, {len(VALUES)} values", rows)

    negated = ["-" + value for value in UNIT_VALUES]
    rows = [
        ("en short, positive", format_units(catalog.format_unit, "en", "short", UNIT_VALUES)),
        ("ar-SA long, positive", format_units(catalog.format_unit, "ar-SA", "long", UNIT_VALUES)),
        ("ar-SA long, negative", format_units(catalog.format_unit, "ar-SA", "long", negated)),
    ]
    table(f"format_unit, kilometer, {len(UNIT_VALUES)} values", rows)

    template = "Hello, {name}! You have {what} waiting."
    rows = [("resolve_message_output (C++)", native["resolve_message_output"])]
    if skipped is None:
        rows.append(("CompiledCatalog.format (Python)", format_messages(catalog.format, "en", "greeting", args_json)))
    else:
        rows.append(("CompiledCatalog.format (Python)", f"skipped: {skipped}"))
    rows.append(("str.format, same sentence (Python)",
                 format_strings(template, "Ann", "three new messages")))
    table("format, plain message with 2 text arguments", rows)


if __name__ == "__main__":
    main()
