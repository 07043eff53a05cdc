// Python tokenizer over UTF-8 bytes. One pass with an explicit mode stack for f-/t-strings
// (PEP 701): a String entry lexes literal text, a Field entry lexes ordinary tokens until
// the "}" that closes the replacement field (or switches to the format spec at a top-level
// ":"). Bad input never stops the scan: it becomes an Unknown token and the first such
// problem is kept as TokenList::error.
#include <algorithm>
#include <array>

#include "python_parser/python_parser.h"
#include "python_parser/python_parser_internal.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::python_parser {
namespace {

struct KeywordEntry {
  std::string_view text;
  TokenKind kind;
};

constexpr std::array<KeywordEntry, 35> KEYWORDS = {{
    {"False", TokenKind::False},   {"None", TokenKind::None},
    {"True", TokenKind::True},     {"and", TokenKind::And},
    {"as", TokenKind::As},         {"assert", TokenKind::Assert},
    {"async", TokenKind::Async},   {"await", TokenKind::Await},
    {"break", TokenKind::Break},   {"class", TokenKind::Class},
    {"continue", TokenKind::Continue}, {"def", TokenKind::Def},
    {"del", TokenKind::Del},       {"elif", TokenKind::Elif},
    {"else", TokenKind::Else},     {"except", TokenKind::Except},
    {"finally", TokenKind::Finally}, {"for", TokenKind::For},
    {"from", TokenKind::From},     {"global", TokenKind::Global},
    {"if", TokenKind::If},         {"import", TokenKind::Import},
    {"in", TokenKind::In},         {"is", TokenKind::Is},
    {"lambda", TokenKind::Lambda}, {"nonlocal", TokenKind::Nonlocal},
    {"not", TokenKind::Not},       {"or", TokenKind::Or},
    {"pass", TokenKind::Pass},     {"raise", TokenKind::Raise},
    {"return", TokenKind::Return}, {"try", TokenKind::Try},
    {"while", TokenKind::While},   {"with", TokenKind::With},
    {"yield", TokenKind::Yield},
}};

// KEYWORDS is sorted, so the entries that share a first byte are one run: for each first
// byte, the run's [begin, end).
struct KeywordRun {
  uint8_t begin = 0;
  uint8_t end = 0;
};

constexpr bool keywords_sorted() {
  for (size_t i = 1; i < KEYWORDS.size(); ++i)
    if (!(KEYWORDS[i - 1].text < KEYWORDS[i].text)) return false;
  return true;
}
static_assert(keywords_sorted());

constexpr std::array<KeywordRun, 128> KEYWORD_RUNS = [] {
  std::array<KeywordRun, 128> runs{};
  for (size_t i = 0; i < KEYWORDS.size(); ++i) {
    KeywordRun& run = runs[static_cast<unsigned char>(KEYWORDS[i].text[0])];
    if (run.begin == run.end) run.begin = static_cast<uint8_t>(i);
    run.end = static_cast<uint8_t>(i + 1);
  }
  return runs;
}();

}  // namespace

TokenKind keyword_or_name(std::string_view text) {
  if (text.size() < 2 || text.size() > 8) return TokenKind::Name;
  auto first = static_cast<unsigned char>(text[0]);
  if (first >= KEYWORD_RUNS.size()) return TokenKind::Name;
  KeywordRun run = KEYWORD_RUNS[first];
  for (size_t i = run.begin; i < run.end; ++i) {
    if (KEYWORDS[i].text == text) return KEYWORDS[i].kind;
  }
  return TokenKind::Name;
}

namespace {

bool is_ascii_id_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_ascii_id_continue(unsigned char c) {
  return is_ascii_id_start(c) || (c >= '0' && c <= '9');
}
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// One entry of the f-string mode stack.
struct Mode {
  enum Kind : uint8_t { String, Field } kind;
  // String entries.
  StringFlags flags{};
  // Field entries: brackets opened inside the field and not yet closed, and whether the
  // lexer is in the format spec after the field's top-level ":".
  uint32_t depth = 0;
  bool in_spec = false;
};

class Lexer {
 public:
  Lexer(std::string_view src, TokenList& out) : src_(src), out_(out) {}

