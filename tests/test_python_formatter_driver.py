"""The built-in Python formatter through its test-only driver module, against CPython.

The formatted text of real sources (the interpreter's own library, read live) must parse to
the same syntax tree, keep every comment, and format to itself again.
"""
import ast
import importlib.util
import io
import pathlib
import sys
import tokenize

import pytest

from nuvra_core._native import template_formatter as tf

ROOT = pathlib.Path(__file__).resolve().parent.parent


def _load_driver():
    for build in ("build", "build-asan", "build-bench"):
        for path in sorted((ROOT / build / "tests" / "python_ext").glob("_fexo_python_test*.so")):
            spec = importlib.util.spec_from_file_location("_fexo_python_test", path)
            module = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(module)
            return module
    return None


driver = _load_driver()
pytestmark = pytest.mark.skipif(driver is None, reason="the test-only driver module is not built")


def _comments(source):
    return [t.string.rstrip() for t in tokenize.generate_tokens(io.StringIO(source).readline)
            if t.type == tokenize.COMMENT]


def _library_sources():
    """Every module of the interpreter's library that CPython itself parses."""
    stdlib = pathlib.Path(sys.modules["ast"].__file__).parent
    for path in sorted(stdlib.rglob("*.py")):
        try:
            text = path.read_text(encoding="utf-8")
            ast.parse(text)
        except (SyntaxError, UnicodeDecodeError, ValueError):
            continue
        yield str(path.relative_to(stdlib)), text


def _tree(source):
    """The syntax tree, with docstrings reduced to their stripped lines: docstrings are
    re-indented, which is the one change of a literal's value the formatter makes."""
    tree = ast.parse(source)
    for node in ast.walk(tree):
        if not isinstance(node, (ast.Module, ast.ClassDef, ast.FunctionDef, ast.AsyncFunctionDef)):
            continue
        first = node.body[0] if node.body else None
        if (isinstance(first, ast.Expr) and isinstance(first.value, ast.Constant)
                and isinstance(first.value.value, str)):
            first.value.value = "\n".join(line.strip() for line in first.value.value.splitlines()).strip()
    return ast.dump(tree)


@pytest.mark.parametrize("name,source", list(_library_sources()))
def test_library_sources_keep_their_tree_and_comments(name, source):
    formatted = driver.format_python(source)
    assert _tree(formatted) == _tree(source)
    remaining = formatted
    for comment in _comments(source):
        body = comment[1:].lstrip(" \t\f\u00a0")
        assert body in remaining, comment
    assert driver.format_python(formatted) == formatted


@pytest.mark.parametrize("source,expected", [
    ("x((\nname\n))\n", "x((name))\n"),
    ("f(a,b ,\n  c)  #c\n", "f(a, b, c)  # c\n"),
    ("x = (1,\n  # kept\n  2)\n", "x = (\n  1,\n  # kept\n  2,\n)\n"),
    # A comment right after the "*" of a starred argument is written once, before it.
    ("f(*  # c\n  a)\n", "f(\n  # c\n  *a\n)\n"),
    # Implicitly concatenated strings apart from each other in one chain.
    ('"a" "b" * l > "c" "d"\n', '"a" "b" * l > "c" "d"\n'),
    ('"a" "b" | "c" | "d" "e"\n', '"ab" | "c" | "de"\n'),
])
def test_module_outputs(source, expected):
    assert driver.format_python(source) == expected
    assert ast.dump(ast.parse(driver.format_python(source))) == ast.dump(ast.parse(source))


# A replacement field continued with a backslash: the interpreter the templates run on
# (this one, 3.11) reads the string, splicing its lines, before it reads the field, so the
# field stays as written and breaks no other field of its string.
@pytest.mark.parametrize("expression", [
    "f'{x:\\\n>10}'",
    "f'{x!r:\\\n>{w}}'",
    "f'{x:>{w:\\\n}}'",
    "f'{x:\\\n>10}{" + "y" * 50 + " + " + "z" * 50 + "}'",
    # In a raw string the backslash escapes nothing, but still keeps the line going.
    "rf'{x:\\\n>10}'",
    "fr\"{x:\\\"}\" + rf'{x:\\}'",
])
def test_fields_continued_with_a_backslash_stay_readable(expression):
    formatted = driver.format_python(expression + "\n")
    compile(formatted, "<formatted>", "exec")
    assert driver.format_python(formatted) == formatted
    template = tf.format_template("{{ " + expression + " }}")
    assert tf.format_template(template) == template
    compile(template[2:-2].strip(), "<template expression>", "eval")


DEEP = "f(" * 200 + ")" * 200


