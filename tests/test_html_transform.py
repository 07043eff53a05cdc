"""html_transform.mark_html and html_transform.transform_html through the module.

mark_html is checked against a table, against a pure-Python regex implementation of the
same job (the benchmark's, an independent oracle) on generated markup in all three str
storage widths, and for its join property; transform_html against a table of its
normalisations and all nine error texts, tracking cases and round-trip properties.
"""

from __future__ import annotations

import importlib.util
import pathlib
import re
from html.parser import HTMLParser

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from nuvra_core._native import html_transform

mark_html = html_transform.mark_html
transform_html = html_transform.transform_html

_BENCH = pathlib.Path(__file__).resolve().parent.parent / "bench" / "mark_html_bench.py"
_spec = importlib.util.spec_from_file_location("mark_html_bench", _BENCH)
_bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_bench)
mark_html_regex = _bench.mark_html_regex

PH = "n-render-id"


def join(segments, placeholders):
    out = [segments[0]]
    for (_, text, _), segment in zip(placeholders, segments[1:]):
        out += [text, segment]
    return "".join(out)


# ---------------------------------------------------------------------------------------
# mark_html


def test_mark_html_signature_and_docstring_example():
    assert mark_html.__text_signature__ == "(html, root_attributes, placeholder_attr)"
    assert "fast path" in mark_html.__doc__
    assert mark_html('<div><template n-render-id="c2"></template></div>', ["data-cid-c1"], PH) == (
        ['<div data-cid-c1="">', "</div>"],
        [("c2", '<template n-render-id="c2"></template>', [])],
    )


@pytest.mark.parametrize(
    "html, segments, placeholders",
    [
        ("", [""], []),
        ("<div><p>x</p></div><span></span>", ['<div a=""><p>x</p></div><span a=""></span>'], []),
        ("<div class='x' ><br/><br />", ["<div class='x' a=\"\" ><br/><br />"], []),
        ("<br/><br /><img src=a.png>", ['<br a=""/><br a="" /><img src=a.png a="">'], []),
        ("<!-- <div> --><![CDATA[<div>]]><!DOCTYPE html><?pi data?>", ["<!-- <div> --><![CDATA[<div>]]><!DOCTYPE html><?pi data?>"], []),
        ("<script>if (a<b) { x = '<div>' }</SCRIPT ><div>", ["<script a=\"\">if (a<b) { x = '<div>' }</SCRIPT ><div a=\"\">"], []),
        ("</div><p>", ['</div><p a="">'], []),
        ("a < b <3 <", ["a < b <3 <"], []),
        ("<div class='x", ["<div class='x"], []),
        (
            "<TEMPLATE N-RENDER-ID='c1'>  </Template >",
            ["", ""],
            [("c1", "<TEMPLATE N-RENDER-ID='c1' a=\"\">  </Template >", ["a"])],
        ),
        (
            "<p><template n-render-id=c1></template><template n-render-id></template>",
            ['<p a="">', "", ""],
            [("c1", "<template n-render-id=c1></template>", []), ("", "<template n-render-id></template>", [])],
        ),
        ("<template n-render-id='c1'> x </template>", ["<template n-render-id='c1' a=\"\"> x </template>"], []),
        ("<template n-render-id='c1'/><p>", ["<template n-render-id='c1' a=\"\"/><p a=\"\">"], []),
        # Non-ASCII text in every storage width, ids included.
        ("<p t='é'>é<template n-render-id='€'></template>", ["<p t='é' a=\"\">é", ""], [("€", "<template n-render-id='€'></template>", [])]),
        ("😀<i>€</i><template n-render-id=😀></template>", ['😀<i a="">€</i>', ""], [("😀", '<template n-render-id=😀 a=""></template>', ["a"])]),
        # An `=` with no value before '>' is the empty value: the splice follows a `""`.
        ("<p x=><i>", ['<p x="" a=""><i>'], []),
        ("<p t=é x= \n>€<p>", ['<p t=é x= \n"" a="">€<p>'], []),
        ("😀<template n-render-id= ></template><p><template n-render-id=></template>", ["😀", '<p a="">', ""],
         [("", '<template n-render-id= "" a=""></template>', ["a"]), ("", "<template n-render-id=></template>", [])]),
    ],
)
def test_mark_html_cases(html, segments, placeholders):
    assert mark_html(html, ["a"], PH) == (segments, placeholders)
    assert mark_html_regex(html, ["a"], PH) == (segments, placeholders)


