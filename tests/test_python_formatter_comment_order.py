"""Comments between the tokens of match patterns and of expressions, through the built-in
Python formatter's test driver.

Seeded samples put one or two comments (end-of-line or own-line) at token boundaries of
generated patterns of every kind, of comparisons with "is not" and "not in", of
expressions of every kind inside statements and of type parameter lists, and own-line
comments at every indentation before the clauses of compound statements; every output must
parse to the same tree (CPython's ast; for type parameters, which this CPython does not
parse, the same tokens), keep the comments in source order, and format to itself again.
"""
import ast
import io
import random
import re
import tokenize

import pytest

from test_python_formatter_driver import _tree, driver

pytestmark = pytest.mark.skipif(driver is None, reason="the test-only driver module is not built")

VALUES = [["1"], ["-", "1"], ["1", "+", "2j"], ["-", "1", "-", "2j"], ["'s'"], ["a", ".", "b"], ["a", ".", "b", ".", "c"],
          ["None"], ["True"]]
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
        return list(rng.choice(VALUES))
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
        items = [rng.choice([["'k'"], ["1"], ["a", ".", "b"]]) + [":"] + _pattern(rng, depth + 1)
                 for _ in range(rng.randint(0, 2))]
        if not items or rng.random() < 0.5:
            items.append(["**", "rest"])
        return ["{"] + joined(items, comma) + ["}"]
    if kind == "class":
        arguments = [_pattern(rng, depth + 1) for _ in range(rng.randint(0, 2))]
        arguments += [[f"k{i}", "="] + _pattern(rng, depth + 1) for i in range(rng.randint(0, 2))]
        if len(arguments) == 1 and rng.random() < 0.3:
            arguments = [["("] + arguments[0] + [")"]]
        return rng.choice([["C"], ["a", ".", "C"]]) + ["("] + joined(arguments, comma) + [")"]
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


NAMES = ["a", "b", "x", "yy", "self"]
ATOMS = ["1", "0x1F", "1.5", "'s'", '"t"', "None", "True", "...", "f'{a}'", "b'q'"]
# Implicit concatenations, one token per part.
CONCATENATIONS = [["'s'", "'t'"], ["b'q'", "b'r'"], ["f'{a}'", "'s'"], ["'s'", '"t"', "'u'"]]
# Operator, its precedence (larger binds tighter), as Python's grammar has them.
BINARY = [("+", 10), ("-", 10), ("*", 11), ("/", 11), ("//", 11), ("%", 11), ("@", 11), ("<<", 9), (">>", 9),
          ("&", 8), ("^", 7), ("|", 6)]


def _parenthesized(tokens):
    return ["("] + tokens + [")"]


def _joined(parts, trailing_comma=False):
    tokens = []
    for i, part in enumerate(parts):
        tokens += [","] * (i > 0) + part
    return tokens + [","] * (trailing_comma and bool(parts))


