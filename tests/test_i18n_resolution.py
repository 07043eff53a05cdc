"""Message resolution end to end: a request compiled by CatalogCompiler, then format,
resolve_json and resolve_rich_json on the compiled catalog with typed arguments, Slots and
the exact error codes and texts."""
import json

import pytest

from nuvra_core._native import i18n

EN = """\
greeting = Hello
    .title = Welcome
# @param {str} $name
hello = Hello, { $name }!
# @param {int} $n
count = { $n ->
    [one] one file
   *[other] { NUMBER($n, profile: "plain") } files
}
# @param {Decimal} $amount
price = { NUMBER($amount, profile: "plain") }
# @param {Decimal} $score
score = { $score ->
    [one] one point
   *[other] points
}
# @param {Slot} $link
# @param {str} $name
invite = Ask { $name } to { $link } today
# @param {Slot} $link
lead = { $link } first
# @param {Slot} $a
# @param {Slot} $b
pair = { $a }{ $b }
"""
DE = "hello = Hallo, { $name }!\n"


@pytest.fixture(scope="module")
def catalog():
    request = {
        "schema_version": 1,
        "active_locales": ["en", "de", "de-AT"],
        "fallbacks": {"de-AT": ["de"]},
        "packages": [{"name": "app", "source_locale": "en",
                      "exports": ["greeting", "hello", "count", "price", "score", "invite", "lead", "pair"]}],
        "formats": {"number": {"plain": {}}},
        "catalogs": [
            {"path": "app/en.ftl", "package": "app", "layer": "base", "locale": "en", "precedence": 0, "source": EN},
            {"path": "app/de.ftl", "package": "app", "layer": "base", "locale": "de", "precedence": 0, "source": DE},
        ],
    }
    return i18n.CatalogCompiler().compile(json.dumps(request))


def args(**values):
    return json.dumps({name: list(tagged) for name, tagged in values.items()})


def test_format_and_metadata(catalog):
    assert catalog.format("en", "greeting") == "Hello"
    assert catalog.format("en", "greeting", attribute="title") == "Welcome"
    assert catalog.format("en", "hello", args(name=("str", "Ann"))) == "Hello, \u2068Ann\u2069!"
    assert catalog.format("en", "count", args(n=("int", "1"))) == "one file"
    assert catalog.format("en", "count", args(n=("int", "5"))) == "\u20685\u2069 files"
    served = json.loads(catalog.resolve_json("de-AT", "hello", args(name=("str", "Ann"))))
    assert served["text"] == "Hallo, \u2068Ann\u2069!"
    assert (served["requested_locale"], served["selected_locale"], served["used_fallback"]) == ("de-AT", "de", True)
    own = json.loads(catalog.resolve_json("de", "hello", args(name=("str", "Ann"))))
    assert (own["selected_locale"], own["used_fallback"]) == ("de", False)
    # Object and array forms of an argument are alike; a repeated name keeps the later one.
    assert catalog.format("en", "hello", '{"name": {"type": "str", "value": "A"}}') == "Hello, \u2068A\u2069!"
    assert catalog.format("en", "hello", '{"name": ["str", "A"], "name": ["str", "B"]}') == "Hello, \u2068B\u2069!"


