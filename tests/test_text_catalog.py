"""TextCatalog: a plain-text Fluent source of one locale, listed and formatted without arguments."""
import pytest

from nuvra_core._native import i18n

TextCatalog = i18n.TextCatalog


def test_registration_and_signatures():
    assert i18n.__all__[:3] == ["canonicalize_locale", "locale_direction", "TextCatalog"]
    assert i18n.__all__[-1] == "I18nCompileError"
    assert TextCatalog.__doc__ == "A checked expression-free source unit kept for compatibility."
    assert TextCatalog.__text_signature__ == "(locale, source, origin)"
    assert TextCatalog.entries.__text_signature__ == "($self)"
    assert TextCatalog.format.__text_signature__ == "($self, message_id, attribute=None)"
    assert TextCatalog.entries.__doc__ is None and TextCatalog.format.__doc__ is None
    with pytest.raises(TypeError):

        class Sub(TextCatalog):
            pass


def test_listing_and_formatting():
    source = (
        "# comment\n"
        "zeta = Last\n"
        "## group\n"
        "greeting = Hello,\n"
        "    world!\n"
        "    .title = Title\n"
        "    .alt = Alt\n"
        "only-attrs =\n"
        "    .label = Label\n"
    )
    catalog = TextCatalog("EN-us", source, "app.ftl")
    assert catalog.origin == "app.ftl"
    entries = catalog.entries()
    assert entries == [
        ("greeting", True, ["alt", "title"]),
        ("only-attrs", False, ["label"]),
        ("zeta", True, []),
    ]
    assert entries is not catalog.entries()
    assert catalog.format("greeting") == "Hello,\nworld!"
    assert catalog.format("greeting", "title") == "Title"
    assert catalog.format(message_id="greeting", attribute="alt") == "Alt"
    assert catalog.format("greeting", None) == "Hello,\nworld!"
    assert catalog.format("only-attrs", attribute="label") == "Label"
    assert catalog.format("zeta") == "Last"


def test_empty_source_and_extension_free_locale():
    assert TextCatalog("und", "", "empty.ftl").entries() == []
    assert TextCatalog("iw", "a = b", "x").format("a") == "b"


CONSTRUCTOR_ERRORS = [
    ("en_US", "a = b", 'invalid Fluent locale "en_US": The given language subtag is invalid'),
    ("en--US", "a = b", 'invalid Fluent locale "en--US": Invalid subtag'),
    ("en-u-ca-gregory", "a = b", 'invalid Fluent locale "en-u-ca-gregory": Parser error: Invalid subtag'),
    ("en", "a = {", 'invalid Fluent source in app.ftl: [Expected an inline expression]'),
    ("en", "a = { $x }", 'unsupported Fluent expression in app.ftl, message "a"; '
     "TextCatalog accepts only text values and attributes"),
    ("en", 'a = b { "lit" }', 'unsupported Fluent expression in app.ftl, message "a"; '
     "TextCatalog accepts only text values and attributes"),
    ("en", "a = b\n    .title = { other }", 'unsupported Fluent expression in app.ftl, message "a".title; '
     "TextCatalog accepts only text values and attributes"),
    ("en", "a = b\n-brand = B", 'unsupported Fluent term "brand" in app.ftl; use CatalogCompiler for linked terms'),
    ("en", "a = b\na = c", 'duplicate Fluent message ID "a" in app.ftl'),
    ("en", "a = b\n    .t = 1\n    .t = 2", 'duplicate Fluent attribute "t" on message "a" in app.ftl'),
    ("en", "a = b\u200fc", 'authored bidi-control character in app.ftl, message "a"'),
    ("en", "a = b\n    .alt = x\u2066y", 'authored bidi-control character in app.ftl, message "a".alt'),
]


@pytest.mark.parametrize(("locale", "source", "text"), CONSTRUCTOR_ERRORS)
def test_constructor_errors(locale, source, text):
    with pytest.raises(ValueError) as info:
        TextCatalog(locale, source, "app.ftl")
    assert type(info.value) is ValueError
    assert str(info.value) == text


def test_first_failure_in_source_order_wins():
    with pytest.raises(ValueError, match='^unsupported Fluent term "t" in o;'):
        TextCatalog("en", "-t = T\na = { $x }", "o")
    with pytest.raises(ValueError, match='^unsupported Fluent expression in o, message "a";'):
        TextCatalog("en", "a = { $x }\n-t = T", "o")
    # Within one pattern, the first problem met ends the check.
    with pytest.raises(ValueError, match="^authored bidi-control"):
        TextCatalog("en", "a = \u200e{ $x }", "o")


def test_locale_text_is_quoted_and_origin_written_as_is():
    with pytest.raises(ValueError) as info:
        TextCatalog('a"\\', "", 'dir/"x".ftl')
    assert str(info.value) == 'invalid Fluent locale "a\\"\\\\": The given language subtag is invalid'
    with pytest.raises(ValueError) as info:
        TextCatalog("en", "a = b\na = c", 'dir/"x".ftl')
    assert str(info.value) == 'duplicate Fluent message ID "a" in dir/"x".ftl'


FORMAT_ERRORS = [
    (("missing",), 'unknown Fluent message ID "missing"'),
    (("attrs",), 'message "attrs" has no main value'),
    (("value", "title"), 'message "value" has no attribute "title"'),
    (("attrs", "nope"), 'message "attrs" has no attribute "nope"'),
    (('q"uote',), 'unknown Fluent message ID "q\\"uote"'),
]


@pytest.mark.parametrize(("args", "text"), FORMAT_ERRORS)
def test_format_errors(args, text):
    catalog = TextCatalog("en", "value = V\nattrs =\n    .label = L", "app.ftl")
    with pytest.raises(ValueError) as info:
        catalog.format(*args)
    assert type(info.value) is ValueError
    assert str(info.value) == text


def test_wrong_argument_types():
    with pytest.raises(TypeError, match="origin"):
        TextCatalog("en", "", None)
    with pytest.raises(TypeError, match="locale"):
        TextCatalog(1, "", "x")
    with pytest.raises(TypeError):
        TextCatalog("en", "")
    catalog = TextCatalog("en", "a = b", "x")
    with pytest.raises(TypeError, match="message_id"):
        catalog.format(1)
    with pytest.raises(TypeError, match="attribute"):
        catalog.format("a", 2)
    with pytest.raises(AttributeError):
        catalog.origin = "y"
