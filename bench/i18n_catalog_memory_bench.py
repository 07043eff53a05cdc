"""Compiled catalog memory: bytes kept by a CompiledCatalog, and the compile's peak, per byte of Fluent source.

The catalogs are generated: N messages in 6 locales spread over four packages, a fifth of them
selecting on a plural, with @param comments (descriptions included) in the source locale,
attributes, terms, message references, NUMBER calls and a translation gap in the last locale
that its fallback fills. About 1.4 MB of source for 3,000 messages.

Each measurement runs in a fresh child interpreter: it builds the request text, then resets the
kernel's peak-RSS mark (/proc/self/clear_refs) and reads VmRSS as the baseline, compiles with a
fresh CatalogCompiler, drops the compiler (its parse cache) and reads VmRSS (kept) and VmHWM
(peak) again. The request text stays alive throughout, as a caller's would.

"warm" first compiles a small catalog (and drops it) before the baseline, so that the one-time
cost of first use is not counted: about 5 MB of file-backed pages (the module's code and the
CLDR data), which every process pays once whatever its catalog and which processes share.
"cold" counts them too.

    PYTHONPATH=python /usr/bin/python3 bench/i18n_catalog_memory_bench.py [--messages 3000 10000] [--runs 2]
"""
import argparse
import json
import os
import random
import subprocess
import sys
import zlib

LOCALES = ["en", "de", "fr", "es", "pl", "pt-BR"]
PACKAGES = ["app", "shop", "account", "mail"]
WORDS = (
    "account address after again order basket before billing cancel change check choose close code confirm "
    "continue copy create customer delete delivery details download edit email empty enter error file filter "
    "find first folder help history invoice items last later link list login message month name new next "
    "notice open page password payment pending please preview price profile read receipt refund remove "
    "report request required reset return review save search secure select send settings share shipping "
    "show sign start status store subscription summary support team today total track try update upload "
    "user verify view wait week welcome wishlist year your"
).split()
DESCRIPTIONS = ["Number of items in the list", "Display name of the signed-in user", "Amount in the store currency",
                "Name of the product", "How many days are left", "Link to the details page"]


def sentence(rng, lo, hi):
    words = [rng.choice(WORDS) for _ in range(rng.randint(lo, hi))]
    return " ".join(words).capitalize()


def message_shapes(messages, seed=11):
    """One shape per message id, the same for every locale: (id, kind, params, attrs, ref)."""
    rng = random.Random(seed)
    shapes = []
    for i in range(messages):
        package = PACKAGES[i % len(PACKAGES)]
        mid = f"{rng.choice(WORDS)}-{rng.choice(WORDS)}-{i}"
        r = rng.random()
        if r < 0.2:
            kind, params = "plural", [("count", "int")] + ([("name", "str")] if rng.random() < 0.1 else [])
        elif r < 0.25:
            kind, params = "params", [("name", "str")] + ([("item", "str")] if rng.random() < 0.1 else [])
        elif r < 0.26:
            kind, params = "number", [("amount", "Decimal")]
        elif r < 0.29:
            kind, params = "term", []
        else:
            kind, params = "plain", []
        attrs = ["title"] + (["aria-label"] if rng.random() < 0.3 else []) if rng.random() < 0.05 else []
        shapes.append((package, mid, kind, params, attrs))
    # Some plain messages place another message of their package, defined earlier.
    refs = {}
    last = {}
    for index, (package, mid, kind, params, attrs) in enumerate(shapes):
        if kind == "plain" and package in last and rng.random() < 0.05:
            refs[mid] = last[package]
        if kind == "plain" and not params:
            last[package] = mid
    return shapes, refs


