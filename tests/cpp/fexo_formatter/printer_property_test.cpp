// Property test over randomly built, well-formed documents: printing never fails or
// breaks an internal check, is deterministic, and every group printed Flat holds no line
// break and ends within the line width. Flat groups are made visible by zero-width marker
// texts inside ConditionalContent on the group's own id, which print only when it is Flat.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "doc_helpers.h"

namespace nuvra::fexo_formatter {
namespace {

using namespace testing;

constexpr std::string_view WORDS[] = {"a", "bb", "ccc", "dddd", "eeeee", "f(", ")", ", ", "x = ", "[", "]"};

// Each seed gets its own engine, so the document it builds is reproducible. next_id starts at 1
// and only ever increments, so every generated group has a distinct id that markers and conditions
// can name.
struct Generator {
  std::mt19937 rng;
  uint32_t next_id = 1;
  // FitsExpanded content is measured expanded with overflow allowed, and a
  // BestFitParenthesize too wide even parenthesized prints flat unmeasured: by design both
  // let later flat content pass the width, so documents holding them are only checked
  // for crashes and determinism.
  bool allow_overflow_elements = false;

  // The result is uniform in [0, n-1], so n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool chance(int percent) { return pick(100) < percent; }

  // A Scope is copied into each nested call and its depth raised by one, so changes made for a
  // child never leak to siblings.
  struct Scope {
    int depth = 0;
    bool allow_hard = true;   // false in the non-final best-fitting variants
    bool inside_bfp = false;  // BestFitParenthesize may print unmeasured flat content
    // This holds the ids of the generated groups around the current position, so
    // ConditionalContent and IndentIfGroupBreaks only name ancestor groups.
    std::vector<uint32_t> enclosing;
  };

  // The declared width is 0, so markers do not change the printer's fitting decisions, and
  // check_flat_groups skips them when counting columns. Group 7 gives the bytes \x01, '7', \x02.
  static FormatElement marker(char open, uint32_t id, char close) {
    std::string text = open + std::to_string(id) + close;
    return FormatElement::owned_text(text, TextWidth::single_line(0));
  }

  FormatElement word() {
    if (chance(20)) {
      // This builds a run of 1 to 6 copies of one letter from 'k' to 't', as owned text.
      std::string w(1 + pick(6), static_cast<char>('k' + pick(10)));
      return owned(w);
    }
    return t(WORDS[pick(std::size(WORDS))]);
  }

