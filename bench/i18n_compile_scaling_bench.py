"""Catalog compiler on pathological shapes: time at size n and 2n and their ratio.

A ratio near 2 means linear time. Each shape builds its request outside the timing; the
timed call is CatalogCompiler.compile (which also writes the result JSON and loads it back),
unless the shape names another call. Shapes: many catalogs of one or ten messages (first
compile, and a second compile of the same request on the same compiler), one long line of
placeables, many @param lines, many attributes, many select variants, many Slots, many
warnings (on many lines and on one line), many locales, a long fallback chain, many
packages, many exports, many terms, many reference chains at the depth limit, many outputs
that share one message of many references (still quadratic: each output's locale graph
holds every message it reaches), link units (writing and reading), analyze_source of a
large source, and resolve_rich_json of a message with many Slots, which fails at the
resolver's placeable limit. Times are the CPU time of this process, best of several runs
after one untimed run, so load from other processes matters less; working sets that
outgrow the caches, and other processes on a shared machine, still push some ratios of
linear work towards 3. For a figure that load does not move, count instructions: with
--once N a shape's call runs once at size N (with --inputs-only only its input is built),
and under valgrind --tool=callgrind the difference of the two totals is the call's work.

    PYTHONPATH=python /usr/bin/python3 bench/i18n_compile_scaling_bench.py [--scale 1] [--only NAME...]
    PYTHONPATH=python valgrind --tool=callgrind /usr/bin/python3 bench/i18n_compile_scaling_bench.py \
        --only "long line" --once 5000 [--inputs-only]
"""
import argparse
import json
import time

from nuvra_core._native import i18n

FORMATS = {"number": {"plain": {}}}


def catalog(path, source, locale="en", package="app", layer="base", precedence=0):
    return {"path": path, "package": package, "layer": layer, "locale": locale, "precedence": precedence,
            "source": source}


def request(catalogs, active=("en",), packages=None, fallbacks=None, link_units=None):
    body = {"schema_version": 1, "active_locales": list(active),
            "packages": packages or [{"name": "app", "source_locale": "en", "exports": []}],
            "catalogs": catalogs, "formats": FORMATS}
    if fallbacks:
        body["fallbacks"] = fallbacks
    if link_units:
        body["link_units"] = link_units
    return json.dumps(body)


def one_source(source):
    return request([catalog("app/en.ftl", source)])


def compile_fresh(text):
    return lambda: i18n.CatalogCompiler().compile(text)


def compile_again(text):
    compiler = i18n.CatalogCompiler()
    compiler.compile(text)
    return lambda: compiler.compile(text)


def catalogs_of(n, messages):
    return request([catalog(f"app/c{i}.ftl", "".join(f"m{i}x{j} = Text {j}\n" for j in range(messages)))
                    for i in range(n)])


def locale_tag(i):
    return f"en-x-l{i:06d}"


