"""parse_template: languages, argument errors, diagnostics, and the tree it builds for the main constructs."""
import gc
import unicodedata

import pytest

from nuvra_core._native import template_parser as tp

EL = tp.TemplateElement
UNKNOWN = "Unknown language: '{}'. Supported: python, js, php, go, rust"
POSITIONS = ("start_index", "end_index", "start_line", "start_column", "end_line", "end_column")


def dump(elements):
    """Compact canonical form: text as is, {{code|used}}, <name [key:kind] u=used i=introduced(body)>."""
    out = []
    for el in elements:
        (payload,) = el
        if type(el) is EL.Text:
            out.append(payload.token.content)
        elif type(el) is EL.Expr:
            out.append("{{%s|%s}}" % (payload.value.content, ",".join(t.content for t in payload.used_variables)))
        else:
            attrs = " ".join(f"{a.key.content}:{int(a.kind)}" for a in payload.start_tag.attrs)
            used = ",".join(t.content for t in payload.used_variables)
            intro = ",".join(t.content for t in payload.introduced_variables)
            body = f"({dump(payload.body.elements)})" if type(payload) is tp.Node.WithBody else ""
            out.append(f"<{payload.name} [{attrs}] u={used} i={intro}{body}>")
    return "".join(out)


def test_empty_input():
    t = tp.parse_template("")
    assert (t.elements, t.comments, t.used_variables, t.slots) == ([], [], [], [])
    assert t == tp.Template([], None, [], None)


def test_language_names():
    plain = tp.parse_template("<p>x</p>")
    for lang in (None, "python", "php", "js", "javascript", "go", "rust"):
        assert tp.parse_template("<p>x</p>", lang) == plain
    for bad in ("Python", " python", "python ", "JS", "", "cobol"):
        with pytest.raises(ValueError) as info:
            tp.parse_template("x", lang=bad)
        assert str(info.value) == UNKNOWN.format(bad) and not hasattr(info.value, "diagnostic")


@pytest.mark.parametrize("lang, message", [
    ("js", "JavaScript/TypeScript expression parsing is not yet implemented"),
    ("javascript", "JavaScript/TypeScript expression parsing is not yet implemented"),
    ("php", "PHP expression parsing is not yet implemented"),
    ("go", "Go expression parsing is not yet implemented. Expressions use Expr or CEL-Go syntax, not raw Go code."),
    ("rust", "Rust expression parsing is not yet implemented. Expressions use CEL-Rust, fasteval, or evalexpr syntax, "
             "not raw Rust code."),
])
def test_other_languages_refuse_expressions_at_their_place(lang, message):
    with pytest.raises(SyntaxError) as info:
        tp.parse_template("{{ x }}", lang)
    d = info.value.diagnostic
    assert str(info.value).endswith("= Failed to parse expression: " + message)
    assert (d.start_index, d.end_index) == (3, 5)


