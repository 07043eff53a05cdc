// Literal printing behind the expression printer.
#pragma once

#include <charconv>
#include <string>

#include "fexo_python_codegen/generator.h"

namespace nuvra::fexo_python_codegen {

// Strings, bytes, f-/t-strings and numbers.
void write_literal(PythonSourceGenerator& gen, const python_parser::Expr* e);

// An integer that fits 64 bits, in decimal.
inline void write_int(std::string& out, uint64_t value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

}  // namespace nuvra::fexo_python_codegen