class _Expressions:
    """Expressions of every kind as token lists, parenthesized where precedence asks."""

    def __init__(self, rng, depth=3):
        self.rng = rng
        self.depth = depth

    def expression(self, level=0, at_least=0):
        kinds = ["name", "atom"]
        if level < self.depth:
            kinds += ["binary", "binary", "boolean", "comparison", "unary", "not", "attribute", "call", "subscript",
                      "subscript", "lambda", "conditional", "comprehension", "display", "display", "walrus", "await",
                      "power", "grouped"]
        tokens, precedence = getattr(self, "_" + self.rng.choice(kinds))(level + 1)
        if precedence < at_least or self.rng.random() < 0.08:
            tokens = _parenthesized(tokens)
        return tokens

    def _name(self, level):
        return [self.rng.choice(NAMES)], 16

    def _atom(self, level):
        if self.rng.random() < 0.1:
            return list(self.rng.choice(CONCATENATIONS)), 16
        return [self.rng.choice(ATOMS)], 16

    def _binary(self, level):
        operator, precedence = self.rng.choice(BINARY)
        tokens = self.expression(level, precedence)
        for _ in range(self.rng.randint(1, 3)):
            operator, next_precedence = self.rng.choice(BINARY) if self.rng.random() < 0.5 else (operator, precedence)
            if next_precedence > precedence:
                tokens = _parenthesized(tokens)
            precedence = min(precedence, next_precedence)
            tokens += [operator] + self.expression(level, next_precedence + 1)
        return tokens, precedence

    def _power(self, level):
        return self.expression(level, 14) + ["**"] + self.expression(level, 12), 13

    def _boolean(self, level):
        operator = self.rng.choice(["and", "or"])
        precedence = 3 if operator == "and" else 2
        tokens = self.expression(level, precedence + 1)
        for _ in range(self.rng.randint(1, 3)):
            tokens += [operator] + self.expression(level, precedence + 1)
        return tokens, precedence

    def _comparison(self, level):
        operators = [["<"], ["=="], [">="], ["!="], ["is"], ["in"], ["is", "not"], ["not", "in"]]
        tokens = self.expression(level, 6)
        for _ in range(self.rng.randint(1, 3)):
            tokens += self.rng.choice(operators) + self.expression(level, 6)
        return tokens, 5

    def _unary(self, level):
        return [self.rng.choice(["-", "+", "~"])] + self.expression(level, 12), 12

    def _not(self, level):
        return ["not"] + self.expression(level, 4), 4

    def _await(self, level):
        return ["await"] + self.expression(level, 15), 14

    def _primary(self, level):
        return self.expression(level, 15) if self.rng.random() < 0.5 else [self.rng.choice(NAMES)]

    def _attribute(self, level):
        tokens = self._primary(level)
        for _ in range(self.rng.randint(1, 3)):
            tokens += [".", self.rng.choice(["c", "d", "real"])]
            if self.rng.random() < 0.4:
                tokens += self.arguments(level)
        return tokens, 15

    def arguments(self, level):
        items = []
        for _ in range(self.rng.choice([0, 1, 1, 2, 3])):
            kind = self.rng.random()
            if kind < 0.55:
                items.append(self.expression(level, 1))
            elif kind < 0.7:
                items.append(["*"] + self.expression(level, 6))
            elif kind < 0.8:
                items.append(["**"] + self.expression(level, 6))
            else:
                items.append([self.rng.choice(["k", "key"]), "="] + self.expression(level, 1))
        if len(items) == 1 and self.rng.random() < 0.15:
            return _parenthesized(self._clauses(level))
        return _parenthesized(_joined(items, self.rng.random() < 0.2))

    def _call(self, level):
        return self._primary(level) + self.arguments(level), 15

    def _subscript(self, level):
        items = []
        for _ in range(self.rng.choice([1, 1, 2])):
            if self.rng.random() < 0.4:
                bounds = [self.expression(level, 1) if self.rng.random() < 0.6 else [] for _ in range(self.rng.choice([2, 3]))]
                items.append(bounds[0] + sum(([":"] + bound for bound in bounds[1:]), []))
            else:
                items.append(self.expression(level, 1))
        return self._primary(level) + ["["] + _joined(items, self.rng.random() < 0.1) + ["]"], 15

    def _lambda(self, level):
        parameters = []
        for i in range(self.rng.choice([0, 1, 2])):
            parameters.append([f"p{i}"] + (["="] + self.expression(level, 1) if self.rng.random() < 0.3 else []))
        if parameters and self.rng.random() < 0.2:
            parameters.append(["/"])
        if self.rng.random() < 0.2:
            parameters.append(["*", "args"])
        if self.rng.random() < 0.15:
            parameters.append(["**", "kw"])
        return ["lambda"] + _joined(parameters) + [":"] + self.expression(level), 0

    def _conditional(self, level):
        return self.expression(level, 2) + ["if"] + self.expression(level, 2) + ["else"] + self.expression(level, 1), 1

    def target(self):
        return self.rng.choice([["i"], ["i", ",", "j"], ["(", "i", ",", "j", ")"], ["[", "i", "]"]])

    def _clauses(self, level):
        tokens = self.expression(level, 1)
        for _ in range(self.rng.choice([1, 1, 2])):
            tokens += ["async"] * (self.rng.random() < 0.05) + ["for"] + self.target() + ["in"] + self.expression(level, 2)
            for _ in range(self.rng.choice([0, 0, 1])):
                tokens += ["if"] + self.expression(level, 2)
        return tokens

    def _comprehension(self, level):
        kind = self.rng.choice(["[]", "{}", "()", "dict"])
        if kind == "dict":
            return ["{"] + self.expression(level, 1) + [":"] + self._clauses(level) + ["}"], 16
        return [kind[0]] + self._clauses(level) + [kind[1]], 16

    def _display(self, level):
        kind = self.rng.choice(["[]", "()", "{}", "dict", "bare"])
        count = self.rng.choice([1, 2, 3]) if kind in ("{}", "bare") else self.rng.choice([0, 1, 2, 3])
        comma = self.rng.random() < 0.25 or (kind in ("()", "bare") and count == 1)
        if kind == "dict":
            items = [["**"] + self.expression(level, 6) if self.rng.random() < 0.15
                     else self.expression(level, 1) + [":"] + self.expression(level, 1) for _ in range(count)]
            return ["{"] + _joined(items, comma) + ["}"], 16
        items = [["*"] + self.expression(level, 6) if self.rng.random() < 0.15 else self.expression(level, 1)
                 for _ in range(count)]
        brackets = "()" if kind == "bare" else kind
        return [brackets[0]] + _joined(items, comma) + [brackets[1]], 16

    def _walrus(self, level):
        return _parenthesized(["w", ":="] + self.expression(level, 1)), 16

    def _grouped(self, level):
        return _parenthesized(self.expression(level)), 16

    def statement(self):
        """A statement around expressions: its tokens, the text that follows them and the
        token indexes no comment may stand before."""
        rng = self.rng
        value = lambda: _parenthesized(self.expression(0, 1)) if rng.random() < 0.7 else self.expression(0, 1)
        body = ":\n    pass\n"
        kind = rng.choice(["assign", "assign", "augmented", "annotated", "expression", "return", "if", "while", "with",
                           "for", "decorator", "def", "assert", "raise", "call", "class", "del"])
        if kind == "assign":
            targets = rng.choice([["x"], ["x", ",", "y"], ["x", ".", "a"], ["x", "[", "0", "]"], ["(", "x", ",", "y", ")"]])
            return targets + ["="] + value(), "\n", set()
        if kind == "augmented":
            return ["x", rng.choice(["+=", "|=", "**="])] + value(), "\n", set()
        if kind == "annotated":
            return ["x", ":"] + self.expression(0, 1) + ["="] + value(), "\n", set()
        if kind == "expression":
            return _parenthesized(self.expression()), "\n", set()
        if kind in ("return", "assert", "raise"):
            second = {"return": [], "assert": [","], "raise": ["from"]}[kind]
            return [kind] + value() + (second + value() if second and rng.random() < 0.5 else []), "\n", set()
        if kind in ("if", "while"):
            return [kind] + value(), body, set()
        if kind == "with":
            items = [self.expression(0, 1) + (["as", rng.choice(["f", "g"])] if rng.random() < 0.5 else [])
                     for _ in range(rng.choice([1, 2]))]
            tokens = ["with"] + (_parenthesized(_joined(items)) if rng.random() < 0.7 else _joined(items))
            return tokens, body, set()
        if kind == "for":
            return ["for"] + self.target() + ["in"] + value(), body, set()
        if kind == "decorator":
            return ["@"] + self.expression(0, 15 if rng.random() < 0.3 else 0), "\ndef f():\n    pass\n", set()
        if kind == "def":
            parameters = []
            for i in range(rng.choice([1, 2, 3])):
                parameters.append([f"p{i}"] + ([":"] + self.expression(0, 1)) * (rng.random() < 0.4) +
                                  (["="] + value()) * (rng.random() < 0.4))
            # Anywhere, also last (a bare "*" there is refused, and the sample with it).
            if rng.random() < 0.25:
                parameters.insert(rng.randint(1, len(parameters)), ["/"])
            if rng.random() < 0.2:
                parameters.insert(rng.randint(0, len(parameters)), rng.choice([["*"], ["*", "args"]]))
            if rng.random() < 0.15:
                parameters.append(["**", "kw"])
            returns = ["->"] + self.expression(0, 1) if rng.random() < 0.4 else []
            return ["def", "f", "("] + _joined(parameters, rng.random() < 0.2) + [")"] + returns, body, set()
        if kind == "call":
            return ["print"] + self.arguments(0), "\n", set()
        if kind == "class":
            return ["class", "C"] + self.arguments(0), body, set()
        return ["del"] + value(), "\n", set()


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


