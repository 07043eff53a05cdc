// Grammar throughput on a generated, realistic template corpus, as one text of a few MB
// and as page-sized templates (what the template parser meets), and a scaling check on
// pathological and long accepted texts: the time for 2n copies over the time for n should
// be near 2.
// Built by scripts/bench (timings are not tests); run build-bench/bench/bench_template_parser_grammar.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "template_parser/grammar/grammar.h"

using namespace nuvra::grammar;

namespace {

// Appends blocks picked by a seeded generator after the doctype until the text reaches
// target_bytes, so the result can overshoot by at most one block, and the same seed always gives
// the same text.
std::string realistic_corpus(size_t target_bytes, unsigned seed = 7) {
  const std::vector<std::string> blocks = {
      "<div class=\"card {{ 'active' if item.active else '' }}\" id=\"card-{{ item.id }}\">\n",
      "  <h2 class=\"title\">{{ item.title | upper }}</h2>\n",
      "  <p>Hello {{ user.name }}, you have {{ len(messages) }} new messages.</p>\n",
      "  {# a template comment explaining the loop below #}\n",
      "  <ul>\n    <li n-for=\"row in rows\" #n-key=\"row.id\">{{ row['label'] }}</li>\n  </ul>\n",
      "  <input type=\"text\" name=\"q\" value=\"{{ query }}\" disabled>\n",
      "  <img src=\"/static/logo.png\" alt=\"Logo\"/>\n",
      "  <!-- an HTML comment with <b>markup</b> inside -->\n",
      "  <script>\n    const data = {{ payload }};\n    if (a < b) { render(data); }\n  </script>\n",
      "  <style>\n    .card { color: red; }\n  </style>\n",
      "  <n-fill name=\"footer\" data=\"{ title, url as href, **rest }\">{{ {'k': [1, 2, 3]} }}</n-fill>\n",
      "</div>\n",
  };
  // The fixed seed keeps the corpus identical from run to run, so timings are comparable.
  std::mt19937 rng(seed);
  std::string out = "<!DOCTYPE html>\n";
  while (out.size() < target_bytes) out += blocks[rng() % blocks.size()];
  return out;
}

// The fastest of `runs` runs, which is the least disturbed by other work on the machine.
double seconds_for(const std::string& text, int runs, Detail detail = Detail::Full) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto result = grammar_parse(GrammarRule::Template, text, detail);
    // Looking at the result keeps the parse from having no visible effect; "impossible" is printed
    // only if an accepted text yields no matches at all.
    if (result.ok() && result.value().matches.empty()) std::puts("impossible");
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// The fastest of `runs` runs over every page.
double seconds_for_pages(const std::vector<std::string>& pages, int runs, Detail detail) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    for (const std::string& page : pages) {
      auto result = grammar_parse(GrammarRule::Template, page, detail);
      // A refused page is reported but still counted in the time, and the loop goes on.
      if (!result.ok()) std::puts("refused");
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Reserving the exact size avoids reallocation; repeat is always called before seconds_for starts
// its clock, so building the text is never timed.
std::string repeat(const std::string& piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace

int main() {
  // 4 << 20 is 4,194,304 bytes, which is printed as about 4.2 MB because the division is by 1e6.
  const std::string corpus = realistic_corpus(4 << 20);
  auto check = grammar_parse(GrammarRule::Template, corpus);
  std::printf("corpus: %.1f MB, accepted: %s, matches: %zu\n", corpus.size() / 1e6,
              check.ok() ? "yes" : "no", check.ok() ? check.value().matches.size() : 0);
  // The Outline match count is printed beside the full count from the line above, for the same
  // corpus.
  auto outline = grammar_parse(GrammarRule::Template, corpus, Detail::Outline);
  std::printf("matches in outline (what the template parser asks for): %zu\n",
              outline.ok() ? outline.value().matches.size() : 0);
  const double t = seconds_for(corpus, 5);
  const double t_outline = seconds_for(corpus, 5, Detail::Outline);
  std::printf("throughput: %.1f MB/s, in outline %.1f MB/s\n", corpus.size() / 1e6 / t,
              corpus.size() / 1e6 / t_outline);
  std::vector<std::string> pages;
  size_t page_bytes = 0;
  // Seeds 1 to 2000 give 2000 different pages, each at least 2048 bytes long.
  for (unsigned seed = 1; seed <= 2000; ++seed) {
    pages.push_back(realistic_corpus(2048, seed));
    page_bytes += pages.back().size();
  }
  const double t_pages = seconds_for_pages(pages, 5, Detail::Full);
  const double t_pages_outline = seconds_for_pages(pages, 5, Detail::Outline);
  std::printf("2000 pages of about 2 kB: %.1f MB/s, in outline %.1f MB/s\n\n",
              page_bytes / 1e6 / t_pages, page_bytes / 1e6 / t_pages_outline);

  // Each piece leaves a construct unclosed and is repeated n and 2n times; a 2n/n ratio near 2
  // means linear time, while a ratio near 4 would mean time grows with the square of the length.
  const std::vector<std::pair<const char*, std::string>> pathological = {
      {"unclosed <script>", "<script>a"},
      {"unclosed <style> with expressions", "<style>{{a}} b"},
      {"unclosed <textarea>", "<textarea>x"},
      {"unclosed <title>", "<title>x"},
      {"unclosed <n-raw>", "<n-raw>a"},
      {"unmatched ' in {{ }}", "{{ 'x }}"},
      {"unmatched \" in {{ }}", "{{ \"x }}"},
      {"unmatched ''' in {{ }}", "{{ '''x }}"},
      {"unclosed <!-- with later >", "<!-- x >"},
      {"unclosed attribute quote", "<a b=\"x> "},
  };
  // For example, "<script>a" is 9 bytes, so it is timed at 180,000 and at 360,000 bytes.
  const size_t n = 20000;
  std::printf("%-36s %10s %10s %6s\n", "pathological input", "n (ms)", "2n (ms)", "ratio");
  for (const auto& [name, piece] : pathological) {
    // Seven runs are taken here, against five for the corpus, so that each short text gets a
    // steadier minimum.
    const double t1 = seconds_for(repeat(piece, n), 7);
    const double t2 = seconds_for(repeat(piece, 2 * n), 7);
    std::printf("%-36s %10.2f %10.2f %6.2f\n", name, t1 * 1e3, t2 * 1e3, t2 / t1);
  }

  // Accepted texts that grow in one direction, in outline as the template parser runs them.
  struct Shape {
    const char* name;
    // A plain function pointer is enough because none of the lambdas below captures anything, and
    // a lambda without captures converts to one.
    std::string (*make)(size_t n);
  };
  // Each shape grows along one dimension only: expression length, comment length, sibling count,
  // nesting depth, line count or attribute count.
  const Shape shapes[] = {
      {"long expression", [](size_t k) { return "{{ " + repeat("a + f(b, 'c') ", k) + "}}"; }},
      {"long comment in expression", [](size_t k) { return "{{ x # " + repeat("c ", k) + "}}"; }},
      {"many siblings", [](size_t k) { return repeat("<p class=\"x\">{{ a }}</p>", k); }},
      {"deep nesting", [](size_t k) { return repeat("<div>", k) + repeat("</div>", k); }},
      {"many lines", [](size_t k) { return repeat("text {{ a }}\n", k); }},
      {"many attributes", [](size_t k) { return "<a " + repeat("b=\"{{ c }}\" ", k) + ">"; }},
  };
  std::printf("\n%-36s %10s %10s %6s\n", "accepted input (outline)", "n (ms)", "2n (ms)", "ratio");
  for (const Shape& shape : shapes) {
    const double t1 = seconds_for(shape.make(n), 7, Detail::Outline);
    const double t2 = seconds_for(shape.make(2 * n), 7, Detail::Outline);
    std::printf("%-36s %10.2f %10.2f %6.2f\n", shape.name, t1 * 1e3, t2 * 1e3, t2 / t1);
  }
  return 0;
}
