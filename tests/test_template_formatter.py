"""The template formatter from Python: format_template, TemplateFormatError and the two
phases of embedded formatting (prepare, reply, finish)."""
import hashlib
import re
from html.parser import HTMLParser

import pytest

from nuvra_core._native import template_formatter as tf
from nuvra_core._native import template_parser

TemplateFormatError = tf.TemplateFormatError
Plan = tf._EmbeddedFormatPlan


def test_registration_and_docstrings():
    assert tf.__all__ == [
        "format_template",
        "python_expression_provider",
        "prepare_embedded_format",
        "finish_embedded_format",
        "_EmbeddedFormatPlan",
        "TemplateFormatError",
    ]
    signatures = {
        tf.format_template: "(source)",
        tf.prepare_embedded_format: "(source)",
        tf.finish_embedded_format: "(plan, results)",
    }
    for function, signature in signatures.items():
        assert function.__text_signature__ == signature
        assert function.__module__ == "template_formatter"
    assert tf.format_template.__doc__ == (
        "Format authored Nuvra template text without app discovery or global state.\n\n"
        "Raises `TemplateFormatError` with a stable `code`, optional UTF-8 byte\n"
        "`range`, and optional parser `diagnostic` when the formatter refuses the\n"
        "input."
    )
    assert tf.prepare_embedded_format.__doc__ == (
        "Prepare structural Nuvra output and discover safe embedded provider regions."
    )
    assert tf.finish_embedded_format.__doc__ == (
        "Validate provider replies and atomically compose the prepared plan."
    )
    assert Plan.__doc__ == "Opaque source-bound handle used to finish an embedded-formatting pass."
    assert Plan.__bases__ == (object,)
    assert [n for n in vars(Plan) if not n.startswith("__")] == ["id", "formatted_source", "requests", "notices"]
    assert Plan.__module__ == "builtins"
    for call in (Plan, lambda: type("Sub", (Plan,), {})):
        with pytest.raises(TypeError):
            call()


@pytest.mark.parametrize(
    "source, expected",
    [
        ("", ""),
        ("<p>{{ a + b }}</p>\n", "<p>{{ a + b }}</p>\n"),
        (
            "<div>\n<p n-for='x in items'>{{ f(x) }}</p>\n<p n-empty>none</p>\n</div>\n",
            "<div>\n  <p n-for='x in items'>{{ f(x) }}</p>\n  <p n-empty>none</p>\n</div>\n",
        ),
        ("<div>\r\n<p>a</p>\r\n</div>", "<div>\r\n  <p>a</p>\r\n</div>"),
        # What no longer fits on a long line is laid out from the line it starts on, not
        # from its own column, which would push each next item further right. Each
        # expression is sized where it will stand: once the first breaks, the rest of the
        # line fits from the column its "}}" leaves, but for the one that would end past 100.
        ("{{ a + b }}" * 10, "{{\n  a + b\n}}{{\n  (\n    a\n    + b\n  )\n}}" + "{{ a + b }}" * 8),
        ("{{ f(a, b) }}" * 8, "{{\n  f(\n    a,\n    b,\n  )\n}}" + "{{ f(a, b) }}" * 7),
        ("<p>" + "word " * 20 + "{{ f(a, b) }} word</p>\n",
         "<p>" + "word " * 20 + "{{\n  f(\n    a,\n    b,\n  )\n}} word</p>\n"),
        ("<p>" + "text " * 20 + '<a href="/x" class="' + "c" * 60 + '">x</a> text <a n-href="x">y</a></p>\n',
         "<p>" + "text " * 20 + '<a\n  href="/x"\n  class="' + "c" * 60 + '"\n>x</a> text <a n-href="x">y</a></p>\n'),
        ("<span>x <div><p>a</p><p>b</p></div></span>\n", "<span>x <div>\n  <p>a</p>\n  <p>b</p>\n</div></span>\n"),
        # A start tag is measured from where it stands: one that would pass column 100 is
        # wrapped from its line's indent, and what follows on the line fits again.
        ("<div n-if='x'>y</div>" * 6, "<div n-if='x'>y</div>" * 5 + "<div\n  n-if='x'\n>y</div>"),
        (
            "<div>\n  <p>" + "word " * 20 + "<a n-href='x'>l</a>" * 3 + "</p>\n</div>\n",
            "<div>\n  <p>" + "word " * 20 + "<a\n    n-href='x'\n  >l</a>" + "<a n-href='x'>l</a>" * 2 + "</p>\n</div>\n",
        ),
        ("<p>" + 'Lorem ipsum dolor <a href="/x">link</a> sit amet. ' * 3 + "</p>\n",
         "<p>" + 'Lorem ipsum dolor <a href="/x">link</a> sit amet. ' * 2
         + 'Lorem ipsum dolor <a\n  href="/x"\n>link</a> sit amet. </p>\n'),
        # An expression as wide as its budget (100 columns less "{{ ", " }}" and its column)
        # stays on one line; one column more breaks it.
        ("{{ f(a, " + "b" * 87 + ") }}\n", "{{ f(a, " + "b" * 87 + ") }}\n"),
        ("{{ f(a, " + "b" * 88 + ") }}\n", "{{ f(a, " + "b" * 88 + ") }}\n"),
        ("{{ f(a, " + "b" * 89 + ") }}\n", "{{\n  f(\n    a, " + "b" * 89 + "\n  )\n}}\n"),
        # A wrapped tag's value is sized where its attribute stands, two columns deeper than the tag:
        # one that fits there stays on one line; one column more and it takes the block form.
        ('<p n-if="f(a, ' + "b" * 83 + ')"></p>\n', '<p\n  n-if="f(a, ' + "b" * 83 + ')"\n></p>\n'),
        ('<p n-if="f(a, ' + "b" * 84 + ')"></p>\n', '<p\n  n-if="f(\n    a, ' + "b" * 84 + '\n  )"\n></p>\n'),
        # The document has no element to indent from: its children that begin a line stand at
        # column 0, no line ending goes before the first, and only the text's own last line ending
        # follows the last. The first line loses its leading spaces and tabs.
        ("  <p>a</p>\n<p>b</p>\n", "<p>a</p>\n<p>b</p>\n"),
        ("\t<div>\n<p>a</p></div>\n", "<div>\n  <p>a</p>\n</div>\n"),
        ("\n  <p>a</p>\n", "\n<p>a</p>\n"),
        ("\r\n\r\n  {# c #}\r\n    <p>a</p>  \r\n \t\r\n ", "\r\n{# c #}\r\n<p>a</p>\r\n"),
        ("<p>a</p>  ", "<p>a</p>"),
        ("  <p>" + "x" * 83 + "{{ f(a) }}</p>", "<p>" + "x" * 83 + "{{ f(a) }}</p>"),
    ],
)
def test_format_template(source, expected):
    assert tf.format_template(source) == expected
    assert tf.format_template(source=expected) == expected  # a fixed point


