// String literal expressions and implicit concatenation: the joinability decision comes
// from implicit.h; here the parts are written, joined or one per line.
#include "fexo_python_formatter/string/literal.h"

#include "fexo_formatter/source_code.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/comments/presence.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_formatter/other/interpolated_string_element.h"
#include "fexo_python_formatter/string/docstring.h"
#include "fexo_python_formatter/string/normalize.h"
#include "python_parser/python_parser.h"
#include "util/internal_error.h"
#include "util/unicode.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::Condition;
using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;
using fexo_formatter::LayoutMode;
using fexo_formatter::LineKind;
using fexo_formatter::TagKind;

// Only leading and trailing comments count. A dangling comment does not keep a part out of a join.
bool part_has_comments(const void* map, const python_parser::StringPart& part) {
  LeadingDanglingTrailing c = static_cast<const CommentMap*>(map)->leading_dangling_trailing(python_parser::ref(&part));
  return !c.leading.empty() || !c.trailing.empty();
}

bool interpolation_has_comments(const void* map, const python_parser::InterpolationElement& interpolation) {
  return node_contains_comments(*static_cast<const CommentMap*>(map), python_parser::ref(&interpolation));
}

// Passes the comment map as an untyped context pointer. The two callbacks above cast it back to a
// CommentMap.
StringComments string_comments(const PythonFormatContext& ctx) {
  return StringComments{ctx.comments.get(), part_has_comments, interpolation_has_comments};
}
StringComments string_comments(const Formatter& f) { return string_comments(context_of(f)); }

// True inside parentheses, or inside an expression that already has a group. There, the flat and
// expanded forms of a concatenation can be chosen by the layout.
bool inside_group(const Formatter& f) {
  const NestingLevel& level = context_of(f).nesting_level;
  return level.kind == NestingKind::Parentheses || (level.kind == NestingKind::Expression && level.group.is_present());
}

// Plain strings handled here are always formatted as Ordinary literals. Every kind other than
// String, Bytes and TString goes to the f-string writer.
FormatResult format_part(const python_parser::StringPart& part, Formatter& f) {
  switch (part.kind) {
    case StringPartKind::String:
      return format_string_literal(StringLiteralKind::Ordinary, static_cast<const python_parser::StringLiteral&>(part), f);
    case StringPartKind::Bytes:
      return format_bytes_literal(static_cast<const python_parser::BytesLiteral&>(part), f);
    case StringPartKind::TString:
      return format_tstring(static_cast<const python_parser::InterpolatedString&>(part), f);
    default:
      return format_fstring(static_cast<const python_parser::InterpolatedString&>(part), f);
  }
}

// An empty body writes nothing. A borrowed body equals the source at `range`, so it is written as
// a source slice, with its width measured at the configured indent width. An owned body is written
// as new text.
FormatResult write_body(const BodyText& body, ByteRange range, Formatter& f) {
  if (body.text().empty()) return {};
  if (!body.is_owned()) {
    const PythonFormatContext& ctx = context_of(f);
    fexo_formatter::SourceCodeSlice slice = fexo_formatter::source_code_slice(fexo_formatter::SourceCode{ctx.source}, range.start, range.end);
    return f.write_element(
        FormatElement::source_code_slice(slice, fexo_formatter::measure_text_width(body.text(), ctx.options.indent_width)));
  }
  return write_owned_text(body.text(), f);
}

bool has_line_break_in(const PythonFormatContext& ctx, ByteRange range) {
  return python_parser::has_line_break(ctx.source, range);
}

}  // namespace

