// Comma-separated sequences: tuples in their parentheses modes, lists, the shared end of
// every comma-separated list (a trailing comma only when the list breaks; a trailing comma
// of the source keeps it broken) and empty brackets holding only comments.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/comments/map.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// How a tuple without source parentheses is written. Values are fixed.
enum class TupleMode : uint8_t {
  Default = 0,          // parentheses appear when the tuple breaks
  Subscript = 1,        // a bare group; a single element keeps its bare form
  TwoElementsBare = 2,  // two elements: parentheses only when breaking
  NeverBreak = 3,       // one line, no parentheses, no trailing comma
  IfBreaks = 4,         // parentheses only when breaking, also for source parentheses
};

enum class EntryCount : uint8_t { None = 0, One = 1, Many = 2 };

struct CommaSeparatedState {
  EntryCount entries = EntryCount::None;
  uint32_t last_end = 0;
  fexo_formatter::FormatResult result;
  uint32_t sequence_end = 0;
  bool single_entry_trailing_comma = false;
};

// Writes the trailing comma (printed only when the enclosing group breaks) and, after a
// trailing comma of the source, forces the enclosing groups to expand.
fexo_formatter::FormatResult finish_comma_separated(const CommaSeparatedState& state, fexo_formatter::Formatter& f);

// Whether a "," follows offset before end, past comments, blanks and closing parentheses.
bool has_trailing_comma(uint32_t offset, uint32_t end, std::string_view source);

fexo_formatter::FormatResult format_empty_brackets(std::string_view open, CommentSpan comments, std::string_view close,
                                         fexo_formatter::Formatter& f);

fexo_formatter::FormatResult format_expression_list(std::span<python_parser::Expr* const> elements, uint32_t sequence_end,
                                          fexo_formatter::Formatter& f);

fexo_formatter::FormatResult format_tuple(const python_parser::Tuple* tuple, TupleMode mode, fexo_formatter::Formatter& f);
// The tuple with its own leading and trailing comments (dangling ones stay with format_tuple).
fexo_formatter::FormatResult format_tuple_with_comments(const python_parser::Tuple* tuple, TupleMode mode, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_list(const python_parser::List* list, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
