#!/usr/bin/python3
"""Builds the module-mode oracle data for the C++ Python parser tests.

Two outputs, both in CPython 3.11's `ast` node kinds and byte ranges:

- With no arguments: tests/data/python_parser/module_oracle.txt, the hand-written
  snippets (statement forms the stdlib uses rarely) with their nodes, and the
  hand-written invalid modules CPython rejects. Their text is committed with them.
- With --stdlib: every .py file of this interpreter's standard library, written to
  standard output. The test runs this at test time, so that the expectations always
  come from the same files it parses (a patch release changes them); nothing of it is
  committed.

Lines:

    S <text>\t<nodes>
    X <text>
    F <absolute path>\t<nodes>
    X@ <absolute path>          (a file CPython rejects: ours must reject it too)
    N <count of F and X@ lines> (last line of --stdlib, so that a cut stream shows)

<text> escapes backslash, tab, line feed and carriage return as \\\\, \\t, \\n, \\r. <nodes>
is a sorted comma list of Kind:start:end in our kind names, UTF-8 byte offsets.

Convention differences between CPython 3.11 and our parser, applied here; every other
difference is a test failure:
 1. Nothing inside f-strings is listed (as in the expression oracle); the JoinedStr is.
 2. Nodes without positions in CPython (module, arguments, withitem, match_case,
    comprehension, operators) are not listed; our nodes without a CPython counterpart
    (Arguments, Parameters, WithItem, MatchCase, Decorator, PatternArguments,
    PatternKeyword, TypeParams, ElifElseClause, string parts) are left out on our side.
 3. A decorated definition starts at its first "@" with us, at "def"/"class" in CPython;
    the script moves CPython's start to the first decorator's "@".
 4. CPython represents "elif" as an If nested in the else branch, running to the end of
    the chain; ours is an ElifElseClause of the outer If. Such nested Ifs are not listed
    (their children are).
 5. AsyncFunctionDef, AsyncFor, AsyncWith and TryStar are our FunctionDef, For, With and
    Try (with is_async / is_star).
 6. Syntax newer than 3.11 (type parameters, type aliases, PEP 701 f-strings, t-strings,
    "except A, B:", lazy imports) cannot come from 3.11: the golden tests cover it.
"""

import argparse
import ast
import os
import sys
import sysconfig

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUT = os.path.join(ROOT, "tests", "data", "python_parser", "module_oracle.txt")
STDLIB = sysconfig.get_paths()["stdlib"]

CONST_KIND = {str: "StringLiteral", bytes: "BytesLiteral", bool: "BooleanLiteral",
              int: "NumberLiteral", float: "NumberLiteral", complex: "NumberLiteral"}
RENAME = {"GeneratorExp": "Generator", "JoinedStr": "FString", "keyword": "Keyword",
          "arg": "Parameter", "alias": "Alias", "AsyncFunctionDef": "FunctionDef",
          "AsyncFor": "For", "AsyncWith": "With", "TryStar": "Try"}

SNIPPETS = [
    "match x:\n    case 1 | -2 | 3.5 | -1+2j | 'a' 'b' | b'c':\n        pass\n"
    "    case None | True | False:\n        pass\n",
    "match p:\n    case [a, *rest] | (a, *_):\n        pass\n    case {'k': v, **kw}:\n        pass\n"
    "    case Point(x, y=0) as pt if pt:\n        pass\n    case a.b.c:\n        pass\n"
    "    case _:\n        pass\n",
    "match a, *b:\n    case (x, y,), z,:\n        pass\n    case ((1)):\n        pass\n"
    "    case []:\n        pass\n    case ():\n        pass\n    case {}:\n        pass\n",
    "match = 1\nmatch(x)\nmatch[1] = 2\nmatch.x: int = 3\ncase = match - 1\n",
    "try:\n    pass\nexcept* ValueError as e:\n    pass\nexcept* (TypeError, KeyError):\n    pass\n"
    "else:\n    pass\nfinally:\n    pass\n",
    "with (a as b, c as d,):\n    pass\nwith (a, b) as c:\n    pass\nwith (a):\n    pass\n"
    "with (a), (b):\n    pass\nasync def f():\n    async with a as (b, c), d:\n        pass\n"
    "    async for x, in y:\n        await z\n    else:\n        pass\n",
    "@a.b(c)\n@ d\nclass C(B, metaclass=M):\n    @staticmethod\n    async def f(a, /, b=1, *c, d, e=2, **f) -> int: ...\n",
    "if a:\n    pass\nelif b:\n    x = 1\nelif c: y = 2\nelse:\n    z = 3\n",
    "for i in range(3):\n    continue\nelse:\n    break\nwhile x := f():\n    del a, b[0], c.d\n"
    "else:\n    del (e), [f, g]\n",
    "global a, b\nnonlocal c\nfrom . import x as y\nfrom ...a.b import (c, d as e,)\n"
    "import os.path as p, sys\nfrom __future__ import annotations\nfrom .. import *\n",
    "a = b = c, *d\na.b += 1\nx[0]: int\n(y): str = 'v'\nassert x, 'm'\nraise E from c\n"
    "return\nreturn a, *b\nx = yield\ny = yield from z\nlambda: (yield)\n",
    "class C: pass\nclass D(): x = 1; y = 2;\ndef g(): return 1\n",
    "if x:\n  if y:\n    pass\n  # c\nelse:\n\tpass\n",
    "x = 1 \\\n    + 2\nif (a and\n    b):\n    pass\n",
    "match x:\n    case f'{a}' | 'b':\n        pass\n",
    "def f(*, a): pass\ndef g(*args: int, **kw: str): pass\ndef h(a, b=(1, 2), /): pass\n",
    # A statement that is one parenthesized expression covers the parentheses.
    "(y)\n(x := f())\n(\"a\"\n \"b\")\n(\n  a  # c\n)\n((a)).b\ndef g():\n    (yield)\n    ((yield x))\n",
    "s = '\\N{BYTE ORDER MARK}\\N{bom}\\N{line feed}\\N{VS1}' f'{1}\\N{NBSP}'\n",
    "class C((x for x in y)): pass\n",
    # 200 nested brackets (CPython's limit) of mixed kinds.
    "x = " + "(" * 200 + "1" + ")" * 200 + "\n" + "y = " + "[{-(" * 50 + "1" + ")}]" * 50 + "\n",
]

