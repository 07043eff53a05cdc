"""One-line inputs of 1 to 8 MB on every road: time per MB at each size, and how it grows.

Each shape is one line, a unit repeated to the size, dense in the bytes the readers look for
("</", "<", "{{", "{#", quotes, "/*"). Template shapes: text, a run of "<", expressions,
comparisons, one long expression, template and HTML comments (also inside a paragraph),
attribute values (double-quoted, single-quoted, unquoted, one long value), raw-text bodies
(one long script, many scripts, style, textarea, title), pre bodies (text, and tags with
expressions); then the same constructs left open, which take the error paths: "{{" and "{#"
runs, an expression or string with no end, "<!--", "{#" or a quoted value with no end, a
start tag with no ">", script and style bodies (and a "/*") with no end tag, an unclosed
div, "<div>" and "</div>" runs, "</" runs. Each goes to format_template, parse_template,
compile_template (timed alone, on what parses), mark_html, and transform_html (plain, and
with end-name checks and tracking). Expression shapes for safe_eval stay within what it
accepts (flat lists, dicts, call arguments, implicit concatenation, a comparison chain, one
long f-string), plus unterminated strings and f-strings, an unclosed parenthesis and a
trailing operator.

The table gives ms per MB at each size, and the ratio largest/smallest: near 1 while the work
is linear. A shape whose smallest size costs more than --slow-ms per MB is run from 64 KB to 4
MB instead. Times are this process's CPU time, best of --runs (one run fewer for the sizes
above 1 MB on the slow scale). The allocator is told to keep the memory it takes from the
system (no mmap, no trim; --system-memory leaves it as it is): otherwise blocks past its mmap
threshold are faulted in anew on every call, a cost per MB that depends on the size and would
hide the work. Shapes that cost well under 1 ms per MB move with the memory system, not with
the work: transform_html builds results from 2 MB and 8 MB on in other ways (see
make_result_str), a step in ms/MB that stays flat past 8 MB. A ratio past 1.5 is worth a
second run, then a count of instructions (valgrind --tool=callgrind) at two sizes.

    PYTHONPATH=python /usr/bin/python3 bench/one_line_scaling_bench.py [--sizes 1024,2048,4096,8192]
        [--roads format,parse,...] [--shapes text,...] [--runs 3] [--system-memory]
"""
import argparse

from _timing import best_cpu_time, keep_allocator_memory
from nuvra_core._native import html_transform as ht
from nuvra_core._native import safe_eval as se
from nuvra_core._native import template_formatter as tf
from nuvra_core._native import template_parser as tp


