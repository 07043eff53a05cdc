"""CatalogCompiler and CompiledCatalog as Python sees them: registration, argument
binding, errors, and a compiled catalog's getters and methods. Resolution of compiled
outputs is covered natively over hand-written artifacts (tests/cpp/i18n)."""
import json
import unicodedata

import pytest

from nuvra_core._native import i18n


def request(catalogs=None, **extra):
    body = {
        "schema_version": 1,
        "active_locales": ["en", "de"],
        "packages": [{"name": "app", "source_locale": "en", "exports": []}],
        "catalogs": catalogs
        if catalogs is not None
        else [
            {"path": "app/en.ftl", "package": "app", "layer": "base", "locale": "en", "precedence": 0,
             "source": "-brand = Nuvra\n"},
            {"path": "app/de.ftl", "package": "app", "layer": "base", "locale": "de", "precedence": 0,
             "source": "hello = Hallo\n"},
        ],
    }
    body.update(extra)
    return json.dumps(body)


@pytest.fixture(scope="module")
def compiled():
    return i18n.CatalogCompiler().compile(request())


def test_registration():
    names = i18n.__all__
    assert names.index("locale_direction") < names.index("CatalogCompiler") < names.index("CompiledCatalog")
    assert names[-1] == "I18nCompileError"
    assert i18n.CatalogCompiler.__doc__ == "Stateful parser cache for one complete project catalog graph."
    assert i18n.CatalogCompiler.__text_signature__ == "()"
    assert i18n.CompiledCatalog.__doc__ == "Immutable checked project catalog and runtime."
    assert i18n.CatalogCompiler.__module__ == "builtins"
    with pytest.raises(TypeError):
        i18n.CompiledCatalog()
    with pytest.raises(TypeError):
        i18n.CatalogCompiler(1)
    signatures = {
        i18n.CatalogCompiler.compile: "($self, request_json)",
        i18n.CatalogCompiler.analyze_source: "($self, path, source)",
        i18n.CatalogCompiler.clear: "($self)",
        i18n.CompiledCatalog.artifact_json: "($self)",
        i18n.CompiledCatalog.format: '($self, locale, message_id, args_json="{}", attribute=None)',
        i18n.CompiledCatalog.resolve_json: '($self, locale, message_id, args_json="{}", attribute=None)',
        i18n.CompiledCatalog.resolve_rich_json:
            "($self, locale, message_id, args_json, slot_names_json, attribute=None)",
        i18n.CompiledCatalog.browser_artifact_json: "($self, locale, request_json)",
    }
    for method, signature in signatures.items():
        assert method.__text_signature__ == signature, method
        assert method.__doc__ is None, method


def test_compiler_errors():
    compiler = i18n.CatalogCompiler()
    assert compiler.clear() is None
    with pytest.raises(i18n.I18nCompileError) as caught:
        compiler.compile("not json")
    assert caught.value.code == "I18N_REQUEST_JSON"
    assert str(caught.value).startswith("invalid compile request: ")
    diagnostic = json.loads(caught.value.diagnostic_json)
    assert diagnostic["code"] == "I18N_REQUEST_JSON" and diagnostic["path"] is None
    with pytest.raises(i18n.I18nCompileError) as caught:
        compiler.compile(request(active_locales=[]))
    assert caught.value.code == "I18N_NO_ACTIVE_LOCALES"
    with pytest.raises(TypeError, match="request_json"):
        compiler.compile(b"{}")
    with pytest.raises(TypeError):
        compiler.compile()
    with pytest.raises(TypeError, match="source"):
        compiler.analyze_source("a.ftl", None)


def with_output(change):
    """A request with a public output (hello), changed by `change`."""
    body = json.loads(request([
        {"path": "app/en.ftl", "package": "app", "layer": "base", "locale": "en", "precedence": 0,
         "source": "hello = Hello\n"}]))
    change(body)
    return json.dumps(body)


def rename_package(body, name):
    body["packages"][0]["name"] = name
    for catalog in body["catalogs"]:
        catalog["package"] = name