# Brackets 200 deep, as deep as the parser allows, where the layout adds parentheses of
# its own: none may take the text past the limit.
@pytest.mark.parametrize("source", ids=lambda source: source[:16], argvalues=[
    "x = a, " + DEEP + "\n",
    "x = " + DEEP + " if b else c\n",
    "for x in a, " + DEEP + ":\n  pass\n",
    "with a, " + DEEP + ":\n  pass\n",
    "x = yield a, " + DEEP + "\n",
    "match a, " + DEEP + ":\n  case 1:\n    pass\n",
    "@a.b(c) + " + DEEP + "\ndef g():\n  pass\n",
    "x = ((lambda p0: lambda:\n# c\nb or " + "f(" * 198 + ")" * 198 + "))\n",
    # Parentheses nested by the layout, short of the limit by fewer than they are.
    "x = " + "lambda: " * 25 + "a if b else " + "f(" * 185 + ")" * 185 + "\n",
    pytest.param("x = " + "lambda: g(" * 50 + "f(" * 140 + "a" * 90 + ")" * 190 + "\n", id="lambda-bodies"),
    # A statement nesting half as deep as the limit next to one the layout nests deeper.
    pytest.param("y = " + "f(" * 99 + ")" * 99 + "\nx = " + "lambda: " * 150 + "a" * 56 + " if c else d\n",
                 id="half-the-limit"),
    # Within the bracket limit, past the parser's recursion limit once the layout
    # parenthesizes every lambda body.
    pytest.param("x = " + "lambda: " * 650 + "a" * 56 + " if " + "c" * 22 + " else " + "d" * 22 + "\n",
                 id="recursion"),
])
def test_brackets_at_the_nesting_limit(source):
    """The output formats again (so our parser reads it) to itself, and means what the
    source does to CPython, which compiles it wherever it compiles the source."""
    formatted = driver.format_python(source)
    assert ast.dump(ast.parse(formatted)) == ast.dump(ast.parse(source))
    assert driver.format_python(formatted) == formatted
    try:
        compile(source, "<source>", "exec")
    except (SyntaxError, RecursionError, MemoryError):
        return
    compile(formatted, "<formatted>", "exec")


@pytest.mark.parametrize("depth", [198, 199, 200])
def test_template_expressions_at_the_nesting_limit(depth):
    """The template formatter wraps an expression in two more brackets: one that then
    reaches past the limit stays as written, one past it already is refused."""
    source = "<p>{{ a, " + "f(" * depth + ")" * depth + " }}</p>\n"
    if depth == 200:
        with pytest.raises(tf.TemplateFormatError) as error:
            tf.format_template(source)
        assert error.value.code == "nuvra.format.syntax"
        return
    formatted = tf.format_template(source)
    assert tf.format_template(formatted) == formatted
    expression = formatted[formatted.index("{{") + 2:formatted.rindex("}}")]
    assert ast.dump(ast.parse("(" + expression.strip() + ")")) == ast.dump(ast.parse("(a, " + "f(" * depth + ")" * depth + ")"))


def test_template_expressions_past_the_recursion_limit_stay_as_written():
    """Lambdas the parser reads, but not with every body parenthesized: the template's
    text is left as it is, in an expression and in a loop clause."""
    deep = "lambda: " * 650 + "a if b else c"
    expression = "<p>{{   " + deep + "   }}</p>\n"
    assert tf.format_template(expression) == expression
    clause = "  x in f(" + deep + ")  "
    formatted = tf.format_template('<p n-for="' + clause + '">{{ x }}</p>\n')
    assert '"' + clause + '"' in formatted
    assert tf.format_template(formatted) == formatted


def test_expression_mode_and_errors():
    assert driver.format_python(" ( a ) ", expression=True) == "(a)"
    with pytest.raises(ValueError, match="^parse: "):
        driver.format_python("x = (")
    with pytest.raises(ValueError, match="^parse: "):
        driver.format_python("a b", expression=True)


_MATCH_SOURCES = [
    "match x, y:\n    case 1 | 2 | -3.5-1j | 'a' | b'b' | None:\n        pass\n"
    "    case [a, *rest] | (b, c,) | d, e | (f,) as g if g:\n        pass\n"
    "    case {'k': [v], 1: C(), **kw} | {}:\n        pass\n"
    "    case Point(x=0, y=(1 | 2)) | C((q)) | a.b.D(p, k=[_, *_]):\n        pass\n"
    "    case _:\n        pass\n",
    "match x:  # subject\n    # above\n    case (  # open\n        1  # one\n        | 2\n        # before three\n"
    "        | 3\n    ):  # colon\n        pass\n\n    # between\n    case [  # open\n        a  # after a\n"
    "        as b,\n        *  # star\n        rest\n    ]:\n        pass\n"
    "    case Point(  # args\n        x=1,\n        # before y\n        y=2\n    ) | C(\n        # empty\n    ):\n        pass\n",
]


@pytest.mark.parametrize("line_width", [80, 24])
@pytest.mark.parametrize("source", _MATCH_SOURCES)
def test_match_statements_keep_their_tree_and_comments(source, line_width):
    formatted = driver.format_python(source, line_width=line_width)
    assert ast.dump(ast.parse(formatted)) == ast.dump(ast.parse(source))
    for comment in _comments(source):
        assert comment[1:].strip() in formatted, comment
    assert driver.format_python(formatted, line_width=line_width) == formatted
