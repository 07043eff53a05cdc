"""format_template over a generated corpus of realistic pages.

Every page is either refused with one of the formatter's codes and a message, or formatted to a fixed
point that parses to the same template: the same used variables, slots and element structure, and every
template comment and Python comment still there. The page also renders the same: its text with white
space collapsed as a browser collapses it, raw-text bodies byte for byte (but for the indentation of a
script or style end tag on a line of its own), and the line endings of every text run (which
white-space: pre-line renders). Script and style start and end tags that each began a line at one column
still do."""
import random
import re

import pytest

from nuvra_core._native import template_formatter as tf
from nuvra_core._native import template_parser as tp

CODES = {
    "nuvra.format.syntax",
    "nuvra.format.suppression",
    "nuvra.format.invariant",
    "nuvra.format.unsupported",
    "nuvra.format.provider-invalid",
}
PAGES = 300
RUNTIME_PAGES = 60
WORDS = "alpha beta gamma delta orders invoices customers reports settings billing team usage".split()
NAMES = "user order row item invoice account report entry".split()


def words(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def ws(rng):
    """Authoring noise the formatter should normalise: odd indentation and blank lines."""
    return rng.choice(["\n", "\n  ", "\n      ", "\n\n    ", " ", ""])


def long_expression(rng, v):
    parts = [f"{v}.amount", f"{v}.shipping", f"{v}.tax", f"{v}.discount", "fees.get('service', 0)"]
    rng.shuffle(parts)
    body = " + ".join(parts[: rng.randint(2, 5)])
    return rng.choice([
        f"format_currency({body}, currency={v}.currency, locale=request.locale, rounding='half-even')",
        f"[x.name for x in {v}.children if x.visible and not x.archived and x.owner == viewer.id]",
        f"{{'id': {v}.id, 'label': {v}.label.title(), 'count': len({v}.items), 'open': {v}.open}}",
        f"{v}.title if {v}.title and {v}.title.strip() else default_titles.get({v}.kind, 'Untitled')",
        f"{body}",
    ])


def commented_expression(rng, v, note):
    """A bracketed expression with a Python comment on its first line."""
    return rng.choice([
        f"total({v}.lines,  # {note}\n    tax={v}.tax)",
        f"[  # {note}\n  {v}.a,\n  {v}.b,\n]",
        f"({v}.count  # {note}\n + 1)",
    ])


def runtime_expression(rng, v, note):
    """Python only the runtime's reading accepts (over lines, an assignment expression, a starred
    tuple), or holding a multi-line string whose lines must keep every byte."""
    return rng.choice([
        f"{v}.amount +\n    {v}.tax",
        f"(total := {v}.amount)",
        f"*{v}.tags, 'new'",
        f"_('''Dear {{name}},\n  thank you for order {{n}}.\n''', name={v}.name)",
        f"{v}.label or  # {note}\n {v}.name",
        f"[\n  '''one\n    two''',\n  {v}.title,\n]",
    ])


def section(rng, n, counter):
    v = rng.choice(NAMES)
    kind = rng.randrange(7)
    out = [f"<section id=\"s{n}\" class=\"panel\">{ws(rng)}<h2>{words(rng, 2).title()}</h2>{ws(rng)}"]
    if rng.random() < 0.4:
        out.append(f"{{# section {n}: {words(rng, 3)} #}}{ws(rng)}")
    if kind == 0:  # table with a loop, an inner conditional and an empty branch
        out.append(
            f"<table class=\"grid\"><thead><tr><th>Name</th><th>Amount</th></tr></thead>{ws(rng)}<tbody>{ws(rng)}"
            f"<n-for each=\"{v} in {v}s\"><tr #n-key=\"{v}.id\"><td>{{{{ {v}.name }}}}</td>"
            f"<td class=\"num\">{{{{ {long_expression(rng, v)} }}}}</td>{ws(rng)}"
            f"<td><span n-if=\"{v}.paid\" class=\"ok\">Paid</span><span n-elif=\"{v}.late\" class=\"late\">Late</span>"
            f"<span n-else class=\"due\">Due {{{{ {v}.due_date }}}}</span></td></tr></n-for>{ws(rng)}"
            f"<n-empty><tr><td colspan=2>Nothing yet.</td></tr></n-empty>{ws(rng)}</tbody></table>"
        )
    elif kind == 1:  # components with fills
        out.append(
            f"<div class=\"cards\">{ws(rng)}<n-card n-for=\"{v} in {v}s\" n-title=\"{v}.title\" size=\"sm\">{ws(rng)}"
            f"<n-fill name=\"body\"><p>{{{{ {v}.summary }}}}</p></n-fill>{ws(rng)}"
            f"<n-fill name=\"footer\" data=\"{{ link }}\"><a n-href=\"link\">More</a></n-fill>{ws(rng)}</n-card></div>"
        )
    elif kind == 2:  # a form with long attribute lists
        field = rng.choice(["email", "name", "phone", "company"])
        counter[0] += 1
        note = f"note {counter[0]} while saving"
        out.append(
            f"<form method=\"post\" action=\"/save\" class=\"form form-wide\" novalidate>{ws(rng)}"
            f"<label for=\"{field}\">{field.title()}</label>{ws(rng)}"
            f"<input type=\"text\" id=\"{field}\" name=\"{field}\" class=\"input input-{field}\" "
            f"placeholder=\"Your {field} here\" autocomplete=\"{field}\" aria-describedby=\"{field}-help\" "
            f"data-track=\"form-{field}\" n-value=\"form.{field}\" required>{ws(rng)}"
            f"<n-if cond=\"form.errors\"><p class=\"error\">{{{{ form.errors | join(', ') }}}}</p></n-if>"
            f"<n-elif cond=\"form.saved\"><p class=\"ok\">Saved.</p></n-elif>"
            f"<n-else><p class=\"hint\" id=\"{field}-help\">{words(rng, 6)}.</p></n-else>{ws(rng)}"
            f"<button type=\"submit\" class=\"btn btn-primary\" n-disabled=\"(form.busy  # {note}\n or form.locked)\">"
            "Save</button></form>"
        )
    elif kind == 3:  # Python comments inside expressions
        counter[0] += 1
        note = f"note {counter[0]} {words(rng, 2)}"
        free = rng.choice(["cart", "stats", "totals", "profile"])  # never a loop variable: no shadowing
        out.append(f"<p class=\"lead\">{words(rng, 8)} {{{{ {commented_expression(rng, free, note)} }}}}</p>")
    elif kind == 4:  # script and style bodies
        out.append(
            f"<style>{ws(rng)}.panel-{n} {{ margin: 0 auto; color: #333 }}{ws(rng)}</style>{ws(rng)}"
            f"<script>{ws(rng)}document.querySelectorAll('.panel-{n}').forEach(function (el) {{{ws(rng)}"
            f"  el.classList.add('ready');{ws(rng)}}});{ws(rng)}</script>"
        )
    elif kind == 5:  # nested loops and a long expression
        out.append(
            f"<ul>{ws(rng)}<li n-for=\"group in groups\">{{{{ group.name }}}}<ol>"
            f"<li n-for=\"{v} in group.{v}s\" n-class=\"{v}.css\">{{{{ {long_expression(rng, v)} }}}}</li>"
            f"</ol></li>{ws(rng)}</ul>"
        )
    else:  # slots of a layout
        out.append(
            f"<div class=\"slot-{n}\"><n-slot name=\"extra{n}\"{' required' if rng.random() < 0.5 else ''}>"
            f"<p>{words(rng, 4)}</p></n-slot></div>"
        )
    out.append(f"{ws(rng)}<p>{words(rng, rng.randint(5, 30))}.</p>{ws(rng)}</section>")
    return "".join(out)


def page(rng, sections=(2, 5)):
    counter = [0]
    head = (
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        f"<title>{{{{ page.title }}}} | {words(rng, 3).title()}</title>\n"
        "<link rel=\"stylesheet\" href=\"/static/app.css\">\n</head>\n<body class=\"app\">\n"
        "{# top navigation #}\n<nav class=\"top\"><ul>"
        "<li n-for=\"link in nav_links\" n-class=\"link.css\"><a href=\"/go\">{{ link.label }}</a></li></ul></nav>\n"
        "<main>\n<n-slot name=\"header\"/>\n"
    )
    body = "\n".join(section(rng, n, counter) for n in range(rng.randint(*sections)))
    tail = "\n</main>\n{# footer #}\n<footer><p>&copy; {{ year }} Example Ltd.</p></footer>\n</body>\n</html>\n"
    return head + body + tail


def corpus(count, seed=11):
    rng = random.Random(seed)
    return [page(rng) for _ in range(count)]


def runtime_section(rng, n):
    """Python read as the runtime reads it, in each place Python goes."""
    free = rng.choice(["cart", "stats", "totals", "profile"])  # never a loop variable: no shadowing
    note = f"note {n}"
    return (
        f"<section id=\"r{n}\">{ws(rng)}"
        f"<div class=\"runtime\" n-title=\"{runtime_expression(rng, free, note + ' title')}\">{ws(rng)}"
        f"<p>{{{{ {runtime_expression(rng, free, note)} }}}}</p>{ws(rng)}"
        f"<ul><li n-for=\"line in {free}.lines +\n  ['''end\n of list''']\">{{{{ line }}}}</li></ul>"
        f"</div>{ws(rng)}</section>"
    )


def runtime_corpus(count, seed=13):
    """Pages of the corpus with sections of runtime_section at the end of their main element."""
    rng = random.Random(seed)
    pages = []
    for _ in range(count):
        source = page(rng, sections=(1, 3))
        extra = "\n".join(runtime_section(rng, n) for n in range(rng.randint(1, 3)))
        pages.append(source.replace("\n</main>", "\n" + extra + "\n</main>", 1))
    return pages


def inline_unit(rng, n):
    """One piece of a long paragraph line: words, links, expressions, conditionals, wide tags, comments."""
    v = rng.choice(NAMES)
    return rng.choice([
        words(rng, rng.randint(1, 6)),
        f"<a href=\"/{v}/{n}\">{words(rng, 2)}</a>",
        f"<a n-href=\"{v}.url\" class=\"link\">{{{{ {v}.name }}}}</a>",
        f"{{{{ {v}.price + {v}.tax }}}}",
        f"{{{{ format_total({v}.lines, {v}.currency) }}}}",
        f"<span n-if=\"{v}.ok\">ok</span>",
        f"<em n-for=\"x in {v}.tags\">{{{{ x }}}}</em>",
        f"<b class=\"badge\" title=\"{words(rng, 12)}\">{n}</b>",
        f"<span><div><p>{words(rng, 2)}</p></div></span>",
        f"{{# {words(rng, 2)} #}}",
        f"{{{{ ({v}.count  # note {n}\n + 1) }}}}",
    ])


def long_inline_run_page(rng):
    """A page whose paragraphs are single lines of hundreds to thousands of columns."""
    paragraphs = []
    for n in range(rng.randint(1, 4)):
        run = " ".join(inline_unit(rng, n) for _ in range(rng.randint(10, 120)))
        paragraphs.append(rng.choice([f"<p>{run}</p>", f"<div>\n  <p class=\"lead\">{run}</p>\n</div>", run]))
    return "<main>\n" + "\n".join(paragraphs) + "\n</main>\n"


def long_inline_run_corpus(count, seed=5):
    rng = random.Random(seed)
    return [long_inline_run_page(rng) for _ in range(count)]


def deep_nesting_page(rng):
    """Sections at the bottom of elements of every kind nested 50 to 300 deep, laid out at random."""
    wrappers = [
        lambda i: ("<div class=\"w\">", "</div>"),
        lambda i: (f"<n-if cond=\"flag{i}\">", "</n-if>"),
        lambda i: (f"<div n-if=\"flag{i}\" class=\"c\">", "</div>"),
        lambda i: (f"<n-for each=\"g{i} in groups{i}\">", "</n-for>"),
        lambda i: (f"<li n-for=\"h{i} in rows{i}\">", "</li>"),
        lambda i: (f"<n-card n-title=\"title{i}\"><n-fill name=\"body\">", "</n-fill></n-card>"),
        lambda i: ("<span>", "</span>"),
    ]
    opens, closes = [], []
    for i in range(rng.randint(50, 300)):
        open_, close = rng.choice(wrappers)(i)
        opens.append(open_ + ws(rng))
        closes.append(ws(rng) + close)
    inner = section(rng, 0, [0]) + ws(rng) + f"<p>{{{{ {long_expression(rng, 'cart')} }}}}</p>"
    return "<main>\n" + "".join(opens) + inner + "".join(reversed(closes)) + "\n</main>\n"


def deep_nesting_corpus(count, seed=17):
    rng = random.Random(seed)
    return [deep_nesting_page(rng) for _ in range(count)]


def shape(template):
    """What formatting must keep: used names, slots, element tag names in document order, comment texts."""
    tags = []

    def walk(elements):
        for element in elements:
            if type(element) is tp.TemplateElement.Node:
                (node,) = element
                tags.append(node.name)
                if type(node) is tp.Node.WithBody:
                    walk(node.body.elements)

    walk(template.elements)
    return (
        [v.content for v in template.used_variables],
        [(s.token.content, s.required) for s in template.slots],
        tags,
        sorted(c.value.content.strip() for c in template.comments),
    )


def tab_indented_corpus(count, seed=19):
    """Pages of the corpus indented with tabs, the way some editors write them."""
    return [re.sub(r"\n( +)", lambda m: "\n" + "\t" * (len(m.group(1)) // 2 + 1), p) for p in corpus(count, seed)]


# Where white space next to an element does not render: block-level boxes, the document's head, and
# what the formatter itself lays out as blocks. Control tags render only their content.
BLOCK = set("""address article aside blockquote body caption colgroup dd details dialog dir div dl dt fieldset
figcaption figure footer form h1 h2 h3 h4 h5 h6 head header hgroup hr html li main menu nav ol p pre script search
section style summary table tbody td tfoot th thead tr ul select optgroup option meta link title base""".split())
RAW = {"pre", "textarea", "script", "style", "n-raw"}
CONTROL = {"n-if", "n-elif", "n-else", "n-for", "n-empty", "n-fill"}
WHITE_SPACE = re.compile(r"[ \t\n\f\r]+")


def without_closing_line(text):
    """A script or style body without the spaces and tabs after its last line ending, which move with the
    start tag when nothing else follows them."""
    stripped = text.rstrip(" \t")
    return stripped if stripped.endswith(("\n", "\r")) else text


def rendering(template):
    """What a browser shows of a page (text with white space collapsed, inline elements, block breaks,
    raw bodies byte for byte), and the number of line endings in each text run outside raw bodies."""
    flow, line_endings = [], []

    def walk(elements, raw, script_or_style=False):
        for index, element in enumerate(elements):
            (node,) = element
            if type(element) is tp.TemplateElement.Text:
                text = node.token.content
                if script_or_style and index == len(elements) - 1:
                    text = without_closing_line(text)
                if raw:
                    flow.append(f"\x04{text}\x04")  # kept apart from the white space around it
                elif not text.startswith("<!--"):
                    flow.append(WHITE_SPACE.sub(" ", text))
                    if text.strip(" \t\n\f\r"):
                        lf_or_cr = text.replace("\r\n", "\n")  # each line ending one byte
                        line_endings.append(lf_or_cr.count("\n") + lf_or_cr.count("\r"))
            elif type(element) is tp.TemplateElement.Expr:
                flow.append("\x02{}\x03")
            else:
                name = node.start_tag.name.content
                block = name.lower() in BLOCK
                if name not in CONTROL:
                    flow.append("\x01" if block else f"\x02{name}\x03")
                if type(node) is tp.Node.WithBody:
                    walk(node.body.elements, raw or name.lower() in RAW or name == "n-raw",
                         name.lower() in ("script", "style"))
                    if name not in CONTROL:
                        flow.append("\x01" if block else f"\x02/{name}\x03")

    walk(template.elements, False)
    return re.sub(r" *\x01[ \x01]*", "\x01", "".join(flow)).strip(" \x01"), line_endings


def raw_tag_columns(template, text):
    """For each script and style element in document order: the columns of its start and end tags, each
    None where the tag does not begin a line."""
    data = text.encode()

    def column(offset):
        line = max(data.rfind(b"\n", 0, offset), data.rfind(b"\r", 0, offset)) + 1
        before = data[line:offset]
        return len(before.decode()) if not before.strip(b" \t\f") else None

    columns = []

    def walk(elements):
        for element in elements:
            (node,) = element
            if type(element) is tp.TemplateElement.Node and type(node) is tp.Node.WithBody:
                if node.name.lower() in ("script", "style"):
                    columns.append((column(node.start_tag.token.start_index), column(node.end_tag.token.start_index)))
                walk(node.body.elements)

    walk(template.elements)
    return columns


@pytest.mark.parametrize("make", [lambda: corpus(PAGES) + runtime_corpus(RUNTIME_PAGES),
                                  lambda: long_inline_run_corpus(40), lambda: deep_nesting_corpus(12),
                                  lambda: tab_indented_corpus(60)],
                         ids=["pages", "long inline runs", "deep nesting", "tab indented"])
def test_corpus_formats_to_a_fixed_point_with_the_same_template(make):
    pages = make()
    refused = {}
    failures = []
    for index, source in enumerate(pages):
        try:
            out = tf.format_template(source)
        except tf.TemplateFormatError as error:
            assert error.code in CODES, (index, error.code)
            assert error.message, index
            refused.setdefault(error.code, []).append(index)
            continue
        if tf.format_template(out) != out:
            failures.append((index, "not a fixed point"))
        parsed_source, parsed_out = tp.parse_template(source), tp.parse_template(out)
        before, after = shape(parsed_source), shape(parsed_out)
        for name, a, b in zip(("used variables", "slots", "elements", "comments"), before, after):
            if a != b:
                failures.append((index, name))
        (text_before, lines_before), (text_after, lines_after) = rendering(parsed_source), rendering(parsed_out)
        if text_before != text_after:
            failures.append((index, "renders differently"))
        if lines_before != lines_after:
            failures.append((index, "line endings of a text run changed"))
        for (start, end), after in zip(raw_tag_columns(parsed_source, source), raw_tag_columns(parsed_out, out)):
            if start is not None and start == end and (after[0] is None or after[0] != after[1]):
                failures.append((index, "script or style end tag left its start tag's column"))
    count = sum(len(v) for v in refused.values())
    print(f"refusal rate {count}/{len(pages)} = {count / len(pages):.1%}: "
          + ", ".join(f"{code} {len(v)}" for code, v in sorted(refused.items())))
    assert not failures, failures[:10]
    assert count / len(pages) < 0.05, refused


def test_rendering_counts_each_line_ending_once():
    # "\r\n" is one line ending, and "\r", spaces and "\n" are two.
    assert rendering(tp.parse_template("<p>a\r \nb\r\nc\rd\ne</p>"))[1] == [5]


def test_corpus_is_varied_and_valid():
    """The generator must keep producing pages the parser accepts, with every construct present."""
    pages = corpus(40) + runtime_corpus(10)
    joined = "".join(pages)
    for needle in ("n-for", "n-elif", "n-else", "<n-fill", "{#", "  # note", "<script>", "<style>", "<n-slot", "required",
                   "'''one\n", ":=", "{{ *", " +\n"):
        assert needle in joined, needle
    for source in pages:
        tp.parse_template(source)
