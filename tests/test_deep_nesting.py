"""Every entry point on the deepest input it accepts, in a thread with a 1 MB stack, as many
servers' worker threads have: each kind of nesting at its bound must end in a result or in
the entry point's own clear error, never in an exhausted stack.

The cases run in one child interpreter, so that a crash fails the test rather than ending
pytest; the child names each case before it runs it. In a sanitizer build (the child sees
the runtime in its own maps) frames are several times larger, and the cases run in the
main thread instead. Where a bound is the parser's own it is written here and checked by
one level more; where it follows from another step (the formatter's wrapper, a catalog's
compiled form) the deepest accepted input is searched for first, in a thread with room."""
import json
import os
import pathlib
import subprocess
import sys
import threading

from nuvra_core import _native

TEMPLATE_DEPTH = 512  # elements open at once
FLUENT_DEPTH = 100    # placeables and calls nested in a Fluent source
JSON_DEPTH = 127      # arrays and objects nested in a JSON text


def nest(n, inner, open_tag="<div>", close_tag="</div>"):
    return open_tag * n + inner + close_tag * n


def numbered(n, inner, make_open, close_tag):
    return "".join(make_open(i) for i in range(n)) + inner + close_tag * n


def alternating_fstrings(n, inner):
    opens = ["f'{", 'f"{']
    closes = ["}'", '}"']
    return "".join(opens[i % 2] for i in range(n)) + inner + "".join(closes[i % 2] for i in reversed(range(n)))


# Python expressions: each shape as a function of its depth. Chains and operators are
# bounded by the parser's tree depth, brackets by CPython's 200.
EXPRESSIONS = {
    "operators": lambda n: "a" + " - a" * n,
    "power": lambda n: "a ** " * n + "a",
    "attributes": lambda n: "a" + ".b" * n,
    "calls": lambda n: "f" + "()" * n,
    "subscripts": lambda n: "a" + "[0]" * n,
    "unary": lambda n: "-" * n + "a",
    "not": lambda n: "not " * n + "a",
    "conditionals": lambda n: "a if b else " * n + "c",
    "lambdas": lambda n: "lambda: " * n + "a",
    "lambda defaults": lambda n: "lambda a=" * n + "1" + ": 0" * n,
    "parentheses": lambda n: "(" * n + "a" + ")" * n,
    "lists": lambda n: "[" * n + "a" + "]" * n,
    "dicts": lambda n: "{1: " * n + "a" + "}" * n,
    "call arguments": lambda n: "f(" * n + "a" + ")" * n,
    "keyword arguments": lambda n: "f(x=" * n + "a" + ")" * n,
    "subscript indexes": lambda n: "a[" * n + "b" + "]" * n,
    "slices": lambda n: "a[" + "b[" * (n - 1) + "1:2" + "]" * n,
    "comprehensions": lambda n: "[x for x in " * n + "a" + "]" * n,
    "walrus": lambda n: "(a := " * n + "1" + ")" * n,
    "f-strings": lambda n: alternating_fstrings(n, "a"),
    "string concatenation": lambda n: "'a' " * n,
}
# Brackets around a chain: the deepest mixtures of the two kinds of bound.
BRACKETS = {
    "call arguments": ("f(", ")"),
    "comprehensions": ("[x for x in ", "]"),
    "lambdas": ("(lambda: ", ")"),
    "subscript indexes": ("a[", "]"),
    "keyword arguments": ("f(x=", ")"),
    "lambda defaults": ("lambda a=", ": 0"),
}
CHAINS = ["attributes", "calls", "unary", "conditionals", "lambda defaults"]

