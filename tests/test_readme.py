"""The README's Python examples run as written: every ```python block, in order, in one
namespace. A line `expression  # -> value` must give that value, so the results the README
shows are checked too. Blocks meant only to be read use another fence (```text)."""
import json
import re
from pathlib import Path

from nuvra_core._native import i18n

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


def error_code_section(text):
    return text.split("\n#### Error codes\n", 1)[1].split("\n### ", 1)[0]


def test_readme_lists_every_error_code_of_the_source():
    text = README.read_text(encoding="utf-8")
    section = error_code_section(text)
    # A code is listed where a bullet starts with it, before the bullet's first ": ".
    listed = set()
    for bullet in BULLET.findall(section):
        listed |= set(CODE.findall(bullet.split(": ", 1)[0]))
    raised = codes_in_source()
    assert sorted(raised - listed) == [], "raised in src/ but not listed in the README's error codes"
    assert sorted(listed - raised) == [], "listed in the README's error codes but raised nowhere in src/"
    named = set(CODE.findall(text))
    assert sorted(named - raised) == [], "named in the README but raised nowhere in src/"


def catalog(locale, source, **fields):
    return {"path": f"app/{locale}.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": locale,
            "source": source, **fields}


INT = "# @param {int} $n\n"
SLOT = "# @param {Slot} $s\n"
# One failing compile per row, each from a catalog's text save the request-level profile
# error; codes that point into a catalog in some cases only have a row for each case.
POSITION_CASES = [
    ("I18N_FTL_SYNTAX", [catalog("en", "hi = {\n")]),
    ("I18N_DUPLICATE_MESSAGE", [catalog("en", "hi = a\nhi = b\n")]),
    ("I18N_DUPLICATE_TERM", [catalog("en", "-t = a\n-t = b\n")]),
    ("I18N_BIDI_CONTROL_CATALOG", [catalog("en", "hi = a\u200e\n")]),
    ("I18N_PARAM_SYNTAX", [catalog("en", "# @param $x\nhi = { $x }\n")]),
    ("I18N_PARAM_TYPE_UNSUPPORTED", [catalog("en", "# @param {float} $x\nhi = { $x }\n")]),
    ("I18N_PARAM_DUPLICATE", [catalog("en", "# @param {str} $x\n# @param {str} $x\nhi = { $x }\n")]),
    ("I18N_PARAM_UNUSED", [catalog("en", "# @param {str} $x\nhi = a\n")]),
    ("I18N_PARAM_MISSING", [catalog("en", "hi = { $x }\n", missing_param_type="error")]),
    ("I18N_TRANSLATION_PARAM_DECLARATION", [catalog("en", "hi = { $x }\n"), catalog("de", "# @param {str} $x\nhi = { $x }\n")]),
    ("I18N_FUNCTION_UNSUPPORTED", [catalog("en", "hi = { FOO() }\n")]),
    ("I18N_FORMAT_OPERAND", [catalog("en", 'hi = { NUMBER(1, profile: "plain") }\n')]),
    ("I18N_FORMAT_PROFILE", [catalog("en", INT + "hi = { NUMBER($n) }\n")]),
    ("I18N_FORMAT_TYPE", [catalog("en", '# @param {str} $n\nhi = { NUMBER($n, profile: "plain") }\n')]),
    ("I18N_FORMAT_PROFILE_UNKNOWN", [catalog("en", INT + 'hi = { NUMBER($n, profile: "nope") }\n')]),
    ("I18N_FORMAT_UNRATIFIED", [catalog("en", '# @param {datetime} $n\nhi = { DATETIME($n, profile: "x") }\n')]),
    ("I18N_FORMAT_REQUIRED", [catalog("en", INT + "hi = { $n }\n")]),
    ("I18N_SELECTOR_UNSUPPORTED", [catalog("en", 'hi = { "a" ->\n *[a] x\n}\n')]),
    ("I18N_ORDINAL_SELECTOR", [catalog("en", 'hi = { NUMBER(1, type: "ordinal") ->\n *[other] x\n}\n')]),
    ("I18N_SELECTOR_TYPE", [catalog("en", "hi = { $n ->\n *[other] x\n}\n")]),
    ("I18N_SELECTOR_VARIANT", [catalog("en", INT + "hi = { $n ->\n [lots] y\n *[other] x\n}\n")]),
    ("I18N_SELECTOR_VARIANT_DUPLICATE", [catalog("en", INT + "hi = { $n ->\n [one] y\n *[one] x\n}\n")]),
    ("I18N_EXACT_SELECTOR_VALUE", [catalog("en", INT + "hi = { $n ->\n [01] y\n *[other] x\n}\n")]),
    ("I18N_EXACT_SELECTOR_DUPLICATE", [catalog("en", INT + "hi = { $n ->\n [1] y\n [1.0] z\n *[other] x\n}\n")]),
    ("I18N_STRING_SELECTOR_NUMBER_VARIANT", [catalog("en", "# @param {str} $n\nhi = { $n ->\n [1] y\n *[other] x\n}\n")]),
    ("I18N_PHASE0_SUBSET_EXPRESSION", [catalog("en", '-b = B\nhi = { -b(case: "x") }\n')]),
    ("I18N_UNSUPPORTED_TERM_VARIABLE", [catalog("en", "-b = { $x }\nhi = { -b }\n")]),
    ("I18N_UNKNOWN_PUBLIC_MESSAGE", [catalog("en", "hi = { other }\n")]),
    ("I18N_OWNER_SOURCE_OUTPUT_MISSING", [catalog("en", "hi = { -b }\n"), catalog("en", "-b = B\n", path="app/terms.ftl")]),
    ("I18N_OWNER_SOURCE_OUTPUT_MISSING", [catalog("en", "hi = { other.title }\nother = o\n")]),
    ("I18N_REFERENCE_CYCLE", [catalog("en", "a = { b }\nb = { a }\n")]),
    ("I18N_REFERENCE_CYCLE", [catalog("en", "".join(f"m{i} = {{ m{i + 1} }}\n" for i in range(101)) + "m101 = x\n")]),
    ("I18N_TRANSITIVE_TYPE_CONFLICT",
     [catalog("en", '# @param {str} $n\na = { $n } { b }\n' + INT + 'b = { NUMBER($n, profile: "plain") }\n')]),
    ("I18N_DUPLICATE_LAYER_OUTPUT", [catalog("en", "hi = a\n"), catalog("en", "hi = b\n", path="app/more.ftl")]),
    ("I18N_TRANSLATION_VARIABLE_ADDED", [catalog("en", "hi = a\n"), catalog("de", "hi = { $x }\n")]),
    ("I18N_TRANSLATION_REFERENCE_ARGUMENT_ADDED",
     [catalog("en", "hi = a\n# @param {str} $x\nb = { $x }\n"), catalog("de", "hi = { b }\nb = { $x }\n")]),
    ("I18N_TRANSLATION_REFERENCE_TYPE_CONFLICT",
     [catalog("en", '# @param {str} $x\nhi = { $x }\n# @param {int} $x\nb = { NUMBER($x, profile: "plain") }\n'),
      catalog("de", 'hi = { b }\nb = { NUMBER($x, profile: "plain") }\n')]),
    ("I18N_SLOT_FUNCTION", [catalog("en", SLOT + 'hi = { NUMBER($s, profile: "plain") }\n')]),
    ("I18N_SLOT_NESTED", [catalog("en", SLOT + "hi = { { $s } }\n")]),
    ("I18N_SLOT_SELECTOR", [catalog("en", SLOT + "hi = { $s ->\n *[other] x\n}\n")]),
    ("I18N_REQUIRED_SLOT_MISSING", [catalog("en", SLOT + INT + "hi = { $n ->\n [one] { $s }\n *[other] x\n}\n")]),
]
REQUEST_PROFILE_CASE = ("I18N_FORMAT_PROFILE", [catalog("en", "hi = a\n")],
                        {"date": {"d": {"length": "short", "input": {"mode": "segments", "two_digit_year_start": 0}}}})