@pytest.mark.parametrize(
    "source, expected",
    [
        # A body kept as written (it holds an inline item, an n-if without n-else) moves with
        # its element: each line it already has begins at the indent of the element it
        # begins in, + 2, or at that element's indent when it begins with the end tag.
        (
            '<div class="card">\n<div class="card-body">\n<h5>{{ title }}</h5>\n<p n-if="text">{{ text }}</p>\n'
            "</div>\n</div>\n",
            '<div class="card">\n  <div class="card-body">\n    <h5>{{ title }}</h5>\n    <p n-if="text">{{ text }}</p>\n'
            "  </div>\n</div>\n",
        ),
        (
            '<div>\n    <ul>\n        <li>\n            <a href="/">Home</a>\n        </li>\n    </ul>\n</div>\n',
            '<div>\n  <ul>\n    <li>\n      <a href="/">Home</a>\n    </li>\n  </ul>\n</div>\n',
        ),
        # Tabs become spaces; text keeps its lines, losing the spaces and tabs around their
        # line endings; no line ending comes or goes.
        (
            '<div>\n\t<ul>\n\t\t<li>\n\t\t\t<a href="/">Home</a>\n\t\t</li>\n\t</ul>\n</div>\n',
            '<div>\n  <ul>\n    <li>\n      <a href="/">Home</a>\n    </li>\n  </ul>\n</div>\n',
        ),
        (
            "<div>\n\t<p>Some text that\n\t\tcontinues here  \n \t \n\t\tand here</p>\n</div>\n",
            "<div>\n  <p>Some text that\n    continues here\n\n    and here</p>\n</div>\n",
        ),
        ("<div>\r\n<span>a</span>\r\n      <b>x</b>\r\n</div>\r\n", "<div>\r\n  <span>a</span>\r\n  <b>x</b>\r\n</div>\r\n"),
        # The spaces and tabs between a lone "\r" and a "\n" stay: without them the two line
        # endings would read as one "\r\n".
        ("<p>\n      a\r \t\n    b  \r\n</p>\n", "<p>\n  a\r \t\n  b\r\n</p>\n"),
        ("<div>\n<b>a</b>\r \n<i>b</i>\n</div>\n", "<div>\n  <b>a</b>\r \n  <i>b</i>\n</div>\n"),
        # An element in the middle of a line has the indent of that line.
        (
            '<p>\n      text <a href="x">link\n more</a> tail\n</p>\n',
            '<p>\n  text <a href="x">link\n    more</a> tail\n</p>\n',
        ),
        # A script or style end tag on a line of its own stands under its start tag; every other
        # byte of the body stays (a template literal over lines too). Pre, textarea and n-raw
        # keep every byte, and so does a body a directive protects.
        (
            "<html>\n<head>\n        <style>\n            p { color: red }\n        </style>\n</head>\n</html>\n",
            "<html>\n  <head>\n    <style>\n            p { color: red }\n    </style>\n  </head>\n</html>\n",
        ),
        ("<body>\n<script>\nrun();\n</script>\n</body>\n", "<body>\n  <script>\nrun();\n  </script>\n</body>\n"),
        (
            "<div>\r\n<script>\r\nvar s = `a\r\n  b`;\r\n      </script><b>x</b>\r\n</div>\r\n",
            "<div>\r\n  <script>\r\nvar s = `a\r\n  b`;\r\n  </script><b>x</b>\r\n</div>\r\n",
        ),
        (
            "<div>\n<pre>\nx\n    </pre>\n<textarea>\nx\n    </textarea>\n<n-raw>\nx\n    </n-raw>\n<b>y</b>\n</div>\n",
            "<div>\n  <pre>\nx\n    </pre>\n  <textarea>\nx\n    </textarea>\n  <n-raw>\nx\n    </n-raw>\n  <b>y</b>\n"
            "</div>\n",
        ),
        (
            "<div>\n{# fmt: off #}\n<style>\np {}\n    </style>\n{# fmt: on #}\n<script>\n  f();</script>\n</div>\n",
            "<div>\n  {# fmt: off #}\n<style>\np {}\n    </style>\n{# fmt: on #}\n  <script>\n  f();</script>\n</div>\n",
        ),
        # Lines inside raw bodies, comments, protected ranges and attribute values stay.
        (
            "<div>\n<span>\n   <pre>\n x\n</pre>\n      <!-- a\n      b -->\n{# c\n   d #}\n{# fmt: off #}\n"
            "      <b>kept</b>\n{# fmt: on #}\n<i n-x='<>a\n   b</>'>y</i>\n</span>\n</div>\n",
            "<div>\n  <span>\n    <pre>\n x\n</pre>\n    <!-- a\n      b -->\n    {# c\n   d #}\n    {# fmt: off #}\n"
            "      <b>kept</b>\n{# fmt: on #}\n    <i\n      n-x='<>a\n   b</>'\n    >y</i>\n  </span>\n</div>\n",
        ),
        # A start tag is measured from where it stands: past column 100 it is wrapped from
        # its line's indent.
        (
            "<p>" + "word " * 8 + '<img src="images/prev.png" width="18" height="21" border="0" alt="Previous page">'
            " and more.</p>",
            "<p>" + "word " * 8 + '<img\n  src="images/prev.png"\n  width="18"\n  height="21"\n  border="0"\n'
            '  alt="Previous page"\n> and more.</p>',
        ),
        (
            '<p>Read the <a\n  href="/docs/install.html"\n  class="internal">installation notes</a> before you start, '
            'then the <a\n  href="/docs/configure.html"\n  class="internal">configuration notes</a>.</p>\n',
            '<p>Read the <a href="/docs/install.html" class="internal">installation notes</a> before you start, '
            'then the <a\n  href="/docs/configure.html"\n  class="internal"\n>configuration notes</a>.</p>\n',
        ),
        # A script or style body is measured as it stands, on the line it shares with what follows.
        (
            '<p><style>;</style><code class="' + "x" * 70 + '"></code></p>\n',
            '<p><style>;</style><code\n  class="' + "x" * 70 + '"\n></code></p>\n',
        ),
        (
            '<head><script>var a = 1; var b = 2; var c = 3; var d = 4;</script><meta name="generator" '
            'content="rustdoc generator"></head>\n',
            '<head><script>var a = 1; var b = 2; var c = 3; var d = 4;</script><meta\n  name="generator"\n'
            '  content="rustdoc generator"\n></head>\n',
        ),
        # Wrapped, its values are sized where its attributes stand, not where it begins: an expression
        # that would break at the tag's column fits on the attribute's line, and so does a fill-data
        # pattern.
        (
            "<p>" + "x" * 70 + ' <a n-href="\'mailto:\' + support_email" title="Mail">{{ support_email }}</a></p>\n',
            "<p>" + "x" * 70 + ' <a\n  n-href="\'mailto:\' + support_email"\n  title="Mail"\n>{{ support_email }}</a></p>\n',
        ),
        (
            "<n-card>" + " " * 72 + '<n-fill name="a" data="{ item as row, **rest }"></n-fill></n-card>\n',
            "<n-card>" + " " * 72 + '<n-fill\n  name="a"\n  data="{item as row, **rest}"\n></n-fill></n-card>\n',
        ),
        # An expression is sized by the line it will stand on: what follows it counts up to
        # the next line break the plan makes.
        (
            "<div>\n<p>{{ f(a) }}</p><p>" + "x" * 110 + "</p></div>",
            "<div>\n  <p>{{ f(a) }}</p>\n  <p>" + "x" * 110 + "</p>\n</div>",
        ),
        (
            "<table><tr><td>{{ f(a) }}</td><td>" + "x" * 100 + "</td></tr></table>\n",
            "<table>\n  <tr>\n    <td>{{ f(a) }}</td>\n    <td>" + "x" * 100 + "</td>\n  </tr>\n</table>\n",
        ),
        # The spaces and tabs the pass takes from the end of a line do not count.
        ("<p>\n  {{ foo(aaaa, bbbb) }}" + " " * 80 + "\n</p>\n", "<p>\n  {{ foo(aaaa, bbbb) }}\n</p>\n"),
        ("<p>\n  x {{ foo(aaaa, bbbb) }} y" + " \t" * 40 + "\n  z\n</p>\n",
         "<p>\n  x {{ foo(aaaa, bbbb) }} y\n  z\n</p>\n"),
    ],
)
def test_layout_follows_the_page(source, expected):
    assert tf.format_template(source) == expected
    assert tf.format_template(source=expected) == expected  # a fixed point


