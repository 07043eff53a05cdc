// Scanner for module code: bytes in, one token per call. Values that need decoding
// (escapes, numeric separators) are built in the lexer's scratch buffer and interned in the
// arena; plain ones are views of the source. Module code is strict, so legacy octal
// literals and escapes are plain errors here.
#include "js_parser/lexer.h"

#include <algorithm>
#include <iterator>
#include <charconv>
#include <cmath>

#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::js_parser {
namespace {

struct KeywordEntry {
  std::string_view text;
  Keyword keyword;
};

// Sorted for binary search.
constexpr KeywordEntry KEYWORDS[] = {
    {"__proto__", Keyword::Proto},   {"accessor", Keyword::Accessor},
    {"arguments", Keyword::Arguments}, {"as", Keyword::As},
    {"async", Keyword::Async},       {"await", Keyword::Await},
    {"break", Keyword::Break},       {"case", Keyword::Case},
    {"catch", Keyword::Catch},       {"class", Keyword::Class},
    {"const", Keyword::Const},       {"constructor", Keyword::Constructor},
    {"continue", Keyword::Continue}, {"debugger", Keyword::Debugger},
    {"default", Keyword::Default},   {"delete", Keyword::Delete},
    {"do", Keyword::Do},             {"else", Keyword::Else},
    {"enum", Keyword::Enum},         {"eval", Keyword::Eval},
    {"export", Keyword::Export},     {"extends", Keyword::Extends},
    {"false", Keyword::False},       {"finally", Keyword::Finally},
    {"for", Keyword::For},           {"from", Keyword::From},
    {"function", Keyword::Function}, {"get", Keyword::Get},
    {"if", Keyword::If},             {"implements", Keyword::Implements},
    {"import", Keyword::Import},     {"in", Keyword::In},
    {"instanceof", Keyword::Instanceof}, {"interface", Keyword::Interface},
    {"let", Keyword::Let},           {"meta", Keyword::Meta},
    {"new", Keyword::New},           {"null", Keyword::Null},
    {"of", Keyword::Of},             {"package", Keyword::Package},
    {"private", Keyword::Private},   {"protected", Keyword::Protected},
    {"public", Keyword::Public},     {"return", Keyword::Return},
    {"set", Keyword::Set},           {"static", Keyword::Static},
    {"super", Keyword::Super},       {"switch", Keyword::Switch},
    {"target", Keyword::Target},     {"this", Keyword::This},
    {"throw", Keyword::Throw},       {"true", Keyword::True},
    {"try", Keyword::Try},           {"typeof", Keyword::Typeof},
    {"var", Keyword::Var},           {"void", Keyword::Void},
    {"while", Keyword::While},       {"with", Keyword::With},
    {"yield", Keyword::Yield},
};

}  // namespace

// Returns the keyword for an exact, case-sensitive match and Keyword::None otherwise. A cheap
// length and first-character filter runs before the binary search, so "x" (too short) and "Foo"
// (uppercase start) are rejected without touching the table.
Keyword lookup_keyword(std::string_view word) {
  // Most identifiers are cut off here: every keyword has 2..11 lowercase letters or "__".
  if (word.size() < 2 || word.size() > 11 || ((word[0] < 'a' || word[0] > 'y') && word[0] != '_'))
    return Keyword::None;
  auto end = std::end(KEYWORDS);
  // The comparator orders entries by byte order, which is why "__proto__" sits first: '_' (0x5F)
  // sorts before every lowercase letter.
  auto it = std::lower_bound(std::begin(KEYWORDS), end, word,
                             [](const KeywordEntry& e, std::string_view w) { return e.text < w; });
  // lower_bound only finds the first entry not less than the word, so equality must still be
  // checked, e.g. "fo" lands on "for" and yields None.
  return it != end && it->text == word ? it->keyword : Keyword::None;
}