def _check_order_and_fixed_point(source, formatted, width):
    # Comments of one line may come out joined on it, but never in another order.
    at = 0
    for comment in _comments(source):
        found = formatted.find(comment, at)
        assert found >= 0, (source, formatted, comment)
        at = found + len(comment)
    assert driver.format_python(formatted, line_width=width) == formatted, (source, formatted)


def _check(source, width):
    formatted = driver.format_python(source, line_width=width)
    assert ast.dump(ast.parse(formatted)) == ast.dump(ast.parse(source)), (source, formatted)
    _check_order_and_fixed_point(source, formatted, width)


def _spaced(source):
    """The source with every comment that is glued to the token before it set off by two
    spaces."""
    return re.sub(r"(?<=[^\s])# c", "  # c", source)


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


def _strip_comments(source):
    lines = source.splitlines(keepends=True)
    for t in reversed(list(tokenize.generate_tokens(io.StringIO(source).readline))):
        if t.type == tokenize.COMMENT:
            line = lines[t.start[0] - 1]
            lines[t.start[0] - 1] = line[:t.start[1]].rstrip(" ") + line[t.end[1]:]
    return "".join(lines)


def _statement_runs(seed, count, glued=False):
    """Statements with one or two comments at token boundaries, mostly inside brackets
    (where CPython accepts them). A sample whose source without comments does not format
    to a fixed point of the same tree is left out: that fault is not about comments.
    Glued, comments also come with no space before their "#", the first one mostly right
    after a "*", "/" or "**" or after the name of "*args" or "**kw"."""
    rng = random.Random(seed + 10 * glued)
    expressions = _Expressions(rng)
    made = 0
    while made < count:
        tokens, tail, forbidden = expressions.statement()
        depth, inside = 0, []
        for i, token in enumerate(tokens):
            if depth > 0 and i not in forbidden:
                inside.append(i)
            depth += (token in "([{") - (token in ")]}")
        inside.append(len(tokens))
        comments = {}
        stars = [i + 1 for i, t in enumerate(tokens) if t in ("*", "/", "**", "args", "kw") and i + 1 in inside]
        at = rng.choice(stars) if glued and stars and rng.random() < 0.7 else rng.choice(inside)
        for n in range(rng.choice([1, 2, 2])):
            if n > 0:
                at = min(max(at + rng.choice([-1, 0, 1]), 0), len(tokens)) if rng.random() < 0.6 else rng.choice(inside)
            texts = [f"  # c{n}\n", f"\n# c{n}\n"] + [f"# c{n}\n"] * 2 * glued
            comments.setdefault(at, []).append(rng.choice(texts))
        if forbidden & comments.keys():
            continue
        source = _render(tokens, comments)
        if source.endswith("\n"):
            if tail != "\n":
                continue  # a comment after a header's last token, before its colon
        else:
            source += tail
        width = rng.choice([80, 30])
        try:
            tree = ast.dump(ast.parse(source))
        except SyntaxError:
            continue
        bare = driver.format_python(_strip_comments(source), line_width=width)
        if ast.dump(ast.parse(bare)) != tree or driver.format_python(bare, line_width=width) != bare:
            continue
        made += 1
        yield source, width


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


