"""Plural categories of values with many digits, through a compiled catalog: NUVRA_PLURAL in
messages (cardinal and ordinal), and the plural patterns of format_unit and
format_relative_time. Every expectation is worked out by hand from the locale's CLDR rules
(the operand that decides is noted in each row); ICU's own selection keeps about 15 digits
and cannot serve as the oracle. The rules used have been stable across CLDR versions."""
import json
import re

import pytest

from nuvra_core._native import i18n


def plus(power, tail):
    """10^power + tail, as decimal text."""
    return "1" + "0" * (power - len(tail)) + tail


def fraction(integer, zeros, digits, trailing=0):
    """integer, then a fraction of `zeros` zeros, `digits` and `trailing` zeros."""
    return integer + "." + "0" * zeros + digits + "0" * trailing


# (locale, mode, value, category, what decides)
ROWS = [
    ("en", "cardinal", plus(18, "1"), "other", "i = 10^18+1, not 1"),
    ("en", "cardinal", plus(300, "1"), "other", "i != 1"),
    ("en", "ordinal", plus(18, "1"), "one", "n%10 = 1, n%100 = 1"),
    ("en", "ordinal", plus(250, "22"), "two", "n%10 = 2, n%100 = 22"),
    ("en", "ordinal", plus(200, "3"), "few", "n%10 = 3, n%100 = 3"),
    ("en", "ordinal", fraction("21", 20, "1"), "other", "n not integral"),
    ("pl", "cardinal", plus(17, "2"), "few", "v = 0, i%10 = 2, i%100 = 2"),
    ("pl", "cardinal", plus(17, "23"), "few", "i%10 = 3, i%100 = 23"),
    ("pl", "cardinal", plus(19, "1"), "many", "i != 1, i%10 = 1"),
    ("pl", "cardinal", plus(300, "1"), "many", "i != 1, i%10 = 1"),
    ("fr", "cardinal", plus(21, ""), "many", "i%10^6 = 0, i != 0, v = 0"),
    ("fr", "cardinal", plus(21, "1"), "other", "i not 0 or 1, i%10^6 = 1"),
    ("fr", "cardinal", plus(19, "") + ".5", "other", "i not 0 or 1, v = 1"),
    ("fr", "cardinal", plus(40, "") + ".0", "other", "v = 1"),
    ("hr", "cardinal", "89.2772040560865690702931375", "other", "f%10 = 5"),
    ("hr", "cardinal", "0." + "1" * 26 + "22", "few", "f%10 = 2, f%100 = 22"),
    ("hr", "cardinal", "0." + "1" * 498 + "21", "one", "f%10 = 1, f%100 = 21"),
    ("hr", "cardinal", plus(17, "3"), "few", "v = 0, i%10 = 3, i%100 = 3"),
    ("ar", "cardinal", fraction("1", 20, "1"), "other", "n not integral"),
    ("ar", "cardinal", plus(300, "3"), "few", "n%100 = 3"),
    ("ar", "cardinal", plus(300, "2"), "other", "n%100 = 2, n != 2"),
    ("ar", "cardinal", plus(19, "11"), "many", "n%100 = 11"),
    ("ar", "cardinal", plus(20, "99"), "many", "n%100 = 99"),
    ("ru", "cardinal", plus(17, "1"), "one", "v = 0, i%10 = 1, i%100 = 1"),
    ("ru", "cardinal", plus(17, "22"), "few", "i%10 = 2, i%100 = 22"),
    ("cy", "cardinal", fraction("3", 22, "1"), "other", "n not integral, not 3"),
    ("cy", "ordinal", fraction("7", 22, "1"), "other", "n not integral, not 7"),
    ("lv", "cardinal", plus(19, "1"), "one", "n%10 = 1, n%100 = 1"),
    ("lv", "cardinal", plus(300, "21"), "one", "n%10 = 1, n%100 = 21"),
    ("lv", "cardinal", "0." + "1" * 30 + "1", "one", "v = 31, not 2; f%10 = 1"),
    ("lv", "cardinal", "0." + "3" * 499 + "1", "one", "v = 500, not 2; f%10 = 1"),
    ("lv", "cardinal", fraction("1", 20, "12"), "other", "f%10 = 2, n not integral"),
    ("lt", "cardinal", plus(300, "1"), "one", "n%10 = 1, n%100 = 1"),
    ("lt", "cardinal", plus(300, "25"), "few", "n%10 = 5, n%100 = 25"),
    ("lt", "cardinal", plus(19, "25"), "few", "n%10 = 5, n%100 = 25"),
    ("br", "cardinal", plus(30, ""), "many", "n != 0, n%10^6 = 0"),
    ("br", "cardinal", plus(30, "3000000"), "many", "n%10^6 = 0"),
    ("br", "cardinal", plus(30, "2"), "two", "n%10 = 2, n%100 = 2"),
    ("br", "cardinal", plus(17, "1"), "one", "n%10 = 1, n%100 = 1"),
    ("br", "cardinal", plus(17, "3"), "few", "n%10 = 3, n%100 = 3"),
    ("gd", "cardinal", fraction("11", 25, "1"), "other", "n not integral, not 11"),
    ("sl", "cardinal", plus(17, "1"), "one", "v = 0, i%100 = 1"),
    ("sl", "cardinal", plus(17, "2"), "two", "v = 0, i%100 = 2"),
    ("sl", "cardinal", plus(17, "3"), "few", "v = 0, i%100 = 3"),
    ("he", "cardinal", plus(18, "1"), "other", "i != 1"),
    ("he", "cardinal", plus(300, "2"), "other", "i != 2"),
    ("it", "ordinal", fraction("8", 22, "1"), "other", "n not integral, not 8"),
    ("it", "ordinal", fraction("800", 22, "1"), "other", "n not integral, not 800"),
    ("sv", "ordinal", plus(18, "1"), "one", "n%10 = 1, n%100 = 1"),
    ("sv", "ordinal", plus(300, "2"), "one", "n%10 = 2, n%100 = 2"),
    ("kw", "cardinal", plus(30, "100000"), "two", "n != 0, n%10^6 = 100000"),
    ("kw", "cardinal", plus(30, "40000"), "two", "n%1000 = 0, n%10^5 = 40000"),
    ("kw", "cardinal", plus(30, "81"), "many", "n != 1, n%100 = 81"),
    ("kw", "cardinal", plus(30, "43"), "few", "n%100 = 43"),
    ("is", "cardinal", "1." + "1" * 30 + "21", "one", "t%10 = 1, t%100 = 21"),
    ("da", "cardinal", fraction("0", 999, "1"), "one", "t != 0, i = 0 (1000 fraction digits)"),
]

