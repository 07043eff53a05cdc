"""The formatting and parsing methods of a compiled catalog as Python sees them: argument
conversion, profile lookup through the catalog's registry, and format/parse round trips
across locales with their own digits, separators and signs. The engines' exact outputs
are covered natively (tests/cpp/i18n); exact texts here are only the stable en/de ones."""
import json
import os
import subprocess
import sys

import pytest

from nuvra_core._native import i18n

FORMATS = {
    "number": {"plain": {"input": {"notation": "decimal"}},
               "sci": {"input": {"notation": "decimal_or_scientific"}}},
    "percent": {"pct": {"input": {"affix": "required"}}},
    "currency": {"money": {}},
    "date": {"short": {"length": "short"}, "long": {"length": "long"}},
    "time": {"medium": {"length": "medium"}},
    "datetime": {"plain": {"length": "medium", "time_zone_name": "none"},
                 "zoned": {"length": "long", "time_zone_name": "long"}},
    "relative_time": {"days": {"unit": "day"}},
    "list": {"and_wide": {"kind": "and", "length": "wide"},
             "and_short": {"kind": "and", "length": "short"},
             "or_narrow": {"kind": "or", "length": "narrow"}},
    "unit": {"long": {"width": "long"}, "short": {"width": "short"}},
}


def request(**extra):
    body = {
        "schema_version": 1,
        "active_locales": ["en", "de"],
        "packages": [{"name": "app", "source_locale": "en", "exports": []}],
        "catalogs": [
            {"path": "app/en.ftl", "package": "app", "layer": "base", "locale": "en", "precedence": 0,
             "source": "-brand = Nuvra\n"},
            {"path": "app/de.ftl", "package": "app", "layer": "base", "locale": "de", "precedence": 0,
             "source": "hello = Hallo\n"},
        ],
        "formats": FORMATS,
    }
    body.update(extra)
    return json.dumps(body)


@pytest.fixture(scope="module")
def catalog():
    return i18n.CatalogCompiler().compile(request())


def error_code(call):
    with pytest.raises(i18n.I18nCompileError) as caught:
        call()
    return caught.value.code, str(caught.value)


def test_signatures():
    signatures = {
        i18n.CatalogCompiler.compile_link_unit: "($self, request_json)",
        i18n.CompiledCatalog.browser_parser_artifact_json: "($self, locale)",
        i18n.CompiledCatalog.format_date: "($self, locale, profile, year, month, day)",
        i18n.CompiledCatalog.format_time: "($self, locale, profile, hour, minute, second, nanosecond)",
        i18n.CompiledCatalog.format_datetime:
            "($self, locale, profile, year, month, day, hour, minute, second, nanosecond, time_zone, "
            "offset_seconds, epoch_seconds)",
        i18n.CompiledCatalog.format_relative_time: "($self, locale, profile, value, unit)",
        i18n.CompiledCatalog.format_list: "($self, locale, profile, values)",
        i18n.CompiledCatalog.format_unit: "($self, locale, profile, value, unit)",
        i18n.CompiledCatalog.parse_date_json: "($self, locale, profile, input)",
        i18n.CompiledCatalog.parse_date_segments_json: "($self, locale, profile, year, month, day)",
        i18n.CompiledCatalog.parse_time_json: "($self, locale, profile, input)",
        i18n.CompiledCatalog.parse_time_segments_json:
            "($self, locale, profile, hour, minute, second, day_period)",
        i18n.CompiledCatalog.parse_datetime_json: "($self, locale, profile, input)",
        i18n.CompiledCatalog.parse_datetime_segments_json:
            "($self, locale, profile, year, month, day, hour, minute, second, day_period)",
    }
    for method, signature in signatures.items():
        assert method.__text_signature__ == signature, method
        assert method.__doc__ is None, method


# --- integer arguments --------------------------------------------------------------

OUT_OF_RANGE = "out of range integral type conversion attempted"


@pytest.mark.parametrize(
    ("call", "error", "message"),
    [
        # Before the profile and the locale are looked at.
        (lambda c: c.format_time("en_US", "missing", 256, 0, 0, 0), OverflowError, OUT_OF_RANGE),
        (lambda c: c.format_time("en", "medium", 0, 0, 0, 2**32), OverflowError, OUT_OF_RANGE),
        (lambda c: c.format_date("en", "short", 2**31, 1, 1), OverflowError, OUT_OF_RANGE),
        (lambda c: c.format_date("en", "short", -2**31 - 1, 1, 1), OverflowError, OUT_OF_RANGE),
        (lambda c: c.format_date("en", "short", 2024, 300, 1), OverflowError, OUT_OF_RANGE),
        # Beyond 64 bits, and negatives for unsigned fields, keep the interpreter's own error.
        (lambda c: c.format_date("en", "short", 2024, -1, 1), OverflowError, None),
        (lambda c: c.format_datetime("en", "plain", 2024, 1, 1, 0, 0, 0, 0, "UTC", 0, 2**63), OverflowError, None),
        (lambda c: c.format_datetime("en", "plain", 2024, 1, 1, 0, 0, 0, 0, "UTC", 2**31, 0), OverflowError,
         OUT_OF_RANGE),
        (lambda c: c.format_date("en", "short", 2024, 1.0, 1), TypeError,
         "argument 'month': 'float' object cannot be interpreted as an integer"),
        (lambda c: c.format_date("en", "short", "2024", 1, 1), TypeError,
         "argument 'year': 'str' object cannot be interpreted as an integer"),
        (lambda c: c.format_datetime("en", "plain", 2024, 1, 1, 0, 0, 0, 0, None, 0, 0), TypeError,
         "argument 'time_zone': 'NoneType' object cannot be cast as 'str'"),
        (lambda c: c.format_list("en", "and_wide", "abc"), TypeError, "argument 'values': Can't extract `str` to a list"),
        (lambda c: c.format_list("en", "and_wide", ["a", 1]), TypeError,
         "argument 'values': 'int' object cannot be cast as 'str'"),
        (lambda c: c.format_list("en", "and_wide", 5), TypeError,
         "argument 'values': 'int' object cannot be cast as 'Sequence'"),
        (lambda c: c.format_unit("en", "long", 1, "meter"), TypeError,
         "argument 'value': 'int' object cannot be cast as 'str'"),
        (lambda c: c.browser_parser_artifact_json(None), TypeError,
         "argument 'locale': 'NoneType' object cannot be cast as 'str'"),
    ],
)
def test_argument_conversion(catalog, call, error, message):
    # Conversion runs before the profile, which would be unknown for some of these calls.
    with pytest.raises(error) as caught:
        call(catalog)
    assert type(caught.value) is error
    if message is not None:
        assert str(caught.value).startswith(message)
    if error is OverflowError:
        assert not str(caught.value).startswith("argument")