def compile_error(catalogs, formats=None):
    request = {"schema_version": 1, "active_locales": ["en", "de"], "packages": [{"name": "app", "source_locale": "en"}],
               "catalogs": catalogs, "formats": formats or {"number": {"plain": {}}}}
    try:
        i18n.CatalogCompiler().compile(json.dumps(request))
    except i18n.I18nCompileError as error:
        return error
    raise AssertionError(f"compiled: {catalogs}")


def test_readme_marks_the_error_codes_that_point_into_a_catalog():
    positioned = {}
    for code, catalogs, *formats in POSITION_CASES + [REQUEST_PROFILE_CASE]:
        error = compile_error(catalogs, *formats)
        assert error.code == code, catalogs
        positioned.setdefault(code, set()).add(json.loads(error.diagnostic_json)["start"] is not None)
    # The codes no call reaches are left out: their list names some codes a second time.
    section = error_code_section(README.read_text(encoding="utf-8")).split("\nNo call reaches the remaining codes")[0]
    marks = {}
    for bullet in BULLET.findall(section):
        head = bullet.split(": ", 1)[0]
        mark = re.search(r"\(positioned( [^)]+)?\)", head)
        kind = "some" if mark and mark.group(1) else "all" if mark else "none"
        for code in CODE.findall(head):
            marks.setdefault(code, set()).add(kind)
    marked = {code: kinds.pop() if len(kinds) == 1 else "some" for code, kinds in marks.items()}
    derived = {code: "all" if seen == {True} else "none" if seen == {False} else "some" for code, seen in positioned.items()}
    assert {code: marked.get(code) for code in derived} == derived
    unchecked = sorted(code for code, kind in marked.items() if kind != "none" and code not in derived)
    assert unchecked == [], "marked in the README but without a case here"
