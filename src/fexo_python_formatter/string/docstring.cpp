// Docstring layout: see docstring.h.
#include "fexo_python_formatter/string/docstring.h"

#include <string>

#include "fexo_formatter/source_code.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/string/docstring_code.h"
#include "fexo_python_formatter/string/literal.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;
using fexo_formatter::LineKind;

// Tabs advance to the next multiple of this column count: a tab at column 3 or 5 reaches column 8,
// and a tab at column 10 reaches column 16.
constexpr uint32_t TAB_STOP = 8;

// Length in bytes of the leading Unicode white space of s.
size_t leading_white_space(std::string_view s) { return s.size() - unicode::trim_start_white_space(s).size(); }

// Also true for an empty string, so an empty indentation run counts as spaces.
bool only_spaces(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }
bool only_spaces_and_tabs(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

// A line from `offset` within the body up to the next line feed (or the end).
struct BodyLine {
  std::string_view text;
  uint32_t start = 0;  // within the body
  // True when a line feed ended the line, so another line follows, even if it is empty. Body "a\n"
  // at start 2 gives an empty line with has_next false.
  bool has_next = false;
};

BodyLine line_at(std::string_view body, uint32_t start) {
  size_t end = body.find('\n', start);
  if (end == std::string_view::npos) return {body.substr(start), start, false};
  return {body.substr(start, end - start), start, true};
}

// Unchanged text is written as a slice of the original source at source_offset, measured with the
// indent width. Rewritten text is copied. Empty text writes nothing.
FormatResult write_text(std::string_view text, uint32_t source_offset, bool from_source, Formatter& f) {
  if (text.empty()) return {};
  if (!from_source) return write_owned_text(text, f);
  const PythonFormatContext& ctx = context_of(f);
  fexo_formatter::SourceCodeSlice slice = fexo_formatter::source_code_slice(fexo_formatter::SourceCode{ctx.source}, source_offset,
                                                        source_offset + static_cast<uint32_t>(text.size()));
  return f.write_element(
      FormatElement::source_code_slice(slice, fexo_formatter::measure_text_width(text, ctx.options.indent_width)));
}

// A backslash followed by spaces, tabs or form feeds and a line feed continues the line:
// re-indenting would change the value.
bool has_escaped_line_break(std::string_view body) {
  for (size_t i = body.find('\\'); i != std::string_view::npos; i = body.find('\\', i + 1)) {
    size_t j = i + 1;
    while (j < body.size() && (body[j] == ' ' || body[j] == '\t' || body[j] == '\f')) ++j;
    if (j < body.size() && body[j] == '\n') return true;
  }
  return false;
}

// Whether the tab-indented line may keep its own indentation characters.
bool keeps_tab_indentation(const LineIndent& l, const LineIndent& c) {
  using K = LineIndent::Kind;
  // Only these three kinds have a tab count and a space count that describe the whole run.
  auto simple = [](K k) { return k == K::Spaces || k == K::Tabs || k == K::TabsSpaces; };
  if (simple(l.kind) && simple(c.kind)) {
    if (l.tabs < c.tabs || l.spaces < c.spaces) return false;
    // The common indentation's bytes must be a prefix of the line's: with spaces in it,
    // cutting its length off a line with more tabs would take tabs instead.
    return c.spaces == 0 || l.tabs == c.tabs;
  }
  // Equal leading spaces make the cut remove exactly them, and the line's tabs stay.
  if (l.kind == K::SpacesTabs && c.kind == K::Spaces) return l.spaces == c.spaces;
  if (l.kind == K::SpacesTabs && c.kind == K::SpacesTabs) return l.spaces == c.spaces && l.tabs >= c.tabs;
  // Mixed indentation, and a tab-first common against a space-first line, are re-indented with
  // spaces instead.
  return false;
}

}  // namespace