@pytest.mark.parametrize("seed", range(4))
def test_comments_in_expressions(seed):
    for source, width in _statement_runs(seed, 500):
        _check(source, width)


@pytest.mark.parametrize("seed", range(2))
def test_comments_glued_in_expressions(seed):
    """Where a comment's "#" starts does not change where it goes."""
    for source, width in _statement_runs(seed, 500, glued=True):
        _check(source, width)
        formatted = driver.format_python(source, line_width=width)
        assert driver.format_python(_spaced(source), line_width=width) == formatted, (source, formatted)


def _significant(source):
    """The significant tokens (";" dropped: the formatter splits such lines) as (text,
    column, indentation of its line), and the comments as (text, index of the significant
    token after it, column, whether it stands on a line of its own)."""
    tokens, comments = [], []
    for t in tokenize.generate_tokens(io.StringIO(source).readline):
        indent = len(t.line) - len(t.line.lstrip(" "))
        if t.type == tokenize.COMMENT:
            comments.append((t.string, len(tokens), t.start[1], t.start[1] == indent))
        elif t.type not in (tokenize.NL, tokenize.NEWLINE, tokenize.INDENT, tokenize.DEDENT, tokenize.ENDMARKER) \
                and t.string != ";":
            tokens.append((t.string, t.start[1], indent))
    return tokens, comments


