"""Every expression statement and call of real modules, formatted as a template expression.

The interpreter's own library is read live; each expression is wrapped as a template
expression is (x((\\n...\\n))) and must format without failure, format to itself again, and
parse to the same syntax tree as its source.
"""
import ast
import pathlib
import sys

import pytest

from test_python_formatter_driver import driver

pytestmark = pytest.mark.skipif(driver is None, reason="the test-only driver module is not built")

MODULES = 20


def _modules():
    stdlib = pathlib.Path(sys.modules["ast"].__file__).parent
    files = sorted(p for p in stdlib.glob("*.py") if 4_000 <= p.stat().st_size <= 120_000)
    step = max(1, len(files) // MODULES)
    return files[::step][:MODULES]


def wrapped_expressions(source):
    """The wrapped texts of the module's expression statements and calls, in source order."""
    seen = set()
    for node in ast.walk(ast.parse(source)):
        expr = node.value if isinstance(node, ast.Expr) else node if isinstance(node, ast.Call) else None
        if expr is None:
            continue
        text = ast.get_source_segment(source, expr)
        if not text or text in seen:
            continue
        seen.add(text)
        wrapped = f"x((\n{text}\n))\n"
        try:
            ast.parse(wrapped)
        except SyntaxError:
            continue
        yield wrapped


@pytest.mark.parametrize("path", _modules(), ids=lambda p: p.name)
@pytest.mark.parametrize("width", [80, 40])
def test_expressions_of_real_modules(path, width):
    source = path.read_text(encoding="utf-8")
    count = 0
    for wrapped in wrapped_expressions(source):
        formatted = driver.format_python(wrapped, line_width=width)
        assert ast.dump(ast.parse(formatted)) == ast.dump(ast.parse(wrapped)), wrapped
        assert driver.format_python(formatted, line_width=width) == formatted, wrapped
        count += 1
    assert count > 0
