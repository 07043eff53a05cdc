"""Template loading speed: parse_template + compile_template against a Jinja2 compile of the same pages.

The corpus generator writes every page twice, in the template language and in Jinja2 syntax, from one
description (layout, navigation loop, conditionals, a data table with an empty branch, cards as components
or macro calls, a form). Both sides are timed on the same machine in one run, taking turns; the rates count template bytes.

    PYTHONPATH=python /usr/bin/python3 bench/template_bench.py [--pages N] [--seconds S]
"""
import argparse
import random

from _timing import passes_for

from nuvra_core._native import template_parser as tp

WORDS = "alpha beta gamma delta orders invoices customers reports settings billing team usage".split()


def words(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def page(rng):
    """One page as (template text, Jinja2 text)."""
    ours, jinja = [], []

    def both(a, b=None):
        ours.append(a)
        jinja.append(a if b is None else b)

    title = words(rng, 3).title()
    both('<!DOCTYPE html>\n<html lang="en">\n<head>\n  <meta charset="utf-8">\n'
         f'  <title>{{{{ page.title }}}} | {title}</title>\n'
         '  <link rel="stylesheet" href="/static/app.css">\n</head>\n<body class="app">\n')
    both('  <nav class="top">\n    <ul>\n'
         '      <li n-for="link in nav_links" n-class="link.css"><a href="/go">{{ link.label }}</a></li>\n',
         '  <nav class="top">\n    <ul>\n'
         '      {% for link in nav_links %}<li class="{{ link.css }}"><a href="/go">{{ link.label }}</a></li>'
         '{% endfor %}\n')
    both('    </ul>\n  </nav>\n')
    for section in range(rng.randint(2, 4)):
        heading = words(rng, 2).title()
        both(f'  <section id="s{section}">\n    <h2>{heading}</h2>\n'
             f'    <p class="lead">{words(rng, 12)}.</p>\n')
        kind = rng.randrange(3)
        if kind == 0:
            both('    <table class="grid">\n      <thead><tr><th>Name</th><th>Amount</th><th>Status</th></tr></thead>\n'
                 '      <tbody>\n'
                 '        <n-for each="row in rows">\n'
                 '          <tr #n-key="row.id"><td>{{ row.name }}</td><td class="num">{{ row.amount }}</td>\n'
                 '            <td><span n-if="row.paid" class="ok">Paid</span>'
                 '<span n-else class="due">Due {{ row.due_date }}</span></td></tr>\n'
                 '        </n-for>\n'
                 '        <n-empty><tr><td colspan=3>Nothing yet.</td></tr></n-empty>\n'
                 '      </tbody>\n    </table>\n',
                 '    <table class="grid">\n      <thead><tr><th>Name</th><th>Amount</th><th>Status</th></tr></thead>\n'
                 '      <tbody>\n'
                 '        {% for row in rows %}\n'
                 '          <tr data-key="{{ row.id }}"><td>{{ row.name }}</td><td class="num">{{ row.amount }}</td>\n'
                 '            <td>{% if row.paid %}<span class="ok">Paid</span>'
                 '{% else %}<span class="due">Due {{ row.due_date }}</span>{% endif %}</td></tr>\n'
                 '        {% else %}<tr><td colspan=3>Nothing yet.</td></tr>\n'
                 '        {% endfor %}\n'
                 '      </tbody>\n    </table>\n')
        elif kind == 1:
            both('    <div class="cards">\n'
                 '      <n-card n-for="item in items" n-title="item.title" size="sm">\n'
                 '        <n-fill name="body"><p>{{ item.summary }}</p></n-fill>\n'
                 '        <n-fill name="footer" data="{ link }"><a n-href="link">More</a></n-fill>\n'
                 '      </n-card>\n    </div>\n',
                 '    <div class="cards">\n'
                 '      {% for item in items %}{% call(link) card(title=item.title, size="sm") %}\n'
                 '        <p>{{ item.summary }}</p><a href="{{ link }}">More</a>\n'
                 '      {% endcall %}{% endfor %}\n    </div>\n')
        else:
            both('    <form method="post" action="/save">\n'
                 '      <label for="email">Email</label>\n'
                 '      <input type="email" id="email" name="email" n-value="form.email" required>\n'
                 '      <n-if cond="form.errors"><p class="error">{{ form.errors | join(", ") }}</p></n-if>\n'
                 '      <n-elif cond="form.saved"><p class="ok">Saved.</p></n-elif>\n'
                 '      <button type="submit">Save</button>\n    </form>\n',
                 '    <form method="post" action="/save">\n'
                 '      <label for="email">Email</label>\n'
                 '      <input type="email" id="email" name="email" value="{{ form.email }}" required>\n'
                 '      {% if form.errors %}<p class="error">{{ form.errors | join(", ") }}</p>\n'
                 '      {% elif form.saved %}<p class="ok">Saved.</p>{% endif %}\n'
                 '      <button type="submit">Save</button>\n    </form>\n')
        both('  </section>\n')
    both('  {# footer #}\n  <footer><p>&copy; {{ year }} Example Ltd.</p></footer>\n</body>\n</html>\n')
    return "".join(ours), "".join(jinja)


def rates(cases, seconds, rounds=6):
    """Template bytes per second of each (fn, pages) case: the best of `rounds` short runs of the whole corpus,
    the cases taking turns within each round, so that a change in the machine's speed during the run (shared
    hosts drift by tens of percent over seconds) reaches every case alike."""
    best = [0.0] * len(cases)
    for _ in range(rounds):
        for i, (fn, pages) in enumerate(cases):
            total = sum(len(p.encode()) for p in pages)
            passes, elapsed = passes_for(fn, pages, seconds / rounds / len(cases))
            best[i] = max(best[i], total * passes / elapsed)
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--pages", type=int, default=40)
    ap.add_argument("--seconds", type=float, default=3.0)
    args = ap.parse_args()
    rng = random.Random(7)
    corpus = [page(rng) for _ in range(args.pages)]
    ours, jinja = [c[0] for c in corpus], [c[1] for c in corpus]
    from jinja2 import Environment  # here, so that the memory bench can use the corpus without it

    env = Environment()
    for p in ours:  # the corpus must be valid on both sides before anything is timed
        tp.compile_template(tp.parse_template(p))
    for p in jinja:
        env.compile(p, raw=True)

    trees = {p: tp.parse_template(p) for p in ours}
    ours_rate, parse_rate, compile_rate, jinja_rate = rates([
        (lambda p: tp.compile_template(tp.parse_template(p)), ours),
        (tp.parse_template, ours),
        (lambda p: tp.compile_template(trees[p]), ours),
        (lambda p: env.compile(p, raw=True), jinja),
    ], 4 * args.seconds)
    template_bytes = sum(len(p.encode()) for p in ours)
    generated = sum(len(tp.compile_template(tp.parse_template(p)).encode()) for p in ours)
    jinja_generated = sum(len(env.compile(p, raw=True).encode()) for p in jinja)

    print(f"corpus: {len(ours)} pages, {template_bytes} bytes (Jinja2 version {sum(len(p.encode()) for p in jinja)} bytes)")
    print(f"parse_template + compile_template: {ours_rate / 1e6:8.2f} MB/s")
    print(f"  parse_template alone {parse_rate / 1e6:.2f} MB/s, compile_template alone {compile_rate / 1e6:.2f} MB/s")
    print(f"Jinja2 Environment().compile(raw=True): {jinja_rate / 1e6:8.2f} MB/s")
    print(f"ratio: {ours_rate / jinja_rate:.1f}x")
    print(f"generated Python per template byte: {generated / template_bytes:.2f} "
          f"(Jinja2: {jinja_generated / sum(len(p.encode()) for p in jinja):.2f})")


if __name__ == "__main__":
    main()