def _type_parameter_list(rng):
    parameters = []
    for i in range(rng.randint(1, 3)):
        kind = rng.choice(["var", "var", "tuple", "spec"])
        if kind == "var":
            tokens = [f"T{i}"] + ([":"] + rng.choice([["int"], ["(", "int", ",", "str", ")"]])) * (rng.random() < 0.5)
        else:
            tokens = ["*" if kind == "tuple" else "**", f"P{i}"]
        parameters.append(tokens + (["="] + rng.choice([["int"], ["[", "int", "]"]])) * (rng.random() < 0.4))
    head, tail = rng.choice([("class C", ":\n    pass\n"), ("def f", "():\n    pass\n"), ("type A", " = int\n")])
    return head, ["["] + _joined(parameters, rng.random() < 0.2) + ["]"], tail


@pytest.mark.parametrize("seed", range(2))
def test_comments_in_type_parameter_lists(seed):
    rng = random.Random(seed)
    for _ in range(400):
        head, brackets, tail = _type_parameter_list(rng)
        comments = {}
        at = rng.randint(1, len(brackets) - 1)
        for n in range(rng.choice([1, 2, 2])):
            if n > 0:
                at = min(max(at + rng.choice([-1, 0, 1]), 1), len(brackets) - 1)
            comments.setdefault(at, []).append(rng.choice([f"  # c{n}\n", f"\n# c{n}\n"]))
        source = head + _render(brackets, comments) + tail
        width = rng.choice([80, 30])
        formatted = driver.format_python(source, line_width=width)
        # The same tokens, but for the comma an expanded list ends with (no tuple of one
        # element is generated).
        def tokens(text):
            texts = [t[0] for t in _significant(text)[0]]
            return [t for t, after in zip(texts, texts[1:] + [""]) if t != "," or after not in (")", "]")]
        assert tokens(formatted) == tokens(source), (source, formatted)
        # A comment after code stands two spaces off it.
        for line in formatted.splitlines():
            code = line[:line.find("#")]
            assert "#" not in line or not code.strip() or (code.endswith("  ") and not code.endswith("   ")), formatted
        _check_order_and_fixed_point(source, formatted, width)