JAVASCRIPT = {
    "parentheses": ("expression", lambda n: "(" * n + "a" + ")" * n),
    "arrays": ("expression", lambda n: "[" * n + "a" + "]" * n),
    "objects": ("expression", lambda n: "{a: " * n + "1" + "}" * n),
    "arrow functions": ("expression", lambda n: "() => " * n + "a"),
    "arrow bodies": ("expression", lambda n: "() => { " * n + "a" + " }" * n),
    "members": ("expression", lambda n: "a" + ".b" * n),
    "calls": ("expression", lambda n: "f" + "()" * n),
    "call arguments": ("expression", lambda n: "f(" * n + "a" + ")" * n),
    "operators": ("expression", lambda n: "a" + " - a" * n),
    "unary": ("expression", lambda n: "!" * n + "a"),
    "conditionals": ("expression", lambda n: "a ? b : " * n + "c"),
    "assignments": ("expression", lambda n: "a = " * n + "b"),
    "template literals": ("expression", lambda n: "`${" * n + "a" + "}`" * n),
    "new": ("expression", lambda n: "new " * n + "X"),
    "patterns": ("expression", lambda n: "({a: " + "{a: " * n + "x" + "}" * n + "}) => x"),
    "blocks": ("statement", lambda n: "{" * n + "a" + "}" * n),
    "ifs": ("statement", lambda n: "if (a) " * n + "b"),
    "loops": ("statement", lambda n: "for (;;) " * n + "a"),
    "functions": ("statement", lambda n: "function f() { " * n + "a" + " }" * n),
    "classes": ("statement", lambda n: "class A { m() { " * n + "a" + " } }" * n),
    "try": ("statement", lambda n: "try { " * n + "a" + " } finally {}" * n),
    "components": ("component", lambda n: "$component(({ scope }) => { scope.a = [" * n + "] })" * n),
    "component scope writes": ("scope writes", lambda n: "$component(({ scope }) => { " + "{" * n + "scope.a = 1"
                               + "}" * n + " })"),
}


def catalog_request(source, exports):
    return json.dumps({
        "schema_version": 1, "active_locales": ["en"],
        "packages": [{"name": "app", "source_locale": "en", "exports": exports}],
        "formats": {"number": {"plain": {}}},
        "catalogs": [{"path": "app/en.ftl", "package": "app", "layer": "base", "locale": "en", "precedence": 0,
                      "source": source}],
    })


def placeables(n, inner):
    return "{ " * n + inner + " }" * n


# Fluent sources: each as a function of how deep its placeables nest; a reference chain as
# long as references may nest runs through each level.
CATALOGS = {
    "placeables": lambda n: "# @param {str} $x\nm0 = " + placeables(n, "$x") + "\n",
    "selects": lambda n: "# @param {int} $n\nm0 = " + "{ $n ->\n *[other] " * n + "v" + "\n}" * n + "\n",
    "message references": lambda n: "".join(f"m{i} = {placeables(n, f'm{i + 1}')}\n" for i in range(99)) + "m99 = end\n",
    "term references": lambda n: "m0 = { -t0 }\n" + "".join(f"-t{i} = {placeables(n, f'-t{i + 1}')}\n" for i in range(98))
    + "-t98 = end\n",
    "attribute references": lambda n: "".join(f"m{i} = x\n    .a = {placeables(n, f'm{i + 1}.a')}\n" for i in range(99))
    + "m99 = x\n    .a = end\n",
}


# ---------------------------------------------------------------------------------------
# The child: builds the cases, runs each in the small thread, reports each on its own line.

def _in_thread(stack_size, fn):
    out = []

    def run():
        try:
            out.append(("ok", fn()))
        except BaseException as e:  # noqa: B902 - reported, not swallowed
            out.append(("error", e))

    old = threading.stack_size(stack_size)
    try:
        t = threading.Thread(target=run)
        t.start()
        t.join()
    finally:
        threading.stack_size(old)
    return out[0]


def _roomy(fn):
    status, value = _in_thread(256 << 20, fn)
    if status == "error":
        raise value
    return value


def _accepts(call):
    try:
        call()
        return True
    except (SyntaxError, ValueError):
        return False


def _deepest(accepts, limit):
    """The largest n <= limit with accepts(n), for an accepts that holds up to some n."""
    lo, hi = 0, limit + 1
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if _roomy(lambda: accepts(mid)):
            lo = mid
        else:
            hi = mid
    return lo


