// The one-element writes every formatting function makes: a static text, a space, a line
// break, any element.
#pragma once

#include <string_view>
#include <utility>

#include "fexo_formatter/buffer.h"

namespace nuvra::fexo_python {

inline fexo::FormatResult write(fexo::FormatElement e, fexo::Formatter& f) { return f.write_element(std::move(e)); }
inline fexo::FormatResult write_static(std::string_view literal, fexo::Formatter& f) {
  return f.write_element(fexo::FormatElement::static_text(literal));
}
inline fexo::FormatResult space(fexo::Formatter& f) { return f.write_element(fexo::FormatElement::space()); }
inline fexo::FormatResult write_line(fexo::LineKind kind, fexo::Formatter& f) {
  return f.write_element(fexo::FormatElement::line(kind));
}

}  // namespace nuvra::fexo_python