def _parameter_list(rng):
    """The parameters of a definition or of a lambda in parentheses, with "/", a bare "*",
    "*args" and "**kwargs" where CPython takes them (often last), as tokens; the first and
    last index a comment may stand before; and the indexes comments gather around (the
    separators and stars, and the end of the list)."""
    is_lambda = rng.random() < 0.3
    parameters, default = [], False

    def parameter(name, keyword_only=False):
        nonlocal default
        tokens = [name] + ([":", "int"] if not is_lambda and rng.random() < 0.3 else [])
        if rng.random() < 0.3 or (default and not keyword_only):
            default = default or not keyword_only
            tokens += ["=", "1"]
        return tokens

    positional_only = rng.choice([0, 1, 1, 2])
    parameters += [parameter(f"a{i}") for i in range(positional_only)]
    if positional_only:
        parameters.append(["/"])
    parameters += [parameter(f"b{i}") for i in range(rng.choice([0, 0, 1, 2]))]
    star = rng.choice(["", "", "*", "*args"])
    if star:
        parameters.append([star] if star == "*" else ["*", "args"])
        keyword_only = rng.choice([1, 2]) if star == "*" else rng.choice([0, 1])
        parameters += [parameter(f"c{i}", True) for i in range(keyword_only)]
    if rng.random() < 0.3 or not parameters:
        parameters.append(["**", "kwargs"])
    tokens = _joined(parameters, rng.random() < 0.3)
    head, tail = (["x", "=", "(", "lambda"], [":", "0", ")"]) if is_lambda else (["def", "f", "("], [")", ":", "pass"])
    tokens = head + tokens + tail
    marks = [i for i, t in enumerate(tokens) if t in ("/", "*", "**")] + [len(tokens) - len(tail)]
    return tokens, len(head), len(tokens) - len(tail) + (1 if is_lambda else 0), marks


def _call_arguments(rng):
    """The arguments of a call with "*args" and "**kwargs" among positional and keyword
    ones, in the shape of _parameter_list."""
    items = [[f"a{i}"] for i in range(rng.choice([0, 1, 2]))]
    if rng.random() < 0.7:
        items.insert(rng.randint(0, len(items)), ["*", "args"])
    items += [[f"k{i}", "=", "1"] for i in range(rng.choice([0, 0, 1]))]
    if rng.random() < 0.5 or not items:
        items.insert(rng.randint(len(items) - sum(len(i) == 3 for i in items), len(items)), ["**", "kwargs"])
    tokens = ["f", "("] + _joined(items, rng.random() < 0.3) + [")"]
    marks = [i for i, t in enumerate(tokens) if t in ("*", "**")] + [len(tokens) - 1]
    return tokens, 2, len(tokens) - 1, marks


@pytest.mark.parametrize("glued", [False, True])
@pytest.mark.parametrize("seed", range(2))
def test_comments_around_parameter_separators(seed, glued):
    """Comments before and after "/", "*", "*args" and "**kwargs", last or not, in
    definitions and lambdas; glued, also right after them with no space before the "#",
    and in calls, where they format as they do with the space."""
    rng = random.Random(seed + 10 * glued)
    made = 0
    while made < 500:
        tokens, first, end, marks = (_call_arguments if glued and rng.random() < 0.3 else _parameter_list)(rng)
        comments = {}
        for n in range(rng.choice([1, 2, 2, 3])):
            mark = rng.choice(marks)
            after = [mark, mark + 1, mark + 2] if glued else [mark, mark + 1]
            at = rng.choice(after) if rng.random() < 0.7 else rng.randint(first, end)
            texts = [f"  # c{n}\n", f"\n# c{n}\n"] + [f"# c{n}\n"] * 2 * glued
            comments.setdefault(min(max(at, first), end), []).append(rng.choice(texts))
        source = _render(tokens, comments).replace(": pass", ":\n    pass") + "\n"
        try:
            ast.parse(source)
        except SyntaxError:
            continue
        made += 1
        width = rng.choice([80, 30])
        _check(source, width)
        if glued:
            formatted = driver.format_python(source, line_width=width)
            assert driver.format_python(_spaced(source), line_width=width) == formatted, (source, formatted)