def _cases():
    from nuvra_core._native import html_transform as ht
    from nuvra_core._native import i18n
    from nuvra_core._native import safe_eval as se
    from nuvra_core._native import template_formatter as tf
    from nuvra_core._native import template_parser as tp

    def refused(error_type, prefix):
        def check(status, value):
            assert status == "error" and isinstance(value, error_type) and str(value).startswith(prefix), (status, value)
        return check

    def accepted(status, value):
        assert status == "ok", value

    def template_roundtrip(source, with_repr=False):
        # A repr lists every node's used variables, which nodes share with what they hold:
        # its size grows with the square of the nesting, so it is compared only where
        # nodes use none.
        def run():
            t = tp.parse_template(source)
            copy = tp.Template(t.elements, t.comments, t.used_variables, t.slots)
            assert copy == t
            if with_repr:
                assert repr(copy) == repr(t)
            return tp.compile_template(t)
        return run

    def format_both(source):
        def run():
            formatted = tf.format_template(source)
            plan = tf.prepare_embedded_format(source)
            replies = [("unchanged", plan.id, r[0], None, None, None) for r in plan.requests]
            assert tf.finish_embedded_format(plan, replies)[0] == formatted
            return formatted
        return run

    cases = []
    add = lambda name, fn, check=accepted: cases.append((name, fn, check))
    T = TEMPLATE_DEPTH

    # Elements of every kind, as deep as the parser lets them nest: each as a function of
    # the elements open at once.
    elements = {
        "div": lambda n: nest(n, "x"),
        "n-if tag": lambda n: nest(n, "x", '<n-if cond="a">', "</n-if>"),
        "n-for tag": lambda n: numbered(n, "x", lambda i: f'<n-for each="x{i} in y">', "</n-for>"),
        "n-if attribute": lambda n: nest(n, "x", '<p n-if="a">', "</p>"),
        "n-for attribute": lambda n: numbered(n, "x", lambda i: f'<li n-for="x{i} in y">', "</li>"),
        "component": lambda n: nest(n, "x", "<n-card>", "</n-card>"),
        "fill": lambda n: nest(n // 2, "x" if n % 2 == 0 else "<i>x</i>", '<n-card><n-fill name="a">',
                               "</n-fill></n-card>"),
        "slot": lambda n: numbered(n, "x", lambda i: f'<n-slot name="s{i}">', "</n-slot>"),
        "n-element": lambda n: nest(n, "x", '<n-element is="div">', "</n-element>"),
        "else chain": lambda n: nest(n, "x", '<p n-if="a">x</p><p n-else>', "</p>"),
    }
    for kind, make in elements.items():
        source = make(T)
        add(f"parse_template: {kind} one level deeper", lambda s=make(T + 1): tp.parse_template(s),
            refused(SyntaxError, "Parse error:"))

        def compiled(status, value):
            # Nested control flow or components become nested calls, which Python takes
            # only so deep: that refusal is fine, a crash is not.
            assert status == "ok" or (isinstance(value, ValueError) and "would nest brackets" in str(value)), value
        add(f"parse, copy and compile: {kind}", template_roundtrip(source, kind in ("div", "component", "n-element")),
            compiled)
        add(f"format_template: {kind}", format_both(source))

    # Templates in attribute values nest three documents deep (single, then double quotes).
    level2 = nest(T - 1, "x", "<b>", "</b>")
    level1 = nest(T - 1, '<i n-b="<>' + level2 + '</>">x</i>', "<p>", "</p>")
    fragments = nest(T - 1, "<span n-a='<>" + level1 + "</>'>y</span>")
    add("parse, copy and compile: fragments", template_roundtrip(fragments, True))
    add("format_template: fragments", format_both(fragments))

    def script_in_deepest_element():
        plan = tf.prepare_embedded_format(nest(T - 1, "<script>f(1)</script>"))
        replies = [("formatted", plan.id, r[0], "f(1);\n", "js", None) for r in plan.requests]
        return tf.finish_embedded_format(plan, replies)
    add("finish_embedded_format: a script in the deepest element", script_in_deepest_element)

    # Braces inside an expression: the grammar's own bound.
    braces = _deepest(lambda n: _accepts(lambda: tp.parse_template("{{ " + "{" * n + "}" * n + " }}")), 1000)
    add("parse_template: braces", lambda: tp.parse_template(nest(T, "{{ " + "{" * braces + "}" * braces + " }}")))
    add("format_template: braces", lambda: tf.format_template(nest(T, "{{ " + "{" * braces + "}" * braces + " }}")))

    # Python expressions, each at the deepest each entry point accepts, inside the deepest
    # elements.
    for shape, make in EXPRESSIONS.items():
        n = _deepest(lambda k: _accepts(lambda: tp.parse_template("{{ " + make(k) + " }}")), 5000)
        assert n > 0, shape
        add(f"parse and compile: {shape} x{n}", template_roundtrip(nest(T, "{{ " + make(n) + " }}")))
        if shape != "string concatenation":
            add(f"parse_template: {shape} one deeper", lambda s="{{ " + make(n + 1) + " }}": tp.parse_template(s),
                refused(SyntaxError, "Parse error:"))
        n = _deepest(lambda k: _accepts(lambda: se.safe_eval(make(k))), 5000)
        add(f"safe_eval: {shape} x{n}", lambda s=make(n): compile(se.safe_eval(s), "<rewritten>", "eval"))
        n = _deepest(lambda k: _accepts(lambda: tf.format_template("{{ " + make(k) + " }}")), 5000)
        add(f"format_template: {shape} x{n}", lambda s=make(n): tf.format_template(nest(T, "{{ " + s + " }}")))
    for outer, (open_, close) in BRACKETS.items():
        around = lambda k, inner: open_ * k + inner + close * k
        depth = _deepest(lambda k: _accepts(lambda: tf.format_template("{{ " + around(k, "a") + " }}")), 400)
        # safe_eval's rewrite adds brackets of its own around some links.
        eval_depth = _deepest(lambda k: _accepts(lambda: se.safe_eval(around(k, "a"))), 400)
        for chain in CHAINS:
            make = EXPRESSIONS[chain]
            n = _deepest(lambda k: _accepts(lambda: tf.format_template("{{ " + around(depth, make(k)) + " }}")), 1000)
            if n == 0:
                continue
            add(f"format_template: {chain} x{n} in {outer} x{depth}",
                lambda s=around(depth, make(n)): tf.format_template(nest(T, "{{ " + s + " }}")))
            n = _deepest(lambda k: _accepts(lambda: se.safe_eval(around(eval_depth, make(k)))), 1000)
            if n > 0:
                add(f"safe_eval: {chain} x{n} in {outer} x{eval_depth}",
                    lambda s=around(eval_depth, make(n)): se.safe_eval(s))
    deep = EXPRESSIONS["attributes"](_deepest(lambda k: _accepts(
        lambda: tf.format_template('<p n-if="' + EXPRESSIONS["attributes"](k) + '"></p>')), 2000))
    add("format_template: attribute expression", lambda: tf.format_template(nest(T - 1, f'<p n-if="{deep}"></p>')))
    deep = EXPRESSIONS["attributes"](_deepest(lambda k: _accepts(
        lambda: tf.format_template('<p n-for="x in ' + EXPRESSIONS["attributes"](k) + '"></p>')), 2000))
    add("format_template: n-for clause", lambda: tf.format_template(nest(T - 1, f'<p n-for="x in {deep}"></p>')))

    # Browser analysis.
    def analyze(mode, source):
        if mode == "component":
            return tp.analyze_component_source(source)[0]
        if mode == "scope writes":
            return len(tp.analyze_component_scope_writes(source)) > 0
        return tp.analyze_browser_source(source, mode)[0]
    for shape, (mode, make) in JAVASCRIPT.items():
        n = _deepest(lambda k: analyze(mode, make(k)), 2000)
        assert n > 0, shape
        add(f"browser analysis: {shape} x{n}", lambda m=mode, s=make(n): analyze(m, s))

    # Catalogs: compiled, resolved, analysed, at the deepest nesting a compile takes.
    for shape, make in CATALOGS.items():
        n = _deepest(lambda k: _accepts(lambda: i18n.CatalogCompiler().compile(catalog_request(make(k), ["m0"]))),
                     FLUENT_DEPTH)
        assert n > 0, shape

        def run(source=make(n), attribute="a" if "attribute" in shape else None):
            catalog = i18n.CatalogCompiler().compile(catalog_request(source, ["m0"]))
            args = json.dumps({"x": ["str", "v"]} if "$x" in source else {"n": ["int", "1"]} if "$n" in source else {})
            for call in (catalog.format, catalog.resolve_json):
                try:
                    call("en", "m0", args, attribute)
                except i18n.I18nCompileError:
                    pass  # more placeables than a message may expand: a refusal of its own
            catalog.resolve_rich_json("en", "m0", args, "[]", attribute)
            catalog.browser_artifact_json("en", "{}")
            return i18n.CatalogCompiler().analyze_source("app/en.ftl", source)

        def check(status, value):
            assert status == "ok" or isinstance(value, i18n.I18nCompileError), value
        add(f"catalog: {shape} x{n}", run, check)
    for shape in ("placeables", "selects"):
        source = CATALOGS[shape](FLUENT_DEPTH)
        add(f"analyze_source: {shape} x{FLUENT_DEPTH}", lambda s=source: i18n.CatalogCompiler().analyze_source("a.ftl", s))
    def calls(n):  # the placeable around the calls counts as one level
        return "m = { " + "NUMBER(" * (n - 1) + "$x" + ")" * (n - 1) + " }\n"
    add("analyze_source: function calls", lambda: i18n.CatalogCompiler().analyze_source("a.ftl", calls(FLUENT_DEPTH)))
    add("analyze_source: function calls one deeper",
        lambda: i18n.CatalogCompiler().analyze_source("a.ftl", calls(FLUENT_DEPTH + 1)),
        refused(i18n.I18nCompileError, "Placeables and calls are nested more than"))
    catalog = i18n.CatalogCompiler().compile(catalog_request("m0 = x\n", ["m0"]))
    add("format: arguments nested too deep", lambda: catalog.format("en", "m0", '{"a": ' + "[" * 100000 + "]" * 100000 + "}"),
        refused(i18n.I18nCompileError, ""))
    add("compile: request nested as deep as it may be",
        lambda: i18n.CatalogCompiler().compile(catalog_request("m0 = x\n", ["m0"]).replace(
            '"formats": {"number": {"plain": {}}}', '"formats": {"number": {"plain": {}}}, "fallbacks": ' +
            "{" * JSON_DEPTH + "}" * JSON_DEPTH)),
        lambda status, value: None)

    # HTML transform walks with counters, not recursion.
    html = nest(100000, "x")
    add("transform_html", lambda: ht.transform_html(html, ["a"], ["b"]))
    add("mark_html", lambda: ht.mark_html(html, ["a"], "n-id"))
    return cases


