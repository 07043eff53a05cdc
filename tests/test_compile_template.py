"""compile_template on hand-built trees: exact Python text, calls, errors and escaping."""
import pytest

from nuvra_core._native import template_parser as tp

Tk, K = tp.Token, tp.HtmlAttrKind
EL = tp.TemplateElement


def tok(content, start=0):
    return Tk(content, start, start + len(content.encode()), (1, start + 1))


def attr(source, start, key, value=None, kind=K.Static, used=(), quote="'", pattern=None):
    """An attribute written at `start` as key or key=<quote>value<quote>."""
    if value is None:
        return tp.HtmlAttr(tok(key, start), tok(key, start), None, None, None, kind, [], list(used), pattern)
    written = f"{quote}{value}{quote}"
    text = f"{key}={written}"
    vstart = start + len(key) + 1
    return tp.HtmlAttr(tok(text, start), tok(key, start), tok(written, vstart),
                       tok(value, vstart + len(quote)), quote or None, kind, [], list(used), pattern)


def node(name, start, end, attrs=(), body=None, used=(), introduced=(), fills=False, self_closing=False, tag_end=None):
    """A node spanning start..end; a self-closing node's start tag is the whole node."""
    if tag_end is None:
        tag_end = end if body is None else start + len(name) + 2
    tag = tp.HtmlStartTag(Tk("<" + name, start, tag_end, (1, start + 1)), tok(name, start + 1), list(attrs),
                          self_closing, [])
    if body is None:
        return EL.Node(tp.Node.SelfClosing(tag, list(used), list(introduced), [], fills))
    end_tag = tp.HtmlEndTag(tok(f"</{name}>", end - len(name) - 3), tok(name, end - len(name) - 1), [])
    inner = tp.Template(list(body), None, [], None)
    return EL.Node(tp.Node.WithBody(tag, end_tag, inner, list(used), list(introduced), [], fills))


def text(content, start=0):
    return EL.Text(tp.Text(tok(content, start)))


def expr(value, start, used=()):
    return EL.Expr(tp.Expr(tok("{{" + value + "}}", start), tok(value, start + 2), [tok(u, start + 2) for u in used], []))


def compile_body(*elements):
    code = tp.compile_template(tp.Template(list(elements), None, [], None))
    prefix, suffix = "def generate_template():\n    body = ", "\n    return body\n"
    assert code.startswith(prefix) and code.endswith(suffix)
    return code[len(prefix):-len(suffix)]


def test_empty_template():
    assert tp.compile_template(tp.Template([], None, [], None)) == "def generate_template():\n    body = []\n    return body\n"


def test_worked_examples():
    # <p class='a'>Hi {{name}}</p>
    p = node("p", 0, 28, [attr("", 3, "class", "a")], [text("Hi ", 13), expr("name", 16, ["name"])])
    assert compile_body(p) == '["""<p class=\'a\'>Hi """, ExprNode(source, (16, 24,), """name""", ("name",)), """</p>""",]'
    # <a href='/x' n-title='t'>go</a>
    a = node("a", 0, 31, tag_end=25, attrs=[attr("", 3, "href", "/x"), attr("", 13, "n-title", "t", K.Expression, [tok("t", 22)])],
             body=[text("go", 25)])
    assert compile_body(a) == (
        '["""<a""", ElementAttrsNode(source, (0, 25,), (StaticHtmlAttr(source, (3, 12,), """href""", """/x""", ()), '
        'ExprHtmlAttr(source, (13, 24,), """n-title""", """t""", ("t",)),), ("t",)), """>go</a>""",]')


@pytest.mark.parametrize(
    "element, expected",
    [
        (node("br", 0, 4), '["""<br/>""",]'),
        (node("BR", 0, 4), '["""<BR/>""",]'),
        (node("div", 0, 6, self_closing=True), '["""<div></div>""",]'),
        (node("p", 0, 12, [attr("", 3, "title", "")], []), '["""<p title></p>""",]'),
        (node("td", 0, 14, [attr("", 4, "colspan", "2", quote="")], []), '["""<td colspan=2></td>""",]'),
        (node("li", 0, 30, [attr("", 4, "#n-key", "i.id", K.Meta), attr("", 18, "#n-ignore", kind=K.Meta)], []),
         '["""<li""", ElementKeyNode(ExprHtmlAttr(source, (4, 17,), """#n-key""", """i.id""", ())), '
         '""" data-nuvra-morph=\\"ignore\\"></li>""",]'),
        (node("n-raw", 0, 20, body=[text("<b>{{x}}</b>", 7)]), '["""<b>{{x}}</b>""",]'),
        (node("n-Card", 0, 9), '[ComponentNode(source, (0, 9,), (), [], (), """card""", False),]'),
        (node("n-else", 0, 9), '[ComponentNode(source, (0, 9,), (), [], (), """else""", False),]'),
        (node("n-element", 0, 40, [attr("", 11, "is", "section")], [text("x", 24)]), '["""<section>x</section>""",]'),
        (node("n-element", 0, 40, [attr("", 11, "IS", "br")], []), '["""<br/>""",]'),
        (node("n-component", 0, 20, [attr("", 13, "is", "Card")], self_closing=True),
         '[ComponentNode(source, (0, 20,), (), [], (), """card""", False),]'),
    ],
)
def test_elements(element, expected):
    assert compile_body(element) == expected


