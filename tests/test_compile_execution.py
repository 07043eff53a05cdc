"""Generated template code runs: CPython compiles it and generate_template() makes the expected runtime calls.

Stub runtime classes check the shape of every call (argument types, ranges inside the source and pointing at
the construct they name) and record it. Fixture templates compare their recording with a golden JSON file;
generated templates compare it with the calls that their generator predicts.

Regenerate the golden files after an intended change with
    PYTHONPATH=python python3 tests/test_compile_execution.py --regen
and review the diff.
"""
import json
import pathlib
import sys
import unicodedata

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

from nuvra_core._native import template_parser as tp

FIXTURES = pathlib.Path(__file__).resolve().parent / "data" / "templates"
ATTR_CALLS = ("StaticHtmlAttr", "ExprHtmlAttr", "TemplateHtmlAttr")


class Source(str):
    """The template-source value the runtime supplies as `source`; calls must pass this very object."""


class Call:
    __slots__ = ("name", "args")

    def __init__(self, name, args):
        self.name, self.args = name, args

    def __repr__(self):
        return f"{self.name}{self.args!r}"


class Runtime:
    """Stub runtime classes bound to one template source; each checks its arguments and records the call."""

    def __init__(self, text):
        self.source = Source(text)
        self.raw = text.encode()

    def check_range(self, r, starts=b"", ends=b""):
        assert type(r) is tuple and len(r) == 2 and all(type(i) is int for i in r), r
        assert 0 <= r[0] <= r[1] <= len(self.raw), r
        piece = self.raw[r[0]:r[1]]
        assert piece.startswith(starts) and piece.endswith(ends), (piece, starts, ends)
        return piece

    @staticmethod
    def check_names(names):
        assert type(names) is tuple and all(type(n) is str and n for n in names), names

    def check_attr(self, a):
        assert isinstance(a, Call) and a.name in ATTR_CALLS, a
        r, rng, key, value, names = a.args[0], a.args[1], a.args[2], a.args[3], a.args[4]
        assert r is self.source and len(a.args) == 5 and type(key) is str
        # The wrapper keys of control-flow attributes are renamed; everything else starts with its key.
        written = {"cond": (b"n-if", b"n-elif", b"cond"), "each": (b"n-for", b"each")}.get(key, (key.encode(),))
        piece = self.check_range(rng)
        assert piece.startswith(written), (piece, key)
        assert value is True or type(value) is str or (isinstance(value, Call) and value.name == "FillDataBinding")
        self.check_names(names)

    def check_body(self, body):
        assert type(body) is list
        for item in body:
            assert type(item) is str or isinstance(item, Call), item

    def make(self, name):
        def call(*args):
            self.check(name, args)
            return Call(name, args)
        return call

    def check(self, name, args):
        if name in ATTR_CALLS:
            return self.check_attr(Call(name, args))
        if name == "FillDataBinding":
            fields, rest = args
            assert type(fields) is tuple and type(rest) is str
            assert all(type(f) is tuple and len(f) == 2 and all(type(n) is str for n in f) for f in fields)
            return
        if name == "ElementKeyNode":
            (attr,) = args
            self.check_attr(attr)
            assert attr.name == "ExprHtmlAttr" and attr.args[2] == "#n-key"
            return
        assert args[0] is self.source, (name, args)
        if name == "ExprNode":
            _, rng, text, names = args
            piece = self.check_range(rng, b"{{", b"}}")
            assert type(text) is str and text.encode() in piece
            self.check_names(names)
        elif name == "ElementAttrsNode":
            _, rng, attrs, names = args
            self.check_range(rng, b"<", b">")
            assert type(attrs) is tuple and attrs
            for a in attrs:
                self.check_attr(a)
            self.check_names(names)
        elif name in ("ComponentNode", "SlotNode", "FillNode"):
            rng, attrs, body, names = args[1:5]
            self.check_range(rng, b"<n-", b">")
            assert type(attrs) is tuple
            for a in attrs:
                self.check_attr(a)
            self.check_body(body)
            self.check_names(names)
            if name == "ComponentNode":
                assert len(args) in (7, 8) and type(args[5]) is str and type(args[6]) is bool
                if len(args) == 8:
                    meta = args[7]
                    assert meta[0] in ("range", "element") and len(meta) >= 2, meta
            else:
                assert len(args) == 6
                self.check_names(args[5])
        elif name in ("IfNode", "ForNode"):
            _, branches, names = args
            assert type(branches) is tuple and branches
            for rng, attrs, body, introduced in branches:
                self.check_range(rng, b"<", b">")
                for a in attrs:
                    self.check_attr(a)
                self.check_body(body)
                self.check_names(introduced)
            self.check_names(names)
        else:
            raise AssertionError(f"unknown runtime call {name}")

    def run(self, code):
        scope = {"source": self.source}
        for name in ATTR_CALLS + ("FillDataBinding", "ExprNode", "ElementAttrsNode", "ElementKeyNode", "ComponentNode",
                                  "SlotNode", "FillNode", "IfNode", "ForNode"):
            scope[name] = self.make(name)
        exec(compile(code, "<generated>", "exec"), scope)
        body = scope["generate_template"]()
        self.check_body(body)
        # The merge leaves no two adjacent markup texts.
        assert not any(type(a) is str and type(b) is str for a, b in zip(body, body[1:])), body
        return body