def test_integer_arguments_accept_index_and_keywords(catalog):
    class Index:
        def __index__(self):
            return 7

    by_position = catalog.format_date("en", "short", 2024, 7, 7)
    assert catalog.format_date(locale="en", profile="short", year=2024, month=Index(), day=Index()) == by_position
    assert catalog.format_time("en", "medium", True, 0, 0, 0) == catalog.format_time("en", "medium", 1, 0, 0, 0)


# --- dates and times ----------------------------------------------------------------

@pytest.mark.parametrize(
    ("year", "month", "day", "message"),
    [
        (2024, 2, 29, None),
        (2000, 2, 29, None),
        (2023, 2, 29, "The day = 29 argument is out of range 1..=28"),
        (1900, 2, 29, "The day = 29 argument is out of range 1..=28"),
        (10000, 1, 1, "The year = 10000 argument is out of range -9999..=9999"),
        (-9999, 1, 1, None),
        (2024, 0, 1, "The month = 0 argument is out of range 1..=12"),
        (2024, 13, 1, "The month = 13 argument is out of range 1..=12"),
        (2024, 4, 31, "The day = 31 argument is out of range 1..=30"),
    ],
)
def test_format_date_ranges(catalog, year, month, day, message):
    if message is None:
        assert catalog.format_date("en", "long", year, month, day)
        return
    assert error_code(lambda: catalog.format_date("en", "short", year, month, day)) == ("I18N_DATE_VALUE", message)


def test_format_date_in_en_and_de(catalog):
    en = catalog.format_date("en", "long", 2024, 2, 29)
    de = catalog.format_date("de", "long", 2024, 2, 29)
    assert "2024" in en and "29" in en and "2024" in de and "29" in de and en != de
    assert catalog.format_date("en", "short", 2024, 2, 29) != en
    # Years before 1 are proleptic Gregorian dates, not errors.
    assert catalog.format_date("en", "long", -9999, 12, 31) != catalog.format_date("en", "long", 9999, 12, 31)


@pytest.mark.parametrize(
    ("fields", "message"),
    [
        ((23, 59, 60, 0), None),
        ((23, 59, 61, 0), "The Second = 61 argument is out of range 0..=60"),
        ((24, 0, 0, 0), "The Hour = 24 argument is out of range 0..=23"),
        ((0, 60, 0, 0), "The Minute = 60 argument is out of range 0..=59"),
        ((0, 0, 0, 999_999_999), None),
        ((0, 0, 0, 1_000_000_000), "The Nanosecond = 1000000000 argument is out of range 0..=999999999"),
    ],
)
def test_format_time_ranges(catalog, fields, message):
    if message is None:
        assert catalog.format_time("de", "medium", *fields)
        return
    assert error_code(lambda: catalog.format_time("en", "medium", *fields)) == ("I18N_TIME_VALUE", message)


def test_leap_second_shows_sixty(catalog):
    leap = catalog.format_time("en", "medium", 23, 59, 60, 0)
    assert "60" in leap and leap != catalog.format_time("en", "medium", 23, 59, 59, 0)
    assert "60" in catalog.format_time("de", "medium", 23, 59, 60, 0)


def test_format_datetime(catalog):
    def call(profile, zone="Europe/Berlin", offset=3600, epoch=1_700_000_000, second=0):
        return catalog.format_datetime("de", profile, 2023, 11, 14, 23, 13, second, 0, zone, offset, epoch)

    plain = call("plain")
    assert "2023" in plain and "23" in plain and "13" in plain
    # Without zone names the zone, offset and instant are never looked at.
    assert call("plain", zone="not a zone", offset=10**6) == plain
    zoned = call("zoned")
    assert "2023" in zoned and zoned != plain
    assert call("zoned", epoch=1_690_000_000) != zoned  # summer time names the zone differently
    assert call("zoned", offset=64_800) and call("zoned", offset=-64_800)
    assert error_code(lambda: call("zoned", offset=64_801)) == (
        "I18N_TIME_ZONE_OFFSET", "invalid UTC offset: The time zone offset was invalid. Must be within ±18:00:00.")
    assert error_code(lambda: call("zoned", zone="not a zone"))[0] == "I18N_TIME_ZONE_DATA"
    assert error_code(lambda: call("zoned", zone="+02:00", offset=10**6))[0] == "I18N_TIME_ZONE_DATA"
    # A field out of range comes before the zone.
    assert error_code(lambda: call("zoned", zone="nowhere", second=61)) == (
        "I18N_DATETIME_VALUE", "The Second = 61 argument is out of range 0..=60")


