"""Template loading memory: peak resident memory of parse_template (+ compile_template) per template byte.

Each measurement runs in a fresh child interpreter: it builds a template of the requested size from the
realistic pages bench/template_bench.py generates (concatenated), resets the kernel's peak-RSS mark
(/proc/self/clear_refs), runs the work, and reports how far the peak rose above the resident size just
before. The same is done for a Jinja2 compile of the Jinja2 twin of the same pages, side by side. Sizes n
and 2n show whether memory stays linear (the 2n/n ratio of bytes per input byte should be near 1).

    PYTHONPATH=python /usr/bin/python3 bench/template_memory_bench.py [--mb 5 10] [--no-jinja]
"""
import argparse
import json
import os
import subprocess
import sys

CHILD = r"""
import json, os, random, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), "."))
import template_bench
from _memory import reset_peak, status
from nuvra_core._native import template_parser as tp

size, work = int(sys.argv[2]), sys.argv[3]
rng = random.Random(7)
ours, jinja, total = [], [], 0
while total < size:
    a, b = template_bench.page(rng)
    ours.append(a)
    jinja.append(b)
    total += len(a.encode())
text = "".join(ours) if work != "jinja" else "".join(jinja)
text.encode()  # the UTF-8 form the parser reads is cached on the str: part of the baseline
if work == "jinja":
    from jinja2 import Environment
    env = Environment()

base = reset_peak()
if work == "parse":
    result = tp.parse_template(text)
elif work == "compile":
    result = tp.compile_template(tp.parse_template(text))
else:
    result = env.compile(text, raw=True)
peak = status("VmHWM")
print(json.dumps({"bytes": len(text.encode()), "peak_above_base": peak - base}))
"""


def measure(size, work, runs):
    """Smallest peak over `runs` children: load from other processes cannot lower it, only noise raises it."""
    best = None
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "template_bench.py")
    for _ in range(runs):
        out = subprocess.run([sys.executable, "-c", CHILD, here, str(size), work],
                             check=True, capture_output=True, text=True, env=os.environ).stdout
        r = json.loads(out)
        if best is None or r["peak_above_base"] < best["peak_above_base"]:
            best = r
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--mb", type=float, nargs="+", default=[5, 10])
    ap.add_argument("--runs", type=int, default=2)
    ap.add_argument("--no-jinja", dest="jinja", action="store_false", help="skip Jinja2 (the slowest part)")
    args = ap.parse_args()
    works = [("parse", "parse_template"), ("compile", "parse_template + compile_template")]
    if args.jinja:
        works.append(("jinja", "Jinja2 Environment().compile(raw=True)"))
    per_byte = {}
    for work, label in works:
        for mb in args.mb:
            r = measure(int(mb * 1e6), work, args.runs)
            per_byte[work, mb] = r["peak_above_base"] / r["bytes"]
            print(f"{label:40s} {mb:5.1f} MB: peak {r['peak_above_base'] / 1e6:9.1f} MB above baseline, "
                  f"{per_byte[work, mb]:6.1f} B per input byte")
        if len(args.mb) >= 2:
            a, b = args.mb[0], args.mb[-1]
            print(f"{label:40s} per-byte ratio {b:g} MB / {a:g} MB: {per_byte[work, b] / per_byte[work, a]:.2f}")
    if args.jinja:
        for mb in args.mb:
            print(f"{mb:g} MB: Jinja2 / ours (parse+compile) peak ratio: "
                  f"{per_byte['jinja', mb] / per_byte['compile', mb]:.2f}")


if __name__ == "__main__":
    main()