def test_slot_and_control_flow():
    slot = node("n-slot", 0, 27, [attr("", 8, "name", "a")], [text("x", 17)])
    assert compile_body(slot) == (
        '[SlotNode(source, (0, 27,), (StaticHtmlAttr(source, (8, 16,), """name""", """a""", ()),), '
        '["""x""",], (), ()),]')
    # <li n-for='x in xs'>{{x}}</li>
    li = node("li", 0, 30, [attr("", 4, "n-for", "x in xs", K.Expression, [tok("xs", 16)])],
              [expr("x", 20, ["x"])], used=[tok("xs", 16)], introduced=[tok("x", 11)])
    assert compile_body(li) == (
        '[ForNode(source, (((0, 30,), (ExprHtmlAttr(source, (4, 19,), """each""", """x in xs""", ("xs",)),), '
        '["""<li>""", ExprNode(source, (20, 25,), """x""", ("x",)), """</li>""",], ("x",),),), ("xs",)),]')
    # <p n-if='a'>A</p>\n<p n-else>B</p>\n
    first = node("p", 0, 17, [attr("", 3, "n-if", "a", K.Expression, [tok("a", 9)])], [text("A", 12)], used=[tok("a", 9)])
    second = node("p", 18, 33, [attr("", 21, "n-else")], [text("B", 28)])
    out = compile_body(first, text("\n", 17), second, text("\n", 33))
    assert out.startswith("[IfNode(source, (((0, 17,), (ExprHtmlAttr(source, (3, 11,), \"\"\"cond\"\"\"")
    assert "((18, 33,), (), [" in out and out.endswith('("a",)), """\n""",]')


@pytest.mark.parametrize(
    "element, exc, message",
    [
        (node("n-component", 0, 30, [attr("", 13, "is", "Card"), attr("", 23, "n-is", "x", K.Expression)], self_closing=True),
         SyntaxError, "Compile error: <n-component> accepts either 'is' or 'n-is', not both"),
        (node("n-element", 0, 30, [attr("", 11, "is", "1h")], self_closing=True),
         SyntaxError, 'Compile error: <n-element>: "1h" is not a valid HTML tag name'),
        (node("n-element", 0, 40, [attr("", 11, "is", "br")], [text("x", 20)]),
         SyntaxError, "Compile error: <n-element>: void element 'br' cannot have children"),
        (node("n-slot", 0, 20, [attr("", 8, "#n-key", "k", K.Meta)], []),
         ValueError, "Compile error: Internal error: '#n-*' attribute '#n-key' reached ordinary attribute compilation"),
        (node("div", 0, 20, [attr("", 5, "#n-key", " ", K.Meta)], []),
         ValueError, "Compile error: Internal error: '#n-key' reached the compiler without its expression value"),
        (node("div", 0, 20, [attr("", 5, "#n-x", "k", K.Meta)], []),
         ValueError, "Compile error: Internal error: unexpected '#n-*' attribute '#n-x' reached the compiler (the parser accepts only '#n-key' and '#n-ignore')"),
        (node("n-card", 0, 30, [attr("", 8, "#n-key", "a", K.Meta), attr("", 18, "#n-key", "b", K.Meta)], []),
         ValueError, "Compile error: Internal error: duplicate '#n-key' metadata on component tag"),
    ],
)
def test_compile_errors(element, exc, message):
    with pytest.raises(exc) as info:
        tp.compile_template(tp.Template([element], None, [], None))
    assert str(info.value) == message


def test_hand_built_static_attribute_without_value_is_an_error():
    broken = tp.HtmlAttr(tok("a=1", 3), tok("a", 3), None, tok("1", 5), None, K.Static, [], [])
    with pytest.raises(ValueError, match="^Compile error: Internal error"):
        tp.compile_template(tp.Template([node("p", 0, 12, [broken], [])], None, [], None))