_UNFINISHED_TAGS = ["<p", '<p a="x', "<p a='x", "<p a=x", "<p a", "<p /", '<p a="x>y', "<p a= "]
# Text before the unfinished tag, and the marked pieces it gives with the root attribute r:
# the tag at the root level (first four) and inside an element (last two).
_BEFORE_UNFINISHED = [
    ("", [""], []),
    ("x > ", ["x > "], []),
    ('<template n-render-id="c1"></template>', ["", ""], [("c1", '<template n-render-id="c1" r=""></template>', ["r"])]),
    ("<i></i>", ['<i r=""></i>'], []),
    ("<div>", ['<div r="">'], []),
    ('<div><template n-render-id="c1"> </template>', ['<div r="">', ""], [("c1", '<template n-render-id="c1"> </template>', [])]),
]


@pytest.mark.parametrize("tag", _UNFINISHED_TAGS)
@pytest.mark.parametrize("before, segments, placeholders", _BEFORE_UNFINISHED)
def test_mark_html_copies_a_tag_the_text_ends_in_as_it_stands(before, segments, placeholders, tag):
    html = before + tag
    expected = (segments[:-1] + [segments[-1] + tag], placeholders)
    assert mark_html(html, ["r"], PH) == expected
    assert mark_html_regex(html, ["r"], PH) == expected
    assert join(*mark_html(html, [], PH)) == html


def test_str_arguments_with_a_lone_surrogate_are_refused():
    calls = [
        lambda s: mark_html(s, [], PH),
        lambda s: mark_html("<p>", ["a", s], PH),
        lambda s: mark_html("<p>", [], s),
        lambda s: transform_html(s, [], []),
        lambda s: transform_html("<p>", [s], []),
        lambda s: transform_html("<p>", [], ["a", s]),
        lambda s: transform_html("<p>", [], [], track_added_attributes_for_tags_with_this_attribute=s),
    ]
    # In two- and four-byte storage, alone and after a long text.
    for text in ("a\ud800b", "\U0001F600\udfff", "é" * 5000 + "\udc00"):
        for call in calls:
            with pytest.raises(UnicodeEncodeError):
                call(text)


def test_mark_html_splice_text_and_results_are_fresh():
    roots = ["a", "a", "é"]
    segments, placeholders = mark_html("<template n-render-id=x></template><p>", roots, PH)
    assert segments == ["", '<p a="" a="" é="">']
    assert placeholders[0][2] == roots and placeholders[0][2] is not roots
    # Segments built from slices are proper str: equal and hashing like literals.
    assert {segments[1]} == {'<p a="" a="" é="">'}
    # Pieces cut from wider storage narrow to the smallest width (a non-canonical str would
    # compare unequal to the literal).
    for prefix in ("é", "€", "😀"):
        segments, placeholders = mark_html(prefix + "<template n-render-id=x></template><p>", ["a"], PH)
        assert segments == [prefix, '<p a="">']
        assert placeholders == [("x", '<template n-render-id=x a=""></template>', ["a"])]


def test_mark_html_argument_errors():
    with pytest.raises(TypeError, match=r"^argument 'html': 'int' object cannot be cast as 'str'$"):
        mark_html(1, [], PH)
    with pytest.raises(TypeError, match=r"^argument 'root_attributes': "):
        mark_html("", "ab", PH)
    with pytest.raises(TypeError, match=r"^argument 'root_attributes': 'int' object cannot be cast as 'Sequence'$"):
        mark_html("", 5, PH)
    with pytest.raises(TypeError, match=r"^argument 'placeholder_attr': 'NoneType' object cannot be cast as 'str'$"):
        mark_html("", [], None)
    with pytest.raises(TypeError, match=r"^mark_html\(\) "):
        mark_html("", [])
    assert mark_html(html="<p>", root_attributes=("b",), placeholder_attr=PH) == (['<p b="">'], [])


_PIECES = [
    "<div>", "</div>", "<p class='a b'>", "<br>", "</br>", "<img/>", '<template n-render-id="x">',
    "<TEMPLATE N-Render-Id=y >", "</template>", "</Template >", " ", "\n", "text", "<!--", "-->",
    "<![CDATA[", "]]>", "<!x>", "<?p?>", "<", ">", "/", "=", "'", '"', "<script>", "</script>",
    "<a b", "é", "€", "😀", "</ p>", "<style/>", "<n-render-id>", "<xmp>", "</XMP>", "<plaintext>",
]
markup = st.lists(st.sampled_from(_PIECES), max_size=30).map("".join)
# Texts that force each storage width: ASCII/Latin-1, 2-byte, 4-byte.
widths = st.sampled_from(["", "\u00e9", "\u2014", "\U0001F600"])


