"""Every public result of compiled catalogs against digests recorded from an earlier build, so
that a change to how a catalog is held cannot change what it answers: artifact_json, the
browser artifacts, format / resolve_json / resolve_rich_json with good and bad arguments, and
compile errors. Only results that do not depend on the machine's CLDR data are covered:
outputs whose browser partition calls NUMBER or NUVRA_PLURAL are left out of resolution.

A failing row names the request and the kind of result; tools/catalog_result_dump.py writes
the whole dump of two builds for a diff."""
import hashlib
import json
import random

import pytest

from nuvra_core._native import i18n

WORDS = "account basket cancel delivery email filter history invoice login order payment profile receipt".split()
PACKAGES = ["app", "shop", "lib"]
LOCALES = ["en", "de", "fr", "pl"]


def catalog_source(rng, package, locale, count):
    tag = "" if locale == "en" else f"[{locale}] "
    lines = [f"-brand = {package} Store", f"-thing = {tag}Thing\n    .gender = neuter"]
    for i in range(count):
        mid = f"{package}-{WORDS[i % len(WORDS)]}-{i}"
        kind = i % 9
        typed = locale == "en"
        if kind == 0:
            lines += ["# @param {int} $count - How many"] * typed + [
                f"{mid} = {{ $count ->", f"    [0] {tag}None", f"    [one] {tag}One", f"   *[other] {tag}Many", "}"]
        elif kind == 1:
            lines += ["# @param {str} $name - Who \"quoted\" \\ here", "# @param {str} $item"] * typed + [
                f"{mid} = {tag}Hi {{ $name }}, your {{ $item }} is {{ -brand }}"]
        elif kind == 2:
            lines += ["# @param {Slot} $link", "# @param {str} $name"] * typed + [
                f"{mid} = {tag}Ask {{ $name }} to {{ $link }} today", f"    .title = {tag}Title {{ $name }}"]
        elif kind == 3:
            lines += ["# @param {Decimal} $amount"] * typed + [f'{mid} = {tag}Pay {{ NUMBER($amount, profile: "plain") }}']
        elif kind == 4 and i > 9:
            lines.append(f"{mid} = {tag}See {{ {package}-{WORDS[(i - 4) % len(WORDS)]}-{i - 4} }} and {{ -thing }}")
        elif kind == 5:
            lines += [f"{mid} =", f"    .aria-label = {tag}Label", f"    .title = {tag}\u00e9t\u00e9 \u2014 \u65e5\u672c"]
        elif kind == 6:
            lines += ["# @param {Slot} $a", "# @param {Slot} $b"] * typed + [f"{mid} = {{ $a }}{tag}{{ $b }}"]
        elif kind == 7 and package == "app":
            lines.append(f"{mid} = {tag}Shared {{ lib-export }}")
        else:
            lines.append(f"{mid} = {tag}{' '.join(rng.choice(WORDS) for _ in range(rng.randint(1, 6)))}")
    if package == "lib":
        lines += ["# @param {str} $x"] * (locale == "en") + [f"lib-export = {{ $x }} {tag}lib"]
    return "\n".join(lines) + "\n"


def generated_request(seed, count, **extra):
    rng = random.Random(seed)
    catalogs = []
    for locale in LOCALES:
        for package in PACKAGES:
            if locale == "pl" and package == "shop":
                continue  # served by the fallback
            catalogs.append({"path": f"{package}/{locale}.ftl", "package": package, "layer": "base", "locale": locale,
                             "precedence": 0, "source": catalog_source(rng, package, locale, count)})
    catalogs.append({"path": "app/en-override.ftl", "package": "app", "layer": "override", "locale": "en",
                     "precedence": 1, "source": "app-order-8 = Overridden\n    .title = New\n"})
    body = {"schema_version": 1, "active_locales": LOCALES + ["de-AT"], "fallbacks": {"de-AT": ["de"], "pl": ["en"]},
            "packages": [{"name": p, "source_locale": "en", "exports": ["lib-export"] if p == "lib" else []}
                         for p in PACKAGES],
            "catalogs": catalogs, "formats": {"number": {"plain": {}}}}
    body.update(extra)
    return json.dumps(body)


def untyped_request():
    body = json.loads(generated_request(2, 12))
    for c in body["catalogs"]:
        c["source"] = c["source"].replace("# @param {str} $item\n", "")
    return json.dumps(body)


def error_request(source):
    return generated_request(3, 3, catalogs=[{"path": "app/en.ftl", "package": "app", "layer": "base", "locale": "en",
                                                "precedence": 0, "source": source}], packages=[
        {"name": "app", "source_locale": "en", "exports": []}], active_locales=["en"], fallbacks={})


REQUESTS = {
    "generated": generated_request(1, 40),
    "untyped": untyped_request(),
    "empty": generated_request(4, 0, catalogs=[], active_locales=["en"], fallbacks={},
                               packages=[{"name": "app", "source_locale": "en", "exports": []}]),
    "syntax-error": error_request("x = { $y\n"),
    "cycle": error_request("a = { b }\nb = { a }\n"),
    "unused-param": error_request("# @param {str} $x\na = A\n"),
    "bidi": error_request("a = \u202eA\n"),
}

