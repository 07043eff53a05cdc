// Printer throughput and scaling. A generated document shaped like formatted code (calls
// nested in groups and indents, soft lines, fills of list items, best-fitting assignments,
// trailing comments, conditional trailing commas) is printed at width 80; the figures are
// elements/s and output MB/s, best of several runs. The scaling part prints n, 2n and 4n
// units of several nested-group shapes: a linear printer gives time ratios near 2 and 4.
// Built by scripts/bench; run build-bench/bench/bench_fexo_formatter_printer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fexo_formatter/format_element.h"
#include "fexo_formatter/printer.h"

using namespace nuvra::fexo_formatter;

namespace {

using Elements = std::vector<FormatElement>;

constexpr std::string_view NAMES[] = {"value",   "items",  "config", "result", "request", "handler", "x",
                                      "payload", "client", "count",  "self",   "options", "data",    "node"};
constexpr std::string_view CALLEES[] = {"compute", "fetch", "len", "format", "dict", "sorted", "self.update",
                                        "os.path.join", "logger.info", "transform"};
constexpr std::string_view NON_ASCII[] = {"\"héllo wörld\"", "\"日本語テキスト\"", "\"naïve café\"", "\"Ωmega\""};

// Builds the large document. Group ids are handed out in order, as a formatter run does.
struct DocumentGenerator {
  std::mt19937 rng{20261212};
  uint32_t next_group = 1;
  Elements out;

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool chance(int percent) { return pick(100) < percent; }
  void text(std::string_view literal) { out.push_back(FormatElement::static_text(literal)); }
  void owned(std::string_view s) { out.push_back(FormatElement::owned_text(s, measure_text_width(s, 4))); }
  void line(LineKind kind) { out.push_back(FormatElement::line(kind)); }
  void start(FormatElement e) { out.push_back(std::move(e)); }
  void end(TagKind kind) { out.push_back(FormatElement::end(kind)); }

  void atom() {
    switch (pick(5)) {
      case 0: owned(std::to_string(pick(100000))); break;
      case 1: owned(NON_ASCII[pick(std::size(NON_ASCII))]); break;
      default: text(NAMES[pick(std::size(NAMES))]);
    }
  }

  // callee(arg, arg, ...) with a trailing comma only when the argument group breaks.
  void call(int depth) {
    const GroupId id{next_group++};
    start(FormatElement::start_group(id));
    text(CALLEES[pick(std::size(CALLEES))]);
    text("(");
    start(FormatElement::start_indent());
    line(LineKind::BreakOrNothing);
    const int args = 1 + pick(4);
    for (int i = 0; i < args; ++i) {
      if (i > 0) {
        text(",");
        line(LineKind::SpaceOrBreak);
      }
      argument(depth + 1);
    }
    start(FormatElement::start_conditional_content(Condition{id, LayoutMode::Expanded}));
    text(",");
    end(TagKind::ConditionalContent);
    end(TagKind::Indent);
    line(LineKind::BreakOrNothing);
    text(")");
    end(TagKind::Group);
  }

  void argument(int depth) {
    if (depth < 5 && chance(35)) return call(depth);
    if (depth < 4 && chance(10)) return list(depth);
    if (chance(15)) {  // keyword argument
      text(NAMES[pick(std::size(NAMES))]);
      text("=");
    }
    atom();
  }

  // [item, item, ...] as a fill: as many items per line as fit.
  void list(int depth) {
    start(FormatElement::start_group());
    text("[");
    start(FormatElement::start_indent());
    line(LineKind::BreakOrNothing);
    start(FormatElement::start_fill());
    const int items = 3 + pick(20);
    for (int i = 0; i < items; ++i) {
      if (i > 0) {
        start(FormatElement::start_entry());
        line(LineKind::SpaceOrBreak);
        end(TagKind::Entry);
      }
      start(FormatElement::start_entry());
      atom();
      if (i + 1 < items) text(",");
      end(TagKind::Entry);
    }
    end(TagKind::Fill);
    end(TagKind::Indent);
    line(LineKind::BreakOrNothing);
    text("]");
    end(TagKind::Group);
  }

