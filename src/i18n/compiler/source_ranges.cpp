// Expression ranges. Select ends are found by looking into nested placeables, whose depth
// the parser bounds.
#include "i18n/compiler/source_ranges.h"

#include <string>

#include "i18n/compiler/catalog_analysis.h"
#include "util/utf8.h"

namespace nuvra::i18n {

namespace {

using fluent::Expression;
using fluent::ExpressionKind;

// Every failure in this file is built here with the I18N_INTERNAL_SOURCE_MAP code.
auto source_map_error(std::string message) {
  return nuvra::unexpected(make_i18n_error("I18N_INTERNAL_SOURCE_MAP", std::move(message)));
}

// Rejects reversed ranges, ranges running past the text, and ends that fall inside a UTF-8
// sequence.
I18nResult<ByteRange> checked_range(std::string_view text, uint32_t start, uint32_t end) {
  if (start > end || end > text.size() || !utf8::is_boundary(text, start) || !utf8::is_boundary(text, end))
    return source_map_error("invalid operation range " + std::to_string(start) + ".." + std::to_string(end));
  return ByteRange{start, end};
}

// With an attribute the range covers it, so a reference like msg.attr ends after "attr".
uint32_t reference_end(const Expression& e) { return e.has_attribute ? e.attribute.name.end : e.id.name.end; }

// End of the content of the last element of a pattern; 0 for a select without variants
// or with an empty last pattern.
uint32_t content_end(const Expression& e);

// An empty pattern gives 0. A trailing text element ends at its raw text, and a trailing placeable
// recurses.
uint32_t pattern_content_end(const fluent::Pattern& pattern) {
  if (pattern.elements.empty()) return 0;
  const fluent::PatternElement& last = pattern.elements.back();
  if (last.kind == fluent::PatternElementKind::TextElement) return last.text.end;
  return content_end(*last.expression);
}

// Closing delimiters are excluded here: a string literal ends before its closing quote, and a call
// ends at its name.
uint32_t content_end(const Expression& e) {
  switch (e.kind) {
    case ExpressionKind::Select:
      return e.variants.empty() ? 0 : pattern_content_end(e.variants.back().value);
    case ExpressionKind::Placeable: return content_end(*e.inner);
    case ExpressionKind::StringLiteral:
    case ExpressionKind::NumberLiteral: return e.value.end;
    case ExpressionKind::FunctionReference:
    case ExpressionKind::VariableReference: return e.id.name.end;
    case ExpressionKind::MessageReference:
    case ExpressionKind::TermReference: return reference_end(e);
  }
  return 0;
}

}  // namespace

// Skips ASCII blanks and line ends, then tracks depth from the opening parenthesis. For example,
// `FN ( "a)", 2)` with the offset after FN skips the space and reaches depth 1. It ignores the ")"
// inside the string and returns just past the final ")" when depth falls to 0.
I18nResult<uint32_t> call_parenthesis_end(std::string_view text, uint32_t offset) {
  size_t i = offset;
  while (i < text.size() && (text[i] == '\t' || text[i] == '\n' || text[i] == '\f' || text[i] == '\r' || text[i] == ' '))
    ++i;
  if (i >= text.size() || text[i] != '(')
    return source_map_error("expected call parenthesis after byte " + std::to_string(offset));
  int64_t depth = 0;
  bool in_string = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // A backslash skips the next byte, so an escaped quote does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return static_cast<uint32_t>(i + 1);
      if (depth < 0) return source_map_error("unbalanced call parenthesis");
    }
  }
  // The text ended before depth returned to 0.
  return source_map_error("unterminated call after byte " + std::to_string(offset));
}

