// The parenthesized argument list of a call: items in source order, the trailing comma
// when the list breaks, and a lone argument that hugs the parentheses.
#pragma once

#include <cstdint>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/comments/map.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

fexo_formatter::FormatResult format_call_arguments(const python_parser::Arguments& arguments, fexo_formatter::Formatter& f);

// A group start with the id and the expand flag, the content and the group end; on a
// failure of the content no end tag is written.
fexo_formatter::FormatResult write_group(fexo_formatter::FormatFn content, fexo_formatter::GroupId id, bool expand, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