@settings(max_examples=400, deadline=None)
@given(markup, widths, st.lists(st.sampled_from(["a", "b-c", "é"]), max_size=3))
def test_mark_html_matches_regex_oracle(html, prefix, roots):
    text = prefix + html
    assert mark_html(text, roots, PH) == mark_html_regex(text, roots, PH)


@settings(max_examples=400, deadline=None)
@given(markup, widths)
def test_mark_html_join_property(html, prefix):
    text = prefix + html
    segments, placeholders = mark_html(text, [], PH)
    assert len(segments) == len(placeholders) + 1
    assert join(segments, placeholders) == text
    # With a root attribute, removing every inserted piece gives the input back (the
    # alphabet never writes ` q=""` itself), up to the `""` that an `=` with no value gets
    # before it (`<a b=>` gives `<a b="" q="">`, `<a b= >` gives `<a b= "" q="">`).
    segments, placeholders = mark_html(text, ["q"], PH)
    empty_value = re.compile(r'=([\t\n\f\r ]*)""')
    assert empty_value.sub(r"=\1", join(segments, placeholders).replace(' q=""', "")) == empty_value.sub(r"=\1", text)


# Longer texts shifted by 0..31 units, so delimiters meet the block search at every offset
# of a block and across block edges, in each storage width.
long_markup = st.lists(st.sampled_from(_PIECES + ["x" * 13, " " * 17, "\u00e9" * 9, "<p class='" + "c" * 20 + "'>"]), min_size=8, max_size=120).map("".join)


@settings(max_examples=300, deadline=None)
@given(long_markup, widths, st.integers(0, 31))
def test_mark_html_long_shifted_text_matches_regex_oracle(html, prefix, shift):
    text = prefix + "x" * shift + html
    assert mark_html(text, ["a"], PH) == mark_html_regex(text, ["a"], PH)


# ---------------------------------------------------------------------------------------
# transform_html


def test_transform_html_signature_and_docstring_example():
    assert transform_html.__text_signature__ == (
        "(html, root_attributes, all_attributes, *, check_end_names=False, "
        "track_added_attributes_for_tags_with_this_attribute=None)"
    )
    assert "ValueError" in transform_html.__doc__
    assert transform_html(
        '<div data-id="123"><p>Hello</p></div>',
        ["data-root-id"],
        ["data-v-123"],
        track_added_attributes_for_tags_with_this_attribute="data-id",
    ) == (
        '<div data-id="123" data-root-id="" data-v-123=""><p data-v-123="">Hello</p></div>',
        {"123": ["data-root-id", "data-v-123"]},
    )


@pytest.mark.parametrize(
    "html, expected",
    [
        ("<div></div><p>x</p>", '<div a=""></div><p a="">x</p>'),
        ("<div class='x' >", "<div class='x'  a=\"\">"),
        ("<br><p>", '<br a=""/><p a="">'),
        ("<br></br>", '<br a=""/>'),
        ("<img src=a>", '<img src=a a=""/>'),
        ("<br></p><i>", '<br a=""/></p><i a="">'),
        ("<div>", '<div a="">'),
        ("<div></div >", '<div a=""></div>'),
        ("<!-- x --><![CDATA[x]]><?xml version='1.0'?>&amp; a & b &nbsp;", "<!-- x --><![CDATA[x]]><?xml version='1.0'?>&amp; a & b &nbsp;"),
        ("<!doctype  html>", "<!DOCTYPE html>"),
        ("\ufeff<p>é</p>", '<p a="">é</p>'),
        ("<p t='😀'>€</p>", "<p t='😀' a=\"\">€</p>"),
        # Choices where the reader is open: DOCTYPE internal subset, `<!-->`, CDATA case.
        ('<!DOCTYPE x [<!ENTITY e "<b>">]><p>', '<!DOCTYPE x [<!ENTITY e "<b>">]><p a="">'),
        ("<!-->x-->", "<!-->x-->"),
    ],
)
def test_transform_html_output(html, expected):
    assert transform_html(html, ["a"], []) == (expected, {})


_VOID = frozenset("area base br col embed hr img input link meta param source track wbr".split())