# A compiled output records these names as its owner and source; none may be empty.
@pytest.mark.parametrize(
    ("change", "field"),
    [
        (lambda body: body["catalogs"][0].update(path=""), "path"),
        (lambda body: body["catalogs"][0].update(layer=""), "layer"),
        (lambda body: rename_package(body, ""), "name"),
        (lambda body: body.update(link_units=[{"artifact_json": i18n.CatalogCompiler().compile_link_unit(
            with_output(lambda lib: rename_package(lib, "lib"))), "layer": "", "precedence": 1}]), "layer"),
    ],
)
def test_an_empty_name_is_a_request_error(change, field):
    text = with_output(change)
    for compile_text in (i18n.CatalogCompiler().compile, i18n.CatalogCompiler().compile_link_unit):
        with pytest.raises(i18n.I18nCompileError) as caught:
            compile_text(text)
        assert caught.value.code == "I18N_REQUEST_JSON"
        assert str(caught.value).startswith(
            f'invalid compile request: invalid value: string "", expected a non-empty string for field `{field}` at ')


def test_repeated_compile_reuses_catalogs():
    compiler = i18n.CatalogCompiler()
    first = compiler.compile(request())
    second = compiler.compile(request_json=request())
    assert json.loads(first.artifact_json())["stats"]["parsed_catalogs"] == 2
    assert json.loads(second.artifact_json())["stats"]["reused_catalogs"] == 2
    assert first.revision == second.revision
    compiler.clear()
    third = compiler.compile(request())
    assert json.loads(third.artifact_json())["stats"]["parsed_catalogs"] == 2


def test_compiled_catalog_surface(compiled):
    text = compiled.artifact_json()
    assert text == compiled.artifact_json()
    artifact = json.loads(text)
    assert compiled.schema_version == 1
    assert compiled.revision == artifact["revision"] and len(compiled.revision) == 64
    assert compiled.formats_revision == artifact["formats_revision"]
    with pytest.raises(AttributeError):
        compiled.revision = "x"
    browser = json.loads(compiled.browser_artifact_json("en", "{}"))
    assert browser["catalog_revision"] == compiled.revision
    with pytest.raises(i18n.I18nCompileError) as caught:
        compiled.browser_artifact_json(locale="fr", request_json="{}")
    assert caught.value.code == "I18N_BROWSER_LOCALE"


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda c: c.format("en", "greeting"), "no compiled output greeting for en"),
        (lambda c: c.format("en", "greeting", "{}", None), "no compiled output greeting for en"),
        (lambda c: c.resolve_json(locale="en", message_id="greeting", attribute="title"),
         "no compiled output greeting.title for en"),
        (lambda c: c.format("en", "greeting", attribute=""), "no compiled output greeting. for en"),
        (lambda c: c.resolve_rich_json("en-us", "greeting", "{}", "[]"), "no compiled output greeting for en-us"),
    ],
)
def test_missing_output(compiled, call, message):
    with pytest.raises(i18n.I18nCompileError) as caught:
        call(compiled)
    assert caught.value.code == "I18N_OUTPUT_MISSING"
    assert str(caught.value) == message
    assert isinstance(caught.value, ValueError)


def test_method_argument_types(compiled):
    with pytest.raises(TypeError, match="message_id"):
        compiled.format("en", 1)
    with pytest.raises(TypeError, match="args_json"):
        compiled.format("en", "greeting", None)
    with pytest.raises(TypeError, match="attribute"):
        compiled.resolve_json("en", "greeting", "{}", 3)
    with pytest.raises(TypeError):
        compiled.resolve_rich_json("en", "greeting", "{}")
    with pytest.raises(TypeError):
        compiled.artifact_json(1)