@pytest.mark.parametrize("call, exc, message", [
    (lambda: tp.parse_template(), TypeError, "parse_template() missing 1 required positional argument: 'input'"),
    (lambda: tp.parse_template("x", None, None, 1), TypeError,
     "parse_template() takes from 1 to 3 positional arguments but 4 were given"),
    (lambda: tp.parse_template("x", bogus=1), TypeError, "parse_template() got an unexpected keyword argument 'bogus'"),
    (lambda: tp.parse_template("x", input="y"), TypeError, "parse_template() got multiple values for argument 'input'"),
    (lambda: tp.parse_template(b"x"), TypeError, "argument 'input': 'bytes' object cannot be cast as 'str'"),
    (lambda: tp.parse_template(None), TypeError, "argument 'input': 'NoneType' object cannot be cast as 'str'"),
    # Conversion runs in parameter order and the language name is looked at only after user_rules.
    (lambda: tp.parse_template(1, lang=1, user_rules=[]), TypeError, "argument 'input': 'int' object cannot be cast as 'str'"),
    (lambda: tp.parse_template("x", lang=1, user_rules=[]), TypeError, "argument 'lang': 'int' object cannot be cast as 'str'"),
    (lambda: tp.parse_template("x", lang="cobol", user_rules=[]), TypeError,
     "argument 'user_rules': 'list' object cannot be cast as 'dict'"),
    (lambda: tp.parse_template("x", user_rules={"my-tag": 1}), TypeError,
     "argument 'user_rules': 'int' object cannot be cast as 'TagRules'"),
    (lambda: tp.parse_template("x", user_rules={1: tp.TagRules()}), TypeError,
     "argument 'user_rules': 'int' object cannot be cast as 'str'"),
    (lambda: tp.parse_template("x", lang="cobol", user_rules={"a": tp.TagRules()}), ValueError, UNKNOWN.format("cobol")),
    (lambda: tp.parse_template("\ud800"), UnicodeEncodeError, None),
    (lambda: tp.parse_template("x", "\udc00"), UnicodeEncodeError, None),
    (lambda: tp.compile_template(), TypeError, "compile_template() missing 1 required positional argument: 'template'"),
    (lambda: tp.compile_template("x", lang="cobol"), TypeError,
     "argument 'template': 'str' object cannot be cast as 'Template'"),
    (lambda: tp.compile_template(tp.parse_template("x"), 1), TypeError, "argument 'lang': 'int' object cannot be cast as 'str'"),
    (lambda: tp.compile_template(tp.parse_template("x"), "python", 1), TypeError,
     "compile_template() takes from 1 to 2 positional arguments but 3 were given"),
])
def test_argument_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert type(info.value) is exc
    if message is not None:
        assert str(info.value) == message


def test_user_rules_shapes():
    plain = tp.parse_template("<n-card/>")
    assert tp.parse_template("<n-card/>", user_rules={}) == plain

    class Rules(dict):
        # The entries are read directly: an overridden iteration must not be called.
        def items(self):
            raise AssertionError("items() called")

        def __iter__(self):
            raise AssertionError("__iter__() called")

    strict = Rules({"n-card": tp.TagRules(allowed_attrs=[])})
    with pytest.raises(SyntaxError, match=r"n-card"):
        tp.parse_template("<n-card title='x'/>", user_rules=strict)
    rules = {"n-card": tp.TagRules(required_attrs=[["title"]])}
    with pytest.raises(SyntaxError):
        tp.parse_template("<n-card/>", user_rules=rules)
    assert tp.parse_template("<n-card title='x'/>", user_rules=rules).elements


@pytest.mark.parametrize("source, start, end, line_col, end_line_col, tail", [
    ("{{ x", 4, 4, (1, 5), (1, 5), "= Failed to parse template: expected python_comment, python_str_triple_double, "
     "python_str_triple_single, python_str_double, python_str_single, or python_other_char"),
    ("<div>", 0, 5, (1, 1), (1, 6), "= Unclosed tag <div>: expected </div> before end of template"),
    ("a\n</div>", 2, 8, (2, 1), (2, 7), "= Unexpected closing tag '</div>': no matching opening tag"),
    ("<div></span>", 5, 12, (1, 6), (1, 13), "= Mismatched tags: expected closing tag '</div>', found '</span>'"),
    ("é<a #n-foo>", 5, 11, (1, 5), (1, 11), "= Unknown '#n-*' attribute '#n-foo'. The '#n-*' channel is reserved for "
     "framework metadata about the node, and has exactly two members: '#n-key' and '#n-ignore'."),
    ("<p>\n{{ 1 +}}</p>", 7, 10, (2, 4), (2, 7),
     "= Failed to parse expression: Parse error: expected an expression at byte range 4..5"),
    ("<n-if>x</n-if>", 0, 6, (1, 1), (1, 7), "= Tag '<n-if>' must have a 'cond' attribute."),
])
def test_syntax_error_diagnostics(source, start, end, line_col, end_line_col, tail):
    with pytest.raises(SyntaxError) as info:
        tp.parse_template(source)
    exc, d = info.value, info.value.diagnostic
    assert type(exc) is SyntaxError and type(d) is tp.ParseDiagnostic
    assert d.code == "nuvra.parse.syntax"
    assert exc.args == (d.message,) and str(exc) == d.message and d.message is not d.message
    assert d.message.startswith("Parse error: ") and d.message.endswith(tail)
    assert f" --> {line_col[0]}:{line_col[1]}\n" in d.message
    assert (d.start_index, d.end_index) == (start, end)
    assert (d.start_line, d.start_column, d.end_line, d.end_column) == line_col + end_line_col
    assert all(isinstance(getattr(d, p), int) for p in POSITIONS)
    assert repr(d) == ('ParseDiagnostic(code="nuvra.parse.syntax", start_index=Some({}), end_index=Some({}), '
                       'start_line=Some({}), start_column=Some({}), end_line=Some({}), end_column=Some({}))'
                       .format(start, end, *line_col, *end_line_col))
    assert d == d and hash(d) == hash(d)
    with pytest.raises(AttributeError):
        d.code = "x"


