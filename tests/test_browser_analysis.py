"""Browser-expression and component-source analysis through template_parser: the result
shapes, every documented case with exact offsets, bad JavaScript returning "not ok",
the argument and mode refusals, and ranges that slice the input to the reported name."""
import pytest
from hypothesis import given, settings, strategies as st

from nuvra_core._native import template_parser as tp

analyze_browser_source = tp.analyze_browser_source
analyze_component_source = tp.analyze_component_source
analyze_component_scope_writes = tp.analyze_component_scope_writes

BROWSER_CASES = [
    ("expression", "count + 1", True, [("count", 0, 5)]),
    ("expression", "a + a", True, [("a", 0, 1), ("a", 4, 5)]),
    ("statement", "let n = 1; total += n", True, [("total", 11, 16)]),
    ("expression", "items.map(item => item.id)", True, [("items", 0, 5)]),
    ("expression", "'é' + x", True, [("x", 7, 8)]),
    ("expression", "", False, []),
    ("statement", "", True, []),
    ("expression", "a // note", True, [("a", 0, 1)]),
    ("expression", "a); b(", True, [("a", 0, 1), ("b", 4, 5)]),
    ("expression", "x =", False, []),
    ("statement", "x =", False, []),
    ("expression", "__nuvra_browser_expression__", True, []),
    # `arguments` belongs to the wrapper function: never free.
    ("expression", "arguments.length + n", True, [("n", 19, 20)]),
    ("statement", "return await fetch(url)", True, [("fetch", 13, 18), ("url", 19, 22)]),
    ("statement", "{ let x; let x; }", False, []),
]


@pytest.mark.parametrize("mode,source,ok,refs", BROWSER_CASES)
def test_browser_source_cases(mode, source, ok, refs):
    assert analyze_browser_source(source, mode) == (ok, refs)


def test_browser_source_shapes_and_keywords():
    result = analyze_browser_source(mode="expression", input="a")
    assert type(result) is tuple and type(result[0]) is bool and type(result[1]) is list
    assert type(result[1][0]) is tuple
    assert analyze_browser_source.__module__ == "template_parser"
    assert analyze_browser_source.__text_signature__ == "(input, mode)"
    assert analyze_browser_source.__doc__.endswith(
        "Parse one Alpine expression/statement and return exact free identifier ranges.")


@pytest.mark.parametrize("mode,message", [
    ("Expression", 'unknown browser analysis mode: "Expression"'),
    ("", 'unknown browser analysis mode: ""'),
    ('a"\\\t\n\0', 'unknown browser analysis mode: "a\\"\\\\\\t\\n\\0"'),
    ("\x01\u200b\u0301é", 'unknown browser analysis mode: "\\u{1}\\u{200b}\\u{301}é"'),
])
def test_unknown_mode_is_refused_with_quoted_text(mode, message):
    with pytest.raises(ValueError) as info:
        analyze_browser_source("x", mode)
    assert str(info.value) == message