class _Reading(HTMLParser):
    """What an HTML parser makes of a text: every tag with its attributes and the depth it is
    met at, the body of every raw-text element, and the other text, in document order."""

    CDATA_CONTENT_ELEMENTS = ("script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes")

    def __init__(self, text: str) -> None:
        super().__init__(convert_charrefs=True)
        self.tags, self.depths, self.bodies, self.text, self._raw = [], [], [], [], None
        self._source, self._depth, self._ended = text, 0, False
        self.feed(text)
        self.close()

    def _tag(self, tag, attrs):
        self.tags.append((tag, attrs))
        self.depths.append(self._depth)

    def handle_starttag(self, tag, attrs):
        if self._ended:
            return
        self._tag(tag, attrs)
        self._depth += tag not in _VOID
        if tag in self.CDATA_CONTENT_ELEMENTS:
            self._raw = tag
            self.bodies.append((tag, ""))
        elif tag == "plaintext":
            # Its body is the rest of the text, which this parser reads on as markup.
            line, column = self.getpos()
            start = 0
            for _ in range(line - 1):
                start = self._source.index("\n", start) + 1
            start += column + len(self.get_starttag_text())
            self.bodies.append((tag, self._source[start:]))
            self._ended = True

    def handle_startendtag(self, tag, attrs):
        if not self._ended:
            self._tag(tag, attrs)

    def handle_endtag(self, tag):
        if not self._ended:
            self._raw = None
            self._depth -= self._depth > 0 and tag not in _VOID

    def handle_data(self, data):
        if self._ended:
            return
        if self._raw:
            self.bodies[-1] = (self._raw, self.bodies[-1][1] + data)
        else:
            self.text.append(data)


def assert_reads_like_input(html, out, added):
    """`out` reads as `html` does, once the empty attributes named in `added` are left out."""
    source, result = _Reading(html), _Reading(out)
    kept = [(tag, [(n, v) for n, v in attrs if not (n in added and v == "")]) for tag, attrs in result.tags]
    assert kept == source.tags
    assert result.bodies == source.bodies
    assert "".join(result.text) == "".join(source.text)


_SCRIPT_PAGE = "<div><script>if (a < b && b > limit) { go(); }</script><p>1 < 2 and 3 > 2</p></div>"


@pytest.mark.parametrize(
    "html, roots, alls, expected",
    [
        (
            _SCRIPT_PAGE,
            [],
            ["data-s"],
            '<div data-s=""><script data-s="">if (a < b && b > limit) { go(); }</script><p data-s="">1 < 2 and 3 > 2</p></div>',
        ),
        ("<title>a<b>c</title><p>", ["r"], [], '<title r="">a<b>c</title><p r="">'),
        ("<style>p > a, b<i { }</style><textarea><p>&amp;</textarea>", [], ["w"], '<style w="">p > a, b<i { }</style><textarea w=""><p>&amp;</textarea>'),
        # The body ends at `</` + the name in any case + white space, '/', '>' or the end.
        ("<SCRIPT>x</scripts></scrip</Script >y", ["r"], [], '<SCRIPT r="">x</scripts></scrip</Script>y'),
        ("<script>a</script\t>b<script type=m>\n</script>", [], ["w"], '<script w="">a</script>b<script type=m w="">\n</script>'),
        ("<div><title>x", ["r"], [], '<div r=""><title>x'),  # a body may run to the end
        # The empty-element form opens nothing, so no body follows.
        ("<script/><p>", ["r"], [], '<script r=""/><p r="">'),
        # A '<' that begins no tag, end tag, comment or declaration is text.
        ("a < b", ["r"], [], "a < b"),
        ("<p>x <= y, 1<2, a <- b, <>, <\u00e9> <</p>", [], ["w"], '<p w="">x <= y, 1<2, a <- b, <>, <\u00e9> <</p>'),
        ("<", ["r"], [], "<"),
        # Void start tags written self-closed: an unquoted last value is kept apart from `/>`.
        ("<div><img src=a.png><input value=yes></div>", ["data-r"], [], '<div data-r=""><img src=a.png /><input value=yes /></div>'),
        ("<br><img src=\"a\"><input disabled><img alt='x' src = a/b>", [], [], "<br/><img src=\"a\"/><input disabled/><img alt='x' src = a/b />"),
        ("<br><img src=a>", ["a"], [], '<br a=""/><img src=a a=""/>'),
        ("<img src=a/><img src=a >", [], [], "<img src=a/><img src=a />"),  # written as they came
        # A '/' right before '>' that ends an unquoted value is the value's.
        ("<input value=/><img src=a.png/>", ["r"], [], '<input value=/ r="" /><img src=a.png/ r="" />'),
        ("<a href=/x/>y</a><p><a href=/x/>y</a></p>", ["r"], ["w"], '<a href=/x/ r="" w="">y</a><p r="" w=""><a href=/x/ w="">y</a></p>'),
        # An `=` with no value before '>' is the empty value: `""` keeps what follows out of it.
        ("<input value=><p a=>x</p><p a= >y</p>", ["r"], ["w"], '<input value="" r="" w=""/><p a="" r="" w="">x</p><p a= "" r="" w="">y</p>'),
        ("<div><br b=\n><p c=\t>z</p></div>", [], ["w"], '<div w=""><br b=\n"" w=""/><p c=\t"" w="">z</p></div>'),
        ("<p a=>x</p><input value=><br b= >", [], [], '<p a=>x</p><input value=""/><br b= ""/>'),
        # A void end tag after a '<' of the text stays, so the '<' begins no markup.
        ("<div><div>a <</br>script>alert(1)</div>", [], ["w"], '<div w=""><div w="">a <</br>script>alert(1)</div>'),
        ("<i>" * 6 + "1 <</br>b>2 <</Br >!-- 3 --> <</br>/p> <</br>?x> <</br></br>i>", [], [], "<i>" * 6 + "1 <</br>b>2 <</Br>!-- 3 --> <</br>/p> <</br>?x> <</br>i>"),
        # A quote opens a value only after an attribute's `=`; in a name or an unquoted value
        # it is an ordinary character, and the tag ends at the first '>' outside quoted values.
        ("<img alt=Don't src=a.png><p>it's</p>", ["r"], ["w"], "<img alt=Don't src=a.png r=\"\" w=\"\"/><p r=\"\" w=\"\">it's</p>"),
        ("<p title=it's>It's <b>fine</b></p>", [], ["w"], "<p title=it's w=\"\">It's <b w=\"\">fine</b></p>"),
        ("<div class=x'y>a</div><div class='z'>b</div>", [], ["w"], "<div class=x'y w=\"\">a</div><div class='z' w=\"\">b</div>"),
        ('<a href="{{< ref "/x" >}}">guide</a>', ["r"], ["w"], '<a href="{{< ref "/x"  r="" w="">}}">guide</a>'),
        ('<a b"c=d>x</a><p ="e>f">y</p>', [], ["w"], '<a b"c=d w="">x</a><p ="e w="">f">y</p>'),
        ("<p b = 'x > y' c=it's>t</p><p e=it's f='>'>u</p>", [], ["w"], "<p b = 'x > y' c=it's w=\"\">t</p><p e=it's f='>' w=\"\">u</p>"),
    ],
)
def test_transform_html_reads_as_a_browser_does(html, roots, alls, expected):
    assert transform_html(html, roots, alls) == (expected, {})
    assert_reads_like_input(html, expected, roots + alls)
    assert all(("w", "") in attrs for _, attrs in _Reading(expected).tags) if alls == ["w"] else True


