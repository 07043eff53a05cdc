"""Template formatting on long inline runs: format_template time and output size at n and 2n bytes.

A time ratio near 2 means linear time; the output size is shown against the input size. Shapes: a
paragraph line of text and links, the same with an expression in each link, expressions in a row (sums
and calls), conditional and loop elements in a row, expression attributes in a row, nested conditionals
(400 deep, repeated), wide start tags in a paragraph, start tags that each fit only where the one
before them is wrapped, and the many lines of a body kept as written, each to be re-indented. Each
size is formatted whole, on one line where the shape is one line. Times are this process's CPU
time, best of several runs at the smaller sizes, so load from other processes matters little.
Then finish_embedded_format on pages of script and style bodies (on lines of their own, and inline
with a start tag after each), every body of the prepared plan answered with its own dedented text.

    PYTHONPATH=python /usr/bin/python3 bench/template_formatter_scaling_bench.py [--sizes 10,100,1000] [--runs 3]
"""
import argparse

from _timing import best_cpu_time
from nuvra_core._native import template_formatter as tf


def repeated(head, unit, tail):
    """A shape: `unit` as many times as fits the size between `head` and `tail`."""
    return lambda size: head + unit * max(1, (size - len(head) - len(tail)) // len(unit)) + tail


def nested(size):
    block = "<div n-if='x'>" * 400 + "y" + "</div>" * 400 + "\n"
    return block * max(1, size // len(block))


SHAPES = [
    ("paragraph", repeated("<p>", 'Lorem ipsum dolor <a href="/x">link</a> sit amet. ', "</p>\n")),
    ("paragraph_expressions",
     repeated("<p>", 'Lorem ipsum dolor <a href="/x">{{ value.name }}</a> sit amet. ', "</p>\n")),
    ("sums", repeated("", "{{ a + b }}", "")),
    ("calls", repeated("", "{{ f(a, b) }}", "")),
    ("conditionals", repeated("", "<div n-if='x'>y</div>", "")),
    ("attributes", repeated("", "<a n-href='x'>l</a>", "")),
    ("loops", repeated("", "<div n-for='x in items'>z</div>", "")),
    ("nested", nested),
    ("wide_tags", repeated("<p>", '<b class="badge" title="' + "t" * 60 + '">x</b> ', "</p>\n")),
    ("fitting_tags", repeated("<p>", '<a href="/docs/install.html" class="internal">notes</a> and ', "</p>\n")),
    ("kept_lines", repeated("<div>\n<span>", "\n        <b>x</b> some text", "\n</span>\n</div>\n")),
]


EMBEDDED_SHAPES = [
    ("script_bodies", repeated("<div>\n", "  <script>\n    var a = 1;\n    f(a);\n  </script>\n", "</div>\n")),
    ("inline_style_bodies",
     repeated("<p>", '<style>a { color: red }</style><code class="c">x</code> ', "</p>\n")),
]


def best_time(text, runs, fn=tf.format_template):
    return best_cpu_time(lambda: fn(text), runs)


def answered(text):
    """The plan of `text` with every request answered by its own dedented text."""
    plan = tf.prepare_embedded_format(text)
    return plan, [("formatted", plan.id, r[0], r[4], None, None) for r in plan.requests]


def finish(plan_and_replies):
    return tf.finish_embedded_format(*plan_and_replies)[0]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sizes", default="10,100,1000", help="smaller sizes in KB; each is also run at twice the size")
    ap.add_argument("--runs", type=int, default=3, help="runs per size below 500 KB (one above)")
    args, _ = ap.parse_known_args()  # scripts/bench may pass its build directory
    for name, shape in SHAPES:
        for kb in (int(k) for k in args.sizes.split(",")):
            small, large = shape(kb * 1000), shape(2 * kb * 1000)
            runs = args.runs if kb < 500 else 1
            (t1, o1), (t2, o2) = best_time(small, runs), best_time(large, runs)
            print(f"{name:22s} n={len(small):8d} B: {t1 * 1e3:9.1f} ms out {len(o1) / len(small):4.2f}x   "
                  f"2n: {t2 * 1e3:9.1f} ms out {len(o2) / len(large):4.2f}x   2n/n time ratio {t2 / t1:5.2f}",
                  flush=True)
    for name, shape in EMBEDDED_SHAPES:
        for kb in (int(k) for k in args.sizes.split(",")):
            small, large = shape(kb * 1000), shape(2 * kb * 1000)
            runs = args.runs if kb < 500 else 1
            (f1, _), (f2, _) = best_time(small, runs), best_time(large, runs)
            (t1, o1), (t2, o2) = best_time(answered(small), runs, finish), best_time(answered(large), runs, finish)
            print(f"finish {name:19s} n={len(small):8d} B: {t1 * 1e3:9.1f} ms ({t1 / f1:4.2f}x format) out "
                  f"{len(o1) / len(small):4.2f}x   2n: {t2 * 1e3:9.1f} ms ({t2 / f2:4.2f}x format)   "
                  f"2n/n time ratio {t2 / t1:5.2f}", flush=True)


if __name__ == "__main__":
    main()
