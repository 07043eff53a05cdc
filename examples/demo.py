"""A short tour of nuvra_core's native module, grown as subsystems land."""
import nuvra_core._native as native
from nuvra_core._native import template_formatter, template_parser

print("submodules:", ", ".join(native.__all__))
print("python expression provider:", template_formatter.python_expression_provider())
print("void elements:", ", ".join(sorted(template_parser.HTML_VOID_ELEMENTS)))
print("n-fill attributes:", ", ".join(sorted(template_parser.STRUCTURAL_TAG_ATTRIBUTE_NAMES["n-fill"])))

# Parse a template, look at its tree, compile it to Python and render it with the minimal
# runtime of mini_runtime.py (the node classes that the generated code calls).
from mini_runtime import Template

text = "<ul n-if='items'>\n  <li n-for='item in items' #n-key='item'>{{ item }}</li>\n</ul>\n"
page = template_parser.parse_template(text)
print("context variables:", [v.content for v in page.used_variables])
print(template_parser.compile_template(page), end="")
print("rendered:", Template(text).render({"items": ["<b>tea</b>", "milk & honey"]}), end="")
card = Template("<section><h2><n-slot name='title'>{{ heading }}</n-slot></h2><n-slot>(empty)</n-slot></section>")
use = Template("<n-card heading='Menu'><n-fill name='title' fallback='t'>{{ t }}!</n-fill></n-card>")
print("component:", use.render({}, {"card": card}))
try:
    template_parser.parse_template("<div>{{ x </div>")
except SyntaxError as exc:
    d = exc.diagnostic
    print("parse error:", d.code, f"line {d.start_line}, column {d.start_column}")

# The expression sandbox, HTML post-processing, browser analysis and locales.
from nuvra_core._native import html_transform, i18n, safe_eval

print("sandboxed:", safe_eval.safe_eval("user.name.title()"))
segments, placeholders = html_transform.mark_html(
    "<div><template n-render-id='c2'></template></div>", ["data-cid-c1"], "n-render-id"
)
print("marked:", segments, placeholders)
print("free identifiers:", template_parser.analyze_browser_source("count + step", "expression"))
print("locale:", i18n.canonicalize_locale("iw-il"), i18n.locale_direction("he"))

# Format a template, then let an outside tool format its script and style bodies: prepare
# a plan, answer each request (here a trivial formatter that puts a ";" after every line
# of a script), and finish, which splices the bodies in and checks the whole result again.
print(template_formatter.format_template("<div>\n<p>{{ a + b }}</p>\n</div>\n"), end="")
plan = template_formatter.prepare_embedded_format("<div>\n<script>f(x)\ng(x)</script>\n</div>\n")
replies = []
for region_id, language, kind, source_text, dedented_text, span, indent, newline in plan.requests:
    body = "\n".join(line + ";" for line in dedented_text.split("\n"))
    replies.append(("formatted", plan.id, region_id, body, "semicolons@1", None))
text, notices, providers = template_formatter.finish_embedded_format(plan, replies)
print(text, end="")
try:
    template_formatter.format_template("<p>a</p>{# fmt: on #}")
except template_formatter.TemplateFormatError as exc:
    print("format error:", exc.code, exc.range)
