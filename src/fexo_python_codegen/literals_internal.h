// Literal printing behind the expression printer.
#pragma once

#include "fexo_python_codegen/generator.h"

namespace nuvra::codegen {

// Strings, bytes, f-/t-strings and numbers.
void write_literal(PythonSourceGenerator& gen, const python::Expr* e);

}  // namespace nuvra::codegen