def compile_and_run(text):
    code = tp.compile_template(tp.parse_template(text))
    assert code.startswith("def generate_template():\n    body = [") and code.endswith(",]\n    return body\n") or \
        code == "def generate_template():\n    body = []\n    return body\n"
    return Runtime(text).run(code)


def to_json(value):
    """Calls become {name: [args]}, tuples and lists arrays, the source value "$source"."""
    if isinstance(value, Source):
        return "$source"
    if isinstance(value, Call):
        return {value.name: [to_json(a) for a in value.args]}
    if isinstance(value, (tuple, list)):
        return [to_json(v) for v in value]
    return value


FIXTURE_NAMES = sorted(p.stem for p in FIXTURES.glob("*.html"))


@pytest.mark.parametrize("name", FIXTURE_NAMES)
def test_fixture_templates(name):
    text = (FIXTURES / f"{name}.html").read_text()
    expected = json.loads((FIXTURES / f"{name}.json").read_text())
    assert to_json(compile_and_run(text)) == expected


@pytest.mark.parametrize("path", sorted((FIXTURES.parent / "template_parser" / "valid").glob("*.html")), ids=lambda p: p.name)
def test_parser_fixtures_run(path):
    # The parser's own fixtures have no golden calls; the stub runtime still checks every call's shape.
    assert compile_and_run(path.read_text())


def test_fallback_value_reaches_the_runtime_intact():
    # Quotes, a triple quote, backslashes (one before a line break, one before the closing quote), CR LF.
    value = 'a"""b\\c\\\r\n d\\"e\\'
    text = "<n-card><n-fill name='x' fallback='" + value + "'>{{ 1 }}</n-fill></n-card>"
    fill = tp.parse_template(text).elements[0][0].body.elements[0][0]
    assert [v.content for v in fill.introduced_variables] == [value]
    (component,) = compile_and_run(text)
    (fill_call,) = component.args[3]
    assert fill_call.args[2][1].args[2:4] == ("fallback", value)
    assert fill_call.args[5] == (unicodedata.normalize("NFKC", value),)


# Generated templates ----------------------------------------------------------------------------------------------
# A generated tree is written out as template text while the writer predicts, from the rules of the language, the
# runtime calls that its compilation must make. Used names are (name, byte offset) tokens, so that the compiler's
# token-exact bookkeeping (the control-flow attribute's own reads leave the node for the wrapper) is predicted too.

CONTEXT = ("a", "b", "user", "items", "ｕｓｅｒ")  # the last one normalises to "user"
LOOP_VARS = ("x", "y", "ｚ")  # loop variables and fill bindings are normalised in the calls
FILL_VARS = ("row", "ｖａｌ", "ctx")
CODES = ("{0}", "{0}.name", "{0} + {1}", "{0}[{1}]", "{0}({1}).c")
STATIC_KEYS = ("class", "id", "lang", "data-x", "hidden")
EXPR_KEYS = ("n-title", "n-href", "n-value")
TAGS = ("div", "p", "span", "section", "li")
VOIDS = ("br", "img", "hr", "input")
COMPONENTS = ("n-card", "n-Card", "n-list-item", "n-x")
CF_KEYS = ("n-if", "n-elif", "n-else", "n-for", "n-empty")
TEXT_CHARS = "ab Z9.,;!&\"'\\\n\t\r\x00é€\u2028-"
VALUE_CHARS = "ab9 ./{}=-é\\"