@pytest.mark.parametrize(
    ("call", "code", "message"),
    [
        (lambda c: c.format_date("en", "missing", 2024, 1, 1), "I18N_FORMAT_PROFILE_UNKNOWN",
         'unknown date format profile "missing"'),
        # Each method looks in its own map: "medium" is a time profile, not a date one.
        (lambda c: c.format_date("en", "medium", 2024, 1, 1), "I18N_FORMAT_PROFILE_UNKNOWN",
         'unknown date format profile "medium"'),
        # The unknown profile comes before the bad locale, the bad locale before the bad field.
        (lambda c: c.format_date("en_US", "missing", 2024, 13, 1), "I18N_FORMAT_PROFILE_UNKNOWN", None),
        (lambda c: c.format_date("en_US", "short", 2024, 13, 1), "I18N_FORMAT_LOCALE", None),
        (lambda c: c.format_time("en", "short", 0, 0, 0, 0), "I18N_FORMAT_PROFILE_UNKNOWN",
         'unknown time format profile "short"'),
        (lambda c: c.format_datetime("en", "short", 2024, 1, 1, 0, 0, 0, 0, "UTC", 0, 0),
         "I18N_FORMAT_PROFILE_UNKNOWN", 'unknown datetime format profile "short"'),
        (lambda c: c.format_relative_time("en", "plain", "1", "day"), "I18N_FORMAT_PROFILE_UNKNOWN",
         'unknown relative_time format profile "plain"'),
        (lambda c: c.format_list("en", "days", []), "I18N_FORMAT_PROFILE_UNKNOWN",
         'unknown list format profile "days"'),
        (lambda c: c.format_unit("en", "and_wide", "1", "meter"), "I18N_FORMAT_PROFILE_UNKNOWN",
         'unknown unit format profile "and_wide"'),
    ],
)
def test_profile_errors(catalog, call, code, message):
    got = error_code(lambda: call(catalog))
    assert got[0] == code
    if message is not None:
        assert got[1] == message


# --- relative time, lists, units ----------------------------------------------------

@pytest.mark.parametrize(
    ("value", "expected"),
    [("3", "in 3 days"), ("-3", "3 days ago"), ("1", "in 1 day"), ("0", "in 0 days"), ("-0", "0 days ago"),
     ("1.5", "in 1.5 days"), ("1.0", "in 1.0 days"), ("+2", "in 2 days"), ("-1234", "1,234 days ago")],
)
def test_relative_time_en(catalog, value, expected):
    assert catalog.format_relative_time("en", "days", value, "day") == expected


def test_relative_time_de_and_errors(catalog):
    future, past = (catalog.format_relative_time("de", "days", v, "day") for v in ("1234.5", "-1234.5"))
    assert "1.234,5" in future and "1.234,5" in past and future != past
    for unit in ["days", "Day", "week"]:
        # The unit is judged before the locale and the value.
        assert error_code(lambda: catalog.format_relative_time("en_US", "days", "x", unit)) == (
            "I18N_RELATIVE_TIME_UNIT", f"relative-time profile \"days\" requires unit 'day'; got \"{unit}\"")
    assert error_code(lambda: catalog.format_relative_time("en", "days", "1,5", "day"))[0] == "I18N_FORMAT_NUMBER_VALUE"


@pytest.mark.parametrize(
    ("values", "expected"),
    [
        ([], ""),
        (["solo"], "solo"),
        (["a", "b"], "a and b"),
        (("a", "b", "c"), "a, b, and c"),
        # Texts go in as they are, braces and markup included.
        (["<b>", "{x}"], "<b> and {x}"),
    ],
)
def test_format_list_en(catalog, values, expected):
    assert catalog.format_list("en", "and_wide", values) == expected


@pytest.mark.parametrize("locale", ["en", "de"])
def test_format_list_widths(catalog, locale):
    items = ["alpha", "beta", "gamma"]
    texts = {profile: catalog.format_list(locale, profile, items) for profile in ("and_wide", "and_short", "or_narrow")}
    for text in texts.values():
        starts = [text.index(item) for item in items]
        assert starts == sorted(starts) and text.startswith("alpha") and text.endswith("gamma")
    assert texts["or_narrow"] != texts["and_wide"]
    assert catalog.format_list(locale, "or_narrow", ["x"]) == "x"


@pytest.mark.parametrize(
    ("locale", "profile", "value", "unit", "expected"),
    [
        ("en", "long", "1", "meter", "1 meter"),
        ("en", "long", "2", "meter", "2 meters"),
        ("en", "long", "-5", "meter", "-5 meters"),
        ("en", "long", "1234.5", "kilometer", "1,234.5 kilometers"),
    ],
)
def test_format_unit(catalog, locale, profile, value, unit, expected):
    assert catalog.format_unit(locale, profile, value, unit) == expected


def test_format_unit_widths_and_de(catalog):
    long, short = (catalog.format_unit("de", width, "1234.5", "kilometer-per-hour") for width in ("long", "short"))
    assert "1.234,5" in long and "1.234,5" in short and long != short
    assert catalog.format_unit("de", "long", "-5", "meter").startswith("-5")


# Patterns that are a word without the number (a dual, a singular). A positive amount keeps
# the word; a negative one is written in the unit's "other" pattern, with its sign, the
# sign's marks and its number as format_number writes them.
@pytest.mark.parametrize(
    ("locale", "profile", "value", "unit"),
    [
        ("ar-SA", "long", "2", "kilometer"),
        ("ar", "long", "1", "meter"),
        ("ar", "long", "1." + "0" * 16, "meter"),  # too long for ICU's own plural reading
        ("he", "long", "2", "day"),
        ("so", "short", "1", "year"),
        ("ne", "long", "1", "mile"),
        ("ps", "long", "1", "week"),
        ("ce", "short", "1", "day"),
    ],
)
def test_format_unit_negative_amount_keeps_its_number(catalog, locale, profile, value, unit):
    number = catalog.format_number(locale, "plain", value)
    assert number not in catalog.format_unit(locale, profile, value, unit)
    negative = catalog.format_unit(locale, profile, "-" + value, unit)
    negative_number = catalog.format_number(locale, "plain", "-" + value)
    assert negative_number in negative
    other = catalog.format_unit(locale, profile, "-100", unit)
    assert negative.replace(negative_number, "#") == other.replace(catalog.format_number(locale, "plain", "-100"), "#")