namespace {

// ASCII fast path for identifier characters; non-ASCII code points go through is_identifier_start
// and is_identifier_part.
bool is_ascii_id_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_';
}
bool is_ascii_id_part(unsigned char c) { return is_ascii_id_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Unicode space separators plus U+FEFF, which skip_trivia treats as plain whitespace; ASCII spaces
// and tabs are handled before this is reached.
bool is_space_separator(char32_t cp) {
  return cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}
bool is_line_terminator(char32_t cp) { return cp == '\n' || cp == '\r' || cp == 0x2028 || cp == 0x2029; }

// Per-call scanning state: each public entry point builds a fresh Scanner around the shared Lexer,
// so tok starts empty and flags such as newline_before never leak from the previous token. Methods
// write results into tok and advance lx.pos only on success.
struct Scanner {
  Lexer& lx;
  // The token being built; every scan_* method fills it and returns a reference to it.
  Token tok;

  // Returns '\0' past the end, so multi-character lookahead such as at(p + 3) needs no separate
  // bounds check.
  char at(uint32_t i) const { return i < lx.source.size() ? lx.source[i] : '\0'; }
  bool at_end(uint32_t i) const { return i >= lx.source.size(); }
  char32_t code_point(uint32_t i, uint32_t* len) const { return utf8::decode(lx.source, i, len); }

  // Turns tok into an Error token. The range is clamped so it never starts after it ends and never
  // passes the end of the source.
  Token& fail(ErrorCode code, uint32_t start, uint32_t end) {
    tok.kind = TokenKind::Error;
    tok.error = code;
    tok.range = {start, std::min<uint32_t>(std::max(end, start), static_cast<uint32_t>(lx.source.size()))};
    // Moving pos to the end makes the next scan return End, so no token follows an error.
    lx.pos = static_cast<uint32_t>(lx.source.size());  // the parse stops at the first lexical error
    return tok;
  }

  // Copies a decoded value out of the scratch buffer into the arena; scratch is cleared and reused
  // by the next scan, so values built there must be kept this way before the token is returned.
  std::string_view keep(std::string_view decoded) { return lx.arena->intern(decoded); }

  // Skips whitespace and comments; false when a block comment is unterminated.
  bool skip_trivia() {
    // Scans from lx.pos and leaves it at the first byte of the next token; any line terminator
    // crossed sets tok.newline_before, which the parser needs for automatic semicolon insertion
    // and restricted productions.
    std::string_view s = lx.source;
    uint32_t& p = lx.pos;
    // A hashbang line is only recognised at offset 0, and only its text is skipped here; the line
    // break after it is handled by the loop below, so it still counts as a newline.
    if (p == 0 && s.size() >= 2 && s[0] == '#' && s[1] == '!') {  // hashbang
      while (p < s.size() && s[p] != '\n' && s[p] != '\r') ++p;
    }
    while (p < s.size()) {
      unsigned char c = s[p];
      if (c == ' ' || c == '\t' || c == '\v' || c == '\f') { ++p; continue; }
      if (c == '\n' || c == '\r') { tok.newline_before = true; ++p; continue; }
      if (c == '/' && at(p + 1) == '/') {
        p += 2;
        while (p < s.size()) {
          unsigned char d = s[p];
          if (d == '\n' || d == '\r') break;
          // 0xE2 is the UTF-8 lead byte of U+2028 and U+2029, so full decoding is done only for
          // bytes that could start one of them.
          if (d == 0xE2) {
            uint32_t len = 0;
            char32_t cp = code_point(p, &len);
            // These end the comment without being consumed, so the main loop sees them next and
            // records newline_before.
            if (cp == 0x2028 || cp == 0x2029) break;
          }
          ++p;
        }
        continue;
      }
      if (c == '/' && at(p + 1) == '*') {
        uint32_t start = p;
        p += 2;
        for (;;) {
          if (p >= s.size()) { fail(ErrorCode::UnterminatedComment, start, p); return false; }
          unsigned char d = s[p];
          if (d == '*' && at(p + 1) == '/') { p += 2; break; }
          // A block comment containing a line break counts as a line break between the tokens
          // around it.
          if (d == '\n' || d == '\r') tok.newline_before = true;
          if (d == 0xE2) {
            uint32_t len = 0;
            char32_t cp = code_point(p, &len);
            if (cp == 0x2028 || cp == 0x2029) tok.newline_before = true;
          }
          ++p;
        }
        continue;
      }
      // Non-ASCII bytes are decoded once: space separators and LS/PS are trivia, anything else is
      // left at p for scan to read as the start of a token.
      if (c >= 0x80) {
        uint32_t len = 0;
        char32_t cp = code_point(p, &len);
        if (is_space_separator(cp)) { p += len; continue; }
        if (cp == 0x2028 || cp == 0x2029) { tok.newline_before = true; p += len; continue; }
      }
      break;
    }
    return true;
  }

  // Reads \uXXXX or \u{X...} at p (pointing at the backslash). Returns the code point or
  // -1; advances p past the escape on success.
  int64_t read_unicode_escape(uint32_t& p) {
    if (at(p) != '\\' || at(p + 1) != 'u') return -1;
    uint32_t q = p + 2;
    int64_t value = 0;
    if (at(q) == '{') {
      ++q;
      int digits = 0;
      while (hex_value(at(q)) >= 0) {
        value = value * 16 + hex_value(at(q));
        if (value > 0x10FFFF) return -1;
        ++q;
        ++digits;
      }
      if (digits == 0 || at(q) != '}') return -1;
      ++q;
    } else {
      for (int i = 0; i < 4; ++i) {
        int h = hex_value(at(q));
        if (h < 0) return -1;
        value = value * 16 + h;
        ++q;
      }
    }
    p = q;
    return value;
  }

  Token& scan_identifier(uint32_t start, TokenKind kind) {
    uint32_t p = lx.pos;
    bool escaped = false;
    std::string& buf = lx.scratch;
    buf.clear();
    uint32_t plain_from = p;  // start of the run not yet copied into buf (escaped case)
    // first is true while the next character must be an identifier start, i.e. nothing after the
    // optional '#' has been read yet.
    bool first = kind == TokenKind::Name ? p == start : p == start + 1;
    while (!at_end(p)) {
      unsigned char c = lx.source[p];
      if (c < 0x80 && c != '\\') {
        if (first ? !is_ascii_id_start(c) : !is_ascii_id_part(c)) break;
        ++p;
      } else if (c == '\\') {
        uint32_t q = p;
        int64_t cp = read_unicode_escape(q);
        bool ok = cp >= 0 && (first ? is_identifier_start(static_cast<char32_t>(cp))
                                     : is_identifier_part(static_cast<char32_t>(cp)));
        if (!ok) return fail(ErrorCode::InvalidEscape, p, q > p ? q : p + 2);
        if (!escaped) buf.clear();
        escaped = true;
        buf.append(lx.source.substr(plain_from, p - plain_from));
        utf8::append(buf, static_cast<char32_t>(cp));
        p = q;
        plain_from = p;
      } else {
        uint32_t len = 0;
        char32_t cp = code_point(p, &len);
        if (first ? !is_identifier_start(cp) : !is_identifier_part(cp)) break;
        p += len;
      }
      first = false;
    }
    // Nothing was consumed, as with a lone '#' or a non-ASCII character that is not an identifier
    // start; the error covers one byte.
    if (first) return fail(ErrorCode::InvalidCharacter, start, p + 1);
    lx.pos = p;
    tok.kind = kind;
    tok.range = {start, p};
    uint32_t name_start = kind == TokenKind::Name ? start : start + 1;
    if (escaped) {
      buf.append(lx.source.substr(plain_from, p - plain_from));
      // Escaped names get no keyword lookup, so tok.keyword keeps its initial value even when the
      // decoded text spells a keyword.
      tok.value = keep(buf);
      tok.has_escape = true;
    } else {
      tok.value = lx.source.substr(name_start, p - name_start);
      // Keyword lookup is skipped for private names, so #if is a private name with text "if".
      if (kind == TokenKind::Name) tok.keyword = lookup_keyword(tok.value);
    }
    return tok;
  }

  // Digits of one radix with separators; false on a misplaced '_'. Appends digits to buf.
  bool scan_digits(uint32_t& p, int radix, bool allow_separator, std::string& buf, bool* any) {
    // Reads digits of the given radix and applies the numeric-separator rule, reporting through
    // *any whether at least one digit was read.
    bool last_was_digit = false;
    *any = false;
    while (!at_end(p)) {
      char c = lx.source[p];
      if (c == '_') {
        // A separator must follow a digit and be followed by a digit of the same radix: "1_000"
        // passes, while "1__0", "_1" and "1_" fail. In hex, "0x1_g" fails because 'g' is not a hex
        // digit.
        if (!allow_separator || !last_was_digit) return false;
        if (hex_value(at(p + 1)) < 0 || hex_value(at(p + 1)) >= radix) return false;
        last_was_digit = false;
        ++p;
        continue;
      }
      int v = hex_value(c);
      // Stops at the first non-digit without failing, leaving it for the caller; in radix 8,
      // "0o78" stops at '8'.
      if (v < 0 || v >= radix) break;
      // Separators never reach buf, so the buffer holds only the digits to convert.
      buf.push_back(c);
      last_was_digit = true;
      *any = true;
      ++p;
    }
    return true;
  }

  // Scans numeric and BigInt literals from their first character, which may be a digit or a
  // leading '.' as in ".5". On success, tok.value is the source text (with separators removed for
  // BigInt) and tok.number is the parsed double.
  Token& scan_number(uint32_t start) {
    uint32_t p = start;
    std::string& buf = lx.scratch;
    buf.clear();
    bool any = false;
    bool is_bigint = false;
    double value = 0;
    char c0 = at(p), c1 = at(p + 1);
    if (c0 == '0' && (c1 == 'x' || c1 == 'X' || c1 == 'o' || c1 == 'O' || c1 == 'b' || c1 == 'B')) {
      int radix = (c1 == 'x' || c1 == 'X') ? 16 : (c1 == 'o' || c1 == 'O') ? 8 : 2;
      p += 2;
      if (!scan_digits(p, radix, true, buf, &any) || !any) return fail(ErrorCode::InvalidNumber, start, p + 1);
      // Prefixed literals are accumulated in a double, e.g. "0x1F" gives buf "1F" and 1*16+15 =
      // 31; values beyond 2^53 lose precision.
      for (char c : buf) value = value * radix + hex_value(c);
      if (at(p) == 'n') { is_bigint = true; ++p; }
    } else if (c0 == '0' && is_digit(c1)) {
      // Legacy octal (0777) and non-octal decimal (089) literals are not strict code.
      return fail(ErrorCode::OctalInStrictMode, start, p + 2);
    } else {
      bool has_dot_or_exp = false;
      if (c0 != '.') {
        // Separators are allowed in the integer part unless it starts with '0'. After the
        // legacy-octal check above, such a part is exactly "0", and "0_1" is then rejected by the
        // next line.
        if (!scan_digits(p, 10, c0 != '0', buf, &any)) return fail(ErrorCode::InvalidNumber, start, p + 1);
        if (c0 == '0' && at(p) == '_') return fail(ErrorCode::InvalidNumber, start, p + 1);
      }
      if (at(p) == '.') {
        has_dot_or_exp = true;
        buf.push_back('.');
        ++p;
        // Rejects "1._5": a separator may not follow the decimal point directly.
        if (at(p) == '_') return fail(ErrorCode::InvalidNumber, start, p + 1);
        bool frac = false;
        if (!scan_digits(p, 10, true, buf, &frac)) return fail(ErrorCode::InvalidNumber, start, p + 1);
        any = any || frac;
      }
      // Requires at least one digit on either side of the point, so a lone '.' never reaches here
      // as a number; "1." and ".5" both pass.
      if (!any) return fail(ErrorCode::InvalidNumber, start, p + 1);
      if (at(p) == 'e' || at(p) == 'E') {
        has_dot_or_exp = true;
        buf.push_back('e');
        ++p;
        if (at(p) == '+' || at(p) == '-') buf.push_back(lx.source[p++]);
        bool exp = false;
        // An exponent needs at least one digit after its optional sign: "1e", "1e+" and "1e_5" all
        // fail.
        if (at(p) == '_' || !scan_digits(p, 10, true, buf, &exp) || !exp)
          return fail(ErrorCode::InvalidNumber, start, p + 1);
      }
      if (at(p) == 'n') {
        // BigInt suffixes are only valid on integers, so "1.5n" and "1e3n" fail.
        if (has_dot_or_exp) return fail(ErrorCode::InvalidNumber, start, p + 1);
        is_bigint = true;
        ++p;
      } else {
        const char* b = buf.data();
        // from_chars needs a digit before the point, so ".5" is parsed as "0.5".
        if (buf[0] == '.') {
          buf.insert(buf.begin(), '0');
          b = buf.data();
        }
        auto res = std::from_chars(b, b + buf.size(), value);
        if (res.ec == std::errc::result_out_of_range) {
          // from_chars leaves the value alone on overflow or underflow.
          bool tiny = buf.find('e') != std::string::npos && buf.find("e-") != std::string::npos;
          value = tiny ? 0.0 : HUGE_VAL;
        }
      }
    }
    // A literal may not run straight into an identifier or another digit ("3in", "1_").
    if (!at_end(p)) {
      unsigned char c = lx.source[p];
      uint32_t len = 1;
      char32_t cp = c < 0x80 ? c : code_point(p, &len);
      // Also catches a digit not valid for the radix, e.g. "0b12" stops scanning at '2' and then
      // fails here, as does "08" style overlap with letters like "0x1g".
      if (is_digit(static_cast<char>(c)) || c == '\\' || (c < 0x80 ? is_ascii_id_start(c) : is_identifier_start(cp)))
        return fail(ErrorCode::InvalidNumber, start, p + len);
    }
    lx.pos = p;
    tok.kind = is_bigint ? TokenKind::BigInt : TokenKind::Number;
    tok.range = {start, p};
    // BigInt values are not converted; the parser receives their digit text instead.
    tok.number = is_bigint ? 0 : value;
    if (is_bigint) {
      // The text omits the final 'n' but keeps any radix prefix: "0x1_Fn" becomes "0x1F", interned
      // because separators had to be removed.
      std::string_view digits = lx.source.substr(start, p - 1 - start);
      tok.value = digits.find('_') == std::string_view::npos ? digits : keep(strip_separators(digits));
    } else {
      tok.value = lx.source.substr(start, p - start);
    }
    return tok;
  }

  // Returns a new string rather than using scratch, so keep copies it into the arena immediately.
  std::string strip_separators(std::string_view digits) {
    std::string out;
    for (char c : digits)
      if (c != '_') out.push_back(c);
    return out;
  }

  // One escape after a backslash at p, appended to buf. Returns false for a malformed
  // escape (the caller decides: error in strings, no cooked value in templates); p then
  // points past what was read.
  bool scan_escape(uint32_t& p, std::string& buf, ErrorCode* code) {
    // Entered with p at the backslash; every path leaves p past the escape, or just past the
    // offending character on failure, so a template can carry on scanning.
    ++p;  // '\'
    if (at_end(p)) { *code = ErrorCode::InvalidEscape; return false; }
    unsigned char c = lx.source[p];
    switch (c) {
      case 'n': buf.push_back('\n'); ++p; return true;
      case 't': buf.push_back('\t'); ++p; return true;
      case 'r': buf.push_back('\r'); ++p; return true;
      case 'b': buf.push_back('\b'); ++p; return true;
      case 'f': buf.push_back('\f'); ++p; return true;
      case 'v': buf.push_back('\v'); ++p; return true;
      // A line continuation: backslash followed by CR, LF or CRLF adds nothing to the value.
      case '\r':
        ++p;
        if (at(p) == '\n') ++p;
        return true;
      case '\n': ++p; return true;
      case '0':
        // "\0" is only allowed when no digit follows; "\01" is a legacy octal escape and rejected
        // in module code.
        if (is_digit(at(p + 1))) { *code = ErrorCode::OctalInStrictMode; ++p; return false; }
        buf.push_back('\0');
        ++p;
        return true;
      case 'x': {
        int h1 = hex_value(at(p + 1)), h2 = h1 >= 0 ? hex_value(at(p + 2)) : -1;
        if (h1 < 0 || h2 < 0) { *code = ErrorCode::InvalidEscape; ++p; return false; }
        // \xHH is a code point below 0x100 and is stored as UTF-8, so \xE9 becomes the two bytes
        // of U+00E9.
        utf8::append(buf, static_cast<char32_t>(h1 * 16 + h2));
        p += 3;
        return true;
      }
      case 'u': {
        // Steps back to the backslash because read_unicode_escape expects to start there.
        uint32_t q = p - 1;
        int64_t cp = read_unicode_escape(q);
        if (cp < 0) { *code = ErrorCode::InvalidEscape; ++p; return false; }
        p = q;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          uint32_t r = p;
          int64_t low = read_unicode_escape(r);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            p = r;
          }
        }
        // UTF-8 cannot hold a lone surrogate; it becomes the replacement character.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        utf8::append(buf, static_cast<char32_t>(cp));
        return true;
      }
      default:
        // "\8" and "\9" are rejected together with octal escapes "\1" through "\7".
        if (c >= '1' && c <= '9') { *code = ErrorCode::OctalInStrictMode; ++p; return false; }
        if (c < 0x80) {
          buf.push_back(static_cast<char>(c));
          ++p;
          return true;
        }
        {
          uint32_t len = 0;
          char32_t cp = code_point(p, &len);
          // Escaped LS and PS are line continuations and contribute nothing; other non-ASCII
          // characters are copied through unchanged.
          if (cp != 0x2028 && cp != 0x2029) buf.append(lx.source.substr(p, len));
          p += len;
          return true;
        }
    }
  }

  // start points at the opening quote. run marks the start of the plain text not yet copied to
  // buf, so only strings with escapes pay for a copy.
  Token& scan_string(uint32_t start) {
    char quote = lx.source[start];
    uint32_t p = start + 1;
    std::string& buf = lx.scratch;
    buf.clear();
    bool escaped = false;
    uint32_t run = p;
    for (;;) {
      if (at_end(p)) return fail(ErrorCode::UnterminatedString, start, p);
      char c = lx.source[p];
      if (c == quote) break;
      // Raw CR and LF end a string with an error, but U+2028 and U+2029 are allowed inside strings
      // and are kept as they are.
      if (c == '\n' || c == '\r') return fail(ErrorCode::UnterminatedString, start, p);
      if (c == '\\') {
        buf.append(lx.source.substr(run, p - run));
        escaped = true;
        uint32_t esc = p;
        ErrorCode code = ErrorCode::InvalidEscape;
        // An invalid escape is an error for strings; the range runs from the backslash to where
        // scan_escape stopped.
        if (!scan_escape(p, buf, &code)) return fail(code, esc, p);
        run = p;
        continue;
      }
      ++p;
    }
    tok.kind = TokenKind::String;
    // The range includes both quotes, while the value excludes them.
    tok.range = {start, p + 1};
    if (escaped) {
      buf.append(lx.source.substr(run, p - run));
      tok.value = keep(buf);
    } else {
      tok.value = lx.source.substr(start + 1, p - start - 1);
    }
    lx.pos = p + 1;
    return tok;
  }

  // Template characters after '`' or '}' at start.
  Token& scan_template(uint32_t start, bool head) {
    // start points at the '`' that opens a template, or at the '}' that closes a substitution, so
    // the text always begins one byte later. head selects between the opening token kinds and the
    // middle or tail kinds.
    uint32_t p = start + 1;
    std::string& buf = lx.scratch;
    buf.clear();
    bool decoded = false;
    bool invalid = false;
    uint32_t run = p;
    for (;;) {
      if (at_end(p)) return fail(ErrorCode::UnterminatedTemplate, start, p);
      char c = lx.source[p];
      if (c == '`') {
        tok.kind = head ? TokenKind::NoSubstitutionTemplate : TokenKind::TemplateTail;
        // lx.pos moves past the delimiter, but p stays on it so the value excludes "`" or "${".
        lx.pos = p + 1;
        break;
      }
      if (c == '$' && at(p + 1) == '{') {
        tok.kind = head ? TokenKind::TemplateHead : TokenKind::TemplateMiddle;
        lx.pos = p + 2;
        break;
      }
      if (c == '\\') {
        buf.append(lx.source.substr(run, p - run));
        decoded = true;
        ErrorCode code = ErrorCode::InvalidEscape;
        // Unlike strings, a malformed escape does not stop the scan: the token is still produced,
        // with invalid_cooked set, so the parser can accept it in tagged templates and reject it
        // elsewhere.
        if (!scan_escape(p, buf, &code)) invalid = true;
        run = p;
        continue;
      }
      if (c == '\r') {  // CR and CRLF read as LF in the cooked value
        buf.append(lx.source.substr(run, p - run));
        decoded = true;
        buf.push_back('\n');
        p += at(p + 1) == '\n' ? 2 : 1;
        run = p;
        continue;
      }
      ++p;
    }
    tok.range = {start, lx.pos};
    tok.invalid_cooked = invalid;
    if (invalid) {
      // With an invalid escape there is no cooked value, so the value is left empty.
      tok.value = {};
    } else if (decoded) {
      buf.append(lx.source.substr(run, p - run));
      tok.value = keep(buf);
    } else {
      tok.value = lx.source.substr(start + 1, p - start - 1);
    }
    return tok;
  }

  // Finishes a punctuator token of len bytes starting at start and moves past it.
  Token& punct(TokenKind kind, uint32_t start, uint32_t len) {
    tok.kind = kind;
    tok.range = {start, start + len};
    lx.pos = start + len;
    return tok;
  }

  // Produces the next token after trivia. '/' is always scanned as division; a parser expecting an
  // expression calls rescan_regexp instead, and a '}' that ends a template substitution is passed
  // to rescan_template_continuation.
  Token& scan() {
    // skip_trivia has already made tok an error for an unterminated comment.
    if (!skip_trivia()) return tok;
    uint32_t p = lx.pos;
    // End has an empty range at the source length, and repeated calls keep returning it.
    if (at_end(p)) {
      tok.kind = TokenKind::End;
      tok.range = {p, p};
      return tok;
    }
    unsigned char c = lx.source[p];
    char c1 = at(p + 1), c2 = at(p + 2), c3 = at(p + 3);
    switch (c) {
      case '{': return punct(TokenKind::LBrace, p, 1);
      case '}': return punct(TokenKind::RBrace, p, 1);
      case '(': return punct(TokenKind::LParen, p, 1);
      case ')': return punct(TokenKind::RParen, p, 1);
      case '[': return punct(TokenKind::LBracket, p, 1);
      case ']': return punct(TokenKind::RBracket, p, 1);
      case ';': return punct(TokenKind::Semicolon, p, 1);
      case ',': return punct(TokenKind::Comma, p, 1);
      case ':': return punct(TokenKind::Colon, p, 1);
      case '~': return punct(TokenKind::Tilde, p, 1);
      case '.':
        // A '.' followed by a digit starts a number such as ".5" rather than a member access.
        if (is_digit(c1)) return scan_number(p);
        if (c1 == '.' && c2 == '.') return punct(TokenKind::Ellipsis, p, 3);
        return punct(TokenKind::Dot, p, 1);
      case '<':
        if (c1 == '<') return c2 == '=' ? punct(TokenKind::ShlAssign, p, 3) : punct(TokenKind::Shl, p, 2);
        return c1 == '=' ? punct(TokenKind::LessEqual, p, 2) : punct(TokenKind::Less, p, 1);
      case '>':
        if (c1 == '>') {
          if (c2 == '>') return c3 == '=' ? punct(TokenKind::UShrAssign, p, 4) : punct(TokenKind::UShr, p, 3);
          return c2 == '=' ? punct(TokenKind::ShrAssign, p, 3) : punct(TokenKind::Shr, p, 2);
        }
        return c1 == '=' ? punct(TokenKind::GreaterEqual, p, 2) : punct(TokenKind::Greater, p, 1);
      case '=':
        if (c1 == '=') return c2 == '=' ? punct(TokenKind::StrictEqual, p, 3) : punct(TokenKind::Equal, p, 2);
        return c1 == '>' ? punct(TokenKind::Arrow, p, 2) : punct(TokenKind::Assign, p, 1);
      case '!':
        if (c1 == '=') return c2 == '=' ? punct(TokenKind::StrictNotEqual, p, 3) : punct(TokenKind::NotEqual, p, 2);
        return punct(TokenKind::Bang, p, 1);
      case '+':
        if (c1 == '+') return punct(TokenKind::PlusPlus, p, 2);
        return c1 == '=' ? punct(TokenKind::PlusAssign, p, 2) : punct(TokenKind::Plus, p, 1);
      case '-':
        if (c1 == '-') return punct(TokenKind::MinusMinus, p, 2);
        return c1 == '=' ? punct(TokenKind::MinusAssign, p, 2) : punct(TokenKind::Minus, p, 1);
      case '*':
        if (c1 == '*') return c2 == '=' ? punct(TokenKind::StarStarAssign, p, 3) : punct(TokenKind::StarStar, p, 2);
        return c1 == '=' ? punct(TokenKind::StarAssign, p, 2) : punct(TokenKind::Star, p, 1);
      case '%': return c1 == '=' ? punct(TokenKind::PercentAssign, p, 2) : punct(TokenKind::Percent, p, 1);
      case '&':
        if (c1 == '&') return c2 == '=' ? punct(TokenKind::AmpAmpAssign, p, 3) : punct(TokenKind::AmpAmp, p, 2);
        return c1 == '=' ? punct(TokenKind::AmpAssign, p, 2) : punct(TokenKind::Amp, p, 1);
      case '|':
        if (c1 == '|') return c2 == '=' ? punct(TokenKind::PipePipeAssign, p, 3) : punct(TokenKind::PipePipe, p, 2);
        return c1 == '=' ? punct(TokenKind::PipeAssign, p, 2) : punct(TokenKind::Pipe, p, 1);
      case '^': return c1 == '=' ? punct(TokenKind::CaretAssign, p, 2) : punct(TokenKind::Caret, p, 1);
      case '?':
        if (c1 == '?') return c2 == '=' ? punct(TokenKind::QuestionQuestionAssign, p, 3) : punct(TokenKind::QuestionQuestion, p, 2);
        // "a?.5:b" is a conditional with 0.5, not optional chaining, so '?.' followed by a digit
        // is a lone '?'.
        if (c1 == '.' && !is_digit(c2)) return punct(TokenKind::QuestionDot, p, 2);
        return punct(TokenKind::Question, p, 1);
      case '/': return c1 == '=' ? punct(TokenKind::SlashAssign, p, 2) : punct(TokenKind::Slash, p, 1);
      case '\'':
      case '"': return scan_string(p);
      case '`': return scan_template(p, true);
      case '#':
        // pos moves past '#' so scan_identifier starts on the name itself while the token range
        // still includes the '#'.
        lx.pos = p + 1;
        return scan_identifier(p, TokenKind::PrivateName);
      default: break;
    }
    if (is_digit(static_cast<char>(c))) return scan_number(p);
    // Any remaining ASCII byte that cannot start a name (such as '@' or a control character) is an
    // error; non-ASCII bytes and '\' are checked by scan_identifier.
    if (c < 0x80 && !is_ascii_id_start(c) && c != '\\') return fail(ErrorCode::InvalidCharacter, p, p + 1);
    return scan_identifier(p, TokenKind::Name);
  }
};

}  // namespace

