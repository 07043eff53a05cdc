"""Parse, inspect, rebuild the same tree through the constructors, compile: the source is identical."""
import pathlib

import pytest

from nuvra_core._native import template_parser as tp

DATA = pathlib.Path(__file__).resolve().parent / "data"
SOURCES = sorted((DATA / "templates").glob("*.html")) + sorted((DATA / "template_parser" / "valid").glob("*.html"))


def parameters(cls):
    """Constructor parameter names, from the class's text signature, e.g. "(token, value)"."""
    return [p.split("=")[0].strip() for p in cls.__text_signature__.strip("()").split(",")]


def rebuild(value, forget_collections=False, suffix=""):
    """A deep copy made only of property reads and constructor calls (by keyword).

    With forget_collections, every Template gets no comments, used variables or slots: the compiler reads
    only the elements, so the generated source must not change. A suffix is appended to every token text
    except tag names, attribute keys and `is` attributes, which decide how the compiler dispatches.
    """
    if isinstance(value, list):
        return [rebuild(v, forget_collections, suffix) for v in value]
    cls = type(value)
    if cls.__module__ != "builtins" or cls in (str, int, bool, tuple, type(None)) or isinstance(value, tp.HtmlAttrKind):
        return value
    if cls is tp.HtmlAttr and value.key.content.lower() == "is":
        suffix = ""
    fields = {name: rebuild(getattr(value, name), forget_collections, suffix) for name in parameters(cls)}
    if cls is tp.Template and forget_collections:
        fields.update(comments=None, used_variables=[], slots=None)
    if cls is tp.Token:
        fields["content"] += suffix
    if cls in (tp.HtmlStartTag, tp.HtmlEndTag):
        fields["name"] = value.name
    if cls is tp.HtmlAttr:
        fields["key"] = value.key
    return cls(**fields)


@pytest.mark.parametrize("path", SOURCES, ids=lambda p: p.name)
def test_rebuilt_tree_compiles_to_the_same_source(path):
    parsed = tp.parse_template(path.read_text())
    source = tp.compile_template(parsed)
    rebuilt = rebuild(parsed)
    assert rebuilt == parsed and repr(rebuilt) == repr(parsed)
    assert rebuilt.comments == parsed.comments and rebuilt.slots == parsed.slots
    assert tp.compile_template(rebuilt) == source
    stripped = rebuild(parsed, forget_collections=True)
    assert tp.compile_template(stripped) == source


NASTY = 'q"""\\\r\n\x00\u2028\'}'


def strings(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, (tuple, list)):
        for v in value:
            yield from strings(v)


@pytest.mark.parametrize("path", SOURCES, ids=lambda p: p.name)
def test_any_token_text_reaches_the_runtime_intact(path):
    # Every text and name the compiler writes comes from some token; with quotes, backslashes, CR, LF, NUL
    # and U+2028 in all of them the source must still compile and hand each value over unchanged.
    tree = rebuild(tp.parse_template(path.read_text()), suffix=NASTY)
    scope = {"source": "S"}
    for name in ("ExprNode", "StaticHtmlAttr", "ExprHtmlAttr", "TemplateHtmlAttr", "FillDataBinding", "ElementAttrsNode",
                 "ElementKeyNode", "ComponentNode", "SlotNode", "FillNode", "IfNode", "ForNode"):
        scope[name] = lambda *args, name=name: (name, args)
    exec(compile(tp.compile_template(tree), "<generated>", "exec"), scope)
    seen = [s for s in strings(scope["generate_template"]()) if 'q"""' in s]
    assert seen and all(NASTY in s for s in seen)


def test_inspection_sees_the_parsed_structure():
    t = tp.parse_template((DATA / "templates" / "profile_page.html").read_text())
    (layout, _) = t.elements
    node = layout[0]
    assert type(node) is tp.Node.WithBody and node.name == "n-layout" and node.contains_fills
    fills = [el[0] for el in node.body.elements if type(el) is tp.TemplateElement.Node]
    assert [f.name for f in fills] == ["n-fill"] * 3
    match fills[1].start_tag.attrs[1]:
        case tp.HtmlAttr(key=key, fill_data_pattern=pattern) if key.content == "data":
            assert [(f.source.content, f.target.content) for f in pattern.fields] == [("avatar", "avatar"), ("bio", "about")]
            assert pattern.rest.content == "extra" and pattern.whole is None
        case other:
            pytest.fail(f"not the data attribute: {other!r}")
    assert [v.content for v in fills[1].introduced_variables] == ["avatar", "about", "extra"]