def child_main():
    in_sanitizer = "libasan" in pathlib.Path("/proc/self/maps").read_text()
    cases = _roomy(_cases)
    for name, fn, check in cases:
        print("run", name, flush=True)
        if in_sanitizer:
            try:
                result = ("ok", fn())
            except BaseException as e:  # noqa: B902
                result = ("error", e)
        else:
            result = _in_thread(1 << 20, fn)
        try:
            check(*result)
        except AssertionError as e:
            print("FAIL", name, "--", repr(e)[:300], flush=True)
    print("done", len(cases), flush=True)


def test_deepest_inputs_fit_a_one_megabyte_thread():
    package_root = pathlib.Path(_native.__file__).resolve().parent.parent
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(package_root), str(pathlib.Path(__file__).parent)]))
    proc = subprocess.run([sys.executable, "-c", "import test_deep_nesting as t; t.child_main()"],
                          env=env, capture_output=True, text=True)
    lines = proc.stdout.splitlines()
    started = [line[4:] for line in lines if line.startswith("run ")]
    failures = [line for line in lines if line.startswith("FAIL ")]
    assert proc.returncode == 0 and lines and lines[-1].startswith("done"), (
        f"the child ended with {proc.returncode} in case {started[-1] if started else None!r}\n{proc.stderr[-3000:]}")
    assert not failures, "\n".join(failures)
    assert len(started) > 100
