"""safe_eval: rewrites, refusals, and a semantic check against plain evaluation."""
import ast
import math
import pathlib
import string

import pytest
from hypothesis import given, settings, strategies as st

from nuvra_core._native import safe_eval as module

safe_eval = module.safe_eval

REWRITES = [
    ("my_var + 1", "variable(context, source, (0, 6), 'my_var') + 1"),
    ("lambda x: x + my_var", "lambda x: x + variable(context, source, (14, 20), 'my_var')"),
    ("obj.attr", "attribute(context, source, (0, 8), variable(context, source, (0, 3), 'obj'), 'attr')"),
    ("y := 1", "assign(context, source, (0, 6), 'y', 1)"),
    ("f'Hello {price!r:.2f}'",
     "format(context, source, (0, 22), 'Hello {}', (variable(context, source, (9, 14), 'price'), 'r', '.2f'))"),
    ("t'Hello {name!r:>10}'",
     "template(context, source, (0, 21), 'Hello ', interpolation(context, source, (8, 20), "
     "variable(context, source, (9, 13), 'name'), '', 'r', '>10'))"),
    ("[x for x in x]", "[x for x in variable(context, source, (12, 13), 'x')]"),
    ("[y for x in a for y in x]", "[y for x in variable(context, source, (12, 13), 'a') for y in x]"),
    ("lambda a=b: a + c",
     "lambda a=variable(context, source, (9, 10), 'b'): a + variable(context, source, (16, 17), 'c')"),
    ("f(k=1, *a)",
     "call(context, source, (0, 10), variable(context, source, (0, 1), 'f'), k=1, *variable(context, source, (8, 9), 'a'))"),
    ("x[1:2]",
     "subscript(context, source, (0, 6), variable(context, source, (0, 1), 'x'), slice(context, source, (2, 5), 1, 2, None))"),
    # Literal braces stay literal in the format text; "{x=}" keeps its label and uses repr.
    ("f'{{x}}'", "format(context, source, (0, 8), '{{x}}')"),
    ("f'{x=}'", "format(context, source, (0, 7), 'x={}', (variable(context, source, (3, 4), 'x'), 'r', ''))"),
    ("'a' f'{x}'", "format(context, source, (0, 10), 'a{}', (variable(context, source, (7, 8), 'x'), None, ''))"),
    ("f'{x:>{w}}'",
     "format(context, source, (0, 11), '{}', (variable(context, source, (3, 4), 'x'), None, "
     "('>{}', variable(context, source, (7, 8), 'w'))))"),
    ("'abc'", "'abc'"),
    ("", "()"),
    ("# only a comment", "()"),
    ("1) + (2", "1 + 2"),
    ("*a, b", "(*variable(context, source, (1, 2), 'a'), variable(context, source, (4, 5), 'b'))"),
    # A soft keyword spelled with other characters stays a name.
    ("\U0001d426\U0001d41a\U0001d42d\U0001d41c\U0001d421", "variable(context, source, (0, 20), 'match')"),
    # Source cannot hold a NUL and a raw literal cannot escape one: the plain literal is printed.
    ("r'a\0b'", "'a\\x00b'"),
    ("R'''\\d\0'''", "'''\\\\d\\x00'''"),
    ("rb'\0\\x'", "b'\\x00\\\\x'"),
    # A line break written as CR or CR LF inside a literal reads as LF, as in CPython;
    # a backslash before CR LF continues the line.
    ("'''a\rb\r\nc'''", "'''a\\nb\\nc'''"),
    ("'a\\\r\nb'", "'ab'"),
    ("r'a\\\r\nb'", "r'a\\\nb'"),
    ("f'a\\\r\nb'", "format(context, source, (0, 8), 'ab')"),
]


@pytest.mark.parametrize("source, expected", REWRITES)
def test_rewrites(source, expected):
    assert safe_eval(source) == expected


