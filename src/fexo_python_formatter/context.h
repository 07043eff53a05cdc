// The state every formatting operation of a Python formatting run reads: the options, the
// source, where formatting stands (nesting, indentation, f-string interpolation), the
// run's comment map and the parser's tokens. It lives in the FormatterState of the run's
// buffers; ScopedContext changes a field for the duration of an operation and restores it
// on every exit, failures included.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "fexo_formatter/buffer.h"
#include "fexo_formatter/group_id.h"
#include "fexo_formatter/printer.h"
#include "fexo_python_formatter/comments/map.h"
#include "fexo_python_formatter/string/normalize.h"  // QuoteStyle, StringContext
#include "python_parser/python_parser.h"

namespace nuvra::fexo_python {

enum class PythonSourceKind : uint8_t { Python = 0, Stub = 1, Notebook = 2 };

// The options of one run, fixed for its duration. Defaults are the template formatter's
// values except the line width.
struct PythonFormatOptions {
  uint8_t target_major = 3;
  uint8_t target_minor = 10;
  uint16_t docstring_code_line_width = 0;  // 0: derived from the docstring's indentation
  uint16_t line_width = 80;
  uint8_t indent_width = 2;
  PythonSourceKind source_kind = PythonSourceKind::Python;
  fexo_formatter::LineEnding line_ending = fexo_formatter::LineEnding::Lf;
  QuoteStyle quote_preference = QuoteStyle::Preserve;
  fexo_formatter::IndentStyle indent_kind = fexo_formatter::IndentStyle::Spaces;
  // 0: a comma after the last element in the source makes its sequence expand.
  uint8_t trailing_comma_mode = 0;
  bool source_map = false;  // statements and comments write SourceOffset markers
  bool docstring_code = false;
  bool preview = false;
  bool nested_quotes_follow_preference = false;
  // The reserved width of an end-of-line comment stops before a pragma inside it.
  bool trailing_pragma = false;
};

fexo_formatter::PrintOptions print_options(const PythonFormatOptions& options);

enum class NestingKind : uint8_t { TopLevel = 0, CompoundStatement = 1, Expression = 2, Parentheses = 3 };

struct NestingLevel {
  NestingKind kind = NestingKind::TopLevel;
  // For TopLevel: 0 while the module's last statement is formatted, 1 before.
  uint8_t top_level_position = 1;
  fexo_formatter::GroupId group;  // Expression only: the enclosing optional parentheses' group
  bool operator==(const NestingLevel&) const = default;
  bool is_parenthesized() const { return kind == NestingKind::Parentheses; }
  bool in_expression_or_parentheses() const {
    return kind == NestingKind::Expression || kind == NestingKind::Parentheses;
  }
};

enum class InterpolationKind : uint16_t { Inside = 0, Nested = 1, Outside = 2 };
enum class InterpolationLayout : uint8_t { Flat = 0, Multiline = 1 };

// Where formatting stands relative to f-strings and t-strings; flags and layout describe
// the innermost enclosing string and mean nothing Outside.
struct InterpolationState {
  InterpolationKind kind = InterpolationKind::Outside;
  uint16_t parent_flags = 0;  // python_parser::StringFlags bits
  InterpolationLayout layout = InterpolationLayout::Flat;
  bool operator==(const InterpolationState&) const = default;
};

// The comment ranges of the source and the ranges the source writes directly inside a
// pair of parentheses, both sorted; views into the parse result.
struct CommentRanges {
  std::span<const ByteRange> comments;
  std::span<const ByteRange> parenthesized;
};

enum class DocstringQuote : uint8_t { Single = 0, Double = 1, None = 2 };

struct PythonFormatContext {
  PythonFormatOptions options;
  std::string_view source;
  NestingLevel nesting_level;
  std::shared_ptr<const CommentMap> comments;
  CommentRanges comment_ranges;
  const python_parser::TokenList* tokens = nullptr;
  uint16_t indent_level = 0;
  InterpolationState interpolation_state;
  DocstringQuote docstring_quote = DocstringQuote::None;
};

// The context of the run a formatter writes for.
inline PythonFormatContext& context_of(fexo_formatter::Formatter& f) {
  return f.state_mut().context_as<PythonFormatContext>();
}
inline const PythonFormatContext& context_of(const fexo_formatter::Formatter& f) {
  return f.state().context_as<PythonFormatContext>();
}
inline const CommentMap& comments_of(const fexo_formatter::Formatter& f) { return *context_of(f).comments; }

// What the string writers read of the context.
inline StringContext string_context_of(const PythonFormatContext& c) {
  StringContext s;
  s.source = c.source;
  s.target_major = c.options.target_major;
  s.target_minor = c.options.target_minor;
  s.quote_preference = c.options.quote_preference;
  s.nested_quotes_follow_preference = c.options.nested_quotes_follow_preference;
  s.indent_width = c.options.indent_width;
  s.interpolation = static_cast<StringContext::Interpolation>(c.interpolation_state.kind);
  s.interpolation_parent_flags = python_parser::StringFlags{c.interpolation_state.parent_flags};
  if (c.docstring_quote != DocstringQuote::None) s.docstring_quote = static_cast<Quote>(c.docstring_quote);
  return s;
}

// Saves the nesting level (kind, position and group together), the indent level and the
// interpolation state on construction and writes them back on destruction, so a change
// made through it never outlives the operation, whatever way it exits.
class ScopedContext {
 public:
  explicit ScopedContext(fexo_formatter::Formatter& f)
      : context_(&context_of(f)),
        nesting_(context_->nesting_level),
        indent_(context_->indent_level),
        interpolation_(context_->interpolation_state) {}
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;
  ~ScopedContext() {
    context_->nesting_level = nesting_;
    context_->indent_level = indent_;
    context_->interpolation_state = interpolation_;
  }
  PythonFormatContext& context() { return *context_; }
  const NestingLevel& saved_nesting() const { return nesting_; }

 private:
  PythonFormatContext* context_;
  NestingLevel nesting_;
  uint16_t indent_;
  InterpolationState interpolation_;
};

}  // namespace nuvra::fexo_python