class _ElementText(HTMLParser):
    """The bytes between the start and end tag of the first `name` element, as Python's HTML
    parser places them. It does not read xmp as raw text, but where its events fall is enough."""

    def __init__(self, source, name):
        super().__init__(convert_charrefs=False)
        self.source, self.name, self.start, self.end = source, name, None, None
        self.line_starts = [0] + [m.end() for m in re.finditer("\n", source)]
        self.feed(source)
        self.close()

    def place(self):
        line, column = self.getpos()
        return self.line_starts[line - 1] + column

    def handle_starttag(self, tag, attrs):
        if tag == self.name and self.start is None:
            self.start = self.place() + len(self.get_starttag_text())

    def handle_endtag(self, tag):
        if tag == self.name and self.start is not None and self.end is None:
            self.end = self.place()


def element_text(source, name):
    reader = _ElementText(source, name)
    assert reader.start is not None and reader.end is not None
    return source[reader.start:reader.end]


# A browser shows the body of xmp, listing and plaintext as preformatted text (xmp and
# plaintext as raw text, markup and all), so every byte of it stays, as in pre: no line
# break comes or goes, none right after the start tag either, where pre and listing drop
# one.
@pytest.mark.parametrize(
    "source, expected",
    [
        ("<div>\n<xmp>\n  a\n    b\n</xmp>\n</div>\n", "<div>\n  <xmp>\n  a\n    b\n</xmp>\n</div>\n"),
        ("<div>\n<listing>\n  a\n    b\n</listing>\n</div>\n", "<div>\n  <listing>\n  a\n    b\n</listing>\n</div>\n"),
        ("<div>\n<plaintext>\n  a\n    b\n</plaintext>\n</div>\n",
         "<div>\n  <plaintext>\n  a\n    b\n</plaintext>\n</div>\n"),
        ("<DIV>\n<XMP>\n  a\n    b\n</XMP>\n</DIV>\n", "<DIV>\n  <XMP>\n  a\n    b\n</XMP>\n</DIV>\n"),
        ("<div>\n<Listing>\n\n  a\n  </Listing>\n</div>\n", "<div>\n  <Listing>\n\n  a\n  </Listing>\n</div>\n"),
        ("<ul>\n<li>\n<listing>a\n    b\n  </listing>\n</li>\n</ul>\n",
         "<ul>\n  <li>\n    <listing>a\n    b\n  </listing>\n  </li>\n</ul>\n"),
        (
            "<div>\n<xmp>\n  <b>a</b>\n      <i>b <em>c</em>\n  d</i>\n</xmp>\n</div>\n",
            "<div>\n  <xmp>\n  <b>a</b>\n      <i>b <em>c</em>\n  d</i>\n</xmp>\n</div>\n",
        ),
        (
            "<section>\n<plaintext><p>a</p>\n      <p>b</p></plaintext>\n</section>\n",
            "<section>\n  <plaintext><p>a</p>\n      <p>b</p></plaintext>\n</section>\n",
        ),
        (
            "<div>\n<xmp>\n<script>\nvar  a=1\n</script>\n    <style>\n  a{}\n      </style>\n</xmp>\n</div>\n",
            "<div>\n  <xmp>\n<script>\nvar  a=1\n</script>\n    <style>\n  a{}\n      </style>\n</xmp>\n</div>\n",
        ),
        (
            "<div>\n<listing>\n<script>\nvar  a=1\n      </script>\n <style>a{}\n</style></listing>\n</div>\n",
            "<div>\n  <listing>\n<script>\nvar  a=1\n      </script>\n <style>a{}\n</style></listing>\n</div>\n",
        ),
        (
            "<div>\n<plaintext>\n  <script>f()\n    </script>\n<STYLE>\n  a{}\n</STYLE>\n</plaintext>\n</div>\n",
            "<div>\n  <plaintext>\n  <script>f()\n    </script>\n<STYLE>\n  a{}\n</STYLE>\n</plaintext>\n</div>\n",
        ),
        ("<div>\r\n<xmp>\r\n  a\r\n\tb</xmp>\r\n</div>\r\n", "<div>\r\n  <xmp>\r\n  a\r\n\tb</xmp>\r\n</div>\r\n"),
    ],
)
def test_preformatted_bodies_keep_every_byte(source, expected):
    out = tf.format_template(source)
    assert out == expected
    assert tf.format_template(out) == out  # a fixed point
    name = re.search(r"<(xmp|listing|plaintext)\b", source, re.I).group(1).lower()
    assert element_text(out, name) == element_text(source, name)


def test_format_template_arguments():
    for call in (lambda: tf.format_template(b"<p></p>"), tf.format_template, lambda: tf.format_template("", "")):
        with pytest.raises(TypeError):
            call()
    with pytest.raises(TypeError, match="source"):
        tf.format_template(source=1)


def raised(function, *args):
    with pytest.raises(TemplateFormatError) as info:
        function(*args)
    error = info.value
    assert isinstance(error, ValueError)
    assert str(error) == error.message
    assert error.args == (error.message,)
    return error


def test_syntax_error_carries_the_parser_diagnostic():
    for function in (tf.format_template, tf.prepare_embedded_format):
        error = raised(function, "<div>{{ x </div>")
        assert error.code == "nuvra.format.syntax"
        d = error.diagnostic
        assert isinstance(d, template_parser.ParseDiagnostic)
        assert error.message == d.message
        assert error.range == (d.start_index, d.end_index)


@pytest.mark.parametrize(
    "source, message, span",
    [
        (
            "<p>a</p>\n{# fmt: on #}\n",
            "'fmt: on' has no matching or inherited 'fmt: off' in this formatter scope",
            "{# fmt: on #}",
        ),
        (
            "<p>a</p {# fmt: skip #}>",
            "'fmt: skip' inside an end tag has no formatting target",
            "{# fmt: skip #}",
        ),
    ],
)
def test_suppression_errors(source, message, span):
    error = raised(tf.format_template, source)
    assert (error.code, error.message, error.diagnostic) == ("nuvra.format.suppression", message, None)
    start = source.encode().index(span.encode())
    assert error.range == (start, start + len(span.encode()))


