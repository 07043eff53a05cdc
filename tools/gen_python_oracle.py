#!/usr/bin/python3
"""Builds the expression oracle corpus for the C++ Python parser tests.

Extracts the outermost expressions of every module under /usr/lib/python3.11 with
CPython's own `ast`, and writes, one line per distinct expression, its text, CPython's node
kinds and byte ranges, and the `tokenize` module's tokens:

    <text>\t<nodes>\t<tokens>

<text> escapes backslash, tab, line feed and carriage return as \\, \t, \n, \r. <nodes> is
a sorted comma list of Kind:start:end in our kind names; <tokens> a comma list of
K:start:end in source order, K one of N (name or keyword), U (number), S (string, an f-string
counted whole), O (operator), C (comment), L (non-logical line break), W (logical line
break). Offsets are UTF-8 byte offsets into <text>.

Besides the stdlib, hypothesis generates expressions from a small grammar (derandomized, so
the output is reproducible); CPython decides which are valid and only those are kept.

Run with no arguments to rewrite tests/data/python_parser/expressions.txt (stdlib lines
capped at --max-bytes, default 1.2 MB, thinned deterministically, plus --generated
expressions, default 3000); `--all OUT` writes every stdlib expression and 20000 generated
ones (the larger sweep, run on demand: point NUVRA_PY_ORACLE at OUT when running the tests).

Convention differences between CPython 3.11 and our parser, which the corpus leaves out
or the test tolerates; every other difference is a test failure:
 1. Nodes inside f-strings (JoinedStr values, FormattedValue and the expressions in
    replacement fields) are not listed: CPython 3.11 gives them the position of the
    whole f-string or recomputed positions, while our tree has literal and replacement
    field nodes with their own ranges. The JoinedStr itself is compared.
 2. Nodes without positions in CPython (comprehension, arguments, operators, contexts)
    are not compared; our Comprehension/Arguments/Parameters/string-part nodes have no
    CPython counterpart and are left out of our side.
 3. Tokens: 3.11's tokenize reads an f-string as one STRING token, we split it into its
    parts; the test joins our FStringStart..FStringEnd run into one S token. Zero-width
    tokens (INDENT, DEDENT, ENDMARKER, the implicit NEWLINE at the end) are not listed.
 4. Expressions that need a newer Python (3.12+ f-strings, t-strings, PEP 798 unpacking)
    cannot come from 3.11; they are covered by the GoogleTest tables instead.
"""

import argparse
import ast
import io
import os
import sys
import tokenize

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUT = os.path.join(ROOT, "tests", "data", "python_parser", "expressions.txt")
STDLIB = "/usr/lib/python3.11"
MAX_EXPR_BYTES = 600

CONST_KIND = {str: "StringLiteral", bytes: "BytesLiteral", bool: "BooleanLiteral",
              int: "NumberLiteral", float: "NumberLiteral", complex: "NumberLiteral"}
RENAME = {"GeneratorExp": "Generator", "JoinedStr": "FString", "keyword": "Keyword",
          "arg": "Parameter"}


def kind_of(node):
    name = type(node).__name__
    if name == "Constant":
        if node.value is None:
            return "NoneLiteral"
        if node.value is Ellipsis:
            return "EllipsisLiteral"
        return CONST_KIND[type(node.value)]
    return RENAME.get(name, name)


def line_starts(data):
    """Byte offsets of line starts; CPython ends lines at LF, CR LF and lone CR."""
    starts = [0]
    i = 0
    while i < len(data):
        c = data[i]
        if c == 0x0A:
            starts.append(i + 1)
        elif c == 0x0D:
            if i + 1 < len(data) and data[i + 1] == 0x0A:
                i += 1
            starts.append(i + 1)
        i += 1
    return starts


def nodes_of(tree, data):
    starts = line_starts(data)
    out = []

    def visit(node):
        if hasattr(node, "lineno") and hasattr(node, "end_lineno") and node.end_lineno is not None:
            s = starts[node.lineno - 1] + node.col_offset
            e = starts[node.end_lineno - 1] + node.end_col_offset
            out.append((kind_of(node), s, e))
        if isinstance(node, ast.JoinedStr):
            return  # difference 1
        for child in ast.iter_child_nodes(node):
            visit(child)

    visit(tree.body)
    return sorted(out)


