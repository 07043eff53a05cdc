// Decisions about implicitly concatenated strings: multi-line test, joinability with the
// joined literal's quote, and the text of one joined piece. The joined quote counts the
// quotes of all parts together, so one body rewrite per piece keeps every value.
#include "fexo_python_formatter/string/implicit.h"

#include "python_parser/python_parser.h"
#include "util/unicode.h"

namespace nuvra::fexo_python {

// Tries each of the four string expression types in turn and returns its part count. Any other
// expression counts 0 parts, so is_implicit_concatenation is then false.
size_t StringExpressionParts::size() const {
  if (const auto* s = python_parser::as<python_parser::StringExpr>(expression)) return s->parts.size();
  if (const auto* b = python_parser::as<python_parser::BytesExpr>(expression)) return b->parts.size();
  if (const auto* f = python_parser::as<python_parser::FStringExpr>(expression)) return f->parts.size();
  if (const auto* t = python_parser::as<python_parser::TStringExpr>(expression)) return t->parts.size();
  return 0;
}

// Dispatches like size(), but the last case assumes a t-string without checking. Callers must pass
// an expression of one of the four kinds and an index below size().
const python_parser::StringPart& StringExpressionParts::operator[](size_t index) const {
  if (const auto* s = python_parser::as<python_parser::StringExpr>(expression)) return *s->parts[index];
  if (const auto* b = python_parser::as<python_parser::BytesExpr>(expression)) return *b->parts[index];
  if (const auto* f = python_parser::as<python_parser::FStringExpr>(expression)) return *f->parts[index];
  return *python_parser::as<python_parser::TStringExpr>(expression)->parts[index];
}

// Only the expression kind decides the part kind. A null expression or any other kind yields
// nothing, which tells callers to take their non-string path.
std::optional<StringExpressionParts> string_expression_parts(const python_parser::Expr* expression) {
  if (expression == nullptr) return std::nullopt;
  switch (expression->kind) {
    case python_parser::ExprKind::StringLiteral:
      return StringExpressionParts{expression, StringPartKind::String};
    case python_parser::ExprKind::BytesLiteral:
      return StringExpressionParts{expression, StringPartKind::Bytes};
    case python_parser::ExprKind::FString:
      return StringExpressionParts{expression, StringPartKind::FString};
    case python_parser::ExprKind::TString:
      return StringExpressionParts{expression, StringPartKind::TString};
    default:
      return std::nullopt;
  }
}

namespace {

// Only f- and t-string parts carry interpolated elements, so only they need the element walk and
// the quote checks below.
bool is_interpolated(const python_parser::StringPart& part) {
  return part.kind == StringPartKind::FString || part.kind == StringPartKind::TString;
}

// Either byte counts, so "\r\n", a lone "\r" and a lone "\n" all count as breaks.
bool has_line_break_in(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Depth is bounded by the parser's nesting limit for format specifications.
bool interpolated_elements_multiline(std::span<python_parser::InterpolatedElement* const> elements, bool triple,
                                     const StringContext& context, const StringComments& comments) {
  // Reports a multi-line element as soon as it finds one. Literal text counts only in a
  // triple-quoted part. An interpolation counts when it holds comments, when its format
  // specification has a multi-line element (found by recursion), or when its "=" debug text has a
  // break around the expression.
  for (const python_parser::InterpolatedElement* element : elements) {
    if (element->kind == python_parser::ElementKind::Literal) {
      // In a part that is not triple-quoted, literal text is never tested for breaks.
      if (triple && python_parser::has_line_break(context.source, element->range)) return true;
      continue;
    }
    const auto& interpolation = *python_parser::as<python_parser::InterpolationElement>(element);
    // A null operation stands for a map without comments, so this check is skipped.
    if (comments.contains_comments != nullptr && comments.contains_comments(comments.context, interpolation)) {
      return true;
    }
    // Format specification elements are checked with the outer part's triple flag, because they
    // sit inside the same quotes.
    if (interpolation.format_spec != nullptr &&
        interpolated_elements_multiline(interpolation.format_spec->elements, triple, context, comments)) {
      return true;
    }
    // The leading and trailing debug text is the white space kept as written around the "="
    // expression. A break there makes the part span lines.
    if (interpolation.debug_text != nullptr && (has_line_break_in(interpolation.debug_text->leading) ||
                                                has_line_break_in(interpolation.debug_text->trailing))) {
      return true;
    }
  }
  return false;
}

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }

// Whether a body ends in an octal escape of one or two digits ("\1", "\12"), which a
// following digit would extend.
bool ends_in_short_octal_escape(std::string_view body) {
  // Counts at most three trailing octal digits, since an octal escape holds at most three. For
  // "a\12" the count is 2, with one backslash before the digits, so the result is true. For
  // "a\\12" there are two backslashes, so the digits are plain text and the result is false.
  size_t digits = 0;
  while (digits < body.size() && digits < 3 && is_octal_digit(body[body.size() - 1 - digits])) ++digits;
  // No digits means nothing can be extended. Three digits already form a full escape. A body made
  // only of digits has no backslash in front of them.
  if (digits == 0 || digits == 3 || digits == body.size()) return false;
  size_t backslashes = 0;
  // Counts the run of backslashes just before the digits. An odd count means the last backslash is
  // itself unescaped and starts the escape.
  for (size_t i = body.size() - digits; i > 0 && body[i - 1] == '\\'; --i) ++backslashes;
  return backslashes % 2 == 1;
}

// Returns the text between the prefix and opening quote and the closing quote, exactly as written
// in the source.
std::string_view content_text(const python_parser::StringPart& part, std::string_view source) {
  const ByteRange content = string_content_range(part.kind, part.range, part.flags);
  return source.substr(content.start, content.size());
}

// The quote an f- or t-string part must keep, if any: text copied as written (debug text
// and its format specification, and before 3.12 triple-quoted literals holding quotes) may
// hold the other quote. Before 3.12 a format spec copied as written pins the quote too:
// joined into a string with the other quote, its quote would end that string.
std::optional<Quote> required_quote(const python_parser::StringPart& part, const StringContext& context) {
  // Plain string and bytes parts never pin a quote. Their bodies are rewritten for whichever quote
  // is chosen.
  if (!is_interpolated(part)) return std::nullopt;
  const auto& interpolated = static_cast<const python_parser::InterpolatedString&>(part);
  // A format specification with quoted debug text pins the part's quote on every target. For
  // f-strings on targets before 3.12, quoted debug expressions and triple-quoted literals holding
  // quotes pin it too.
  bool pinned = any_format_spec_has_quoted_debug_text(interpolated, context.source);
  if (!pinned && part.kind == StringPartKind::FString && !context.targets_312_or_later()) {
    pinned = has_quoted_debug_expression(interpolated, context.source) ||
             has_triple_quoted_literal_with_quotes(interpolated, context.source);
  }
  return pinned ? std::optional<Quote>(quote_of(part.flags)) : std::nullopt;
}

}  // namespace

// Any single multi-line part makes the whole expression multi-line. Plain and bytes parts count
// only when they are triple-quoted and their source range holds a break.
bool is_multiline_string(const StringExpressionParts& parts, const StringContext& context,
                         const StringComments& comments) {
  for (size_t i = 0; i < parts.size(); ++i) {
    const python_parser::StringPart& part = parts[i];
    if (!is_interpolated(part)) {
      if (part.flags.is_triple_quoted() && python_parser::has_line_break(context.source, part.range)) return true;
      continue;
    }
    const auto& interpolated = static_cast<const python_parser::InterpolatedString&>(part);
    if (interpolated_elements_multiline(interpolated.elements, part.flags.is_triple_quoted(), context, comments)) {
      return true;
    }
  }
  return false;
}

// All refusals come before any quote is chosen. The chosen quote is then stored in fresh flags
// together with the expression's prefix.
std::optional<JoinedString> check_concatenation_joinable(const StringExpressionParts& parts,
                                                         const StringContext& context,
                                                         const StringComments& comments) {
  // A single part has nothing to join. A multi-line expression must keep its parts on separate
  // lines.
  if (!parts.is_implicit_concatenation() || is_multiline_string(parts, context, comments)) return std::nullopt;
  std::optional<Quote> required;
  for (size_t i = 0; i < parts.size(); ++i) {
    const python_parser::StringPart& part = parts[i];
    if (part.flags.is_triple_quoted() || part.flags.is_raw()) return std::nullopt;
    if (comments.part_has_leading_or_trailing != nullptr &&
        comments.part_has_leading_or_trailing(comments.context, part)) {
      return std::nullopt;
    }
    // The first pinned part sets the required quote. A later pinned part with the other quote
    // makes the join impossible.
    if (std::optional<Quote> own = required_quote(part, context)) {
      if (required && *required != *own) return std::nullopt;
      required = own;
    }
    // Joining "\1" "2" would make the escape "\12": a different value.
    if (i > 0 && ends_in_short_octal_escape(content_text(parts[i - 1], context.source))) {
      std::string_view next = content_text(part, context.source);
      if (!next.empty() && is_octal_digit(next.front())) return std::nullopt;
    }
  }

  // With a Preserve style and no pinned quote, the joined literal keeps the first part's quote.
  Quote quote = quote_of(parts[0].flags);
  // A pinned quote overrides any preference, because the pinned parts' text is copied as written.
  if (required) {
    quote = *required;
  } else if (QuoteStyle style = preferred_quote_style(context, QuoteStyle::FromOptions, parts[0]);
             style != QuoteStyle::Preserve) {
    const Quote preferred = style == QuoteStyle::Double ? Quote::Double : Quote::Single;
    // Merges the quote counts of all parts. Parts whose metadata kinds differ cannot share one
    // count, so the join is refused.
    QuoteMetadata merged = part_quote_metadata(parts[0], context, preferred);
    for (size_t i = 1; i < parts.size(); ++i) {
      const QuoteMetadata next = part_quote_metadata(parts[i], context, preferred);
      if (next.kind != merged.kind) return std::nullopt;
      merged = merge_quote_metadata(merged, next);
    }
    // Raw and triple-quoted parts were refused, so the counts are those of Regular scans.
    quote = preferred;
    // Picks the quote that needs fewer escapes. For 'it\'s' "x", the body holds one single quote
    // and no double quotes, so the joined literal takes Double quotes. A tie keeps the preferred
    // quote.
    if (merged.single_quotes > merged.double_quotes) quote = Quote::Double;
    if (merged.double_quotes > merged.single_quotes) quote = Quote::Single;
  }

  // Starts from empty flags, so the joined literal is never raw, triple-quoted or u-prefixed. Only
  // the b, f or t prefix of the expression kind is added.
  StringFlags flags = with_quote(StringFlags{}, quote);
  switch (parts.kind) {
    case StringPartKind::Bytes: flags.bits |= StringFlags::PREFIX_B; break;
    case StringPartKind::FString: flags.bits |= StringFlags::PREFIX_F; break;
    case StringPartKind::TString: flags.bits |= StringFlags::PREFIX_T; break;
    case StringPartKind::String: break;
  }
  // Always starts as a non-docstring. The docstring caller sets the flag on the result it gets
  // back.
  return JoinedString{parts, flags, false};
}

BodyText joined_part_body(std::string_view text, StringFlags merged, bool interpolated, bool trim_start,
                          bool trim_end) {
  // Plain text joined into an f- or t-string would have its braces read as interpolations, so they
  // are doubled: "{a}" becomes "{{a}}". Interpolated text already has its braces escaped as
  // written.
  const bool escape_braces = !interpolated && (merged.is_fstring() || merged.is_tstring());
  BodyText body = normalize_string_body(text, 0, merged, escape_braces);
  std::string_view trimmed = body.text();
  if (trim_start) trimmed = unicode::trim_start_white_space(trimmed);
  if (trim_end) trimmed = unicode::trim_end_white_space(trimmed);
  // When trimming removed nothing, the normalized body is returned as it is, borrowed or owned.
  if (trimmed.size() == body.text().size()) return body;
  // Any trim copies into owned text, so a borrowed result always equals the source content.
  return BodyText{{}, std::string(trimmed)};
}

}  // namespace nuvra::fexo_python
