// Quote choice: scanning bodies for quotes, the tests that pin an f-string to its own
// quotes, the preferred style of a part by where it stands, and the resulting flags. A
// part only ever changes its quote character, and only to one its body allows.
#include "fexo_python_formatter/string/normalize.h"

#include "python_parser/python_parser.h"
#include "util/internal_error.h"

namespace nuvra::fexo_python {

namespace {

QuoteStyle style_of(Quote quote) { return quote == Quote::Double ? QuoteStyle::Double : QuoteStyle::Single; }

std::string_view text_of(std::string_view source, ByteRange range) {
  return source.substr(range.start, range.size());
}

// Raw and triple-quoted scans: whether `preferred` would clash with the body as the
// delimiter. `skip_escaped(next)` says whether a backslash hides the character after it.
template <class SkipEscaped>
bool clashes_with_preferred(std::string_view text, bool triple, char preferred, SkipEscaped skip_escaped) {
  // Without triple quotes, the first preferred character that no backslash hides clashes, since it
  // would end the string. With triple quotes, only a run that could form or touch the closing
  // delimiter clashes. Example, preferred '"', triple, text a"b: the quote at 1 is followed by b,
  // so the run is skipped and there is no clash. In the text a"" the run reaches the end, so it
  // clashes.
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    // The backslash and the character it hides are stepped over together, so an escaped backslash
    // cannot hide the character after it.
    if (c == '\\' && i + 1 < n && skip_escaped(text[i + 1])) {
      i += 2;
      continue;
    }
    if (c != preferred) {
      ++i;
      continue;
    }
    // One preferred character as the last byte would merge with the closing triple quotes.
    if (!triple || i + 1 == n) return true;
    // "QQ" at the end or "QQQ" anywhere would end a triple-quoted string early.
    if (text[i + 1] == preferred && (i + 2 == n || text[i + 2] == preferred)) return true;
    while (i < n && text[i] == preferred) ++i;
  }
  return false;
}

}  // namespace