# A "fmt: skip" in a script or style body keeps the text after it as it stands, up to the
# end tag, which therefore stays where that text leaves it, under an indented parent too.
@pytest.mark.parametrize(
    "source, expected",
    [
        ("<div>\n<script>\n{# fmt: skip #}b\n</script>\n</div>\n",
         "<div>\n  <script>\n{# fmt: skip #}b\n</script>\n</div>\n"),
        ("<p>\n<style>\n{# fmt: skip #}b\n</style>\n</p>\n", "<p>\n  <style>\n{# fmt: skip #}b\n</style>\n</p>\n"),
        ("<script>\n{# fmt: skip #}b\n</script>\n", None),
        ("<div>\r\n<script>\r\n  a();\r\n{# fmt: skip #}b\r\n</script>\r\n</div>\r\n",
         "<div>\r\n  <script>\r\n  a();\r\n{# fmt: skip #}b\r\n</script>\r\n</div>\r\n"),
    ],
)
def test_skip_in_a_script_or_style_body(source, expected):
    out = tf.format_template(source)
    assert out == (expected or source)
    skipped = next(line for line in source.splitlines(keepends=True) if "fmt: skip" in line)
    assert skipped in out.splitlines(keepends=True)
    assert tf.format_template(out) == out
    plan = tf.prepare_embedded_format(source)
    assert plan.formatted_source == out
    identity = [reply(plan, "formatted", r[0], text=r[4]) for r in plan.requests]
    assert tf.finish_embedded_format(plan, identity)[0] == out


# The runtime reads every expression, attribute value and loop clause inside parentheses
# over lines, so the formatter does too. Lines inside a string literal keep every byte; an
# expression whose comments the Python formatter would move stays as written.
RUNTIME_PYTHON = [
    ("<p>{{ '''a\nb''' }}</p>\n", "<p>{{\n  '''a\nb'''\n}}</p>\n"),
    ("<div>\n<p n-title=\"'''a\nb'''\">t</p></div>\n", "<div>\n  <p\n    n-title=\"'''a\nb'''\"\n  >t</p>\n</div>\n"),
    ("<ul>\n<li n-for=\"x in '''a\nb'''\">t</li></ul>\n", "<ul>\n  <li\n    n-for=\"x in '''a\nb'''\"\n  >t</li></ul>\n"),
    ("<p>{{ _('''Multi\n  line''') }}</p>\n", "<p>{{\n  _('''Multi\n  line''')\n}}</p>\n"),
    ("<div>\n<p n-title=\"_('''Multi\n  line''')\">t</p></div>\n",
     "<div>\n  <p\n    n-title=\"_('''Multi\n  line''')\"\n  >t</p>\n</div>\n"),
    ("<ul>\n<li n-for=\"x in _('''Multi\n  line''')\">t</li></ul>\n",
     "<ul>\n  <li\n    n-for=\"x in _('''Multi\n  line''')\"\n  >t</li></ul>\n"),
    ("<div>\n<p>{{ f(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, '''b\n  c''', dddddddddddddddddddddddddddddddddddddddddd) }}</p></div>\n",
     "<div>\n  <p>{{\n    f(\n      aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,\n      '''b\n  c''',\n"
     "      dddddddddddddddddddddddddddddddddddddddddd,\n    )\n  }}</p>\n</div>\n"),
    # A string inside an f-string's replacement field, with lines of its own.
    ("<div>\n<p>\n{{ [f'''a\nb {\"\"\"y\nz\"\"\"} c\nd''', aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, "
     "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb] }}\n</p>\n</div>\n",
     "<div>\n  <p>\n    {{\n      [\n        f'''a\nb {\n        \"\"\"y\nz\"\"\"\n      } c\nd''',\n"
     "        aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,\n        bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb,\n      ]\n    }}\n  </p>\n</div>\n"),
    ("<p>{{ x +\n y }}</p>\n", "<p>{{\n  x + y\n}}</p>\n"),
    ("<div>\n<p n-title=\"x +\n y\">t</p></div>\n", "<div>\n  <p n-title=\"x + y\">t</p>\n</div>\n"),
    ("<ul>\n<li n-for=\"x in a +\n b\">t</li></ul>\n", "<ul>\n  <li n-for=\"x in a + b\">t</li></ul>\n"),
    ("<p>{{ a := 1 }}</p>\n", "<p>{{ a := 1 }}</p>\n"),
    ("<p>{{ a:=1 }}</p>\n", "<p>{{ a := 1 }}</p>\n"),
    ("<div>\n<p n-title=\"a := 1\">t</p></div>\n", "<div>\n  <p n-title=\"a := 1\">t</p>\n</div>\n"),
    ("<p>{{ *a, b }}</p>\n", "<p>{{ *a, b }}</p>\n"),
    ("<div>\n<p n-title=\"*a,b\">t</p></div>\n", "<div>\n  <p n-title=\"*a, b\">t</p>\n</div>\n"),
    ("<p>{{ }}</p>\n", "<p>{{ }}</p>\n"),
    ("<p>{{ a and  # why\n b }}</p>\n", "<p>{{ a and  # why\n b }}</p>\n"),
    ("<div>\n<p n-title=\"a and  # why\n b\">t</p></div>\n",
     "<div>\n  <p\n    n-title=\"a and  # why\n b\"\n  >t</p>\n</div>\n"),
    ("<ul>\n<li n-for=\"x in a and  # why\n b\">t</li></ul>\n", "<ul>\n  <li\n    n-for=\"x in a and  # why\n b\"\n  >t</li></ul>\n"),
    ("<div>\n<p>{{ f(a)  # c\n  .g() }}</p>\n<p>{{ h( b ) }}</p></div>\n",
     "<div>\n  <p>{{ f(a)  # c\n  .g() }}</p>\n  <p>{{ h(b) }}</p>\n</div>\n"),
    ("<div>\n<p n-title=\"f(a)  # c\n  .g()\">t</p></div>\n",
     "<div>\n  <p\n    n-title=\"f(a)  # c\n  .g()\"\n  >t</p>\n</div>\n"),
    ("<ul>\n<li n-for=\"x in f(a)  # c\n  .g()\">t</li></ul>\n", "<ul>\n  <li\n    n-for=\"x in f(a)  # c\n  .g()\"\n  >t</li></ul>\n"),
    ("<p>{{ (a  # c\n) }}</p>\n", "<p>{{\n  a  # c\n}}</p>\n"),
    ("<div>\n<p n-title=\"(a  # c\n)\">t</p></div>\n", "<div>\n  <p n-title=\"a  # c\">t</p>\n</div>\n"),
    ("<ul>\n<li n-for=\"x in (a  # c\n)\">t</li></ul>\n", "<ul>\n  <li\n    n-for=\"x in (\n        a  # c\n      )\"\n  >t</li></ul>\n"),
    ("<p>{{ (\n  # leading\n  a\n) }}</p>\n", "<p>{{\n  # leading\n  a\n}}</p>\n"),
    ("<div>\n<p n-title=\"(\n  # leading\n  a\n)\">t</p></div>\n",
     "<div>\n  <p\n    n-title=\"# leading\n    a\"\n  >t</p>\n</div>\n"),
    ("<ul>\n<li n-for=\"x in (\n  # leading\n  a\n)\">t</li></ul>\n",
     "<ul>\n  <li\n    n-for=\"x in (\n        # leading\n        a\n      )\"\n  >t</li></ul>\n"),
]


def template_shape(source):
    t = template_parser.parse_template(source)
    return [v.content for v in t.used_variables], sorted(c.value.content.strip() for c in t.comments)


