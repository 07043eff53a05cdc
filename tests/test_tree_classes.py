"""Template syntax-tree classes: construction, conversion messages, equality, reprs."""
import inspect

import pytest

from nuvra_core._native import template_parser as tp
Comment, Expr, FillDataField, FillDataPattern = tp.Comment, tp.Expr, tp.FillDataField, tp.FillDataPattern
HtmlAttr, HtmlAttrKind, HtmlEndTag, HtmlStartTag = tp.HtmlAttr, tp.HtmlAttrKind, tp.HtmlEndTag, tp.HtmlStartTag
Node, ParseDiagnostic, StaticNamedSlot, TagRules = tp.Node, tp.ParseDiagnostic, tp.StaticNamedSlot, tp.TagRules
Template, TemplateElement, Text, Token = tp.Template, tp.TemplateElement, tp.Text, tp.Token

T = Token("{{ x }}", 0, 7, (1, 1))
V = Token("x", 3, 4, (1, 4))
T_FORM = 'Token { content: "{{ x }}", start_index: 0, end_index: 7, line_col: (1, 1) }'
V_FORM = 'Token { content: "x", start_index: 3, end_index: 4, line_col: (1, 4) }'


def attr(**overrides):
    fields = dict(token=T, key=V, value=None, inner_value=None, quote_char=None,
                  kind=HtmlAttrKind.Static, comments=[], used_variables=[])
    fields.update(overrides)
    return HtmlAttr(**fields)


def start_tag(attrs=(), self_closing=False):
    return HtmlStartTag(T, V, list(attrs), self_closing, [])


class FakeNumpyBool:
    """Stands in for numpy.bool_: only the type's module and name matter."""

    def __init__(self, value):
        self.value = value

    def __bool__(self):
        return self.value


FakeNumpyBool.__module__ = "numpy"
FakeNumpyBool.__name__ = FakeNumpyBool.__qualname__ = "bool_"


def test_record_equality_protocol():
    t = Token("a", 0, 1, (1, 1))
    assert t == Token("a", 0, 1, (1, 1))
    assert t != Token("a", 0, 1, (1, 2))
    assert (t == "a") is False
    with pytest.raises(TypeError):
        t < t
    with pytest.raises(TypeError):
        hash(t)
    e = Expr(T, V, [], [])
    assert e.token is not e.token and e.token == e.token
    assert Comment(T, V) != Comment(T, T)


@pytest.mark.parametrize(
    "make, exc, message",
    [
        (lambda: Token("a", -1, 1, (1, 1)), OverflowError, "can't convert negative int to unsigned"),
        (lambda: Token("a", 0, 2**32, (1, 1)), OverflowError, "out of range integral type conversion attempted"),
        (lambda: Token("a", 0, 1, [1, 1]), TypeError, "argument 'line_col': 'list' object cannot be cast as 'tuple'"),
        (lambda: Token("a", 0, 1, (1, 1, 1)), ValueError, "expected tuple of length 2, but got tuple of length 3"),
        (lambda: Token(1, 0, 1, (1, 1)), TypeError, "argument 'content': 'int' object cannot be cast as 'str'"),
        (lambda: Token("a", "0", 1, (1, 1)), TypeError, "argument 'start_index': 'str' object cannot be interpreted as an integer"),
        (lambda: Expr(T, T, ["x"], []), TypeError, "argument 'used_variables': 'str' object cannot be cast as 'Token'"),
        (lambda: Expr(T, T, 5, []), TypeError, "argument 'used_variables': 'int' object cannot be cast as 'Sequence'"),
        (lambda: Expr(T, T, set(), []), TypeError, "argument 'used_variables': 'set' object cannot be cast as 'Sequence'"),
        (lambda: Comment(T, None), TypeError, "argument 'value': 'NoneType' object cannot be cast as 'Token'"),
        (lambda: Token(), TypeError, "Token.__new__() missing 4 required positional arguments: 'content', 'start_index', 'end_index', and 'line_col'"),
        (lambda: Comment(T), TypeError, "Comment.__new__() missing 1 required positional argument: 'value'"),
        (lambda: FillDataPattern(T, None), TypeError, "FillDataPattern.__new__() missing 2 required positional arguments: 'fields' and 'rest'"),
        (lambda: Text(T, T), TypeError, "Text.__new__() takes 1 positional arguments but 2 were given"),
        (lambda: Text(T, x=1), TypeError, "Text.__new__() got an unexpected keyword argument 'x'"),
        (lambda: Text(T, token=T), TypeError, "Text.__new__() got multiple values for argument 'token'"),
        (lambda: attr(quote_char=""), ValueError, "expected a string of length 1"),
        (lambda: attr(quote_char="ab"), ValueError, "expected a string of length 1"),
        (lambda: attr(quote_char=1), TypeError, "argument 'quote_char': 'int' object cannot be cast as 'str'"),
        (lambda: attr(kind=1), TypeError, "argument 'kind': 'int' object cannot be cast as 'HtmlAttrKind'"),
        (lambda: attr(fill_data_pattern=V), TypeError, "argument 'fill_data_pattern': 'Token' object cannot be cast as 'FillDataPattern'"),
        (lambda: start_tag(self_closing=1), TypeError, "argument 'is_self_closing': 'int' object cannot be cast as 'bool'"),
        (lambda: FillDataPattern(T, None, FillDataField(V, V), None), TypeError, "argument 'fields': 'FillDataField' object cannot be cast as 'Sequence'"),
        (lambda: HtmlEndTag(T, V), TypeError, "HtmlEndTag.__new__() missing 1 required positional argument: 'comments'"),
        (lambda: TemplateElement.Expr(Text(T)), TypeError, "argument '_0': 'Text' object cannot be cast as 'Expr'"),
        (lambda: Template([Node.SelfClosing(start_tag(), [], [], [], False)], None, [], None), TypeError, "argument 'elements': 'Node_SelfClosing' object cannot be cast as 'TemplateElement'"),
        (lambda: Template([], None, None, None), TypeError, "argument 'used_variables': 'NoneType' object cannot be cast as 'Sequence'"),
        (lambda: StaticNamedSlot(V, 0), TypeError, "argument 'required': 'int' object cannot be cast as 'bool'"),
        (lambda: Node.SelfClosing(start_tag(), [], [], [], 1), TypeError, "argument 'contains_fills': 'int' object cannot be cast as 'bool'"),
    ],
)
def test_constructor_errors(make, exc, message):
    with pytest.raises(exc) as info:
        make()
    assert str(info.value) == message