@pytest.mark.parametrize(
    "source, message",
    [
        ("[(x := 1) for x in y]", "SyntaxError: assignment expression cannot rebind comprehension iteration variable 'x'"),
        ("[x for x in (x := z)]", "SyntaxError: assignment expression cannot rebind comprehension iteration variable 'x'"),
        ("lambda x: (x := 1)", "SyntaxError: assignment expression cannot rebind lambda parameter 'x'"),
        ("(a.b := 1)", "Validation Error: Named expression target must be a simple variable name"),
        ("[x async for x in y]", "Validation Error: Async comprehensions are not allowed for security reasons"),
        # A name that NFKC turns into a keyword would be printed as the keyword.
        ("lambda \U0001d427\U0001d428\U0001d42d: \U0001d427\U0001d428\U0001d42d",
         "Parse error: expected a name, found the keyword 'not' once normalized at byte range 7..19: "
         "'\U0001d427\U0001d428\U0001d42d'"),
        ("[\U0001d40d\U0001d428\U0001d427\U0001d41e for \U0001d40d\U0001d428\U0001d427\U0001d41e in xs]",
         "Parse error: expected a name, found the keyword 'None' once normalized at byte range 1..17: "
         "'\U0001d40d\U0001d428\U0001d427\U0001d41e'"),
        ("f(a, \U0001d422\U0001d41f=1)",
         "Parse error: expected a name, found the keyword 'if' once normalized at byte range 5..13: "
         "'\U0001d422\U0001d41f'"),
        ("x.\U0001d422\U0001d42c + (yield)",
         "Parse error: expected a name, found the keyword 'is' once normalized at byte range 2..10: "
         "'\U0001d422\U0001d42c'"),
    ],
)
def test_refusals(source, message):
    with pytest.raises(SyntaxError) as info:
        safe_eval(source)
    assert str(info.value) == message


@pytest.mark.parametrize(
    "source, prefix",
    [
        ("await x + (yield)", "Validation Error: Unsupported expression: Yield"),
        ("[a for [a, b] in c]", "Validation Error: Unsupported target type in comprehension: "),
        ("a + )", "Parse error: "),
        # Binding a helper's name would shadow the helper inside the expression.
        ("[().__class__ for attribute in [lambda c, s, r, o, n: getattr(o, n)]]", "Validation Error: 'attribute'"),
        ("lambda call: call", "Validation Error: 'call'"),
        # A value's bytes that are not UTF-8 are escaped in the node's rendering.
        ("await b'\\xff'", 'Validation Error: Unsupported expression: Await(2..15, BytesLiteral(value="\\xff"'),
        ("await '\\ud800'",
         'Validation Error: Unsupported expression: Await(2..16, StringLiteral(value="\\xed\\xa0\\x80"'),
    ],
)
def test_refusal_prefixes(source, prefix):
    with pytest.raises(SyntaxError, match="^" + __import__("re").escape(prefix)):
        safe_eval(source)


# Each link of a chain nests its value one helper call deeper. The longest chain the sandbox
# accepts must rewrite to text that CPython compiles (at most 200 brackets open at once);
# one more link is refused at that link.
@pytest.mark.parametrize("head, link", [("a", ".b"), ("f", "()"), ("a", "[0]"), ("f", "(x)")])
def test_chains_rewrite_within_pythons_bracket_limit(head, link):
    n = 1
    while True:
        try:
            safe_eval(head + link * n)
        except SyntaxError:
            break
        n += 1
    longest = head + link * (n - 1)
    compile(safe_eval(longest), "<rewritten>", "eval")
    source = longest + link
    with pytest.raises(SyntaxError) as info:
        safe_eval(source)
    start = len(source) - len(link)
    assert str(info.value) == (
        "Validation Error: the rewritten expression would nest brackets 201 deep, more than the 200 Python "
        f"accepts, at byte range {start}..{len(source)}: '{link}'")


def test_binding():
    assert safe_eval(source="x") == safe_eval("x")
    with pytest.raises(TypeError, match="^argument 'source': 'bytes' object cannot be cast as 'str'$"):
        safe_eval(b"x")
    with pytest.raises(TypeError, match=r"^safe_eval\(\) missing 1 required positional argument: 'source'$"):
        safe_eval()
    assert module.safe_eval.__text_signature__ == "(source)"
    assert module.safe_eval.__doc__.startswith("Transform a Python expression string to make it safe for evaluation.")


# --- Semantic check: the rewritten expression, run with plain reference helpers, gives the
# same value as the original expression.