def test_analyze_source():
    compiler = i18n.CatalogCompiler()
    empty = compiler.analyze_source("a.ftl", "")
    assert empty == '{"schema_version":1,"definitions":[],"references":[]}'
    source = "first = One\n    .title = T\nsecond = { first } and { -brand }\n-brand = B\n"
    result = json.loads(compiler.analyze_source(path="a.ftl", source=source))
    assert [(d["kind"], d["token"]) for d in result["definitions"]] == [
        ("message", "first"), ("attribute", "first.title"), ("message", "second"), ("term", "-brand")]
    refs = result["references"]
    assert [(r["kind"], r["token"]) for r in refs] == [("message", "first"), ("term", "-brand")]
    second = source.index("second")
    assert all(second < r["start"] < r["end"] <= source.index("-brand = B") for r in refs)
    assert source[refs[0]["start"]:refs[0]["end"]] == "first"
    with pytest.raises(i18n.I18nCompileError) as caught:
        compiler.analyze_source("bad.ftl", "a = {\n")
    assert caught.value.code == "I18N_FTL_SYNTAX"
    assert json.loads(caught.value.diagnostic_json)["path"] == "bad.ftl"


@pytest.fixture(scope="module")
def with_formats():
    formats = {"number": {"plain": {}}, "percent": {"pct": {"input": {"affix": "required"}}}, "currency": {"money": {}}}
    return i18n.CatalogCompiler().compile(request(formats=formats))


def test_number_methods_round_trip(with_formats):
    catalog = with_formats
    text = catalog.format_number("en", "plain", "-1234.50")
    assert isinstance(text, str)
    assert json.loads(catalog.parse_number_json(locale="en", profile="plain", input=text)) == {
        "state": "valid", "value": "-1234.50", "error": None}
    percent = catalog.format_percent("de", "pct", "0.25")
    assert json.loads(catalog.parse_percent_json("de", "pct", percent)) == {"state": "valid", "value": "0.25", "error": None}
    assert "12" in catalog.format_currency("en", "money", "12.5", "EUR")


@pytest.mark.parametrize(
    ("call", "code"),
    [
        (lambda c: c.format_number("en", "missing", "1"), "I18N_FORMAT_PROFILE_UNKNOWN"),
        (lambda c: c.format_number("en_US", "plain", "1"), "I18N_FORMAT_LOCALE"),
        (lambda c: c.format_number("en", "plain", "1,000"), "I18N_FORMAT_NUMBER_VALUE"),
        (lambda c: c.format_currency("en", "money", "1", "eur"), "I18N_CURRENCY_CODE"),
        (lambda c: c.parse_percent_json("en", "plain", "1"), "I18N_FORMAT_PROFILE_UNKNOWN"),
    ],
)
def test_number_method_errors(with_formats, call, code):
    with pytest.raises(i18n.I18nCompileError) as caught:
        call(with_formats)
    assert caught.value.code == code


def test_number_method_arguments(with_formats):
    with pytest.raises(TypeError, match="currency"):
        with_formats.format_currency("en", "money", "1", None)
    with pytest.raises(TypeError, match="input"):
        with_formats.parse_number_json("en", "plain", 1)
    assert i18n.CompiledCatalog.format_currency.__text_signature__ == "($self, locale, profile, value, currency)"


def chain(prefix, count, end):
    return "".join(f"{prefix}{i} = {{ {prefix}{i + 1} }}\n" for i in range(count)) + f"{prefix}{count} = {end}\n"