  void run();

 private:
  unsigned char at(uint32_t i) const { return i < src_.size() ? static_cast<unsigned char>(src_[i]) : 0; }
  // End of the escape whose backslash is at `i`: a backslash before CR LF continues the
  // line across both bytes.
  uint32_t escape_end(uint32_t i) const {
    uint32_t end = (at(i + 1) == '\r' && at(i + 2) == '\n') ? i + 3 : i + 2;
    return std::min(end, size());
  }
  // In an f-/t-string a backslash at `i` takes the next character with it (escape_end),
  // in a raw string too, where it escapes nothing but still keeps a quote or a line break
  // from ending the string; a brace after it keeps its meaning and the backslash is only
  // text (as in a raw format spec; elsewhere in a format spec the brace goes with it).
  bool backslash_leaves_brace(uint32_t i) const { return at(i + 1) == '{' || at(i + 1) == '}'; }
  uint32_t size() const { return static_cast<uint32_t>(src_.size()); }

  void emit(TokenKind kind, uint32_t start, uint32_t end, uint16_t flags = 0) {
    out_.tokens.push_back(Token{kind, flags, ByteRange{start, end}});
  }
  void fail(SyntaxErrorCode code, uint32_t start, uint32_t end) {
    if (!out_.error) out_.error = SyntaxError{std::string(error_text(code)), {start, end}};
  }
  void unknown(SyntaxErrorCode code, uint32_t start, uint32_t end) {
    emit(TokenKind::Unknown, start, end);
    fail(code, start, end);
  }
  bool inside_brackets() const { return paren_depth_ > 0 || !modes_.empty(); }
  // The last token that is not a comment: a line break after a comment-only line is
  // non-logical, one after code and a comment is logical.
  TokenKind last_kind() const {
    for (size_t i = out_.tokens.size(); i-- > 0;) {
      if (out_.tokens[i].kind != TokenKind::Comment) return out_.tokens[i].kind;
    }
    return TokenKind::Newline;
  }

  void line_start();
  void lex_token();
  void lex_name_or_string();
  bool try_string_prefix(uint32_t start, uint32_t prefix_end);
  void lex_plain_string(uint32_t start, uint32_t quote_pos, StringFlags flags);
  void lex_number();
  void finish_number(uint32_t start, TokenKind kind, bool leading_zeros);
  void lex_operator();
  void lex_string_literal_text();  // top mode is String
  void lex_format_spec_text();     // top mode is a Field in its spec
  void close_unterminated_fstring(uint32_t at_offset);

