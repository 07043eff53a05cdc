"""Template formatting speed: format_template against parse_template (the floor) on the same pages.

The pages come from the formatter corpus test's generator (layout, loops, conditionals, components with
fills, a form with long attribute lists, template and Python comments, script and style bodies, long
expressions), at about 3.4 KB each. Both sides run on the same machine in one run; the rates count pages.
It also times finish_embedded_format on the same pages, each body of a prepared plan answered with its own
dedented text, against format_template.

    PYTHONPATH=python /usr/bin/python3 bench/template_formatter_bench.py [--pages N] [--seconds S]
"""
import argparse
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

from test_template_formatter_corpus import page  # noqa: E402

from _timing import passes_for  # noqa: E402

from nuvra_core._native import template_formatter as tf  # noqa: E402
from nuvra_core._native import template_parser as tp  # noqa: E402


def rate(fn, pages, seconds):
    """Pages per second: best of three rounds, each running the whole corpus for about `seconds`/3."""
    best = 0.0
    for _ in range(3):
        passes, elapsed = passes_for(fn, pages, seconds / 3)
        best = max(best, len(pages) * passes / elapsed)
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--pages", type=int, default=100)
    ap.add_argument("--seconds", type=float, default=3.0)
    args, _ = ap.parse_known_args()  # scripts/bench may pass its build directory
    rng = random.Random(7)
    pages = [page(rng, sections=(5, 7)) for _ in range(args.pages)]
    for p in pages:  # every page must format (not be refused) before anything is timed
        tf.format_template(p)

    format_rate = rate(tf.format_template, pages, args.seconds)
    parse_rate = rate(tp.parse_template, pages, args.seconds)
    size = sum(len(p.encode()) for p in pages)
    print(f"corpus: {len(pages)} pages, {size} bytes ({size / len(pages) / 1024:.1f} KB per page)")
    print(f"format_template: {format_rate:10.0f} pages/s ({format_rate * size / len(pages) / 1e6:.2f} MB/s)")
    print(f"parse_template:  {parse_rate:10.0f} pages/s ({parse_rate * size / len(pages) / 1e6:.2f} MB/s)")
    print(f"ratio format/parse: {format_rate / parse_rate:.2f}x (parse takes {parse_rate / format_rate:.1f}x less time)")

    plans = [tf.prepare_embedded_format(p) for p in pages]
    answered = [(plan, [("formatted", plan.id, r[0], r[4], None, None) for r in plan.requests]) for plan in plans]
    finish_rate = rate(lambda a: tf.finish_embedded_format(*a), answered, args.seconds)
    bodies = sum(len(plan.requests) for plan in plans) / len(plans)
    print(f"finish_embedded_format: {finish_rate:10.0f} pages/s ({bodies:.1f} replies per page): "
          f"{1e3 / finish_rate:.3f} ms per page against {1e3 / format_rate:.3f} ms for format_template "
          f"({format_rate / finish_rate:.2f}x)")


if __name__ == "__main__":
    main()
