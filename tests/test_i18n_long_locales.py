"""Locale tags that ICU cannot hold whole. ICU keeps a locale in 157 bytes and a keyword value
in 96 (NUL included); past them it aborted the interpreter, served root data or ignored the
keyword. Every role of a compile refuses such a tag with I18N_LOCALE_INVALID and every
formatting and parsing method with I18N_FORMAT_LOCALE, naming the limit. Each tag runs in a
child process, so that an abort fails its rows instead of the whole run. A tag ICU holds
whole formats as its language does."""
import hashlib
import json
import os
import subprocess
import sys

import pytest

from nuvra_core._native import i18n

VARIANTS = ["v" + a + b + "aa" for a in "abc" for b in "abcdefghijklmnopqrstuvwxyz"]
# 152 bytes, 153 in ICU's form ("de__VAAAA_..."); one more variant makes 158 and 159.
GERMAN_25 = "de-" + "-".join(VARIANTS[:25])
ICU_LIMIT = "longer than ICU can hold (more than {} bytes in ICU's form)"

BEYOND_ICU = [
    ("de-" + "-".join(VARIANTS[:26]), ICU_LIMIT.format(156)),
    # ICU ignored a numbering system of 96 bytes or more and wrote Latin digits.
    ("en-u-nu-" + "-".join(["xxxx"] * 20), '"-u-nu" value ' + ICU_LIMIT.format(95)),
    # ICU joins the attributes into one keyword and could not read the tag at all.
    ("en-u-" + "-".join("at" + c + "aa" for c in "abcdefghijklmnopq"), '"-u-" attributes ' + ICU_LIMIT.format(95)),
]

FORMATS = {
    "number": {"plain": {"input": {"notation": "decimal"}}},
    "percent": {"pct": {"input": {"affix": "required"}}},
    "currency": {"money": {}},
    "date": {"long": {"length": "long", "input": {"mode": "strict_text"}},
             "fields": {"length": "short", "input": {"mode": "segments", "two_digit_year_start": 1950}}},
    "time": {"short": {"length": "short", "input": {"mode": "strict_text"}},
             "fields": {"length": "short", "input": {"mode": "segments"}}},
    "datetime": {"long": {"length": "long", "time_zone_name": "long", "input": {"mode": "strict_text"}},
                 "fields": {"length": "short", "time_zone_name": "none", "input": {"mode": "segments"}}},
    "relative_time": {"days": {"unit": "day"}},
    "list": {"and": {"kind": "and", "length": "wide"}},
    "unit": {"long": {"width": "long"}},
}

COUNT = '# @param {int} $n\ncount = { NUMBER($n, profile: "plain") } things\n'


def request(catalogs=(), **extra):
    body = {
        "schema_version": 1,
        "active_locales": ["en", "de"],
        "packages": [{"name": "app", "source_locale": "en"}],
        "catalogs": [
            {"path": "app/en.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": "en",
             "source": COUNT},
            {"path": "app/de.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": "de",
             "source": 'count = { NUMBER($n, profile: "plain") } Dinge\n'},
            *catalogs,
        ],
        "formats": FORMATS,
    }
    body.update(extra)
    return body


def linked(locale=None, source_locale=None):
    """A link unit whose catalog or package has the given locale, signed again after the edit."""
    package = {"schema_version": 1, "active_locales": ["en"], "packages": [{"name": "lib", "source_locale": "en"}],
               "catalogs": [{"path": "lib/en.ftl", "package": "lib", "layer": "base", "precedence": 0,
                             "locale": "en", "source": "-lib = Lib\n"}]}
    unit = json.loads(i18n.CatalogCompiler().compile_link_unit(json.dumps(package)))
    unit["catalogs"][0]["locale"] = locale or "en"
    unit["packages"][0]["source_locale"] = source_locale or "en"
    signed = json.dumps(["0.1.0", unit["packages"], unit["catalogs"]], separators=(",", ":"), ensure_ascii=False)
    unit["revision"] = hashlib.sha256(signed.encode()).hexdigest()
    return [{"artifact_json": json.dumps(unit), "layer": "vendor", "precedence": 0}]


def extra_catalog(locale):
    return {"path": "extra.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": locale,
            "source": 'count = { NUMBER($n, profile: "plain") } X\n'}


# Role: (the label the refusal names, the request that puts the tag there).
COMPILE_ROLES = {
    "active locale": ("active_locales", lambda tag: request(active_locales=["en", "de", tag])),
    "package source locale": ("package extra source_locale", lambda tag: request(
        packages=[{"name": "app", "source_locale": "en"}, {"name": "extra", "source_locale": tag}])),
    "catalog locale": ("catalog extra.ftl locale", lambda tag: request([extra_catalog(tag)])),
    "fallback key": ("fallback locale", lambda tag: request(fallbacks={tag: ["en"]})),
    "fallback list": ("fallbacks[de]", lambda tag: request(fallbacks={"de": [tag]})),
    "linked package source locale": ("package lib source_locale",
                                     lambda tag: request(link_units=linked(source_locale=tag))),
    "linked catalog locale": ("catalog lib/en.ftl locale", lambda tag: request(link_units=linked(locale=tag))),
    # Served from its own catalog, the tag's plural rules were loaded: the abort. Run last.
    "served locale": ("active_locales",
                      lambda tag: request([extra_catalog(tag)], active_locales=["en", "de", tag])),
}