@pytest.mark.parametrize("call,message", [
    (lambda: analyze_browser_source(1, 2), "argument 'input': 'int' object cannot be cast as 'str'"),
    (lambda: analyze_browser_source("x", b"expression"), "argument 'mode': 'bytes' object cannot be cast as 'str'"),
    (lambda: analyze_browser_source("x"), "analyze_browser_source() missing 1 required positional argument: 'mode'"),
    (lambda: analyze_browser_source("x", "statement", "y"),
     "analyze_browser_source() takes 2 positional arguments but 3 were given"),
    (lambda: analyze_component_source(), "analyze_component_source() missing 1 required positional argument: 'input'"),
    (lambda: analyze_component_source(b"x"), "argument 'input': 'bytes' object cannot be cast as 'str'"),
    (lambda: analyze_component_scope_writes(source="x"),
     "analyze_component_scope_writes() got an unexpected keyword argument 'source'"),
    (lambda: analyze_component_scope_writes(b"x"), "argument 'input': 'bytes' object cannot be cast as 'str'"),
])
def test_argument_refusals(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


S = "$component(({ scope }) => { scope.count = 1; Object.assign(scope, { a: 2 }); })"

COMPONENT_CASES = [
    (S, True, [("Object", 45, 51)], [("scope", "scope", 14, 19, [(28, 33), (59, 64)])],
     [("count", 34, 39, 42, 43), ("a", 68, 69, 71, 72)]),
    ("$component(({ scope }) => { scope = {}; scope.x = 1; })", True, [],
     [("scope", "scope", 14, 19, [(28, 33), (40, 45)])], []),
    ("$component(({ scope }) => { scope.a = 1; scope = {}; })", True, [],
     [("scope", "scope", 14, 19, [(28, 33), (41, 46)])], [("a", 34, 35, 38, 39)]),
    ("$component(({ scope }) => { setTimeout(() => { scope.t = 1 }); })", True, [("setTimeout", 28, 38)],
     [("scope", "scope", 14, 19, [(47, 52)])], []),
    ("$component(({ count = 0, label: text, nested: { deep } }) => text)", True, [],
     [("count", "count", 14, 19, []), ("label", "text", 32, 36, [(61, 65)])], []),
    ("$component({ init() { count++ } })", True, [("count", 22, 27)], [], []),
    ("$component(function ({ scope }) { Object.assign(scope, { open: true }); })", True, [("Object", 34, 40)],
     [("scope", "scope", 23, 28, [(48, 53)])], [("open", 57, 61, 63, 67)]),
    ("$component(({ scope }) => Object.assign(scope, { a: 1 }))", True, [("Object", 26, 32)],
     [("scope", "scope", 14, 19, [(40, 45)])], [("a", 49, 50, 52, 53)]),
    ("$component(({ scope }) => { scope['b'] = x; scope.c += 1; scope.d++; })", True, [("x", 41, 42)],
     [("scope", "scope", 14, 19, [(28, 33), (44, 49), (58, 63)])], [("b", 34, 37, 41, 42)]),
    ("const $component = make; $component(({ scope }) => { scope.a = 1 })", True, [], [], []),
    ("$component(() => {", False, [], [], []),
    ("let a; let a;", False, [], [], []),
    ("return 1", False, [], [], []),
    ("", True, [], [], []),
    ("$component()", True, [], [], []),
    ("$component(...inits)", True, [], [], []),
    ("window.$component(() => {})", True, [], [], []),
    ("new $component(() => {})", True, [], [], []),
    # Nested initializers: both recorded, each list sorted as a whole.
    ("$component(({ scope }) => { $component(({ scope: t }) => { t.b = 1 }); scope.a = 2 })", True,
     [("$component", 28, 38)],
     [("scope", "scope", 14, 19, [(71, 76)]), ("scope", "t", 49, 50, [(59, 60)])],
     [("b", 61, 62, 65, 66), ("a", 77, 78, 81, 82)]),
    # An arrow at the top level has no `arguments` of its own; a function expression has.
    ("$component(() => arguments)", True, [("arguments", 17, 26)], [], []),
    ("$component(function () { arguments })", True, [], [], []),
]


@pytest.mark.parametrize("source,ok,free,bindings,writes", COMPONENT_CASES)
def test_component_source_cases(source, ok, free, bindings, writes):
    assert analyze_component_source(source) == (ok, free, bindings, writes)
    assert analyze_component_scope_writes(source) == writes


def test_component_functions_accept_keyword_and_return_fresh_lists():
    first = analyze_component_source(input=S)
    second = analyze_component_source(input=S)
    assert first == second and first[3] is not second[3]
    assert analyze_component_scope_writes(input=S) == first[3]
    assert analyze_component_source.__text_signature__ == "(input)"
    assert analyze_component_source.__doc__.endswith(
        "Return detached source facts for runtime `$component` initializers.")
    assert analyze_component_scope_writes.__doc__.endswith(
        "Return direct synchronous `$component` scope writes and their source ranges.")


def byte_slice(text, start, end):
    return text.encode()[start:end].decode()


FRAGMENTS = ["a", "b", "é", "$component", "(", ")", "{", "}", "=>", " ", "scope", ".", "=", "1",
             ";", "'", "`", "${", "//", "\n", ",", "let ", "x", "Object.assign", "init", ":", "[", "]"]


@settings(max_examples=300, deadline=None)
@given(st.lists(st.sampled_from(FRAGMENTS), max_size=30), st.sampled_from(["expression", "statement"]))
def test_every_range_slices_the_input_to_its_name(pieces, mode):
    text = "".join(pieces)
    ok, refs = analyze_browser_source(text, mode)
    assert ok or refs == []
    for name, start, end in refs:
        assert byte_slice(text, start, end) == name
    ok, free, bindings, writes = analyze_component_source(text)
    assert ok or (free, bindings, writes) == ([], [], [])
    size = len(text.encode())
    for name, start, end in free:
        assert byte_slice(text, start, end) == name
    for _key, local, start, end, references in bindings:
        assert byte_slice(text, start, end) == local
        for ref_start, ref_end in references:
            assert byte_slice(text, ref_start, ref_end) == local
    for _name, key_start, key_end, value_start, value_end in writes:
        assert 0 <= key_start < key_end <= size and 0 <= value_start < value_end <= size
