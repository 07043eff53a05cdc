// Which names may be spliced into a tag as attribute names. Both transforms write the
// caller's names verbatim, so a name holding a quote, `>`, `=`, white space or a control
// character would end the tag or start a value and let the name inject markup.
#pragma once

#include <string_view>

namespace nuvra::html_transform {

// True when `name` (UTF-8) is non-empty and holds none of: ASCII white space, `"`, `'`,
// `<`, `>`, `/`, `=`, a C0 control (NUL included), DEL or a C1 control (U+0080..U+009F).
constexpr bool is_attribute_name(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c <= 0x20 || c == 0x7F) return false;  // controls and the space
    switch (c) {
      case '"':
      case '\'':
      case '<':
      case '>':
      case '/':
      case '=':
        return false;
      case 0xC2:  // U+0080..U+009F are C2 80..C2 9F
        if (i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace nuvra::html_transform