  // name = value, or name = ( value ) across lines when the flat form does not fit.
  void best_fitting_assignment() {
    Elements saved = std::move(out);
    out.clear();
    const std::string_view name = NAMES[pick(std::size(NAMES))];
    std::vector<std::string> words;
    const int n = 2 + pick(12);
    for (int i = 0; i < n; ++i) words.emplace_back(NAMES[pick(std::size(NAMES))]);
    start(FormatElement::start_best_fitting_entry());
    text(name);
    text(" = ");
    for (int i = 0; i < n; ++i) {
      if (i > 0) text(" + ");
      owned(words[i]);
    }
    end(TagKind::BestFittingEntry);
    start(FormatElement::start_best_fitting_entry());
    text(name);
    text(" = (");
    start(FormatElement::start_indent());
    line(LineKind::AlwaysBreak);
    for (int i = 0; i < n; ++i) {
      if (i > 0) {
        line(LineKind::AlwaysBreak);
        text("+ ");
      }
      owned(words[i]);
    }
    end(TagKind::Indent);
    line(LineKind::AlwaysBreak);
    text(")");
    end(TagKind::BestFittingEntry);
    Elements variants = std::move(out);
    out = std::move(saved);
    out.push_back(FormatElement::best_fitting_choice(std::move(variants), BestFittingMode::FirstLine));
  }

  void statement() {
    switch (pick(4)) {
      case 0: best_fitting_assignment(); break;
      case 1:
        start(FormatElement::start_group());
        text(NAMES[pick(std::size(NAMES))]);
        text(" = ");
        call(0);
        end(TagKind::Group);
        break;
      default: call(0);
    }
    if (chance(10)) {  // trailing comment, moved to the end of the line
      start(FormatElement::start_line_suffix(0));
      text("  # keep in sync");
      end(TagKind::LineSuffix);
    }
  }

  // A block header and an indented body, so indentation stays a few levels deep.
  void block(int statements) {
    text("def function():");
    start(FormatElement::start_indent());
    for (int i = 0; i < statements; ++i) {
      line(LineKind::AlwaysBreak);
      statement();
    }
    end(TagKind::Indent);
    line(LineKind::BlankLine);
  }
};

Elements generated_document(size_t min_elements) {
  DocumentGenerator g;
  while (g.out.size() < min_elements) g.block(4 + g.pick(12));
  return std::move(g.out);
}

// Elements including those inside best-fitting choices.
size_t count_elements(const Elements& elements) {
  size_t n = 0;
  for (const FormatElement& e : elements) {
    ++n;
    if (e.kind() == ElementKind::BestFittingChoice) n += count_elements(e.choice().elements);
  }
  return n;
}

// The fastest of runs, the one least disturbed by other work on the machine.
double best_seconds(int runs, const std::function<void()>& run) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

PrintedText print_or_exit(const Elements& document, const PrintOptions& options) {
  auto printed = print_document(document, options);
  if (!printed.ok()) {
    std::fprintf(stderr, "print failed: %s\n", display_print_failure(printed.error()).c_str());
    std::exit(1);
  }
  return std::move(printed).value();
}

// --- scaling shapes: each builds a document of n units

// n statements of the generated document (about 20 elements each).
Elements shape_generated(size_t n) { return generated_document(n * 20); }

// One chain of n nested groups f(f(f(...x...))) without indents; every level breaks, and each
// group's measurement stops once the line width is used up.
Elements shape_deep_chain(size_t n) {
  Elements out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(FormatElement::start_group());
    out.push_back(FormatElement::static_text("f("));
    out.push_back(FormatElement::line(LineKind::BreakOrNothing));
  }
  out.push_back(FormatElement::static_text("x"));
  for (size_t i = 0; i < n; ++i) {
    out.push_back(FormatElement::line(LineKind::BreakOrNothing));
    out.push_back(FormatElement::static_text(")"));
    out.push_back(FormatElement::end(TagKind::Group));
  }
  return out;
}

// n lines, each six nested groups that fit flat: only the outermost one is measured.
Elements shape_fitting_nests(size_t n) {
  Elements out;
  for (size_t i = 0; i < n; ++i) {
    for (int d = 0; d < 6; ++d) {
      out.push_back(FormatElement::start_group());
      out.push_back(FormatElement::static_text("g("));
      out.push_back(FormatElement::line(LineKind::BreakOrNothing));
    }
    out.push_back(FormatElement::static_text("y"));
    for (int d = 0; d < 6; ++d) {
      out.push_back(FormatElement::line(LineKind::BreakOrNothing));
      out.push_back(FormatElement::static_text(")"));
      out.push_back(FormatElement::end(TagKind::Group));
    }
    out.push_back(FormatElement::line(LineKind::AlwaysBreak));
  }
  return out;
}

