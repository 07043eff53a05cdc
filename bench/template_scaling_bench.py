"""Template loading on pathological shapes: parse_template + compile_template time at size n and 2n.

A ratio near 2 means linear time. Shapes: many siblings, a long n-if/n-elif chain, deep nesting (up to the
nesting bound), many lines, many attributes on one tag, one long text, many expressions in a row,
nested fragment attribute values, control-flow tags mixed with plain siblings, and one condition naming many
variables. Best of several runs, so load from other processes matters little.

    PYTHONPATH=python /usr/bin/python3 bench/template_scaling_bench.py [--n 20000]
"""
import argparse
import time

from nuvra_core._native import template_parser as tp


def siblings(n):
    return "<p class='a'>x {{ v }}</p>\n" * n


def chain(n):
    return "<p n-if='a'>a</p>" + "<p n-elif='b'>b</p>" * n + "<p n-else>c</p>"


def nesting(n):
    depth = max(1, min(n, 500))  # the parser refuses more than its nesting bound
    reps = max(1, n // depth)
    return ("<div>" * depth + "{{ x }}" + "</div>" * depth) * reps


def lines(n):
    return "text line\n" * n


def attributes(n):
    return "<div " + " ".join(f"a{i}='{i}'" for i in range(n)) + "></div>"


def long_text(n):
    return "word " * (4 * n)


def expressions(n):
    return "{{ a.b }}" * n


def mixed_siblings(n):
    # Control-flow tags between plain ones: each is a candidate for the n-fill grouping check.
    return "<div></div><n-if cond='a'>x</n-if>" * n


def condition_names(n):
    # One control-flow attribute naming many variables: each leaves its node's name list.
    return "<p n-if='f(" + ", ".join(f"v{i}" for i in range(n)) + ")'>x</p>"


def fragments(n):
    return "<n-card n-x='<p>{{ y }}</p>'></n-card>\n" * n


SHAPES = [siblings, chain, nesting, lines, attributes, long_text, expressions, fragments, mixed_siblings, condition_names]


def best_time(text, runs):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        tp.compile_template(tp.parse_template(text))
        best = min(best, time.perf_counter() - start)
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--n", type=int, default=20000)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    for shape in SHAPES:
        small, large = shape(args.n), shape(2 * args.n)
        t1, t2 = best_time(small, args.runs), best_time(large, args.runs)
        print(f"{shape.__name__:12s} n={args.n:6d} ({len(small.encode()):9d} B): {t1 * 1e3:8.2f} ms   "
              f"2n: {t2 * 1e3:8.2f} ms   2n/n time ratio {t2 / t1:5.2f}")


if __name__ == "__main__":
    main()