// Decides whether a space must separate the body from the closing quote. "abc\" ends in one
// backslash, which would escape the quote, so the result is true. "abc\\" ends in an escaped pair,
// so it is false.
bool needs_closing_space(StringFlags flags, std::string_view text) {
  if (text.empty()) return false;
  auto backslashes_before = [&](size_t end) {
    size_t n = 0;
    while (n < end && text[end - 1 - n] == '\\') ++n;
    return n;
  };
  // A last backslash would escape the closing quote.
  if (backslashes_before(text.size()) % 2 == 1) return true;
  // A closing quote that runs into a body's last quote only matters for triple quotes.
  if (!flags.is_triple_quoted()) return false;
  // An unescaped quote of the docstring's kind would run into the closing quotes.
  if (text.back() != quote_char(quote_of(flags))) return false;
  // The last character is the closing quote character. It needs a space unless an odd run of
  // backslashes escapes it: a body ending in '"' under """ needs one, but a body ending in '\"'
  // does not.
  return text.size() == 1 || backslashes_before(text.size() - 1) % 2 == 0;
}

std::optional<JoinedString> joinable_concatenation(const StringExpressionParts& parts, const Formatter& f) {
  return joinable_concatenation(parts, context_of(f));
}

std::optional<JoinedString> joinable_concatenation(const StringExpressionParts& parts, const PythonFormatContext& context) {
  return check_concatenation_joinable(parts, string_context_of(context), string_comments(context));
}

bool is_multiline_string(const StringExpressionParts& parts, const Formatter& f) {
  return is_multiline_string(parts, context_of(f));
}

bool is_multiline_string(const StringExpressionParts& parts, const PythonFormatContext& context) {
  return is_multiline_string(parts, string_context_of(context), string_comments(context));
}

// A docstring requests Double quotes unless the option is Preserve. Other strings use the
// configured preference.
FormatResult format_string_literal(StringLiteralKind kind, const python_parser::StringLiteral& part, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  LeadingDanglingTrailing comments = ctx.comments->leading_dangling_trailing(python_parser::ref(&part));
  NUVRA_TRY_VOID(format_leading_comments(comments.leading, f));
  QuoteStyle request = ctx.options.quote_preference;
  if (kind == StringLiteralKind::Docstring && request != QuoteStyle::Preserve) request = QuoteStyle::Double;
  StringContext sc = string_context_of(ctx);
  NormalizedString normalized = normalize_string_part(sc, request, part);
  // Docstrings go through the docstring layout, which reindents their lines. Ordinary literals are
  // written as normalized.
  if (kind == StringLiteralKind::Docstring) {
    NUVRA_TRY_VOID(layout_docstring(normalized, f));
  } else {
    NUVRA_TRY_VOID(write_string_literal(normalized, sc, f));
  }
  return format_trailing_comments(comments.trailing, f);
}

// Bytes never take the docstring path. They use the quote style from the options.
FormatResult format_bytes_literal(const python_parser::BytesLiteral& part, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  LeadingDanglingTrailing comments = ctx.comments->leading_dangling_trailing(python_parser::ref(&part));
  NUVRA_TRY_VOID(format_leading_comments(comments.leading, f));
  StringContext sc = string_context_of(ctx);
  NormalizedString normalized = normalize_string_part(sc, QuoteStyle::FromOptions, part);
  NUVRA_TRY_VOID(write_string_literal(normalized, sc, f));
  return format_trailing_comments(comments.trailing, f);
}

FormatResult write_joined_part_body(ByteRange content, StringFlags merged, bool interpolated, bool trim_start,
                                    bool trim_end, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  // The content range must lie inside the source before it is sliced and passed on as a source
  // slice.
  ensure(content.start <= content.end && content.end <= ctx.source.size(), "assertion failed: start.raw <= end.raw");
  std::string_view text = ctx.source.substr(content.start, content.end - content.start);
  BodyText body = joined_part_body(text, merged, interpolated, trim_start, trim_end);
  NUVRA_TRY_VOID(write_body(body, content, f));
  // Only the last piece of a docstring is end-trimmed. Only there can its last character meet the
  // closing quote.
  if (trim_end && needs_closing_space(merged, body.text())) return f.write_element(FormatElement::space());
  return {};
}

