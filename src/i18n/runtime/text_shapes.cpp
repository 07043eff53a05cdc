// Byte-level shape tests. The multi-byte code points of the sets below are matched on their
// UTF-8 encodings, so no decoding is needed.
#include "i18n/runtime/text_shapes.h"

#include "util/utf8.h"

namespace nuvra::i18n {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Calls `test(cp)` for the code point at each lead byte of the sets' encodings; only the
// two- and three-byte forms starting 0xC2, 0xD8 and 0xE2 can be members.
template <class Test>
bool any_code_point(std::string_view s, Test test) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (test(static_cast<char32_t>(b))) return true;
    } else if ((b == 0xC2 || b == 0xD8) && i + 1 < s.size()) {
      if (test(static_cast<char32_t>(((b & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F)))) return true;
    } else if (b == 0xE2 && i + 2 < s.size()) {
      char32_t cp = ((b & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                    (static_cast<unsigned char>(s[i + 2]) & 0x3F);
      if (test(cp)) return true;
    }
  }
  return false;
}

// Length of the canonical integer part at the start of `s` (after any '-'), or 0.
size_t integer_part(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && is_digit(s[n])) ++n;
  if (n == 0 || (n > 1 && s[0] == '0')) return 0;
  return n;
}

}  // namespace

bool is_bidi_control(char32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

uint32_t first_bidi_control(std::string_view text) {
  // Every bidi control is a two-byte sequence led by 0xD8 or a three-byte one led by 0xE2.
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b != 0xD8 && b != 0xE2) continue;
    uint32_t length = 0;
    if (is_bidi_control(utf8::decode(text, i, &length))) return static_cast<uint32_t>(i);
  }
  return UINT32_MAX;
}

bool contains_paragraph_boundary(std::string_view text) {
  return any_code_point(text, [](char32_t cp) {
    return cp == 0x0A || cp == 0x0D || cp == 0x1C || cp == 0x1D || cp == 0x1E || cp == 0x85 || cp == 0x2029;
  });
}

bool is_canonical_int(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  std::string_view digits = text.substr(negative ? 1 : 0);
  size_t n = integer_part(digits);
  if (n == 0 || n != digits.size()) return false;
  return !(negative && digits == "0");
}

bool is_canonical_decimal(std::string_view text) {
  std::string_view rest = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
  size_t n = integer_part(rest);
  if (n == 0) return false;
  rest.remove_prefix(n);
  if (rest.empty()) return true;
  if (rest[0] != '.' || rest.size() == 1) return false;
  for (char c : rest.substr(1))
    if (!is_digit(c)) return false;
  return true;
}

bool is_slot_marker_text(std::string_view text) {
  return text.size() >= 13 && text.starts_with("__NUVRA_SLOT_") && text.ends_with("__");
}

std::optional<std::string> canonical_decimal_text(std::string_view text) {
  if (!is_canonical_decimal(text)) return std::nullopt;
  bool negative = text[0] == '-';
  std::string_view rest = text.substr(negative ? 1 : 0);
  std::string_view integer = rest.substr(0, rest.find('.'));
  std::string_view fraction = integer.size() < rest.size() ? rest.substr(integer.size() + 1) : std::string_view();
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  if (integer == "0" && fraction.empty()) return std::string("0");
  std::string out;
  out.reserve(text.size());
  if (negative) out += '-';
  out += integer;
  if (!fraction.empty()) (out += '.') += fraction;
  return out;
}

}  // namespace nuvra::i18n