  std::string_view src_;
  TokenList& out_;
  uint32_t pos_ = 0;
  uint32_t paren_depth_ = 0;
  uint32_t open_brackets_ = 0;  // all open brackets, inside f-string fields too
  bool at_line_start_ = true;
  // The open indentation levels above column 0, which is always open (most texts never
  // indent, and so never allocate here).
  struct Indent {
    uint32_t col = 0;
    uint32_t alt = 0;  // tabs counted as one column, for consistency
  };
  std::vector<Indent> indents_;
  // Level 0 is column 0; level n is indents_[n - 1].
  Indent indent(size_t level) const { return level == 0 ? Indent{} : indents_[level - 1]; }
  std::vector<Mode> modes_;
};

void Lexer::run() {
  out_.tokens.reserve(src_.size() / 3 + 16);
  while (pos_ < size()) {
    if (at_line_start_ && modes_.empty() && paren_depth_ == 0) {
      at_line_start_ = false;
      line_start();
      continue;
    }
    if (!modes_.empty()) {
      Mode& top = modes_.back();
      if (top.kind == Mode::String) {
        lex_string_literal_text();
        continue;
      }
      if (top.in_spec) {
        lex_format_spec_text();
        continue;
      }
    }
    lex_token();
  }
  // End of text: unterminated f-strings, then the last logical line and open blocks.
  if (!modes_.empty()) close_unterminated_fstring(size());
  TokenKind last = last_kind();
  if (last != TokenKind::Newline && last != TokenKind::NonLogicalNewline &&
      last != TokenKind::Dedent && last != TokenKind::Indent) {
    emit(TokenKind::Newline, size(), size());
  }
  while (!indents_.empty()) {
    indents_.pop_back();
    emit(TokenKind::Dedent, size(), size());
  }
  emit(TokenKind::EndOfFile, size(), size());
}

// At the start of a physical line outside brackets: measure the indentation and emit
// Indent/Dedent, unless the line is blank or holds only a comment.
void Lexer::line_start() {
  uint32_t start = pos_;
  uint32_t col = 0, alt = 0;
  while (pos_ < size()) {
    unsigned char c = at(pos_);
    if (c == ' ') {
      ++col;
      ++alt;
    } else if (c == '\t') {
      col = (col / 8 + 1) * 8;
      ++alt;
    } else if (c == '\f') {
      col = alt = 0;
    } else {
      break;
    }
    ++pos_;
  }
  unsigned char c = at(pos_);
  if (pos_ >= size() || c == '#' || c == '\n' || c == '\r') return;  // blank line
  if (c == '\\' && (at(pos_ + 1) == '\n' || at(pos_ + 1) == '\r')) return;
  // Tokens stay sorted and disjoint: a bad indentation becomes an Unknown token in place
  // of its Indent, or before its Dedents.
  Indent innermost = indent(indents_.size());
  if (col > innermost.col) {
    bool consistent = alt > innermost.alt;
    indents_.push_back({col, alt});
    if (consistent) {
      emit(TokenKind::Indent, start, pos_);
    } else {
      unknown(SyntaxErrorCode::InconsistentTabs, start, pos_);
    }
    return;
  }
  size_t keep = indents_.size();  // the innermost level kept open
  while (col < indent(keep).col) --keep;
  if (col != indent(keep).col) {
    unknown(SyntaxErrorCode::BadDedent, start, pos_);
  } else if (alt != indent(keep).alt) {
    unknown(SyntaxErrorCode::InconsistentTabs, start, pos_);
  }
  while (indents_.size() > keep) {
    indents_.pop_back();
    emit(TokenKind::Dedent, pos_, pos_);
  }
}

void Lexer::lex_token() {
  uint32_t start = pos_;
  unsigned char c = at(pos_);
  switch (c) {
    case ' ':
    case '\t':
    case '\f':
      // A run of blanks at once: it emits nothing and changes no mode.
      do {
        ++pos_;
        c = at(pos_);
      } while (c == ' ' || c == '\t' || c == '\f');
      return;
    case '\n':
    case '\r': {
      pos_ += (c == '\r' && at(pos_ + 1) == '\n') ? 2 : 1;
      TokenKind last = last_kind();
      bool logical = !inside_brackets() && last != TokenKind::Newline &&
                     last != TokenKind::NonLogicalNewline && last != TokenKind::Indent &&
                     last != TokenKind::Dedent;
      emit(logical ? TokenKind::Newline : TokenKind::NonLogicalNewline, start, pos_);
      // Indentation counts only on lines that start outside brackets and f-strings.
      at_line_start_ = !inside_brackets();
      return;
    }
    case '#': {
      while (pos_ < size() && at(pos_) != '\n' && at(pos_) != '\r') ++pos_;
      emit(TokenKind::Comment, start, pos_);
      out_.comments.push_back({start, pos_});
      return;
    }
    case '\\': {
      unsigned char n = at(pos_ + 1);
      if (n == '\n' || n == '\r') {
        pos_ += (n == '\r' && at(pos_ + 2) == '\n') ? 3 : 2;
        if (pos_ >= size()) unknown(SyntaxErrorCode::EofAfterContinuation, start, pos_);
        return;
      }
      ++pos_;
      unknown(SyntaxErrorCode::BadContinuation, start, pos_);
      return;
    }
    case '"':
    case '\'':
      lex_plain_string(start, start, StringFlags{});
      return;
    default:
      break;
  }
  if (is_digit(c) || (c == '.' && is_digit(at(pos_ + 1)))) {
    lex_number();
    return;
  }
  if (is_ascii_id_start(c) || c >= 0x80) {
    lex_name_or_string();
    return;
  }
  lex_operator();
}

void Lexer::lex_name_or_string() {
  uint32_t start = pos_;
  while (pos_ < size()) {
    unsigned char c = at(pos_);
    if (is_ascii_id_continue(c)) {
      ++pos_;
      continue;
    }
    if (c < 0x80) break;
    uint32_t len = 0;
    char32_t cp = utf8::decode(src_, pos_, &len);
    bool ok = pos_ == start ? unicode::is_xid_start(cp) : unicode::is_xid_continue(cp);
    if (!ok) break;
    pos_ += len;
  }
  if (pos_ == start) {
    uint32_t len = 0;
    utf8::decode(src_, pos_, &len);
    pos_ += std::max<uint32_t>(len, 1);
    unknown(SyntaxErrorCode::InvalidCharacter, start, pos_);
    return;
  }
  unsigned char next = at(pos_);
  if ((next == '"' || next == '\'') && pos_ - start <= 2 && try_string_prefix(start, pos_)) return;
  emit(keyword_or_name(src_.substr(start, pos_ - start)), start, pos_);
}

// A name of one or two letters directly before a quote may be a string prefix.
bool Lexer::try_string_prefix(uint32_t start, uint32_t prefix_end) {
  StringFlags flags{};
  for (uint32_t i = start; i < prefix_end; ++i) {
    uint16_t bit = 0;
    switch (at(i)) {
      case 'r': bit = StringFlags::RAW_LOWER; break;
      case 'R': bit = StringFlags::RAW_UPPER; break;
      case 'u': case 'U': bit = StringFlags::PREFIX_U; break;
      case 'b': case 'B': bit = StringFlags::PREFIX_B; break;
      case 'f': case 'F': bit = StringFlags::PREFIX_F; break;
      case 't': case 'T': bit = StringFlags::PREFIX_T; break;
      default: return false;
    }
    if (flags.bits & bit) return false;
    flags.bits |= bit;
  }
  // Valid combinations: one of u/b/f/t at most, u never with anything else.
  uint16_t kinds = flags.bits & (StringFlags::PREFIX_U | StringFlags::PREFIX_B |
                                 StringFlags::PREFIX_F | StringFlags::PREFIX_T);
  if ((kinds & (kinds - 1)) != 0) return false;
  if ((flags.bits & StringFlags::RAW_LOWER) && (flags.bits & StringFlags::RAW_UPPER)) return false;
  if (flags.has_u_prefix() && flags.is_raw()) return false;
  lex_plain_string(start, prefix_end, flags);
  return true;
}

void Lexer::lex_plain_string(uint32_t start, uint32_t quote_pos, StringFlags flags) {
  char q = static_cast<char>(at(quote_pos));
  if (q == '"') flags.bits |= StringFlags::DOUBLE_QUOTE;
  bool triple = at(quote_pos + 1) == q && at(quote_pos + 2) == q;
  if (triple) flags.bits |= StringFlags::TRIPLE;
  pos_ = quote_pos + (triple ? 3 : 1);
  if (flags.is_fstring() || flags.is_tstring()) {
    if (modes_.size() >= MAX_NESTING_DEPTH) {
      unknown(SyntaxErrorCode::TooDeep, start, pos_);
      return;
    }
    emit(flags.is_tstring() ? TokenKind::TStringStart : TokenKind::FStringStart, start, pos_, flags.bits);
    modes_.push_back(Mode{Mode::String, flags});
    return;
  }
  while (pos_ < size()) {
    unsigned char c = at(pos_);
    if (c == '\\') {
      pos_ = escape_end(pos_);
      continue;
    }
    if (c == static_cast<unsigned char>(q)) {
      if (!triple) {
        ++pos_;
        emit(TokenKind::String, start, pos_, flags.bits);
        return;
      }
      if (at(pos_ + 1) == c && at(pos_ + 2) == c) {
        pos_ += 3;
        emit(TokenKind::String, start, pos_, flags.bits);
        return;
      }
    } else if (!triple && (c == '\n' || c == '\r')) {
      unknown(SyntaxErrorCode::UnterminatedString, start, pos_);
      return;
    }
    ++pos_;
  }
  unknown(triple ? SyntaxErrorCode::UnterminatedTripleString : SyntaxErrorCode::UnterminatedString,
          start, pos_);
}

// Digits of one radix with single underscores between them; returns false on a misplaced
// underscore. `allow_leading_underscore` is for "0x_ff".
bool scan_digits(std::string_view s, uint32_t& pos, int radix, bool allow_leading_underscore,
                 uint32_t& count) {
  auto ok = [&](unsigned char c) {
    if (radix == 16) return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (radix == 8) return c >= '0' && c <= '7';
    if (radix == 2) return c == '0' || c == '1';
    return is_digit(c);
  };
  count = 0;
  bool prev_underscore = false;
  while (pos < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c == '_') {
      if (prev_underscore || (count == 0 && !allow_leading_underscore)) return false;
      prev_underscore = true;
      ++pos;
      continue;
    }
    if (!ok(c)) break;
    prev_underscore = false;
    ++count;
    ++pos;
  }
  return !prev_underscore;
}