@pytest.mark.parametrize(
    "html, expected",
    [
        ("<input value=/>", '<input value=/ r="" w="" />'),
        ("<img src=a.png/>", '<img src=a.png/ r="" w="" />'),
        ("<p a= />x</p>", '<p a= / r="" w="">x</p>'),
        ("<a href=/x/>y</a>", '<a href=/x/ r="" w="">y</a>'),
        ("<div><a href=/about/>About</a></div>", '<div r="" w=""><a href=/about/ w="">About</a></div>'),
        ("<div><img alt=x src=a//><br/><script src=a.js/>if (a<b) x()</script></div>",
         '<div r="" w=""><img alt=x src=a// w="" /><br w=""/><script src=a.js/ w="">if (a<b) x()</script></div>'),
    ],
)
def test_transform_html_slash_that_ends_an_unquoted_value(html, expected):
    # A browser reads the '/' before '>' as the value's last character and the tag as a
    # start tag: the value keeps it, the element opens, and added attributes follow it.
    for flag in (False, True):
        assert transform_html(html, [], [], check_end_names=flag) == (html, {})  # as it came
        assert transform_html(html, ["r"], ["w"], check_end_names=flag) == (expected, {})
    assert_reads_like_input(html, expected, ["r", "w"])
    assert all(("w", "") in attrs for _, attrs in _Reading(expected).tags)