def tokens_of(text):
    data = text.encode()
    # tokenize columns count characters; convert to bytes per line.
    lines = text.splitlines(keepends=True)
    line_byte_starts = [0]
    for ln in lines:
        line_byte_starts.append(line_byte_starts[-1] + len(ln.encode()))

    def off(row, col):
        if row - 1 >= len(lines):
            return len(data)
        return line_byte_starts[row - 1] + len(lines[row - 1][:col].encode())

    out = []
    for tok in tokenize.generate_tokens(io.StringIO(text).readline):
        t = tok.type
        s, e = off(*tok.start), off(*tok.end)
        if t in (tokenize.INDENT, tokenize.DEDENT, tokenize.ENDMARKER) or s == e:
            continue
        k = {tokenize.NAME: "N", tokenize.NUMBER: "U", tokenize.STRING: "S", tokenize.OP: "O",
             tokenize.COMMENT: "C", tokenize.NL: "L", tokenize.NEWLINE: "W"}.get(t)
        if k is None:
            return None
        out.append("%s:%d:%d" % (k, s, e))
    return out


def escape(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def outermost_expressions(tree):
    """Expressions whose parent is not an expression (statement parts, arguments of
    statements, decorators, defaults, ...)."""
    def visit(node, parent_is_expr):
        is_expr = isinstance(node, ast.expr)
        if is_expr and not parent_is_expr:
            yield node
        for child in ast.iter_child_nodes(node):
            yield from visit(child, is_expr or (parent_is_expr and not isinstance(node, ast.stmt)))
    yield from visit(tree, False)


def corpus(all_files):
    seen = set()
    for dirpath, dirnames, filenames in os.walk(STDLIB):
        dirnames.sort()
        if "site-packages" in dirpath or "dist-packages" in dirpath:
            continue
        for name in sorted(filenames):
            if not name.endswith(".py"):
                continue
            path = os.path.join(dirpath, name)
            try:
                with open(path, "rb") as f:
                    data = f.read()
                tree = ast.parse(data.decode("utf-8"))
            except (SyntaxError, UnicodeDecodeError, ValueError):
                continue
            starts = line_starts(data)
            for node in outermost_expressions(tree):
                s = starts[node.lineno - 1] + node.col_offset
                e = starts[node.end_lineno - 1] + node.end_col_offset
                if e - s > MAX_EXPR_BYTES:
                    continue
                try:
                    segment = data[s:e].decode("utf-8")
                except UnicodeDecodeError:
                    continue
                if not segment or segment in seen:
                    continue
                seen.add(segment)
                line = entry(segment)
                if line is not None:
                    yield line


def entry(segment):
    for text in (segment, "(\n" + segment + "\n)"):
        try:
            tree = ast.parse(text, mode="eval")
        except SyntaxError:
            continue
        try:
            toks = tokens_of(text)
        except (tokenize.TokenError, SyntaxError, IndentationError):
            toks = None
        if toks is None:
            return None
        nodes = ",".join("%s:%d:%d" % n for n in nodes_of(tree, text.encode()))
        return "%s\t%s\t%s\n" % (escape(text), nodes, ",".join(toks))
    return None


def generated(count):
    """Expressions from a hypothesis grammar; CPython keeps the valid ones."""
    if count == 0:
        return []
    from hypothesis import HealthCheck, given, settings, strategies as st

    names = st.sampled_from(["a", "b", "x_1", "_", "\u00e9t\u00e9", "\uff41"])
    numbers = st.sampled_from(["0", "1", "1_000", "0x1F", "0o7", "0b1", "1.5", ".5", "1.",
                               "1e3", "1E-3", "2j", "1.5J", "18446744073709551616"])
    strings = st.sampled_from(["'s'", '"d"', "b'x'", r"r'\d'", "u'u'", "'''t\nq'''", "'a' 'b'",
                               "f'{a}'", "f'x{b!r:>{c}}y'", "f'{a=}'", r"'\x41'", r"rb'\0'"])
    consts = st.sampled_from(["True", "False", "None", "..."])
    atom = st.one_of(names, numbers, strings, consts)
    binops = st.sampled_from(["+", "-", "*", "/", "//", "%", "**", "@", "<<", ">>", "&", "|", "^"])
    cmps = st.sampled_from(["<", ">", "==", ">=", "<=", "!=", "in", "not in", "is", "is not"])
    sep = st.sampled_from([" ", "", "  ", "\n", " \n  ", " # c\n"])

    def paren(x):
        return st.tuples(sep, sep).map(lambda s: "(" + s[0] + x + s[1] + ")")

    def extend(inner):
        seq = st.lists(inner, min_size=0, max_size=3)
        args = st.lists(st.one_of(inner, inner.map(lambda e: "*" + e), inner.map(lambda e: "**" + e),
                                  st.tuples(names, inner).map(lambda t: t[0] + "=" + t[1])), max_size=3)
        params = st.lists(st.one_of(names, st.tuples(names, inner).map(lambda t: t[0] + "=" + t[1]),
                                    names.map(lambda n: "*" + n), names.map(lambda n: "**" + n),
                                    st.just("*"), st.just("/")), max_size=4)
        clause = st.tuples(st.sampled_from(["for", "async for"]), names, inner, st.lists(inner, max_size=2))
        comp = st.lists(clause, min_size=1, max_size=2).map(
            lambda cs: " ".join("%s %s in %s%s" % (k, t, i, "".join(" if " + c for c in ifs))
                                for k, t, i, ifs in cs))
        slice_item = st.one_of(inner, inner.map(lambda e: e + ":"), st.tuples(inner, inner).map(":".join),
                               st.just("::"), st.just(":"), inner.map(lambda e: "::" + e))
        return st.one_of(
            st.tuples(inner, binops, inner).map(lambda t: "%s %s %s" % t),
            st.tuples(st.sampled_from(["-", "+", "~", "not "]), inner).map("".join),
            st.tuples(inner, st.sampled_from(["and", "or"]), inner).map(lambda t: "%s %s %s" % t),
            st.tuples(inner, cmps, inner).map(lambda t: "%s %s %s" % t),
            st.tuples(inner, inner, inner).map(lambda t: "%s if %s else %s" % t),
            st.tuples(params, inner).map(lambda t: "lambda %s: %s" % (", ".join(t[0]), t[1])),
            st.tuples(inner, args, sep).map(lambda t: "%s(%s%s)" % (t[0], t[2], ", ".join(t[1]))),
            st.tuples(inner, comp).map(lambda t: "%s(%s %s)" % (t[0], t[0], t[1])),
            st.tuples(inner, names).map(lambda t: "%s.%s" % t),
            st.tuples(inner, st.lists(slice_item, min_size=1, max_size=2)).map(
                lambda t: "%s[%s]" % (t[0], ", ".join(t[1]))),
            seq.map(lambda xs: "[" + ", ".join(xs) + "]"),
            seq.map(lambda xs: "(" + ", ".join(xs) + ("," if len(xs) == 1 else "") + ")"),
            seq.map(lambda xs: ", ".join(xs) + ("," if len(xs) == 1 else "")),
            st.lists(st.tuples(inner, inner), max_size=3).map(
                lambda kv: "{" + ", ".join("%s: %s" % p for p in kv) + "}"),
            st.tuples(inner, comp, st.sampled_from(["[]", "()", "{}"])).map(
                lambda t: t[2][0] + t[0] + " " + t[1] + t[2][1]),
            st.tuples(names, inner).map(lambda t: "(%s := %s)" % t),
            inner.map(lambda e: "[*%s]" % e),
            inner.map(lambda e: "await " + e),
            inner.map(lambda e: "(yield %s)" % e),
            inner.map(lambda e: "(yield from %s)" % e),
            inner.flatmap(paren),
        )

    expr = st.recursive(atom, extend, max_leaves=12)
    out = []
    seen = set()

    @settings(max_examples=count * 4, derandomize=True, database=None, deadline=None,
              suppress_health_check=list(HealthCheck))
    @given(expr)
    def collect(text):
        if len(out) < count and text not in seen:
            seen.add(text)
            line = entry(text)
            if line is not None:
                out.append(line)

    collect()
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--all", metavar="OUT", help="write every expression to OUT")
    parser.add_argument("--max-bytes", type=int, default=1_200_000)
    parser.add_argument("--generated", type=int, default=None,
                        help="hypothesis expressions to add (default 3000, 20000 with --all)")
    args = parser.parse_args()
    lines = list(corpus(True))
    if args.all:
        with open(args.all, "w", encoding="utf-8", newline="") as f:
            f.writelines(lines)
            f.writelines(generated(20000 if args.generated is None else args.generated))
        print("%d expressions -> %s" % (len(lines), args.all))
        return
    # Deterministic thinning: every k-th line, so the sample spans the whole stdlib.
    total = sum(len(l.encode()) for l in lines)
    step = max(1, -(-total // args.max_bytes))
    extra = generated(3000 if args.generated is None else args.generated)
    chosen = lines[::step] + extra
    os.makedirs(os.path.dirname(DEFAULT_OUT), exist_ok=True)
    with open(DEFAULT_OUT, "w", encoding="utf-8", newline="") as f:
        f.writelines(chosen)
    print("%d of %d stdlib expressions and %d generated ones -> %s"
          % (len(chosen) - len(extra), len(lines), len(extra), DEFAULT_OUT))


if __name__ == "__main__":
    sys.exit(main())