@pytest.mark.parametrize("source, expected", RUNTIME_PYTHON)
def test_python_is_read_as_the_runtime_reads_it(source, expected):
    assert tf.format_template(source) == expected
    assert tf.format_template(expected) == expected
    assert template_shape(expected) == template_shape(source)


# ---------------------------------------------------------------------------------------
# Preparation.


def outcomes(plan):
    """Each body's fate by index: its region id when requested, else (region id, code, language)."""
    found = [(r[0], r[0]) for r in plan.requests] + [(n[2], (n[2], n[0], n[3])) for n in plan.notices]
    return [v for _, v in sorted(found, key=lambda item: int(item[0].rsplit("-", 1)[1]))]


SUPPRESSED = "nuvra.format.embedded-suppressed"
LANGUAGE = "nuvra.format.embedded-language-unsupported"
INTERPOLATION = "nuvra.format.embedded-interpolation-unsupported"
LAYOUT = "nuvra.format.embedded-layout-unsupported"


@pytest.mark.parametrize(
    "source, expected",
    [
        ("<p>{{ a + b }}</p>\n", []),
        # A blank body gets nothing but still takes its index.
        ("<script>\n  \n</script>\n<style>a{}</style>\n", ["style-body-1"]),
        ("<script></script>\n<script>f(x)</script>\n", ["script-body-1"]),
        (
            "<script>let a = {{ a + b }};</script>\n<style>/* {# c #} */</style>\n<script>'{# c #}'</script>\n",
            [
                ("script-body-0", INTERPOLATION, "javascript"),
                ("style-body-1", INTERPOLATION, "css"),
                ("script-body-2", INTERPOLATION, "javascript"),
            ],
        ),
        (
            "{# fmt: off #}\n<script>f( x )</script>\n{# fmt: on #}\n<script type='text/x-other'>a</script>\n",
            [("script-body-0", SUPPRESSED, "javascript"), ("script-body-1", LANGUAGE, None)],
        ),
        (
            "<script>let s = `a\nb`;</script>\n<style>\n  @CHARSET 'x';\n</style>\n"
            "<script>#!x</script>\n<style>\ufeffa{}</style>\n<style>b{}</style>\n",
            [
                ("script-body-0", LANGUAGE, "javascript"),
                ("style-body-1", LANGUAGE, "css"),
                ("script-body-2", LANGUAGE, "javascript"),
                ("style-body-3", LANGUAGE, "css"),
                "style-body-4",
            ],
        ),
        # A type given when the page renders: a client-side template is not JavaScript.
        (
            "<script n-type=\"'text/x-template'\"><div   class=\"a\">hi</div></script>\n"
            "<style n-type='kind'>a{}</style>\n<script n-bind='attrs'>f(x)</script>\n",
            [("script-body-0", LANGUAGE, None), ("style-body-1", LANGUAGE, None), ("script-body-2", LANGUAGE, None)],
        ),
        # A formatted body spans lines, so the one-line start tag around it would wrap.
        (
            "<n-c n-x='<><script>f(x)</script></>' />\n<n-c n-x='<div><style>a{}</style></div>' />\n",
            [("script-body-0", LAYOUT, "javascript"), "style-body-1"],
        ),
    ],
)
def test_prepare_decides_each_body(source, expected):
    plan = tf.prepare_embedded_format(source)
    assert outcomes(plan) == expected
    assert plan.formatted_source == tf.format_template(source)


# A body holding a delimiter that the check of a reply refuses is held back: no reply could
# pass, not even the body as it stands. The parser reads "</script" followed by "<" or a
# quote as text, as HTML does.
@pytest.mark.parametrize(
    "source",
    [
        "<script></script</script>",
        "<style>a{}</style</style>",
        "<script>x</SCRIPT</script>",
        '<script>\nvar s = "</script";\n</script>\n',
        '<script>x = "<!--<script>";</script>',
    ],
)
def test_a_body_no_reply_could_pass_is_held_back(source):
    plan = tf.prepare_embedded_format(source)
    assert plan.formatted_source == tf.format_template(source)
    assert plan.requests == []
    ((code, message, _, _),) = plan.notices
    assert (code, message) == (LANGUAGE, "embedded body contains a delimiter that provider output may not carry")
    assert tf.finish_embedded_format(plan, []) == (plan.formatted_source, plan.notices, [])


ALTERNATE = "embedded body has an alternate or dynamic language"
FOREIGN = "embedded body lies in svg or math foreign content, where character references are decoded"
MULTILINE = "embedded body contains a multiline whitespace-sensitive token that cannot be reindented safely"


# Only what a browser runs as plain JavaScript or reads as plain CSS is offered: without a
# "type", a script's type is "text/" + its "language"; below svg or math a body is foreign
# content, where "&quot;" is a quote; and a CR LF is one line end, as in the text sent.
@pytest.mark.parametrize(
    "source, expected",
    [
        ('<script language="vbscript">\nMsgBox "hi"\n</script>\n', [("script-body-0", LANGUAGE, None, ALTERNATE)]),
        ('<script language="javascript">f(x)</script>\n', ["script-body-0"]),
        ('<script language="JavaScript1.2">f(x)</script>\n', ["script-body-0"]),
        ('<script language="">f(x)</script>\n', ["script-body-0"]),
        ('<script type="text/javascript" language="vbscript">f(x)</script>\n', ["script-body-0"]),
        (
            "<svg>\n<script>\nvar q = '&quot;';\n</script>\n</svg>\n",
            [("script-body-0", LANGUAGE, "javascript", FOREIGN)],
        ),
        ("<MATH><mi>x</mi><script>f(x)</script></MATH>\n", [("script-body-0", LANGUAGE, "javascript", FOREIGN)]),
        (
            "<svg><g><style>a{}</style></g></svg>\n<script>f(x)</script>\n",
            [("style-body-0", LANGUAGE, "css", FOREIGN), "script-body-1"],
        ),
        ('<div>\n<script>\n/\\\r\n//"\n</script>\n</div>\n', [("script-body-0", LANGUAGE, "javascript", MULTILINE)]),
        ('<div>\n<script>\n/\\\n//"\n</script>\n</div>\n', [("script-body-0", LANGUAGE, "javascript", MULTILINE)]),
    ],
)
def test_only_plain_script_and_css_bodies_are_offered(source, expected):
    plan = tf.prepare_embedded_format(source)
    messages = {n[2]: n[1] for n in plan.notices}
    assert [o if isinstance(o, str) else (*o, messages[o[0]]) for o in outcomes(plan)] == expected
    assert plan.formatted_source == tf.format_template(source)
    # What is offered passes the check of a reply that gives it back as it was sent.
    tf.finish_embedded_format(plan, [reply(plan, "formatted", r[0], text=r[4]) for r in plan.requests])


