"""The example runtime renders compiled templates correctly, and the demo runs.

The README points new users at examples/mini_runtime.py as the shape of a runtime, so its
escaping, control flow and slots are checked here against hand-written expected HTML.
"""
import pathlib
import subprocess
import sys
from types import SimpleNamespace

import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
sys.path.insert(0, str(EXAMPLES))
from mini_runtime import Template  # noqa: E402

CARD = Template(
    "<section n-class='kind'><h2><n-slot name='head'>{{ title }}</n-slot></h2>"
    "<n-slot>none</n-slot></section>"
)
NEEDY = Template("<b><n-slot name='x' required></n-slot></b>")
ROWS = [SimpleNamespace(name="<i>a</i>"), SimpleNamespace(name='b "q" & c')]


@pytest.mark.parametrize(
    "text, context, expected",
    [
        # Expression output and dynamic attribute values are escaped; markup is not.
        ("<p a='x&amp;y'>{{ s }}</p>", {"s": "<b>&"}, "<p a='x&amp;y'>&lt;b&gt;&amp;</p>"),
        ("<p n-title='s' n-hidden='h' n-x='None'>{{ None }}</p>", {"s": '"<', "h": True}, '<p title="&quot;&lt;" hidden></p>'),
        ("<i n-label='<>a \"<b>{{ n }}</b></>'></i>", {"n": 1}, '<i label="a &quot;&lt;b&gt;1&lt;/b&gt;"></i>'),
        # Loops bind their variables (tuples too), see the outer scope, and fall back to n-empty.
        (
            "<li n-for='r in rows' n-title='r.name'>{{ r.name }}{{ [i * k for i in (1, 2)] }}</li>",
            {"rows": ROWS, "k": 3},
            '<li title="&lt;i&gt;a&lt;/i&gt;">&lt;i&gt;a&lt;/i&gt;[3, 6]</li>'
            '<li title="b &quot;q&quot; &amp; c">b &quot;q&quot; &amp; c[3, 6]</li>',
        ),
        ("<n-for each='a, b in ps'>{{ a }}{{ b }};</n-for>", {"ps": [(1, 2), (3, 4)]}, "12;34;"),
        ("<p n-for='x in xs'>{{ x }}</p>\n<p n-empty>none</p>", {"xs": []}, "<p>none</p>"),
        # The first true branch wins.
        ("<p n-if='n > 1'>many</p><p n-elif='n'>one</p><p n-else>zero</p>", {"n": 1}, "<p>one</p>"),
        ("<p n-if='n > 1'>many</p><p n-elif='n'>one</p><p n-else>zero</p>", {"n": 0}, "<p>zero</p>"),
        # Components: attributes become variables; the body fills the default slot, fills
        # fill their slots in the caller's scope, an unfilled slot renders its own body.
        ("<n-card title='T &amp; J' n-kind='k'/>", {"k": "x"}, '<section class="x"><h2>T &amp; J</h2>none</section>'),
        ("<n-card n-bind='p'>{{ n }}</n-card>", {"p": {"title": "t", "kind": None}, "n": "<"}, "<section><h2>t</h2>&lt;</section>"),
        (
            "<n-card title='t' n-kind='None'>\n  <n-fill name='head' fallback='old'>[{{ old }}] {{ n }}</n-fill>\n"
            "  <n-if cond='n'><n-fill name='default'>yes</n-fill></n-if>\n</n-card>",
            {"n": 0},
            "<section><h2>[t] 0</h2>none</section>",
        ),
        (
            "<n-card title='t' n-kind='None'><n-if cond='n'><n-fill name='default'>yes</n-fill></n-if></n-card>",
            {"n": 1},
            "<section><h2>t</h2>yes</section>",
        ),
    ],
)
def test_renders(text, context, expected):
    assert Template(text).render(context, {"card": CARD, "needy": NEEDY}) == expected


def test_refusals():
    with pytest.raises(LookupError, match="slot 'x' is required"):
        Template("<n-needy/>").render({}, {"needy": NEEDY})
    with pytest.raises(LookupError, match="unknown component 'nope'"):
        Template("<n-nope/>").render({})
    with pytest.raises(NotImplementedError):
        Template("<n-card><n-fill name='head' data='d'>{{ d }}</n-fill></n-card>").render({}, {"card": CARD})


def test_demo_runs():
    run = subprocess.run([sys.executable, str(EXAMPLES / "demo.py")], capture_output=True, text=True,
                         env={"PYTHONPATH": str(EXAMPLES.parent / "python")}, check=True)
    assert "rendered: <ul>\n  <li>&lt;b&gt;tea&lt;/b&gt;</li><li>milk &amp; honey</li>\n</ul>" in run.stdout
    assert "component: <section><h2>Menu!</h2>(empty)</section>" in run.stdout
    # The catalog section compiled (no note in its place) and resolved from our own catalog
    # texts; the numbers in it are the machine's locale data, so they are not compared here.
    assert "de: Hallo, \u2068Ada\u2069! | " in run.stdout
    assert ("rich: [{'type': 'text', 'value': 'Bitte lies zuerst '}, {'type': 'slot', 'name': 'link'}, "
            "{'type': 'text', 'value': '.'}]") in run.stdout