def test_diagnostics_of_equal_failures_differ_by_identity_only():
    diagnostics = []
    for _ in range(2):
        with pytest.raises(SyntaxError) as info:
            tp.parse_template("<div>")
        diagnostics.append(info.value.diagnostic)
    a, b = diagnostics
    assert a != b and repr(a) == repr(b) and a.message == b.message


def test_error_at_end_after_line_feed_is_on_the_next_line():
    with pytest.raises(SyntaxError) as info:
        tp.parse_template("<p>{{ x }}</p>\n{{")
    d = info.value.diagnostic
    assert d.start_index == d.end_index == 17 and (d.start_line, d.start_column) == (2, 3)


# A Value-kind failure needs a span that falls off character boundaries, which only a backend reporting
# bad ranges produces; no template text reaches one through the Python backend, so it is not tested here.


def test_compile_twice_leaves_the_template_unchanged():
    t = tp.parse_template("<ul n-if='xs'><li n-for='x in xs'>{{ x }}</li></ul>")
    before = repr(t)
    assert tp.compile_template(t) == tp.compile_template(template=t, lang=None) == tp.compile_template(t, "python")
    assert repr(t) == before and t == tp.parse_template(input="<ul n-if='xs'><li n-for='x in xs'>{{ x }}</li></ul>")
    for lang, name in (("go", "Go"), ("php", "PHP"), ("js", "JavaScript"), ("rust", "Rust")):
        with pytest.raises(ValueError) as info:
            tp.compile_template(t, lang=lang)
        assert str(info.value) == f"Compile error: {name} code generation is not yet implemented"
        assert not hasattr(info.value, "diagnostic")


