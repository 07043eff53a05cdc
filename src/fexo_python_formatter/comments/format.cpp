// Comment writers over the run's buffer.
#include "fexo_python_formatter/comments/format.h"

#include <algorithm>

#include "fexo_formatter/source_code.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_trivia/pragmas.h"
#include "fexo_python_trivia/tokenizer.h"
#include "fexo_python_trivia/whitespace.h"
#include "util/internal_error.h"
#include "util/unicode.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::LineKind;

// The two-byte UTF-8 form of a no-break space.
constexpr std::string_view NBSP = "\xC2\xA0";

// A marker equal to the last element written is dropped, so a comment ending where the next one
// starts yields one marker, not two.
FormatResult write_source_offset(uint32_t offset, Formatter& f) {
  auto written = f.elements();
  if (!written.empty() && written.back().kind() == fexo_formatter::ElementKind::SourceOffset &&
      written.back().offset() == offset) {
    return {};
  }
  return f.write_element(FormatElement::source_offset(offset));
}

FormatResult format_normalized_comment(const NormalizedComment& text, ByteRange range, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  if (ctx.options.source_map) NUVRA_TRY_VOID(write_source_offset(range.start, f));
  if (text.borrowed) {
    // The end is taken from the trimmed text length, not range.end. A range "# a  " of five bytes
    // becomes a slice of three bytes, so trailing white space is never printed.
    auto end = static_cast<uint32_t>(range.start + text.text.size());
    fexo_formatter::SourceCodeSlice slice = fexo_formatter::source_code_slice(fexo_formatter::SourceCode{ctx.source}, range.start, end);
    NUVRA_TRY_VOID(f.write_element(
        FormatElement::source_code_slice(slice, fexo_formatter::measure_text_width(text.text, ctx.options.indent_width))));
  } else {
    NUVRA_TRY_VOID(write_owned_text(text.owned, f));
  }
  if (ctx.options.source_map) NUVRA_TRY_VOID(write_source_offset(range.end, f));
  return {};
}

// The width a comment of `width` takes after code: its own and the two spaces before it.
uint32_t inline_width(fexo_formatter::TextWidth width) {
  // Computed in 64 bits and clamped, so a width near UINT32_MAX cannot wrap to a small value.
  const uint64_t total = uint64_t(width.width()) + 2;
  return total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

// The comment as a line suffix after two spaces, reserving `width`.
FormatResult write_comment_suffix(const NormalizedComment& text, ByteRange range, uint32_t width, Formatter& f) {
  // The reserved width is counted against the line's width while the suffix itself waits until the
  // line ends.
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_line_suffix(width)));
  NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  NUVRA_TRY_VOID(format_normalized_comment(text, range, f));
  return f.write_element(FormatElement::end(fexo_formatter::TagKind::LineSuffix));
}

// The width an end-of-line comment reserves, two spaces included; 0 for none.
uint32_t reserved_width(std::string_view text, const PythonFormatOptions& options) {
  std::string_view measured = text;
  if (options.trailing_pragma) {
    for (size_t hash = text.find('#'); hash != std::string_view::npos; hash = text.find('#', hash + 1)) {
      if (is_pragma_comment(text.substr(hash))) {
        measured = trim_python_whitespace_end(text.substr(0, hash));
        break;
      }
    }
  } else if (is_pragma_comment(text)) {
    return 0;
  }
  if (measured.empty()) return 0;
  fexo_formatter::TextWidth width = fexo_formatter::measure_text_width(measured, options.indent_width);
  // Comment text ends at a line break, so a multi-line width means the comment range itself is
  // wrong.
  if (width.is_multiline()) internal_failure("Expected comment not to contain any newlines");
  return inline_width(width);
}

}  // namespace

Result<NormalizedComment, LayoutError> normalize_comment_text(ByteRange range, std::string_view source) {
  fexo_formatter::SourceCodeSlice slice = fexo_formatter::source_code_slice(fexo_formatter::SourceCode{source}, range.start, range.end);
  std::string_view text = fexo_formatter::source_slice_text(slice, fexo_formatter::SourceCode{source});
  // White space of any kind at the end would end the line, no-break spaces included.
  text = unicode::trim_end_white_space(text);
  if (!text.starts_with('#')) {
    return unexpected(LayoutError::syntax_error("Didn't find expected comment token `#`"));
  }
  std::string_view content = text.substr(1);
  NormalizedComment out;
  // A lone "#" is kept as written.
  if (content.empty()) {
    out.text = text;
    return out;
  }
  switch (content[0]) {
    // Comments starting with any of these characters keep their text, so "#!x" and "#:x" are not
    // rewritten.
    case ' ': case '!': case '#': case ':': case '|': case '\'':
      out.text = text;
      return out;
    default:
      break;
  }
  // From here on the text is rebuilt, so "#a" becomes "# a".
  out.borrowed = false;
  if (content.starts_with(NBSP)) {
    std::string_view rest = content;
    while (rest.starts_with(NBSP)) rest.remove_prefix(NBSP.size());
    if (trim_python_whitespace_start(rest).starts_with("type:")) {
      out.owned = "# " + std::string(content);
    } else if (rest.starts_with(' ')) {
      out.owned = "# " + std::string(rest);
    } else {
      out.owned = "# " + std::string(content.substr(NBSP.size()));
    }
    return out;
  }
  out.owned = "# " + std::string(content);
  return out;
}