void Lexer::lex_number() {
  uint32_t start = pos_;
  uint32_t count = 0;
  auto bad = [&](SyntaxErrorCode code) {
    while (pos_ < size() && (is_ascii_id_continue(at(pos_)) || at(pos_) == '.')) ++pos_;
    unknown(code, start, pos_);
  };
  unsigned char c1 = at(pos_ + 1) | 0x20;
  if (at(pos_) == '0' && (c1 == 'x' || c1 == 'o' || c1 == 'b')) {
    int radix = c1 == 'x' ? 16 : c1 == 'o' ? 8 : 2;
    pos_ += 2;
    if (!scan_digits(src_, pos_, radix, true, count) || count == 0 || is_digit(at(pos_))) {
      bad(SyntaxErrorCode::InvalidNumber);
      return;
    }
    finish_number(start, TokenKind::Int, false);
    return;
  }
  bool is_float = false;
  bool leading_zero_problem = false;
  if (at(pos_) != '.') {
    if (!scan_digits(src_, pos_, 10, false, count)) {
      bad(SyntaxErrorCode::InvalidNumber);
      return;
    }
    // "0", "00", "0_0" are fine; "01" only as part of a float or imaginary literal.
    if (at(start) == '0') {
      for (uint32_t i = start; i < pos_; ++i) {
        if (at(i) != '0' && at(i) != '_') leading_zero_problem = true;
      }
    }
  }
  if (at(pos_) == '.') {
    is_float = true;
    ++pos_;
    if (is_digit(at(pos_)) && !scan_digits(src_, pos_, 10, false, count)) {
      bad(SyntaxErrorCode::InvalidNumber);
      return;
    }
    if (at(pos_) == '_') {
      bad(SyntaxErrorCode::InvalidNumber);
      return;
    }
  }
  if ((at(pos_) | 0x20) == 'e') {
    uint32_t save = pos_;
    ++pos_;
    if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
    if (!is_digit(at(pos_))) {
      // "1else": the letter starts a keyword, not an exponent.
      pos_ = save;
      finish_number(start, is_float ? TokenKind::Float : TokenKind::Int, leading_zero_problem && !is_float);
      return;
    }
    if (!scan_digits(src_, pos_, 10, false, count)) {
      bad(SyntaxErrorCode::InvalidNumber);
      return;
    }
    is_float = true;
  }
  if ((at(pos_) | 0x20) == 'j') {
    ++pos_;
    finish_number(start, TokenKind::Complex, false);
    return;
  }
  if (at(pos_) == '_') {
    bad(SyntaxErrorCode::InvalidNumber);
    return;
  }
  finish_number(start, is_float ? TokenKind::Float : TokenKind::Int, !is_float && leading_zero_problem);
}

