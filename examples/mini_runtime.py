"""A minimal runtime for the code that `template_parser.compile_template` generates.

`generate_template()` returns a list whose items are markup strings (written out as they
are) and runtime nodes built by the classes below, which the generated code calls with the
compiler's argument order. The runtime owns everything the compiled code leaves open:
evaluating expressions and loop clauses, HTML-escaping expression output, choosing
branches, resolving components and filling their slots.

Expressions are evaluated with plain `eval`, which trusts the template author. A runtime
for untrusted templates evaluates them through `safe_eval` with helpers that keep the
guarantees listed in the README.

Not supported here, and refused with NotImplementedError: slot data (the `data`
attribute of `n-fill`).
"""
from __future__ import annotations

import dataclasses
import functools
import html
import unicodedata

from nuvra_core._native import template_parser


class Markup(str):
    """Finished HTML: written out without escaping (rendered slot content, for instance)."""


class Template:
    """One template: its text compiled, executed and turned into its node list once."""

    def __init__(self, text: str):
        code = template_parser.compile_template(template_parser.parse_template(text))
        scope = {"source": text, **{cls.__name__: cls for cls in NODE_CLASSES}}
        exec(code, scope)
        self.body = scope["generate_template"]()

    def render(self, context: dict, components: dict[str, Template] | None = None) -> Markup:
        """Renders with `context` as the variables; `components` maps component names
        (`<n-card>` is "card") to their templates."""
        return render_body(self.body, Scope(dict(context), components or {}))


@dataclasses.dataclass(frozen=True)
class Scope:
    vars: dict
    components: dict
    fills: dict = dataclasses.field(default_factory=dict)  # slot name -> (body, Scope, fallback name)
    collected: dict | None = None  # set while a component body is searched for its fills

    def with_vars(self, names, values) -> Scope:
        return dataclasses.replace(self, vars={**self.vars, **dict(zip(names, values))})


def render_body(body: list, scope: Scope) -> Markup:
    return Markup("".join(item if isinstance(item, str) else item.render(scope) for item in body))


@functools.lru_cache(maxsize=1024)
def _code(text: str):
    # The line breaks let the text start with white space and end with a comment.
    return compile("(\n" + text + "\n)", "<template expression>", "eval")


def evaluate(text: str, scope: Scope):
    return eval(_code(text), dict(scope.vars))


def escape(value) -> str:
    if value is None:
        return ""
    return value if isinstance(value, Markup) else html.escape(str(value))


# ---------------------------------------------------------------------------------------
# Attributes: (source, range, key, value, used_names). `value` is True for a bare attribute.


class StaticHtmlAttr:
    """`title='x'`: the value is markup as written."""

    def __init__(self, source, span, key, value, used_names):
        self.key, self.value = key, value

    @property
    def name(self) -> str:
        return self.key

    def evaluate(self, scope: Scope):
        return self.value if self.value is True else html.unescape(self.value)

    def markup(self, scope: Scope) -> str:
        if self.value is True:
            return f" {self.key}"
        return f' {self.key}="{self.value.replace(chr(34), "&quot;")}"'


class ExprHtmlAttr(StaticHtmlAttr):
    """`n-title='expr'`: the attribute `title` with the expression's value; False and None
    leave it out, True writes it bare."""

    @property
    def name(self) -> str:
        return self.key.removeprefix("n-")

    def evaluate(self, scope: Scope):
        return self.value if self.value is True else evaluate(self.value, scope)

    def markup(self, scope: Scope) -> str:
        value = self.evaluate(scope)
        if value is None or value is False:
            return ""
        # Always escaped: even finished markup is only text inside an attribute value.
        return f" {self.name}" if value is True else f' {self.name}="{html.escape(str(value))}"'


class TemplateHtmlAttr(ExprHtmlAttr):
    """`n-label='<>x <b>y</b></>'`: the value is a template fragment, rendered in place."""

    def evaluate(self, scope: Scope):
        return render_body(Template(self.value).body, scope)


class FillDataBinding:
    """`data='{ key as name, **rest }'` on `n-fill`: the slot-data fields to bind."""

    def __init__(self, fields, rest):
        self.fields, self.rest = fields, rest


# ---------------------------------------------------------------------------------------
# Nodes: each renders itself in a scope.


class ExprNode:
    """`{{ expression }}`: (source, range, expression text, used names)."""

    def __init__(self, source, span, expression, used_names):
        self.expression = expression

    def render(self, scope: Scope) -> str:
        return escape(evaluate(self.expression, scope))


class ElementAttrsNode:
    """The attributes of a start tag that has a dynamic one: (source, range, attributes, names)."""

    def __init__(self, source, span, attrs, used_names):
        self.attrs = attrs

    def render(self, scope: Scope) -> str:
        return "".join(attr.markup(scope) for attr in self.attrs)