LineIndent measure_line_indent(std::string_view text) {
  size_t i = 0;
  auto count = [&](char ch) {
    uint32_t n = 0;
    while (i < text.size() && text[i] == ch) ++i, ++n;
    return n;
  };
  const uint32_t s1 = count(' ');
  const uint32_t t = count('\t');
  const uint32_t s2 = count(' ');
  using K = LineIndent::Kind;
  // With no tab, the second space count is always zero, and width equals length.
  if (t == 0) return {K::Spaces, s1, 0, s1, s1};
  // Two tabs give width 16 and length 2.
  if (s1 == 0 && s2 == 0) return {K::Tabs, 0, t, TAB_STOP * t, t};
  const bool tab_follows = i < text.size() && text[i] == '\t';
  // "\t\t  x" gives width 18 and length 4.
  if (s1 == 0 && !tab_follows) return {K::TabsSpaces, s2, t, TAB_STOP * t + s2, t + s2};
  // Spaces short of a tab stop are absorbed by the first tab. Three spaces and a tab give width 8,
  // and ten spaces and a tab give 16.
  if (s2 == 0) return {K::SpacesTabs, s1, t, s1 / TAB_STOP * TAB_STOP + TAB_STOP * t, s1 + t};
  // Reached only when spaces follow the tabs and either spaces precede them or another tab
  // follows. The rest of the white space, including non-ASCII white space, is scanned character by
  // character below.
  LineIndent mixed{K::Mixed, 0, 0, s1 + TAB_STOP * t + s2, s1 + t + s2};
  while (i < text.size()) {
    uint32_t length = 1;
    char32_t cp = utf8::decode(text, i, &length);
    // A decode that reports no length still advances one byte, so the loop ends.
    if (length == 0) length = 1;
    if (cp == '\t') {
      // Width 10 followed by a tab becomes 16.
      mixed.width = mixed.width / TAB_STOP * TAB_STOP + TAB_STOP;
      mixed.length += 1;
    } else if (unicode::is_white_space(cp)) {
      // Non-tab Unicode white space counts one column per byte.
      mixed.width += length;
      mixed.length += length;
    } else {
      break;
    }
    i += length;
  }
  return mixed;
}

FormatResult write_docstring_line(DocstringLinePrinter& state, const DocstringOutputLine& line) {
  Formatter& f = *state.formatter;
  std::string_view t = unicode::trim_end_white_space(line.text);
  if (t.empty()) {
    // A blank last line writes nothing, so the closing quotes follow directly after the previous
    // line break.
    if (line.last) return {};
    return f.write_element(FormatElement::line(LineKind::BlankLine));
  }
  const LineIndent& common = state.common_indent;
  const std::string_view run = t.substr(0, leading_white_space(t));
  const bool tabs = context_of(f).options.indent_kind == fexo_formatter::IndentStyle::Tabs;
  const LineIndent own = measure_line_indent(t);
  // A run of spaces keeps its characters only when the common indentation is spaces too:
  // cutting a tab-indented common's length in bytes off spaces would remove too little.
  const bool keeps_own = tabs ? only_spaces_and_tabs(run) && keeps_tab_indentation(own, common)
                              : only_spaces(run) && common.kind == LineIndent::Kind::Spaces;
  if (keeps_own) {
    // Only the common indentation's bytes go; a line is never narrower than it.
    size_t cut = std::min<size_t>(common.length, run.size());
    // The offset moves past the cut bytes so the source slice starts at the first kept byte.
    NUVRA_TRY_VOID(write_text(t.substr(cut), line.offset + static_cast<uint32_t>(cut), state.source_unchanged, f));
  } else {
    // Other runs become spaces for the width beyond the common width. Two tabs (16) over a common
    // of one tab (8) give eight spaces.
    std::string text(own.width > common.width ? own.width - common.width : 0, ' ');
    text.append(t.substr(run.size()));
    NUVRA_TRY_VOID(write_owned_text(text, f));
  }
  if (line.last) return {};
  return f.write_element(FormatElement::line(LineKind::AlwaysBreak));
}

