"""Embedded formatting pinned on a fixed set of pages: for each page the whole plan (id, formatted
source, requests, notices) and what finishing makes of it with a few kinds of reply (the text sent
back, the body as it stands, bodies dense in what the scan of a body or a reply reads: "</", "<!--",
end-tag prefixes, quotes, comments, divisions, regular expressions, template syntax, CR LF), or the
refusal of either call. The records under tests/data/template_formatter/ were made by this module;
after a deliberate change to plans or replies, write them again with

    PYTHONPATH=python /usr/bin/python3 tests/test_template_formatter_embedded_golden.py
"""
import json
import pathlib
import sys

import pytest

from nuvra_core._native import template_formatter as tf

DATA = pathlib.Path(__file__).resolve().parent / "data"
GOLDEN = DATA / "template_formatter" / "embedded_golden.json"

# What a body or a reply is made of, many times over on one line or a few lines.
DENSE_UNITS = [
    "a </ b,", "a < b,", "a <!-- b,", "<!--<scrip ", "x</scrip ", "x</SCRIPT ", "x</styl ", "x</STYLE ",
    '"a",', "'a',", "`a`,", "/*a*/", "/* a", "// a", "a/b;", "a./b", "12.3/", "(/a", "(/[a", "(/a/g,",
    "`${a/b}", "`${a/b}`", "`${`", "${(/", "x\\", "\u2028a/", "{", "`${{", "/", "<", "{{ x }}", "{# c #}",
    "a</b;\r\n", "a / 'q'", "i++ / 2;", "a.return / 2;", "\"a\\\nb\",", "/* a\n*/", "<!-- <script>",
]

# Pages from the tables of the other template formatter tests, each a case of its own.
TABLE_PAGES = [
    "<div>\n<script>\nlet a=1\n</script>\n</div>\n",
    "<script>\n  \n</script>\n<style>a{}</style>\n",
    "<script></script>\n<script>f(x)</script>\n",
    "<script>let a = {{ a + b }};</script>\n<style>/* {# c #} */</style>\n<script>'{# c #}'</script>\n",
    "{# fmt: off #}\n<script>f( x )</script>\n{# fmt: on #}\n<script type='text/x-other'>a</script>\n",
    "<script>let s = `a\nb`;</script>\n<style>\n  @CHARSET 'x';\n</style>\n"
    "<script>#!x</script>\n<style>\ufeffa{}</style>\n<style>b{}</style>\n",
    "<script n-type=\"'text/x-template'\"><div   class=\"a\">hi</div></script>\n"
    "<style n-type='kind'>a{}</style>\n<script n-bind='attrs'>f(x)</script>\n",
    "<n-c n-x='<><script>f(x)</script></>' />\n<n-c n-x='<div><style>a{}</style></div>' />\n",
    "<script></script</script>",
    "<style>a{}</style</style>",
    "<script>x</SCRIPT</script>",
    '<script>\nvar s = "</script";\n</script>\n',
    '<script>x = "<!--<script>";</script>',
    '<script language="vbscript">\nMsgBox "hi"\n</script>\n',
    '<script language="JavaScript1.2">f(x)</script>\n',
    '<script type="text/javascript" language="vbscript">f(x)</script>\n',
    "<svg>\n<script>\nvar q = '&quot;';\n</script>\n</svg>\n",
    "<MATH><mi>x</mi><script>f(x)</script></MATH>\n",
    '<div>\n<script>\n/\\\r\n//"\n</script>\n</div>\n',
    '<div>\n<script>\n/\\\n//"\n</script>\n</div>\n',
    "<div>\n      <span>a <script>f()</script></span>\n</div>\n",
    "<div>\r\n  <script>\r\n      f(x)\r\n        g()\r\n  </script>\r\n</div>\r\n",
    "<div>\n  <script>\n  f(x)\n  </script>\n  <style>a{}</style>\n</div>\n<script>g()</script>\n<style>{{ c }}</style>\n",
    "<div>\n<script>\n{# fmt: skip #}b\n</script>\n</div>\n",
    "<div>\r\n<script>\r\n  a();\r\n{# fmt: skip #}b\r\n</script>\r\n</div>\r\n",
    '<b>\n<script>\n;</script></b><i c="' + "l" * 47 + '" d></i>',
    '<p><style>\na{}\nb{}</style><code class="' + "x" * 70 + '"></code></p>',
    '<div><script>\n  f();\n  g();\n</script><b class="' + "x" * 85 + '">y</b></div>\n',
    '<div>\r\n<style>\r\n  a{}\r\n  </style><b class="' + "x" * 85 + '">y</b>\r\n</div>\r\n',
    # Bodies between, inside and across suppressed parts of the page.
    "{# fmt: off #}<script>a( 1 )</script>{# fmt: on #}<script>b()</script>\n{# fmt: skip #}<style>c{}</style>"
    "<style>d{}</style>\n<div>\n{# fmt: off #}\n<script>\ne()\n</script>\n{# fmt: on #}\n</div>\n<p><script>f()</script>"
    "{# fmt: skip #}<b>x</b><style>\ng{}\n</style></p>\n",
    # Template comments after an item or attribute on its line, and after a line break.
    "<div>\n<p>x {# a #}{# b #}\n{# c #} y {# d #}{# e #}\r\n{# f #}</p>\n<script>\nf(x)\n</script>\n</div>\n",
    "<div>\n<p a {# c #}{# d #}\n{# e #} b {# f #}{# g #}\r{# h #} c>x</p>\n<style>\na{}\n</style>\n</div>\n",
    '<div>\n<p a="' + "x" * 40 + '" {# c #}{# d #}\n{# e #} b="' + "x" * 40 + '" {# f #}{# g #}\r{# h #} c>x</p>\n</div>\n',
]

