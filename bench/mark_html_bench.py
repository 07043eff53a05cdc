"""Throughput of mark_html against a pure-Python regex implementation of the same job.

Reads a few MB of HTML shipped by Debian packages under /usr/share/doc, checks that both
implementations agree on it, and prints MB/s (UTF-8 input bytes) of each and their ratio,
once for the text as it is and once forced into 2-byte str storage by one non-Latin-1
character. Run: PYTHONPATH=python /usr/bin/python3 bench/mark_html_bench.py
"""

from __future__ import annotations

import os
import re
import sys
import time

_SPACE = " \t\n\f\r"
_ASCII_LOWER = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")
_VOID = frozenset(
    "area base br col embed hr img input link meta param source track wbr".split()
)
_RAW = ("script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext")
_SKIP = re.compile(r"(?:[ \t\n\f\r]|/(?!>))*")
_NAME = re.compile(r"[^ \t\n\f\r/>]*")
_END_NAME = re.compile(r"[^ \t\n\f\r>]*")
# A name's first character may be '=' (`<a =x>` names `=x`).
_ATTR = re.compile(
    r"""([^ \t\n\f\r/>][^ \t\n\f\r/=>]*)(?:[ \t\n\f\r]*=[ \t\n\f\r]*(?:"([^"]*)"?|'([^']*)'?|([^ \t\n\f\r>]*)))?"""
)


def _fold_pattern(word: str) -> str:
    # ASCII-only case folding: re.IGNORECASE would also fold some non-ASCII letters.
    return "".join(f"[{c}{c.upper()}]" for c in word)


_PLACEHOLDER_END = re.compile(r"[ \t\n\f\r]*</" + _fold_pattern("template") + r"[ \t\n\f\r]*>")
_RAW_END = {name: re.compile("</" + _fold_pattern(name) + r"(?=[ \t\n\f\r/>]|\Z)") for name in _RAW}
_RAW_END["plaintext"] = re.compile(r"(?!)")  # its body runs to the end of the text


def _lower(text: str) -> str:
    return text.translate(_ASCII_LOWER)


def mark_html_regex(html: str, root_attributes: list[str], placeholder_attr: str):
    """The same job as html_transform.mark_html, in pure Python with regular expressions."""
    splice = "".join(f' {name}=""' for name in root_attributes)
    wanted = _lower(placeholder_attr)
    n = len(html)
    pos = depth = 0
    segments: list[str] = []
    placeholders: list[tuple[str, str, list[str]]] = []
    out: list[str] = []
    while pos < n:
        start = html.find("<", pos)
        if start < 0:
            out.append(html[pos:])
            break
        out.append(html[pos:start])
        if html.startswith("<!--", start):
            close = html.find("-->", start + 4)
            end = n if close < 0 else close + 3
        elif html.startswith("<![CDATA[", start):
            close = html.find("]]>", start + 9)
            end = n if close < 0 else close + 3
        elif html.startswith(("<!", "<?"), start):
            close = html.find(">", start)
            end = n if close < 0 else close + 1
        elif html.startswith("</", start):
            name = _END_NAME.match(html, start + 2).group()
            if depth and _lower(name) not in _VOID:
                depth -= 1
            close = html.find(">", start)
            end = n if close < 0 else close + 1
        elif start + 1 >= n or not (html[start + 1].isascii() and html[start + 1].isalpha()):
            out.append("<")
            pos = start + 1
            continue
        else:
            name_match = _NAME.match(html, start + 1)
            name = _lower(name_match.group())
            p = insert = name_match.end()
            self_closing = has_placeholder = unfinished = empty_value = False
            value = ""
            while True:
                p = _SKIP.match(html, p).end()
                if p >= n:
                    end = n
                    unfinished = True
                    break
                if html.startswith("/>", p):
                    self_closing = True
                    end = p + 2
                    break
                if html[p] == ">":
                    end = p + 1
                    break
                attr = _ATTR.match(html, p)
                p = insert = attr.end()
                empty_value = attr.group(4) == ""  # `a=` right before '>'
                if _lower(attr.group(1)) == wanted:
                    has_placeholder = True
                    value = attr.group(2) or attr.group(3) or attr.group(4) or ""
            if unfinished:  # the text ends inside the tag: copied as it stands
                out.append(html[start:])
                break
            root = depth == 0
            # A splice after `a=` would be its value: the value is written empty first.
            added = ('""' if empty_value and splice else "") + splice
            if name == "template" and has_placeholder and not self_closing:
                tail = _PLACEHOLDER_END.match(html, end)
                if tail:
                    segments.append("".join(out))
                    out = []
                    text = html[start:insert] + (added if root else "") + html[insert : tail.end()]
                    placeholders.append((value, text, list(root_attributes) if root else []))
                    pos = tail.end()
                    continue
            if root:
                out += (html[start:insert], added, html[insert:end])
            else:
                out.append(html[start:end])
            pos = end
            if self_closing or name in _VOID:
                continue
            if name in _RAW:
                close_tag = _RAW_END[name].search(html, end)
                if close_tag is None:
                    stop = n
                else:
                    gt = html.find(">", close_tag.end())
                    stop = n if gt < 0 else gt + 1
                out.append(html[end:stop])
                pos = stop
                continue
            depth += 1
            continue
        out.append(html[start:end])
        pos = end
    segments.append("".join(out))
    return segments, placeholders


def load_corpus(limit_bytes: int = 4_000_000) -> list[str]:
    paths = []
    for root, _dirs, files in os.walk("/usr/share/doc"):
        paths += [os.path.join(root, f) for f in files if f.endswith((".html", ".htm"))]
    texts, total = [], 0
    for path in sorted(paths):
        try:
            with open(path, encoding="utf-8", errors="replace") as handle:
                text = handle.read()
        except OSError:
            continue
        texts.append(text)
        total += len(text.encode("utf-8"))
        if total >= limit_bytes:
            break
    return texts


def measure(function, texts: list[str], megabytes: float, min_seconds: float = 1.0) -> float:
    rounds, elapsed = 0, 0.0
    start = time.perf_counter()
    while elapsed < min_seconds:
        for text in texts:
            function(text, ["data-cid-c1", "data-x"], "n-render-id")
        rounds += 1
        elapsed = time.perf_counter() - start
    return megabytes * rounds / elapsed


def main() -> int:
    from nuvra_core._native import html_transform

    texts = load_corpus()
    if not texts:
        print("no HTML files under /usr/share/doc")
        return 1
    variants = [("as shipped", texts), ("2-byte storage", ["\u2014" + t for t in texts])]
    print(f"{len(texts)} files")
    for label, corpus in variants:
        for text in corpus:
            native = html_transform.mark_html(text, ["data-cid-c1", "data-x"], "n-render-id")
            assert native == mark_html_regex(text, ["data-cid-c1", "data-x"], "n-render-id")
        megabytes = sum(len(t.encode("utf-8")) for t in corpus) / 1e6
        native_rate = measure(html_transform.mark_html, corpus, megabytes)
        regex_rate = measure(mark_html_regex, corpus, megabytes)
        print(
            f"{label:>15}: {megabytes:.1f} MB  mark_html {native_rate:8.1f} MB/s  "
            f"regex {regex_rate:6.1f} MB/s  ratio {native_rate / regex_rate:5.1f}x"
        )
    return 0


if __name__ == "__main__":
    sys.exit(main())