# A script or style written inside xmp or plaintext is text to a browser, markup and all,
# so it is no body and takes no index, as in a textarea. Inside listing it is an element, as
# inside pre, and is offered as there: its lines as they stand, the end tag kept in place.
@pytest.mark.parametrize(
    "source, expected",
    [
        ("<div>\n<xmp>\n<script>\nvar  a=1\n</script>\n</xmp>\n</div>\n", []),
        ("<div>\n<XMP>\n<b><style>\na{}\n</style></b>\n</XMP>\n</div>\n", []),
        ("<plaintext>\n<style>\na{}\n</style>\n<script>f(x)</script>\n</plaintext>\n", []),
        (
            "<xmp><script>f(x)</script></xmp>\n<style>a{}</style>\n<PlainText><script>g(x)</script></PlainText>\n"
            "<script>h(x)</script>\n",
            [("style-body-0", "a{}"), ("script-body-1", "h(x)")],
        ),
        ("<div>\n<listing>\n<script>\nvar  a=1\n</script>\n</listing>\n</div>\n", [("script-body-0", "\nvar  a=1\n")]),
        ("<div>\n<LISTING>\n<style>\na{}\n</style>\n</LISTING>\n</div>\n", [("style-body-0", "\na{}\n")]),
    ],
)
def test_no_body_is_offered_from_raw_text(source, expected):
    plan = tf.prepare_embedded_format(source)
    assert [(r[0], r[3]) for r in plan.requests] == expected
    assert plan.notices == []
    assert plan.formatted_source == tf.format_template(source)
    identity = [reply(plan, "formatted", r[0], text=r[4]) for r in plan.requests]
    composed = tf.finish_embedded_format(plan, identity)[0]
    assert tf.format_template(composed) == composed
    assert rendering(composed) == rendering(plan.formatted_source)


def test_prepare_notice_messages():
    plan = tf.prepare_embedded_format(
        "<script>let s = `a\nb`;</script>\n<script>#!x</script>\n<script>{{ x }}</script>\n"
        "<n-c n-x='<><script>f(1)</script></>' />\n"
    )
    assert [n[1] for n in plan.notices] == [
        "embedded body contains a multiline whitespace-sensitive token that cannot be reindented safely",
        "embedded body starts with a position-sensitive language sentinel that cannot be reframed safely",
        "embedded body contains Nuvra interpolation or comment syntax without a context-safe placeholder adapter",
        "embedded body lies in an attribute value of a one-line start tag that formatted output would wrap",
    ]


def test_request_indent_follows_the_line():
    # An inline script's body sits at the indent of its line, as formatted, + 2.
    plan = tf.prepare_embedded_format("<div>\n      <span>a <script>f()</script></span>\n</div>\n")
    assert plan.formatted_source == "<div>\n  <span>a <script>f()</script></span>\n</div>\n"
    assert [r[6] for r in plan.requests] == [4]


def test_style_request_at_indent_two():
    plan = tf.prepare_embedded_format("<div>\n  <style>a{color:red}</style>\n</div>\n")
    ((region, language, kind, text, dedented, (start, end), indent, newline),) = plan.requests
    assert (region, language, kind, text, dedented, indent, newline) == (
        "style-body-0", "css", "style-body", "a{color:red}", "a{color:red}", 4, "\n"
    )
    assert plan.formatted_source.encode()[start:end] == text.encode()
    assert plan.notices == []


def test_request_of_a_crlf_template():
    plan = tf.prepare_embedded_format("<div>\r\n  <script>\r\n      f(x)\r\n        g()\r\n  </script>\r\n</div>\r\n")
    ((_, _, _, text, dedented, (start, end), indent, newline),) = plan.requests
    assert (dedented, indent, newline) == ("f(x)\n  g()", 4, "\r\n")
    assert plan.formatted_source.encode()[start:end] == text.encode()


def test_plan_id_and_fresh_properties():
    source = "<p>\u00e9</p>\n<script>f(x)</script>\n"
    plan = tf.prepare_embedded_format(source)
    digest = hashlib.sha256(b"nuvra-embedded-format-plan-v1\0" + plan.formatted_source.encode()).hexdigest()
    assert plan.id == "sha256:" + digest
    again = tf.prepare_embedded_format(source)
    assert (again.id, again.requests, again.notices) == (plan.id, plan.requests, plan.notices)
    first = plan.requests
    assert first == plan.requests and first is not plan.requests
    first.clear()
    assert len(plan.requests) == 1
    for name in ("id", "formatted_source", "requests", "notices"):
        with pytest.raises(AttributeError):
            setattr(plan, name, None)


# ---------------------------------------------------------------------------------------
# Completion.

TWO_BODIES = "<div>\n  <script>f(x)</script>\n  <style>a{}</style>\n</div>\n"


def reply(plan, status, region, text=None, provider=None, message=None, plan_id=None):
    return (status, plan.id if plan_id is None else plan_id, region, text, provider, message)


def unchanged_replies(plan):
    return [reply(plan, "unchanged", r[0]) for r in plan.requests]


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda p: [reply(p, "error", "script-body-0", text="x", message="m")],
         "an error embedded result cannot carry formatted output"),
        (lambda p: [reply(p, "error", "script-body-0")], "an error embedded result requires a message"),
        (lambda p: [reply(p, "formatted", "script-body-0", text="x", message="m")],
         "a formatted embedded result cannot carry an error message"),
        (lambda p: [reply(p, "formatted", "script-body-0", provider="p")], "a formatted embedded result requires text"),
        (lambda p: [reply(p, "unchanged", "script-body-0", provider="p")],
         "an unchanged embedded result cannot carry output fields"),
        (lambda p: [reply(p, "unavailable", "script-body-0", text="", message="m")],
         "an unavailable embedded result cannot carry formatted output"),
        (lambda p: [reply(p, "unavailable", "script-body-0")], "an unavailable embedded result requires a message"),
        # Field rules come first, for every reply in the order given.
        (lambda p: unchanged_replies(p) + [reply(p, "Formatted", "script-body-0", text="x")],
         'unknown embedded result status "Formatted"'),
        (lambda p: unchanged_replies(p)[:1], "embedded result count 1 does not match request count 2"),
        (lambda p: [reply(p, "unchanged", "script-body-0", plan_id="sha256:0"), unchanged_replies(p)[1]],
         "embedded result belongs to a different plan"),
        (lambda p: [unchanged_replies(p)[0], reply(p, "unchanged", 'x"\\\n\t')],
         'unknown embedded region ID "x\\"\\\\\\n\\t"'),
        (lambda p: [unchanged_replies(p)[0]] * 2, 'duplicate embedded result for "script-body-0"'),
    ],
)
def test_replies_that_break_the_protocol(make, message):
    plan = tf.prepare_embedded_format(TWO_BODIES)
    error = raised(tf.finish_embedded_format, plan, make(plan))
    assert (error.code, error.message, error.range, error.diagnostic) == (
        "nuvra.format.provider-invalid", message, None, None
    )