def nfkc(name):
    return unicodedata.normalize("NFKC", name)


def unique_normalized(tokens):
    return tuple(dict.fromkeys(nfkc(name) for name, _ in tokens))


def without(tokens, introduced):
    keys = {nfkc(name) for name, _ in introduced}
    return [t for t in tokens if nfkc(t[0]) not in keys]


def merge(items):
    out = []
    for item in items:
        if type(item) is str and out and type(out[-1]) is str:
            out[-1] += item
        else:
            out.append(item)
    return out


def names_of(tokens):
    return tuple(name for name, _ in tokens)


class Writer:
    """Writes a generated tree as template text and predicts the recorded runtime calls."""

    def __init__(self):
        self.parts, self.pos, self.used = [], 0, []
        self.source = Source("")  # stands for the runtime's source value in the comparison

    def text(self):
        return "".join(self.parts)

    def put(self, text):
        start = self.pos
        self.parts.append(text)
        self.pos += len(text.encode())
        return start

    def put_code(self, code):
        """Writes an expression; returns its reads as tokens."""
        offset, used = self.put(code[0]), []
        for kind, piece in code[1]:
            if kind == "name":
                used.append((piece, offset))
            offset += len(piece.encode())
        return used

    def attr(self, a):
        """Writes one attribute after a space; returns its facts."""
        self.put(" ")
        start, kind, key = self.pos, a[0], a[1]
        facts = dict(key=key, used=[], introduced=[], markup=None, call="StaticHtmlAttr")
        if kind == "bare":
            self.put(key)
            facts.update(value=True, markup=" " + key)
            if key in CF_KEYS:
                facts.update(call="ExprHtmlAttr", markup=None)
        elif kind == "static":
            value, quote = a[2], a[3]
            self.put(f"{key}={quote}{value}{quote}")
            facts.update(value=value or True, markup=f" {key}={quote}{value}{quote}" if value else f" {key}")
        elif kind == "expr":
            self.put(f"{key}={a[3]}")
            facts.update(value=a[2][0], used=self.put_code(a[2]), call="ExprHtmlAttr")
            self.put(a[3])
        elif kind == "loop":  # ("loop", key, variable, clause): n-for on an element or each on <n-for>
            var, clause = a[2], a[3]
            var_start = self.put(f'{key}="') + len(f'{key}="'.encode())
            self.put(f"{var} in ")
            facts.update(value=f"{var} in {clause[0]}", used=self.put_code(clause), call="ExprHtmlAttr",
                         introduced=[(var, var_start)])
            self.put('"')
        elif kind == "data":  # ("data", whole) or ("data", source, target, rest)
            facts["key"] = "data"
            self.put('data="')
            if len(a) == 2:
                facts.update(value=nfkc(a[1]), introduced=[(a[1], self.put(a[1]))])
            else:
                src, dst, rest = a[1:]
                self.put("{ " + src + " as ")
                target = (dst, self.put(dst))
                self.put(", **")
                facts.update(value=Call("FillDataBinding", (((src, nfkc(dst)),), nfkc(rest))),
                             introduced=[target, (rest, self.put(rest))])
                self.put(" }")
            self.put('"')
        facts["range"] = (start, self.pos)
        return facts

    def attr_call(self, at, key=None):
        return Call(at["call"], (self.source, at["range"], key or at["key"], at["value"], names_of(at["used"])))

    def elements(self, items):
        out = []
        for item in items:
            out += self.element(item)
        return merge(out)

    def element(self, item):
        kind = item["kind"]
        if kind == "text":
            self.put(item["text"])
            return [item["text"]]
        if kind == "expr":
            start = self.put("{{" + item["lead"])
            used = self.put_code(item["code"])
            self.put(item["trail"] + "}}")
            self.used += used
            return [Call("ExprNode", (self.source, (start, self.pos), item["code"][0] + item["trail"], names_of(used)))]
        if kind == "raw":
            self.put("<n-raw>" + item["text"] + "</n-raw>")
            return [item["text"]]
        if kind == "group":
            return self.group(item)
        return self.compile(self.node(item))

    def node(self, item):
        """Writes one node; returns its facts as the parser records them."""
        tag, children = item["tag"], item["children"]
        start = self.put("<" + tag)
        attrs = [self.attr(a) for a in item["attrs"]]
        if children is None and item.get("slash", True):
            # "/" does not end an unquoted value.
            unquoted = item["attrs"] and item["attrs"][-1][0] == "static" and item["attrs"][-1][3] == ""
            self.put(" />" if unquoted else "/>")
        else:
            self.put(">")
        tag_end, outer, self.used = self.pos, self.used, []
        body = None
        if children is not None:
            body = self.elements(children)
            self.put(f"</{tag}>")
        introduced = [t for at in attrs for t in at["introduced"]]
        on_element = bool(introduced) and tag not in ("n-for", "n-fill") and any(at["key"] == "n-for" for at in attrs)
        used = without(self.used, introduced)
        for at in attrs:
            used += at["used"] if on_element and at["key"] in CF_KEYS else without(at["used"], introduced)
        self.used = outer + used
        return dict(item, range=(start, self.pos), tag_range=(start, tag_end), attrs=attrs, body=body, used=used,
                    introduced=introduced)

    def compile(self, n):
        kind = n["kind"]
        if kind == "element":
            return self.compile_plain(n)
        attrs = tuple(self.attr_call(a) for a in n["attrs"] if not a["key"].startswith("#"))
        body = n["body"] or []
        if kind == "component":
            args = (self.source, n["range"], attrs, body, unique_normalized(n["used"]), n["tag"][2:].lower(),
                    n["fills"])
            metas = {a["key"]: a for a in n["attrs"] if a["key"].startswith("#")}
            if metas:
                args += (("range",) + ((("key", self.attr_call(metas["#n-key"])),) if "#n-key" in metas else ())
                         + ((("morph", "ignore"),) if "#n-ignore" in metas else ()),)
            return [Call("ComponentNode", args)]
        name = {"slot": "SlotNode", "fill": "FillNode"}[kind]
        return [Call(name, (self.source, n["range"], attrs, body, unique_normalized(n["used"]),
                            unique_normalized(n["introduced"])))]

    def compile_plain(self, n):
        out = ["<" + n["tag"]]
        attrs = [a for a in n["attrs"] if not a["key"].startswith("#")]
        if attrs and all(a["markup"] is not None for a in attrs):
            out += [a["markup"] for a in attrs]
        elif attrs:
            names = unique_normalized([t for a in attrs for t in a["used"]])
            out.append(Call("ElementAttrsNode", (self.source, n["tag_range"], tuple(map(self.attr_call, attrs)), names)))
        for m in (a for a in n["attrs"] if a["key"].startswith("#")):
            out.append(Call("ElementKeyNode", (self.attr_call(m),)) if m["key"] == "#n-key"
                       else ' data-nuvra-morph="ignore"')
        if n["body"] is None:
            out += ["/>"] if n["tag"] in VOIDS else [">", f"</{n['tag']}>"]
        else:
            out += [">"] + n["body"] + [f"</{n['tag']}>"]
        return out

    def group(self, item):
        """An IfNode or ForNode group; white space between members disappears."""
        branches, group_used = [], []
        for separator, member in item["members"]:
            self.put(separator)
            n = self.node(member)
            if n["kind"] == "control":
                attrs = tuple(self.attr_call(a) for a in n["attrs"])
                body, used, introduced = n["body"], n["used"], n["introduced"]
            else:
                # Attribute form: the wrapper takes the attribute (renamed), its reads and the loop variables.
                (a,) = [a for a in n["attrs"] if a["key"] in CF_KEYS]
                n["attrs"] = [b for b in n["attrs"] if b is not a]
                n["used"] = [t for t in n["used"] if t not in a["used"]]
                used = n["used"] + a["used"]
                introduced = n["introduced"] if a["key"] == "n-for" else []
                renamed = {"n-if": "cond", "n-elif": "cond", "n-for": "each"}.get(a["key"])
                attrs = (self.attr_call(a, renamed),) if renamed else ()
                body = merge(self.compile(n))
            group_used += [name for name, _ in used if name not in group_used]
            branches.append((n["range"], attrs, body or [], unique_normalized(introduced)))
        return [Call(item["call"], (self.source, tuple(branches), tuple(dict.fromkeys(group_used))))]


