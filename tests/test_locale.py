"""Locale functions of the i18n submodule: canonical spelling, writing direction, failures."""
import pytest

from nuvra_core._native import i18n

VARIANTS = ["v" + a + b + "aa" for a in "abc" for b in "abcdefghijklmnopqrstuvwxyz"]
# 152 bytes, 153 in ICU's form ("de__VAAAA_..."): the longest German tag of these variants
# that ICU holds whole.
GERMAN_25 = "de-" + "-".join(VARIANTS[:25])
ICU_LIMIT = "longer than ICU can hold (more than {} bytes in ICU's form)"


@pytest.mark.parametrize(
    ("value", "canonical"),
    [
        ("en-us", "en-US"),
        ("EN-latn-us", "en-Latn-US"),
        ("iw", "he"),
        ("en-Qaai", "en-Zinh"),
        ("und", "und"),
        ("el-polytoni", "el-polyton"),
        ("sh", "sr-Latn"),
        ("en-US-posix", "en-US-posix"),
        ("EN-U-NU-LATN-CA-GREGORY", "en-u-ca-gregory-nu-latn"),
        ("en-u-ca-true", "en-u-ca"),
        ("en-t-IW-m0-true", "en-t-he-m0-true"),
        ("en-z-abc-a-def-x-Priv", "en-a-def-z-abc-x-priv"),
        (GERMAN_25.upper(), GERMAN_25),
    ],
)
def test_canonicalize_locale(value, canonical):
    assert i18n.canonicalize_locale(value) == canonical
    assert i18n.canonicalize_locale(value=canonical) == canonical


@pytest.mark.parametrize(
    ("value", "reason"),
    [
        ("en_US", "The given language subtag is invalid"),
        ("   ", "The given language subtag is invalid"),
        ("en--US", "Invalid subtag"),
        ("en-u", "Invalid extension"),
        ("en-u-ca-gregory-u-nu-latn", "Duplicated extension"),
        # ICU keeps a locale in 157 bytes and a keyword value in 96 (NUL included); what
        # counts is ICU's form of the canonical tag.
        ("de-" + "-".join(VARIANTS[:26]), ICU_LIMIT.format(156)),
        ("de-" + "-".join(VARIANTS[:26]).upper(), ICU_LIMIT.format(156)),
        ("en-u-nu-" + "-".join(["xxxx"] * 20), '"-u-nu" value ' + ICU_LIMIT.format(95)),
        ("en-u-" + "-".join("at" + c + "aa" for c in "abcdefghijklmnopq"), '"-u-" attributes ' + ICU_LIMIT.format(95)),
    ],
)
def test_refused_locale_is_a_plain_value_error(value, reason):
    for function in (i18n.canonicalize_locale, i18n.locale_direction):
        with pytest.raises(ValueError) as info:
            function(value)
        assert type(info.value) is ValueError
        assert str(info.value) == f'invalid Unicode locale identifier "{value}": {reason}'


def test_quoted_input_escapes_quotes_backslashes_and_controls():
    with pytest.raises(ValueError) as info:
        i18n.canonicalize_locale('a"b\\c\n\u200f\x00é')
    assert str(info.value) == (
        'invalid Unicode locale identifier "a\\"b\\\\c\\n\\u{200f}\\0é": The given language subtag is invalid'
    )


def test_empty_locale():
    for function in (i18n.canonicalize_locale, i18n.locale_direction):
        with pytest.raises(ValueError, match="^locale must not be empty$") as info:
            function("")
        assert type(info.value) is ValueError


@pytest.mark.parametrize(
    ("value", "direction"),
    [
        ("ar", "rtl"),
        ("he", "rtl"),
        ("iw", "rtl"),
        ("en", "ltr"),
        ("ar-Latn", "ltr"),
        ("en-Arab", "rtl"),
        ("pa-PK", "rtl"),
        ("und-IL", "rtl"),
        ("und", None),
        ("en-Zinh", None),
        ("en-Qaai", None),
    ],
)
def test_locale_direction(value, direction):
    assert i18n.locale_direction(value) == direction


def test_argument_errors():
    with pytest.raises(TypeError, match="'value'"):
        i18n.canonicalize_locale(42)
    with pytest.raises(TypeError, match="'value'"):
        i18n.locale_direction(None)
    with pytest.raises(TypeError):
        i18n.canonicalize_locale()
    with pytest.raises(TypeError):
        i18n.locale_direction("en", "ar")
    assert i18n.locale_direction(value="ar") == "rtl"


def test_signatures_and_docstrings():
    assert i18n.canonicalize_locale.__text_signature__ == "(value)"
    assert i18n.canonicalize_locale.__doc__ == (
        "Parse a strict Unicode BCP 47 locale identifier and apply CLDR aliases."
    )
    assert i18n.locale_direction.__text_signature__ == "(value)"
    assert i18n.locale_direction.__doc__ == (
        "Return the writing direction derived from a canonical locale's likely script."
    )


def test_huge_input_is_refused_or_canonicalised_without_crashing():
    with pytest.raises(ValueError):
        i18n.canonicalize_locale("a" * (1 << 20))
    # Canonicalised (linear in the variants), then refused, as ICU could not hold it.
    many = "el-" + "-".join(f"v{i:07d}" for i in range(20000)) + "-polytoni"
    with pytest.raises(ValueError) as info:
        i18n.canonicalize_locale(many)
    assert str(info.value).endswith(ICU_LIMIT.format(156))
    fewer = i18n.canonicalize_locale("el-" + "-".join(VARIANTS[:20]) + "-polytoni")
    assert "-polyton-" in fewer and "polytoni" not in fewer