def test_languages_and_arguments():
    t = tp.Template([text("x")], None, [], None)
    assert tp.compile_template(t) == tp.compile_template(template=t, lang="python")
    with pytest.raises(ValueError, match="^Compile error: Go code generation is not yet implemented$"):
        tp.compile_template(t, lang="go")
    with pytest.raises(ValueError, match=r"^Unknown language: 'Python'\. Supported: python, js, php, go, rust$"):
        tp.compile_template(t, "Python")
    with pytest.raises(TypeError, match="^argument 'template': 'str' object cannot be cast as 'Template'$"):
        tp.compile_template("x", lang="cobol")


def run(code):
    """Executes generated code with stub runtime classes recording their arguments."""
    def recorder(name):
        return lambda *args: (name, args)
    scope = {"source": "SRC"}
    for name in ("ExprNode", "StaticHtmlAttr", "ExprHtmlAttr", "TemplateHtmlAttr", "FillDataBinding", "ElementAttrsNode",
                 "ElementKeyNode", "ComponentNode", "SlotNode", "FillNode", "IfNode", "ForNode"):
        scope[name] = recorder(name)
    exec(compile(code, "<generated>", "exec"), scope)
    return scope["generate_template"]()


def test_texts_and_names_cannot_break_out_of_their_literals():
    nasty = 'a"""b\\c\r\nd\x00e\'f'
    fallback = attr("", 8, "fallback", nasty)
    fill = node("n-fill", 0, 40, [attr("", 8, "name", "a"), fallback], [],
                introduced=[tok(nasty, 9)])
    code = tp.compile_template(tp.Template([text(nasty), fill], None, [], None))
    result = run(code)
    assert result[0] == nasty
    name, args = result[1]
    assert name == "FillNode" and args[2][1][1][3] == nasty and args[5] == (nasty,)


def test_nesting_python_cannot_compile_is_a_compile_error():
    def nested(n):
        return tp.parse_template('<p n-if="a">' * n + "</p>" * n)

    compile(tp.compile_template(nested(49)), "<generated>", "exec")
    with pytest.raises(ValueError, match=r"^Compile error: the generated Python would nest brackets 203 deep"):
        tp.compile_template(nested(50))


def test_compiling_leaves_the_tree_unchanged():
    # Control-flow attributes, a static n-component `is` and an n-element that becomes a void
    # element are all rewritten while compiling; the tree compiled must not see any of it.
    source = ('<ul><li n-for="x in xs" n-if="ok"><n-element is="br"></n-element>{{ x }}</li></ul>'
              '<n-component is="card" n-title="t"><p n-if="t">a</p><p n-else>b</p></n-component>')
    tree = tp.parse_template(source)
    before = repr(tree)
    first = tp.compile_template(tree)
    assert repr(tree) == before
    assert tp.compile_template(tree) == first
    assert tp.compile_template(tp.parse_template(source)) == first


@pytest.mark.parametrize("text", ["", "\u00e9", "\u00e9\u20ac", "\u00e9\u20ac\U0001f600"])
def test_long_output_is_the_items_joined_in_order(text):
    # Several megabytes of generated text: written and turned into a str in pieces, it must
    # still be one list of every item in order, each as it compiles on its own, whatever the
    # widest character.
    tree = tp.parse_template(("{{ x }}<br n-if='y'>" + text) * 20000)
    one = [tp.compile_template(tp.Template([e], None, [], None)) for e in tree.elements]
    prefix, suffix = "def generate_template():\n    body = [", ",]\n    return body\n"
    assert all(c.startswith(prefix) and c.endswith(suffix) for c in one)
    expected = prefix + ", ".join(c[len(prefix):-len(suffix)] for c in one) + suffix
    code = tp.compile_template(tree)
    assert len(code) > 2 << 20
    assert code == expected


@pytest.mark.parametrize("count", [2, 12])
def test_a_control_flow_attribute_takes_its_own_names_from_the_node(count):
    # The wrapped node keeps the names of its other attributes, matched by position: "v1" in
    # n-x stays with the component although the condition names it too.
    names = [f"v{i}" for i in range(count)]
    code = tp.compile_template(tp.parse_template(f'<n-card n-if="f({", ".join(names)})" n-x="v1"></n-card>'))
    group = ", ".join(f'"{n}"' for n in ["v1", "f", *(n for n in names if n != "v1")])
    assert f'[], ("v1",), """card""", False),], (),),), ({group},)),]' in code
