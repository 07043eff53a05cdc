// Parameter lists: the parenthesized list of a definition and the bare list of a lambda,
// with the "/" and "*" separators, defaults, annotations and the comments among them.
#pragma once

#include <cstdint>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/comments/map.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

enum class ParametersForm : uint8_t { Parenthesized = 0, Lambda = 1 };

fexo_formatter::FormatResult format_parameters(const python_parser::Parameters& parameters, ParametersForm form, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_parameter_with_default(const python_parser::ParameterWithDefault& parameter, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_parameter(const python_parser::Parameter& parameter, fexo_formatter::Formatter& f);

// Whether the first parameter (with its default, or its "*" or "**") starts with comments
// of its own, which are written before it.
bool first_parameter_has_leading_comments(const python_parser::Parameters& parameters, const CommentMap& comments);

// Whether a "," follows the last parameter written (last may be null: none written).
bool parameters_have_trailing_comma(const python_parser::Parameters& parameters, const python_parser::Node* last,
                                    std::string_view source);

}  // namespace nuvra::fexo_python
