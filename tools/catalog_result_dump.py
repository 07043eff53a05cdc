"""Every public result of compiled catalogs, as one JSON document, for comparing two builds.

Compiles a varied set of requests (the catalog tests' fixtures, examples/demo.py, the memory
bench's generated catalogs, requests with warnings and with errors) and records, per request:
artifact_json, the getters, browser_artifact_json for every compiled locale and several
selections (refusals included), browser_parser_artifact_json, format / resolve_json /
resolve_rich_json of every output with sample arguments and with wrong ones, the format_* and
parse_* methods, and every error as (code, message, diagnostic_json). ICU-dependent results
are included: compare dumps taken on one machine only.

    PYTHONPATH=python /usr/bin/python3 tools/catalog_result_dump.py OUT.json [--messages 3000]
"""
import argparse
import contextlib
import importlib.util
import io
import json
import os
import sys

from nuvra_core._native import i18n

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLES = {"str": ["Ann", "a\u2068b"], "scalar": ["Ann"], "int": ["0", "1", "3", "1234"], "Decimal": ["1234.50"],
           "datetime": ["2024-02-29T10:00:00Z"]}
WIRE = {"str": "str", "scalar": "str", "int": "int", "Decimal": "decimal", "datetime": "datetime", "Slot": "slot"}
FAKE_MARKER = "__NUVRA_SLOT_" + "0" * 32 + "_" + "a" * 64 + "__"