TWO_BODIES = "<div>\n  <script>f(x)</script>\n  <style>a{}</style>\n</div>\n"


def dense_pages():
    """Each unit as a script body and as a style body: on one line, and over a few CR LF lines."""
    pages = {}
    for unit in DENSE_UNITS:
        for tag in ("script", "style"):
            pages[f"dense {tag} {unit!r}"] = f"<div>\n<{tag}>\nf(" + unit * 12 + f"c);\n</{tag}>\n</div>\n"
            pages[f"dense {tag} lines {unit!r}"] = f"<div>\r\n<{tag}>\r\n" + (unit * 3 + "\r\n") * 4 + f"</{tag}>\r\n</div>\r\n"
    return pages


def pages():
    out = {}
    for folder in ("templates", "template_parser/valid"):
        for path in sorted((DATA / folder).glob("*.html")):
            out[f"{folder}/{path.name}"] = path.read_text()
    out.update((f"table {i}", page) for i, page in enumerate(TABLE_PAGES))
    out.update(dense_pages())
    return out


def refusal(error):
    return {"code": error.code, "message": error.message, "range": error.range and list(error.range)}


def finished(plan, text_of):
    """What finishing makes of `plan` when each request is answered "formatted" with text_of(request)."""
    replies = [("formatted", plan.id, r[0], text_of(r), "p", None) for r in plan.requests]
    try:
        text, notices, providers = tf.finish_embedded_format(plan, replies)
    except tf.TemplateFormatError as error:
        return refusal(error)
    return {"text": text, "notices": [list(n) for n in notices], "providers": providers}


def record(source):
    try:
        plan = tf.prepare_embedded_format(source)
    except tf.TemplateFormatError as error:
        return {"refused": refusal(error)}
    out = {
        "id": plan.id,
        "formatted_source": plan.formatted_source,
        "requests": [[*r[:5], list(r[5]), *r[6:]] for r in plan.requests],
        "notices": [list(n) for n in plan.notices],
        "finish dedented": finished(plan, lambda r: r[4]),
        "finish as it stands": finished(plan, lambda r: r[3]),
    }
    return out


def reply_records():
    """Dense replies, one line and a few lines, to each body of a page of a script and a style body."""
    plan = tf.prepare_embedded_format(TWO_BODIES)
    out = {}
    for unit in DENSE_UNITS:
        for region in ("script-body-0", "style-body-1"):
            for shape, text in (("line", "f(" + unit * 12 + "c);"), ("lines", (unit * 3 + "\r\n") * 4)):
                out[f"{region} {shape} {unit!r}"] = finished(plan, lambda r: text if r[0] == region else r[3])
    return out


def current():
    return {"pages": {name: record(source) for name, source in pages().items()}, "replies": reply_records()}


@pytest.fixture(scope="module")
def golden():
    return json.loads(GOLDEN.read_text(encoding="utf-8"))


@pytest.mark.parametrize("name, source", list(pages().items()))
def test_plan_and_finish_of_a_page_are_unchanged(golden, name, source):
    assert record(source) == golden["pages"][name]


def test_dense_replies_are_finished_as_before(golden):
    now = reply_records()
    assert sorted(now) == sorted(golden["replies"])
    assert [name for name in now if now[name] != golden["replies"][name]] == []


def test_golden_records_cover_refusals_and_notices(golden):
    # The records are only as strong as what they hold: held-back bodies, refused replies and
    # accepted ones of each kind.
    notices = {n[1] for r in golden["pages"].values() for n in r.get("notices", [])}
    assert {
        "embedded body contains a delimiter that provider output may not carry",
        "embedded body contains a multiline whitespace-sensitive token that cannot be reindented safely",
        "embedded body contains Nuvra interpolation or comment syntax without a context-safe placeholder adapter",
    } <= notices
    replies = golden["replies"].values()
    assert any("text" in r for r in replies)
    assert any("contains forbidden delimiter </script" in r.get("message", "") for r in replies)
    assert any("cannot be reframed safely" in r.get("message", "") for r in replies)


if __name__ == "__main__":
    GOLDEN.parent.mkdir(exist_ok=True)
    GOLDEN.write_text(json.dumps(current(), indent=1, ensure_ascii=False, sort_keys=True) + "\n", encoding="utf-8")
    sys.exit(0)