# Template -> (canonical dump, used variables, comment texts, (slot name, required) pairs).
PARSE_CASES = [
    ("<ul><li>{{ a }}</li><li>{{ b.c(d) }}</li></ul>",
     "<ul [] u=a,b,d i=(<li [] u=a i=({{a |a}})><li [] u=b,d i=({{b.c(d) |b,d}})>)>", ["a", "b", "d"], [], []),
    ("x{# one #}<p>{# two #}<!-- three --></p>",
     "x<p [] u= i=(<!-- three -->)>", [], [" one ", " two ", " three "], []),
    ("<p>{{ a # note\n }}</p>", "<p [] u=a i=({{a # note\n |a}})>", ["a"], [" note"], []),
    ("<n-for each='x in xs'>{{ x }}{{ y }}</n-for>\n<n-empty>none</n-empty>",
     "<n-for [each:1] u=y,xs i=x({{x |x}}{{y |y}})>\n<n-empty [] u= i=(none)>", ["y", "xs"], [], []),
    ("<li n-for='k, v in d.items()' class='a'>{{k}}{{v}}{{z}}</li>",
     "<li [n-for:1 class:0] u=z,d i=k,v({{k|k}}{{v|v}}{{z|z}})>", ["z", "d"], [], []),
    ("<n-if cond='a'>1</n-if><n-elif cond='b'>2</n-elif><n-else>3</n-else>",
     "<n-if [cond:1] u=a i=(1)><n-elif [cond:1] u=b i=(2)><n-else [] u= i=(3)>", ["a", "b"], [], []),
    ("<p n-if='ok' #n-key='k' #n-ignore>{{ v }}</p>",
     "<p [n-if:1 #n-key:3 #n-ignore:3] u=v,ok,k i=({{v |v}})>", ["v", "ok", "k"], [], []),
    ("<n-card><n-fill name='a' data='row' fallback='fb'>{{row}}{{fb}}{{q}}</n-fill></n-card>",
     "<n-card [] u=q i=(<n-fill [name:0 data:0 fallback:0] u=q i=row,fb({{row|row}}{{fb|fb}}{{q|q}})>)>", ["q"], [], []),
    ("<n-card><n-fill name='a' data='{ a, b as c, **r }'>{{a}}{{b}}{{c}}{{r}}</n-fill></n-card>",
     "<n-card [] u=b i=(<n-fill [name:0 data:0] u=b i=a,c,r({{a|a}}{{b|b}}{{c|c}}{{r|r}})>)>", ["b"], [], []),
    ("<n-slot name='head'/><n-slot name='body' required>d</n-slot><n-slot n-name='dyn'/>",
     "<n-slot [name:0] u= i=><n-slot [name:0 required:0] u= i=(d)><n-slot [n-name:1] u=dyn i=>",
     ["dyn"], [], [("head", False), ("body", True)]),
    ("<n-card n-title='<>hi {{ t }}{# c #}</>' label='<>x</>' n-icon='<br>' n-x='y'/>",
     "<n-card [n-title:2 label:0 n-icon:2 n-x:1] u=t,y i=>", ["t", "y"], [" c "], []),
    ("<n-card n-head=\"<><n-slot name='inner'/></>\"/>", "<n-card [n-head:2] u= i=>", [], [], [("inner", False)]),
    ("<script>if (a < b) {{ x }}</script><n-raw>{{ y }}<b></n-raw><style>p{}</style>",
     "<script [] u=x i=(if (a < b) {{x |x}})><n-raw [] u= i=({{ y }}<b>)><style [] u= i=(p{})>", ["x"], [], []),
    ("<!DOCTYPE html><?pi x?><br><img src=x><input disabled/>",
     "<!DOCTYPE html><?pi x?><br [] u= i=><img [src:0] u= i=><input [disabled:0] u= i=>", [], [], []),
    ("<n-element is='section'>{{ s }}</n-element><n-component n-is='c'/>",
     "<n-element [is:0] u=s i=({{s |s}})><n-component [n-is:1] u=c i=>", ["s", "c"], [], []),
]


@pytest.mark.parametrize("source, expected, used, comments, slots", PARSE_CASES, ids=[c[0][:40] for c in PARSE_CASES])
def test_main_paths(source, expected, used, comments, slots):
    t = tp.parse_template(source)
    assert dump(t.elements) == expected
    assert [v.content for v in t.used_variables] == used
    assert sorted(c.value.content for c in t.comments) == sorted(comments)
    assert [(s.token.content, s.required) for s in t.slots] == slots
    # Every token lies inside the source and its text is the source slice it claims.
    raw = source.encode()
    for v in t.used_variables:
        assert raw[v.start_index:v.end_index].decode() == v.content