// A number may be followed directly by a name only when that name starts one of the
// keywords CPython allows there ("1if x else y", "0x1for"); otherwise "1abc" is one bad
// literal.
void Lexer::finish_number(uint32_t start, TokenKind kind, bool leading_zeros) {
  unsigned char c = at(pos_);
  if (is_ascii_id_continue(c) || c >= 0x80) {
    std::string_view rest = src_.substr(pos_, 3);
    bool keyword = rest.starts_with("and") || rest.starts_with("els") || rest.starts_with("for") ||
                   rest.starts_with("if") || rest.starts_with("in") || rest.starts_with("is") ||
                   rest.starts_with("not") || rest.starts_with("or");
    if (!keyword) {
      while (pos_ < size() && (is_ascii_id_continue(at(pos_)) || at(pos_) >= 0x80)) ++pos_;
      unknown(SyntaxErrorCode::InvalidNumber, start, pos_);
      return;
    }
  }
  if (leading_zeros) {
    unknown(SyntaxErrorCode::LeadingZeros, start, pos_);
    return;
  }
  emit(kind, start, pos_);
}

void Lexer::lex_operator() {
  uint32_t start = pos_;
  unsigned char c = at(pos_), c2 = at(pos_ + 1), c3 = at(pos_ + 2);
  auto take = [&](TokenKind kind, uint32_t len) {
    pos_ += len;
    emit(kind, start, pos_);
  };
  Mode* field = !modes_.empty() && modes_.back().kind == Mode::Field ? &modes_.back() : nullptr;
  switch (c) {
    case '(':
    case '[':
    case '{':
      if (open_brackets_ >= MAX_NESTING_DEPTH) {
        ++pos_;
        unknown(SyntaxErrorCode::TooManyBrackets, start, pos_);
        return;
      }
      ++open_brackets_;
      if (field != nullptr) {
        ++field->depth;
      } else {
        ++paren_depth_;
      }
      take(c == '(' ? TokenKind::LParen : c == '[' ? TokenKind::LSqb : TokenKind::LBrace, 1);
      return;
    case ')':
    case ']':
    case '}':
      if (field != nullptr) {
        if (field->depth == 0) {
          if (c == '}') {
            // End of the replacement field.
            modes_.pop_back();
            take(TokenKind::RBrace, 1);
            return;
          }
        } else {
          --field->depth;
          --open_brackets_;
        }
      } else if (paren_depth_ > 0) {
        --paren_depth_;
        --open_brackets_;
      }
      take(c == ')' ? TokenKind::RParen : c == ']' ? TokenKind::RSqb : TokenKind::RBrace, 1);
      return;
    case ':':
      if (c2 == '=' && !(field != nullptr && field->depth == 0)) return take(TokenKind::ColonEqual, 2);
      if (field != nullptr && field->depth == 0) field->in_spec = true;
      return take(TokenKind::Colon, 1);
    case ',': return take(TokenKind::Comma, 1);
    case ';': return take(TokenKind::Semi, 1);
    case '.':
      if (c2 == '.' && c3 == '.') return take(TokenKind::Ellipsis, 3);
      return take(TokenKind::Dot, 1);
    case '@': return c2 == '=' ? take(TokenKind::AtEqual, 2) : take(TokenKind::At, 1);
    case '=': return c2 == '=' ? take(TokenKind::EqEqual, 2) : take(TokenKind::Equal, 1);
    case '!': return c2 == '=' ? take(TokenKind::NotEqual, 2) : take(TokenKind::Exclamation, 1);
    case '+': return c2 == '=' ? take(TokenKind::PlusEqual, 2) : take(TokenKind::Plus, 1);
    case '-':
      if (c2 == '>') return take(TokenKind::RArrow, 2);
      return c2 == '=' ? take(TokenKind::MinusEqual, 2) : take(TokenKind::Minus, 1);
    case '*':
      if (c2 == '*') return c3 == '=' ? take(TokenKind::DoubleStarEqual, 3) : take(TokenKind::DoubleStar, 2);
      return c2 == '=' ? take(TokenKind::StarEqual, 2) : take(TokenKind::Star, 1);
    case '/':
      if (c2 == '/') return c3 == '=' ? take(TokenKind::DoubleSlashEqual, 3) : take(TokenKind::DoubleSlash, 2);
      return c2 == '=' ? take(TokenKind::SlashEqual, 2) : take(TokenKind::Slash, 1);
    case '%': return c2 == '=' ? take(TokenKind::PercentEqual, 2) : take(TokenKind::Percent, 1);
    case '|': return c2 == '=' ? take(TokenKind::VbarEqual, 2) : take(TokenKind::Vbar, 1);
    case '&': return c2 == '=' ? take(TokenKind::AmperEqual, 2) : take(TokenKind::Amper, 1);
    case '^': return c2 == '=' ? take(TokenKind::CircumflexEqual, 2) : take(TokenKind::CircumFlex, 1);
    case '~': return take(TokenKind::Tilde, 1);
    case '<':
      if (c2 == '<') return c3 == '=' ? take(TokenKind::LeftShiftEqual, 3) : take(TokenKind::LeftShift, 2);
      return c2 == '=' ? take(TokenKind::LessEqual, 2) : take(TokenKind::Less, 1);
    case '>':
      if (c2 == '>') return c3 == '=' ? take(TokenKind::RightShiftEqual, 3) : take(TokenKind::RightShift, 2);
      return c2 == '=' ? take(TokenKind::GreaterEqual, 2) : take(TokenKind::Greater, 1);
    case 0:
      ++pos_;
      unknown(SyntaxErrorCode::NullByte, start, pos_);
      return;
    default:
      ++pos_;
      unknown(SyntaxErrorCode::InvalidCharacter, start, pos_);
      return;
  }
}