@pytest.mark.parametrize(("unit", "code"), [
    ("Meter", "I18N_UNIT_ID"), ("square_meter", "I18N_UNIT_ID"), ("", "I18N_UNIT_ID"), ("me ter", "I18N_UNIT_ID"),
    ("m\u00e8ter", "I18N_UNIT_ID"), ("no-such-unit", "I18N_FORMAT_DATA")])
def test_format_unit_errors(catalog, unit, code):
    got, message = error_code(lambda: catalog.format_unit("en", "long", "1", unit))
    assert got == code
    if code == "I18N_UNIT_ID":
        assert message == f"unit ID {json.dumps(unit, ensure_ascii=False)} must use lowercase ASCII letters, digits, and '-'"
    else:
        assert message.startswith('could not construct unit profile "long": ')


# --- numbers: format, then parse back -----------------------------------------------

ROUND_TRIP_LOCALES = ["en", "de", "fr", "hi", "ar", "ar-u-nu-latn", "he"]


@pytest.mark.parametrize("locale", ROUND_TRIP_LOCALES)
@pytest.mark.parametrize(
    ("value", "parsed"),
    [("1234567.891", "1234567.891"), ("1.50", "1.50"), ("007", "007"), ("+5", "5"), ("-0", "-0"),
     ("-1234.5", "-1234.5"), ("1.5E3", "1500")],
)
def test_number_round_trip(catalog, locale, value, parsed):
    text = catalog.format_number(locale, "plain", value)
    assert json.loads(catalog.parse_number_json(locale, "plain", text)) == {
        "state": "valid", "value": parsed, "error": None}, text


@pytest.mark.parametrize("locale", ROUND_TRIP_LOCALES)
@pytest.mark.parametrize(("value", "parsed"), [("0.25", "0.25"), ("0.005", "0.005"), ("-0.1", "-0.10")])
def test_percent_round_trip(catalog, locale, value, parsed):
    text = catalog.format_percent(locale, "pct", value)
    assert json.loads(catalog.parse_percent_json(locale, "pct", text)) == {
        "state": "valid", "value": parsed, "error": None}, text


def test_number_texts_en_de(catalog):
    assert catalog.format_number("en", "plain", "1234567.891") == "1,234,567.891"
    assert catalog.format_number("de", "plain", "1234567.891") == "1.234.567,891"
    assert catalog.format_number("en", "plain", "1.5E3") == "1,500"
    assert catalog.format_percent("en", "pct", "0.005") == "0.5%"
    assert catalog.format_currency("en", "money", "9.995", "USD") == "$10.00"
    assert catalog.format_currency("en", "money", "-2.675", "USD") == "-$2.68"
    assert "1,235" in catalog.format_currency("en", "money", "1234.5", "JPY")
    assert "1.235" in catalog.format_currency("en", "money", "1.2345", "KWD")
    assert "1.235" in catalog.format_currency("de", "money", "1234.5", "JPY")
    assert "1,235" in catalog.format_currency("de", "money", "1.2345", "KWD")


def test_scientific_input_and_limits(catalog):
    def parsed(profile, text):
        return json.loads(catalog.parse_number_json("en", profile, text))

    assert parsed("sci", "1.5E3") == {"state": "valid", "value": "1500", "error": None}
    assert parsed("plain", "1.5E3")["state"] == "invalid"
    assert parsed("sci", "10E32767")["error"] == "number_out_of_range"
    assert error_code(lambda: catalog.format_number("en", "plain", "10E32767"))[0] == "I18N_FORMAT_NUMBER_VALUE"


@pytest.fixture(scope="module")
def priced():
    price = "price = { NUMBER($amount, profile: \"plain\") }\n"
    return i18n.CatalogCompiler().compile(request(
        active_locales=["en", "ar"],
        packages=[{"name": "app", "source_locale": "en", "exports": ["price"]}],
        catalogs=[{"path": f"app/{locale}.ftl", "package": "app", "layer": "base", "locale": locale, "precedence": 0,
                   "source": ("# @param {Decimal} $amount\n" if locale == "en" else "") + price}
                  for locale in ("en", "ar")]))


# Each call with the value it takes for 1.<fraction>: percents are written as ratios.
WRITTEN_DIGIT_CALLS = {
    "number": lambda c, locale, f: c.format_number(locale, "plain", "1." + f),
    "message": lambda c, locale, f: c.format(locale, "price", json.dumps({"amount": ["decimal", "1." + f]})),
    "unit": lambda c, locale, f: c.format_unit(locale, "short", "1." + f, "meter"),
    "percent": lambda c, locale, f: c.format_percent(locale, "pct", "0.01" + f),
    "relative_time": lambda c, locale, f: c.format_relative_time(locale, "days", "1." + f, "day"),
}


@pytest.mark.parametrize("locale", ["en", "ar"])
@pytest.mark.parametrize("call", WRITTEN_DIGIT_CALLS)
def test_every_written_fraction_digit_is_shown(priced, locale, call):
    # The text for 1.1 with its fraction digit widened into the whole fraction, in the
    # locale's own digits: trailing zeros count as much as any other digit.
    write = WRITTEN_DIGIT_CALLS[call]
    one, zero = (priced.format_number(locale, "plain", d) for d in "10")
    if locale == "ar":
        assert (one, zero) == ("\u0661", "\u0660")
    base = write(priced, locale, "1")
    cut = base.rindex(one)
    for length in (998, 999, 1000, 1001, 1500, 2000, 32766 if call == "percent" else 32768):
        for ones in (1, length - 10):
            fraction = "1" * ones + "0" * (length - ones)
            expected = base[:cut] + one * ones + zero * (length - ones) + base[cut + 1:]
            assert write(priced, locale, fraction) == expected, (length, ones)