FormatResult write_joined_concatenation(const JoinedString& joined, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  const StringExpressionParts& parts = joined.parts;
  NUVRA_TRY_VOID(write_static(string_prefix_text(joined.flags), f));
  NUVRA_TRY_VOID(write_static(string_quote_text(joined.flags), f));
  size_t count = parts.size();
  auto content_of = [&](const python_parser::StringPart& part) {
    return string_content_range(part.kind, part.range, part.flags);
  };
  // Stops at the first part from the end with non-white-space content. If all parts are blank,
  // count drops to 0 and only the prefix and the two quotes are written.
  if (joined.is_docstring) {
    // Parts at the end that hold only white space vanish.
    while (count > 0) {
      const python_parser::StringPart& part = parts[count - 1];
      ensure(part.kind == StringPartKind::String, "assertion failed: part.is_string_literal()");
      ByteRange c = content_of(part);
      if (!unicode::trim_white_space(ctx.source.substr(c.start, c.end - c.start)).empty()) break;
      --count;
    }
  }
  // Stays true while every part so far is blank. The next part's start is then trimmed too, so for
  // the docstring "  " " text", both leading runs vanish.
  bool first_non_empty = true;
  for (size_t i = 0; i < count; ++i) {
    const python_parser::StringPart& part = parts[i];
    // Bytes and plain strings in the join have their whole content rewritten as one piece, with
    // braces doubled when needed.
    if (part.kind == StringPartKind::String || part.kind == StringPartKind::Bytes) {
      ByteRange c = content_of(part);
      NUVRA_TRY_VOID(write_joined_part_body(c, joined.flags, false, joined.is_docstring && first_non_empty,
                                            joined.is_docstring && i + 1 == count, f));
      if (first_non_empty) {
        first_non_empty = unicode::trim_start_white_space(ctx.source.substr(c.start, c.end - c.start)).empty();
      }
      continue;
    }
    const auto& interpolated = static_cast<const python_parser::InterpolatedString&>(part);
    // One interpolation spanning lines in the source makes every interpolation of this part use
    // the multi-line layout.
    InterpolationLayout layout = InterpolationLayout::Flat;
    for (const python_parser::InterpolatedElement* e : interpolated.elements) {
      if (e->kind == python_parser::ElementKind::Interpolation && has_line_break_in(ctx, e->range)) {
        layout = InterpolationLayout::Multiline;
      }
    }
    for (const python_parser::InterpolatedElement* e : interpolated.elements) {
      if (e->kind == python_parser::ElementKind::Literal) {
        // Literal elements are passed as interpolated text, so their braces, already escaped as
        // written, are not doubled again.
        NUVRA_TRY_VOID(write_joined_part_body(e->range, joined.flags, true, false, false, f));
      } else {
        const bool continued = has_line_continuation(ctx.source, e->range);
        NUVRA_TRY_VOID(format_interpolation(*python_parser::as<python_parser::InterpolationElement>(e), joined.flags,
                                            layout, continued, f));
      }
    }
  }
  return write_static(string_quote_text(joined.flags), f);
}

FormatResult format_concatenation_expanded(const StringExpressionParts& parts, ConcatenationLayout layout,
                                           Formatter& f) {
  // Only called with two or more parts.
  ensure(parts.is_implicit_concatenation(), "assertion failed: string.is_implicit_concatenated()");
  const PythonFormatContext& ctx = context_of(f);
  // Multipart keeps the user's split: a break between any two parts in the source forces the
  // enclosing group to expand. MaybeFlat leaves that choice to the layout.
  if (layout == ConcatenationLayout::Multipart) {
    for (size_t i = 1; i < parts.size(); ++i) {
      if (has_line_break_in(ctx, ByteRange{parts[i - 1].range.end, parts[i].range.start})) {
        NUVRA_TRY_VOID(f.write_element(FormatElement::expand_enclosing()));
        break;
      }
    }
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    // Soft breaks between parts take effect only inside parentheses. Elsewhere the parts stay on
    // one line.
    if (i > 0) NUVRA_TRY_VOID(soft_line_break_in_parentheses_only(true, f));
    NUVRA_TRY_VOID(format_part(parts[i], f));
  }
  return {};
}

