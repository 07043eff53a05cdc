"""Comments between the tokens of match patterns and of comparison chains with two-word
operators, through the built-in Python formatter's test driver.

Seeded samples put one or two comments (end-of-line or own-line) at token boundaries of
generated patterns of every kind and of chains with "is not" and "not in"; every output
must parse to the same tree (CPython's ast), keep the comments in source order, and
format to itself again. A value pattern's expression and a class name count as one
token: an end-of-line comment inside an expression moves to the end of its line, which is
the expression layout's business.
"""
import ast
import io
import random
import tokenize

import pytest

from test_python_formatter_driver import driver

pytestmark = pytest.mark.skipif(driver is None, reason="the test-only driver module is not built")

VALUES = ["1", "-1", "1 + 2j", "-1 - 2j", "'s'", "a.b", "a.b.c", "None", "True"]
CLOSING = {",", ")", "]", "}", ":"}


def _pattern(rng, depth=0, top=False):
    """One pattern as a list of tokens."""
    kinds = ["value", "capture", "wildcard"]
    if depth < 3:
        kinds += ["list", "tuple", "one", "empty", "mapping", "class", "as", "or", "group"]
    if top:
        kinds.append("open")
    kind = rng.choice(kinds)

    def joined(parts, trailing_comma=False):
        tokens = []
        for i, part in enumerate(parts):
            tokens += [","] * (i > 0) + part
        return tokens + [","] * (trailing_comma and bool(parts))

    def elements(n):
        parts, star = [], rng.random() < 0.3
        for _ in range(n):
            if star and rng.random() < 0.4:
                parts.append(["*", rng.choice(["rest", "_"])])
                star = False
            else:
                parts.append(_pattern(rng, depth + 1))
        return parts

    comma = rng.random() < 0.2
    if kind == "value":
        return [rng.choice(VALUES)]
    if kind == "capture":
        return [rng.choice(["x", "y"])]
    if kind == "wildcard":
        return ["_"]
    if kind == "list":
        return ["["] + joined(elements(rng.randint(1, 3)), comma) + ["]"]
    if kind == "tuple":
        return ["("] + joined(elements(rng.randint(2, 3)), comma) + [")"]
    if kind == "one":
        return rng.choice([["("] + _pattern(rng, depth + 1) + [",", ")"], ["["] + _pattern(rng, depth + 1) + ["]"]])
    if kind == "empty":
        return rng.choice([["[", "]"], ["(", ")"]])
    if kind == "open":
        return joined(elements(rng.randint(2, 3)), comma)
    if kind == "mapping":
        items = [[rng.choice(["'k'", "1", "a.b"]), ":"] + _pattern(rng, depth + 1) for _ in range(rng.randint(0, 2))]
        if not items or rng.random() < 0.5:
            items.append(["**", "rest"])
        return ["{"] + joined(items, comma) + ["}"]
    if kind == "class":
        arguments = [_pattern(rng, depth + 1) for _ in range(rng.randint(0, 2))]
        arguments += [[f"k{i}", "="] + _pattern(rng, depth + 1) for i in range(rng.randint(0, 2))]
        if len(arguments) == 1 and rng.random() < 0.3:
            arguments = [["("] + arguments[0] + [")"]]
        return [rng.choice(["C", "a.C"]), "("] + joined(arguments, comma) + [")"]
    if kind == "as":
        inner = _pattern(rng, depth + 1)
        return (["("] + inner + [")"] if rng.random() < 0.5 else inner) + ["as", "n"]
    if kind == "or":
        tokens = []
        for i in range(rng.randint(2, 3)):
            alternative = _pattern(rng, depth + 1)
            if "as" in alternative or "|" in alternative:
                alternative = ["("] + alternative + [")"]
            tokens += ["|"] * (i > 0) + alternative
        return tokens
    return ["("] + _pattern(rng, depth + 1) + [")"]


def _comparison(rng):
    operands = [["a"], ["(", "b", ")"], ["(", "(", "b", ")", ")"], ["(", "b", "+", "c", ")"], ["[", "1", "]"],
                ["(", ")"], ["(", "not", "y", ")"]]
    two_words = [["is", "not"], ["not", "in"]]
    tokens = list(rng.choice(operands))
    for i in range(rng.randint(1, 3)):
        operator = rng.choice(two_words) if i == 0 or rng.random() < 0.5 else [rng.choice(["is", "in", "<", "=="])]
        tokens += operator + rng.choice(operands)
    return ["("] + tokens + [")"]


def _render(tokens, comments):
    """The tokens with the comments put before the token at their index."""
    text = ""
    for i, token in enumerate(tokens + [""]):
        text += "".join(comments.get(i, []))
        if token and text and not text.endswith(("\n", " ", "(", "[", "{")) and token not in CLOSING:
            text += " "
        text += token
    return text


def _comments(source):
    return [t.string for t in tokenize.generate_tokens(io.StringIO(source).readline) if t.type == tokenize.COMMENT]


def _check(source, width):
    formatted = driver.format_python(source, line_width=width)
    assert ast.dump(ast.parse(formatted)) == ast.dump(ast.parse(source)), (source, formatted)
    # Comments of one line may come out joined on it, but never in another order.
    at = 0
    for comment in _comments(source):
        found = formatted.find(comment, at)
        assert found >= 0, (source, formatted, comment)
        at = found + len(comment)
    assert driver.format_python(formatted, line_width=width) == formatted, (source, formatted)


def _runs(seed, count, generate, wrap):
    """Sources with one or two comments at token boundaries; those CPython refuses (a
    comment outside brackets) are skipped."""
    rng = random.Random(seed)
    made = 0
    while made < count:
        tokens = generate(rng)
        # Two comments, often around one token, are where order can break.
        comments = {}
        at = rng.randint(0, len(tokens))
        for n in range(rng.choice([1, 2, 2])):
            if n > 0:
                at = min(max(at + rng.choice([-1, 0, 1]), 0), len(tokens)) if rng.random() < 0.6 else rng.randint(0, len(tokens))
            comments.setdefault(at, []).append(rng.choice([f"  # c{n}\n", f"\n# c{n}\n"]))
        source = wrap(_render(tokens, comments))
        try:
            ast.parse(source)
        except SyntaxError:
            continue
        made += 1
        yield source, rng.choice([80, 30])


def _case(rng):
    pattern = _pattern(rng, top=True)
    return ["("] + pattern + [")"] if rng.random() < 0.6 else pattern


@pytest.mark.parametrize("seed", range(4))
def test_comments_in_match_patterns(seed):
    for source, width in _runs(seed, 600, _case, lambda body: f"match x:\n    case {body}:\n        pass\n"):
        _check(source, width)


@pytest.mark.parametrize("seed", range(2))
def test_comments_in_comparisons_with_two_word_operators(seed):
    for source, width in _runs(seed, 500, _comparison, lambda body: f"x = {body}\n"):
        _check(source, width)
