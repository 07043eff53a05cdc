// Comprehensions and generator expressions: the element and the for/if clauses, which
// share the brackets' group so that an expanded comprehension puts each on its own line.
#pragma once

#include "fexo_formatter/buffer.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// One clause: [async] for target in iterable, then its conditions, with its comments.
fexo_formatter::FormatResult format_comprehension(const python_parser::Comprehension& clause, fexo_formatter::Formatter& f);

// List, set and dict comprehensions and generators, brackets included.
fexo_formatter::FormatResult format_comprehension_expression(const python_parser::Expr* expr, fexo_formatter::Formatter& f);

// A generator with its own comments; bare: the sole argument of a call, whose parentheses
// serve as the generator's unless the source gave it its own.
fexo_formatter::FormatResult format_generator_with_comments(const python_parser::Generator* generator, bool bare, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
