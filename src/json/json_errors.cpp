// The JSON reader's refusal texts and positions. Every text reaches users inside catalog
// error messages, so the wording is fixed here in one table.
//
// Choices the format leaves open, pinned by tests:
// - Of several faults, the first met reading left to right wins; a record reports a missing
//   field only after its closing brace, and a record's array reports a short length only
//   after its closing bracket (so both are positioned just after that brace or bracket).
// - "number out of range" (a number too large for a double) is positioned just after the
//   whole number; numbers are converted correctly rounded, so a found float is described by
//   the double nearest to its text.
// - In {"name":null} enumeration objects, a byte other than "}" after the null is refused
//   with "expected value" positioned where the null ended, just before that byte.
// - A found string is described as `string "..."` with \" \\ \t \r \n \0 and \u{hex} for
//   other control characters; everything else stands as it is.
// - A found float is its shortest round-trip text, positional from 1e-5 up to below 1e16
//   (0.00001, 1000000000000000.0) and in exponent form outside (1e-6, 1e16, 1.5e300).
#include <array>
#include <cstring>

#include "json/json_internal.h"

namespace nuvra::json {

namespace {

constexpr std::array<std::string_view, 23> SYNTAX_TEXTS = {
    "EOF while parsing a list",
    "EOF while parsing an object",
    "EOF while parsing a string",
    "EOF while parsing a value",
    "expected `:`",
    "expected `,` or `]`",
    "expected `,` or `}`",
    "expected ident",
    "expected value",
    "expected `\"`",
    "invalid escape",
    "invalid number",
    "number out of range",
    "invalid unicode code point",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "key must be a string",
    "lone leading surrogate in hex escape",
    "trailing comma",
    "trailing characters",
    "unexpected end of hex escape",
    "recursion limit exceeded",
    "invalid UTF-8",
    "input too large",
};
static_assert(SYNTAX_TEXTS.size() == static_cast<size_t>(ErrorCode::InputTooLarge) + 1);

}  // namespace

std::string_view error_text(ErrorCode code) {
  auto index = static_cast<size_t>(code);
  return index < SYNTAX_TEXTS.size() ? SYNTAX_TEXTS[index] : std::string_view{};
}

std::string Error::display() const {
  if (!has_position) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace internal {

Error make_error(std::string_view text, uint32_t offset, ErrorCode code, std::string message) {
  // Line and column are computed only here, on failure: one backward and one forward scan.
  uint32_t line_start = offset;
  while (line_start > 0 && text[line_start - 1] != '\n') --line_start;
  uint32_t line = 1;
  for (const char* p = text.data(); p < text.data() + line_start;) {
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(text.data() + line_start - p));
    if (nl == nullptr) break;
    ++line;
    p = static_cast<const char*>(nl) + 1;
  }
  Error e;
  e.code = code;
  e.message = std::move(message);
  e.has_position = true;
  e.offset = offset;
  e.line = line;
  e.column = offset - line_start;
  return e;
}

Error fail_here(const Reader& r, ErrorCode code) {
  return make_error(r.text, r.pos, code, std::string(error_text(code)));
}

Error fail_here(const Reader& r, ErrorCode code, std::string message) {
  return make_error(r.text, r.pos, code, std::move(message));
}

Error fail_peek(const Reader& r, ErrorCode code) {
  uint32_t offset = r.pos < r.text.size() ? r.pos + 1 : static_cast<uint32_t>(r.text.size());
  return make_error(r.text, offset, code, std::string(error_text(code)));
}

std::string describe(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Unsigned:
      return "integer `" + std::to_string(n.u) + "`";
    case Number::Kind::Signed:
      return "integer `" + std::to_string(n.i) + "`";
    case Number::Kind::Float:
      return "floating point `" + format_double(n.f) + "`";
  }
  return {};
}

std::string describe_string(std::string_view s) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out = "string \"";
  out.reserve(s.size() + 10);
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 0x10) out += HEX[c >> 4];
          out += HEX[c & 0xF];
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string invalid_type_message(std::string_view found, std::string_view expected) {
  std::string m = "invalid type: ";
  m += found;
  m += ", expected ";
  m += expected;
  return m;
}

std::string invalid_value_message(std::string_view found, std::string_view expected) {
  std::string m = "invalid value: ";
  m += found;
  m += ", expected ";
  m += expected;
  return m;
}

std::string name_list(std::span<const std::string_view> names) {
  std::string out;
  if (names.size() == 1) return "`" + std::string(names[0]) + "`";
  if (names.size() == 2) return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

}  // namespace internal
}  // namespace nuvra::json
