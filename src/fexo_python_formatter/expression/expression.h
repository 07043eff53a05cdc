// Formatting one expression: the parentheses around it (kept as the source had them,
// always added or never), its comments, and the dispatch by kind to the writer of its own
// tokens. Kinds without a layout of their own are written as the source has them.
#pragma once

#include <cstdint>
#include <optional>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/comments/map.h"
#include "fexo_python_formatter/context.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// Numeric values are the mode bytes the layouts pass around.
enum class Parentheses : uint8_t { Preserve = 0, Always = 1, Never = 2 };

fexo_formatter::FormatResult format_expression(const python_parser::Expr* expr, Parentheses mode, fexo_formatter::Formatter& f);

// The dispatch with the expression's own comments (leading before, trailing after; its
// dangling comments stay with the writer of its kind).
fexo_formatter::FormatResult format_expression_kind(const python_parser::Expr* expr, fexo_formatter::Formatter& f);

// The inner leading comments, the expression's own tokens, the inner trailing comments:
// the content of parentheses written around an expression with comments.
fexo_formatter::FormatResult format_expression_fields(CommentSpan leading, const python_parser::Expr* expr, CommentSpan trailing,
                                            fexo_formatter::Formatter& f);

// The expression in parentheses written around it, with its comments: those before the
// outermost source "(" and after its ")" outside them, the others inside. The comments
// after_open (end-of-line ones that stood before that "(") stay on the "(" line, as
// otherwise the first inner leading comment does when it is an end-of-line one.
fexo_formatter::FormatResult format_in_own_parentheses(const python_parser::Expr* expr, CommentSpan after_open,
                                             fexo_formatter::Formatter& f);

// Content between an opening and a closing token: the dangling comments stay on the
// opening line, the content is indented in a group that breaks as a whole.
struct ParenthesizedContent {
  std::string_view open;  // a literal
  CommentSpan dangling;
  fexo_formatter::FormatFn content;
  std::string_view close;  // a literal
  bool hug = false;
};
fexo_formatter::FormatResult format_in_parentheses(const ParenthesizedContent& parenthesized, fexo_formatter::Formatter& f);

// Whether the source wrote the expression directly inside a pair of parentheses.
bool was_parenthesized_in_source(const PythonFormatContext& ctx, const python_parser::Expr* expr);

// A power under a unary operator: always written in parentheses (-(x**y)), so decisions
// about the unary operation treat it as parenthesized, as the next run will see it.
bool is_power_under_unary(const python_parser::Expr* operand);

// The outermost pair of parentheses around expr on the token list ("(" start, ")" end).
std::optional<ByteRange> outermost_source_parentheses(const PythonFormatContext& ctx, const python_parser::Expr* expr);

// Of a node's leading and trailing comments (views into the comment map), those before
// the outermost "(" around the node's range in the source and those after its ")": they
// stay outside the one pair written, the others go inside it. Both empty when the source
// has no parentheses there.
struct CommentsOutside {
  CommentSpan leading, trailing;
};
CommentsOutside comments_outside_parentheses(const PythonFormatContext& ctx, ByteRange node, CommentSpan leading,
                                             CommentSpan trailing);

// A bracketed display or comprehension, looking through starred wrappers.
bool is_huggable(const python_parser::Expr* expr);

}  // namespace nuvra::fexo_python
