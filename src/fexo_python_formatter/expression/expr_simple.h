// Node formatters of the small expression kinds: named expressions, unary operations,
// await, yield, yield from and starred expressions.
#pragma once

#include "fexo_formatter/buffer.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

fexo_formatter::FormatResult format_named_expression(const python::NamedExpr* expr, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_unary_operation(const python::UnaryOp* expr, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_await(const python::Await* expr, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_yield(const python::Yield* expr, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_yield_from(const python::YieldFrom* expr, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_starred(const python::Starred* expr, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