def test_str_for_list_is_refused_with_prefix():
    with pytest.raises(TypeError, match=r"^argument 'used_variables': .*str.*") as info:
        Expr(T, V, "x", [])
    assert "list" in str(info.value)


def test_numpy_bool_rule():
    assert start_tag(self_closing=FakeNumpyBool(True)).is_self_closing is True
    assert StaticNamedSlot(V, FakeNumpyBool(False)).required is False

    class NoBool:
        pass

    NoBool.__module__, NoBool.__name__ = "numpy", "bool"
    with pytest.raises(TypeError, match=r"^argument 'contains_fills': object of type '.*' does not define a '__bool__' conversion"):
        Node.SelfClosing(start_tag(), [], [], [], NoBool())


def test_reprs_and_debug_forms():
    assert repr(Token("a'b", 0, 3, (1, 1))) == "Token(content='a'b', start_index=0, end_index=3, line_col=(1, 1))"
    assert repr(Text(Token('say "hi"', 0, 8, (2, 5)))) == (
        'Text(token=Token { content: "say \\"hi\\"", start_index: 0, end_index: 8, line_col: (2, 5) })')
    assert repr(Expr(T, V, [V], [])) == f"Expr(token={T_FORM}, value={V_FORM}, used_variables=[{V_FORM}], comments=[])"
    assert repr(Comment(T, V)) == f"Comment(token={T_FORM}, value={V_FORM})"
    odd = Text(Token("a\n\u00a0\u200b\u0301\t\x00'", 0, 1, (1, 1)))
    assert 'content: "a\\n\\u{a0}\\u{200b}\\u{301}\\t\\0\'"' in repr(odd)
    assert repr(TemplateElement.Text(Text(Token("hi", 0, 2, (1, 1))))) == (
        'TemplateElement::Text(Text { token: Token { content: "hi", start_index: 0, end_index: 2, line_col: (1, 1) } })')
    a = attr(quote_char="'")
    assert a.quote_char == "'"
    assert "quote_char: Some('\\'')" in repr(start_tag([a]))
    plain = repr(attr())
    assert "value=None, inner_value=None, quote_char=None, kind=Static, comments=[], used_variables=[], fill_data_pattern=None" in plain
    assert repr(StaticNamedSlot(V, None)).endswith("required=None)")
    assert repr(StaticNamedSlot(V, True)).endswith("required=Some(true))")
    pattern = FillDataPattern(T, V, [], None)
    assert repr(pattern) == f"FillDataPattern(token={T_FORM}, whole=Some({V_FORM}), fields=[], rest=None)"


