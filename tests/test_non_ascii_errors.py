"""Non-ASCII text in every place the entry points read Python: each call either succeeds or
raises its own exception with a message, and every position it reports falls between
characters (never inside one, which would break the conversion of the message to str)."""
import re

import pytest

from nuvra_core._native import safe_eval as safe_eval_module
from nuvra_core._native import template_formatter as tf
from nuvra_core._native import template_parser as tp

safe_eval = safe_eval_module.safe_eval

# One character of each UTF-8 length above one byte.
INSERTED = ["\u00e9", "\u20ac", "\U0001F600"]

EXPRESSION_SEEDS = [
    "a.b(c, *d, k=e)[1:2]",
    "'\\u00e9\\x41\\N{EN DASH}\\U0001F600\\t'",
    "b'ab\\x41' + rb'\\d' + br'x'",
    "f'{x!r:>{w}} {{y}}' t'{n!s:>10}'",
    "u'x' 'y' '''a\nb''' \"q\"",
    "x  # note",
    "lambda a=1, *b: a + c",
    "[x for x in y if x] + {k: v for k, v in d}",
    "(y := 1.5e3) + 0x1f + 1j + 0o7",
    "not a and b or c if d else e",
    "a \\\n + b",
    "x[a:b:c] + {**a, 'k': 1} + (a for b in c)",
    "f'''{x!a}\n{y=}'''",
]

TEMPLATE_SEEDS = [
    "<p>{{ b'a' + 'c\\u00e9\\x41' }}</p>",
    "{{ f'{a!r:>{w}}' }} {{ x  # c\n }}",
    "{# note #}<b title='t'>t</b>",
    '<div class="a" n-if="x > 1">y</div>',
    '<n-for each="x in items if x">{{ x }}</n-for>',
    '<li n-for="k, v in d.items()" #n-key="k">{{ k }}</li>',
    "<n-card><n-fill name='a' data='{ a, b as c, **r }'>{{ c }}</n-fill></n-card>",
    '<n-c n-x="<>{{ y }}</>"/><input value={{ v }} disabled>',
    "<script>let a = 1;</script><style>p { x: 1 }</style>",
    "<n-if cond='a'>x</n-if><n-elif cond='b'>y</n-elif><n-else>z</n-else>",
    "<n-for each='a, *b in c # note\n'>{{ a }}</n-for><n-raw>{{ x }}</n-raw>",
    "{# fmt: off #}<p  >{{ a+b }}</p>{# fmt: on #}<textarea>{{ a }}</textarea>",
    "<p>\n  {{\n    a +\n    b\n  }}\n</p>",
]


def variants(seed):
    """The seed with each inserted character at each position, before or in place of the
    character there."""
    for i in range(len(seed) + 1):
        for ch in INSERTED:
            yield seed[:i] + ch + seed[i:]
            if i < len(seed):
                yield seed[:i] + ch + seed[i + 1:]


def on_boundary(data, offset):
    return offset <= len(data) and (offset == len(data) or (data[offset] & 0xC0) != 0x80)


def check_offsets(data, offsets, context):
    for offset in offsets:
        if offset is not None:
            assert on_boundary(data, offset), f"{context!r}: offset {offset} splits a character"


def check_diagnostic(data, diagnostic, context):
    check_offsets(data, [diagnostic.start_index, diagnostic.end_index], context)
    assert diagnostic.message, context


# "byte range a..b" in a sandbox message counts bytes of the expression it was given; a
# position past it lies in the sandbox's closing wrapper.
BYTE_RANGE = re.compile(r"byte range (\d+)\.\.(\d+)")


@pytest.mark.parametrize("seed", EXPRESSION_SEEDS)
def test_safe_eval_reports_whole_characters(seed):
    for source in variants(seed):
        try:
            safe_eval(source)
        except SyntaxError as e:
            message = str(e)
            assert message.startswith(("Parse error: ", "Validation Error: ", "SyntaxError: ")), (source, message)
            data = source.encode()
            for m in BYTE_RANGE.finditer(message):
                check_offsets(data, [min(int(m[1]), len(data)), min(int(m[2]), len(data))], source)


@pytest.mark.parametrize("seed", TEMPLATE_SEEDS)
def test_parse_template_reports_whole_characters(seed):
    for source in variants(seed):
        try:
            tp.parse_template(source)
        except (SyntaxError, ValueError) as e:
            assert str(e) == e.diagnostic.message, source
            check_diagnostic(source.encode(), e.diagnostic, source)


@pytest.mark.parametrize("entry", [tf.format_template, tf.prepare_embedded_format])
@pytest.mark.parametrize("seed", TEMPLATE_SEEDS)
def test_template_formatter_reports_whole_characters(entry, seed):
    for source in variants(seed):
        try:
            entry(source)
        except tf.TemplateFormatError as e:
            assert e.message and str(e) == e.message, source
            data = source.encode()
            if e.range is not None:
                check_offsets(data, e.range, source)
            if e.diagnostic is not None:
                check_diagnostic(data, e.diagnostic, source)


# The places the scan found: a non-ASCII character in a bytes literal is named whole, and an
# escape cut short by one ends before it.
@pytest.mark.parametrize(
    "source, message",
    [
        ("b'\u00e9'", "bytes can only contain ASCII literal characters at byte range 2..4: '\u00e9'"),
        ("b'\\\u20ac'", "bytes can only contain ASCII literal characters at byte range 3..6: '\u20ac'"),
        ("'\\u00e\U0001F600'", "truncated \\uXXXX escape at byte range 1..6: '\\u00e'"),
        ("'\\U0001F60\U0001F600'", "invalid \\UXXXXXXXX escape at byte range 1..10: '\\U0001F60'"),
        ("'\\x4\u00e9'", "truncated \\xXX escape at byte range 1..4: '\\x4'"),
        ("'\\N\u00e9'", "malformed or unknown \\N character name at byte range 1..3: '\\N'"),
    ],
)
def test_literal_errors_name_whole_characters(source, message):
    with pytest.raises(SyntaxError) as info:
        safe_eval(source)
    assert str(info.value) == "Parse error: " + message
    template = "{{ " + source + " }}"
    with pytest.raises(SyntaxError) as info:
        tp.parse_template(template)
    assert info.value.diagnostic.message.endswith("= Failed to parse expression: Parse error: " + message)
    for entry in (tf.format_template, tf.prepare_embedded_format):
        with pytest.raises(tf.TemplateFormatError) as info:
            entry(template)
        assert info.value.code == "nuvra.format.syntax"
        assert info.value.range == (3, 4 + len(source.encode()))  # the code and the space after it
