"""Throughput of transform_html against lxml.html and a pure-Python html.parser rewrite.

Each adds two root attributes to the root-level elements and one attribute to every
element of HTML files shipped by Debian packages under /usr/share/doc, parsing and writing
the whole text back. Prints MB/s (UTF-8 input bytes) of each and the ratios. Files the
strict markup reader refuses are left out for all three. lxml is optional.
Run: PYTHONPATH=python /usr/bin/python3 bench/transform_html_bench.py
"""

from __future__ import annotations

import pathlib
import sys
import time
from html.parser import HTMLParser

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from mark_html_bench import load_corpus  # noqa: E402

ROOTS = ["data-root-id", "data-x"]
ALL = ["data-v-123"]
VOID = frozenset("area base br col embed hr img input link meta param source track wbr".split())


class _Rewriter(HTMLParser):
    def __init__(self) -> None:
        super().__init__(convert_charrefs=False)
        self.out: list[str] = []
        self.depth = 0
        self.root_splice = "".join(f' {n}=""' for n in ROOTS + ALL)
        self.all_splice = "".join(f' {n}=""' for n in ALL)

    def _tag(self, closing: str) -> None:
        text = self.get_starttag_text()
        body = text[: -len(closing)].rstrip()
        self.out.append(body + (self.root_splice if self.depth == 0 else self.all_splice) + closing)

    def handle_starttag(self, tag, attrs):
        self._tag(">")
        if tag not in VOID:
            self.depth += 1

    def handle_startendtag(self, tag, attrs):
        self._tag("/>")

    def handle_endtag(self, tag):
        self.out.append(f"</{tag}>")
        if tag not in VOID and self.depth:
            self.depth -= 1

    def handle_data(self, data):
        self.out.append(data)

    def handle_entityref(self, name):
        self.out.append(f"&{name};")

    def handle_charref(self, name):
        self.out.append(f"&#{name};")

    def handle_comment(self, data):
        self.out.append(f"<!--{data}-->")

    def handle_decl(self, decl):
        self.out.append(f"<!{decl}>")

    def handle_pi(self, data):
        self.out.append(f"<?{data}>")


def html_parser_rewrite(text: str) -> str:
    parser = _Rewriter()
    parser.feed(text)
    parser.close()
    return "".join(parser.out)


def lxml_rewrite(data: bytes) -> str:
    import lxml.html

    root = lxml.html.document_fromstring(data)
    for name in ROOTS:
        root.set(name, "")
    for element in root.iter():
        if isinstance(element.tag, str):
            for name in ALL:
                element.set(name, "")
    return lxml.html.tostring(root, encoding="unicode")


def lxml_round_trip(data: bytes) -> str:
    """Parse and serialise only: lxml's ceiling for the job, without the attribute loop."""
    import lxml.html

    return lxml.html.tostring(lxml.html.document_fromstring(data), encoding="unicode")


def rate(function, inputs, megabytes: float, min_seconds: float = 1.0) -> float:
    rounds, start = 0, time.perf_counter()
    while time.perf_counter() - start < min_seconds:
        for item in inputs:
            function(item)
        rounds += 1
    return megabytes * rounds / (time.perf_counter() - start)


def main() -> int:
    from nuvra_core._native import html_transform

    texts, refused = [], 0
    for text in load_corpus():
        try:
            html_transform.transform_html(text, ROOTS, ALL)
            texts.append(text)
        except ValueError:
            refused += 1
    megabytes = sum(len(t.encode("utf-8")) for t in texts) / 1e6
    print(f"{len(texts)} files, {megabytes:.1f} MB ({refused} refused by the strict reader)")
    native = rate(lambda t: html_transform.transform_html(t, ROOTS, ALL), texts, megabytes)
    parser = rate(html_parser_rewrite, texts, megabytes)
    print(f"transform_html {native:8.1f} MB/s")
    print(f"html.parser    {parser:8.1f} MB/s  ratio {native / parser:6.1f}x")
    try:
        import lxml.html  # noqa: F401
    except ImportError:
        print("lxml           not installed")
        return 0
    encoded = [t.encode("utf-8") for t in texts]
    lxml_rate = rate(lxml_rewrite, encoded, megabytes)
    print(f"lxml.html      {lxml_rate:8.1f} MB/s  ratio {native / lxml_rate:6.1f}x")
    bare_rate = rate(lxml_round_trip, encoded, megabytes)
    print(f"  (parse + serialise alone {bare_rate:8.1f} MB/s  ratio {native / bare_rate:6.1f}x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
