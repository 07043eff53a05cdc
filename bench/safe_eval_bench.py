"""safe_eval throughput against a pure-Python rewrite of the same job (ast + NodeTransformer
+ unparse), on expressions typical of templates. Prints expressions/s of both and the ratio.
With --scaling, also the time of pathological shapes at n and 2n items and the ratio, which
stays near 2 while the work is linear.

    PYTHONPATH=python /usr/bin/python3 bench/safe_eval_bench.py [--scaling]
"""
import ast
import sys
import time

from nuvra_core._native import safe_eval as _module

safe_eval = _module.safe_eval

CORPUS = [
    "user.name", "items[0]", "price * quantity", "f'Hello {user.name}!'", "len(items) > 0",
    "user.is_admin and not user.banned", "[item.title for item in items if item.visible]",
    "config.get('theme', 'light')", "total / count if count else 0", "x[1:2]",
    "'active' if selected == item.id else ''", "format_date(post.created, 'short')",
    "{'a': a, 'b': b}", "sum(x.amount for x in rows)", "user.profile.avatar.url",
    "(count := len(items)) > 10", "lambda row: row.value * rate", "not errors",
    "request.user.groups.filter(name='staff').exists()", "a + b * c - d / e",
]


class Rewrite(ast.NodeTransformer):
    """The same rewrite in Python: names, attributes, subscripts, calls to helper calls."""

    def __init__(self):
        self.bound = set()

    def helper(self, name, node, *args):
        return ast.Call(ast.Name(name, ast.Load()),
                        [ast.Name("context", ast.Load()), ast.Name("source", ast.Load()),
                         ast.Tuple([ast.Constant(node.col_offset), ast.Constant(node.end_col_offset)], ast.Load()),
                         *args], [])

    def visit_Name(self, node):
        if node.id in self.bound:
            return node
        return self.helper("variable", node, ast.Constant(node.id))

    def visit_Attribute(self, node):
        self.generic_visit(node)
        return self.helper("attribute", node, node.value, ast.Constant(node.attr))

    def visit_Subscript(self, node):
        self.generic_visit(node)
        return self.helper("subscript", node, node.value, node.slice)

    def visit_Call(self, node):
        self.generic_visit(node)
        call = self.helper("call", node, node.func, *node.args)
        call.keywords = node.keywords
        return call

    def visit_Lambda(self, node):
        names = {a.arg for a in node.args.args}
        self.bound |= names
        self.generic_visit(node)
        self.bound -= names
        return node

    def visit_ListComp(self, node):
        names = {n.id for g in node.generators for n in ast.walk(g.target) if isinstance(n, ast.Name)}
        self.bound |= names
        self.generic_visit(node)
        self.bound -= names
        return node

    visit_GeneratorExp = visit_ListComp


def python_rewrite(source):
    tree = ast.parse(source, mode="eval")
    return ast.unparse(ast.fix_missing_locations(Rewrite().visit(tree)))


def rate(fn, rounds):
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(rounds):
            for expression in CORPUS:
                fn(expression)
        best = min(best, time.perf_counter() - start)
    return rounds * len(CORPUS) / best


# Flat shapes only: a chain the parser nests (a.b.c..., a + b + ...) stops at the depth limit.
SHAPES = {
    "comparison chain a < a < ...": lambda n: " < ".join(["a"] * n),
    "call arguments f(a, a, ...)": lambda n: "f(" + ", ".join(["a"] * n) + ")",
    "one per line [a,\\n a, ...]": lambda n: "[" + ",\n".join(["a"] * n) + "]",
    "f-string fields {a:{b}}": lambda n: "f'" + "{a:{b}}" * n + "'",
    "lambda of n parameters": lambda n: "lambda " + ", ".join(f"p{i}" for i in range(n)) + ": "
    + " and ".join(f"p{i}" for i in range(n)),
    "comprehension of n targets": lambda n: "[(" + ", ".join(f"p{i}" for i in range(n)) + ") for "
    + ", ".join(f"p{i}" for i in range(n)) + " in x]",
}


def seconds(source, runs=7):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        safe_eval(source)
        best = min(best, time.perf_counter() - start)
    return best


def scaling(n=5000):
    for name, make in SHAPES.items():
        one, two = seconds(make(n)), seconds(make(2 * n))
        print(f"{name:30s} n={n}: {one * 1e3:8.2f} ms   2n/n {two / one:5.2f}")


def main():
    if "--scaling" in sys.argv[1:]:
        scaling()
    native = rate(safe_eval, 500)
    python = rate(python_rewrite, 20)
    print(f"safe_eval      {native:12,.0f} expressions/s  ({1e6 / native:.2f} us each)")
    print(f"python rewrite {python:12,.0f} expressions/s  ({1e6 / python:.2f} us each)")
    print(f"ratio          {native / python:12.1f}x")


if __name__ == "__main__":
    main()