# Each call with the value it takes to display <integer>[.<fraction>]: percents as ratios.
WRITTEN_INTEGER_CALLS = {
    "number": lambda c, locale, i, f: c.format_number(locale, "plain", i + f),
    "unit": lambda c, locale, i, f: c.format_unit(locale, "short", i + f, "meter"),
    "percent": lambda c, locale, i, f: c.format_percent(locale, "pct", i[:-1] + "0.0" + i[-1] + f[1:]),
    "currency": lambda c, locale, i, f: c.format_currency(locale, "money", i + f, "USD"),
    "relative_time": lambda c, locale, i, f: c.format_relative_time(locale, "days", i + f, "day"),
}


@pytest.mark.parametrize("locale", ["en", "ar", "bn"])
@pytest.mark.parametrize("call", WRITTEN_INTEGER_CALLS)
def test_every_written_integer_digit_is_shown(catalog, locale, call):
    # Leading zeros past ICU's own padding show in full, in the locale's digits, grouped by
    # the sizes and separator ICU uses for a short run in the same call (Bengali groups a
    # number by 3 then 2, a percent in threes).
    write = WRITTEN_INTEGER_CALLS[call]
    zero, five = (catalog.format_number(locale, "plain", d) for d in "05")
    for fraction in ("", ".25"):
        short = write(catalog, locale, "0" * 19 + "5", fraction)
        start, end = short.index(zero), short.index(five) + 1
        separator = next(ch for ch in short[start:end] if ch not in (zero, five))
        groups = [len(g) for g in short[start:end].split(separator)]
        primary, secondary = groups[-1], groups[-2]
        assert len(groups) > 3 and set(groups[1:-1]) == {secondary}, short
        for length in (998, 999, 1000, 1001, 1500, 32766 if call == "percent" else 32768):
            digits, parts, size = zero * (length - 1) + five, [], primary
            while digits:
                parts.insert(0, digits[-size:])
                digits, size = digits[:-size], secondary
            expected = short[:start] + separator.join(parts) + short[end:]
            assert write(catalog, locale, "0" * (length - 1) + "5", fraction) == expected, (length, fraction)


def test_browser_parser_artifact(catalog):
    artifact = json.loads(catalog.browser_parser_artifact_json("de"))
    assert artifact["locale"] == "de" and artifact["formats_revision"] == catalog.formats_revision
    assert sorted(artifact["number"]) == ["plain", "sci"] and list(artifact["percent"]) == ["pct"]
    assert artifact["number"]["plain"]["decimal"] == ","
    assert artifact["number"]["sci"]["notation"] == "decimal_or_scientific"
    assert catalog.browser_parser_artifact_json(locale="de") == catalog.browser_parser_artifact_json("de")
    assert json.loads(catalog.browser_parser_artifact_json("en"))["revision"] != artifact["revision"]
    assert error_code(lambda: catalog.browser_parser_artifact_json("en_US"))[0] == "I18N_FORMAT_LOCALE"


# --- dates and times: parse ---------------------------------------------------------

TWO_DIGIT = {"two_digit_year_start": 1950}
PARSE_FORMATS = {
    "date": {"num": {"length": "short", "input": {"mode": "strict_text"}},
             "num_yy": {"length": "short", "input": {"mode": "strict_text", **TWO_DIGIT}},
             "long": {"length": "long", "input": {"mode": "strict_text"}},
             "seg": {"length": "short", "input": {"mode": "segments"}}},
    "time": {"medium": {"length": "medium", "input": {"mode": "strict_text"}},
             "seg": {"length": "short", "input": {"mode": "segments"}}},
    "datetime": {"short": {"length": "short", "time_zone_name": "none",
                           "input": {"mode": "strict_text", **TWO_DIGIT}},
                 "seg": {"length": "short", "time_zone_name": "none", "input": {"mode": "segments"}}},
}


@pytest.fixture(scope="module")
def parsing():
    return i18n.CatalogCompiler().compile(request(formats=PARSE_FORMATS))


DATE_1987 = {"year": 1987, "month": 11, "day": 23}
TIME_1545 = {"hour": 15, "minute": 45, "second": 0, "nanosecond": 0}


@pytest.mark.parametrize(
    ("call", "state", "value_or_error"),
    [
        (lambda c: c.parse_date_json("en", "num", "11/23/1987"), "valid", DATE_1987),
        (lambda c: c.parse_date_json("en", "num", "11/23/87"), "incomplete", "year_requires_four_digits"),
        (lambda c: c.parse_date_json("en", "num_yy", "11/23/87"), "valid", DATE_1987),
        (lambda c: c.parse_date_json("en", "num", "11/23/"), "incomplete", "missing_date_field"),
        (lambda c: c.parse_date_json("en", "num", "11-23-1987"), "invalid", "wrong_date_separator"),
        (lambda c: c.parse_date_json("en", "num", "13/45/1987"), "invalid", "invalid_date"),
        (lambda c: c.parse_date_segments_json("en", "seg", "1987", "11", "23"), "valid", DATE_1987),
        (lambda c: c.parse_date_segments_json("en", "seg", "1987", "11", ""), "incomplete", "missing_date_field"),
        (lambda c: c.parse_date_segments_json("en", "seg", "1987", "x", "23"), "invalid", "foreign_or_invalid_digit"),
        (lambda c: c.parse_time_json("en", "medium", "3:45:00\u202fPM"), "valid", TIME_1545),
        (lambda c: c.parse_time_json("de", "medium", "15:45:00"), "valid", TIME_1545),
        (lambda c: c.parse_time_json("de", "medium", "15:"), "incomplete", None),
        (lambda c: c.parse_time_json("de", "medium", "15:4x"), "invalid", None),
        (lambda c: c.parse_time_segments_json("en", "seg", "3", "45", None, "PM"), "valid", TIME_1545),
        (lambda c: c.parse_time_segments_json("de", "seg", "15", "45", None, None), "valid", TIME_1545),
        (lambda c: c.parse_time_segments_json("en", "seg", "3", "45", None, None), "incomplete", "missing_day_period"),
        (lambda c: c.parse_time_segments_json("en", "seg", "3", "45", "10", "PM"), "invalid", "unexpected_second"),
        (lambda c: c.parse_datetime_json("en", "short", "11/23/87, 3:45\u202fPM"), "valid", {**DATE_1987, **TIME_1545}),
        (lambda c: c.parse_datetime_json("en", "short", "11/23/87, "), "incomplete", None),
        (lambda c: c.parse_datetime_json("en", "short", "11/23/87; 3:45"), "invalid", None),
        (lambda c: c.parse_datetime_segments_json("en", "seg", "1987", "11", "23", "3", "45", None, "PM"), "valid",
         {**DATE_1987, **TIME_1545}),
        (lambda c: c.parse_datetime_segments_json("de", "seg", "1987", "11", "23", "15", "", None, None),
         "incomplete", None),
        (lambda c: c.parse_datetime_segments_json("de", "seg", "1987", "13", "23", "15", "45", None, None),
         "invalid", None),
    ],
)
def test_temporal_parse_states(parsing, call, state, value_or_error):
    result = json.loads(call(parsing))
    assert result["state"] == state, result
    if state == "valid":
        assert result == {"state": "valid", "value": value_or_error, "error": None}
    else:
        assert result["value"] is None and result["error"]
        if value_or_error is not None:
            assert result["error"] == value_or_error


