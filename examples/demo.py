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

# Message catalogs: compile a two-locale catalog, then resolve messages (plain and rich,
# with Slots for the caller's markup) and format and parse numbers per locale. Argument
# and number texts come back between the isolation marks U+2068 and U+2069.
import json

CATALOGS = {
    "en": """# @param {str} $name
greeting = Hello, { $name }!
# @param {int} $count
emails = { $count ->
    [0] No new mail
    [one] One new mail
   *[other] { NUMBER($count, profile: "plain") } new mails
}
# @param {Slot} $link
terms = Please read { $link } first.
""",
    "de": """greeting = Hallo, { $name }!
emails = { $count ->
    [0] Keine neue Post
    [one] Eine neue Nachricht
   *[other] { NUMBER($count, profile: "plain") } neue Nachrichten
}
terms = Bitte lies zuerst { $link }.
""",
}
catalog_request = {
    "schema_version": 1,
    "active_locales": ["en", "de"],
    "packages": [{"name": "app", "source_locale": "en", "exports": []}],
    "catalogs": [
        {"path": f"app/{locale}.ftl", "package": "app", "layer": "base", "locale": locale, "precedence": 0,
         "source": source}
        for locale, source in CATALOGS.items()
    ],
    "formats": {"number": {"plain": {}},
                "date": {"long": {"length": "long", "input": {"mode": "strict_text"}}}},
}


def message_args(**values):
    """Typed message arguments: str values as "str", int values as "int"."""
    return json.dumps({k: ["int" if isinstance(v, int) else "str", str(v)] for k, v in values.items()})


try:
    catalog = i18n.CatalogCompiler().compile(json.dumps(catalog_request))
except i18n.I18nCompileError as exc:
    print(f"catalog: not compiled yet ({exc.code}: {exc})")
else:
    print("catalog revision:", catalog.revision[:12])
    for locale in ("en", "de"):
        print(f"{locale}:", catalog.format(locale, "greeting", message_args(name="Ada")),
              "|", " / ".join(catalog.format(locale, "emails", message_args(count=n)) for n in (0, 1, 1234)))
    rich = json.loads(catalog.resolve_rich_json("de", "terms", "{}", '["link"]'))
    print("rich:", rich["segments"])
    print("numbers:", catalog.format_number("en", "plain", "-1234.50"), "|", catalog.format_number("de", "plain", "-1234.50"))
    print("parsed:", catalog.parse_number_json("de", "plain", "1.234,5"))
    day = catalog.format_date("de", "long", 2024, 2, 29)
    print("date:", catalog.format_date("en", "long", 2024, 2, 29), "|", day,
          "| parsed:", catalog.parse_date_json("de", "long", day))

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