// Literal text of an f-/t-string up to a replacement field, the closing quote, or a
// problem. Doubled braces stay part of the text; the parser decodes it.
void Lexer::lex_string_literal_text() {
  Mode& mode = modes_.back();
  StringFlags flags = mode.flags;
  char q = flags.quote_char();
  bool triple = flags.is_triple_quoted();
  TokenKind middle = flags.is_tstring() ? TokenKind::TStringMiddle : TokenKind::FStringMiddle;
  TokenKind end_kind = flags.is_tstring() ? TokenKind::TStringEnd : TokenKind::FStringEnd;
  uint32_t start = pos_;
  auto flush = [&] {
    if (pos_ > start) emit(middle, start, pos_, flags.bits);
  };
  while (pos_ < size()) {
    unsigned char c = at(pos_);
    if (c == '\\') {
      if (backslash_leaves_brace(pos_)) {
        ++pos_;
        continue;
      }
      if (at(pos_ + 1) == 'N' && !flags.is_raw() && at(pos_ + 2) == '{') {
        // Character names are short; the bound keeps "\\N{\\N{..." linear.
        uint32_t p = pos_ + 3;
        uint32_t limit = std::min(size(), pos_ + 3 + 256);
        while (p < limit && at(p) != '}' && at(p) != static_cast<unsigned char>(q) && at(p) != '\n') ++p;
        if (at(p) == '}') {
          pos_ = p + 1;
          continue;
        }
      }
      pos_ = escape_end(pos_);
      continue;
    }
    if (c == '{') {
      if (at(pos_ + 1) == '{') {
        pos_ += 2;
        continue;
      }
      flush();
      if (modes_.size() >= MAX_NESTING_DEPTH) {
        ++pos_;
        unknown(SyntaxErrorCode::TooDeep, pos_ - 1, pos_);
        close_unterminated_fstring(pos_);
        return;
      }
      emit(TokenKind::LBrace, pos_, pos_ + 1);
      ++pos_;
      modes_.push_back(Mode{Mode::Field});
      return;
    }
    if (c == '}') {
      if (at(pos_ + 1) == '}') {
        pos_ += 2;
        continue;
      }
      flush();
      ++pos_;
      unknown(SyntaxErrorCode::SingleRBrace, pos_ - 1, pos_);
      start = pos_;
      continue;
    }
    if (c == static_cast<unsigned char>(q) &&
        (!triple || (at(pos_ + 1) == c && at(pos_ + 2) == c))) {
      flush();
      uint32_t len = triple ? 3 : 1;
      emit(end_kind, pos_, pos_ + len, flags.bits);
      pos_ += len;
      modes_.pop_back();
      return;
    }
    if (!triple && (c == '\n' || c == '\r')) {
      flush();
      close_unterminated_fstring(pos_);
      return;
    }
    ++pos_;
  }
  flush();
  close_unterminated_fstring(pos_);
}

