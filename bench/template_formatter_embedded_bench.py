"""Embedded formatting on one long line: prepare_embedded_format and finish_embedded_format, time per MB.

Each shape is a script or style body written as one line, one unit many times over: the body of the
page prepared, and a reply to a page with a short body finished. Sizes are those of the body and of
the reply; the last column is the time per MB at the largest size over that at the smallest, near 1
when the time is linear. The shapes are dense in what the scan of a body or a reply reads: "</" (HTML
in a string, a minified bundle), divisions (each of which looks for a quote later on its line),
end-tag prefixes, "<!--", quotes, comments, regular expressions, template literals and template
comments. Times are this process's CPU time, best of several runs. The allocator is told to keep the memory it takes
from the system (no mmap, no trim), so a run at 4 MB, whose position tables run to tens of MB, does
not pay again for fresh pages each time, which costs a lot on some virtual machines and would hide
how the scans grow; --system-memory leaves the allocator as it is.

    PYTHONPATH=python /usr/bin/python3 bench/template_formatter_embedded_bench.py [--sizes 64,256,1024,4096] [--shapes a,b]
"""
import argparse

from _timing import best_cpu_time, keep_allocator_memory
from nuvra_core._native import template_formatter as tf

SHAPES = [
    ("script_end_tag_starts", "script", "a </ b,"),
    ("style_end_tag_starts", "style", "a </ b;"),
    ("script_divisions", "script", "a/b;"),
    ("script_member_divisions", "script", "a./b"),
    ("script_end_tag_prefixes", "script", "x</scrip "),
    ("script_comment_opens", "script", "a <!-- b,"),
    ("script_quotes", "script", "'a',"),
    ("script_block_comments", "script", "/*a*/"),
    ("script_regexes", "script", "(/a/g,"),
    ("script_substitutions", "script", "`${a/b}"),
    ("script_template_comments", "script", "{# c #}"),  # held back; a reply of them is refused
    ("style_quotes", "style", '"a";'),
    ("style_block_comments", "style", "/*a*/"),
]


def page(tag, body):
    return f"<div>\n<{tag}>\n{body}\n</{tag}>\n</div>\n"


def one_line(unit, size):
    return "f(" + unit * max(1, size // len(unit)) + "c);"


def prepare(source):
    return lambda: tf.prepare_embedded_format(source)


def finish(tag, reply):
    plan = tf.prepare_embedded_format(page(tag, "f(x);"))
    results = [("formatted", plan.id, plan.requests[0][0], reply, None, None)]

    def run():
        try:
            tf.finish_embedded_format(plan, results)
        except tf.TemplateFormatError:  # a refused reply is timed up to its refusal
            pass

    return run


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sizes", default="64,256,1024,4096", help="body and reply sizes in KB")
    ap.add_argument("--shapes", default="", help="comma-separated shape names (default: all)")
    ap.add_argument("--runs", type=int, default=3, help="runs per size")
    ap.add_argument("--system-memory", action="store_true", help="leave the allocator's use of system memory as it is")
    args, _ = ap.parse_known_args()  # scripts/bench may pass its build directory
    kept = not args.system_memory and keep_allocator_memory()
    print("allocator keeps its memory" if kept else "allocator returns memory to the system", flush=True)
    sizes = [int(k) * 1024 for k in args.sizes.split(",")]
    wanted = set(filter(None, args.shapes.split(",")))
    for name, tag, unit in SHAPES:
        if wanted and name not in wanted:
            continue
        for call in ("prepare", "finish"):
            per_mb = []
            for size in sizes:
                body = one_line(unit, size)
                fn = prepare(page(tag, body)) if call == "prepare" else finish(tag, body)
                per_mb.append(best_cpu_time(fn, args.runs)[0] / (len(body) / (1 << 20)))
            cells = "  ".join(f"{s // 1024:5d} KB {t * 1e3:9.1f} ms/MB" for s, t in zip(sizes, per_mb))
            print(f"{call:7s} {name:24s} {cells}   largest/smallest {per_mb[-1] / per_mb[0]:5.2f}", flush=True)


if __name__ == "__main__":
    main()
