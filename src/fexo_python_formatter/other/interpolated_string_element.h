// F-string and t-string parts: literal text, and each interpolation with its expression,
// "=" debug text, conversion and format specification. Line breaks inside the braces are
// offered only where the source already had one.
#pragma once

#include <string_view>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/context.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// One f-string or t-string part with its comments (the two are written alike).
fexo_formatter::FormatResult format_fstring(const python_parser::InterpolatedString& part, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_tstring(const python_parser::InterpolatedString& part, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult write_interpolated_literal_element(const python_parser::InterpolatedElement& element,
                                                      python_parser::StringFlags flags, fexo_formatter::Formatter& f);
// One interpolation, braces included. `continued`: the field's source has_line_continuation
// (decided by the caller), and is written as it stands.
fexo_formatter::FormatResult format_interpolation(const python_parser::InterpolationElement& interpolation, python_parser::StringFlags flags,
                                        InterpolationLayout layout, bool continued, fexo_formatter::Formatter& f);
// What stands between the braces of an interpolation without debug text. `layout` is the
// string's: where it is multiline the content may break even if its own source did not,
// so sequences inside decide their trailing comma as in a multiline interpolation.
fexo_formatter::FormatResult format_interpolation_content(const python_parser::InterpolationElement& interpolation,
                                                python_parser::StringFlags flags, bool line_breaks, bool bracket_spacing,
                                                InterpolationLayout layout, fexo_formatter::Formatter& f);
// One piece of "=" debug text, line endings made line feeds.
fexo_formatter::FormatResult write_debug_text(std::string_view text, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