// Format spec text after a field's ":": literal up to a nested "{" or the closing "}".
void Lexer::lex_format_spec_text() {
  const StringFlags* flags = nullptr;
  for (size_t i = modes_.size(); i-- > 0;) {
    if (modes_[i].kind == Mode::String) {
      flags = &modes_[i].flags;
      break;
    }
  }
  StringFlags f = flags != nullptr ? *flags : StringFlags{};
  TokenKind middle = f.is_tstring() ? TokenKind::TStringMiddle : TokenKind::FStringMiddle;
  unsigned char q = static_cast<unsigned char>(f.quote_char());
  uint32_t start = pos_;
  while (pos_ < size()) {
    unsigned char c = at(pos_);
    if (c == '\\' && !(f.is_raw() && backslash_leaves_brace(pos_))) {
      pos_ = escape_end(pos_);
      continue;
    }
    if (c == '{' || c == '}') {
      if (pos_ > start) emit(middle, start, pos_, f.bits);
      if (c == '}') {
        modes_.pop_back();
        emit(TokenKind::RBrace, pos_, pos_ + 1);
      } else if (modes_.size() >= MAX_NESTING_DEPTH) {
        unknown(SyntaxErrorCode::TooDeep, pos_, pos_ + 1);
        ++pos_;
        close_unterminated_fstring(pos_);
        return;
      } else {
        emit(TokenKind::LBrace, pos_, pos_ + 1);
        modes_.push_back(Mode{Mode::Field});
      }
      ++pos_;
      return;
    }
    if (c == q || ((c == '\n' || c == '\r') && !f.is_triple_quoted())) break;
    ++pos_;
  }
  if (pos_ > start) emit(middle, start, pos_, f.bits);
  close_unterminated_fstring(pos_);
}

