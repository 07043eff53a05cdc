// Lambdas: "lambda", the bare parameter list, ":" and the body in one of its layouts.
#pragma once

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/context.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// Without the lambda's own leading and trailing comments (format_lambda writes those).
fexo_formatter::FormatResult format_lambda_body(const python_parser::Lambda* lambda, bool fits_expanded, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_lambda(const python_parser::Lambda* lambda, bool fits_expanded, fexo_formatter::Formatter& f);

// Whether the body, written after a colon without comments, keeps parentheses it has in
// the source; the other layouts write it without them.
bool lambda_body_keeps_source_parentheses(const python_parser::Lambda* lambda, const PythonFormatContext& ctx);
// Comments after the colon: the body is written in parentheses of its own.
bool lambda_has_comments_after_colon(const python_parser::Lambda* lambda, const CommentMap& comments);
// Whether the body is written in parentheses that the next run finds in the source.
bool lambda_body_in_parentheses(const python_parser::Lambda* lambda, const PythonFormatContext& ctx);

}  // namespace nuvra::fexo_python