  // Appends random content; returns whether it holds a FitsExpanded (whose content may
  // break lines inside a flat group by design).
  bool content(Els& out, const Scope& scope) {
    bool has_fits_expanded = false;
    // Past depth 4 a call adds at most 2 parts. Past depth 5 only kinds 0 to 5 can be drawn, and
    // these never recurse, so generation ends.
    int parts = 1 + pick(scope.depth > 4 ? 2 : 5);
    for (int i = 0; i < parts; ++i) {
      int kind = scope.depth > 5 ? pick(6) : pick(19);
      Scope inner = scope;
      inner.depth++;
      switch (kind) {
        case 0:
        case 1:
        case 2:
          out.push_back(word());
          break;
        case 3:
          out.push_back(soft());
          break;
        case 4:
          out.push_back(chance(50) ? soft0() : sp());
          break;
        case 5:
          // Hard and blank lines are added only where the scope allows them.
          if (scope.allow_hard && chance(30)) {
            out.push_back(chance(80) ? hard() : blank());
          } else {
            out.push_back(FormatElement::source_offset(pick(100)));
          }
          break;
        case 6:
        case 7: {
          // The id is taken before recursing, so groups nested inside get larger ids.
          uint32_t id = next_id++;
          Els body;
          inner.enclosing.push_back(id);
          bool fe = content(body, inner);
          has_fits_expanded |= fe;
          // Markers go only on groups with no FitsExpanded inside and none under a
          // BestFitParenthesize, where flat content may by design break or overflow.
          bool checked = !fe && !scope.inside_bfp;
          out.push_back(FormatElement::start_group(GroupId{id}));
          if (checked) {
            // The start marker sits right after the start tag and the end marker right before the
            // end tag. Their span therefore covers the whole group body.
            append_part(out, if_mode(LayoutMode::Flat, id, marker('\x01', id, '\x02')));
          }
          append_part(out, body);
          if (checked) append_part(out, if_mode(LayoutMode::Flat, id, marker('\x03', id, '\x04')));
          out.push_back(FormatElement::end(TagKind::Group));
          break;
        }
        case 8: {
          Els body;
          has_fits_expanded |= content(body, inner);
          // The align count is 1 to 4 and never 0, since start_align(0) raises.
          FormatElement start = chance(50) ? FormatElement::start_indent() : FormatElement::start_align(1 + pick(4));
          TagKind tag = start.tag_kind();
          out.push_back(std::move(start));
          append_part(out, body);
          out.push_back(FormatElement::end(tag));
          break;
        }
        case 9: {
          Els body;
          has_fits_expanded |= content(body, inner);
          // Id 0 is used when there is no enclosing group, or on a 30% draw.
          uint32_t id = scope.enclosing.empty() || chance(30) ? 0 : scope.enclosing[pick(scope.enclosing.size())];
          LayoutMode mode = chance(50) ? LayoutMode::Flat : LayoutMode::Expanded;
          append_part(out, if_mode(mode, id, body));
          break;
        }
        case 10: {
          // IndentIfGroupBreaks needs an enclosing group to name. At top level this case adds
          // nothing.
          if (scope.enclosing.empty()) break;
          Els body;
          has_fits_expanded |= content(body, inner);
          append_part(out, indent_if_breaks(scope.enclosing[pick(scope.enclosing.size())], body));
          break;
        }
        case 11: {
          Els items;
          int n = 1 + pick(5);
          for (int k = 0; k < n; ++k) {
            // Separators are entries of their own, so the fill alternates item entry, separator
            // entry, item entry.
            if (k > 0) append_part(items, entry(chance(80) ? soft() : soft0()));
            Els item;
            has_fits_expanded |= content(item, inner);
            append_part(items, entry(item));
          }
          append_part(out, fill_doc(items));
          break;
        }
        case 12: {
          Els variants;
          int n = 2 + pick(2);
          for (int k = 0; k < n; ++k) {
            Scope v = inner;
            // Only the last variant may hold hard or blank lines, and only if the surrounding
            // scope allows them.
            v.allow_hard = k == n - 1 && scope.allow_hard;
            Els body;
            has_fits_expanded |= content(body, v);
            append_part(variants, variant(body));
          }
          out.push_back(FormatElement::best_fitting_choice(
              std::move(variants), chance(50) ? BestFittingMode::FirstLine : BestFittingMode::AllLines));
          break;
        }
        case 13:
          append_part(out, suffix(pick(6), t(" # note")));
          if (chance(20) && scope.allow_hard) out.push_back(FormatElement::line_suffix_flush());
          break;
        case 14: {
          // Cases 14 and 15 add nothing for odd seeds, which keeps those documents fully
          // checkable.
          if (!allow_overflow_elements) break;
          Scope b = inner;
          b.inside_bfp = true;
          Els body;
          has_fits_expanded |= content(body, b);
          append_part(out, bfp(0, body));
          break;
        }
        case 15: {
          if (!allow_overflow_elements) break;
          Els body;
          // The result of content is ignored because this case sets has_fits_expanded itself.
          content(body, inner);
          append_part(out, fits_expanded(body));
          has_fits_expanded = true;
          break;
        }
        case 16: {
          // Shared content without ids: the same list may print in several places.
          FormatElement list = shared(seq(word(), soft(), group(word(), soft0(), word())));
          out.push_back(list);
          if (chance(50)) out.push_back(list);
          break;
        }
        case 17:
          if (scope.allow_hard) {
            // Multi-line owned text forces a break, so it appears only where hard lines are
            // allowed.
            out.push_back(owned("line one\nline two"));
          } else {
            out.push_back(word());
          }
          break;
        case 18: {
          Els body;
          has_fits_expanded |= content(body, inner);
          append_part(out, dedent(chance(70) ? DedentMode::OneLevel : DedentMode::ToRoot, body));
          break;
        }
      }
    }
    return has_fits_expanded;
  }
};

struct GroupSpan {
  // start_line is the line on which the group's start marker was seen.
  size_t start_line = 0;
  bool ended = false;
};

// Checks the markers of the printed text; returns a failure description or "".
std::string check_flat_groups(const std::string& text, const PrintOptions& options) {
  // Scans the text while tracking line and column. Marker bytes use no columns, and a tab counts
  // indent_width. At each end marker, the start must have been on the same line and the column
  // must be at most line_width. For example, at width 10, \x01 1 \x02 abc \x03 1 \x04 reaches
  // column 3 and passes.
  size_t line = 0;
  uint64_t column = 0;
  std::map<uint32_t, GroupSpan> open;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\x01' || c == '\x03') {
      // A matching closing byte is assumed to follow, since markers are always generated whole.
      size_t close = text.find(c == '\x01' ? '\x02' : '\x04', i);
      uint32_t id = static_cast<uint32_t>(std::stoul(text.substr(i + 1, close - i - 1)));
      if (c == '\x01') {
        open[id] = GroupSpan{line, false};
      } else {
        auto it = open.find(id);
        if (it == open.end()) return "end marker without start for group " + std::to_string(id);
        // A line break between the start and end markers means a group printed Flat spans two
        // lines.
        if (it->second.start_line != line) return "flat group " + std::to_string(id) + " contains a line break";
        if (column > options.line_width) {
          return "flat group " + std::to_string(id) + " ends at column " + std::to_string(column);
        }
      }
      i = close + 1;
      continue;
    }
    if (c == '\n') {
      ++line;
      column = 0;
    } else if (c == '\t') {
      column += options.indent_width;
    } else {
      ++column;
    }
    ++i;
  }
  return "";
}

