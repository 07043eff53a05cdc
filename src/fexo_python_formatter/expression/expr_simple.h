// Node formatters of the small expression kinds: named expressions, unary operations,
// await, yield, yield from and starred expressions.
#pragma once

#include "fexo_formatter/buffer.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

fexo::FormatResult format_named_expression(const python::NamedExpr* expr, fexo::Formatter& f);
fexo::FormatResult format_unary_operation(const python::UnaryOp* expr, fexo::Formatter& f);
fexo::FormatResult format_await(const python::Await* expr, fexo::Formatter& f);
fexo::FormatResult format_yield(const python::Yield* expr, fexo::Formatter& f);
fexo::FormatResult format_yield_from(const python::YieldFrom* expr, fexo::Formatter& f);
fexo::FormatResult format_starred(const python::Starred* expr, fexo::Formatter& f);

}  // namespace nuvra::fexo_python