def test_tokens_carry_byte_offsets_and_character_columns():
    t = tp.parse_template("é\n<p title='ü'>{{ ä }}</p>")
    (_, node) = t.elements
    p = node[0]
    assert (p.start_tag.token.start_index, p.start_tag.token.line_col) == (3, (2, 1))
    attr = p.start_tag.attrs[0]
    assert (attr.inner_value.content, attr.inner_value.start_index, attr.inner_value.line_col) == ("ü", 13, (2, 11))
    (var,) = t.used_variables
    assert (var.content, var.start_index, var.end_index, var.line_col) == ("ä", 20, 22, (2, 17))
    fill = tp.parse_template("<n-c>\n<n-fill name='a' data='{ x as y }'>{{y}}</n-fill></n-c>").elements[0][0].body.elements[1][0]
    (data,) = [a for a in fill.start_tag.attrs if a.key.content == "data"]
    pattern = data.fill_data_pattern
    assert pattern.whole is None and pattern.rest is None
    (field,) = pattern.fields
    assert (field.source.content, field.source.start_index, field.source.line_col) == ("x", 31, (2, 26))
    assert (field.target.content, field.target.start_index, field.target.line_col) == ("y", 36, (2, 31))


@pytest.mark.parametrize("source, tail", [
    ("<p n-else>x</p>", "= Tag '<n-else>' must follow one of: <n-if>, <n-elif>. No previous tag found."),
    ("<n-fill name='a'>x</n-fill>",
     "= Tag '<n-fill>' must be inside a component tag (e.g., '<n-component>' or '<n-MyComp>')."),
    ("{{ item }}<n-for each='item in items'>{{ item }}</n-for>",
     "= Cannot define variable 'item' in tag '<n-for>' - variable name is already taken. "
     "Variable shadowing is not allowed, use a different name."),
    ("<n-c><n-fill name='a' data='{ a, **a }'>x</n-fill></n-c>",
     "= Cannot define variable 'a' more than once in a <n-fill> data binding."),
    ("<N-card/>", "= Nuvra component tag prefixes are lowercase. Write '<n-card>' instead of '<N-card>'."),
    ("<p n-else='x'>", "= 'n-else' takes no value. Write it as a bare control-flow marker."),
])
def test_structural_checks_are_positioned(source, tail):
    with pytest.raises(SyntaxError) as info:
        tp.parse_template(source)
    assert info.value.diagnostic.code == "nuvra.parse.syntax"
    assert str(info.value).endswith(tail)


@pytest.mark.parametrize("source, piece, line_col, tail", [
    ('<n-c n-x="<><div></>"/>', "<div>", (1, 13), "= Unclosed tag <div>: expected </div> before end of template"),
    ('ééé<n-c n-x="<><N-x/></>"/>', "N-x", (1, 17),
     "= Nuvra component tag prefixes are lowercase. Write '<n-x>' instead of '<N-x>'."),
    ('<n-c n-x="<></span></>"/>', "</span>", (1, 13), "= Unexpected closing tag '</span>': no matching opening tag"),
    ('ab\n<n-c\n n-x="<>\n<b>{{ 1 + }}</b></>"/>', "1 + ", (4, 7),
     "= Failed to parse expression: Parse error: expected an expression at byte range 5..6"),
    ("<n-c n-x=\"<><n-c><n-fill name='a' data='{ **r, a }'>x</n-fill></n-c></>\"/>", "r", (1, 45),
     "= The '**rest' binding must be the last item in a <n-fill> data binding."),
    ('<n-c n-x="<>{{ x</>"/>', "", (1, 17), "= Failed to parse template: expected python_comment, "
     "python_str_triple_double, python_str_triple_single, python_str_double, python_str_single, or python_other_char"),
])
def test_errors_inside_fragment_values_are_placed_in_the_whole_source(source, piece, line_col, tail):
    with pytest.raises(SyntaxError) as info:
        tp.parse_template(source)
    d = info.value.diagnostic
    assert source.encode()[d.start_index:d.end_index].decode() == piece
    assert (d.start_line, d.start_column) == line_col and str(info.value).endswith(tail)