@pytest.mark.parametrize(
    ("en", "de", "path", "reference", "name", "message_id"),
    [
        # 101 message references: the one from m99 to m100 goes past the limit.
        (chain("m", 101, "end"), None, "app/en.ftl", "m99 = { m100 }", "m100", "m99"),
        # Terms are reported under the message whose graph reaches them.
        ("m0 = { -t0 }\n" + chain("-t", 101, "end"), None, "app/en.ftl", "-t98 = { -t99 }", "-t99", "m0"),
        # A chain only the translation has.
        ("".join(f"m{i} = x\n" for i in range(102)), chain("m", 101, "Ende"), "app/de.ftl", "m99 = { m100 }",
         "m100", "m99"),
    ],
)
def test_reference_chain_too_deep_is_placed(en, de, path, reference, name, message_id):
    catalogs = [{"path": "app/en.ftl", "package": "app", "layer": "base", "locale": "en", "precedence": 0,
                 "source": en}]
    if de is not None:
        catalogs.append({"path": "app/de.ftl", "package": "app", "layer": "base", "locale": "de", "precedence": 0,
                         "source": de})
    body = json.loads(request(catalogs))
    body["packages"][0]["exports"] = ["m0"]
    with pytest.raises(i18n.I18nCompileError) as caught:
        i18n.CatalogCompiler().compile(json.dumps(body))
    source = de if de is not None else en
    start = source.index(reference) + reference.index("{ ") + 2 + name.startswith("-")
    line = source[:start].count("\n") + 1
    assert caught.value.code == "I18N_REFERENCE_CYCLE"
    assert json.loads(caught.value.diagnostic_json) == {
        "code": "I18N_REFERENCE_CYCLE", "message": f"reference chain is nested more than 100 deep at {name}",
        "path": path, "start": start, "end": start + len(name.lstrip("-")), "line": line,
        "column": start - source.rindex("\n", 0, start), "message_id": message_id, "related": []}


def catalog_outcome(source, args="{}", attribute=None):
    """What an en catalog of `source` gives for message d: its text, or the compile error."""
    catalogs = [{"path": "app/en.ftl", "package": "app", "layer": "base", "locale": "en", "precedence": 0,
                 "source": source}]
    try:
        compiled = i18n.CatalogCompiler().compile(request(catalogs, active_locales=["en"]))
    except i18n.I18nCompileError as error:
        return error.code, str(error)
    return compiled.format("en", "d", args, attribute)


NAME = '{"name": ["str", "Ada"]}'
COUNT = '{"n": ["int", "3"]}'
SELECT = "# @param {int} $n\nd = { $n ->\n   *[other] "


# A CR that ends a line (before LF, CR LF or the end of the catalog, or at the end of a
# pattern before its trailing spaces) reads as part of the line end, as it does once the
# compiler writes the pattern out again: each catalog gives what the same catalog without
# those CRs gives. Elsewhere a CR is text.
@pytest.mark.parametrize(
    ("source", "plain", "args", "attribute"),
    [
        ("d=\r", "d=\n", "{}", None),
        ("d = \r\r\n", "d = \n", "{}", None),
        ("d = \r\r\r", "d = ", "{}", None),
        ("d = \r  ", "d =   ", "{}", None),
        ("d =\n    \r", "d =\n    ", "{}", None),
        ("d = \r\r\n    .t = x\n", "d = \n    .t = x\n", "{}", "t"),
        ("d = \r  \n    .t = x\n", "d = \n    .t = x\n", "{}", "t"),
        ("d = x\n    .t = \r", "d = x\n    .t = ", "{}", "t"),
        ("-t = \r\nd = { -t }\n", "-t = \nd = { -t }\n", "{}", None),
        ("-t = \r\r\nd = { -t }\n", "-t = \nd = { -t }\n", "{}", None),
        (SELECT + "\r\r\n}\n", SELECT + "\n}\n", COUNT, None),
        (SELECT + "n\r\r\n}\n", SELECT + "n\n}\n", COUNT, None),
        ("d = a\r", "d = a", "{}", None),
        ("d = a\r \r", "d = a", "{}", None),
        ("d = a\r\r\n    b\r\r\n", "d = a\n    b\n", "{}", None),
        ("d = \r\r\n    b\n", "d = \n    b\n", "{}", None),
        ("d = { $name }\r", "d = { $name }", NAME, None),
        ("# @param {str} $name\r\r\nd = Hi { $name }\n", "# @param {str} $name\nd = Hi { $name }\n", NAME, None),
    ],
)
def test_carriage_returns_ending_lines(source, plain, args, attribute):
    got = catalog_outcome(source, args, attribute)
    assert got == catalog_outcome(plain, args, attribute)
    assert got[0] != "I18N_ARTIFACT_SOURCE"