bool is_identifier_start(char32_t cp) {
  if (cp < 0x80) return is_ascii_id_start(static_cast<unsigned char>(cp));
  return unicode::is_id_start(cp);
}

bool is_identifier_part(char32_t cp) {
  if (cp < 0x80) return is_ascii_id_part(static_cast<unsigned char>(cp));
  // U+200C and U+200D (zero-width non-joiner and joiner) may appear inside identifiers but cannot
  // start one.
  return cp == 0x200C || cp == 0x200D || unicode::is_id_continue(cp);
}

// Each call uses a new Scanner, so tok starts empty and lx.pos, lx.scratch and the arena are the
// only state carried between tokens.
Token next_token(Lexer& lexer) {
  Scanner s{lexer, Token{}};
  return s.scan();
}

// Re-reads a Slash or SlashAssign token as a regular expression literal, starting again at its '/'
// so that "/=abc/" keeps the '=' as part of the pattern. The pattern is only delimited here, not
// checked.
Token rescan_regexp(Lexer& lexer, const Token& slash) {
  Scanner s{lexer, Token{}};
  // The newline flag belongs to the trivia before the slash, which this scan does not see again.
  s.tok.newline_before = slash.newline_before;
  uint32_t start = slash.range.start;
  uint32_t p = start + 1;
  bool in_class = false;
  for (;;) {
    if (s.at_end(p)) return s.fail(ErrorCode::UnterminatedRegExp, start, p);
    unsigned char c = lexer.source[p];
    // A line terminator inside a regular expression, raw or escaped, makes it unterminated.
    if (c == '\n' || c == '\r') return s.fail(ErrorCode::UnterminatedRegExp, start, p);
    if (c >= 0x80) {
      uint32_t len = 0;
      char32_t cp = s.code_point(p, &len);
      if (is_line_terminator(cp)) return s.fail(ErrorCode::UnterminatedRegExp, start, p);
      p += len;
      continue;
    }
    if (c == '\\') {
      ++p;
      // A backslash at the end of the source just loops back and fails as unterminated on the next
      // check.
      if (s.at_end(p)) continue;
      uint32_t len = 1;
      char32_t cp = static_cast<unsigned char>(lexer.source[p]) < 0x80 ? lexer.source[p] : s.code_point(p, &len);
      if (is_line_terminator(cp)) return s.fail(ErrorCode::UnterminatedRegExp, start, p);
      p += len;
      continue;
    }
    // Inside a class such as [/] a '/' does not end the pattern; brackets are not nested, so the
    // first ']' ends the class.
    if (c == '[') in_class = true;
    else if (c == ']') in_class = false;
    else if (c == '/' && !in_class) break;
    ++p;
  }
  uint32_t pattern_end = p;
  ++p;
  uint32_t seen = 0;
  bool bad = false;
  while (!s.at_end(p)) {
    unsigned char c = lexer.source[p];
    // Escapes are never allowed in flags; the backslash is skipped and the following characters
    // are still read as flags.
    if (c == '\\') { bad = true; ++p; continue; }
    uint32_t len = 1;
    char32_t cp = c < 0x80 ? c : s.code_point(p, &len);
    // Flags are whatever identifier characters follow, so "/a/gq" reads "gq" and fails on the
    // unknown 'q' rather than stopping before it.
    if (!is_identifier_part(cp)) break;
    static constexpr std::string_view FLAGS = "dgimsuyv";
    // Each flag's index in FLAGS is its bit in seen: d=0, g=1, i=2, m=3, s=4, u=5, y=6, v=7. A
    // repeated flag such as "gg" finds its bit already set.
    size_t bit = c < 0x80 ? FLAGS.find(static_cast<char>(c)) : std::string_view::npos;
    if (bit == std::string_view::npos || (seen & (1u << bit))) bad = true;
    else seen |= 1u << bit;
    p += len;
  }
  if ((seen & (1u << 5)) && (seen & (1u << 7))) bad = true;  // both u and v
  // The error covers only the flags, from just after the closing '/'.
  if (bad) return s.fail(ErrorCode::InvalidRegExpFlags, pattern_end + 1, p);
  lexer.pos = p;
  s.tok.kind = TokenKind::RegExp;
  s.tok.range = {start, p};
  // The value is the pattern body between the slashes; flags are only visible through the range.
  s.tok.value = lexer.source.substr(start + 1, pattern_end - start - 1);
  return s.tok;
}

// Called with the '}' that closes a substitution, so scan_template reads from just after it and
// yields a TemplateMiddle or TemplateTail.
Token rescan_template_continuation(Lexer& lexer, const Token& brace) {
  Scanner s{lexer, Token{}};
  s.tok.newline_before = brace.newline_before;
  return s.scan_template(brace.range.start, false);
}

}  // namespace nuvra::js_parser
