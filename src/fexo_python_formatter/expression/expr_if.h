// Conditional expressions: body, "if" test, "else" orelse, breaking before each keyword.
// A chain in unparenthesized else branches breaks as one sequence of lines.
#pragma once

#include "fexo_formatter/buffer.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

fexo_formatter::FormatResult format_conditional_body(const python_parser::IfExp* expr, fexo_formatter::Formatter& f);
// nested: the else branch of an enclosing conditional, written without a group of its own.
fexo_formatter::FormatResult format_conditional_expression(const python_parser::IfExp* expr, bool nested, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_conditional_with_comments(const python_parser::IfExp* expr, bool nested, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
