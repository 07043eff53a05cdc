// Lexical layer of the JSON reader: strings with their escapes, numbers, literal words,
// skipping of whole values, and the invalid-type refusal that has to read the offending
// value to describe it. Each routine moves the cursor forward only; nothing backtracks.
#include <charconv>
#include <vector>

#include "json/json_internal.h"
#include "util/internal_error.h"
#include "util/utf8.h"

namespace nuvra::json::internal {

namespace {

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits after "\u"; consumes all four before judging them.
Result<uint32_t> decode_hex_escape(Reader& r) {
  if (r.text.size() - r.pos < 4) {
    r.pos = static_cast<uint32_t>(r.text.size());
    return nuvra::unexpected(fail_here(r, ErrorCode::EofWhileParsingString));
  }
  uint32_t value = 0;
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    int h = hex_value(static_cast<unsigned char>(r.text[r.pos + k]));
    ok = ok && h >= 0;
    value = (value << 4) | static_cast<uint32_t>(h & 0xF);
  }
  r.pos += 4;
  if (!ok) return nuvra::unexpected(fail_here(r, ErrorCode::InvalidEscape));
  return value;
}

// A \u escape whose "u" was consumed. Surrogates must come as a leading half directly
// followed by "\u" and a trailing half.
Status parse_unicode_escape(Reader& r) {
  NUVRA_TRY(uint32_t first, decode_hex_escape(r));
  if (first >= 0xDC00 && first <= 0xDFFF)
    return nuvra::unexpected(fail_here(r, ErrorCode::LoneLeadingSurrogateInHexEscape));
  if (first < 0xD800 || first > 0xDBFF) {
    utf8::append(r.scratch, static_cast<char32_t>(first));
    return {};
  }
  for (char expected : {'\\', 'u'}) {
    int c = peek_byte(r);
    if (c < 0) return nuvra::unexpected(fail_here(r, ErrorCode::EofWhileParsingString));
    ++r.pos;
    if (c != expected) return nuvra::unexpected(fail_here(r, ErrorCode::UnexpectedEndOfHexEscape));
  }
  NUVRA_TRY(uint32_t second, decode_hex_escape(r));
  if (second < 0xDC00 || second > 0xDFFF)
    return nuvra::unexpected(fail_here(r, ErrorCode::LoneLeadingSurrogateInHexEscape));
  char32_t cp = 0x10000 + (((first - 0xD800) << 10) | (second - 0xDC00));
  utf8::append(r.scratch, cp);
  return {};
}

// One escape whose backslash was consumed; `decode` false only validates its form.
Status parse_escape(Reader& r, bool decode) {
  int c = peek_byte(r);
  if (c < 0) return nuvra::unexpected(fail_here(r, ErrorCode::EofWhileParsingString));
  ++r.pos;
  char out = 0;
  switch (c) {
    case '"': out = '"'; break;
    case '\\': out = '\\'; break;
    case '/': out = '/'; break;
    case 'b': out = '\b'; break;
    case 'f': out = '\f'; break;
    case 'n': out = '\n'; break;
    case 'r': out = '\r'; break;
    case 't': out = '\t'; break;
    case 'u':
      if (decode) return parse_unicode_escape(r);
      // A skipped string is only scanned: its \u digits are consumed, not judged as
      // surrogates, because no text is made of it.
      {
        auto digits = decode_hex_escape(r);
        if (!digits) return nuvra::unexpected(std::move(digits).error());
      }
      return {};
    default:
      return nuvra::unexpected(fail_here(r, ErrorCode::InvalidEscape));
  }
  if (decode) r.scratch.push_back(out);
  return {};
}

// Shared loop of parse_string_body and skip_string_body: runs of plain bytes are copied
// (or passed over) in one piece, so there is no work per character beyond the scan.
Status scan_string_body(Reader& r, bool decode) {
  const char* data = r.text.data();
  const uint32_t n = static_cast<uint32_t>(r.text.size());
  uint32_t run_start = r.pos;
  for (;;) {
    uint32_t p = r.pos;
    while (p < n) {
      unsigned char c = static_cast<unsigned char>(data[p]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++p;
    }
    r.pos = p;
    if (p == n) return nuvra::unexpected(fail_here(r, ErrorCode::EofWhileParsingString));
    unsigned char c = static_cast<unsigned char>(data[p]);
    if (decode && (c == '"' || c == '\\')) r.scratch.append(data + run_start, p - run_start);
    if (c == '"') {
      r.pos = p + 1;
      return {};
    }
    r.pos = p + 1;
    if (c != '\\') return nuvra::unexpected(fail_here(r, ErrorCode::ControlCharacterWhileParsingString));
    NUVRA_TRY_VOID(parse_escape(r, decode));
    run_start = r.pos;
  }
}

// Which way a number that is out of the double range went: digits before the decimal
// point (after leading zeros) plus the exponent is positive for overflow.
bool overflows(std::string_view lexeme) {
  size_t i = 0;
  if (i < lexeme.size() && lexeme[i] == '-') ++i;
  int64_t magnitude = 0;
  bool seen_nonzero = false;
  while (i < lexeme.size() && is_digit(lexeme[i])) {
    if (lexeme[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++magnitude;
    ++i;
  }
  if (i < lexeme.size() && lexeme[i] == '.') {
    ++i;
    while (i < lexeme.size() && is_digit(lexeme[i])) {
      if (!seen_nonzero) {
        if (lexeme[i] != '0') seen_nonzero = true;
        else --magnitude;
      }
      ++i;
    }
  }
  int64_t exponent = 0;
  if (i < lexeme.size() && (lexeme[i] == 'e' || lexeme[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < lexeme.size() && (lexeme[i] == '+' || lexeme[i] == '-')) negative = lexeme[i++] == '-';
    while (i < lexeme.size() && is_digit(lexeme[i])) {
      if (exponent < 1000000000) exponent = exponent * 10 + (lexeme[i] - '0');  // saturate
      ++i;
    }
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

// Fraction and exponent of a number read as a double; `start` is where its text began.
Result<Number> parse_float_tail(Reader& r, uint32_t start, bool positive) {
  const uint32_t n = static_cast<uint32_t>(r.text.size());
  while (is_digit(peek_byte(r))) ++r.pos;  // integer digits beyond 64 bits
  if (peek_byte(r) == '.') {
    ++r.pos;
    uint32_t digits_start = r.pos;
    while (is_digit(peek_byte(r))) ++r.pos;
    if (r.pos == digits_start) {
      return nuvra::unexpected(
          fail_peek(r, r.pos < n ? ErrorCode::InvalidNumber : ErrorCode::EofWhileParsingValue));
    }
  }
  int c = peek_byte(r);
  if (c == 'e' || c == 'E') {
    ++r.pos;
    c = peek_byte(r);
    if (c == '+' || c == '-') ++r.pos;
    c = peek_byte(r);
    if (c < 0) return nuvra::unexpected(fail_here(r, ErrorCode::EofWhileParsingValue));
    ++r.pos;
    if (!is_digit(c)) return nuvra::unexpected(fail_here(r, ErrorCode::InvalidNumber));
    while (is_digit(peek_byte(r))) ++r.pos;
  }
  std::string_view lexeme = r.text.substr(start, r.pos - start);
  Number number;
  number.kind = Number::Kind::Float;
  auto [ptr, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), number.f);
  if (ec == std::errc::result_out_of_range) {
    if (overflows(lexeme)) return nuvra::unexpected(fail_here(r, ErrorCode::NumberOutOfRange));
    number.f = positive ? 0.0 : -0.0;
  } else if (ec != std::errc() || ptr != lexeme.data() + lexeme.size()) {
    internal_failure("JSON number scanner and converter disagree");
  }
  return number;
}

}  // namespace

Status parse_string_body(Reader& r) {
  r.scratch.clear();
  return scan_string_body(r, true);
}

Status skip_string_body(Reader& r) { return scan_string_body(r, false); }

Status parse_ident(Reader& r, std::string_view rest) {
  for (char expected : rest) {
    int c = peek_byte(r);
    if (c < 0) return nuvra::unexpected(fail_here(r, ErrorCode::EofWhileParsingValue));
    ++r.pos;
    if (c != static_cast<unsigned char>(expected))
      return nuvra::unexpected(fail_here(r, ErrorCode::ExpectedSomeIdent));
  }
  return {};
}

Result<Number> parse_number(Reader& r, bool positive) {
  const uint32_t start = positive ? r.pos : r.pos - 1;
  int c = peek_byte(r);
  if (c < 0) return nuvra::unexpected(fail_here(r, ErrorCode::EofWhileParsingValue));
  ++r.pos;
  uint64_t significand = 0;
  if (c == '0') {
    // Only one leading zero.
    if (is_digit(peek_byte(r))) return nuvra::unexpected(fail_peek(r, ErrorCode::InvalidNumber));
  } else if (c >= '1' && c <= '9') {
    significand = static_cast<uint64_t>(c - '0');
    for (int d = peek_byte(r); is_digit(d); d = peek_byte(r)) {
      uint64_t digit = static_cast<uint64_t>(d - '0');
      if (significand > (UINT64_MAX - digit) / 10) return parse_float_tail(r, start, positive);
      significand = significand * 10 + digit;
      ++r.pos;
    }
  } else {
    return nuvra::unexpected(fail_here(r, ErrorCode::InvalidNumber));
  }
  c = peek_byte(r);
  if (c == '.' || c == 'e' || c == 'E') return parse_float_tail(r, start, positive);
  Number number;
  if (positive) {
    number.kind = Number::Kind::Unsigned;
    number.u = significand;
  } else if (significand == 0 || significand > uint64_t{1} << 63) {
    // -0 and integers below the signed 64-bit range are read as doubles.
    number.kind = Number::Kind::Float;
    number.f = -static_cast<double>(significand);
  } else {
    number.kind = Number::Kind::Signed;
    number.i = significand == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(significand);
  }
  return number;
}

Status skip_number(Reader& r) {
  if (peek_byte(r) == '-') ++r.pos;
  // A missing digit reads as NUL without moving, as the end of the text does.
  int c = peek_byte(r);
  if (c >= 0) ++r.pos;
  if (c == '0') {
    if (is_digit(peek_byte(r))) return nuvra::unexpected(fail_peek(r, ErrorCode::InvalidNumber));
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek_byte(r))) ++r.pos;
  } else {
    return nuvra::unexpected(fail_here(r, ErrorCode::InvalidNumber));
  }
  c = peek_byte(r);
  if (c == '.') {
    ++r.pos;
    uint32_t digits_start = r.pos;
    while (is_digit(peek_byte(r))) ++r.pos;
    if (r.pos == digits_start) return nuvra::unexpected(fail_peek(r, ErrorCode::InvalidNumber));
    c = peek_byte(r);
  }
  if (c == 'e' || c == 'E') {
    ++r.pos;
    c = peek_byte(r);
    if (c == '+' || c == '-') ++r.pos;
    c = peek_byte(r);
    if (c >= 0) ++r.pos;
    if (!is_digit(c)) return nuvra::unexpected(fail_here(r, ErrorCode::InvalidNumber));
    while (is_digit(peek_byte(r))) ++r.pos;
  }
  return {};
}

Error peek_invalid_type(Reader& r, std::string_view expected) {
  std::string found;
  switch (peek_byte(r)) {
    case 'n':
      ++r.pos;
      if (auto s = parse_ident(r, "ull"); !s) return std::move(s).error();
      found = "null";
      break;
    case 't':
      ++r.pos;
      if (auto s = parse_ident(r, "rue"); !s) return std::move(s).error();
      found = "boolean `true`";
      break;
    case 'f':
      ++r.pos;
      if (auto s = parse_ident(r, "alse"); !s) return std::move(s).error();
      found = "boolean `false`";
      break;
    case '-': {
      ++r.pos;
      auto n = parse_number(r, false);
      if (!n) return std::move(n).error();
      found = describe(*n);
      break;
    }
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      auto n = parse_number(r, true);
      if (!n) return std::move(n).error();
      found = describe(*n);
      break;
    }
    case '"':
      ++r.pos;
      if (auto s = parse_string_body(r); !s) return std::move(s).error();
      found = describe_string(r.scratch);
      break;
    // Arrays and objects are described without being consumed.
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default:
      return fail_peek(r, ErrorCode::ExpectedSomeValue);
  }
  return fail_here(r, ErrorCode::InvalidType, invalid_type_message(found, expected));
}

}  // namespace nuvra::json::internal

namespace nuvra::json {

using namespace internal;

Status skip_value(Reader& r) {
  // Open arrays and objects are kept on an explicit stack of their opening bytes, so the
  // nesting of skipped content costs memory, not call depth.
  std::vector<char> stack;
  for (;;) {
    int c = peek_token(r);
    bool opened = false;
    switch (c) {
      case -1:
        return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingValue));
      case 'n':
        ++r.pos;
        NUVRA_TRY_VOID(parse_ident(r, "ull"));
        break;
      case 't':
        ++r.pos;
        NUVRA_TRY_VOID(parse_ident(r, "rue"));
        break;
      case 'f':
        ++r.pos;
        NUVRA_TRY_VOID(parse_ident(r, "alse"));
        break;
      case '"':
        ++r.pos;
        NUVRA_TRY_VOID(skip_string_body(r));
        break;
      case '[':
      case '{':
        stack.push_back(static_cast<char>(c));
        ++r.pos;
        opened = true;
        break;
      default:
        if (c == '-' || is_digit(c)) {
          NUVRA_TRY_VOID(skip_number(r));
          break;
        }
        return nuvra::unexpected(fail_peek(r, ErrorCode::ExpectedSomeValue));
    }
    if (stack.empty()) return {};
    // After a value (or an opening bracket): close as many containers as end here, then
    // expect the next element or member.
    bool accept_comma = !opened;
    for (;;) {
      char frame = stack.back();
      int t = peek_token(r);
      if (t == ',' && accept_comma) {
        ++r.pos;
        break;
      }
      if ((t == ']' && frame == '[') || (t == '}' && frame == '{')) {
        ++r.pos;
        stack.pop_back();
        if (stack.empty()) return {};
        accept_comma = true;
        continue;
      }
      if (t < 0) {
        return nuvra::unexpected(fail_peek(
            r, frame == '[' ? ErrorCode::EofWhileParsingList : ErrorCode::EofWhileParsingObject));
      }
      if (accept_comma) {
        return nuvra::unexpected(fail_peek(
            r, frame == '[' ? ErrorCode::ExpectedListCommaOrEnd : ErrorCode::ExpectedObjectCommaOrEnd));
      }
      break;
    }
    if (stack.back() == '{') {
      int t = peek_token(r);
      if (t < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingObject));
      if (t != '"') return nuvra::unexpected(fail_peek(r, ErrorCode::KeyMustBeAString));
      ++r.pos;
      NUVRA_TRY_VOID(skip_string_body(r));
      t = peek_token(r);
      if (t < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingObject));
      if (t != ':') return nuvra::unexpected(fail_peek(r, ErrorCode::ExpectedColon));
      ++r.pos;
    }
  }
}

}  // namespace nuvra::json
