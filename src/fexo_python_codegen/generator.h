// Prints a Python expression tree back to one line of source text: parentheses only where
// precedence (or the grammar) needs them, Python's own quoting, escaping and number forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "python_parser/ast.h"

namespace nuvra::fexo_python_codegen {

struct PythonSourceGenerator {
  std::string buffer;
  std::string indentation = "    ";
  uint32_t depth = 0;
  std::string line_ending = "\n";
  // With a limit: the smallest node whose printed text nests brackets ("(", "[", "{")
  // more than `bracket_limit` deep inside it, if any. The text is printed in full
  // either way. `deepest_brackets` is the most brackets open at once in what was printed.
  uint32_t bracket_limit = 0;
  const python_parser::Expr* too_deep = nullptr;
  uint32_t deepest_brackets = 0;
};

// Precedence levels: 0 is no context; 63 binds tighter than any operator.
inline constexpr uint8_t LEVEL_NONE = 0;
inline constexpr uint8_t LEVEL_ATOM = 63;

// Appends the expression printed at `level` to the generator's buffer. Cannot fail.
void python_source_generate(PythonSourceGenerator& gen, const python_parser::Expr* expr, uint8_t level);

// Convenience: the expression printed at level 0.
std::string generate_expression(const python_parser::Expr* expr);

// Literal printers (exposed for tests).
void write_string_literal(std::string& out, std::string_view text, python_parser::StringFlags flags);
void write_bytes_literal(std::string& out, std::string_view bytes, python_parser::StringFlags flags);
std::string format_float(double value);
std::string format_imaginary(double real, double imag);

}  // namespace nuvra::fexo_python_codegen