// n groups each 8 deep with wide content, one per line, all breaking: the deepest groups
// are measured again at every level, but only as far as the width allows.
Elements shape_breaking_nests(size_t n) {
  Elements out;
  for (size_t i = 0; i < n; ++i) {
    for (int d = 0; d < 8; ++d) {
      out.push_back(FormatElement::start_group());
      out.push_back(FormatElement::static_text("call_with_long_name("));
      out.push_back(FormatElement::start_indent());
      out.push_back(FormatElement::line(LineKind::BreakOrNothing));
    }
    out.push_back(FormatElement::static_text("argument"));
    for (int d = 0; d < 8; ++d) {
      out.push_back(FormatElement::end(TagKind::Indent));
      out.push_back(FormatElement::line(LineKind::BreakOrNothing));
      out.push_back(FormatElement::static_text(")"));
      out.push_back(FormatElement::end(TagKind::Group));
    }
    out.push_back(FormatElement::line(LineKind::AlwaysBreak));
  }
  return out;
}

// A hard break deep inside n nested groups: propagate_expand marks them all expanded, so
// the printer measures none of them.
Elements shape_expanded_chain(size_t n) {
  Elements out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(FormatElement::start_group());
    out.push_back(FormatElement::static_text("h("));
    out.push_back(FormatElement::line(LineKind::SpaceOrBreak));
  }
  out.push_back(FormatElement::line(LineKind::AlwaysBreak));
  for (size_t i = 0; i < n; ++i) {
    out.push_back(FormatElement::static_text(")"));
    out.push_back(FormatElement::end(TagKind::Group));
  }
  return out;
}

// n nested groups opening with zero-width content (a soft line each) around one text wider
// than the line. Each group must be measured through everything nested in it before the
// wide text shows it does not fit: the worst case for measuring, kept here to see it.
Elements shape_zero_width_chain(size_t n) {
  Elements out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(FormatElement::start_group());
    out.push_back(FormatElement::line(LineKind::BreakOrNothing));
  }
  out.push_back(FormatElement::static_text(
      "a_text_wider_than_the_line_width_so_that_no_enclosing_group_fits_on_one_line_at_all_xxxxx"));
  for (size_t i = 0; i < n; ++i) out.push_back(FormatElement::end(TagKind::Group));
  return out;
}

struct Shape {
  const char* name;
  Elements (*build)(size_t n);
  size_t n;
};

}  // namespace

int main() {
  const PrintOptions options{80, 4, LineEnding::Lf, IndentStyle::Spaces};

  // --- throughput
  Elements document = generated_document(400000);
  const size_t elements = count_elements(document);
  double propagate = 1e30;
  for (int i = 0; i < 5; ++i) {  // on a fresh copy each time; the copy is not timed
    Elements copy = document;
    auto start = std::chrono::steady_clock::now();
    propagate_expand(std::span<FormatElement>(copy));
    propagate = std::min(propagate, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  propagate_expand(std::span<FormatElement>(document));
  const PrintedText printed = print_or_exit(document, options);
  size_t lines = std::count(printed.text.begin(), printed.text.end(), '\n');
  const double seconds = best_seconds(7, [&] { (void)print_or_exit(document, options); });
  std::printf("document: %zu elements (%zu top-level), output %.2f MB in %zu lines\n", elements, document.size(),
              printed.text.size() / 1e6, lines);
  std::printf("print_document: %.2f ms, %.1f M elements/s, %.1f MB/s output\n", seconds * 1e3,
              elements / seconds / 1e6, printed.text.size() / 1e6 / seconds);
  std::printf("propagate_expand: %.2f ms, %.1f M elements/s\n\n", propagate * 1e3, elements / propagate / 1e6);

  // --- scaling
  const Shape shapes[] = {
      {"generated document", shape_generated, 20000},
      {"one chain of nested groups", shape_deep_chain, 100000},
      {"lines of 6 nested groups that fit", shape_fitting_nests, 20000},
      {"lines of 8 nested groups that break", shape_breaking_nests, 10000},
      {"chain expanded by a hard break", shape_expanded_chain, 100000},
      {"chain of zero-width groups", shape_zero_width_chain, 2000},
  };
  std::printf("%-38s %9s %10s %9s %9s\n", "shape (n units)", "n", "n (ms)", "2n/n", "4n/n");
  for (const Shape& shape : shapes) {
    double t[3];
    for (int k = 0; k < 3; ++k) {
      Elements doc = shape.build(shape.n << k);
      propagate_expand(std::span<FormatElement>(doc));
      t[k] = best_seconds(5, [&] { (void)print_or_exit(doc, options); });
    }
    std::printf("%-38s %9zu %10.2f %9.2f %9.2f\n", shape.name, shape.n, t[0] * 1e3, t[1] / t[0], t[2] / t[0]);
  }
  return 0;
}