SAMPLES = {"str": ["Ann", "a\u2068b"], "int": ["0", "1", "12"], "Decimal": ["1234.50"]}
WIRE = {"str": "str", "int": "int", "Decimal": "decimal", "Slot": "slot"}


def call(fn, *args):
    try:
        return ["ok", fn(*args)]
    except i18n.I18nCompileError as e:
        return ["error", e.code, str(e), e.diagnostic_json]


def arguments(contract, variant, **overrides):
    args = {}
    for name, type_name in contract.items():
        if type_name != "Slot":
            samples = SAMPLES.get(type_name, ["x"])
            args[name] = [WIRE.get(type_name, "str"), samples[variant % len(samples)]]
    args.update(overrides)
    return json.dumps(args)


def uses_cldr(catalog, locale, output):
    """True when resolving `output` would format a number or pick a plural category."""
    partition = json.loads(catalog.browser_artifact_json(locale, json.dumps({"outputs": [output]})))["bundles"]
    return any("NUMBER(" in text or "NUVRA_PLURAL(" in text for text in partition.values())


def results(catalog):
    """Rows of (kind, result) for every public result this test covers."""
    artifact_text = catalog.artifact_json()
    rows = {"artifact": [artifact_text, catalog.revision, catalog.formats_revision, catalog.schema_version]}
    manifest = json.loads(artifact_text)["manifest"]
    browser, resolved = [], []
    for locale in sorted(manifest) + ["xx", "EN"]:
        outputs = sorted(manifest.get(locale, {}))
        messages = sorted({o.split(".")[0] for o in outputs})
        for request in ["{}", json.dumps({"messages": messages}), json.dumps({"outputs": outputs[::3]}),
                        json.dumps({"outputs": outputs[:2], "messages": messages[-2:]}), json.dumps({"outputs": ["no"]}),
                        json.dumps({"messages": ["no"]}), json.dumps({"outputs": outputs[:1] * 2}), "x"]:
            browser.append(call(catalog.browser_artifact_json, locale, request))
        for output in outputs:
            contract = manifest[locale][output]["contract"]
            message, _, attribute = output.partition(".")
            attribute = attribute or None
            if not uses_cldr(catalog, locale, output):
                slots = sorted(n for n, t in contract.items() if t == "Slot")
                for variant in range(2):
                    args = arguments(contract, variant)
                    resolved.append(call(catalog.resolve_rich_json, locale, message, args, json.dumps(slots), attribute))
                    if not slots:
                        resolved.append(call(catalog.format, locale, message, args, attribute))
                        resolved.append(call(catalog.resolve_json, locale, message, args, attribute))
            resolved.append(call(catalog.format, locale, message, "{}" if contract else '{"z": ["str", "z"]}', attribute))
            for name in sorted(contract)[:1]:
                for bad in (["int", "x"], ["str", "a\u202eb"], ["str", "a\u2029b"], ["decimal", "01"], ["slot", "x"]):
                    resolved.append(call(catalog.resolve_json, locale, message, arguments(contract, 0, **{name: bad}),
                                         attribute))
            resolved.append(call(catalog.resolve_rich_json, locale, message, "{}", '["zz"]', attribute))
        resolved.append(call(catalog.format, locale, "no-such-message"))
    rows["browser"] = browser
    rows["resolved"] = resolved
    return rows


def digest(value):
    return hashlib.sha256(json.dumps(value, ensure_ascii=False).encode()).hexdigest()[:24]


# Digests of the results above, recorded before catalogs were held in their compact form.
EXPECTED = {
    "bidi": {"compile": "5c2762606aede23550efaaa3"},
    "cycle": {"compile": "3750c3bf423452918e28cd48"},
    "empty": {"artifact": "cce33b112e355f3bad52448d", "browser": "62a0527b0935f746b51b28d6",
              "resolved": "f11fa2e8959d6315c624a420"},
    "generated": {"artifact": "a2fef52230c6b1ad2d159712", "browser": "77911d00bd8fddbde119960c",
                  "resolved": "1e0c6b7f1ce4c4f87271afff"},
    "syntax-error": {"compile": "a53150a6286758cad4c9149f"},
    "untyped": {"artifact": "5daee5e19fb89196d5856ce4", "browser": "c304c917b67920b7483b2c69",
                "resolved": "b911f3f13f16d5f223ae0a3f"},
    "unused-param": {"compile": "60d714f5d4404f318c3a1daa"},
}


@pytest.mark.parametrize("name", sorted(REQUESTS))
def test_results_unchanged(name):
    compiler = i18n.CatalogCompiler()
    compiled = call(compiler.compile, REQUESTS[name])
    if compiled[0] != "ok":
        assert digest(compiled) == EXPECTED[name]["compile"], compiled
        return
    catalog = compiled[1]
    del compiler  # the catalog outlives its compiler
    got = {kind: digest(rows) for kind, rows in results(catalog).items()}
    assert got == EXPECTED[name]