FormatResult write_owned_text(std::string_view text, Formatter& f) {
  fexo_formatter::TextWidth width = fexo_formatter::measure_text_width(text, context_of(f).options.indent_width);
  return f.write_element(FormatElement::owned_text(text, width));
}

FormatResult format_identifier(ByteRange range, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  fexo_formatter::SourceCodeSlice slice = fexo_formatter::source_code_slice(fexo_formatter::SourceCode{ctx.source}, range.start, range.end);
  std::string_view text = fexo_formatter::source_slice_text(slice, fexo_formatter::SourceCode{ctx.source});
  // Backslash counts as blank, so a continuation inside a dotted name is removed too: "a .\\\n b"
  // becomes "a.b".
  auto blank = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '\\'; };
  if (std::none_of(text.begin(), text.end(), blank)) {
    return f.write_element(FormatElement::source_code_slice(slice, fexo_formatter::measure_text_width(text, ctx.options.indent_width)));
  }
  std::string joined;
  joined.reserve(text.size());
  for (char c : text) {
    if (!blank(c)) joined.push_back(c);
  }
  return write_owned_text(joined, f);
}

std::optional<ByteRange> find_skip_comment_range(const python_parser::Stmt* first, std::span<python_parser::Stmt* const> following,
                                                 const CommentMap& comments, std::string_view source) {
  const python_parser::Stmt* last = first;
  // Extends `last` over the statements that share a line with `first`, as in "a; b  # fmt: skip",
  // stopping at the first newline.
  for (const python_parser::Stmt* next : following) {
    TriviaTokenizer tokens(source, ByteRange{last->range.end, next->range.start});
    bool same_line = true;
    for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
      if (t.kind == TriviaTokenKind::Continuation) {
        // Consumes the escaped line break so it does not end the line.
        tokens.next_token();  // the line break a continuation escapes
      } else if (t.kind == TriviaTokenKind::Newline) {
        same_line = false;
        break;
      }
    }
    if (!same_line) break;
    last = next;
  }
  // Only the first end-of-line Off or Skip comment on `last` decides the result; other comments
  // are passed over.
  for (const SourceComment& c : comments.trailing(python_parser::ref(last))) {
    if (c.line_position != LinePosition::EndOfLine) continue;
    SuppressionKind kind = suppression_comment_kind(source.substr(c.range.start, c.range.end - c.range.start));
    if (kind != SuppressionKind::Off && kind != SuppressionKind::Skip) continue;
    uint32_t end = last->range.end;
    TriviaTokenizer after = TriviaTokenizer::starting_at(end, source);
    // White space, continuations and newlines are skipped while looking for a ";"; any other token
    // ends the search without moving `end`.
    for (SimpleToken t = after.next_token(); t; t = after.next_token()) {
      if (t.kind == TriviaTokenKind::Whitespace || t.kind == TriviaTokenKind::Continuation ||
          t.kind == TriviaTokenKind::Newline) {
        continue;
      }
      if (t.kind == TriviaTokenKind::Semi) end = t.range.end;
      break;
    }
    ensure(first->range.start <= end, "assertion failed: start.raw <= end.raw");
    return ByteRange{first->range.start, end};
  }
  return std::nullopt;
}

FormatResult format_comment(const SourceComment& comment, Formatter& f) {
  // A text that does not start with "#" stops here with the syntax error, and nothing is written.
  NUVRA_TRY(NormalizedComment text, normalize_comment_text(comment.range, context_of(f).source));
  return format_normalized_comment(text, comment.range, f);
}

FormatResult write_empty_lines(uint32_t line_breaks, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  auto line = [&](LineKind kind) { return f.write_element(FormatElement::line(kind)); };
  switch (ctx.nesting_level.kind) {
    case NestingKind::Expression:
    case NestingKind::Parentheses:
      return line(LineKind::AlwaysBreak);
    case NestingKind::CompoundStatement:
      // For example, two or more breaks in a compound statement give one blank line. At top level,
      // three or more breaks give two blank lines (one in a stub).
      return line(line_breaks <= 1 ? LineKind::AlwaysBreak : LineKind::BlankLine);
    case NestingKind::TopLevel:
      if (line_breaks <= 1) return line(LineKind::AlwaysBreak);
      NUVRA_TRY_VOID(line(LineKind::BlankLine));
      if (line_breaks >= 3 && ctx.options.source_kind != PythonSourceKind::Stub) return line(LineKind::BlankLine);
      return {};
  }
  return {};
}

