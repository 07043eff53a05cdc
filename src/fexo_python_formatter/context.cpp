// Print options of a run.
#include "fexo_python_formatter/context.h"

namespace nuvra::fexo_python {

fexo_formatter::PrintOptions print_options(const PythonFormatOptions& options) {
  return fexo_formatter::PrintOptions{options.line_width, options.indent_width, options.line_ending, options.indent_kind};
}

}  // namespace nuvra::fexo_python