# A comment right after a bare "*" or "/" (or after the "*" of "*args") stays with it,
# whether or not a space stands before its "#".
@pytest.mark.parametrize("source,expected", [
    ("def f(a,\n      # own\n      *# c\n      , b): pass\n",
     "def f(\n  a,\n  # own\n  *,  # c\n  b,\n):\n  pass\n"),
    ("def f(x, /  # y\n, *# c\n, b): pass\n",
     "def f(\n  x,\n  /,  # y\n  *,  # c\n  b,\n):\n  pass\n"),
    ("def f(a,\n      # own\n      /# c\n      , b): pass\n",
     "def f(\n  a,\n  # own\n  /,  # c\n  b,\n):\n  pass\n"),
    ("f(lambda a, *# c\n, b: 0)\n",
     "f(\n  lambda a,\n  *,  # c\n  b: 0\n)\n"),
    # Before the name of *args or **kwargs, as in call arguments.
    ("def f(a, *# c\n args): pass\n",
     "def f(\n  a,\n  # c\n  *args,\n):\n  pass\n"),
    ("def f(a, /, **# c\n kw): pass\n",
     "def f(\n  a,\n  /,\n  # c\n  **kw,\n):\n  pass\n"),
    ("f(lambda a, *# c\n args: 0)\n",
     "f(\n  lambda a,\n  # c\n  *args: 0\n)\n"),
    ("f(a, *# c\n args)\n",
     "f(\n  a,\n  # c\n  *args,\n)\n"),
])
def test_comments_glued_to_separators_and_stars(source, expected):
    for text in (source, _spaced(source)):
        formatted = driver.format_python(text)
        assert formatted == expected, (text, formatted)
        _check(text, 80)


def _docstring_body(rng):
    """A module, class or function body opening with a docstring, sometimes followed by an
    end-of-line comment, then own-line comments and empty lines in any order, and maybe
    a statement; a class or function body is sometimes followed by a statement of the
    module."""
    step = rng.choice([2, 4])
    header = rng.choice([[], ["class A:"], ["def f():"], ["class A:", "def f(self):"]])
    indent = step * len(header)
    docstring = rng.choice(['"""Doc."""', "'doc'", '"""Doc.\n\n' + " " * indent + 'More.\n' + " " * indent + '"""'])
    lines = [" " * (step * i) + line for i, line in enumerate(header)]
    lines.append(" " * indent + docstring + ("  # c0" if rng.random() < 0.7 else ""))
    n = 1
    for _ in range(rng.choice([1, 2, 2, 3])):
        if rng.random() < 0.4:
            lines.append("")
        else:
            column = max(0, indent + rng.choice([0, 0, 0, 2, -2]))
            lines.append(" " * column + f"# c{n}")
            n += 1
    statement = rng.choice(["", "x = 1", "def g():\n" + " " * (indent + step) + "pass"])
    if statement:
        lines.append(" " * indent + statement + rng.choice(["", f"  # c{n}"]))
    if header and rng.random() < 0.5:
        lines += [""] * rng.choice([0, 1, 2]) + ["y = 2"]
    return "\n".join(lines) + "\n"


@pytest.mark.parametrize("seed", range(2))
def test_comments_after_docstrings(seed):
    """An end-of-line comment after a docstring stays on its line and own-line comments
    stay on lines of their own, whatever empty lines stand around them."""
    rng = random.Random(seed)
    for _ in range(400):
        source = _docstring_body(rng)
        formatted = driver.format_python(source)
        assert _tree(formatted) == _tree(source), (source, formatted)
        _check_order_and_fixed_point(source, formatted, 80)
        placed = lambda text: [(c[0], c[1], c[3]) for c in _significant(text)[1]]
        assert placed(formatted) == placed(source), (source, formatted)


CLAUSE_KEYWORDS = {"elif", "else", "except", "finally", "case"}


