// Scanner pieces shared by the JSON reader's files: positioned errors, white space,
// strings, numbers, literal words and the invalid-type refusal. Two position rules exist:
// `fail_here` stops after the last byte consumed, `fail_peek` just after the byte looked at.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/json.h"

namespace nuvra::json::internal {

Error make_error(std::string_view text, uint32_t offset, ErrorCode code, std::string message);

// Error at the reader's position (after the last consumed byte).
Error fail_here(const Reader& r, ErrorCode code);
Error fail_here(const Reader& r, ErrorCode code, std::string message);
// Error just after the byte under the cursor (capped at the end of the text).
Error fail_peek(const Reader& r, ErrorCode code);

// Skips white space (space, tab, LF, CR); returns the next byte or -1 at the end.
inline int peek_token(Reader& r) {
  const std::string_view t = r.text;
  uint32_t p = r.pos;
  while (p < t.size()) {
    unsigned char c = static_cast<unsigned char>(t[p]);
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      ++p;
      continue;
    }
    r.pos = p;
    return c;
  }
  r.pos = p;
  return -1;
}
inline int peek_byte(const Reader& r) {
  return r.pos < r.text.size() ? static_cast<unsigned char>(r.text[r.pos]) : -1;
}

// Decodes a string whose opening quote was consumed into r.scratch.
Status parse_string_body(Reader& r);
// Consumes a string whose opening quote was consumed, without decoding or surrogate checks.
Status skip_string_body(Reader& r);
// Consumes the rest of a literal word ("ull" after 'n').
Status parse_ident(Reader& r, std::string_view rest);

struct Number {
  enum class Kind : uint8_t { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0;
};
// Reads a number whose optional '-' was consumed (`positive` false then).
Result<Number> parse_number(Reader& r, bool positive);
// Consumes a number starting at the cursor (a '-' or digit) without converting it.
Status skip_number(Reader& r);

// Descriptions of found values for the invalid-type and invalid-value texts.
std::string describe(const Number& n);
std::string describe_string(std::string_view s);
std::string invalid_type_message(std::string_view found, std::string_view expected);
std::string invalid_value_message(std::string_view found, std::string_view expected);

// The value under the cursor is not of the expected kind: reads it far enough to describe
// it and returns the refusal (or the syntax fault met while reading it).
Error peek_invalid_type(Reader& r, std::string_view expected);

// Depth budget: refuses an array or object under the cursor when the budget is spent.
inline Status enter_nested(Reader& r) {
  if (--r.remaining_depth == 0) return nuvra::unexpected(fail_peek(r, ErrorCode::RecursionLimitExceeded));
  return {};
}
inline void leave_nested(Reader& r) { ++r.remaining_depth; }

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string name_list(std::span<const std::string_view> names);

}  // namespace nuvra::json::internal
