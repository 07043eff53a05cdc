// Quotes and bodies of string, bytes, f-string and t-string parts: which quote character a
// part is written with, and its body rewritten so that it denotes the same value in one
// canonical form (line feeds only, no needless quote escapes, lower-case hexadecimal escape
// digits, upper-case escape names). The one idea: a body that needs no change stays a view
// of the source, and the rewritten copy is made only at the first change.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fexo_formatter/buffer.h"
#include "python_parser/ast.h"
#include "util/byte_range.h"

namespace nuvra::fexo_python {

// The parser records a part's prefix and quotes with the formatter's bit layout, so its
// flag set and part kinds are used as they are.
using python_parser::StringFlags;
using python_parser::StringPartKind;

// The part has no closing quotes. The parser never produces such a part (the text would not
// parse); the content range still honours the bit.
inline constexpr uint16_t STRING_FLAG_UNCLOSED = 0x100;

enum class Quote : uint8_t { Single = 0, Double = 1 };  // the apostrophe, the double quote

// Quote preference. FromOptions is only meaningful as a request: take the context's
// quote_preference.
enum class QuoteStyle : uint8_t { Single = 0, Double = 1, Preserve = 2, FromOptions = 3 };

// What quote choice reads of the formatting context. The run fills it from its options and
// its current interpolation state; a plain value so that the rules can be exercised alone.
struct StringContext {
  // Where formatting stands relative to f-strings and t-strings (same numbering as the
  // run's interpolation state).
  enum class Interpolation : uint16_t { Inside = 0, Nested = 1, Outside = 2 };

  std::string_view source;  // the run's source; part ranges index into it
  uint8_t target_major = 3;
  uint8_t target_minor = 10;
  QuoteStyle quote_preference = QuoteStyle::Preserve;  // never FromOptions
  bool nested_quotes_follow_preference = false;
  uint8_t indent_width = 2;  // a tab's width when written text is measured
  Interpolation interpolation = Interpolation::Outside;
  StringFlags interpolation_parent_flags{};  // the innermost enclosing f-/t-string's flags
  // The quote of the docstring whose code examples are being formatted, if any.
  std::optional<Quote> docstring_quote;

  bool targets_312_or_later() const { return target_major > 3 || (target_major == 3 && target_minor >= 12); }
};

inline Quote quote_of(StringFlags flags) { return flags.is_double_quoted() ? Quote::Double : Quote::Single; }
inline Quote opposite(Quote quote) { return quote == Quote::Double ? Quote::Single : Quote::Double; }
inline char quote_char(Quote quote) { return quote == Quote::Double ? '"' : '\''; }
inline StringFlags with_quote(StringFlags flags, Quote quote) {
  flags.bits = quote == Quote::Double ? (flags.bits | StringFlags::DOUBLE_QUOTE)
                                      : (flags.bits & ~uint16_t{StringFlags::DOUBLE_QUOTE});
  return flags;
}

// The result of scanning a body for quotes against a preferred quote Q.
struct QuoteMetadata {
  enum class Kind : uint8_t { Raw = 0, Triple = 1, Regular = 2 };
  Kind kind = Kind::Regular;
  bool contains_preferred = false;  // Raw, Triple: Q cannot be the delimiter
  uint32_t single_quotes = 0;       // Regular: every apostrophe, escaped or not
  uint32_t double_quotes = 0;       // Regular: every double quote
  Quote source_quote = Quote::Single;
  bool operator==(const QuoteMetadata&) const = default;
};

struct QuoteChoice {
  // Offset within the content of the first carriage return, quote or backslash; absent
  // when the content holds none (then the body never needs rewriting).
  std::optional<uint32_t> first_index;
  StringFlags flags;  // the part's flags with only the double-quote bit possibly changed
};

// Text that is either a view of its input, unchanged, or a rewritten copy.
struct BodyText {
  std::string_view borrowed;  // meaningful while owned is empty
  std::optional<std::string> owned;