class ElementKeyNode:
    """`#n-key='expr'`: the element's identity for client-side morphing; writes nothing here."""

    def __init__(self, attr):
        self.attr = attr

    def render(self, scope: Scope) -> str:
        return ""


class IfNode:
    """`n-if` / `n-elif` / `n-else`: (source, branches, used names); a branch is (range,
    attributes, body, introduced names) and its one attribute `cond` holds the condition."""

    def __init__(self, source, branches, used_names):
        self.branches = branches

    def render(self, scope: Scope) -> str:
        for _, attrs, body, _ in self.branches:
            if not attrs or attrs[0].evaluate(scope):
                return render_body(body, scope)
        return ""


class ForNode:
    """`n-for` with an optional `n-empty`: the first branch's attribute `each` holds the
    clause (`x in xs`), its introduced names are the loop variables."""

    def __init__(self, source, branches, used_names):
        self.branches = branches

    def render(self, scope: Scope) -> str:
        _, (each,), body, names = self.branches[0]
        rows = evaluate(f"[({', '.join(names)},)\nfor {each.value}\n]", scope)
        if not rows:
            return "".join(render_body(branch[2], scope) for branch in self.branches[1:])
        return "".join(render_body(body, scope.with_vars(names, row)) for row in rows)


def _attr(attrs, *keys):
    return next((a for a in attrs if a.key in keys), None)


class ComponentNode:
    """`<n-card ...>`: (source, range, attributes, body, used names, component name,
    contains fills[, metadata]). Attributes become the component's variables (`n-bind`
    spreads a mapping); its body fills the slot `default`, or its `n-fill` tags fill the
    slots they name, in the caller's scope."""

    def __init__(self, source, span, attrs, body, used_names, name, contains_fills, meta=()):
        self.attrs, self.body, self.name, self.contains_fills = attrs, body, name, contains_fills

    def render(self, scope: Scope) -> str:
        template = scope.components.get(self.name)
        if template is None:
            raise LookupError(f"unknown component {self.name!r}")
        props = {}
        for attr in self.attrs:
            if attr.key == "n-bind":
                props.update(attr.evaluate(scope))
            else:
                props[attr.name] = attr.evaluate(scope)
        fills = {}
        if self.contains_fills:
            # Runs the body's control flow; its own output is blank text between fills.
            render_body(self.body, dataclasses.replace(scope, collected=fills))
        elif any(not isinstance(item, str) or item.strip() for item in self.body):
            fills["default"] = (self.body, scope, None)
        return render_body(template.body, Scope(props, scope.components, fills))


class SlotNode:
    """`<n-slot name='x'>fallback</n-slot>` in a component's template: (source, range,
    attributes, body, used names, introduced names). Without a fill it renders its own
    body; `required` makes a missing fill an error."""

    def __init__(self, source, span, attrs, body, used_names, introduced_names):
        self.attrs, self.body = attrs, body

    def render(self, scope: Scope) -> str:
        name_attr = _attr(self.attrs, "name", "n-name")
        name = name_attr.evaluate(scope) if name_attr else "default"
        if name not in scope.fills:
            required = _attr(self.attrs, "required", "n-required")
            if required and required.evaluate(scope):
                raise LookupError(f"slot {name!r} is required but was not filled")
            return render_body(self.body, scope)
        body, fill_scope, fallback = scope.fills[name]
        if fallback:
            fill_scope = fill_scope.with_vars([fallback], [render_body(self.body, scope)])
        return render_body(body, fill_scope)


class FillNode:
    """`<n-fill name='x'>` in a component's body: (source, range, attributes, body, used
    names, introduced names). `fallback='f'` binds the slot's own content to f."""

    def __init__(self, source, span, attrs, body, used_names, introduced_names):
        self.attrs, self.body = attrs, body

    def render(self, scope: Scope) -> str:
        if scope.collected is None:
            raise RuntimeError("n-fill outside a component body")
        if _attr(self.attrs, "data"):
            raise NotImplementedError("slot data is not supported by this runtime")
        name = _attr(self.attrs, "name", "n-name").evaluate(scope)
        fallback = _attr(self.attrs, "fallback")
        # Python compiles identifiers NFKC-normalised, so the variable is stored that way.
        fallback = unicodedata.normalize("NFKC", fallback.value) if fallback else None
        scope.collected[name] = (self.body, dataclasses.replace(scope, collected=None), fallback)
        return ""


NODE_CLASSES = (StaticHtmlAttr, ExprHtmlAttr, TemplateHtmlAttr, FillDataBinding, ExprNode, ElementAttrsNode,
                ElementKeyNode, IfNode, ForNode, ComponentNode, SlotNode, FillNode)