def _helpers(namespace):
    def variable(context, source, rng, name):
        return namespace[name]

    def call(context, source, rng, func, *args, **kwargs):
        return func(*args, **kwargs)

    def attribute(context, source, rng, value, name):
        return getattr(value, name)

    def subscript(context, source, rng, value, key):
        return value[key]

    def slice_(context, source, rng, lower, upper, step):
        return slice(lower, upper, step)

    def assign(context, source, rng, name, value):
        namespace[name] = value
        return value

    def format_(context, source, rng, text, *items):
        values = []
        for value, conversion, spec in items:
            if conversion:
                value = {"r": repr, "s": str, "a": ascii}[conversion](value)
            if isinstance(spec, tuple):
                spec = spec[0].format(*spec[1:])
            values.append(format(value, spec))
        return text.format(*values)

    return {"variable": variable, "call": call, "attribute": attribute, "subscript": subscript, "slice": slice_,
            "assign": assign, "format": format_, "context": None, "source": None}


NAMESPACE = {"a": 3, "b": 4.5, "s": "text{}", "xs": [1, 2, 3], "d": {"k": [1, 2]}, "f": lambda *a, **k: (a, k),
             "n": None, "w": 7, "list": list, "sum": sum}


def evaluate_both(expression):
    expected = eval(compile(expression, "<original>", "eval"), {"__builtins__": {}, **NAMESPACE})
    rewritten = safe_eval(expression)
    ast.parse(rewritten, mode="eval")
    ns = dict(NAMESPACE)
    got = eval(compile(rewritten, "<rewritten>", "eval"), {"__builtins__": {}, **_helpers(ns)})
    return expected, got


SEMANTIC = [
    "a + b * 2", "(a, b)", "xs[1:]", "xs[::-1]", "d['k'][0]", "f(a, *xs, k=b, **{'z': 1})", "f(k=1, *xs)",
    "[x * a for x in xs if x > 1]", "{k: v for k, v in d.items()}", "sum(x for x in xs)", "list(x for x in xs)",
    "(lambda q, r=a: q + r)(1)", "f'{a!r:>{w}}|{s}|{{lit}}|{b=}'", "f'{ b = }'", "'a' f'{a}' 'b{}'", "s.format(1)",
    "(z := a + 1) + z", "a if n is None else b", "not xs or a", "-a ** 2", "2 ** -1", "1e999", "1e16", "0.1 + 0.2",
    "'\\t\\x00\\u200b\\U0001f600'", "b'\\x00\\xff'", "r'\\d'", "[*xs, *xs]", "{**d, 'z': 1}", "(*xs,)",
]


@pytest.mark.parametrize("expression", SEMANTIC)
def test_semantics_match_plain_evaluation(expression):
    expected, got = evaluate_both(expression)
    assert got == expected or (isinstance(got, float) and math.isnan(got) and math.isnan(expected))


@settings(max_examples=200, deadline=None)
@given(st.floats(allow_nan=False, allow_infinity=False) | st.integers() | st.text(alphabet=st.characters(blacklist_categories=("Cs",))))
def test_literal_round_trips(value):
    source = repr(value)
    assert eval(safe_eval(source), {"__builtins__": {}}) == value


def _stdlib_expressions(limit=3000):
    """Expressions from the interpreter's own library that refer only to our test names."""
    found = []
    root = pathlib.Path(ast.__file__).parent
    for path in sorted(root.glob("*.py"))[:60]:
        try:
            tree = ast.parse(path.read_text(encoding="utf-8"))
        except (SyntaxError, UnicodeDecodeError):
            continue
        text = path.read_text(encoding="utf-8")
        for node in ast.walk(tree):
            if isinstance(node, ast.expr) and not isinstance(node, (ast.Await, ast.Yield, ast.YieldFrom)):
                segment = ast.get_source_segment(text, node)
                if segment and len(segment) < 200:
                    found.append(segment)
            if len(found) >= limit:
                return found
    return found


def test_stdlib_expressions_rewrite_to_valid_python():
    accepted = 0
    for expression in _stdlib_expressions():
        try:
            ast.parse(expression, mode="eval")
        except SyntaxError:
            continue
        try:
            rewritten = safe_eval(expression)
        except SyntaxError:
            continue  # refused (await, reserved names, ...)
        ast.parse(rewritten, mode="eval")
        accepted += 1
    assert accepted > 1000