FormatResult layout_docstring(const NormalizedString& string, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  const std::string_view body = string.body.text();
  // Such a body is written as an ordinary literal, untouched.
  if (has_escaped_line_break(body)) return write_string_literal(string, string_context_of(ctx), f);

  const std::string_view quotes = string_quote_text(string.flags);
  const std::string_view prefix = string_prefix_text(string.flags);
  if (!prefix.empty()) NUVRA_TRY_VOID(f.write_element(FormatElement::static_text(prefix)));
  NUVRA_TRY_VOID(f.write_element(FormatElement::static_text(quotes)));

  // A body that is not owned still holds the source bytes, so lines can be written as source
  // slices.
  const bool unchanged = !string.body.is_owned();
  const uint32_t body_start = string.content.start;
  const char quote = quote_char(quote_of(string.flags));

  BodyLine first = line_at(body, 0);
  const std::string_view right_trimmed = unicode::trim_end_white_space(first.text);
  const std::string_view trimmed = unicode::trim_start_white_space(right_trimmed);
  // Without the space, text starting with the quote character would merge with the opening quotes
  // into a longer quote run.
  if (!trimmed.empty() && trimmed.front() == quote) NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  if (!right_trimmed.empty()) {
    uint32_t skipped = static_cast<uint32_t>(right_trimmed.size() - trimmed.size());
    // The offset skips the trimmed leading white space so the slice matches the written text.
    NUVRA_TRY_VOID(write_text(trimmed, body_start + skipped, unchanged, f));
  }

  const std::string_view rest = first.has_next ? body.substr(first.text.size() + 1) : std::string_view{};
  if (!first.has_next || unicode::trim_white_space(rest).empty()) {
    // A body of only white space is written as a single space between the quotes.
    if ((right_trimmed.empty() && !body.empty()) || needs_closing_space(string.flags, right_trimmed)) {
      NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
    }
    return f.write_element(FormatElement::static_text(quotes));
  }

  NUVRA_TRY_VOID(f.write_element(FormatElement::line(LineKind::AlwaysBreak)));
  DocstringLinePrinter state{{}, unchanged, quote_of(string.flags), &f, std::nullopt};
  bool found = false;
  // This first pass sets the common indentation to the narrowest non-blank line after the first.
  // The rest is non-blank here, so at least one line is found.
  for (BodyLine l = line_at(body, uint32_t(first.text.size() + 1));;
       l = line_at(body, uint32_t(l.start + l.text.size() + 1))) {
    if (!unicode::trim_white_space(l.text).empty()) {
      LineIndent indent = measure_line_indent(l.text);
      if (!found || indent.width < state.common_indent.width) state.common_indent = indent;
      found = true;
    }
    if (!l.has_next) break;
  }
  // A docstring inside a code example being formatted keeps its examples as they are,
  // which also bounds the nesting of formatting runs.
  const bool examples = ctx.options.docstring_code && ctx.docstring_quote == DocstringQuote::None;
  CodeExampleCollector collector;
  for (BodyLine l = line_at(body, uint32_t(first.text.size() + 1));;
       l = line_at(body, uint32_t(l.start + l.text.size() + 1))) {
    if (examples) {
      std::optional<std::string_view> next;
      // The following line is passed as a look-ahead, since a literal block ends on a blank line
      // only when the next line is not deeper.
      if (l.has_next) next = line_at(body, uint32_t(l.start + l.text.size() + 1)).text;
      NUVRA_TRY_VOID(collect_docstring_line(state, collector, DocstringLine{l.text, body_start + l.start, next}));
    } else {
      NUVRA_TRY_VOID(write_docstring_line(state, DocstringOutputLine{l.text, body_start + l.start, !l.has_next}));
    }
    if (!l.has_next) break;
  }
  // An example still open at the end is queued for formatting and written.
  if (examples) NUVRA_TRY_VOID(finish_docstring_examples(state, collector));

  // Trailing white space goes up to the last line feed.
  size_t end = body.size();
  while (end > 0) {
    uint32_t length = 0;
    char32_t cp = utf8::decode_before(body, end, &length);
    // The scan stops at a line feed without removing it. For "abc  " the result is "abc", and for
    // "x\n  " it is "x\n". A failed decode also stops it.
    if (cp == '\n' || !unicode::is_white_space(cp) || length == 0) break;
    end -= length;
  }
  // When a reformatted example ran to the end, its rewritten last line decides the closing space
  // instead of the source body.
  const std::string_view written_end = state.rewritten_end ? std::string_view(*state.rewritten_end) : body.substr(0, end);
  if (needs_closing_space(string.flags, written_end)) NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  return f.write_element(FormatElement::static_text(quotes));
}

}  // namespace nuvra::fexo_python
