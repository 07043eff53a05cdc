// Function and class definitions: decorators, the comments between them and the keyword,
// the header up to the colon, the body, and the empty lines around the definition's
// own-line comments.
#pragma once

#include <span>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/comments/map.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

fexo_formatter::FormatResult format_function_definition(const python_parser::FunctionDef* def, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_class_definition(const python_parser::ClassDef* def, fexo_formatter::Formatter& f);

// Every decorator on its own line; the leading definition comments (those between the last
// decorator and the keyword) follow them.
fexo_formatter::FormatResult format_decorators(std::span<const python_parser::Decorator> decorators, CommentSpan leading_definition,
                                     fexo_formatter::Formatter& f);

// The header from the keyword up to the colon (excluded).
fexo_formatter::FormatResult format_function_header(const python_parser::FunctionDef* def, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_class_header(const python_parser::ClassDef* def, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
