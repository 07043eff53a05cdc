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


SOURCE = README.parent / "src"
# Comments are skipped so that only codes the code itself spells count; strings are kept
# whole so that a "//" inside one is not taken for a comment.
CPP_TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|"((?:[^"\\\n]|\\.)*)"|\'(?:[^\'\\\n]|\\.)*\'', re.S)
CODE = re.compile(r"I18N_[A-Z0-9]+(?:_[A-Z0-9]+)*")
BULLET = re.compile(r"^- (.*(?:\n  .*)*)", re.M)


def codes_in_source():
    codes, pieces = set(), []
    for path in sorted(SOURCE.rglob("*")):
        if path.suffix not in {".cpp", ".h", ".hpp"}:
            continue
        for token in CPP_TOKEN.finditer(path.read_text(encoding="utf-8")):
            text = token.group(1)
            if text is None or not text.startswith("I18N_"):
                continue
            if CODE.fullmatch(text):
                codes.add(text)
            else:
                pieces.append(f"{path.relative_to(SOURCE)}: {text!r}")
    # A code put together from pieces could not be listed here.
    assert not pieces, f"error codes not written as one literal: {pieces}"
    return codes


def test_readme_lists_every_error_code_of_the_source():
    text = README.read_text(encoding="utf-8")
    section = text.split("\n#### Error codes\n", 1)[1].split("\n### ", 1)[0]
    # A code is listed where a bullet starts with it, before the bullet's first ": ".
    listed = set()
    for bullet in BULLET.findall(section):
        listed |= set(CODE.findall(bullet.split(": ", 1)[0]))
    raised = codes_in_source()
    assert sorted(raised - listed) == [], "raised in src/ but not listed in the README's error codes"
    assert sorted(listed - raised) == [], "listed in the README's error codes but raised nowhere in src/"
    named = set(CODE.findall(text))
    assert sorted(named - raised) == [], "named in the README but raised nowhere in src/"