// An unjoinable concatenation is always written part by part. Otherwise both forms are emitted as
// conditional content: the joined literal when the enclosing group fits flat, and the parts one
// per line when it expands.
FormatResult format_implicit_concatenation(const StringExpressionParts& parts, Formatter& f) {
  ensure(parts.is_implicit_concatenation(), "assertion failed: string.is_implicit_concatenated()");
  std::optional<JoinedString> joined = joinable_concatenation(parts, f);
  if (!joined) return format_concatenation_expanded(parts, ConcatenationLayout::Multipart, f);
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_conditional_content(Condition{{}, LayoutMode::Flat})));
  NUVRA_TRY_VOID(write_joined_concatenation(*joined, f));
  NUVRA_TRY_VOID(f.write_element(FormatElement::end(TagKind::ConditionalContent)));
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_conditional_content(Condition{{}, LayoutMode::Expanded})));
  NUVRA_TRY_VOID(format_concatenation_expanded(parts, ConcatenationLayout::MaybeFlat, f));
  return f.write_element(FormatElement::end(TagKind::ConditionalContent));
}

// A single part is formatted on its own. Outside a group, a joinable concatenation is written
// joined, with no expanded alternative. Every other case goes through a group that only applies
// inside parentheses.
FormatResult format_string_expression_parts(const StringExpressionParts& parts, Formatter& f) {
  if (!parts.is_implicit_concatenation()) return format_part(parts[0], f);
  auto concatenation = [&](Formatter& out) { return format_implicit_concatenation(parts, out); };
  if (!inside_group(f)) {
    if (std::optional<JoinedString> joined = joinable_concatenation(parts, f)) {
      return write_joined_concatenation(*joined, f);
    }
  }
  return group_in_parentheses_only(concatenation, f);
}

// One-part strings keep their kind, so a docstring reaches the docstring layout. Ordinary
// concatenations, and docstrings inside a group, use the general path.
FormatResult format_string_literal_parts(const python_parser::StringExpr* expr, StringLiteralKind kind, Formatter& f) {
  StringExpressionParts parts{expr, StringPartKind::String};
  if (!parts.is_implicit_concatenation()) return format_string_literal(kind, *expr->parts[0], f);
  if (kind == StringLiteralKind::Ordinary || inside_group(f)) return format_string_expression_parts(parts, f);
  // A joined docstring takes the quotes a one-part docstring gets, so that the next run
  // keeps them.
  StringContext sc = string_context_of(context_of(f));
  // The join check uses Double quotes, as a one-part docstring would, unless the option is
  // Preserve.
  if (sc.quote_preference != QuoteStyle::Preserve) sc.quote_preference = QuoteStyle::Double;
  if (std::optional<JoinedString> joined = check_concatenation_joinable(parts, sc, string_comments(f))) {
    joined->is_docstring = true;
    return write_joined_concatenation(*joined, f);
  }
  // A docstring that cannot be joined is written part by part, with breaks kept, inside a
  // parenthesized group.
  auto expanded = [&](Formatter& out) {
    return format_concatenation_expanded(parts, ConcatenationLayout::Multipart, out);
  };
  return wrap_parenthesized_group(expanded, true, f);
}

FormatResult format_string_literal_expression(const python_parser::StringExpr* expr, StringLiteralKind kind, Formatter& f) {
  // These comments belong to the whole expression. Comments on the single parts are handled by the
  // part writers.
  LeadingDanglingTrailing comments = comments_of(f).leading_dangling_trailing(python_parser::ref(expr));
  NUVRA_TRY_VOID(format_leading_comments(comments.leading, f));
  NUVRA_TRY_VOID(format_string_literal_parts(expr, kind, f));
  return format_trailing_comments(comments.trailing, f);
}

}  // namespace nuvra::fexo_python