namespace {

// The end of a call's last argument, or `fallback` when it has none.
I18nResult<uint32_t> last_argument_end(const fluent::CallArguments& args, std::string_view text, uint32_t fallback) {
  // Named arguments come last, so the last named one ends the call. A string value's raw end
  // excludes its closing quote, which is why 1 is added.
  if (!args.named.empty()) {
    const fluent::NamedArgument& last = args.named.back();
    return last.value_kind == fluent::LiteralKind::String ? last.value.end + 1 : last.value.end;
  }
  // With no arguments the call ends at the fallback: the name for a function, the reference for a
  // term.
  if (args.positional.empty()) return fallback;
  // The last positional argument is ranged with LastArgument as well, so a nested call also ends
  // at its last argument.
  NUVRA_TRY(ByteRange range, inline_source_range(args.positional.back(), text, CallEnd::LastArgument));
  return range.end;
}

}  // namespace

I18nResult<ByteRange> inline_source_range(const Expression& e, std::string_view text, CallEnd call_end) {
  switch (e.kind) {
    case ExpressionKind::StringLiteral:
      // The zero check keeps the unsigned subtraction from wrapping. The range then widens by one
      // byte on each side to take in both quotes.
      if (e.value.start == 0) return source_map_error("string literal has no opening quote");
      return checked_range(text, e.value.start - 1, e.value.end + 1);
    case ExpressionKind::NumberLiteral: return checked_range(text, e.value.start, e.value.end);
    case ExpressionKind::FunctionReference: {
      uint32_t end = 0;
      if (call_end == CallEnd::LastArgument) {
        NUVRA_TRY(end, last_argument_end(e.arguments, text, e.id.name.end));
      } else {
        NUVRA_TRY(end, call_parenthesis_end(text, e.id.name.end));
      }
      return checked_range(text, e.id.name.start, end);
    }
    case ExpressionKind::MessageReference: return checked_range(text, e.id.name.start, reference_end(e));
    // The "-" sits one byte before the name. Arguments, if present, push the end out.
    case ExpressionKind::TermReference: {
      if (e.id.name.start == 0) return source_map_error("term has no leading hyphen");
      uint32_t end = reference_end(e);
      if (e.has_arguments && call_end == CallEnd::LastArgument) {
        NUVRA_TRY(end, last_argument_end(e.arguments, text, end));
      } else if (e.has_arguments) {
        NUVRA_TRY(end, call_parenthesis_end(text, end));
      }
      return checked_range(text, e.id.name.start - 1, end);
    }
    case ExpressionKind::VariableReference:
      if (e.id.name.start == 0) return source_map_error("variable has no dollar sign");
      return checked_range(text, e.id.name.start - 1, e.id.name.end);
    // A placeable takes its inner expression's range, with the braces excluded.
    case ExpressionKind::Placeable: return expression_source_range(*e.inner, text, call_end);
    // expression_source_range only passes the selector back into inline_source_range, so this
    // delegation does not loop.
    case ExpressionKind::Select: return expression_source_range(e, text, call_end);
  }
  return source_map_error("invalid operation range 0..0");
}

I18nResult<ByteRange> expression_source_range(const Expression& e, std::string_view text, CallEnd call_end) {
  if (e.kind != ExpressionKind::Select) return inline_source_range(e, text, call_end);
  NUVRA_TRY(ByteRange selector, inline_source_range(*e.inner, text, call_end));
  // An empty last variant pattern is rejected, since its content end would be 0.
  if (e.variants.empty() || e.variants.back().value.elements.empty())
    return source_map_error("select has no variants");
  return checked_range(text, selector.start, pattern_content_end(e.variants.back().value));
}

// Linked catalogs have no parentheses in their layout, so their calls end at the last argument.
CallEnd catalog_call_end(const CheckedCatalog& catalog) {
  return catalog.linked ? CallEnd::LastArgument : CallEnd::Parenthesis;
}

I18nResult<ByteRange> catalog_expression_range(const Expression& e, const CheckedCatalog& catalog) {
  return expression_source_range(e, catalog.text, catalog_call_end(catalog));
}

I18nResult<ByteRange> catalog_inline_range(const Expression& e, const CheckedCatalog& catalog) {
  return inline_source_range(e, catalog.text, catalog_call_end(catalog));
}

}  // namespace nuvra::i18n
