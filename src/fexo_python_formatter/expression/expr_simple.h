// Node formatters of the small expression kinds: named expressions, unary operations,
// await, yield, yield from and starred expressions.
#pragma once

#include "fexo_formatter/buffer.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

fexo_formatter::FormatResult format_named_expression(const python_parser::NamedExpr* expr, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_unary_operation(const python_parser::UnaryOp* expr, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_await(const python_parser::Await* expr, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_yield(const python_parser::Yield* expr, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_yield_from(const python_parser::YieldFrom* expr, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_starred(const python_parser::Starred* expr, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
