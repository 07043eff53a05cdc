// Slices: simple parts print without spaces around the colons (x[a:b]); any complex part
// spaces every colon like a binary operator (x[a + 1 : b]).
#pragma once

#include "fexo_formatter/buffer.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

fexo_formatter::FormatResult format_slice(const python_parser::Slice* slice, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
