// Lambdas: "lambda", the bare parameter list, ":" and the body in one of its layouts.
#pragma once

#include "fexo_formatter/buffer.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// Without the lambda's own leading and trailing comments (format_lambda writes those).
fexo_formatter::FormatResult format_lambda_body(const python_parser::Lambda* lambda, bool fits_expanded, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_lambda(const python_parser::Lambda* lambda, bool fits_expanded, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