@st.composite
def codes(draw, names):
    shape = draw(st.sampled_from(CODES))
    pieces, rest = [], shape
    for i in range(shape.count("{")):
        before, rest = rest.split("{%d}" % i, 1)
        pieces += [("code", before)] if before else []
        pieces.append(("name", draw(st.sampled_from(names))))
    pieces += [("code", rest)] if rest else []
    return ("".join(p for _, p in pieces), pieces)


@st.composite
def attributes(draw, names, metas=True):
    out = []
    for key in draw(st.lists(st.sampled_from(STATIC_KEYS), max_size=3, unique=True)):
        form = draw(st.integers(0, 3))
        if form == 0:
            out.append(("bare", key))
        elif form == 1:
            out.append(("static", key, draw(st.from_regex(r"[a-z0-9]{1,4}", fullmatch=True)), ""))
        else:
            out.append(("static", key, draw(st.text(VALUE_CHARS, max_size=6)), draw(st.sampled_from("'\""))))
    for key in draw(st.lists(st.sampled_from(EXPR_KEYS), max_size=2, unique=True)):
        out.append(("expr", key, draw(codes(names)), draw(st.sampled_from("'\""))))
    if metas and draw(st.booleans()):
        out.append(("expr", "#n-key", draw(codes(names)), '"'))
    if metas and draw(st.booleans()):
        out.append(("bare", "#n-ignore"))
    return out


