// Assignment-like statements (plain, augmented and annotated assignment, type aliases,
// return, del) and the layout of the value at their end: it stays on the statement's line
// when it fits, gets parentheses when those help, or lets the target in front of the
// operator split instead; end-of-line comments stay next to the value either way.
#pragma once

#include <cstdint>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/comments/map.h"
#include "fexo_python_formatter/context.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// 0 to 12: the augmented operators in python_parser::Operator order, each written as its text
// and a separate "="; 13: the plain "=".
enum class AssignmentOperator : uint8_t {
  Add = 0, Sub, Mult, MatMult, Div, Mod, Pow, LShift, RShift, BitOr, BitXor, BitAnd, FloorDiv,
  Assign = 13,
};

AssignmentOperator augmented_operator(python_parser::Operator op);

// The piece in front of the operator: an expression (a target, or an annotation) or, for
// a type alias, its type parameter list. Exactly one is set.
struct LastTarget {
  const python_parser::Expr* expression = nullptr;
  const python_parser::TypeParams* type_params = nullptr;
};

struct AssignmentValueLayout {
  // Numeric values are fixed: 0 and 1 carry a last target (an expression, a type parameter
  // list), 2 only the value; whatever precedes the value is written already.
  enum class Form : uint8_t { TargetExpression = 0, TargetTypeParams = 1, ValueOnly = 2 };
  Form form = Form::ValueOnly;
  LastTarget target;  // not for ValueOnly
  NodeRef statement;  // the comment-map key of the statement
  const python_parser::Expr* value = nullptr;
  AssignmentOperator op = AssignmentOperator::Assign;  // not for ValueOnly

  static AssignmentValueLayout value_only(NodeRef statement, const python_parser::Expr* value);
  static AssignmentValueLayout with_last_target(LastTarget target, NodeRef statement, const python_parser::Expr* value,
                                                AssignmentOperator op);
  bool has_last_target() const { return form != Form::ValueOnly; }
};

// The end-of-line comments that follow the value: the value's trailing comments and the
// statement's leading run of end-of-line trailing comments.
struct ValueLineComments {
  CommentSpan value;
  CommentSpan statement;
  bool empty() const { return value.empty() && statement.empty(); }
};

fexo_formatter::FormatResult format_assignment(const python_parser::Assign* stmt, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_augmented_assignment(const python_parser::AugAssign* stmt, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_annotated_assignment(const python_parser::AnnAssign* stmt, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_type_alias(const python_parser::TypeAlias* stmt, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_return_statement(const python_parser::Return* stmt, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_delete_statement(const python_parser::Delete* stmt, fexo_formatter::Formatter& f);

fexo_formatter::FormatResult layout_assignment_value(const AssignmentValueLayout& layout, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_last_target(const LastTarget& target, fexo_formatter::Formatter& f);

// A name, number, boolean, None, or a single-line string literal that is one part (an
// f-/t-string also without line breaks in its interpolations).
bool is_simple_assignment_value(const python_parser::Expr* value, const fexo_formatter::Formatter& f);
// Whether the expression can break somewhere of its own (brackets, operators, ...).
bool has_split_points(const python_parser::Expr* expr, const PythonFormatContext& ctx);
// Whether the expression ends in brackets of its own: a subscript, a call with arguments,
// or attribute accesses on something bracketed or parenthesized.
bool target_ends_in_brackets(const python_parser::Expr* expr, const PythonFormatContext& ctx);

}  // namespace nuvra::fexo_python