namespace {

// One comment, then the empty lines that follow it in the source; marks it written.
FormatResult write_comment_and_empty_lines(const SourceComment& comment, Formatter& f) {
  // The breaks are counted from the source before writing, then the comment is marked so later
  // writers skip it.
  uint32_t breaks = lines_after(comment.range.end, context_of(f).source);
  NUVRA_TRY_VOID(format_comment(comment, f));
  NUVRA_TRY_VOID(write_empty_lines(breaks, f));
  comment.mark_formatted();
  return {};
}

}  // namespace

FormatResult format_leading_comments(CommentSpan comments, Formatter& f) {
  for (const SourceComment& comment : comments) {
    if (comment.formatted) continue;
    NUVRA_TRY_VOID(write_comment_and_empty_lines(comment, f));
  }
  return {};
}

FormatResult format_leading_comments(NodeRef node, Formatter& f) {
  return format_leading_comments(comments_of(f).leading(node), f);
}

FormatResult format_dangling_comments(CommentSpan comments, Formatter& f) {
  bool first = true;
  for (const SourceComment& comment : comments) {
    if (comment.formatted) continue;
    // Only the first unformatted comment can become a line suffix. Every later one is written on
    // its own line, whatever its position in the source.
    if (first && !comment.is_own_line()) {
      // A line suffix, so that a comment still waiting for the end of this line (one
      // trailing the code before) prints first; it reserves the width it would take inline.
      const PythonFormatContext& ctx = context_of(f);
      NUVRA_TRY(NormalizedComment text, normalize_comment_text(comment.range, ctx.source));
      // The width is measured on the normalised text, including a rebuilt "# ", plus the two
      // spaces before it.
      const uint32_t width = inline_width(fexo_formatter::measure_text_width(text.view(), ctx.options.indent_width));
      const uint32_t breaks = lines_after(comment.range.end, ctx.source);
      NUVRA_TRY_VOID(write_comment_suffix(text, comment.range, width, f));
      NUVRA_TRY_VOID(write_empty_lines(breaks, f));
      comment.mark_formatted();
      first = false;
      continue;
    }
    // A hard break comes before the first own-line comment so it does not join the code before it.
    if (first) NUVRA_TRY_VOID(f.write_element(FormatElement::line(LineKind::AlwaysBreak)));
    first = false;
    NUVRA_TRY_VOID(write_comment_and_empty_lines(comment, f));
  }
  return {};
}

FormatResult format_dangling_comments(NodeRef node, Formatter& f) {
  return format_dangling_comments(comments_of(f).dangling(node), f);
}

FormatResult format_end_of_line_comment(const SourceComment& comment, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  NUVRA_TRY(NormalizedComment text, normalize_comment_text(comment.range, ctx.source));
  NUVRA_TRY_VOID(write_comment_suffix(text, comment.range, reserved_width(text.view(), ctx.options), f));
  // An operator chain whose last operand ends with the comment ("a < b  # c\n.d") is
  // left flat: the comment ends the line after the chain anyway, where the next run finds
  // it as the chain's own trailing comment.
  return f.write_element(FormatElement::expand_enclosing(fexo_formatter::ExpandReach::BreakingAfter));
}

FormatResult format_trailing_comments(CommentSpan comments, Formatter& f) {
  bool own_line_seen = false;
  for (const SourceComment& comment : comments) {
    if (comment.formatted) continue;
    // Once an own-line comment has been seen, every later comment in the list is written own-line,
    // even an end-of-line one.
    own_line_seen = own_line_seen || comment.is_own_line();
    if (own_line_seen) {
      uint32_t breaks = lines_before(comment.range.start, context_of(f).source);
      // Width 0 reserves nothing on the current line, since the comment is printed after line
      // breaks of its own.
      NUVRA_TRY_VOID(f.write_element(FormatElement::start_line_suffix(0)));
      NUVRA_TRY_VOID(write_empty_lines(breaks, f));
      NUVRA_TRY_VOID(format_comment(comment, f));
      NUVRA_TRY_VOID(f.write_element(FormatElement::end(fexo_formatter::TagKind::LineSuffix)));
      // Forces the enclosing group to break, since an own-line comment cannot sit inside a flat
      // group.
      NUVRA_TRY_VOID(f.write_element(FormatElement::expand_enclosing()));
    } else {
      NUVRA_TRY_VOID(format_end_of_line_comment(comment, f));
    }
    // Marks each written comment so a second writer given the same list skips it.
    comment.mark_formatted();
  }
  return {};
}

FormatResult format_trailing_comments(NodeRef node, Formatter& f) {
  return format_trailing_comments(comments_of(f).trailing(node), f);
}

}  // namespace nuvra::fexo_python
