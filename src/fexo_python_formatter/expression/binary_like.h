// Binary operations, comparisons and boolean operations, flattened into one chain of
// operands and operators so that a + b * c - d breaks at its loosest operators first,
// with tighter sub-chains as nested groups, and every comment keeps its place.
#pragma once

#include <cstdint>

#include "fexo_formatter/buffer.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// Numeric values are the kind bytes the dispatch passes.
enum class BinaryLikeKind : uint8_t { Binary = 0, Compare = 1, Bool = 2 };

// Writes the expression without its own leading and trailing comments (the caller's).
fexo_formatter::FormatResult format_binary_like(BinaryLikeKind kind, const python_parser::Expr* node, fexo_formatter::Formatter& f);

// The opening and closing element of a group that exists only inside parentheses: a
// conditional group at an expression level with a group id, a plain group inside
// parentheses, nothing elsewhere. The two calls of a pair see the same level.
fexo_formatter::FormatResult write_group_start_in_parentheses_only(fexo_formatter::Formatter& f);
fexo_formatter::FormatResult write_group_end_in_parentheses_only(fexo_formatter::Formatter& f);

// The operator's text by its number in the syntax tree ("+" ... "//").
std::string_view binary_operator_text(python_parser::Operator op);

}  // namespace nuvra::fexo_python