def test_html_attr_kind():
    k = attr(kind=HtmlAttrKind.Meta).kind
    assert k == HtmlAttrKind.Meta and k is not HtmlAttrKind.Meta
    assert int(HtmlAttrKind.Meta) == 3 and HtmlAttrKind.Meta != 3
    assert repr(HtmlAttrKind.Template) == "HtmlAttrKind::Template"
    with pytest.raises(TypeError):
        {HtmlAttrKind.Static}
    with pytest.raises(TypeError):
        HtmlAttrKind()


def test_template_element_variants():
    text = Text(T)
    el = TemplateElement.Text(text)
    assert TemplateElement.Text is type(el) and issubclass(type(el), TemplateElement)
    assert len(el) == 1 and el[0] == el._0 and el[0] is not el._0
    assert list(el) == [text]
    (payload,) = el
    assert payload == text
    with pytest.raises(IndexError, match="tuple index out of range"):
        el[1]
    with pytest.raises(OverflowError):
        el[-1]
    with pytest.raises(TypeError, match="^argument 'idx': "):
        el["0"]
    match el:
        case TemplateElement.Text(t):
            assert t == text
    assert el == el and TemplateElement.Text(text) != TemplateElement.Text(text)
    with pytest.raises(TypeError):
        TemplateElement()


def test_nodes_and_templates():
    sc = Node.SelfClosing(start_tag(), [], [], [], False)
    assert isinstance(sc, Node) and type(sc) is Node.SelfClosing and sc.name == "x"
    assert repr(sc).endswith("used_variables=[], introduced_variables=[], comments=[])")
    body = Template([TemplateElement.Node(sc)], None, [], None)
    wb = Node.WithBody(start_tag(), HtmlEndTag(T, T, []), body, (V,), [], [], False)
    assert wb.body == body and wb.body is not wb.body
    assert wb.name == "x"  # from the start tag, never the end tag
    match wb:
        case Node.WithBody(_, _, _, _, _, _, fills):
            assert fills is False
    with pytest.raises(TypeError):
        Node()
    same = Template([TemplateElement.Node(wb)], [], [V], [])
    assert same == Template([TemplateElement.Node(wb)], None, [V], None)
    assert repr(Template([], [], [], [])) == "Template(elements=[], used_variables=[], slots=[])"
    with_comment = Template([], [Comment(T, V)], [], [])
    assert repr(with_comment) == repr(Template([], [], [], [])) and with_comment != Template([], [], [], [])
    filled = Node.WithBody(start_tag(), HtmlEndTag(T, T, []), body, [], [], [], True)
    a, b = (Template([TemplateElement.Node(n)], [], [], []) for n in (wb, filled))
    assert a != b and "contains_fills: true" in repr(b)


def test_classes_are_immutable():
    # Both variant classes share one layout; immutable classes keep Python from moving an
    # object between them through __class__ (variant reads would then meet the wrong data).
    sc = Node.SelfClosing(start_tag(), [], [], [], False)
    with pytest.raises(TypeError):
        sc.__class__ = Node.WithBody
    for cls in (Token, Node, Node.WithBody, TemplateElement, HtmlAttrKind, TagRules):
        with pytest.raises(TypeError):
            cls.extra = 1


def test_tree_nesting_is_bounded():
    deep = Template([], None, [], None)
    with pytest.raises(RecursionError):
        for _ in range(10_000):
            node = Node.WithBody(start_tag(), HtmlEndTag(T, T, []), deep, [], [], [], False)
            deep = Template([TemplateElement.Node(node)], None, [], None)


def test_tag_rules():
    r = TagRules()
    assert (r.allowed_attrs, r.required_attrs, r.allowed_slots, r.required_slots, r.slot_data_fields) == (None, [], None, [], {})
    assert repr(r) == "TagRules(allowed_attrs=None, required_attrs=[], allowed_slots=None, required_slots=[], slot_data_fields={})"
    assert repr(TagRules(None, [], None, [], {})) == repr(r)
    assert "allowed_attrs=Some([])" in repr(TagRules(allowed_attrs=[]))
    assert TagRules(allowed_slots=("a", "b")).allowed_slots == ["a", "b"]
    assert list(TagRules(slot_data_fields={"b": ["x"], "a": []}).slot_data_fields) == ["a", "b"]
    full = TagRules(required_attrs=[["id", "n-id"]], allowed_slots=["default"], slot_data_fields={"default": ["item"]})
    assert repr(full) == ('TagRules(allowed_attrs=None, required_attrs=[["id", "n-id"]], allowed_slots=Some(["default"]), '
                          'required_slots=[], slot_data_fields={"default": ["item"]})')
    assert r == r and TagRules() != TagRules()
    hash(r)
    assert r.required_slots is not r.required_slots