RUNTIME_CALLS = {
    "format_number": lambda c, loc: c.format_number(loc, "plain", "-1234.5"),
    "format_percent": lambda c, loc: c.format_percent(loc, "pct", "0.25"),
    "format_currency": lambda c, loc: c.format_currency(loc, "money", "1234.5", "EUR"),
    "format_date": lambda c, loc: c.format_date(loc, "long", 2024, 2, 29),
    "format_time": lambda c, loc: c.format_time(loc, "short", 13, 5, 0, 0),
    "format_datetime": lambda c, loc: c.format_datetime(loc, "long", 2024, 7, 1, 9, 30, 0, 0, "Europe/Berlin", 7200,
                                                        1719819000),
    "format_relative_time": lambda c, loc: c.format_relative_time(loc, "days", "-3", "day"),
    "format_list": lambda c, loc: c.format_list(loc, "and", ["a", "b", "c"]),
    "format_unit": lambda c, loc: c.format_unit(loc, "long", "12.5", "kilometer"),
    "parse_number_json": lambda c, loc: c.parse_number_json(loc, "plain", "1.234,5"),
    "parse_percent_json": lambda c, loc: c.parse_percent_json(loc, "pct", "25\xa0%"),
    "parse_date_json": lambda c, loc: c.parse_date_json(loc, "long", "29. Februar 2024"),
    "parse_date_segments_json": lambda c, loc: c.parse_date_segments_json(loc, "fields", "24", "2", "29"),
    "parse_time_json": lambda c, loc: c.parse_time_json(loc, "short", "13:05"),
    "parse_time_segments_json": lambda c, loc: c.parse_time_segments_json(loc, "fields", "13", "05", None, None),
    "parse_datetime_json": lambda c, loc: c.parse_datetime_json(loc, "long", "1. Juli 2024 um 09:30:00"),
    "parse_datetime_segments_json": lambda c, loc: c.parse_datetime_segments_json(
        loc, "fields", "2024", "7", "1", "9", "30", None, None),
    # The payload names the locale; the rest is the locale's data.
    "browser_parser_artifact_json": lambda c, loc: {
        key: value for key, value in json.loads(c.browser_parser_artifact_json(loc)).items()
        if key not in ("locale", "revision")},
}

# Runs every method and every compile role for one tag, one JSON line per call as it ends.
CHILD = """
import json, sys
sys.path.insert(0, sys.argv[1])
from nuvra_core._native import i18n
from test_i18n_long_locales import COMPILE_ROLES, RUNTIME_CALLS, request
tag = sys.argv[2]

def report(name, call):
    try:
        outcome = ["ok", call()]
    except i18n.I18nCompileError as error:
        outcome = [error.code, str(error)]
    print(json.dumps([name, outcome]), flush=True)

catalog = i18n.CatalogCompiler().compile(json.dumps(request()))
for name, call in RUNTIME_CALLS.items():
    report(name, lambda: call(catalog, tag))
for role, (label, make) in COMPILE_ROLES.items():
    report(role, lambda: i18n.CatalogCompiler().compile(json.dumps(make(tag))) and None)
"""


@pytest.mark.parametrize(("tag", "reason"), BEYOND_ICU)
def test_every_role_and_method_refuses_a_tag_icu_cannot_hold(tag, reason):
    child = subprocess.run([sys.executable, "-c", CHILD, os.path.dirname(os.path.abspath(__file__)), tag],
                           capture_output=True, text=True)
    outcomes = dict(json.loads(line) for line in child.stdout.splitlines())
    expected = {role: ["I18N_LOCALE_INVALID", f'{label} contains invalid locale "{tag}": {reason}']
                for role, (label, _) in COMPILE_ROLES.items()}
    expected.update({name: ["I18N_FORMAT_LOCALE", f'invalid format locale "{tag}": {reason}']
                     for name in RUNTIME_CALLS})
    assert outcomes == expected, child.stderr[-300:]


def test_a_tag_icu_holds_whole_serves_and_formats_as_its_language():
    catalog = i18n.CatalogCompiler().compile(json.dumps(request(
        [extra_catalog(GERMAN_25)], active_locales=["en", "de", GERMAN_25],
        link_units=linked(locale=GERMAN_25))))
    # Its own bundle, with its plural rules and numbers.
    resolved = json.loads(catalog.resolve_json(GERMAN_25, "count", '{"n": ["int", "1234"]}'))
    assert resolved["selected_locale"] == GERMAN_25
    assert resolved["text"] == catalog.format("de", "count", '{"n": ["int", "1234"]}').replace("Dinge", "X")
    for name, call in RUNTIME_CALLS.items():
        assert call(catalog, GERMAN_25) == call(catalog, "de"), name