class _Clauses:
    """Compound statements with every kind of clause that follows a body, nested, as
    (indentation, text) lines, with the indexes of the lines that open such a clause."""

    def __init__(self, rng):
        self.rng = rng

    def body(self, indent, depth):
        rng = self.rng
        lines = [(indent, rng.choice(["a", "x = 1", "f(b)"])) for _ in range(rng.choice([1, 1, 2]))]
        if rng.random() < 0.15:
            lines[-1] = (indent, "a; b")
        clauses = []
        if depth < 2 and rng.random() < 0.35:
            nested, nested_clauses = self.compound(indent, depth + 1)
            clauses = [len(lines) + i for i in nested_clauses]
            lines += nested
        return lines, clauses

    def compound(self, indent, depth=0):
        rng = self.rng
        step = rng.choice([2, 4])
        lines, clauses = [], []

        def clause(header, after_body=True, at=indent):
            if after_body:
                clauses.append(len(lines))
            if rng.random() < 0.15:  # the body on the header's line
                lines.append((at, header + " " + rng.choice(["a", "x = 1"])))
                return
            lines.append((at, header))
            body, nested = self.body(at + step, depth)
            clauses.extend(len(lines) + i for i in nested)
            lines.extend(body)

        kind = rng.choice(["if", "for", "while", "try", "try", "match"])
        if kind == "if":
            clause("if x:", False)
            for _ in range(rng.choice([0, 1, 2])):
                clause("elif y:")
            if rng.random() < 0.6:
                clause("else:")
        elif kind in ("for", "while"):
            clause("for i in a:" if kind == "for" else "while x:", False)
            clause("else:")
        elif kind == "try":
            clause("try:", False)
            handler = rng.choice(["except", "except*"])
            handlers = rng.choice([0, 1, 2]) if handler == "except" else rng.choice([1, 2])
            for n in range(handlers):
                clause(f"{handler} E{n}:")
            if handlers and rng.random() < 0.4:
                clause("else:")
            if not handlers or rng.random() < 0.4:
                clause("finally:")
        else:
            lines.append((indent, "match x:"))
            for n in range(rng.choice([2, 3])):
                clause(f"case {n}:", n > 0, indent + step)
        return lines, clauses

    def sample(self):
        """A source with own-line comments before clauses, at indentations around the
        clause's and the body's last line's, sometimes after an end-of-line one."""
        rng = self.rng
        indent = rng.choice([0, 0, 4])
        lines, clauses = self.compound(indent)
        if indent:
            lines.insert(0, (0, "def g():"))
            clauses = [i + 1 for i in clauses]
        own, end_of_line, n = {}, {}, 0
        for i in sorted(rng.sample(clauses, min(len(clauses), rng.choice([1, 1, 2])))):
            keyword, last = lines[i][0], lines[i - 1][0]
            if rng.random() < 0.2:
                end_of_line[i - 1] = f"  # c{n}"
                n += 1
            for _ in range(rng.choice([1, 1, 2])):
                column = rng.choice([keyword, keyword + 1, (keyword + last) // 2, last, last + 1, last + 3, last + 6])
                own.setdefault(i, []).append(" " * column + f"# c{n}\n")
                n += 1
        return "".join("".join(own.get(i, [])) + " " * column + line + end_of_line.get(i, "") + "\n"
                       for i, (column, line) in enumerate(lines))


@pytest.mark.parametrize("seed", range(3))
def test_own_line_comments_before_clauses(seed):
    """A comment stays between the tokens it stood between; one deeper than the clause's
    keyword and at least as deep as the body's last line stays in that body."""
    clauses = _Clauses(random.Random(seed))
    for _ in range(500):
        source = clauses.sample()
        formatted = driver.format_python(source)
        assert ast.dump(ast.parse(formatted)) == ast.dump(ast.parse(source)), (source, formatted)
        _check_order_and_fixed_point(source, formatted, 80)
        tokens, comments = _significant(source)
        out_tokens, out_comments = _significant(formatted)
        assert [t[0] for t in out_tokens] == [t[0] for t in tokens], (source, formatted)
        assert [c[:2] for c in out_comments] == [c[:2] for c in comments], (source, formatted)
        deepest = {}
        for (text, index, column, own_line), out in zip(comments, out_comments):
            if not own_line or tokens[index][0] not in CLAUSE_KEYWORDS:
                continue
            # Own-line comments after the same body count with the least indented so far.
            column = deepest[index] = min(column, deepest.get(index, column))
            keyword, last_line = tokens[index][1], tokens[index - 1][2]
            if column > keyword and column >= last_line:
                assert out[2] > out_tokens[index][1], (source, formatted, text)
