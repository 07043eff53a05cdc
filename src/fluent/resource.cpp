// The one-line error descriptions. Error texts live in the X-macro table of fluent.h,
// next to the kinds; "{}" there takes the error's detail.
#include "fluent/fluent.h"

namespace nuvra::fluent {

namespace {

constexpr std::string_view ERROR_TEXTS[] = {
#define NUVRA_FLUENT_ERROR_TEXT(name, text) text,
    NUVRA_FLUENT_ERRORS(NUVRA_FLUENT_ERROR_TEXT)
#undef NUVRA_FLUENT_ERROR_TEXT
};

}  // namespace

std::string describe(const ParseError& error) {
  std::string_view text = ERROR_TEXTS[static_cast<size_t>(error.kind)];
  size_t hole = text.find("{}");
  if (hole == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + error.detail.size());
  out.append(text.substr(0, hole));
  // The detail is source text; a control character in it (a lone CR after a backslash,
  // say) is named instead, so the description stays one printable line.
  for (char c : error.detail) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char HEX[] = "0123456789ABCDEF";
      out += "U+00";
      out += HEX[byte >> 4];
      out += HEX[byte & 15];
    } else {
      out += c;
    }
  }
  out.append(text.substr(hole + 2));
  return out;
}

}  // namespace nuvra::fluent