INVALID = [
    "  x = 1\n",
    "if x:\npass\n",
    "if x\n    pass\n",
    "def f(:\n    pass\n",
    "x = 1 = 2\n",
    "f() = 1\n",
    "a + 1 += 2\n",
    "(a, b): int\n",
    "del a + b\n",
    "del *a\n",
    "try:\n    pass\n",
    "try:\n    pass\nexcept* A:\n    pass\nexcept B:\n    pass\n",
    "try:\n    pass\nelse:\n    pass\n",
    "for x in y\n    pass\n",
    "while x:\npass\n",
    "class C(\n    pass\n",
    "from . import a,\n",
    "from import a\n",
    "import a as\n",
    "match x:\n    case _ as _:\n        pass\n",
    "match x:\n    case {a: 1}:\n        pass\n",
    "match x:\n    case A(b=1, c):\n        pass\n",
    "match x:\n    case *a:\n        pass\n",
    "match x:\n    case 1 + 2:\n        pass\n",
    "match x:\n    pass\n",
    "@d\nx = 1\n",
    "def f():\n    x = 1\n  y = 2\n",
    "if x:\n    pass\n        y = 1\n",
    "global\n",
    "x = 1 y = 2\n",
    "with a as 1:\n    pass\n",
    "async x = 1\n",
    "lambda x: (yield) = 1\n",
    "a, *b: int = 1\n",
    "else:\n    pass\n",
    "return\n  x\n",
    "def f(a=1, b):\n    pass\n",
    "class C(x for x in y): pass\n",
    "class C(x async for x in y): pass\n",
    "x = " + "(" * 201 + "1" + ")" * 201 + "\n",
    "x = " + "[(" * 100 + "f(" + "1" + ")" + ")]" * 100 + "\n",
]


def line_starts(data):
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


def kind_of(node):
    name = type(node).__name__
    if name == "Constant":
        if node.value is None:
            return "NoneLiteral"
        if node.value is Ellipsis:
            return "EllipsisLiteral"
        return CONST_KIND[type(node.value)]
    return RENAME.get(name, name)


def nodes_of(tree, data):
    starts = line_starts(data)
    out = []

    def offset(line, col):
        return starts[line - 1] + col

    def visit(node, elif_node=False):
        if hasattr(node, "lineno") and getattr(node, "end_lineno", None) is not None and not elif_node:
            s = offset(node.lineno, node.col_offset)
            e = offset(node.end_lineno, node.end_col_offset)
            decorators = getattr(node, "decorator_list", None)
            if decorators:  # difference 3
                s = data.rfind(b"@", 0, offset(decorators[0].lineno, decorators[0].col_offset))
            out.append((kind_of(node), s, e))
        if isinstance(node, ast.JoinedStr):
            return  # difference 1
        for field, value in ast.iter_fields(node):
            children = value if isinstance(value, list) else [value]
            for child in children:
                if not isinstance(child, ast.AST):
                    continue
                is_elif = (isinstance(node, ast.If) and field == "orelse" and len(node.orelse) == 1
                           and isinstance(child, ast.If)
                           and data.startswith(b"elif", offset(child.lineno, child.col_offset)))
                visit(child, is_elif)  # difference 4

    visit(tree)
    return ",".join("%s:%d:%d" % n for n in sorted(out))


def escape(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def stdlib_files():
    for dirpath, dirnames, filenames in os.walk(STDLIB):
        dirnames.sort()
        if "site-packages" in dirpath or "dist-packages" in dirpath:
            continue
        for name in sorted(filenames):
            if name.endswith(".py"):
                yield os.path.join(dirpath, name)


def file_entry(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        tree = ast.parse(data)
    except (SyntaxError, ValueError):
        return "X@ %s\n" % path
    return "F %s\t%s\n" % (path, nodes_of(tree, data))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--stdlib", action="store_true",
                        help="write every stdlib file's entry to standard output")
    args = parser.parse_args()
    if args.stdlib:
        count = 0
        out = sys.stdout
        for path in stdlib_files():
            out.write(file_entry(path))
            count += 1
        out.write("N %d\n" % count)
        return
    lines = []
    for text in SNIPPETS:
        tree = ast.parse(text)
        lines.append("S %s\t%s\n" % (escape(text), nodes_of(tree, text.encode())))
    for text in INVALID:
        try:
            ast.parse(text)
        except SyntaxError:
            lines.append("X %s\n" % escape(text))
            continue
        sys.exit("CPython accepts the invalid snippet %r" % text)
    with open(DEFAULT_OUT, "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(lines))
    print("%s: %d snippets, %d invalid" % (DEFAULT_OUT, len(SNIPPETS), len(INVALID)))


if __name__ == "__main__":
    main()
