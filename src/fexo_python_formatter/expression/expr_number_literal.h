// Number literals: the prefix letter and hexadecimal digits of integers and the shape of
// floats and imaginary numbers are normalised; the value never changes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fexo_formatter/buffer.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// The float text with "0" added around a bare ".", a lower-case exponent letter and no
// "+" after it; nullopt when nothing changes.
std::optional<std::string> normalize_float_text(std::string_view text);

// The integer text with a lower-case prefix letter and upper-case hexadecimal digits;
// nullopt when nothing changes.
std::optional<std::string> normalize_integer_text(std::string_view text);

fexo_formatter::FormatResult format_number_literal(const python_parser::NumberExpr* number, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