// An f-string that cannot be completed: report it and drop every open f-string mode so
// that lexing resumes as ordinary code.
void Lexer::close_unterminated_fstring(uint32_t at_offset) {
  uint32_t start = at_offset;
  // The innermost open string start, for the error range.
  for (size_t i = out_.tokens.size(); i-- > 0;) {
    TokenKind k = out_.tokens[i].kind;
    if (k == TokenKind::FStringStart || k == TokenKind::TStringStart) {
      start = out_.tokens[i].range.start;
      break;
    }
  }
  // The error covers the whole string; the token is empty so that tokens stay disjoint.
  emit(TokenKind::Unknown, at_offset, at_offset);
  fail(SyntaxErrorCode::UnterminatedFString, start, at_offset);
  for (const Mode& m : modes_) open_brackets_ -= m.depth;  // brackets left open in fields
  modes_.clear();
}

}  // namespace

size_t TokenList::index_at(uint32_t offset) const {
  auto it = std::upper_bound(tokens.begin(), tokens.end(), offset,
                             [](uint32_t o, const Token& t) { return o < t.range.end; });
  if (it == tokens.end()) return tokens.empty() ? 0 : tokens.size() - 1;
  return static_cast<size_t>(it - tokens.begin());
}

void tokenize_into(std::string_view source, TokenList& out) {
  out.tokens.clear();
  out.comments.clear();
  out.error.reset();
  if (source.size() >= UINT32_MAX) {
    out.error = SyntaxError{std::string(error_text(SyntaxErrorCode::TooLarge)), {0, 0}};
    out.tokens.push_back(Token{TokenKind::EndOfFile, 0, {0, 0}});
    return;
  }
  if (auto bad = utf8::first_invalid(source)) {
    uint32_t b = static_cast<uint32_t>(*bad);
    out.error = SyntaxError{std::string(error_text(SyntaxErrorCode::InvalidUtf8)), {b, b + 1}};
    out.tokens.push_back(Token{TokenKind::Unknown, 0, {b, b + 1}});
    out.tokens.push_back(Token{TokenKind::EndOfFile, 0, {b + 1, b + 1}});
    return;
  }
  Lexer lexer(source, out);
  lexer.run();
}

TokenList tokenize(std::string_view source) {
  TokenList out;
  tokenize_into(source, out);
  return out;
}

}  // namespace nuvra::python_parser