def repeated(unit, head="", tail=""):
    """A shape: `unit` as many times as fits the size between `head` and `tail`."""
    return lambda size: head + unit * max(1, (size - len(head) - len(tail)) // len(unit)) + tail


TEMPLATE_SHAPES = [
    ("text", repeated("a < b <= c << d ; it's \"q\" /* c */ { x } ")),
    ("lt_run", repeated("<")),
    ("expressions", repeated("{{ '</' + \"<\" + a }} ")),
    ("comparisons", repeated("{{ a < b }}")),
    ("long_expression", repeated("a < b, '</', ", "{{ f(", ") }}")),
    ("template_comments", repeated("{# </ < {{ \" ' /* #}")),
    ("html_comments", repeated("<!-- </ < {{ \" ' /* -->")),
    ("paragraph_comments", repeated("<!-- </ --> {# \" #} y ", "<p>", "</p>")),
    ("attr_double", repeated("<a title=\"</ < {{ x }} ' /* \">x</a>")),
    ("attr_single", repeated("<a title='</ < \" /*'>x</a>")),
    ("attr_unquoted", repeated("<a title=x/*y{z>x</a>")),
    ("one_long_attr", repeated("</ < ' /* ", "<a title=\"", "\">x</a>")),
    ("script_body", repeated("if (a</b) { x = \"</\"; /* c */ } ", "<script>", "</script>")),
    ("scripts", repeated("<script>a</b;/* </ */</script>")),
    ("style_body", repeated("a { b: \"</\" } /* </ */ ", "<style>", "</style>")),
    ("textarea_body", repeated("</ < {{ x }} \" /* ", "<textarea>", "</textarea>")),
    ("title_body", repeated("</ < {{ x }} \" /* ", "<title>", "</title>")),
    ("pre_body", repeated("a < b \" ' /* { x } ", "<pre>", "</pre>")),
    ("pre_tags", repeated("<b>x</b> {{ y }} \" ", "<pre>", "</pre>")),
    # Left open: the error paths.
    ("open_expr_run", repeated("{{")),
    ("open_comment_run", repeated("{#")),
    ("open_expr", repeated(" a + ", "{{ ")),
    ("open_expr_string", repeated("x </ ", "{{ '")),
    ("open_html_comment", repeated("</ < {{ ", "<!--")),
    ("open_template_comment", repeated("</ < {{ ", "{#")),
    ("open_attr_value", repeated("</ < {{ ", "<a title=\"")),
    ("open_start_tag", repeated(" a=b", "<a")),
    ("open_script", repeated("a</b; /* ", "<script>")),
    ("open_script_comment", repeated("a</b; ", "<script>/*")),
    ("open_style", repeated("a</b; /* ", "<style>")),
    ("open_div", repeated("x</b ", "<div>")),
    ("start_tag_run", repeated("<div>")),
    ("end_tag_run", repeated("</div>")),
    ("end_open_run", repeated("</")),
]

EXPRESSION_SHAPES = [
    ("list", repeated("'</', \"<\", '/* x */', ", "[", "]")),
    ("dict", repeated("'{</': '}{', ", "{", "}")),
    ("call_comparisons", repeated("a < b, ", "f(", ")")),
    ("concatenation", repeated("'</' \"<\" '/*' ")),
    ("comparison_chain", repeated("a < b < ", "", "c")),
    ("fstring", repeated("{a}</ {{ }} /* ", "f'", "'")),
    ("open_string", repeated("x</ ", "'")),
    ("open_fstring", repeated("{a}</", "f'")),
    ("open_paren", repeated("a + ", "(")),
    ("trailing_operator", repeated("a < ", "", "<")),
]


def compile_parsed(text):
    """compile_template alone: the parse is done before the clock starts."""
    try:
        tree = tp.parse_template(text)
    except SyntaxError:
        return None
    return lambda: tp.compile_template(tree)


ROADS = [
    ("format", TEMPLATE_SHAPES, tf.format_template),
    ("parse", TEMPLATE_SHAPES, tp.parse_template),
    ("compile", TEMPLATE_SHAPES, None),
    ("mark_html", TEMPLATE_SHAPES, lambda t: ht.mark_html(t, ["data-a"], "n-id")),
    ("transform_html", TEMPLATE_SHAPES, lambda t: ht.transform_html(t, ["data-a"], ["data-b"])),
    ("transform_html_checked", TEMPLATE_SHAPES,
     lambda t: ht.transform_html(t, ["data-a"], ["data-b"], check_end_names=True,
                                 track_added_attributes_for_tags_with_this_attribute="id")),
    ("safe_eval", EXPRESSION_SHAPES, se.safe_eval),
]


def outcome(call):
    try:
        call()
        return "ok"
    except Exception as e:  # the error paths are part of what is measured
        return type(e).__name__


def measure(road, fn, shape, sizes_kb, runs, slow=False):
    """[(kb, ms per MB)] and the outcome at the smallest size; None when the road does not apply.
    On the slow scale, sizes above 1 MB get one run fewer (at least one)."""
    rows, result = [], None
    for kb in sizes_kb:
        text = shape(kb * 1024)
        call = compile_parsed(text) if road == "compile" else (lambda t=text: fn(t))
        if call is None:
            return None, None
        seconds, res = best_cpu_time(lambda: outcome(call), max(1, runs - 1) if slow and kb > 1024 else runs)
        result = result or res
        rows.append((kb, seconds * 1e3 * 1024 / kb))
    return rows, result


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sizes", default="1024,2048,4096,8192", help="sizes in KB")
    ap.add_argument("--slow-sizes", default="64,256,1024,4096", help="sizes in KB for slow shapes")
    ap.add_argument("--slow-ms", type=float, default=400.0, help="ms per MB past which a shape is slow")
    ap.add_argument("--roads", default="", help="comma-separated road names (default: all)")
    ap.add_argument("--shapes", default="", help="comma-separated shape names (default: all)")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--system-memory", action="store_true", help="leave the allocator's use of system memory as it is")
    args, _ = ap.parse_known_args()  # scripts/bench may pass its build directory
    kept = not args.system_memory and keep_allocator_memory()
    print("allocator keeps its memory" if kept else "allocator returns memory to the system", flush=True)
    roads = set(filter(None, args.roads.split(",")))
    shapes = set(filter(None, args.shapes.split(",")))
    sizes = [int(k) for k in args.sizes.split(",")]
    slow_sizes = [int(k) for k in args.slow_sizes.split(",")]
    for road, table, fn in ROADS:
        if roads and road not in roads:
            continue
        for name, shape in table:
            if shapes and name not in shapes:
                continue
            probe, _ = measure(road, fn, shape, sizes[:1], 1)
            if probe is None:
                print(f"{road:22s} {name:21s} does not parse", flush=True)
                continue
            slow = probe[0][1] > args.slow_ms
            rows, result = measure(road, fn, shape, slow_sizes if slow else sizes, args.runs, slow)
            cells = "  ".join(f"{kb // 1024 if kb >= 1024 else kb}{'M' if kb >= 1024 else 'K'} {ms:8.1f}"
                              for kb, ms in rows)
            ratio = rows[-1][1] / rows[0][1] if rows[0][1] > 0 else float("nan")
            print(f"{road:22s} {name:21s} {result:18s} ms/MB  {cells}   largest/smallest {ratio:5.2f}",
                  flush=True)


if __name__ == "__main__":
    main()