def load_module(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    with contextlib.redirect_stdout(io.StringIO()):
        spec.loader.exec_module(module)
    return module


def call(fn, *args, **kwargs):
    try:
        return ["ok", fn(*args, **kwargs)]
    except i18n.I18nCompileError as e:
        return ["error", e.code, str(e), e.diagnostic_json]
    except (TypeError, ValueError, OverflowError) as e:
        return ["raise", type(e).__name__, str(e)]


def requests(messages):
    sys.path.insert(0, os.path.join(ROOT, "tests"))
    sys.path.insert(0, os.path.join(ROOT, "bench"))
    sys.path.insert(0, os.path.join(ROOT, "examples"))
    out = {}
    catalog_tests = load_module("t_catalog", os.path.join(ROOT, "tests", "test_i18n_catalog.py"))
    out["catalog-test"] = catalog_tests.request()
    formatting = load_module("t_formatting", os.path.join(ROOT, "tests", "test_i18n_formatting.py"))
    out["formatting-test"] = formatting.request()
    resolution = load_module("t_resolution", os.path.join(ROOT, "tests", "test_i18n_resolution.py"))
    resolution_request = {
        "schema_version": 1, "active_locales": ["en", "de", "de-AT"], "fallbacks": {"de-AT": ["de"]},
        "packages": [{"name": "app", "source_locale": "en",
                      "exports": ["greeting", "hello", "count", "price", "invite", "lead", "pair"]}],
        "formats": {"number": {"plain": {}}},
        "catalogs": [
            {"path": "app/en.ftl", "package": "app", "layer": "base", "locale": "en", "precedence": 0,
             "source": resolution.EN},
            {"path": "app/de.ftl", "package": "app", "layer": "base", "locale": "de", "precedence": 0,
             "source": resolution.DE}]}
    out["resolution-test"] = json.dumps(resolution_request)
    demo = load_module("demo", os.path.join(ROOT, "examples", "demo.py"))
    out["demo"] = json.dumps(demo.catalog_request)
    bench = load_module("bench", os.path.join(ROOT, "bench", "i18n_catalog_memory_bench.py"))
    out["bench-200"] = bench.generate_request(200, seed=3)
    out[f"bench-{messages}"] = bench.generate_request(messages)
    # Warnings: untyped parameters; an override layer; a package that exports to another.
    warn = json.loads(bench.generate_request(60, seed=5))
    for c in warn["catalogs"]:
        c["source"] = c["source"].replace("# @param {str} $name", "# no type for name here")
    warn["catalogs"].append({"path": "app/en-override.ftl", "package": "app", "layer": "override", "locale": "en",
                             "precedence": 1, "source": "# @param {str} $who - Who\nextra = Hi { $who }\n"})
    out["warnings"] = json.dumps(warn)
    shared = {
        "schema_version": 1, "active_locales": ["en", "fr"],
        "packages": [{"name": "lib", "source_locale": "en", "exports": ["shared", "shared-title"]},
                     {"name": "app", "source_locale": "en", "exports": []}],
        "catalogs": [
            {"path": "lib/en.ftl", "package": "lib", "layer": "base", "locale": "en", "precedence": 0,
             "source": "# @param {str} $x - The \"x\"\\ value\nshared = S { $x }\n    .title = T\nshared-title = ST\n"},
            {"path": "lib/fr.ftl", "package": "lib", "layer": "base", "locale": "fr", "precedence": 0,
             "source": "shared = FS { $x }\n    .title = FT\nshared-title = FST\n"},
            {"path": "app/en.ftl", "package": "app", "layer": "base", "locale": "en", "precedence": 0,
             "source": "use = U { shared }\n-t = Tee\nterm = { -t } and \\u0009 tab\n"},
        ]}
    out["exports"] = json.dumps(shared)
    # Errors of the compile itself.
    out["error-json"] = "not json"
    out["error-no-locales"] = catalog_tests.request(active_locales=[])
    bad = json.loads(catalog_tests.request())
    bad["catalogs"][0]["source"] = "x = { $y\n"
    out["error-syntax"] = json.dumps(bad)
    bad = json.loads(catalog_tests.request())
    bad["catalogs"][0]["source"] = "a = { b }\nb = { a }\n"
    out["error-cycle"] = json.dumps(bad)
    return out


def args_for(contract, variant):
    args = {}
    for name, type_name in contract.items():
        if type_name == "Slot":
            continue
        samples = SAMPLES.get(type_name, ["x"])
        args[name] = [WIRE.get(type_name, "str"), samples[variant % len(samples)]]
    return args


def dump_catalog(catalog, full):
    d = {"schema_version": catalog.schema_version, "revision": catalog.revision,
         "formats_revision": catalog.formats_revision, "artifact_json": catalog.artifact_json()}
    artifact = json.loads(d["artifact_json"])
    manifest = artifact["manifest"]
    locales = sorted(manifest)
    browser = {}
    for locale in locales + ["xx", locales[0].upper() if locales else "EN"]:
        outputs = sorted(manifest.get(locale, {}))
        messages = sorted({o.split(".")[0] for o in outputs})
        reqs = ["{}", "[]", json.dumps({"messages": messages}), json.dumps({"outputs": outputs[:7]}),
                json.dumps({"outputs": outputs[::5][:40], "messages": messages[1:4]}),
                json.dumps({"outputs": ["nope"]}), json.dumps({"messages": ["nope"]}),
                json.dumps({"outputs": outputs[:1] * 2}), '{"outputs": null}', "x"]
        browser[locale] = [call(catalog.browser_artifact_json, locale, r) for r in reqs]
        browser[locale].append(call(catalog.browser_parser_artifact_json, locale))
    d["browser"] = browser
    resolved = {}
    for locale in locales + ["zz"]:
        outputs = manifest.get(locale, manifest.get(locales[0], {}) if locales else {})
        names = sorted(outputs) if full else sorted(outputs)[:400]
        for output in names:
            entry = outputs[output]
            message, _, attribute = output.partition(".")
            attribute = attribute or None
            contract = entry["contract"]
            slots = sorted(n for n, t in contract.items() if t == "Slot")
            rows = []
            variants = max((len(SAMPLES.get(t, [1])) for t in contract.values()), default=1)
            for v in range(variants):
                a = json.dumps(args_for(contract, v))
                if slots:
                    rows.append(call(catalog.resolve_rich_json, locale, message, a, json.dumps(slots), attribute))
                    fake = dict(args_for(contract, v), **{s: ["slot", FAKE_MARKER] for s in slots})
                    rows.append(call(catalog.format, locale, message, json.dumps(fake), attribute))
                else:
                    rows.append(call(catalog.format, locale, message, a, attribute))
                    rows.append(call(catalog.resolve_json, locale, message, a, attribute))
                    rows.append(call(catalog.resolve_rich_json, locale, message, a, "[]", attribute))
            # Wrong arguments: missing, extra, wrong tag, bad value, bidi control, bad JSON.
            rows.append(call(catalog.format, locale, message, "{}", attribute))
            rows.append(call(catalog.format, locale, message, json.dumps(dict(args_for(contract, 0), zz=["str", "z"])),
                             attribute))
            if contract:
                name = sorted(contract)[0]
                for bad in (["int", "x"], ["str", "1.5"], ["str", "a\u202eb"], ["str", "a\u2029b"], ["decimal", "01"]):
                    rows.append(call(catalog.format, locale, message, json.dumps(dict(args_for(contract, 0), **{name: bad})),
                                     attribute))
            rows.append(call(catalog.format, locale, message, "[", attribute))
            rows.append(call(catalog.resolve_rich_json, locale, message, "{}", '["zz"]', attribute))
            resolved[f"{locale}/{output}"] = rows
        resolved[f"{locale}/--missing"] = [call(catalog.format, locale, "no-such-message"),
                                           call(catalog.resolve_json, locale, "no-such-message", "{}", "title")]
    d["resolved"] = resolved
    d["formatting"] = formatting_calls(catalog, artifact["formats"])
    return d


def formatting_calls(catalog, formats):
    out = []
    for locale in ["en", "de", "fr", "xx-invalid!"]:
        for p in formats.get("number", {}):
            out += [call(catalog.format_number, locale, p, v) for v in ["1234.5", "-0.001", "x"]]
            out.append(call(catalog.parse_number_json, locale, p, "1,234.5"))
        for p in formats.get("percent", {}):
            out += [call(catalog.format_percent, locale, p, "0.25"), call(catalog.parse_percent_json, locale, p, "25%")]
        for p in formats.get("currency", {}):
            out.append(call(catalog.format_currency, locale, p, "12.5", "EUR"))
        for p in formats.get("date", {}):
            out += [call(catalog.format_date, locale, p, 2024, 2, 29), call(catalog.parse_date_json, locale, p, "2/29/24"),
                    call(catalog.parse_date_segments_json, locale, p, "2024", "2", "29")]
        for p in formats.get("time", {}):
            out += [call(catalog.format_time, locale, p, 13, 5, 9, 0), call(catalog.parse_time_json, locale, p, "1:05 PM"),
                    call(catalog.parse_time_segments_json, locale, p, "1", "05", None, "PM")]
        for p in formats.get("datetime", {}):
            out += [call(catalog.format_datetime, locale, p, 2023, 11, 14, 23, 13, 20, 0, "UTC", 0, 1700003600),
                    call(catalog.parse_datetime_json, locale, p, "x"),
                    call(catalog.parse_datetime_segments_json, locale, p, "2023", "11", "14", "23", "13", None, None)]
        for p in formats.get("relative_time", {}):
            out.append(call(catalog.format_relative_time, locale, p, "-2", "day"))
        for p in formats.get("list", {}):
            out.append(call(catalog.format_list, locale, p, ["a", "b", "c"]))
        for p in formats.get("unit", {}):
            out.append(call(catalog.format_unit, locale, p, "3", "meter"))
        out.append(call(catalog.format_number, locale, "no-such-profile", "1"))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("--messages", type=int, default=3000)
    args = ap.parse_args()
    dump = {}
    for name, request in requests(args.messages).items():
        compiler = i18n.CatalogCompiler()
        compiled = call(compiler.compile, request)
        if compiled[0] != "ok":
            dump[name] = compiled
            continue
        again = compiler.compile(request)  # the cache's second compile: stats differ
        dump[name] = {"first": dump_catalog(compiled[1], full=not name.startswith("bench-") or name == "bench-200"),
                      "second_artifact": again.artifact_json()}
    with open(args.out, "w") as f:
        json.dump(dump, f, ensure_ascii=False, indent=0, sort_keys=True)


if __name__ == "__main__":
    main()