# A short value of each category, to show the pattern a long value must take.
SAMPLES = {
    "en": {"one": "1", "other": "2"},
    "pl": {"one": "1", "few": "2", "many": "5", "other": "1.5"},
    "fr": {"one": "1", "many": "1000000", "other": "2"},
    "hr": {"one": "1", "few": "2", "other": "5"},
    "ar": {"zero": "0", "one": "1", "two": "2", "few": "3", "many": "11", "other": "100"},
    "ru": {"one": "1", "few": "2", "many": "5", "other": "1.5"},
    "cy": {"zero": "0", "one": "1", "two": "2", "few": "3", "many": "6", "other": "4"},
    "lv": {"zero": "0", "one": "1", "other": "2"},
    "lt": {"one": "1", "few": "2", "many": "1.5", "other": "10"},
    "br": {"one": "1", "two": "2", "few": "3", "many": "1000000", "other": "5"},
    "gd": {"one": "1", "two": "2", "few": "3", "other": "20"},
    "sl": {"one": "1", "two": "2", "few": "3", "other": "5"},
    "he": {"one": "1", "two": "2", "other": "3"},
    "kw": {"zero": "0", "one": "1", "two": "2", "few": "3", "many": "21", "other": "4"},
    "is": {"one": "1", "other": "2"},
    "da": {"one": "1", "other": "2"},
}

# Every locale but br, which has no ordinal rules and so cannot serve a catalog.
MESSAGE_LOCALES = sorted({row[0] for row in ROWS} - {"br"})
SOURCE = """\
# @param {Decimal} $n
cardinal = { $n ->
    [zero] zero
    [one] one
    [two] two
    [few] few
    [many] many
   *[other] other
}
# @param {Decimal} $n
ordinal = { NUMBER($n, type: "ordinal") ->
    [zero] zero
    [one] one
    [two] two
    [few] few
    [many] many
   *[other] other
}
"""


@pytest.fixture(scope="module")
def catalog():
    # Only the source locale's messages declare their parameters.
    catalogs = [{"path": f"app/{locale}.ftl", "package": "app", "layer": "base", "locale": locale, "precedence": 0,
                 "source": SOURCE if locale == "en" else re.sub(r"# @param.*\n", "", SOURCE)}
                for locale in MESSAGE_LOCALES]
    return i18n.CatalogCompiler().compile(json.dumps({
        "schema_version": 1,
        "active_locales": MESSAGE_LOCALES,
        "packages": [{"name": "app", "source_locale": "en", "exports": ["cardinal", "ordinal"]}],
        "catalogs": catalogs,
        "formats": {"number": {"plain": {}}, "unit": {"long": {"width": "long"}},
                    "relative_time": {"days": {"unit": "day"}}},
    }))


def rows(keep):
    """The rows `keep` accepts, named by locale, mode and the value's start and length."""
    chosen = [row for row in ROWS if keep(row)]
    return pytest.mark.parametrize("locale, mode, value, category, why", chosen,
                                   ids=[f"{r[0]}-{r[1]}-{r[2][:8]}..{len(r[2])}" for r in chosen])


@rows(lambda row: row[0] in MESSAGE_LOCALES)
def test_message_selects_the_exact_category(catalog, locale, mode, value, category, why):
    args = json.dumps({"n": ["decimal", value]})
    assert catalog.format(locale, mode, args) == category, why
    if mode == "cardinal" and "." not in value:  # a negative value has the same operands
        assert catalog.format(locale, mode, json.dumps({"n": ["decimal", "-" + value]})) == category, why


def in_pattern_of(sample_text, sample_number, number):
    """The text of `sample_text` with `number` in place of `sample_number`, which appears in
    it once; a pattern without the number (Arabic "one") stays as it is."""
    if sample_number not in sample_text:
        return sample_text
    assert sample_text.count(sample_number) == 1
    return sample_text.replace(sample_number, number)


@rows(lambda row: row[1] == "cardinal")
def test_unit_and_relative_time_take_the_exact_category_pattern(catalog, locale, mode, value, category, why):
    sample = SAMPLES[locale][category]
    number, sample_number = (catalog.format_number(locale, "plain", v) for v in (value, sample))
    assert catalog.format_unit(locale, "long", value, "meter") == in_pattern_of(
        catalog.format_unit(locale, "long", sample, "meter"), sample_number, number), why
    assert catalog.format_relative_time(locale, "days", value, "day") == in_pattern_of(
        catalog.format_relative_time(locale, "days", sample, "day"), sample_number, number), why
    if "." not in value:
        negative = catalog.format_number(locale, "plain", "-" + value)
        assert catalog.format_unit(locale, "long", "-" + value, "meter") == in_pattern_of(
            catalog.format_unit(locale, "long", "-" + sample, "meter"),
            catalog.format_number(locale, "plain", "-" + sample), negative), why