@pytest.mark.parametrize(
    "status, region, text, message",
    [
        ("formatted", "script-body-0", "f(x);\n</SCRIPT >", 'provider output for "script-body-0" contains forbidden delimiter </script'),
        ("formatted", "style-body-1", "a{}</Style", 'provider output for "style-body-1" contains forbidden delimiter </style'),
        ("formatted", "script-body-0", "f({{ x }})", 'provider output for "script-body-0" contains forbidden Nuvra delimiter {{'),
        ("formatted", "style-body-1", "/* {# */", 'provider output for "style-body-1" contains forbidden Nuvra delimiter {#'),
        ("formatted", "script-body-0", "let s = 'a\\\nb';", 'provider output for "script-body-0" contains language bytes that cannot be reframed safely'),
        ("formatted", "style-body-1", "\n  @charset 'x';", 'provider output for "style-body-1" contains language bytes that cannot be reframed safely'),
        # "<!--" then "<script" would keep the body's own end tag from ending the script.
        ("formatted", "script-body-0", "<!--<script>f(1)", 'provider output for "script-body-0" contains forbidden delimiter <script after <!--'),
        ("formatted", "script-body-0", "a = '<!--';\nb = '<SCRIPT';", 'provider output for "script-body-0" contains forbidden delimiter <script after <!--'),
        ("error", "script-body-0", None, 'provider failed for "script-body-0": tool crashed: {x}'),
    ],
)
def test_bad_bodies_are_refused_with_their_range(status, region, text, message):
    plan = tf.prepare_embedded_format(TWO_BODIES)
    replies = [
        reply(plan, status, region, text=text, message="tool crashed: {x}" if status == "error" else None)
        if r[0] == region else reply(plan, "unchanged", r[0])
        for r in plan.requests
    ]
    error = raised(tf.finish_embedded_format, plan, replies)
    assert (error.code, error.message) == ("nuvra.format.provider-invalid", message)
    assert error.range == dict((r[0], r[5]) for r in plan.requests)[region]


@pytest.mark.parametrize(
    "script, style",
    [
        ("x = '<script>' + '<!--';", "a{}"),  # "<script" before "<!--" opens nothing
        ("x = '<!--';", "a{}"),
        ("f();", "/* <!--<script> */ a{}"),  # a style body has no escape state
    ],
)
def test_replies_with_half_a_script_escape_are_accepted(script, style):
    plan = tf.prepare_embedded_format(TWO_BODIES)
    replies = [reply(plan, "formatted", "script-body-0", text=script), reply(plan, "formatted", "style-body-1", text=style)]
    text, _, _ = tf.finish_embedded_format(plan, replies)
    assert script in text and style in text


def test_bodies_are_checked_in_plan_order():
    plan = tf.prepare_embedded_format(TWO_BODIES)
    replies = [reply(plan, "formatted", "style-body-1", text="{{"), reply(plan, "formatted", "script-body-0", text="{#")]
    assert raised(tf.finish_embedded_format, plan, replies).message.startswith('provider output for "script-body-0"')


def test_finish_composes_the_replies():
    plan = tf.prepare_embedded_format(
        "<div>\n  <script>\n  f(x)\n  </script>\n  <style>a{}</style>\n</div>\n<script>g()</script>\n<style>{{ c }}</style>\n"
    )
    assert [r[0] for r in plan.requests] == ["script-body-0", "style-body-1", "script-body-2"]
    text, notices, providers = tf.finish_embedded_format(
        plan,
        [
            reply(plan, "unavailable", "script-body-2", message="no node"),
            reply(plan, "formatted", "style-body-1", text="a {\n}\n</script>", provider="css@1"),
            reply(plan, "formatted", "script-body-0", text="\n\n", provider="js@2"),
        ],
    )
    assert text == (
        "<div>\n  <script></script>\n  <style>\n    a {\n    }\n    </script>\n  </style>\n</div>\n"
        "<script>g()</script>\n<style>{{ c }}</style>\n"
    )
    # The plan's notices first, then the unavailable replies.
    assert notices == plan.notices + [("nuvra.format.provider-unavailable", "no node", "script-body-2", "javascript")]
    assert [n[2] for n in notices] == ["style-body-3", "script-body-2"]
    assert providers == ["css@1", "js@2"]
    assert tf.format_template(text) == text


def test_blank_lines_of_a_reply_stay_empty():
    plan = tf.prepare_embedded_format("<div>\n  <script>f(x)</script>\n</div>\n")
    text, _, _ = tf.finish_embedded_format(plan, [reply(plan, "formatted", "script-body-0", text="f(x);\n\n  \ng(x);\n")])
    assert text == "<div>\n  <script>\n    f(x);\n\n\n    g(x);\n  </script>\n</div>\n"


# Around a body a reply changes, what shares a line with its start or end tag is laid out
# again as it now stands: a start tag that fits there or no longer does, an expression with
# more or less room.
RELAID_ROWS = [
    # Once the body has lines of its own, "  </script></b><i" begins the wrapped <i>'s line,
    # and its attributes stand at 4, not 2; 46 letters fit on one line either way.
    '<b>\n<script>\n;</script></b><i c="' + "l" * 47 + '" d></i>',
    '<b>\n<script>\n;</script></b><i c="' + "l" * 46 + '" d></i>',
    # An empty body leaves <code> past column 100 on one line, unless it is wrapped.
    '<p><style>;</style><code class="' + "x" * 70 + '"></code></p>',
    '<p><style>\na{}\nb{}</style><code class="' + "x" * 70 + '"></code></p>',
    '<head><script>var a = 1; var b = 2; var c = 3; var d = 4;</script><meta name="generator" '
    'content="rustdoc generator"></head>\n',
    '<head><style>p { color: red } a { color: blue } b { color: green; }</style><link rel="stylesheet" '
    'href="/static/theme.css"></head>\n',
    "<p>{{ some.expression(value, other) }} text<script>var a = 1; var b = 2; var c = 3; var d = 4; var e = 5;"
    "</script></p>\n",
    '<div>\n  <p>x</p>\n  <script>\n    f();</script><a href="/' + "x" * 75 + '">y</a>\n</div>\n',
    # Bodies that end on a line of their own.
    '<div><script>\n  f();\n  g();\n</script><b class="' + "x" * 85 + '">y</b></div>\n',
    '<div>\r\n<style>\r\n  a{}\r\n  </style><b class="' + "x" * 85 + '">y</b>\r\n</div>\r\n',
]

REPLY_KINDS = {
    "identity": lambda request: request[3],
    "dedented": lambda request: request[4],
    "empty": lambda request: "",
    "one more line": lambda request: request[4] + "\nx;",
    "one line fewer": lambda request: "\n".join(request[4].split("\n")[:-1]),
    "on its end tag's line": lambda request: request[3].rstrip(),
}


def rendering(text):
    """What a browser shows of a template but its script and style bodies: the tags with their
    attributes, and the text with each run of white space as one space."""
    out = []

    def walk(elements):
        for element in elements:
            node = element[0]
            kind = type(node).__name__
            if kind == "Text":
                out.append(re.sub(r"[ \t\n\r\f]+", " ", node.token.content))
            elif kind == "Expr":
                out.append("{{}}")
            else:
                name = node.start_tag.name.content
                attrs = [(a.key.content, a.inner_value and a.inner_value.content) for a in node.start_tag.attrs]
                out.append((name, attrs))
                if hasattr(node, "body"):
                    if name.lower() not in ("script", "style"):
                        walk(node.body.elements)
                    out.append("/" + name)

    walk(template_parser.parse_template(text).elements)
    return out


def bodies(text):
    """The script and style bodies of a template, in document order."""
    data, found = text.encode(), []

    def walk(elements):
        for element in elements:
            node = element[0]
            if not hasattr(node, "body"):
                continue
            if node.start_tag.name.content.lower() in ("script", "style"):
                found.append(data[node.start_tag.token.end_index:node.end_tag.token.start_index].decode())
            else:
                walk(node.body.elements)

    walk(template_parser.parse_template(text).elements)
    return found