# Each shape: (name, n at scale 1, function of n giving the timed call).
SHAPES = [
    ("catalogs x 1 message", 2000, lambda n: compile_fresh(catalogs_of(n, 1))),
    ("catalogs x 1, recompile", 2000, lambda n: compile_again(catalogs_of(n, 1))),
    ("catalogs x 10 messages", 500, lambda n: compile_fresh(catalogs_of(n, 10))),
    ("catalogs x 10, recompile", 500, lambda n: compile_again(catalogs_of(n, 10))),
    ("long line", 5000, lambda n: compile_fresh(one_source("a = x\nm = " + "{ a }" * n + "\n"))),
    ("@param lines", 5000, lambda n: compile_fresh(one_source(
        "".join(f"# @param {{str}} $p{i}\n" for i in range(n)) + "m = " + "".join(f"{{ $p{i} }}" for i in range(n)) +
        "\n"))),
    ("attributes", 5000, lambda n: compile_fresh(one_source(
        "m = v\n" + "".join(f"    .a{i} = x {{ $v }}\n" for i in range(n))))),
    ("select variants", 5000, lambda n: compile_fresh(one_source(
        "# @param {int} $n\nm = { $n ->\n" + "".join(f"    [{i}] v\n" for i in range(n)) +
        "   *[other] o\n}\n"))),
    ("Slot parameters", 5000, lambda n: compile_fresh(one_source(
        "".join(f"# @param {{Slot}} $s{i}\n" for i in range(n)) + "m = " +
        "".join(f"{{ $s{i} }}" for i in range(n)) + "\n"))),
    ("warnings, one per message", 5000, lambda n: compile_fresh(one_source(
        "".join(f"m{i} = {{ $v }}\n" for i in range(n))))),
    ("warnings on one line", 5000, lambda n: compile_fresh(one_source(
        "m = " + "".join(f"é{{ $v{i} }}" for i in range(n)) + "\n"))),
    ("messages in one catalog", 5000, lambda n: compile_fresh(one_source(
        "".join(f"m{i} = Text {{ $v }} {{ m{i + 1} }}\n" if i % 10 != 9 else f"m{i} = end\n" for i in range(n))))),
    ("locales", 200, lambda n: compile_fresh(request(
        [catalog("app/en.ftl", "".join(f"m{j} = M{j}\n" for j in range(10)))] +
        [catalog(f"app/{locale_tag(i)}.ftl", "".join(f"m{j} = L{j}\n" for j in range(0, 10, 2)), locale_tag(i))
         for i in range(n)],
        active=["en"] + [locale_tag(i) for i in range(n)],
        fallbacks={locale_tag(i): ["en"] for i in range(n)}))),
    ("fallback chain", 500, lambda n: compile_fresh(request(
        [catalog("app/en.ftl", "m = M\nn = N\n")] +
        [catalog(f"app/{locale_tag(i)}.ftl", "", locale_tag(i)) for i in range(n)],
        active=[locale_tag(0)],
        fallbacks={locale_tag(i): [locale_tag(i + 1)] for i in range(n - 1)}))),
    ("packages", 1000, lambda n: compile_fresh(request(
        [catalog(f"p{i}/en.ftl", f"m{i} = M {{ $v }}\n", package=f"p{i}") for i in range(n)],
        packages=[{"name": f"p{i}", "source_locale": "en", "exports": [f"m{i}"]} for i in range(n)]))),
    ("exports", 5000, lambda n: compile_fresh(request(
        [catalog("app/en.ftl", "".join(f"m{i} = M\n" for i in range(n)))],
        packages=[{"name": "app", "source_locale": "en", "exports": [f"m{i}" for i in range(n)]}]))),
    ("terms", 5000, lambda n: compile_fresh(one_source(
        "".join(f"-t{i} = T{i}\nm{i} = {{ -t{i} }} {{ -t{(i + 1) % n} }}\n" for i in range(n))))),
    ("reference chains of depth 99", 20, lambda n: compile_fresh(one_source(
        "".join(f"c{c}x{i} = {{ c{c}x{i + 1} }}\n" for c in range(n) for i in range(98)) +
        "".join(f"c{c}x98 = end\n" for c in range(n))))),
    ("outputs sharing one reference", 500, lambda n: compile_fresh(one_source(
        "hub = " + "".join(f"{{ h{i} }}" for i in range(n)) + "\n" + "".join(f"h{i} = H\n" for i in range(n)) +
        "".join(f"m{i} = {{ hub }}\n" for i in range(n))))),
    ("link unit, write", 1000, lambda n: (lambda text: lambda: i18n.CatalogCompiler().compile_link_unit(text))(
        catalogs_of(n, 2))),
    ("link unit, read", 1000, lambda n: compile_fresh(request(
        [catalog("own/en.ftl", "own = Own\n", package="own")],
        packages=[{"name": "own", "source_locale": "en", "exports": []}],
        link_units=[{"artifact_json": i18n.CatalogCompiler().compile_link_unit(catalogs_of(n, 2)),
                     "layer": "vendor", "precedence": 0}]))),
    ("analyze_source", 5000, lambda n: (lambda source: lambda: i18n.CatalogCompiler().analyze_source("a.ftl", source))(
        "".join(f"# @param {{str}} $v\nm{i} = {{ $v }} {{ m{i + 1}.t }} {{ -t }}\n    .t = T\n" for i in range(n)) +
        "-t = T\n")),
    ("resolve_rich_json, Slots", 2000, lambda n: (lambda compiled: lambda: rich_fails(compiled, n))(
        i18n.CatalogCompiler().compile(one_source(
            "".join(f"# @param {{Slot}} $s{i}\n" for i in range(n)) + "m = " +
            "".join(f"{{ $s{i} }}" for i in range(n)) + "\n")))),
]


def rich_fails(compiled, n):
    try:
        compiled.resolve_rich_json("en", "m", "{}", json.dumps([f"s{i}" for i in range(n)]))
    except i18n.I18nCompileError:
        return
    raise AssertionError("resolve_rich_json should fail at the placeable limit")


def best_time(call, runs):
    call()  # untimed: the allocator's first growth to this size is not the shape's cost
    best = float("inf")
    for _ in range(runs):
        start = time.process_time()
        call()
        elapsed = time.process_time() - start
        best = min(best, elapsed)
        if elapsed > 2:  # slow enough that one run tells
            break
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--scale", type=float, default=1.0, help="multiplies every shape's n")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--only", nargs="*", help="shapes whose name starts with one of these")
    ap.add_argument("--once", type=int, metavar="N", help="run each shape's call once at size N, untimed")
    ap.add_argument("--inputs-only", action="store_true", help="with --once: build the inputs, make no call")
    args = ap.parse_args()
    for name, base, make in SHAPES:
        if args.only and not any(name.startswith(prefix) for prefix in args.only):
            continue
        if args.once:
            call = make(args.once)
            if not args.inputs_only:
                call()
            continue
        n = max(1, int(base * args.scale))
        t1 = best_time(make(n), args.runs)
        t2 = best_time(make(2 * n), args.runs)
        print(f"{name:30s} n={n:6d}: {t1 * 1e3:9.2f} ms   2n: {t2 * 1e3:9.2f} ms   2n/n {t2 / t1:5.2f}", flush=True)


if __name__ == "__main__":
    main()
