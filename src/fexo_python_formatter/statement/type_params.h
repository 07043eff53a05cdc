// Type parameter lists: "[T: int = str, *Ts, **P]" after a function, class or alias name.
#pragma once

#include "fexo_formatter/buffer.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

fexo_formatter::FormatResult format_type_parameter_list(const python_parser::TypeParams& list, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
