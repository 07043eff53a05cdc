// The one-element writes every formatting function makes: a static text, a space, a line
// break, any element.
#pragma once

#include <string_view>
#include <utility>

#include "fexo_formatter/buffer.h"

namespace nuvra::fexo_python {

inline fexo_formatter::FormatResult write(fexo_formatter::FormatElement e, fexo_formatter::Formatter& f) { return f.write_element(std::move(e)); }
inline fexo_formatter::FormatResult write_static(std::string_view literal, fexo_formatter::Formatter& f) {
  return f.write_element(fexo_formatter::FormatElement::static_text(literal));
}
inline fexo_formatter::FormatResult space(fexo_formatter::Formatter& f) { return f.write_element(fexo_formatter::FormatElement::space()); }
inline fexo_formatter::FormatResult write_line(fexo_formatter::LineKind kind, fexo_formatter::Formatter& f) {
  return f.write_element(fexo_formatter::FormatElement::line(kind));
}

}  // namespace nuvra::fexo_python