// One line per element, nested by tags: shown for a failing seed.
std::string dump_tree(std::span<const FormatElement> els, int depth = 0) {
  std::string out;
  for (const FormatElement& e : els) {
    // Depth is lowered before the indent is written, so an end tag lines up with its start tag.
    if (e.kind() == ElementKind::EndTag) --depth;
    out.append(size_t(depth) * 2, ' ');
    switch (e.kind()) {
      case ElementKind::StartTag:
        out += "<" + std::string(display_tag_kind(e.tag_kind()));
        if (e.group_id().is_present()) out += " #" + std::to_string(e.group_id().value);
        if (e.tag_kind() == TagKind::Group) out += " expand=" + std::to_string(int(e.group_expand()));
        if (e.tag_kind() == TagKind::ConditionalContent)
          out += e.condition().mode == LayoutMode::Flat ? " flat" : " expanded";
        ++depth;
        break;
      case ElementKind::EndTag:
        out += std::string(display_tag_kind(e.tag_kind())) + ">";
        break;
      case ElementKind::Line:
        out += "line " + std::to_string(int(e.line_kind()));
        break;
      case ElementKind::StaticText:
      case ElementKind::OwnedText: {
        std::string text(e.text());
        for (char& c : text)
          if (c < 0x20) c = '|';
        out += "'" + text + "'";
        break;
      }
      case ElementKind::SharedElements:
        // The nested dump already ends in '\n' and the loop adds another, so one is popped.
        out += "shared\n" + dump_tree(e.shared_elements(), depth + 1);
        out.pop_back();
        break;
      case ElementKind::BestFittingChoice:
        out += "choice " + std::to_string(int(e.choice().mode)) + "\n" + dump_tree(e.choice().elements, depth + 1);
        out.pop_back();
        break;
      default:
        out += "element " + std::to_string(int(e.kind()));
        break;
    }
    out += '\n';
  }
  return out;
}