@pytest.mark.parametrize("call, code, message", [
    (("en-us", "greeting"), "I18N_OUTPUT_MISSING", "no compiled output greeting for en-us"),
    (("en", "greeting", "{}", ""), "I18N_OUTPUT_MISSING", "no compiled output greeting. for en"),
    (("en", "greeting", args(x=("str", "1"))), "I18N_ARGUMENT_SET", 'message greeting expected args {}, got {"x"}'),
    (("en", "greeting", ""), "I18N_ARGUMENT_JSON", None),
    (("en", "greeting", "[]"), "I18N_ARGUMENT_JSON", None),
    (("en", "greeting", "null"), "I18N_ARGUMENT_JSON", None),
    (("en", "hello", '{"name": ["str", 1]}'), "I18N_ARGUMENT_JSON", None),
    (("en", "hello", '{"name": {"type": "str", "value": "a", "x": "1"}}'), "I18N_ARGUMENT_JSON", None),
    (("en", "count", args(n=("int", "007"))), "I18N_ARGUMENT_VALUE", "$n has an invalid int wire value"),
    (("en", "count", args(n=("int", "-0"))), "I18N_ARGUMENT_VALUE", "$n has an invalid int wire value"),
    (("en", "count", args(n=("int", "1.0"))), "I18N_ARGUMENT_VALUE", "$n has an invalid int wire value"),
    (("en", "price", args(amount=("decimal", ".5"))), "I18N_ARGUMENT_VALUE", "$amount has an invalid Decimal wire value"),
    (("en", "price", args(amount=("Decimal", "1"))), "I18N_ARGUMENT_TAG", "$amount expects wire type decimal, got Decimal"),
    (("en", "hello", args(name=("str", "a\u2029b"))), "I18N_ARGUMENT_PARAGRAPH", "$name contains a paragraph boundary"),
    (("en", "hello", args(name=("str", "a\nb"))), "I18N_ARGUMENT_PARAGRAPH", "$name contains a paragraph boundary"),
    (("en", "hello", args(name=("str", "a\u200f\nb"))), "I18N_ARGUMENT_BIDI",
     "$name contains a prohibited bidi-control character"),
])
def test_format_refusals(catalog, call, code, message):
    with pytest.raises(i18n.I18nCompileError) as info:
        catalog.format(*call)
    assert info.value.code == code
    if message is not None:
        assert str(info.value) == message
    assert json.loads(info.value.diagnostic_json)["code"] == code


TOO_LONG = "9" * 32769  # one digit past what an exact decimal holds
NUMBER_REFUSED = ("message format failed: [Function failed: NUMBER(): invalid exact decimal ",
                  ": Magnitude or number of digits exceeded]")


@pytest.mark.parametrize("message, value, expected", [
    ("count", ("int", TOO_LONG), NUMBER_REFUSED),
    ("price", ("decimal", "0." + TOO_LONG), NUMBER_REFUSED),
])
def test_refused_function_fails_the_message(catalog, message, value, expected):
    # A run-time function that refuses its value fails the call: its fallback (NUMBER(), or
    # the default variant) is never returned as the text.
    name = {"count": "n", "price": "amount"}[message]
    values = args(**{name: value})
    for call in (lambda: catalog.format("en", message, values),
                 lambda: catalog.resolve_json("en", message, values),
                 lambda: catalog.resolve_rich_json("en", message, values, "[]")):
        with pytest.raises(i18n.I18nCompileError) as info:
            call()
        assert info.value.code == "I18N_FORMAT"
        assert str(info.value).startswith(expected[0]) and str(info.value).endswith(expected[1])


def test_accepted_values(catalog):
    assert catalog.format("en", "hello", args(name=("str", "a\u2028b"))) == "Hello, \u2068a\u2028b\u2069!"
    for value in ("-0", "2.50"):
        catalog.format("en", "price", args(amount=("decimal", value)))
    # Plural operands are read from every visible fraction digit, however many.
    assert catalog.format("en", "score", args(score=("decimal", "1." + "0" * 1000))) == "points"
    assert catalog.format("en", "score", args(score=("decimal", "1"))) == "one point"


def test_rich_resolution(catalog):
    def segments(message, slots, **values):
        result = json.loads(catalog.resolve_rich_json("en", message, args(**values), json.dumps(slots)))
        assert list(result)[:2] == ["segments", "requested_locale"] and "__NUVRA_SLOT_" not in json.dumps(result)
        return result["segments"]

    assert segments("invite", ["link"], name=("str", "Ann")) == [
        {"type": "text", "value": "Ask \u2068Ann\u2069 to "}, {"type": "slot", "name": "link"},
        {"type": "text", "value": " today"}]
    assert segments("lead", ["link", "link"]) == [{"type": "slot", "name": "link"}, {"type": "text", "value": " first"}]
    assert segments("pair", ["a", "b"]) == [{"type": "slot", "name": "a"}, {"type": "slot", "name": "b"}]
    assert segments("greeting", []) == [{"type": "text", "value": "Hello"}]

    for call, code in [
        (("en", "greeting", "{}", '["link"]'), "I18N_SLOT_SET"),
        (("en", "lead", "{}", '{"link": 1}'), "I18N_SLOT_NAMES_JSON"),
        (("en", "lead", "{}", "[1]"), "I18N_SLOT_NAMES_JSON"),
        (("en", "lead", args(link=("str", "x")), '["link"]'), "I18N_SLOT_ARGUMENT_COLLISION"),
    ]:
        with pytest.raises(i18n.I18nCompileError) as info:
            catalog.resolve_rich_json(*call)
        assert info.value.code == code, call
