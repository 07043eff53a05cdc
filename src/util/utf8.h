// UTF-8 decoding over byte views. Texts are validated once on entry; after that, code
// scans bytes and uses these helpers only where it needs whole characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nuvra::utf8 {

// Length of the sequence introduced by a lead byte (1 for continuation/invalid bytes).
inline uint32_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

inline bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// True when offset is 0, the end, or the start of a character.
inline bool is_boundary(std::string_view s, size_t offset) {
  if (offset == 0 || offset == s.size()) return true;
  if (offset > s.size()) return false;
  return !is_continuation(static_cast<unsigned char>(s[offset]));
}

// The nearest boundary at or before `offset`, and at or after it; an offset past the end
// is returned as it is. Used to widen or trim a byte range so it never splits a character.
inline size_t boundary_at_or_before(std::string_view s, size_t offset) {
  while (offset > 0 && offset < s.size() && is_continuation(static_cast<unsigned char>(s[offset]))) --offset;
  return offset;
}
inline size_t boundary_at_or_after(std::string_view s, size_t offset) {
  while (offset < s.size() && is_continuation(static_cast<unsigned char>(s[offset]))) ++offset;
  return offset;
}

// Strict validation (no overlongs, no surrogates, max U+10FFFF). Returns the offset of
// the first invalid byte, or nullopt when valid.
std::optional<size_t> first_invalid(std::string_view s);
inline bool is_valid(std::string_view s) { return !first_invalid(s).has_value(); }

// Decodes the character at offset; sets *length to its byte length. Three-byte surrogate
// forms (WTF-8) decode to their code point. On invalid input returns U+FFFD with length 1.
char32_t decode(std::string_view s, size_t offset, uint32_t* length);

// Decodes the character ending just before offset (offset must be a boundary > 0).
char32_t decode_before(std::string_view s, size_t offset, uint32_t* length);

// Encodes any code point, lone surrogates included (WTF-8), without checks.
void append(std::string& out, char32_t cp);
std::string encode(char32_t cp);

// Number of code points in a valid UTF-8 text.
size_t count_code_points(std::string_view s);

// 1-based column of offset on its line, counted in code points (line starts at line_start).
inline uint32_t code_point_column(std::string_view s, size_t line_start, size_t offset) {
  return static_cast<uint32_t>(count_code_points(s.substr(line_start, offset - line_start))) + 1;
}

}  // namespace nuvra::utf8
