// Fluent 1.0 syntax parser: one call turns a whole catalog source into its entries in
// source order (messages, terms, comments, Junk) plus the list of syntax errors.
// Every string of the tree is a Slice: a view into the source with its absolute byte
// range, so a Slice's text is always source[start, end). Nodes live in an arena owned by
// the Resource; the tree is freed at once and never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/arena.h"
#include "util/byte_range.h"

namespace nuvra::fluent {

// Placeables, calls and select expressions nest; deeper input is a syntax error
// (ErrorKind::NestingTooDeep) instead of unbounded recursion.
inline constexpr uint32_t MAX_NESTING_DEPTH = 100;

// A read-only array in the Resource's arena. Unlike std::span it may name a type that is
// still incomplete where the list is declared (expressions hold lists of expressions).
template <class T>
struct List {
  const T* data = nullptr;
  uint32_t count = 0;
  const T* begin() const { return data; }
  const T* end() const { return data + count; }
  uint32_t size() const { return count; }
  bool empty() const { return count == 0; }
  const T& operator[](uint32_t i) const { return data[i]; }
  const T& back() const { return data[count - 1]; }
};

// A piece of the source: `text` views source[start, end) and lives as long as the source
// string handed to parse().
struct Slice {
  std::string_view text;
  uint32_t start = 0;
  uint32_t end = 0;
  ByteRange range() const { return {start, end}; }
};

struct Identifier {
  Slice name;
};

struct Expression;

enum class PatternElementKind : uint8_t { TextElement, Placeable };

// One element of a pattern. Text comes as one or more TextElements whose concatenation is
// the text Fluent 1.0 defines: continuation lines lose the common indent, blank lines
// keep only their line feed, trailing blanks of the pattern are dropped. Because every
// element is a slice of the source, a line of text that ends in CR LF is given as the
// line's text followed by a separate one-byte element for the LF, and a line that keeps
// part of its indent starts after the removed indent. Adjacent elements are already
// merged wherever their source bytes are contiguous.
struct PatternElement {
  PatternElementKind kind = PatternElementKind::TextElement;
  Slice text;                              // TextElement
  const Expression* expression = nullptr;  // Placeable: the expression between the braces
};

struct Pattern {
  List<PatternElement> elements;
};

enum class LiteralKind : uint8_t { String, Number };

struct NamedArgument {
  Identifier name;
  LiteralKind value_kind = LiteralKind::String;
  Slice value;  // raw literal text as for Expression::value
};

struct CallArguments {
  List<Expression> positional;  // inline expressions
  List<NamedArgument> named;
};

enum class VariantKeyKind : uint8_t { Identifier, NumberLiteral };

struct Variant {
  VariantKeyKind key_kind = VariantKeyKind::Identifier;
  Slice key;  // identifier name or raw number text, without the brackets
  Pattern value;
  bool is_default = false;
};

enum class ExpressionKind : uint8_t {
  StringLiteral,
  NumberLiteral,
  FunctionReference,
  MessageReference,
  TermReference,
  VariableReference,
  Placeable,  // a placeable nested inside a placeable: { { $x } }
  Select,
};

// Tagged union of every expression. Fields not listed for a kind are empty.
//   StringLiteral      value: the text between the quotes, escapes not decoded
//   NumberLiteral      value: the raw number text ("-1.50")
//   FunctionReference  id, arguments
//   MessageReference   id, attribute when has_attribute
//   TermReference      id (without "-"), attribute when has_attribute, arguments when
//                      has_arguments
//   VariableReference  id (without "$")
//   Placeable          inner: the nested expression
//   Select             inner: the selector (an inline expression), variants in order
struct Expression {
  ExpressionKind kind = ExpressionKind::StringLiteral;
  bool has_attribute = false;
  bool has_arguments = false;
  Slice value;
  Identifier id;
  Identifier attribute;
  CallArguments arguments;
  const Expression* inner = nullptr;
  List<Variant> variants;
};

struct Attribute {
  Identifier id;
  Pattern value;
};

// Comment content, one slice per source line: the text after the sigil and its one
// space, without the line end. A line holding only the sigil gives an empty slice.
struct Comment {
  List<Slice> lines;
};

enum class EntryKind : uint8_t { Message, Term, Comment, GroupComment, ResourceComment, Junk };

// Tagged union of the top-level entries.
//   Message   id, value when has_value, attributes, comment (attached "#" comment; no
//             lines when there is none)
//   Term      id (without "-"), value (has_value is always true), attributes, comment
//   Comment, GroupComment, ResourceComment   comment: the lines of the joined comment
//   Junk      content: the unparsed source text, its trailing blank lines included
// `range` covers the entry in the source, an attached comment included.
struct Entry {
  EntryKind kind = EntryKind::Junk;
  bool has_value = false;
  Identifier id;
  Pattern value;
  List<Attribute> attributes;
  Comment comment;
  Slice content;
  ByteRange range;
};

#define NUVRA_FLUENT_ERRORS(X)                                                   \
  X(ExpectedEntry, "Expected a message, term or comment")                       \
  X(ExpectedToken, "Expected token: \"{}\"")                                    \
  X(ExpectedLineEnd, "Expected a line end")                                     \
  X(ExpectedIdentifier, "Expected an identifier starting with a letter a-z or A-Z") \
  X(ExpectedDigit, "Expected a digit 0-9")                                      \
  X(MissingMessageValue, "Expected message \"{}\" to have a value or attributes") \
  X(MissingTermValue, "Expected term \"-{}\" to have a value")                  \
  X(MissingValue, "Expected a pattern after \"=\" or the variant key")          \
  X(ExpectedVariantKey, "Expected a variant key")                               \
  X(ExpectedLiteral, "Expected a string or number literal")                     \
  X(InvalidCallee, "Only upper-case function names and terms can be called")   \
  X(InvalidArgumentName, "Expected an identifier as argument name")             \
  X(MissingDefaultVariant, "Expected one variant marked as default (*)")        \
  X(MissingVariants, "Expected at least one variant after \"->\"")              \
  X(MultipleDefaultVariants, "Only one variant may be marked as default (*)")   \
  X(MessageAsSelector, "Message references cannot be used as selectors")        \
  X(TermAsSelector, "Term values cannot be used as selectors")                  \
  X(MessageAttributeAsSelector, "Message attributes cannot be used as selectors") \
  X(TermAttributeAsPlaceable, "Term attributes cannot be used as placeables")   \
  X(UnterminatedString, "Unterminated string literal")                          \
  X(PositionalAfterNamed, "Positional arguments must come before named arguments") \
  X(DuplicateNamedArgument, "Named argument \"{}\" is given more than once")    \
  X(UnknownEscape, "Unknown escape sequence: {}")                               \
  X(InvalidUnicodeEscape, "Invalid Unicode escape sequence: {}")                \
  X(UnbalancedClosingBrace, "Unbalanced closing brace \"}\" in text")           \
  X(ExpectedInlineExpression, "Expected an inline expression")                  \
  X(PlaceableAsSelector, "Expected a simple expression as selector")            \
  X(NestingTooDeep, "Placeables and calls are nested more than 100 deep")       \
  X(SourceTooLarge, "Source text exceeds 4 GiB")

enum class ErrorKind : uint8_t {
#define NUVRA_FLUENT_ERROR_ENUM(name, text) name,
  NUVRA_FLUENT_ERRORS(NUVRA_FLUENT_ERROR_ENUM)
#undef NUVRA_FLUENT_ERROR_ENUM
};

// One syntax error, made for one Junk entry. `range` is the character (or line end) at
// which parsing failed, empty at the end of input. It starts at or after the start of its
// Junk and usually lies inside it; it lies past the Junk's end when the failed entry ran
// on over lines that begin new entries (an unclosed placeable, say), since Junk ends at
// the first such line while the failure is found further on. When a message keeps its
// first lines and the attribute or placeable line that failed becomes Junk of its own,
// that Junk carries the error of the failure, not of re-reading the line as an entry.
// `detail` fills the "{}" of the kind's text: the expected token, an identifier or the
// offending escape sequence, as a view into the source (ExpectedToken: a static string).
struct ParseError {
  ErrorKind kind = ErrorKind::ExpectedEntry;
  ByteRange range;
  std::string_view detail;
  bool operator==(const ParseError&) const = default;
};

// The one-line description of an error, e.g. Expected token: "=".
std::string describe(const ParseError& error);

// The parsed resource. Slices view `source`, which the caller keeps alive; nodes live in
// `arena` and stay valid while the Resource lives (moving it keeps them valid).
struct Resource {
  std::string_view source;
  std::vector<Entry> entries;      // source order
  std::vector<ParseError> errors;  // order found; one per Junk entry
  Arena arena;
};

// How a CR that does not begin a CR LF pair reads.
enum class LoneCr : uint8_t {
  // An ordinary character, as Fluent 1.0 has it.
  Text,
  // As in the text a catalog compiler writes back out, where a line feed follows every
  // pattern and every line of one: a run of CRs directly before a line end (LF, CR LF or
  // the end of the source) is part of that line end; at the end of a pattern CRs are
  // trailing blanks like spaces; a pattern of nothing but such blanks is no pattern.
  // Elsewhere a lone CR is text.
  LineEnd,
};

// Parses a whole Fluent source (UTF-8, validated by the caller; invalid bytes never crash
// the parser but may put slice bounds inside a malformed sequence). Never fails as a call:
// syntax errors become Junk entries and ParseErrors. Offsets count from source[0]. Runs in
// time linear in the source; nesting is bounded by MAX_NESTING_DEPTH. A source of 4 GiB
// or more gives no entries and one SourceTooLarge error.
//
// Recovery follows the Fluent 1.0 grammar's ordered choice: an attribute, or a placeable
// that opens a continuation line, that does not parse ends its message before that line,
// and the line starts a Junk; any other failure turns the whole entry into Junk. Junk
// runs from the failed entry's first line up to the next line that begins with a letter,
// "-" or "#". CR LF is a line end wherever LF is; a lone CR reads as `lone_cr` says.
Resource parse(std::string_view source, LoneCr lone_cr = LoneCr::Text);

}  // namespace nuvra::fluent