def text_item(text):
    return dict(kind="text", text=text)


@st.composite
def trees(draw, names=CONTEXT, loops=(), depth=0):
    """Sibling elements; `names` are the readable names, `loops` the variables bound around them."""
    items = []
    for _ in range(draw(st.integers(0, 4 if depth < 2 else 2))):
        choice = draw(st.integers(0, 8 if depth < 3 else 2))
        if choice == 0:
            items.append(text_item(draw(st.text(TEXT_CHARS, min_size=1, max_size=5))))
        elif choice == 1:
            items.append(dict(kind="expr", code=draw(codes(names)), lead=draw(st.sampled_from(["", " "])),
                              trail=draw(st.sampled_from(["", " ", "\n"]))))
        elif choice == 2:
            items.append(dict(kind="raw", text=draw(st.sampled_from(["", "{{ x }}<b>", "<n-if>&amp;", "{# c #}\n"]))))
        elif choice == 3:
            items.append(draw(plain(names, loops, depth)))
        elif choice == 4:
            items.append(draw(component(names, loops, depth)))
        elif choice == 5:
            items.append(draw(if_group(names, loops, depth)))
        elif choice == 6:
            items.append(draw(for_group(names, loops, depth)))
        elif choice == 7:
            attrs = [("static", "name", "s%d" % draw(st.integers(0, 10**9)), '"')]
            attrs += [("bare", "required")] if draw(st.booleans()) else []
            items.append(dict(kind="slot", tag="n-slot", attrs=attrs,
                              children=draw(st.none() | trees(names, loops, depth + 1))))
        else:
            items.append(text_item(draw(st.sampled_from([" ", "\n  ", "\t"]))))
    merged = []  # adjacent texts are one text for the parser
    for item in items:
        if item["kind"] == "text" and merged and merged[-1]["kind"] == "text":
            merged[-1] = text_item(merged[-1]["text"] + item["text"])
        else:
            merged.append(item)
    return merged


@st.composite
def plain(draw, names, loops, depth, marker=None):
    tag = draw(st.sampled_from(TAGS + VOIDS))
    attrs = draw(st.permutations(draw(attributes(names)) + ([marker] if marker else [])))
    if tag in VOIDS:
        return dict(kind="element", tag=tag, attrs=attrs, children=None, slash=draw(st.booleans()))
    return dict(kind="element", tag=tag, attrs=attrs, children=draw(st.none() | trees(names, loops, depth + 1)))