def test_transform_html_raw_text_keeps_end_checks_and_tracking():
    for flag in (False, True):
        assert transform_html(_SCRIPT_PAGE, [], [], check_end_names=flag)[0] == _SCRIPT_PAGE
    # The element itself is checked like any other; nothing inside its body is.
    with pytest.raises(ValueError, match=r"^ill-formed document: expected `</div>`, but `</p>` was found$"):
        transform_html("<div><style></p></style></p>", [], [], check_end_names=True)
    with pytest.raises(ValueError, match=r"^syntax error: tag not closed: `>` not found before end of input$"):
        transform_html("<script>x</script", [], [])
    html = "<div data-id='d'><script>var s = '<b data-id=\"x\">'</script><title data-id='t'><i data-id='i'></title></div>"
    assert transform_html(html, [], ["v"], track_added_attributes_for_tags_with_this_attribute="data-id") == (
        "<div data-id='d' v=\"\"><script v=\"\">var s = '<b data-id=\"x\">'</script><title data-id='t' v=\"\"><i data-id='i'></title></div>",
        {"d": ["v"], "t": ["v"]},
    )
    html = "<iframe data-id='f'><p data-id='p'></iframe><xmp><b data-id='b'></xmp><plaintext><i data-id='i'>"
    assert transform_html(html, [], [], track_added_attributes_for_tags_with_this_attribute="data-id") == (html, {"f": []})
    # A plaintext body runs to the end, so its element and those around it stay open.
    for html in ("<div><plaintext></div></plaintext>", "<Plaintext><p></ul>"):
        assert transform_html(html, [], [], check_end_names=True) == (html, {})


# The same table in both calls, with the root attribute r (and w on every element for
# transform_html): each row's raw-text body holds markup that would change or close elements.
@pytest.mark.parametrize(
    "html, marked, transformed",
    [
        ("<xmp></div><p>x</p></xmp><i>y</i>", '<xmp r=""></div><p>x</p></xmp><i r="">y</i>', '<xmp r="" w=""></div><p>x</p></xmp><i r="" w="">y</i>'),
        ("<plaintext><p>a</p></plaintext><b>", '<plaintext r=""><p>a</p></plaintext><b>', '<plaintext r="" w=""><p>a</p></plaintext><b>'),
        (
            "<iframe></span\n\t\t><a href=x>link</a></iframe><p>z</p>",
            '<iframe r=""></span\n\t\t><a href=x>link</a></iframe><p r="">z</p>',
            '<iframe r="" w=""></span\n\t\t><a href=x>link</a></iframe><p r="" w="">z</p>',
        ),
        ("<noembed></p><br><img src=a.png></noembed>", '<noembed r=""></p><br><img src=a.png></noembed>', '<noembed r="" w=""></p><br><img src=a.png></noembed>'),
        ("<NoFrames></body><p>x</p></NOFRAMES ><p>", '<NoFrames r=""></body><p>x</p></NOFRAMES ><p r="">', '<NoFrames r="" w=""></body><p>x</p></NOFRAMES><p r="" w="">'),
        # noscript stays markup: its elements get their attributes.
        (
            "<noscript><p>x</p><xmp></p></p><b></xmp></noscript><i>",
            '<noscript r=""><p>x</p><xmp></p></p><b></xmp></noscript><i r="">',
            '<noscript r="" w=""><p w="">x</p><xmp w=""></p></p><b></xmp></noscript><i r="" w="">',
        ),
    ],
)
def test_raw_text_bodies_are_copied_as_a_browser_reads_them(html, marked, transformed):
    for prefix in ("", "\u00e9", "\U0001F600"):  # each storage width
        assert mark_html(prefix + html, ["r"], PH) == ([prefix + marked], [])
    assert mark_html_regex(html, ["r"], PH) == ([marked], [])
    assert transform_html(html, ["r"], ["w"]) == (transformed, {})
    assert_reads_like_input(html, marked, ["r"])
    assert_reads_like_input(html, transformed, ["r", "w"])
    reading = _Reading(marked)
    assert all(("r", "") in attrs for (_, attrs), depth in zip(reading.tags, reading.depths) if depth == 0)
    assert all(("w", "") in attrs for _, attrs in _Reading(transformed).tags)


# A browser reads an '=' where a name may begin as the name's first character.
@pytest.mark.parametrize(
    "html, segments, placeholders, transformed",
    [
        ("<a =>x</a>", ['<a = r="">x</a>'], [], '<a = r="" w="">x</a>'),
        ("<p = >y</p>", ['<p = r="" >y</p>'], [], '<p =  r="" w="">y</p>'),
        (
            "<template = n-render-id=c1></template>",
            ["", ""],
            [("c1", '<template = n-render-id=c1 r=""></template>', ["r"])],
            '<template = n-render-id=c1 r="" w=""></template>',
        ),
        # The name `=`, then an `=` and a quoted value that the text ends inside.
        ('<a ==">x</a>', ['<a ==">x</a>'], [], None),
    ],
)
def test_attribute_name_may_begin_with_equals(html, segments, placeholders, transformed):
    assert mark_html(html, ["r"], PH) == (segments, placeholders)
    assert mark_html_regex(html, ["r"], PH) == (segments, placeholders)
    assert_reads_like_input(html, join(segments, placeholders), ["r"])
    if transformed is None:
        with pytest.raises(ValueError, match="tag not closed"):
            transform_html(html, ["r"], ["w"])
    else:
        assert transform_html(html, ["r"], ["w"]) == (transformed, {})
        assert_reads_like_input(html, transformed, ["r", "w"])