def message_source(rng, locale, shape, refs, with_comments):
    package, mid, kind, params, attrs = shape
    lines = []
    if with_comments and params:
        if rng.random() < 0.2:
            lines.append(f"# {sentence(rng, 3, 8)}.")
        for name, type_name in params:
            lines.append(f"# @param {{{type_name}}} ${name} - {rng.choice(DESCRIPTIONS)}")
    tag = "" if locale == "en" else f"[{locale}] "
    if kind == "plural":
        extra = " for { $name }" if len(params) > 1 else ""
        lines.append(f"{mid} = {{ $count ->")
        if rng.random() < 0.3:
            lines.append(f"    [0] {tag}No {rng.choice(WORDS)} yet")
        lines.append(f"    [one] {tag}One {rng.choice(WORDS)}{extra}")
        lines.append(f'   *[other] {{ NUMBER($count, profile: "plain") }} {rng.choice(WORDS)} items{extra}')
        lines.append("}")
    elif kind == "params":
        body = f"{tag}{sentence(rng, 2, 4)} {{ $name }}"
        if len(params) > 1:
            body += f" {rng.choice(WORDS)} {{ $item }}"
        lines.append(f"{mid} = {body} {sentence(rng, 1, 2).lower()}")
    elif kind == "number":
        lines.append(f'{mid} = {tag}{sentence(rng, 1, 3)}: {{ NUMBER($amount, profile: "plain") }}')
    elif kind == "term":
        lines.append(f"{mid} = {tag}{sentence(rng, 2, 5)} {{ -brand }} {sentence(rng, 1, 3).lower()}")
    elif mid in refs:
        lines.append(f"{mid} = {tag}{{ {refs[mid]} }} {sentence(rng, 1, 4).lower()}")
    else:
        lines.append(f"{mid} = {tag}{sentence(rng, 2, 7)}")
    for attr in attrs:
        lines.append(f"    .{attr} = {tag}{sentence(rng, 1, 4)}")
    return "\n".join(lines) + "\n"


def generate_request(messages, seed=11):
    """The compile request JSON text of the generated catalogs."""
    shapes, refs = message_shapes(messages, seed)
    rng = random.Random(seed + 1)
    catalogs = []
    for locale in LOCALES:
        for package in PACKAGES:
            parts = [f"-brand = {package.capitalize()} Store\n"]
            for shape in shapes:
                # The last locale lacks one message in twenty; its fallback (en) serves them.
                if shape[0] != package or (locale == LOCALES[-1] and zlib.crc32(shape[1].encode()) % 20 == 0 and
                                           shape[1] not in refs.values()):
                    continue
                parts.append(message_source(rng, locale, shape, refs, locale == "en"))
            catalogs.append({"path": f"{package}/{locale}.ftl", "package": package, "layer": "base",
                             "locale": locale, "precedence": 0, "source": "".join(parts)})
    return json.dumps({
        "schema_version": 1,
        "active_locales": LOCALES,
        "fallbacks": {LOCALES[-1]: ["en"]},
        "packages": [{"name": p, "source_locale": "en", "exports": []} for p in PACKAGES],
        "catalogs": catalogs,
        "formats": {"number": {"plain": {}}},
    })


def source_bytes(request_text):
    return sum(len(c["source"].encode()) for c in json.loads(request_text)["catalogs"])


CHILD = r"""
import gc, json, os, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[1])))
import i18n_catalog_memory_bench as bench
from _memory import reset_peak, status
from nuvra_core._native import i18n

request = bench.generate_request(int(sys.argv[2]))
source = bench.source_bytes(request)
if sys.argv[3] == "warm":
    i18n.CatalogCompiler().compile(bench.generate_request(40, seed=5))
gc.collect()

base = reset_peak()
compiler = i18n.CatalogCompiler()
catalog = compiler.compile(request)
del compiler
gc.collect()
kept = status("VmRSS") - base
peak = status("VmHWM") - base
print(json.dumps({"source": source, "kept": kept, "peak": peak, "artifact": len(catalog.artifact_json().encode())}))
"""


def measure(messages, mode, runs):
    """Smallest figures over `runs` children: noise only ever raises them."""
    best = None
    here = os.path.abspath(__file__)
    for _ in range(runs):
        out = subprocess.run([sys.executable, "-c", CHILD, here, str(messages), mode], check=True,
                             capture_output=True, text=True, env=os.environ).stdout
        r = json.loads(out)
        if best is None:
            best = r
        else:
            best["kept"] = min(best["kept"], r["kept"])
            best["peak"] = min(best["peak"], r["peak"])
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--messages", type=int, nargs="+", default=[3000, 10000])
    ap.add_argument("--runs", type=int, default=2)
    args = ap.parse_args()
    for n in args.messages:
        for mode in ("warm", "cold"):
            r = measure(n, mode, args.runs)
            s = r["source"]
            print(f"{n:6d} messages x {len(LOCALES)} locales, {mode}: source {s / 1e6:5.2f} MB, "
                  f"artifact {r['artifact'] / 1e6:5.2f} MB, kept {r['kept'] / 1e6:6.1f} MB = {r['kept'] / s:5.1f} B/B, "
                  f"peak {r['peak'] / 1e6:6.1f} MB = {r['peak'] / s:5.1f} B/B")


if __name__ == "__main__":
    main()