@st.composite
def component(draw, names, loops, depth, marker=None):
    tag = draw(st.sampled_from(COMPONENTS))
    attrs = draw(st.permutations(draw(attributes(names)) + ([marker] if marker else [])))
    if draw(st.booleans()):
        return dict(kind="component", tag=tag, attrs=attrs, fills=False,
                    children=draw(st.none() | trees(names, loops, depth + 1)))
    children, free = [], [v for v in FILL_VARS if nfkc(v) not in map(nfkc, loops)]
    for index in range(draw(st.integers(1, 2))):
        fattrs, bound = [("static", "name", f"f{index}", '"')], []
        form = draw(st.integers(0, min(2, len(free))))
        if form == 1:
            bound = [draw(st.sampled_from(free))]
            fattrs.append(("data", bound[0]))
        elif form == 2:
            bound = draw(st.permutations(free))[:2]
            fattrs.append(("data", draw(st.sampled_from(["k", "ｋ2"])), bound[0], bound[1]))
        sep = draw(st.sampled_from(["", "\n  "]))
        children += [text_item(sep)] if sep else []
        inner = draw(trees(names + tuple(bound), loops + tuple(bound), depth + 1))
        children.append(dict(kind="fill", tag="n-fill", attrs=fattrs, children=inner))
    return dict(kind="component", tag=tag, attrs=attrs, fills=True, children=children)


@st.composite
def if_group(draw, names, loops, depth):
    heads = ["n-if"] + ["n-elif"] * draw(st.integers(0, 2)) + (["n-else"] if draw(st.booleans()) else [])
    tag_form, members = draw(st.booleans()), []
    for head in heads:
        sep = draw(st.sampled_from(["", "\n", " \n  "])) if members else ""
        if tag_form:
            attrs = [] if head == "n-else" else [("expr", "cond", draw(codes(names)), '"')]
            member = dict(kind="control", tag=head, attrs=attrs, children=draw(trees(names, loops, depth + 1)))
        else:
            marker = ("bare", head) if head == "n-else" else ("expr", head, draw(codes(names)), '"')
            member = draw(draw(st.sampled_from([plain, component]))(names, loops, depth, marker))
        members.append((sep, member))
    return dict(kind="group", call="IfNode", members=members)


@st.composite
def for_group(draw, names, loops, depth):
    free = [v for v in LOOP_VARS if nfkc(v) not in map(nfkc, loops)]
    if not free:
        return text_item("-")
    var = draw(st.sampled_from(free))
    clause, inner_names, inner_loops = draw(codes(names)), names + (var,), loops + (var,)
    if draw(st.booleans()):
        head = dict(kind="control", tag="n-for", attrs=[("loop", "each", var, clause)],
                    children=draw(trees(inner_names, inner_loops, depth + 1)))
        tail = dict(kind="control", tag="n-empty", attrs=[], children=draw(trees(names, loops, depth + 1)))
    else:
        maker = draw(st.sampled_from([plain, component]))
        head = draw(maker(inner_names, inner_loops, depth, ("loop", "n-for", var, clause)))
        tail = draw(plain(names, loops, depth, ("bare", "n-empty")))
    members = [("", head)] + ([(draw(st.sampled_from(["", "\n  "])), tail)] if draw(st.booleans()) else [])
    return dict(kind="group", call="ForNode", members=members)


@settings(max_examples=150, deadline=None, database=None, derandomize=True,
          suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large])
@given(trees())
def test_generated_templates(items):
    writer = Writer()
    expected = writer.elements(items)
    text = writer.text()
    recorded = compile_and_run(text)
    assert to_json(recorded) == to_json(expected), text


if __name__ == "__main__" and sys.argv[1:] == ["--regen"]:
    for name in FIXTURE_NAMES:
        recorded = to_json(compile_and_run((FIXTURES / f"{name}.html").read_text()))
        (FIXTURES / f"{name}.json").write_text(json.dumps(recorded, indent=1, ensure_ascii=False) + "\n")
        print("wrote", name)