TEST(PrinterProperty, RandomDocumentsPrintDeterministicallyWithFittingFlatGroups) {
  int flat_groups_seen = 0;
  // The seed fixes both the document and the options, which are drawn from the same generator
  // after the document. Even seeds allow overflow elements and skip the flat check. Widths are 4
  // to 43, indents 1 to 4, and tabs are chosen 30% of the time.
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    Generator gen{std::mt19937(seed)};
    gen.allow_overflow_elements = seed % 2 == 0;
    Els els;
    Generator::Scope scope;
    gen.content(els, scope);
    Document doc{std::move(els)};
    propagate_expand(doc);
    PrintOptions options = width(static_cast<uint16_t>(4 + gen.pick(40)), static_cast<uint8_t>(1 + gen.pick(4)),
                                 gen.chance(30) ? IndentStyle::Tabs : IndentStyle::Spaces);
    std::string first, second;
    try {
      // The same elements are printed twice to check that printing is deterministic.
      auto a = print_document(doc.elements, options);
      auto b = print_document(doc.elements, options);
      ASSERT_TRUE(a.ok()) << "seed " << seed << ": " << display_print_failure(a.error());
      ASSERT_TRUE(b.ok());
      first = a->text;
      second = b->text;
    } catch (const InternalError& e) {
      FAIL() << "seed " << seed << ": internal failure " << e.what() << "\n"
             << dump_tree(doc.elements) << "width " << options.line_width << " indent " << int(options.indent_width);
    }
    EXPECT_EQ(first, second) << "seed " << seed;
    std::string flat_check = gen.allow_overflow_elements ? "" : check_flat_groups(first, options);
    EXPECT_EQ(flat_check, "") << "seed " << seed << " width " << options.line_width << "\n"
                              << first << "\n"
                              << dump_tree(doc.elements);
    // Each \x01 in the output is one group that printed Flat.
    for (size_t k = 0; k < first.size(); ++k) flat_groups_seen += first[k] == '\x01';
  }
  // The generator must actually produce flat groups for the check to mean anything.
  EXPECT_GT(flat_groups_seen, 200);
}

// Random element soup: unbalanced tags, unknown ids, stray variants. Printing must end in
// text, a PrintFailure or an internal failure, never in a crash (run under the sanitizer).
FormatElement random_element(std::mt19937& rng, int depth) {
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  // Any tag kind can appear, and ids 0 to 3 collide often, so references are frequently unknown or
  // shared.
  TagKind tag = static_cast<TagKind>(pick(TAG_KIND_COUNT));
  uint32_t id = static_cast<uint32_t>(pick(4));
  LayoutMode mode = pick(2) ? LayoutMode::Flat : LayoutMode::Expanded;
  // At depth above 2, pick(12) excludes the nested-list cases and the stray best-fitting entry
  // start, which ends the recursion.
  switch (pick(depth > 2 ? 12 : 15)) {
    case 0:
      return t("word");
    case 1:
      return soft();
    case 2:
      return hard();
    case 3:
      return owned("a\nb");
    case 4:
      return FormatElement::end(tag);
    case 5:
      return FormatElement::start_group(GroupId{id}, pick(2) ? GroupExpand::Auto : GroupExpand::Forced);
    case 6:
      return FormatElement::start_conditional_content(Condition{GroupId{id}, mode});
    case 7:
      // Id 0 yields a plain Indent instead.
      return id ? FormatElement::start_indent_if_group_breaks(GroupId{id}) : FormatElement::start_indent();
    case 8:
      return pick(2) ? FormatElement::start_fill() : FormatElement::start_entry();
    case 9:
      return FormatElement::start_line_suffix(static_cast<uint32_t>(pick(5)));
    case 10:
      return pick(2) ? FormatElement::start_best_fit_parenthesize(GroupId{id})
                     : FormatElement::start_fits_expanded(Condition{GroupId{id}, mode}, pick(2));
    case 11:
      return pick(2) ? FormatElement::line_suffix_flush() : FormatElement::start_align(2);
    case 12:
    case 13: {
      Els list;
      int n = pick(6);
      for (int i = 0; i < n; ++i) list.push_back(random_element(rng, depth + 1));
      if (pick(2)) return FormatElement::shared(std::move(list));
      // Two well-formed variants around the random content keep the reader checks happy.
      Els variants =
          seq(variant(t("v")), wrap(FormatElement::start_best_fitting_entry(), TagKind::BestFittingEntry, list));
      return FormatElement::best_fitting_choice(std::move(variants), BestFittingMode::AllLines);
    }
    default:
      return FormatElement::start_best_fitting_entry();
  }
}

TEST(PrinterProperty, MalformedDocumentsFailCleanly) {
  int failures = 0;
  // There are 3000 seeds of 0 to 40 random elements each. Both a PrintFailure and an InternalError
  // count as failures. At least one is required, which shows the generator does produce malformed
  // input.
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    std::mt19937 rng(seed);
    Els els;
    int n = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int i = 0; i < n; ++i) els.push_back(random_element(rng, 0));
    Document doc{std::move(els)};
    try {
      propagate_expand(doc);
      (void)element_will_break(doc.elements);
      auto printed = print_document(doc.elements, width(12));
      failures += !printed.ok();
    } catch (const InternalError&) {
      ++failures;
    }
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace nuvra::fexo_formatter
