/*
 * Validates, decodes and encodes UTF-8 over byte views. first_invalid is the strict check for
 * whole texts. decode and decode_before read one character forwards or backwards and report any
 * malformed sequence as U+FFFD with length 1, so callers that advance by the reported length
 * always move. append and encode write one to four bytes without range checks.
 */
#include "util/utf8.h"

namespace nuvra::utf8 {

std::optional<size_t> first_invalid(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      // Fast path over ASCII runs.
      ++i;
      // After an ASCII byte, eight bytes are tested at a time; any set high bit ends the word
      // loop, and the byte-by-byte checks resume at that word's first byte.
      while (i + 8 <= n) {
        uint64_t w;
        __builtin_memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ULL) break;
        i += 8;
      }
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) {
      if (i + 1 >= n || !is_continuation(p[i + 1])) return i;
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (i + 2 >= n || !is_continuation(p[i + 1]) || !is_continuation(p[i + 2])) return i;
      // E0 80 80 would spell U+0000 in three bytes; a second byte of at least A0 is needed for the
      // shortest form.
      if (c == 0xE0 && p[i + 1] < 0xA0) return i;   // overlong
      if (c == 0xED && p[i + 1] >= 0xA0) return i;  // surrogate
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (i + 3 >= n || !is_continuation(p[i + 1]) || !is_continuation(p[i + 2]) ||
          !is_continuation(p[i + 3]))
        return i;
      if (c == 0xF0 && p[i + 1] < 0x90) return i;  // overlong
      if (c == 0xF4 && p[i + 1] >= 0x90) return i;  // > U+10FFFF
      i += 4;
    } else {
      return i;
    }
  }
  return std::nullopt;
}

char32_t decode(std::string_view s, size_t offset, uint32_t* length) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + offset;
  // offset must be below s.size(), since the lead byte is read before any length check.
  size_t avail = s.size() - offset;
  unsigned char c = p[0];
  uint32_t len = sequence_length(c);
  if (len == 1 || len > avail) {
    *length = 1;
    return c < 0x80 ? char32_t(c) : char32_t(0xFFFD);
  }
  // For é, C3 A9: len is 2, cp starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (uint32_t k = 1; k < len; ++k) {
    if (!is_continuation(p[k])) {
      *length = 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  *length = len;
  return cp;
}

char32_t decode_before(std::string_view s, size_t offset, uint32_t* length) {
  size_t start = offset - 1;
  // Walks back over at most four bytes, stopping at a non-continuation byte or the start of the
  // view.
  while (start > 0 && offset - start < 4 && is_continuation(static_cast<unsigned char>(s[start])))
    --start;
  uint32_t len = 0;
  char32_t cp = decode(s, start, &len);
  // For "a\xA9" with offset 2, the scan lands on 'a', which ends at 1, not 2, so one U+FFFD byte
  // is reported.
  if (start + len != offset) {
    *length = 1;
    return 0xFFFD;
  }
  *length = len;
  return cp;
}

void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode(char32_t cp) {
  std::string s;
  append(s, cp);
  return s;
}

size_t count_code_points(std::string_view s) {
  size_t n = 0;
  // Counting non-continuation bytes equals the code point count only for valid text.
  for (unsigned char c : s) n += !is_continuation(c);
  return n;
}

}  // namespace nuvra::utf8