@pytest.mark.parametrize(
    "kwargs, message",
    [
        (dict(required_attrs=None), "argument 'required_attrs': 'NoneType' object cannot be cast as 'Sequence'"),
        (dict(slot_data_fields=None), "argument 'slot_data_fields': 'NoneType' object cannot be cast as 'dict'"),
        (dict(required_attrs=[[1]]), "argument 'required_attrs': 'int' object cannot be cast as 'str'"),
        (dict(allowed_attrs=5, slot_data_fields=None), "argument 'allowed_attrs': 'int' object cannot be cast as 'Sequence'"),
    ],
)
def test_tag_rules_errors(kwargs, message):
    with pytest.raises(TypeError) as info:
        TagRules(**kwargs)
    assert str(info.value) == message
    for bad in (dict(required_slots="default"), dict(required_attrs=["id"])):
        with pytest.raises(TypeError, match=f"^argument '{next(iter(bad))}': "):
            TagRules(**bad)
    with pytest.raises(TypeError, match=r"^TagRules.__new__\(\) takes from 0 to 5 positional arguments but 6 were given$"):
        TagRules(None, [], None, [], {}, 1)


def test_tag_rules_dict_mutated_during_conversion():
    fields = {"a": [], "b": []}

    class Mutating(list):
        def __iter__(self):
            fields["c"] = []
            return super().__iter__()

    fields["a"] = Mutating(["x"])
    with pytest.raises(RuntimeError):
        TagRules(slot_data_fields=fields)


def test_classes_present_as_builtins():
    assert tp.Token.__module__ == "builtins" and repr(tp.Token) == "<class 'builtins.Token'>"
    assert tp.Token.__text_signature__ == "(content, start_index, end_index, line_col)"
    with pytest.raises(TypeError):
        class Sub(Token):
            pass
    with pytest.raises(TypeError):
        ParseDiagnostic()
    with pytest.raises(AttributeError):
        T.content = "y"
    with pytest.raises(AttributeError):
        T.extra = 1
    assert ParseDiagnostic.__doc__.startswith("Machine-readable details for one template parse failure.\n\n")


RICH_SOURCE = """<div a="1" b={{ y }} {# c #} disabled>{{ x|f }} text <!-- c --><img/></div>
<n-card n-title='<>hi {{ t }}</>'><n-fill name='a' data='{ a, b as c, **r }'>{{a}}</n-fill></n-card>
<n-c><n-fill name='w' data='row'>{{row}}</n-fill></n-c><n-slot name='body' required>d</n-slot><n-slot name='opt'/>"""

CONSTRUCTIBLE = (Token, Comment, Text, Expr, FillDataField, FillDataPattern, HtmlAttr, HtmlStartTag, HtmlEndTag,
                 StaticNamedSlot, Template, Node.WithBody, Node.SelfClosing, TemplateElement.Node,
                 TemplateElement.Expr, TemplateElement.Text)


def _params(cls):
    return list(inspect.signature(cls).parameters)


def _parsed_objects():
    """Every tree object reachable from a parse of RICH_SOURCE (built by the parser, not the constructors)."""
    found, stack = [], [tp.parse_template(RICH_SOURCE)]
    while stack:
        obj = stack.pop()
        if isinstance(obj, list):
            stack.extend(obj)
        elif isinstance(obj, CONSTRUCTIBLE):
            found.append(obj)
            stack.extend(getattr(obj, name) for name in _params(type(obj)))
    return found


@pytest.mark.parametrize("cls", CONSTRUCTIBLE, ids=lambda c: c.__name__)
def test_rebuilt_from_properties(cls):
    # Signature, properties, constructor and repr come from one table per class: a copy of
    # a parsed object built from its properties under the signature's names is the same value.
    names = _params(cls)
    objects = [o for o in _parsed_objects() if type(o) is cls]
    assert objects
    for obj in objects:
        copy = cls(**{name: getattr(obj, name) for name in names})
        assert repr(copy) == repr(obj)
        for name in names:
            assert repr(getattr(copy, name)) == repr(getattr(obj, name)), name
        if cls.__eq__ is not object.__eq__:
            assert copy == obj
    if hasattr(cls, "__match_args__"):
        assert list(cls.__match_args__) == names


def test_tag_rules_rebuilt_from_properties():
    rules = TagRules([["a", "b"]], [["c"]], ["d"], ["e"], {"d": ["x"]})
    copy = TagRules(**{name: getattr(rules, name) for name in _params(TagRules)})
    assert repr(copy) == repr(rules) and copy.slot_data_fields == {"d": ["x"]}