  bool is_owned() const { return owned.has_value(); }
  // Valid while the input (borrowed) or this value (owned) lives.
  std::string_view text() const { return owned ? std::string_view(*owned) : borrowed; }
};

struct NormalizedString {
  BodyText body;      // borrowed: a view of the source's content range
  ByteRange content;  // the part's content range in the source
  StringFlags flags;  // the flags to write
};

// The part's source range without prefix and quotes (an unclosed part keeps its end).
// A range that would start after its end is an internal failure.
ByteRange string_content_range(StringPartKind kind, ByteRange part_range, StringFlags flags);

// The prefix as written: the raw letter keeps its case and comes first, b/f/t are lower
// case, u is dropped. Empty for no prefix. Static text.
std::string_view string_prefix_text(StringFlags flags);
// One or three apostrophes or double quotes. Static text.
std::string_view string_quote_text(StringFlags flags);

// Whether `text` holds the quote opposite to the flags' where it would end a string
// delimited by that quote: three in a row for triple-quoted flags; for raw flags any
// occurrence; otherwise one after an even run of backslashes.
bool contains_unescaped_quote(std::string_view text, StringFlags flags);

// One pass over a body: Raw and Triple scans stop at the first clash with `preferred`
// (a run of three, or one or two at the end, for triple-quoted bodies); Regular counts.
QuoteMetadata scan_quote_counts(std::string_view text, StringFlags flags, Quote preferred);

// Raw and Triple or their flags, Regular adds counts, the first source quote stays. Tags
// that differ are an internal failure.
QuoteMetadata merge_quote_metadata(const QuoteMetadata& a, const QuoteMetadata& b);
// `metadata` merged with the scan of every literal element, and of the literal elements of
// every format specification of an interpolation without "=" debug text (recursively).
// Interpolation expressions are never scanned.
QuoteMetadata merge_quote_metadata(QuoteMetadata metadata, std::span<python_parser::InterpolatedElement* const> elements,
                                   StringFlags flags, const StringContext& context, Quote preferred);
// A string or bytes part: the scan of its content. An f-/t-string: the merge of its
// literal elements into the scan of an empty text.
QuoteMetadata part_quote_metadata(const python_parser::StringPart& part, const StringContext& context, Quote preferred);

// Some "=" interpolation's source (brace to brace) holds the other quote unescaped.
bool has_quoted_debug_expression(const python_parser::InterpolatedString& part, std::string_view source);
// Some string or bytes part inside the interpolations (format specifications included, at
// any depth) is triple-quoted and its content holds its own quote character.
bool has_triple_quoted_literal_with_quotes(const python_parser::InterpolatedString& part, std::string_view source);
// In debug: a literal element of the specification holds the other quote unescaped, or a
// nested specification does (in debug). Not in debug: only nested interpolations with a
// specification are tested, each with its own debug flag.
bool format_spec_has_quoted_debug_text(const python_parser::FormatSpec& spec, StringFlags flags, bool in_debug,
                                       std::string_view source);

// format_spec_has_quoted_debug_text holds for the specification of some interpolation of
// the part, each tested with its own "=" debug flag.
bool any_format_spec_has_quoted_debug_text(const python_parser::InterpolatedString& part, std::string_view source);

// Whether the source of a replacement field (`field`, "{" to "}", in `source`) holds a
// backslash line continuation. Such a field is written as it stands: a Python older than
// 3.12 reads the string, splicing the continued lines, before it reads the field, so a line
// break put anywhere else in the field would end the string.
bool has_line_continuation(std::string_view source, ByteRange field);
// Some interpolation of the part has_line_continuation.
bool has_continued_interpolation(const python_parser::InterpolatedString& part, std::string_view source);

// Single, Double or Preserve for a part, from the request (FromOptions: the context's
// preference), the interpolation it stands in, the target version and the part itself.
// `continued`: for an f- or t-string, has_continued_interpolation where the caller has
// decided it already; looked for otherwise.
QuoteStyle preferred_quote_style(const StringContext& context, QuoteStyle request, const python_parser::StringPart& part,
                                 std::optional<bool> continued = std::nullopt);

// The flags to write the part with and where its body first needs looking at.
QuoteChoice choose_string_quotes(const StringContext& context, QuoteStyle request, const python_parser::StringPart& part,
                                 std::optional<bool> continued = std::nullopt);

// Rewrites `text` (a body, or an f-string's literal text) for the flags it will be written
// with, from byte `start` on (what precedes is copied unchanged): "\r\n" and "\r" become
// "\n"; unless raw, the flags' quote is escaped and a backslash before the other quote
// dropped (not in triple-quoted bodies), and hexadecimal escape digits are lower-cased and
// escape names upper-cased. With escape_braces every brace is doubled. Returns `text`
// itself when nothing changed; never changes the value the body denotes.
BodyText normalize_string_body(std::string_view text, uint32_t start, StringFlags flags, bool escape_braces);

// Quote choice and body rewrite of one string or bytes part.
NormalizedString normalize_string_part(const StringContext& context, QuoteStyle request,
                                       const python_parser::StringPart& part);

// Writes prefix, quotes, body and quotes: a borrowed body as a slice of the source, an owned
// one as owned text, both with their measured width.
fexo_formatter::FormatResult write_string_literal(const NormalizedString& string, const StringContext& context,
                                        fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