@pytest.mark.parametrize("locale", ["en", "de"])
def test_temporal_format_parse_round_trip(parsing, locale):
    for profile in ["num_yy", "long"]:
        text = parsing.format_date(locale, profile, 1987, 11, 23)
        assert json.loads(parsing.parse_date_json(locale, profile, text))["value"] == DATE_1987, text
    text = parsing.format_time(locale, "medium", 15, 45, 7, 0)
    assert json.loads(parsing.parse_time_json(locale, "medium", text))["value"] == {**TIME_1545, "second": 7}, text
    text = parsing.format_datetime(locale, "short", 1987, 11, 23, 15, 45, 0, 0, "UTC", 0, 0)
    assert json.loads(parsing.parse_datetime_json(locale, "short", text))["value"] == {**DATE_1987, **TIME_1545}, text


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda c: c.parse_date_json("en", "num", None), "argument 'input': 'NoneType' object cannot be cast as 'str'"),
        (lambda c: c.parse_date_segments_json("en", "seg", 1987, "11", "23"),
         "argument 'year': 'int' object cannot be cast as 'str'"),
        (lambda c: c.parse_time_segments_json("en", "seg", "3", None, None, None),
         "argument 'minute': 'NoneType' object cannot be cast as 'str'"),
        # None is accepted for second and day_period, but they have no default.
        (lambda c: c.parse_time_segments_json("en", "seg", "3", "45", None),
         "parse_time_segments_json() missing 1 required positional argument: 'day_period'"),
        (lambda c: c.parse_datetime_segments_json("en", "seg", "1987", "11", "23", "3", "45", 0, None),
         "argument 'second': 'int' object cannot be cast as 'str'"),
        (lambda c: c.parse_datetime_json(b"en", "short", "x"), "argument 'locale': 'bytes' object cannot be cast as 'str'"),
    ],
)
def test_temporal_parse_argument_errors(parsing, call, message):
    with pytest.raises(TypeError) as caught:
        call(parsing)
    assert str(caught.value).startswith(message)


def test_temporal_parse_keywords_and_profiles(parsing):
    assert parsing.parse_time_segments_json(
        locale="en", profile="seg", hour="3", minute="45", second=None, day_period="PM"
    ) == parsing.parse_time_segments_json("en", "seg", "3", "45", None, "PM")
    # Each method reads its own map, and the profile must declare the method's input mode.
    assert error_code(lambda: parsing.parse_date_json("en", "medium", "1"))[0] == "I18N_FORMAT_PROFILE_UNKNOWN"
    assert error_code(lambda: parsing.parse_date_json("en", "seg", "11/23/1987")) == (
        "I18N_DATE_INPUT_MODE", 'date format profile "seg" does not declare strict_text input')


@pytest.mark.parametrize("locale", ["zh-Hant", "zh-Hant-HK", "yue"])
def test_segments_need_no_separator_between_fields(parsing, locale):
    # These locales write the day period right before the hour. The segment parsers take each
    # field on its own; only the text parsers need a literal between two fields.
    text = parsing.format_time(locale, "seg", 15, 45, 0, 0)
    pm = text[: text.index("3")]
    assert pm, text
    time = parsing.parse_time_segments_json(locale, "seg", "3", "45", None, pm)
    assert json.loads(time)["value"] == TIME_1545
    both = parsing.parse_datetime_segments_json(locale, "seg", "1987", "11", "23", "3", "45", None, pm)
    assert json.loads(both)["value"] == {**DATE_1987, **TIME_1545}
    for profile, call in [("medium", lambda: parsing.parse_time_json(locale, "medium", text)),
                          ("short", lambda: parsing.parse_datetime_json(locale, "short", text))]:
        assert error_code(call) == (
            "I18N_TEMPORAL_INPUT_UNSUPPORTED", f'temporal profile "{profile}" has no visible separator between fields')


# --- dates and times: round trips across locales and calendars ----------------------

LENGTHS = ["short", "medium", "long"]  # every length a profile can name
ROUND_TRIP_FORMATS = {
    "date": {**{length: {"length": length, "input": {"mode": "strict_text", **TWO_DIGIT}} for length in LENGTHS},
             "seg": {"length": "short", "input": {"mode": "segments", **TWO_DIGIT}}},
    "time": {length: {"length": length, "input": {"mode": "strict_text"}} for length in LENGTHS},
    # No zone names: the parsers read none, so a zoned profile's text is not theirs to read back.
    "datetime": {length: {"length": length, "time_zone_name": "none", "input": {"mode": "strict_text", **TWO_DIGIT}}
                 for length in LENGTHS},
}


@pytest.fixture(scope="module")
def round_trip():
    return i18n.CatalogCompiler().compile(request(formats=ROUND_TRIP_FORMATS))


