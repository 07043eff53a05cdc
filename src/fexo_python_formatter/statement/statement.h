// Roots, suites and statements: the module's statements with the empty lines between them,
// an expression root, and the dispatch by statement kind with each statement's comments.
// Kinds without a layout of their own are written as the source has them.
#pragma once

#include <cstdint>
#include <span>

#include "fexo_formatter/buffer.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// Numeric values are fixed.
enum class SuiteKind : uint8_t {
  Other = 0,     // a body followed by another clause of the same statement
  Last = 1,      // the last body of a compound statement
  TopLevel = 2,  // the module
  Function = 3,
  Class = 4,
};

fexo::FormatResult format_module(const python::Module* module, fexo::Formatter& f);
fexo::FormatResult format_expression_root(const python::ExpressionRoot* root, fexo::Formatter& f);
fexo::FormatResult format_suite(SuiteKind kind, std::span<python::Stmt* const> statements, fexo::Formatter& f);
// One statement with its leading and trailing comments.
fexo::FormatResult format_statement(const python::Stmt* stmt, fexo::Formatter& f);

}  // namespace nuvra::fexo_python