// Example for double-quoted, non-raw flags: in a\\'b the apostrophe follows two backslashes, an
// even run, so it would end the string and counts; in a\'b it follows one and does not.
bool contains_unescaped_quote(std::string_view text, StringFlags flags) {
  const char other = flags.is_double_quoted() ? '\'' : '"';
  if (flags.is_triple_quoted()) {
    const char three[] = {other, other, other};
    return text.find(std::string_view(three, 3)) != std::string_view::npos;
  }
  if (flags.is_raw()) return text.find(other) != std::string_view::npos;
  size_t backslashes = 0;
  for (const char c : text) {
    if (c == other && backslashes % 2 == 0) return true;
    // The count resets at any other character, so only the run directly before a quote matters.
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return false;
}

QuoteMetadata scan_quote_counts(std::string_view text, StringFlags flags, Quote preferred) {
  QuoteMetadata metadata;
  // source_quote is set for every kind, so a merge can keep the first part's delimiter.
  metadata.source_quote = quote_of(flags);
  const char q = quote_char(preferred);
  // In a raw body a backslash hides whatever follows it, since in a raw string it still keeps the
  // next quote from ending the string.
  if (flags.is_raw()) {
    metadata.kind = QuoteMetadata::Kind::Raw;
    metadata.contains_preferred =
        clashes_with_preferred(text, flags.is_triple_quoted(), q, [](char) { return true; });
  } else if (flags.is_triple_quoted()) {
    // An escaped apostrophe still counts: only '"' and '\\' are hidden by a backslash.
    metadata.kind = QuoteMetadata::Kind::Triple;
    metadata.contains_preferred =
        clashes_with_preferred(text, true, q, [](char next) { return next == '"' || next == '\\'; });
  } else {
    // Escaped quotes are counted too; choose_string_quotes compares only the two totals.
    metadata.kind = QuoteMetadata::Kind::Regular;
    for (const char c : text) {
      if (c == '\'') ++metadata.single_quotes;
      if (c == '"') ++metadata.double_quotes;
    }
  }
  return metadata;
}

QuoteMetadata merge_quote_metadata(const QuoteMetadata& a, const QuoteMetadata& b) {
  // Kind and source_quote are taken from `a`; only the clash flag and the counts combine.
  if (a.kind != b.kind) internal_failure("Merge to succeed because all parts have the same flags");
  QuoteMetadata merged = a;
  merged.contains_preferred = a.contains_preferred || b.contains_preferred;
  merged.single_quotes = a.single_quotes + b.single_quotes;
  merged.double_quotes = a.double_quotes + b.double_quotes;
  return merged;
}

QuoteMetadata merge_quote_metadata(QuoteMetadata metadata, std::span<python_parser::InterpolatedElement* const> elements,
                                   StringFlags flags, const StringContext& context, Quote preferred) {
  for (const python_parser::InterpolatedElement* element : elements) {
    // Literal elements are scanned with the enclosing part's flags, so their kind matches the seed
    // and the merge cannot hit the kind check.
    if (const auto* literal = python_parser::as<python_parser::LiteralElement>(element)) {
      metadata = merge_quote_metadata(
          metadata, scan_quote_counts(text_of(context.source, literal->range), flags, preferred));
    } else if (const auto* interpolation = python_parser::as<python_parser::InterpolationElement>(element);
               interpolation != nullptr && interpolation->format_spec != nullptr &&
               interpolation->debug_text == nullptr) {
      // Depth is bounded by the parser's nesting limit.
      metadata = merge_quote_metadata(metadata, interpolation->format_spec->elements, flags, context, preferred);
    }
  }
  return metadata;
}

QuoteMetadata part_quote_metadata(const python_parser::StringPart& part, const StringContext& context, Quote preferred) {
  // For string and bytes parts the content between the quotes is scanned directly.
  if (part.kind == StringPartKind::String || part.kind == StringPartKind::Bytes) {
    const ByteRange content = string_content_range(part.kind, part.range, part.flags);
    return scan_quote_counts(text_of(context.source, content), part.flags, preferred);
  }
  const auto& interpolated = static_cast<const python_parser::InterpolatedString&>(part);
  // Scanning the empty text gives a seed of the right kind and source quote, with no clash and
  // zero counts, into which the literal elements merge.
  return merge_quote_metadata(scan_quote_counts({}, part.flags, preferred), interpolated.elements, part.flags,
                              context, preferred);
}

bool has_quoted_debug_expression(const python_parser::InterpolatedString& part, std::string_view source) {
  for (const python_parser::InterpolatedElement* element : part.elements) {
    const auto* interpolation = python_parser::as<python_parser::InterpolationElement>(element);
    // The interpolation's whole range, brace to brace, is tested against the quote opposite to the
    // part's own.
    if (interpolation != nullptr && interpolation->debug_text != nullptr &&
        contains_unescaped_quote(text_of(source, interpolation->range), part.flags)) {
      return true;
    }
  }
  return false;
}

bool has_triple_quoted_literal_with_quotes(const python_parser::InterpolatedString& part, std::string_view source) {
  // Search is the state the callbacks share through the visitor's untyped context pointer; once
  // found is set, every further node is skipped.
  struct Search {
    std::string_view source;
    bool found = false;
  } search{source};
  // The walk visits the expressions and format specifications below each interpolation;
  // literal text of nested f-strings is a LiteralElement, not a part, and is passed by.
  python_parser::SourceOrderVisitor visitor;
  visitor.context = &search;
  visitor.enter = [](void* context, python_parser::NodeRef node) {
    auto& s = *static_cast<Search*>(context);
    if (s.found) return python_parser::WalkAction::SkipChildren;
    if (node.kind == python_parser::NodeKind::StringPart || node.kind == python_parser::NodeKind::BytesPart) {
      const auto& literal = *static_cast<const python_parser::StringPart*>(node.node);
      // Only triple-quoted parts are tested, and any occurrence of their own quote character
      // counts, escaped or not.
      if (literal.flags.is_triple_quoted()) {
        const ByteRange content = string_content_range(literal.kind, literal.range, literal.flags);
        s.found = text_of(s.source, content).find(literal.flags.quote_char()) != std::string_view::npos;
      }
    }
    return s.found ? python_parser::WalkAction::SkipChildren : python_parser::WalkAction::Traverse;
  };
  visitor.leave = [](void*, python_parser::NodeRef) {};
  // The part's own literal elements are skipped; a walk starts at each interpolation, and the loop
  // stops at the first hit.
  for (const python_parser::InterpolatedElement* element : part.elements) {
    if (element->kind != python_parser::ElementKind::Interpolation) continue;
    python_parser::walk_source_order(python_parser::ref(element), visitor);
    if (search.found) return true;
  }
  return false;
}

bool format_spec_has_quoted_debug_text(const python_parser::FormatSpec& spec, StringFlags flags, bool in_debug,
                                       std::string_view source) {
  for (const python_parser::InterpolatedElement* element : spec.elements) {
    if (const auto* literal = python_parser::as<python_parser::LiteralElement>(element)) {
      if (in_debug && contains_unescaped_quote(text_of(source, literal->range), flags)) return true;
    } else if (const auto* interpolation = python_parser::as<python_parser::InterpolationElement>(element);
               interpolation != nullptr && interpolation->format_spec != nullptr) {
      // Debug mode is inherited: once some enclosing interpolation has "=", every deeper literal
      // element is tested.
      const bool nested_debug = in_debug || interpolation->debug_text != nullptr;
      if (format_spec_has_quoted_debug_text(*interpolation->format_spec, flags, nested_debug, source)) return true;
    }
  }
  return false;
}

bool any_format_spec_has_quoted_debug_text(const python_parser::InterpolatedString& part, std::string_view source) {
  for (const python_parser::InterpolatedElement* element : part.elements) {
    const auto* interpolation = python_parser::as<python_parser::InterpolationElement>(element);
    if (interpolation == nullptr || interpolation->format_spec == nullptr) continue;
    if (format_spec_has_quoted_debug_text(*interpolation->format_spec, part.flags,
                                          interpolation->debug_text != nullptr, source)) {
      return true;
    }
  }
  return false;
}

bool has_line_continuation(std::string_view source, ByteRange range) {
  const std::string_view field = text_of(source, range);
  // Each iteration examines one maximal run of backslashes and then resumes after it.
  for (size_t at = field.find('\\'); at != std::string_view::npos; at = field.find('\\', at)) {
    size_t run = field.find_first_not_of('\\', at);
    // A run that ends the field has no character after it to escape.
    if (run == std::string_view::npos) return false;
    // An odd run escapes the character after it: a line break there continues the line.
    if ((run - at) % 2 == 1 && (field[run] == '\n' || field[run] == '\r')) return true;
    at = run;
  }
  return false;
}

bool has_continued_interpolation(const python_parser::InterpolatedString& part, std::string_view source) {
  for (const python_parser::InterpolatedElement* element : part.elements) {
    if (element->kind == python_parser::ElementKind::Interpolation && has_line_continuation(source, element->range)) {
      return true;
    }
  }
  return false;
}

QuoteStyle preferred_quote_style(const StringContext& context, QuoteStyle request, const python_parser::StringPart& part,
                                 std::optional<bool> continued) {
  QuoteStyle preference = request == QuoteStyle::FromOptions ? context.quote_preference : request;
  // A context that still holds FromOptions counts as Preserve.
  if (preference == QuoteStyle::FromOptions) preference = QuoteStyle::Preserve;
  const bool modern = context.targets_312_or_later();
  using Interpolation = StringContext::Interpolation;

  // Before 3.12 a string nested two interpolations deep cannot change: any other quote
  // may already be taken by an enclosing string.
  if (!modern && context.interpolation == Interpolation::Nested) return QuoteStyle::Preserve;
  const StringFlags parent = context.interpolation_parent_flags;
  // Inside an interpolation the parent's quote constrains the part. The exception is a
  // triple-quoted parent with a part that is not; then the outside rules below apply. Example
  // before 3.12: a part inside f"..." gets Single whatever the preference.
  if (context.interpolation != Interpolation::Outside &&
      (!parent.is_triple_quoted() || part.flags.is_triple_quoted())) {
    const QuoteStyle opposite_of_parent = style_of(opposite(quote_of(parent)));
    if (!modern) return opposite_of_parent;
    if (preference == QuoteStyle::Preserve) return QuoteStyle::Preserve;
    // From 3.12 on the part may reuse the parent's quote, so it follows the preference only when
    // the option asks for that.
    if (context.nested_quotes_follow_preference) return preference;
    return opposite_of_parent;
  }
  if (preference == QuoteStyle::Preserve) return QuoteStyle::Preserve;

  if (part.kind == StringPartKind::FString || part.kind == StringPartKind::TString) {
    const auto& interpolated = static_cast<const python_parser::InterpolatedString&>(part);
    // Before 3.12 an interpolation cannot hold the string's own quote, so text copied as
    // written (debug text, triple-quoted literals with quotes) pins the quotes.
    if (part.kind == StringPartKind::FString && !modern &&
        (has_quoted_debug_expression(interpolated, context.source) ||
         has_triple_quoted_literal_with_quotes(interpolated, context.source))) {
      return QuoteStyle::Preserve;
    }
    // Unlike the debug-expression test above, this one applies at every target version and to
    // t-strings as well.
    if (any_format_spec_has_quoted_debug_text(interpolated, context.source)) return QuoteStyle::Preserve;
    // A field written as it stands keeps the quotes it was written for.
    if (continued ? *continued : has_continued_interpolation(interpolated, context.source)) return QuoteStyle::Preserve;
  }
  // Triple-quoted parts ignore a Single preference. They take Double, or, inside a docstring's
  // code examples, the quote opposite the docstring's, so the example cannot close it.
  if (part.flags.is_triple_quoted()) {
    return context.docstring_quote ? style_of(opposite(*context.docstring_quote)) : QuoteStyle::Double;
  }
  return preference;
}

QuoteChoice choose_string_quotes(const StringContext& context, QuoteStyle request, const python_parser::StringPart& part,
                                 std::optional<bool> continued) {
  const ByteRange content = string_content_range(part.kind, part.range, part.flags);
  const std::string_view text = text_of(context.source, content);
  QuoteChoice choice;
  // This is the first carriage return, quote or backslash. The bytes before it hold none of these,
  // so scans and rewrites may start there.
  if (size_t at = text.find_first_of("\r'\"\\"); at != std::string_view::npos) {
    choice.first_index = static_cast<uint32_t>(at);
  }
  choice.flags = part.flags;
  const QuoteStyle style = preferred_quote_style(context, request, part, continued);
  if (style == QuoteStyle::Preserve) return choice;
  const Quote preferred = style == QuoteStyle::Double ? Quote::Double : Quote::Single;
  // With no quote in the body any delimiter is valid, so the preferred one is taken directly.
  if (!choice.first_index) {
    choice.flags = with_quote(part.flags, preferred);
    return choice;
  }
  // F-strings and t-strings are scanned element by element from their literal text, not from
  // first_index on.
  const QuoteMetadata metadata = part.kind == StringPartKind::FString || part.kind == StringPartKind::TString
                                     ? part_quote_metadata(part, context, preferred)
                                     : scan_quote_counts(text.substr(*choice.first_index), part.flags, preferred);
  Quote quote = preferred;
  // Regular bodies take the quote that occurs less often, so fewer escapes are needed; equal
  // counts keep the preference. Example: two apostrophes and one double quote give Double.
  if (metadata.kind == QuoteMetadata::Kind::Regular) {
    if (metadata.single_quotes > metadata.double_quotes) quote = Quote::Double;
    if (metadata.double_quotes > metadata.single_quotes) quote = Quote::Single;
  } else if (metadata.contains_preferred) {
    quote = quote_of(part.flags);
  }
  choice.flags = with_quote(part.flags, quote);
  return choice;
}

}  // namespace nuvra::fexo_python