def parsed_value(result_json):
    result = json.loads(result_json)
    assert result["state"] == "valid", result
    return result["value"]


@pytest.mark.parametrize("locale", ["th", "th-u-ca-buddhist", "de-u-ca-buddhist"])
def test_buddhist_two_digit_years_fall_in_the_window_of_iso_years(round_trip, locale):
    # The window 1950-2049 is 2493-2592 BE: 67 is 2567 BE, which is 2024.
    text = round_trip.format_date(locale, "short", 2024, 2, 29)
    assert parsed_value(round_trip.parse_date_json(locale, "short", text)) == {"year": 2024, "month": 2, "day": 29}
    for year, month, day, iso_year in [("67", "2", "29", 2024), ("93", "1", "1", 1950), ("92", "12", "31", 2049)]:
        value = parsed_value(round_trip.parse_date_segments_json(locale, "seg", year, month, day))
        assert value == {"year": iso_year, "month": int(month), "day": int(day)}, year
    assert json.loads(round_trip.parse_date_segments_json(locale, "seg", "68", "2", "29"))["error"] == "invalid_date"


EDGE_FORMATS = {"date": {
    f"{kind}{start}": {"length": length, "input": {"mode": mode, "two_digit_year_start": start}}
    for start in (1, 9900) for kind, length, mode in [("short", "short", "strict_text"),
                                                      ("medium", "medium", "strict_text"),
                                                      ("seg", "short", "segments")]}}


@pytest.fixture(scope="module")
def edges():
    return i18n.CatalogCompiler().compile(request(formats=EDGE_FORMATS))


# Two digits stand for calendar years of zero or more; the year range is the ISO one.
@pytest.mark.parametrize(("locale", "profile", "date"), [
    ("cs-u-ca-indian", "short1", (101, 1, 1)),  # Saka 22, not -78
    ("cs-u-ca-persian", "short1", (700, 1, 1)),
    ("cs-u-ca-islamic-civil", "short1", (622, 1, 1)),  # AH 0
    ("en-u-ca-buddhist", "medium9900", (9457, 1, 1)),  # 10000 BE
    ("th-u-ca-buddhist", "short9900", (9997, 1, 1)),
])
def test_dates_at_the_edges_of_windows_and_years_read_back(edges, locale, profile, date):
    text = edges.format_date(locale, profile, *date)
    assert parsed_value(edges.parse_date_json(locale, profile, text)) == dict(zip(("year", "month", "day"), date))


def test_two_digit_buddhist_years_reach_iso_9999(edges):
    # From 9900 (10443 BE) the window runs to 9999 (10542 BE): "40" is 10540 BE.
    value = parsed_value(edges.parse_date_segments_json("th-u-ca-buddhist", "seg9900", "40", "1", "1"))
    assert value == {"year": 9997, "month": 1, "day": 1}


def test_dzongkha_medium_dates_read_back_in_every_month(round_trip):
    # The month is written from CLDR's month texts, December's in Latin digits among Tibetan ones.
    for month in range(1, 13):
        text = round_trip.format_date("dz", "medium", 2024, month, 17)
        assert parsed_value(round_trip.parse_date_json("dz", "medium", text)) == {
            "year": 2024, "month": month, "day": 17}, text


# Calendars whose dates need an era or a leap month: their date and datetime profiles are
# refused for parsing by design, so only their times round-trip.
ERA_CALENDARS = {"ja-u-ca-japanese": "Japanese", "zh-TW-u-ca-roc": "Roc", "ar-u-ca-islamic": "HijriSimulatedMecca",
                 "he-u-ca-hebrew": "Hebrew", "zh-u-ca-chinese": "Chinese", "ko-u-ca-dangi": "Dangi"}
# Locales that write the day period right before the hour: the text parsers need a visible
# literal between two fields and may refuse such a time layout (the segment parsers read it).
GLUED_DAY_PERIOD = {"zh-Hant", "yue", "zh-TW-u-ca-roc"}
ROUND_TRIP_LOCALES = [
    "en", "en-GB", "de", "fr", "es", "pt-BR", "ru", "pl", "tr", "fi", "el", "uk", "vi", "ja", "zh", "ko", "he",
    "hi", "bn", "mr", "ne", "my", "ar-EG", "ps", "ur", "fa", "km", "ta", "zh-Hant", "yue",
    "th", "th-u-ca-buddhist", "th-u-nu-thai", "de-u-ca-buddhist", "en-u-ca-buddhist",
    "ar-SA", "ar-u-ca-islamic-civil", "ar-u-ca-islamic-umalqura", "ar-u-ca-islamic-tbla", "en-u-ca-islamic-civil",
    "fa-u-ca-persian", "am-u-ca-ethiopic", "en-u-ca-coptic", "hi-u-ca-indian", "en-u-ca-iso8601",
    "dz", "dz-u-nu-latn", "bo", *ERA_CALENDARS,
]
# Inside the two-digit window, so a year written with two digits comes back whole.
ROUND_TRIP_DAYS = [(1950, 1, 1), (1987, 11, 23), (1999, 12, 31), (2000, 1, 1), (2024, 2, 29), (2024, 12, 17),
                   (2049, 12, 31)]
ROUND_TRIP_CLOCKS = [(0, 5, 9), (12, 0, 0), (13, 47, 59), (23, 59, 59)]


def time_value(hour, minute, second, shows_seconds):
    # A length whose pattern has no seconds drops them; the parser then gives 0.
    return {"hour": hour, "minute": minute, "second": second if shows_seconds else 0, "nanosecond": 0}


def text_layout_refused(call):
    """Runs a time or datetime parse of a GLUED_DAY_PERIOD locale: None when its layout is refused."""
    try:
        return call()
    except i18n.I18nCompileError as caught:
        assert caught.code == "I18N_TEMPORAL_INPUT_UNSUPPORTED", str(caught)
        assert str(caught).endswith("has no visible separator between fields"), str(caught)
        return None