@pytest.mark.parametrize(("source", "text"), [("d = \r\ra\r\rb", "\r\ra\r\rb"), ("d = a\r  \n    b", "a\r  \nb")])
def test_carriage_returns_inside_lines_are_text(source, text):
    assert catalog_outcome(source) == text


def test_lone_carriage_return_value_is_refused_in_the_catalog():
    with pytest.raises(i18n.I18nCompileError) as caught:
        i18n.CatalogCompiler().compile(request([{"path": "app/en.ftl", "package": "app", "layer": "base",
                                                 "locale": "en", "precedence": 0, "source": "x = y\nd=\r"}],
                                               active_locales=["en"]))
    assert json.loads(caught.value.diagnostic_json) == {
        "code": "I18N_FTL_SYNTAX", "message": 'Expected message "d" to have a value or attributes',
        "path": "app/en.ftl", "start": 8, "end": 9, "line": 2, "column": 3, "message_id": None, "related": []}


def numbering_catalog(locale):
    """A catalog of `locale` alone whose message formats $n with NUMBER."""
    source = '# @param {Decimal} $n\namount = { NUMBER($n, profile: "plain") }\n'
    return i18n.CatalogCompiler().compile(request(
        [{"path": "app/main.ftl", "package": "app", "layer": "base", "locale": locale, "precedence": 0,
          "source": source}],
        active_locales=[locale], packages=[{"name": "app", "source_locale": locale, "exports": []}],
        formats={"number": {"plain": {}}}))


@pytest.mark.parametrize(("locale", "system"), [("en-u-nu-xxxx", "xxxx"), ("ar-u-ca-islamic-nu-abcdefgh", "abcdefgh")])
def test_unknown_numbering_system_is_refused_at_compile(locale, system):
    with pytest.raises(i18n.I18nCompileError) as caught:
        numbering_catalog(locale)
    assert caught.value.code == "I18N_LOCALE_INVALID"
    assert str(caught.value) == f'active_locales contains invalid locale "{locale}": unknown numbering system "{system}"'


# A tag whose canonical form is invalid is refused as invalid, naming the problem, not sent
# on to that form: "-nu-true" canonicalises to a bare "nu" key, which names no system.
@pytest.mark.parametrize(("locale", "reason"), [
    ("en-u-nu", 'keyword "nu" names no numbering system'),
    ("en-u-nu-true", 'canonical form "en-u-nu" names no numbering system'),
    ("EN-U-NU-TRUE", 'canonical form "en-u-nu" names no numbering system'),
    ("en-u-nu-true-x-foo", 'canonical form "en-u-nu-x-foo" names no numbering system'),
    ("EN-U-NU-XXXX", 'unknown numbering system "xxxx"'),
])
def test_locale_whose_canonical_form_is_invalid_is_refused_as_invalid(locale, reason):
    with pytest.raises(i18n.I18nCompileError) as caught:
        numbering_catalog(locale)
    assert caught.value.code == "I18N_LOCALE_INVALID"
    assert str(caught.value) == f'active_locales contains invalid locale "{locale}": {reason}'


# Each keyword changes the digits from those of the locale without it; the digits written
# are one system's, in the value's order, through NUMBER and format_number alike.
@pytest.mark.parametrize(("locale", "plain"), [("en-u-nu-arab", "en"), ("ar-u-nu-latn", "ar"), ("th-u-nu-thai", "th")])
def test_known_numbering_system_formats_in_its_digits(locale, plain):
    catalog = numbering_catalog(locale)
    text = catalog.format_number(locale, "plain", "1234567890")
    assert text != catalog.format_number(plain, "plain", "1234567890")
    digits = [c for c in text if unicodedata.decimal(c, None) is not None]
    assert "".join(str(unicodedata.decimal(c)) for c in digits) == "1234567890"
    assert len({ord(c) - unicodedata.decimal(c) for c in digits}) == 1
    assert text in catalog.format(locale, "amount", '{"n": ["decimal", "1234567890"]}')
