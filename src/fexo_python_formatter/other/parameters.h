// Parameter lists: the parenthesized list of a definition and the bare list of a lambda,
// with the "/" and "*" separators, defaults, annotations and the comments among them.
#pragma once

#include <cstdint>

#include "fexo_formatter/buffer.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

enum class ParametersForm : uint8_t { Parenthesized = 0, Lambda = 1 };

fexo_formatter::FormatResult format_parameters(const python_parser::Parameters& parameters, ParametersForm form, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_parameter_with_default(const python_parser::ParameterWithDefault& parameter, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_parameter(const python_parser::Parameter& parameter, fexo_formatter::Formatter& f);

// Whether a "," follows the last parameter written (last may be null: none written).
bool parameters_have_trailing_comma(const python_parser::Parameters& parameters, const python_parser::Node* last,
                                    std::string_view source);

}  // namespace nuvra::fexo_python