SYNTAX = "syntax error: "
ILL = "ill-formed document: "


@pytest.mark.parametrize(
    "html, message",
    [
        ("<!x>", SYNTAX + "unknown or missed symbol in markup"),
        ("<![cdata[x]]>", SYNTAX + "unknown or missed symbol in markup"),
        ("<?pi", SYNTAX + "processing instruction or xml declaration not closed: `?>` not found before end of input"),
        ("<!-->", SYNTAX + "comment not closed: `-->` not found before end of input"),
        ("<!DOCTYPE html", SYNTAX + "DOCTYPE not closed: `>` not found before end of input"),
        ("<![CDATA[x", SYNTAX + "CDATA not closed: `]]>` not found before end of input"),
        ("a <b", SYNTAX + "tag not closed: `>` not found before end of input"),
        ("<!DOCTYPE >", ILL + "`<!DOCTYPE>` declaration does not contain a name of a document type"),
        ("</p>", ILL + "close tag `</p>` does not match any open tag"),
        ("<br/></br>", ILL + "close tag `</br>` does not match any open tag"),
    ],
)
def test_transform_html_errors(html, message):
    with pytest.raises(ValueError) as info:
        transform_html(html, ["a"], [])
    assert str(info.value) == message and type(info.value) is ValueError


def test_transform_html_check_end_names():
    with pytest.raises(ValueError, match=r"^ill-formed document: expected `</br>`, but `</div>` was found$"):
        transform_html("<div><br></div>", [], [], check_end_names=True)
    for flag in (False, None):
        assert transform_html("<div><br></div>", [], [], check_end_names=flag) == ("<div><br/></div>", {})
    with pytest.raises(TypeError, match=r"^argument 'check_end_names': 'int' object cannot be cast as 'bool'$"):
        transform_html("", [], [], check_end_names=1)
    with pytest.raises(TypeError):
        transform_html("", [], [], True)  # keyword-only


def test_transform_html_argument_errors():
    with pytest.raises(TypeError, match=r"^argument 'html': 'bytes' object cannot be cast as 'str'$"):
        transform_html(b"", [], [])
    with pytest.raises(TypeError, match=r"^argument 'all_attributes': "):
        transform_html("", [], "a")
    with pytest.raises(TypeError, match=r"^argument 'track_added_attributes_for_tags_with_this_attribute': "):
        transform_html("", [], [], track_added_attributes_for_tags_with_this_attribute=3)
    with pytest.raises(TypeError, match=r"^transform_html\(\) got an unexpected keyword argument 'x'$"):
        transform_html("", [], [], x=1)


_BAD_NAMES = ["", " ", "a b", "a\tb", "a\n", "a\x0cb", "a\rb", "\x00", "a\x01", "\x7f", "a\x85", 'x"><script>alert(1)</script>', "a'", "<a", "a>", "a/", "a=b"]


@pytest.mark.parametrize("name", _BAD_NAMES)
def test_attribute_names_that_would_leave_the_tag_are_refused(name):
    message = rf"^{{}}: {re.escape(repr(name))} is not a valid attribute name$"
    tracked = "track_added_attributes_for_tags_with_this_attribute"
    calls = [
        ("root_attributes", lambda: mark_html("<p>x</p>", ["a", name], PH)),
        ("root_attributes", lambda: transform_html("<p>x</p>", ["a", name], [])),
        ("all_attributes", lambda: transform_html("<p>x</p>", [], ("a", name))),
        (tracked, lambda: transform_html("<p>x</p>", [], [], **{tracked: name})),
    ]
    for argument, call in calls:
        with pytest.raises(ValueError, match=message.format(argument)) as info:
            call()
        assert type(info.value) is ValueError