def lines(text):
    """A body's lines, whatever their indentation: line endings as LF, blank lines empty and
    none at the edges, the common indentation removed."""
    rows = [r if r.strip(" \t\f") else "" for r in text.replace("\r\n", "\n").replace("\r", "\n").split("\n")]
    while rows and not rows[0]:
        rows.pop(0)
    while rows and not rows[-1]:
        rows.pop()
    cut = min((len(r) - len(r.lstrip(" \t")) for r in rows if r), default=0)
    return [r[cut:] for r in rows]


@pytest.mark.parametrize("kind", REPLY_KINDS)
@pytest.mark.parametrize("source", RELAID_ROWS)
def test_every_reply_that_passes_the_check_composes(source, kind):
    plan = tf.prepare_embedded_format(source)
    assert plan.formatted_source == tf.format_template(source)
    (request,) = plan.requests
    text = REPLY_KINDS[kind](request)
    composed, _, _ = tf.finish_embedded_format(plan, [reply(plan, "formatted", request[0], text=text)])
    assert tf.format_template(composed) == composed
    assert rendering(composed) == rendering(plan.formatted_source)
    assert [lines(body) for body in bodies(composed)] == [lines(text)]


def test_a_body_held_back_leaves_the_others_to_finish():
    plan = tf.prepare_embedded_format("<n-c n-x='<><script>f(1)</script></>' />\n<script>g()</script>\n")
    assert [n[0] for n in plan.notices] == [LAYOUT]
    text, notices, _ = tf.finish_embedded_format(plan, [reply(plan, "formatted", "script-body-1", text="g();\n")])
    assert text == "<n-c n-x='<><script>f(1)</script></>'/>\n<script>\n  g();\n</script>\n"
    assert notices == plan.notices


def test_finish_with_notices_and_without_requests():
    plan = tf.prepare_embedded_format("<script>{{ a }}</script>\n")
    assert plan.requests == []
    assert tf.finish_embedded_format(plan, []) == (plan.formatted_source, plan.notices, [])
    error = raised(tf.finish_embedded_format, plan, [reply(plan, "unchanged", "script-body-0")])
    assert error.message == "embedded result count 1 does not match request count 0"


def test_providers_are_distinct_and_sorted_and_finishing_repeats():
    plan = tf.prepare_embedded_format("<script>f(x)</script>\n<script>g(x)</script>\n<style>a{}</style>\n")
    replies = [
        reply(plan, "formatted", "style-body-2", text="a {}", provider="b"),
        reply(plan, "formatted", "script-body-1", text="g(x);", provider="a"),
        reply(plan, "formatted", "script-body-0", text="f(x);"),
    ]
    first = tf.finish_embedded_format(plan, replies)
    assert first[2] == ["a", "b"]
    replies[0] = reply(plan, "formatted", "style-body-2", text="a {}", provider="a")
    assert tf.finish_embedded_format(plan, tuple(replies))[2] == ["a"]
    assert tf.finish_embedded_format(plan, replies) == tf.finish_embedded_format(plan, replies)


@pytest.mark.parametrize(
    "plan_arg, results, name",
    [
        ("plan", [], "plan"),
        (None, "abc", "results"),
        (None, [("unchanged", "x", "y", None, None)], "results"),
        (None, [["unchanged", "x", "y", None, None, None]], "results"),
        (None, [("unchanged", "x", "y", None, None, 1)], "results"),
        (None, [("unchanged", None, "y", None, None, None)], "results"),
    ],
)
def test_finish_argument_errors(plan_arg, results, name):
    plan = tf.prepare_embedded_format(TWO_BODIES)
    with pytest.raises(TypeError, match=name):
        tf.finish_embedded_format(plan if plan_arg is None else plan_arg, results)


# ---------------------------------------------------------------------------------------
# Round trips.

ROUND_TRIP_SOURCES = [
    TWO_BODIES,
    "<html>\n<head>\n<style>\n    body { margin: 0 }\n      p { color: red }\n</style>\n</head>\n"
    "<body>\n<ul><li n-for='x in items'>{{ f(x) }}</li></ul>\n<script>\nif (a) {\n  b()\n}\n</script>\n</body>\n</html>\n",
    "<div>\r\n<script>let a = 1;\r\n  let b = 2;</script>\r\n</div>\r\n",
]


def reindent(text):
    """A stand-in for an outside formatter: every line's indentation doubled, all moved in."""
    return "\n".join("    " + " " * 2 * (len(line) - len(line.lstrip(" "))) + line.lstrip(" ") for line in text.split("\n"))


@pytest.mark.parametrize("source", ROUND_TRIP_SOURCES)
def test_round_trips(source):
    plan = tf.prepare_embedded_format(source)
    assert plan.requests
    text, _, _ = tf.finish_embedded_format(plan, unchanged_replies(plan))
    assert text == plan.formatted_source
    for body in (reindent, lambda t: "\n\n" + t.replace(";", ";\n") + "\n", lambda t: "  " + t.strip() + "  "):
        replies = [reply(plan, "formatted", r[0], text=body(r[4]), provider="p") for r in plan.requests]
        text, _, providers = tf.finish_embedded_format(plan, replies)
        assert providers == ["p"]
        assert tf.format_template(text) == text
        # Handing the composition's own bodies back changes nothing.
        again = tf.prepare_embedded_format(text)
        same = [reply(again, "formatted", r[0], text=r[4]) for r in again.requests]
        assert tf.finish_embedded_format(again, same)[0] == text


# Only values the parser reads as Python are formatted; names match exactly, as the parser
# matches them, so a value it keeps as static HTML stays byte for byte.
@pytest.mark.parametrize(
    "source, expected",
    [
        ('<li N-FOR="x  in   y">x</li>\n', None),
        ('<li #N-KEY="a  +  b">x</li>\n', None),
        ('<li N-FOR="C IN COMMENTS">x</li>\n', None),
        ('<li n-for="x  in   y" #n-key="a  +  b">x</li>\n', '<li n-for="x in y" #n-key="a + b">x</li>\n'),
    ],
)
def test_values_are_formatted_as_the_parser_reads_them(source, expected):
    assert tf.format_template(source) == (expected or source)


# A fragment value is found as the parser finds it: "<>" ... "</>" inside any Unicode white
# space, which stays as written around the formatted fragment.
FRAGMENT_SPACES = ["\u00a0", "\u3000", "\u2028", "\u2029", "\u0085", "\u1680", "\u202f", "\u205f", "\v"] + [
    chr(c) for c in range(0x2000, 0x200B)
]


@pytest.mark.parametrize("side", ["before", "after"])
@pytest.mark.parametrize("space", FRAGMENT_SPACES, ids=lambda s: f"U+{ord(s):04X}")
def test_fragments_inside_unicode_white_space(space, side):
    before, after = (space, "") if side == "before" else ("", space)
    source = f'<div>\n<n-c n-x="{before}<><p>{{{{ a+b }}}}</p></>{after}" />\n</div>\n'
    expected = f'<div>\n  <n-c n-x="{before}<><p>{{{{ a + b }}}}</p></>{after}"/>\n</div>\n'
    assert tf.format_template(source) == expected
    assert tf.format_template(expected) == expected
    component = template_parser.parse_template(expected).elements[0][0].body.elements[1][0]
    assert component.start_tag.attrs[0].kind == template_parser.HtmlAttrKind.Template