@pytest.mark.parametrize("accent", ["", "\u00e9\u4e2d"], ids=["ascii", "non-ascii"])
def test_the_tree_and_values_taken_from_it_outlive_the_source(accent):
    # Token texts view the source str, which only the parsed Template keeps; every value read
    # out of it, or built from such values, must stand on its own. The source is made at run
    # time so that no constant keeps it, and the reads below fail under ASan if one dangles.
    source = "".join(["<ul n-if='xs'>\n  <li n-for='x in xs' title=\"{{ x.t }}\">", accent,
                      "{{ x.name }}{# note #}</li>\n</ul><n-slot name='s'/>"])
    t = tp.parse_template(source)
    (node,) = t.elements[0]
    li = node.body.elements[1][0]
    taken = {
        "elements": t.elements, "node": node, "body": node.body, "attr": li.start_tag.attrs[1],
        "token": li.start_tag.attrs[1].inner_value, "used": t.used_variables, "comments": t.comments,
        "slots": t.slots,
    }
    built = tp.Template(t.elements, t.comments, t.used_variables, t.slots)
    wrapped = tp.Node.WithBody(node.start_tag, node.end_tag, t, [], [], [], False)  # copies t itself in
    taken["wrapped"] = wrapped
    expected = {k: repr(v) for k, v in taken.items()}
    tree, code = repr(t), tp.compile_template(t)
    assert repr(built) == tree
    del source, node, li
    gc.collect()
    assert repr(t) == tree and tp.compile_template(t) == code  # the Template keeps its source
    del t
    gc.collect()
    assert {k: repr(v) for k, v in taken.items()} == expected
    assert repr(built) == tree and tp.compile_template(built) == code
    assert taken["token"].content == "{{ x.t }}" and [v.content for v in taken["used"]] == ["xs", "xs"]


def with_body_flags(elements):
    """(name, contains_fills) of every node with a body, in document order."""
    out = []
    for el in elements:
        (payload,) = el
        if type(payload) is tp.Node.WithBody:
            out.append((payload.name, payload.contains_fills))
            out.extend(with_body_flags(payload.body.elements))
    return out


@pytest.mark.parametrize("source, flags", [
    ('<n-card><n-fill name="a"></n-fill></n-card>', [("n-card", True), ("n-fill", False)]),
    ('<n-card><n-if cond="c"><n-for each="x in y"><n-fill name="b"></n-fill></n-for></n-if></n-card>',
     [("n-card", True), ("n-if", True), ("n-for", True), ("n-fill", False)]),
    ('<n-card><n-if cond="c"><p>x</p></n-if></n-card>', [("n-card", False), ("n-if", False), ("p", False)]),
    ('<n-card><n-fill name="a"><n-other><n-fill name="b"></n-fill></n-other></n-fill></n-card>',
     [("n-card", True), ("n-fill", False), ("n-other", True), ("n-fill", False)]),
    ('<div><n-card><n-fill name="a"></n-fill></n-card></div>', [("div", False), ("n-card", True), ("n-fill", False)]),
])
def test_contains_fills_looks_through_control_flow_only(source, flags):
    assert with_body_flags(tp.parse_template(source).elements) == flags


# A node's used variables leave out the names it introduces, compared in NFKC form, except
# in a loop's own n-for; a few introduced names and many (more than a short list holds).
FEW = "\ufb01"  # LATIN SMALL LIGATURE FI
MANY = ", ".join([FEW] + [f"a{i}" for i in range(9)])


@pytest.mark.parametrize("source, used", [
    (f"<li n-for='{FEW} in xs' n-title='fi + y'>{{{{ fi }}}}{{{{ \uff58 }}}}</li>", ["\uff58", "xs", "y"]),
    (f"<li n-for='{MANY} in xs' n-title='fi + a8 + \uff58'>{{{{ fi }}}}{{{{ a9 }}}}{{{{ a8 }}}}</li>",
     ["a9", "xs", "\uff58"]),
    (f"<n-for each='{FEW} in xs'><p n-x='fi'>{{{{ \u00e9 }}}}</p></n-for>", ["\u00e9", "xs"]),
])
def test_used_variables_leave_out_introduced_names(source, used):
    assert unicodedata.normalize("NFKC", FEW) == "fi" != unicodedata.normalize("NFKC", "\uff58")
    assert [v.content for v in tp.parse_template(source).used_variables] == used
