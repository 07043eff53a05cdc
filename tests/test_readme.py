"""The README's Python examples run as written: every ```python block, in order, in one
namespace. A line `expression  # -> value` must give that value, so the results the README
shows are checked too. Blocks meant only to be read use another fence (```text)."""
import re
from pathlib import Path

README = Path(__file__).resolve().parent.parent / "README.md"
BLOCK = re.compile(r"^```python\n(.*?)^```", re.S | re.M)
RESULT = re.compile(r"^(\s*)(.+?)\s+# -> (.+)$")


def check(got, expected, source):
    assert got == expected, f"{source}\n  gives  {got!r}\n  README {expected!r}"


def with_checks(block):
    lines = []
    for line in block.splitlines():
        shown = RESULT.match(line)
        if shown:
            indent, expression, expected = shown.groups()
            line = f"{indent}__check__(({expression}), ({expected}), {expression!r})"
        lines.append(line)
    return "\n".join(lines)


def test_readme_python_blocks_run():
    blocks = BLOCK.findall(README.read_text(encoding="utf-8"))
    assert blocks
    namespace = {"__check__": check}
    for number, block in enumerate(blocks, 1):
        exec(compile(with_checks(block), f"README.md python block {number}", "exec"), namespace)