@pytest.mark.parametrize("locale", ROUND_TRIP_LOCALES)
def test_temporal_round_trip_across_locales_and_calendars(round_trip, locale):
    c = round_trip
    glued = text_layout_refused if locale in GLUED_DAY_PERIOD else (lambda call: call())
    for length in LENGTHS:
        if locale in ERA_CALENDARS:
            refusal = ("I18N_DATE_INPUT_CALENDAR", f'date profile "{length}" needs explicit era or leap-month fields '
                                                   f"for calendar {ERA_CALENDARS[locale]}")
            assert error_code(lambda: c.parse_date_json(locale, length, "1")) == refusal
            assert error_code(lambda: c.parse_datetime_json(locale, length, "1")) == refusal
        else:
            for year, month, day in ROUND_TRIP_DAYS:
                text = c.format_date(locale, length, year, month, day)
                date = {"year": year, "month": month, "day": day}
                assert parsed_value(c.parse_date_json(locale, length, text)) == date, (length, text)
            shows_seconds = (c.format_datetime(locale, length, 2000, 1, 1, 0, 0, 59, 0, "UTC", 0, 0)
                             != c.format_datetime(locale, length, 2000, 1, 1, 0, 0, 0, 0, "UTC", 0, 0))
            for year, month, day in ROUND_TRIP_DAYS:
                for hour, minute, second in ROUND_TRIP_CLOCKS[1:3]:
                    text = c.format_datetime(locale, length, year, month, day, hour, minute, second, 0, "UTC", 0, 0)
                    result = glued(lambda: c.parse_datetime_json(locale, length, text))
                    if result is None:
                        break
                    assert parsed_value(result) == {"year": year, "month": month, "day": day,
                                                    **time_value(hour, minute, second, shows_seconds)}, (length, text)
        shows_seconds = c.format_time(locale, length, 0, 0, 59, 0) != c.format_time(locale, length, 0, 0, 0, 0)
        for hour, minute, second in ROUND_TRIP_CLOCKS:
            text = c.format_time(locale, length, hour, minute, second, 0)
            result = glued(lambda: c.parse_time_json(locale, length, text))
            if result is None:
                break
            assert parsed_value(result) == time_value(hour, minute, second, shows_seconds), (length, text)


# --- link units ---------------------------------------------------------------------

def test_compile_link_unit():
    compiler = i18n.CatalogCompiler()
    unit = compiler.compile_link_unit(request())
    parsed = json.loads(unit)
    assert parsed["schema_version"] == 1 and parsed["compiler_version"] == "0.1.0"
    assert [p["name"] for p in parsed["packages"]] == ["app"]
    assert compiler.compile_link_unit(request_json=request()) == unit
    # The compile inside brought the cache up to date.
    stats = json.loads(compiler.compile(request()).artifact_json())["stats"]
    assert stats["reused_catalogs"] == 2

    # Another project links the unit beside its own authored catalog, parsing only that one.
    consumer = json.loads(request(link_units=[{"artifact_json": unit, "layer": "vendor", "precedence": 0}]))
    consumer["packages"] = [{"name": "site", "source_locale": "en", "exports": []}]
    consumer["catalogs"] = [{"path": "site/en.ftl", "package": "site", "layer": "base", "locale": "en",
                             "precedence": 0, "source": "-site = Site\n"}]
    linked = i18n.CatalogCompiler().compile(json.dumps(consumer))
    assert json.loads(linked.artifact_json())["stats"]["parsed_catalogs"] == 1

    nested = request(link_units=[{"artifact_json": unit, "layer": "vendor", "precedence": 0}])
    assert error_code(lambda: compiler.compile_link_unit(nested)) == (
        "I18N_LINK_UNIT_NESTED", "a package link unit must be compiled directly from authored catalogs")
    # The nesting refusal comes before anything the compile itself would judge.
    broken = json.loads(nested)
    broken["schema_version"] = 7
    assert error_code(lambda: compiler.compile_link_unit(json.dumps(broken)))[0] == "I18N_LINK_UNIT_NESTED"
    assert error_code(lambda: compiler.compile_link_unit("["))[0] == "I18N_REQUEST_JSON"
    assert error_code(lambda: compiler.compile_link_unit(request(active_locales=[])))[0] == "I18N_NO_ACTIVE_LOCALES"
    with pytest.raises(TypeError, match="request_json"):
        compiler.compile_link_unit(None)


# Calls for a locale CLDR has no data for; run in a child, as ICU reads the environment once.
NO_DATA_CALLS = """
import json, sys
sys.path.insert(0, sys.argv[1])
from test_i18n_formatting import request
from nuvra_core._native import i18n
c = i18n.CatalogCompiler().compile(request())
print(json.dumps([[c.format_number(loc, "plain", "-1234.5"), c.format_date(loc, "long", 2024, 2, 29),
                   c.format_list(loc, "and_wide", ["a", "b", "c"]), c.format_unit(loc, "long", "12.5", "kilometer"),
                   c.format_relative_time(loc, "days", "-3", "day"), c.parse_number_json(loc, "plain", "1.234,5")]
                  for loc in ["xx", "und", "xx-u-ca-buddhist", "und-u-ca-buddhist"]]))
"""


def test_a_locale_without_data_formats_with_root_data_whatever_the_environment():
    results = []
    for lang in ["C", "de_DE.UTF-8", "tr_TR.UTF-8"]:
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        env["LANG"] = lang
        child = subprocess.run([sys.executable, "-c", NO_DATA_CALLS, os.path.dirname(os.path.abspath(__file__))],
                               env=env, capture_output=True, text=True, check=True)
        results.append(json.loads(child.stdout))
    assert results[0] == results[1] == results[2]
    xx, root, xx_buddhist, root_buddhist = results[0]
    assert xx == root and xx_buddhist == root_buddhist  # root data, and the tag's keywords kept