def test_attribute_names_checked_in_argument_order():
    # The first bad argument is named; a type error in an earlier argument wins.
    with pytest.raises(ValueError, match=r"^root_attributes: "):
        transform_html("<p>", ["a b"], ["c d"])
    with pytest.raises(TypeError, match=r"^argument 'html': "):
        transform_html(1, ["a b"], [])
    with pytest.raises(ValueError, match=r"^root_attributes: "):
        mark_html("<p>", ["a b"], 5)
    names = ["data-cid-c1", "n-render-id", "@click.prevent", ":class", "x-on:a", "é", "\u00a0"]
    spliced = "".join(f' {n}=""' for n in names)
    assert mark_html("<p>", names, PH) == ([f"<p{spliced}>"], [])
    assert transform_html("<p n-render-id='c'>", names, [], track_added_attributes_for_tags_with_this_attribute=PH) == (
        f"<p n-render-id='c'{spliced}>",
        {"c": names},
    )


def track(html, roots=("r",), alls=("v",), tracked="data-id"):
    return transform_html(html, list(roots), list(alls), track_added_attributes_for_tags_with_this_attribute=tracked)[1]


@pytest.mark.parametrize(
    "html, captured",
    [
        ("<p data-id=5></p><p data-id></p><p DATA-ID='x'></p>", {}),
        ("<p data-id='a' data-id='b'></p>", {"a": ["r", "v"]}),
        ("<p data-id='a&amp;b'></p>", {"a&amp;b": ["r", "v"]}),
        ("<p x y=1 data-id='k'><i data-id=\"n\"/></p>", {"k": ["r", "v"], "n": ["v"]}),
        ("<p data-id=5 data-id='k'></p>", {}),  # the repeat is a duplicate
        ("<p data-id='k'></p><b data-id='k'><i data-id='k'></i></b>", {"k": ["v"]}),  # later wins
        ("<p data-id='é😀'></p>", {"é😀": ["r", "v"]}),
        # A value that keeps the '/' before '>' is unquoted; the element opens.
        ("<p data-id=x/></p><i data-id='k' b=c/><b data-id='n'></b></i>", {"k": ["r", "v"], "n": ["v"]}),
    ],
)
def test_transform_html_tracking(html, captured):
    assert track(html) == captured


def test_transform_html_tracking_edge_cases():
    assert track("<p data-id='z'></p>", roots=(), alls=()) == {"z": []}
    assert track("<p data-id='own'><i></i><b></b></p>", roots=(), alls=("data-id",)) == {
        "own": ["data-id"],
        "": ["data-id"],
    }
    assert transform_html("<p data-id='z'></p>", ["r"], [])[1] == {}
    lists = list(track("<p data-id='a'></p><p data-id='b'></p>").values())
    assert lists[0] == lists[1] and lists[0] is not lists[1]


def _element(children):
    return st.tuples(st.sampled_from(["div", "p", "span", "n-x"]), st.sampled_from(["", " class='c'", ' id="i" t=\'>\'']), children).map(
        lambda t: f"<{t[0]}{t[1]}>{t[2]}</{t[0]}>"
    )


_TEXT = st.sampled_from(["x", " ", "\n", "é", "😀", "&amp;", "a & b", "> ", "<!-- c -- d -->", "<![CDATA[<p>]]>", "<?pi x?>", "<br/>", "<e a='1'/>"])
well_formed = st.recursive(_TEXT, lambda children: st.one_of(_element(children), st.lists(children, max_size=4).map("".join)), max_leaves=20)


@settings(max_examples=300, deadline=None)
@given(well_formed)
def test_transform_html_round_trips(html):
    assert transform_html(html, [], [], check_end_names=True) == (html, {})
    out, _ = transform_html(html, ["q"], ["w"], check_end_names=True)
    assert out.replace(' q=""', "").replace(' w=""', "") == html


@settings(max_examples=200, deadline=None)
@given(st.lists(well_formed, min_size=2, max_size=8).map("".join), st.integers(0, 31))
def test_transform_html_long_shifted_text_round_trips(html, shift):
    # Shifted so tags, quotes and references meet the block search at every offset.
    text = "x" * shift + html
    assert transform_html(text, [], [], check_end_names=True) == (text, {})
    out, _ = transform_html(text, ["q"], ["w"], check_end_names=True)
    assert out.replace(' q=""', "").replace(' w=""', "") == text


@pytest.mark.parametrize("wide", ["", "\u00e9", "\u0101", "\u20ac", "\U0001F600"])
def test_transform_html_large_result_is_the_same_str(wide):
    # Results past a few MiB of storage are built directly instead of by the decoder; the
    # str must be the same, in the same (narrowest) width, which == checks.
    piece = f"<p t='{wide}'>x{wide}</p>"
    count = 9_000_000 // len(piece)
    small, _ = transform_html(piece, [], ["w"])
    large, _ = transform_html(piece * count, [], ["w"])
    assert large == small * count
