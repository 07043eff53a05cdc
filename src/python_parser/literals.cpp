// Literal values: string and bytes escapes, f-string literal text and numbers, plus the
// table of error descriptions. Decoding copies into the arena only when a literal holds
// something to decode; otherwise the value is a view of the source.
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include "python_parser/python_parser_internal.h"
#include "util/utf8.h"

namespace nuvra::python_parser {

namespace {

// One entry of the generated alias table; the binary search below needs the table sorted ascending
// by name under string_view comparison, with names stored in upper case.
struct NameAlias {
  std::string_view name;
  char32_t code_point;
};

#include "python_parser/name_aliases.inc"

// A formal name alias ("BOM", "LINE FEED", "VS1", ...), matched without regard to ASCII
// case as CPython matches names. ICU knows the character names but, of the aliases, only
// the corrections.
std::optional<char32_t> alias_code_point(std::string_view name) {
  // Only ASCII letters are folded, so a name matches a table entry only if that entry is written
  // in this upper-case form.
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const NameAlias* end = std::end(NAME_ALIASES);
  // A binary search over the sorted table: lower_bound gives the first entry not below the name,
  // and the equality test that follows turns a near miss into nullopt.
  const NameAlias* it = std::lower_bound(std::begin(NAME_ALIASES), end, upper,
                                         [](const NameAlias& a, const std::string& n) { return a.name < n; });
  if (it == end || it->name != upper) return std::nullopt;
  return it->code_point;
}

}  // namespace

// Maps each error code to the message text stored in a SyntaxError; the decoder below builds its
// errors from these strings.
std::string_view error_text(SyntaxErrorCode code) {
  switch (code) {
    case SyntaxErrorCode::InvalidSyntax: return "invalid syntax";
    case SyntaxErrorCode::ExpectedExpression: return "expected an expression";
    case SyntaxErrorCode::UnexpectedToken: return "unexpected token";
    case SyntaxErrorCode::TrailingInput: return "unexpected text after the expression";
    case SyntaxErrorCode::LineBreak: return "unexpected line break outside brackets";
    case SyntaxErrorCode::UnexpectedIndent: return "unexpected indent";
    case SyntaxErrorCode::UnclosedBracket: return "bracket was never closed";
    case SyntaxErrorCode::UnmatchedBracket: return "closing bracket does not match an opening bracket";
    case SyntaxErrorCode::ExpectedRParen: return "expected ')'";
    case SyntaxErrorCode::ExpectedRSqb: return "expected ']'";
    case SyntaxErrorCode::ExpectedRBrace: return "expected '}'";
    case SyntaxErrorCode::ExpectedColon: return "expected ':'";
    case SyntaxErrorCode::ExpectedIn: return "expected 'in'";
    case SyntaxErrorCode::ExpectedElse: return "expected 'else' after 'if' expression";
    case SyntaxErrorCode::ExpectedName: return "expected a name";
    case SyntaxErrorCode::StarredNotAllowed: return "cannot use starred expression here";
    case SyntaxErrorCode::DoubleStarNotAllowed: return "cannot use double starred expression here";
    case SyntaxErrorCode::PositionalAfterKeyword: return "positional argument follows keyword argument";
    case SyntaxErrorCode::PositionalAfterKeywordUnpacking:
      return "positional argument follows keyword argument unpacking";
    case SyntaxErrorCode::GeneratorNeedsParens: return "generator expression must be parenthesized";
    case SyntaxErrorCode::InvalidParameters: return "invalid parameter list";
    case SyntaxErrorCode::DefaultAfterNonDefault:
      return "parameter without a default follows parameter with a default";
    case SyntaxErrorCode::NamedAfterBareStar: return "named parameters must follow bare *";
    case SyntaxErrorCode::InvalidEscapeX: return "truncated \\xXX escape";
    case SyntaxErrorCode::InvalidEscapeU: return "truncated \\uXXXX escape";
    case SyntaxErrorCode::InvalidEscapeUpperU: return "invalid \\UXXXXXXXX escape";
    case SyntaxErrorCode::InvalidEscapeN: return "malformed or unknown \\N character name";
    case SyntaxErrorCode::BytesNonAscii: return "bytes can only contain ASCII literal characters";
    case SyntaxErrorCode::MixedBytes: return "cannot mix bytes and nonbytes literals";
    case SyntaxErrorCode::MixedTString: return "cannot mix t-string literals with string or bytes literals";
    case SyntaxErrorCode::FStringEmptyExpression: return "f-string: valid expression required before '}'";
    case SyntaxErrorCode::FStringInvalidConversion:
      return "f-string: invalid conversion character: expected 's', 'r', or 'a'";
    case SyntaxErrorCode::FStringExpectedRBrace: return "f-string: expecting '}'";
    case SyntaxErrorCode::SingleRBrace: return "f-string: single '}' is not allowed";
    case SyntaxErrorCode::UnterminatedFString: return "unterminated f-string literal";
    case SyntaxErrorCode::UnterminatedString: return "unterminated string literal";
    case SyntaxErrorCode::UnterminatedTripleString: return "unterminated triple-quoted string literal";
    case SyntaxErrorCode::InvalidCharacter: return "invalid character";
    case SyntaxErrorCode::NullByte: return "source code cannot contain null bytes";
    case SyntaxErrorCode::InvalidUtf8: return "invalid UTF-8";
    case SyntaxErrorCode::InvalidNumber: return "invalid number literal";
    case SyntaxErrorCode::LeadingZeros: return "leading zeros in decimal integer literals are not permitted";
    case SyntaxErrorCode::BadDedent: return "unindent does not match any outer indentation level";
    case SyntaxErrorCode::InconsistentTabs: return "inconsistent use of tabs and spaces in indentation";
    case SyntaxErrorCode::BadContinuation: return "unexpected character after line continuation character";
    case SyntaxErrorCode::EofAfterContinuation: return "unexpected end of file after line continuation";
    case SyntaxErrorCode::TooDeep: return "too deeply nested";
    case SyntaxErrorCode::TooManyBrackets: return "too many nested parentheses";
    case SyntaxErrorCode::TooLarge: return "source is too large";
    case SyntaxErrorCode::InvalidTarget: return "cannot assign to this expression";
    case SyntaxErrorCode::YieldNotHere: return "yield expression must be parenthesized here";
  }
  // Reached only by a value outside every case above, such as an integer cast to the enum.
  return "invalid syntax";
}

namespace {

// Lone surrogates pass through utf8::append (WTF-8), so "\ud800" survives decoding.
void append_wtf8(std::string& out, uint32_t cp) { utf8::append(out, static_cast<char32_t>(cp)); }

// Returns the digit's value from 0 to 15, or -1 for any other byte; callers treat -1 as the end of
// the digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads exactly count hex digits most significant first, so "4F" gives 4 * 16 + 15 = 79; false
// when fewer than count bytes remain or any of them is not a hex digit.
bool parse_hex(std::string_view s, size_t pos, size_t count, uint32_t& value) {
  if (pos + count > s.size()) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    int h = hex_value(s[pos + i]);
    if (h < 0) return false;
    value = value * 16 + static_cast<uint32_t>(h);
  }
  return true;
}

// One decoder for the three literal flavours.
std::optional<std::string_view> decode(std::string_view body, uint32_t base, StringFlags flags,
                                       bool fstring_text, Arena& arena, SyntaxError& error) {
  bool is_bytes = flags.is_bytes();
  bool raw = flags.is_raw();
  if (is_bytes) {
    // Bytes literals are checked for non-ASCII before any decoding, so this error comes first even
    // when the literal also holds a bad escape.
    for (size_t i = 0; i < body.size(); ++i) {
      if (static_cast<unsigned char>(body[i]) >= 0x80) {
        // The whole character, so that the range never splits it.
        size_t end = utf8::boundary_at_or_after(body, i + 1);
        // The range runs to the next character boundary, so a two-byte "é" at body offset 3 marks
        // base + 3 to base + 5.
        error = {std::string(error_text(SyntaxErrorCode::BytesNonAscii)),
                 {base + static_cast<uint32_t>(i), base + static_cast<uint32_t>(end)}};
        return std::nullopt;
      }
    }
  }
  // Fast path: with no backslash to read (outside raw mode), no CR and no brace in f-string text,
  // the result is the source view itself and nothing is copied into the arena.
  bool needs_work = false;
  for (char c : body) {
    // A line break written as CR or CR LF reads as LF, as CPython translates newlines
    // before it tokenizes.
    if ((c == '\\' && !raw) || c == '\r' || (fstring_text && (c == '{' || c == '}'))) {
      needs_work = true;
      break;
    }
  }
  if (!needs_work) return body;

  std::string out;
  // Each escape writes no more bytes than it reads, so one reservation of the input size is enough
  // for the whole output.
  out.reserve(body.size());
  // A bad escape's range covers what it should have held, counted in bytes; where that
  // count ends inside a character (a non-ASCII character in place of a digit), the range
  // stops before that character.
  auto fail = [&](SyntaxErrorCode code, size_t start, size_t end) {
    // The end is first clamped to the body, so "\x4" at the very end yields a range that stops at
    // the body's last byte.
    end = utf8::boundary_at_or_before(body, std::min(body.size(), end));
    error = {std::string(error_text(code)),
             {base + static_cast<uint32_t>(start), base + static_cast<uint32_t>(end)}};
  };
  size_t i = 0;
  while (i < body.size()) {
    char c = body[i];
    // Doubled braces collapse to one, so "{{a}}" decodes to "{a}"; a lone brace is copied as it
    // is.
    if (fstring_text && (c == '{' || c == '}')) {
      out.push_back(c);
      i += (i + 1 < body.size() && body[i + 1] == c) ? 2 : 1;
      continue;
    }
    // Takes two bytes for CR LF and one for a lone CR, and both become a single LF.
    if (c == '\r') {
      out.push_back('\n');
      i += (i + 1 < body.size() && body[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    // Ordinary bytes, every byte in raw mode and a backslash in the last position are copied
    // unchanged; raw text still gets the CR and brace handling above, as those checks come first.
    if (c != '\\' || raw || i + 1 >= body.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    // start keeps the backslash's offset for error ranges, and i then moves past the backslash and
    // the escape letter.
    size_t start = i;
    char e = body[i + 1];
    i += 2;
    switch (e) {
      // A backslash before a line break is a continuation and writes nothing; the CR case also
      // swallows a following LF.
      case '\n': break;
      case '\r':
        if (i < body.size() && body[i] == '\n') ++i;
        break;
      case '\\': out.push_back('\\'); break;
      case '\'': out.push_back('\''); break;
      case '"': out.push_back('"'); break;
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'v': out.push_back('\v'); break;
      // Up to three octal digits in all, so "\101" gives 65, which is 'A'.
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
        uint32_t value = static_cast<uint32_t>(e - '0');
        for (int k = 0; k < 2 && i < body.size() && body[i] >= '0' && body[i] <= '7'; ++k, ++i) {
          value = value * 8 + static_cast<uint32_t>(body[i] - '0');
        }
        // Bytes keep only the low byte, so "\777" (511) becomes 0xFF, while a string gets the code
        // point U+01FF as two UTF-8 bytes.
        if (is_bytes) {
          out.push_back(static_cast<char>(value & 0xFF));
        } else {
          append_wtf8(out, value);
        }
        break;
      }
      case 'x': {
        uint32_t value = 0;
        // Exactly two hex digits are required; the error range covers the backslash through where
        // the second digit should have been.
        if (!parse_hex(body, i, 2, value)) {
          fail(SyntaxErrorCode::InvalidEscapeX, start, i + 2);
          return std::nullopt;
        }
        i += 2;
        // A value of 0x80 or more is one raw byte in bytes but a two-byte UTF-8 character in a
        // string.
        if (is_bytes) {
          out.push_back(static_cast<char>(value));
        } else {
          append_wtf8(out, value);
        }
        break;
      }
      case 'u':
      case 'U': {
        if (is_bytes) {  // no meaning in bytes: kept as written
          out.push_back('\\');
          out.push_back(e);
          break;
        }
        size_t count = e == 'u' ? 4 : 8;
        uint32_t value = 0;
        if (!parse_hex(body, i, count, value) || value > 0x10FFFF) {
          fail(e == 'u' ? SyntaxErrorCode::InvalidEscapeU : SyntaxErrorCode::InvalidEscapeUpperU, start, i + count);
          return std::nullopt;
        }
        i += count;
        append_wtf8(out, value);
        break;
      }
      case 'N': {
        if (is_bytes) {
          out.push_back('\\');
          out.push_back('N');
          break;
        }
        // The name must start right after N with "{", be non-empty and close with a "}" no more
        // than 200 bytes after the "{"; a malformed form's range covers the backslash up to one
        // byte past the N.
        size_t close = body.find('}', i);
        if (i >= body.size() || body[i] != '{' || close == std::string_view::npos || close == i + 1 ||
            close - i > 200) {
          fail(SyntaxErrorCode::InvalidEscapeN, start, i + 1);
          return std::nullopt;
        }
        std::string name(body.substr(i + 1, close - i - 1));
        UErrorCode status = U_ZERO_ERROR;
        // ICU resolves the name by its Unicode character name first, and only when that fails is
        // the alias table searched.
        UChar32 cp = u_charFromName(U_UNICODE_CHAR_NAME, name.c_str(), &status);
        if (U_FAILURE(status) || cp < 0) {
          std::optional<char32_t> alias = alias_code_point(name);
          cp = alias ? static_cast<UChar32>(*alias) : -1;
        }
        if (cp < 0) {
          // An unknown but well-formed name gets a range through its closing brace, covering the
          // whole escape.
          fail(SyntaxErrorCode::InvalidEscapeN, start, close + 1);
          return std::nullopt;
        }
        append_wtf8(out, static_cast<uint32_t>(cp));
        i = close + 1;
        break;
      }
      default:
        // Unknown escapes keep their backslash (Python warns, we need not).
        out.push_back('\\');
        // Stepping back re-reads the escape letter as an ordinary byte, so "\q" stays "\q", and in
        // f-string text "\{{" keeps its backslash and then collapses the braces.
        --i;
        break;
    }
  }
  // The decoded text is copied into the arena, so the returned view lives as long as the arena
  // rather than this local string.
  return arena.intern(out);
}

}  // namespace

// Decodes the body of a plain string or bytes literal, where braces have no meaning.
std::optional<std::string_view> decode_literal(std::string_view body, uint32_t base, StringFlags flags,
                                               Arena& arena, SyntaxError& error) {
  return decode(body, base, flags, false, arena, error);
}

// Decodes the literal text between an f-string's replacement fields, where doubled braces collapse
// as well.
std::optional<std::string_view> decode_fstring_text(std::string_view text, uint32_t base,
                                                    StringFlags flags, Arena& arena,
                                                    SyntaxError& error) {
  return decode(text, base, flags, true, arena, error);
}

namespace {

// Copies a literal without its underscores into buf; false when it does not fit.
bool strip_underscores(std::string_view text, std::array<char, 128>& buf, size_t& len) {
  // Fails as soon as a 129th kept character would be written, leaving len at 128.
  len = 0;
  for (char c : text) {
    if (c == '_') continue;
    if (len >= buf.size()) return false;
    buf[len++] = c;
  }
  return true;
}

// Usual literals are stripped into the stack buffer; longer ones fall back to a heap string, and
// from_chars reads the range in fixed or scientific form without needing a terminator.
double parse_double(std::string_view text) {
  std::array<char, 128> buf{};
  size_t len = 0;
  std::string long_text;
  const char* first = buf.data();
  if (!strip_underscores(text, buf, len)) {
    for (char c : text) {
      if (c != '_') long_text.push_back(c);
    }
    first = long_text.data();
    len = long_text.size();
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(first, first + len, value, std::chars_format::general);
  (void)ptr;
  // Only the out-of-range result is handled here; on any other error from_chars leaves value
  // untouched, so the result is 0.
  if (ec == std::errc::result_out_of_range) {
    // Too large gives infinity and too small gives zero, as Python's float().
    std::string_view s(first, len);
    // A minus sign right after the exponent letter marks underflow, so "1e-400" gives 0.0 and
    // "1e400" gives infinity.
    size_t e = s.find_first_of("eE");
    bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
    return tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return value;
}

}  // namespace

// Fills the number node from its token text: floats and imaginary parts as doubles, integers as a
// 64-bit value with a flag for whether it fit.
void decode_number(NumberExpr& number, TokenKind kind) {
  std::string_view text = number.text;
  if (kind == TokenKind::Float) {
    number.number_kind = NumberKind::Float;
    number.float_value = parse_double(text);
    return;
  }
  if (kind == TokenKind::Complex) {
    number.number_kind = NumberKind::Complex;
    // The trailing j or J is dropped, so "3j" sets imag to 3.0 and the real part is left alone.
    number.imag = parse_double(text.substr(0, text.size() - 1));
    return;
  }
  number.number_kind = NumberKind::Int;
  uint32_t radix = 10;
  size_t i = 0;
  if (text.size() > 1 && text[0] == '0') {
    // OR-ing in 0x20 lower-cases an ASCII letter, so "0X1F" and "0x1F" both select radix 16 and
    // skip two bytes; "0" alone and "00" stay decimal.
    char p = static_cast<char>(text[1] | 0x20);
    if (p == 'x') radix = 16;
    if (p == 'o') radix = 8;
    if (p == 'b') radix = 2;
    if (radix != 10) i = 2;
  }
  uint64_t value = 0;
  bool fits = true;
  for (; i < text.size(); ++i) {
    if (text[i] == '_') continue;
    int d = hex_value(text[i]);
    // Stops at the first byte that is not a hex digit.
    if (d < 0) break;
    // value * radix + d fits exactly when value is at most (max - d) / radix, tested before
    // multiplying so nothing wraps; in radix 10, 1844674407370955161 takes a final digit 5 but not
    // 6.
    if (value > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(d)) / radix) {
      fits = false;
      break;
    }
    value = value * radix + static_cast<uint64_t>(d);
  }
  // A value past the 64-bit range stores 0 with fits_u64 false, so its value is then known only
  // through its text.
  number.fits_u64 = fits;
  number.int_value = fits ? value : 0;
}

}  // namespace nuvra::python_parser
