"""Dates, times and datetimes of a compiled catalog beside ICU's own date formatter of the
same locale, length and calendar, derived live through PyICU: every field in the numerals
ICU writes it in, including the fields that CLDR writes in another numbering system than
the locale's (Hebrew numerals in Hebrew-calendar dates, Chinese day numbers, Roman months in
Hawaiian short dates), while the parsers keep reading the locale's digits."""
import json
import re

import icu
import pytest

from nuvra_core._native import i18n

STYLES = {"short": icu.DateFormat.kShort, "medium": icu.DateFormat.kMedium, "long": icu.DateFormat.kLong}
FORMATS = {
    "date": {length: {"length": length, "input": {"mode": "strict_text", "two_digit_year_start": 1950}}
             for length in STYLES},
    "time": {length: {"length": length} for length in STYLES},
    "datetime": {length + suffix: {"length": length, "time_zone_name": names}
                 for length in STYLES for suffix, names in [("", "none"), ("-z", "short"), ("-zzzz", "long")]},
}
GMT = icu.TimeZone.getGMT()
DAYS = [(2024, 2, 29), (1987, 11, 23)]
CLOCK = (13, 47, 59)

# Locales whose CLDR date patterns name their own numerals for some fields, alone and with
# an explicit numbering system (ICU keeps the pattern's numerals for those fields and the
# explicit system for the others).
OWN_NUMERALS = ["he-u-ca-hebrew", "yi-u-ca-hebrew", "he-u-ca-hebrew-nu-arab", "zh-u-ca-chinese", "zh-u-ca-dangi",
                "zh-u-ca-chinese-nu-hanidec", "zh-Hant-u-ca-chinese", "yue-u-ca-chinese", "ja-u-ca-chinese", "haw",
                "haw-u-ca-buddhist", "haw-u-nu-arab"]
# Locales written in one numbering system throughout, which must stay as they are.
ONE_SYSTEM = ["he", "en", "zh", "ja-u-ca-japanese", "th-u-ca-buddhist", "fa", "ar-u-nu-arab", "hi-u-nu-deva"]


@pytest.fixture(scope="module")
def catalog():
    return i18n.CatalogCompiler().compile(json.dumps({
        "schema_version": 1,
        "active_locales": ["en"],
        "packages": [{"name": "app", "source_locale": "en", "exports": []}],
        "catalogs": [{"path": "app/en.ftl", "package": "app", "layer": "base", "locale": "en", "precedence": 0,
                      "source": "-brand = Nuvra\n"}],
        "formats": FORMATS,
    }))


def instant(year, month, day, hour=0, minute=0, second=0):
    calendar = icu.GregorianCalendar(GMT)
    calendar.clear()
    calendar.set(year, month - 1, day, hour, minute, second)
    return calendar.getTime()


def icu_text(format_, when):
    format_.setTimeZone(GMT)
    return str(format_.format(when))


def has_zone_field(pattern):
    return any(c in "zZvVOXx" for c in re.sub(r"'[^']*'", "", pattern))


def medium_join(locale):
    """ICU's plain (medium) date-time join of the locale, as text with {1} for the date and
    {0} for the time."""
    joined = icu.DateFormat.createDateTimeInstance(STYLES["medium"], STYLES["medium"], locale).toPattern()
    date = icu.DateFormat.createDateInstance(STYLES["medium"], locale).toPattern()
    time = icu.DateFormat.createTimeInstance(STYLES["medium"], locale).toPattern()
    join = joined.replace(date, "{1}").replace(time, "{0}")
    assert "{0}" in join and "{1}" in join, joined
    return re.sub(r"'([^']*)'", lambda m: m.group(1) or "'", join)


@pytest.mark.parametrize("tag", OWN_NUMERALS + ONE_SYSTEM)
def test_dates_and_times_as_icu_writes_them(catalog, tag):
    locale = icu.Locale.forLanguageTag(tag)
    join = medium_join(locale)
    for length, style in STYLES.items():
        time_format = icu.DateFormat.createTimeInstance(style, locale)
        expected_time = icu_text(time_format, instant(1970, 1, 1, *CLOCK))
        time = catalog.format_time(tag, length, *CLOCK, 0)
        # A zone of the locale's time pattern is left out of times.
        if has_zone_field(time_format.toPattern()):
            assert time in expected_time, (length, time, expected_time)
        else:
            assert time == expected_time, length
        for day in DAYS:
            expected_date = icu_text(icu.DateFormat.createDateInstance(style, locale), instant(*day))
            assert catalog.format_date(tag, length, *day) == expected_date, (length, day)
            datetime = catalog.format_datetime(tag, length, *day, *CLOCK, 0, "UTC", 0, 0)
            assert datetime == join.replace("{1}", expected_date).replace("{0}", time), (length, day)
            for names in ("-z", "-zzzz"):
                zoned = catalog.format_datetime(tag, length + names, *day, *CLOCK, 0, "Europe/Berlin", 3600, 0)
                assert expected_date in zoned, (length + names, day, zoned)


def test_parsers_read_the_locale_digits_where_dates_show_other_numerals(catalog):
    shown = catalog.format_date("haw", "short", 2024, 2, 29)
    assert shown == icu_text(icu.DateFormat.createDateInstance(STYLES["short"], icu.Locale("haw")),
                             instant(2024, 2, 29))
    assert json.loads(catalog.parse_date_json("haw", "short", "29/2/24"))["value"] == {
        "year": 2024, "month": 2, "day": 29}
