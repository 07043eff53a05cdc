// Forward and backward trivia tokenizers. The backward one lexes operator runs forwards
// (so "===" splits the same way in both directions) and takes comments from the sorted
// comment ranges.
#include "fexo_python_trivia/tokenizer.h"

#include <algorithm>
#include <array>

#include "util/internal_error.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::fexo_python {
namespace {

using K = TriviaTokenKind;

// Python's inline white space only; line breaks come out as separate Newline tokens.
bool is_python_space(char c) { return c == ' ' || c == '\t' || c == '\f'; }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// ASCII code points are tested by hand (letters and underscore); any other code point goes to the
// Unicode XID_Start property.
bool is_identifier_start(char32_t c) {
  if (c < 0x80) return c == '_' || is_ascii_alpha(static_cast<char>(c));
  return unicode::is_xid_start(c);
}
bool is_identifier_continue(char32_t c) {
  if (c < 0x80) return c == '_' || is_ascii_alpha(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c));
  return unicode::is_xid_continue(c);
}

// Characters that may belong to an operator. The backward tokenizer extends a run over these to
// its left before lexing it forwards.
bool is_operator_char(char c) {
  switch (c) {
    case '!': case '%': case '&': case '*': case '+': case '-': case '.': case '/': case ':':
    case '<': case '=': case '>': case '@': case '^': case '|': case '~':
      return true;
    default:
      return false;
  }
}

// b, f, r, t, u alone, or r with b, f or t in either order; any letter case.
bool is_string_prefix(std::string_view text) {
  // Folds ASCII capitals to lower case by setting bit 0x20; only 'B' or 'b' folds to 'b', and
  // likewise for each letter compared below.
  auto lower = [](char c) { return static_cast<char>(c | 0x20); };
  if (text.size() == 1) {
    char c = lower(text[0]);
    return c == 'b' || c == 'f' || c == 'r' || c == 't' || c == 'u';
  }
  if (text.size() == 2) {
    char a = lower(text[0]), b = lower(text[1]);
    // Puts a leading r second: "Rb" folds to a='r', b='b', swaps to a='b', b='r' and is accepted;
    // "rr" stays a='r', b='r' and is refused.
    if (a == 'r') std::swap(a, b);
    return b == 'r' && (a == 'b' || a == 'f' || a == 't');
  }
  return false;
}

struct Keyword {
  std::string_view text;
  K kind;
};
// Searched linearly by match_python_keyword; each spelling carries its kind, so the order of rows
// does not matter.
constexpr std::array<Keyword, 36> KEYWORDS{{
    {"and", K::And}, {"as", K::As}, {"assert", K::Assert}, {"async", K::Async}, {"await", K::Await},
    {"break", K::Break}, {"class", K::Class}, {"continue", K::Continue}, {"def", K::Def}, {"del", K::Del},
    {"elif", K::Elif}, {"else", K::Else}, {"except", K::Except}, {"finally", K::Finally}, {"for", K::For},
    {"from", K::From}, {"global", K::Global}, {"if", K::If}, {"import", K::Import}, {"in", K::In},
    {"is", K::Is}, {"lambda", K::Lambda}, {"nonlocal", K::Nonlocal}, {"not", K::Not}, {"or", K::Or},
    {"pass", K::Pass}, {"raise", K::Raise}, {"return", K::Return}, {"try", K::Try}, {"while", K::While},
    {"lazy", K::Lazy}, {"match", K::Match}, {"type", K::Type}, {"case", K::Case}, {"with", K::With},
    {"yield", K::Yield},
}};

// Indexed by the numeric value of TriviaTokenKind, so the names follow the enum from Comment (0)
// to Bogus (90); NoToken (91) lies past the end.
constexpr std::array<std::string_view, 91> KIND_NAMES{
    "Comment", "Whitespace", "EndOfFile", "Continuation", "Newline", "LParen", "RParen", "LBrace",
    "RBrace", "LBracket", "RBracket", "Comma", "Colon", "Semi", "Slash", "Star", "Dot", "Plus", "Minus",
    "Equals", "Greater", "Less", "Percent", "Ampersand", "Circumflex", "Vbar", "At", "Tilde", "EqEqual",
    "NotEqual", "LessEqual", "GreaterEqual", "LeftShift", "RightShift", "DoubleStar", "DoubleStarEqual",
    "PlusEqual", "MinusEqual", "StarEqual", "SlashEqual", "PercentEqual", "AmperEqual", "VbarEqual",
    "CircumflexEqual", "LeftShiftEqual", "RightShiftEqual", "DoubleSlash", "DoubleSlashEqual",
    "ColonEqual", "Ellipsis", "AtEqual", "RArrow", "And", "As", "Assert", "Async", "Await", "Break",
    "Class", "Continue", "Def", "Del", "Elif", "Else", "Except", "Finally", "For", "From", "Global", "If",
    "Import", "In", "Is", "Lambda", "Nonlocal", "Not", "Or", "Pass", "Raise", "Return", "Try", "While",
    "Lazy", "Match", "Type", "Case", "With", "Yield", "Name", "Other", "Bogus",
};

// Kinds of the characters that are always a token of their own.
K single_char_kind(char c) {
  switch (c) {
    // A backslash is a Continuation token by itself; the line break after it is lexed as the next
    // token.
    case '\\': return K::Continuation;
    case '(': return K::LParen;
    case ')': return K::RParen;
    case '[': return K::LBracket;
    case ']': return K::RBracket;
    case '{': return K::LBrace;
    case '}': return K::RBrace;
    case ',': return K::Comma;
    case ';': return K::Semi;
    case '~': return K::Tilde;
    default: return K::NoToken;
  }
}

void check_boundary(std::string_view source, uint32_t offset) {
  ensure(offset <= source.size() && utf8::is_boundary(source, offset),
         "trivia scan position is not on a character boundary");
}

}  // namespace

std::string_view trivia_token_kind_name(TriviaTokenKind kind) {
  auto i = static_cast<size_t>(kind);
  return i < KIND_NAMES.size() ? KIND_NAMES[i] : std::string_view("NoToken");
}

bool is_trivia(TriviaTokenKind kind) {
  return kind == K::Comment || kind == K::Whitespace || kind == K::Continuation || kind == K::Newline;
}

TriviaTokenKind match_python_keyword(std::string_view text) {
  // No keyword is shorter than 2 bytes ("as") or longer than 8 ("continue", "nonlocal"), so other
  // lengths skip the scan.
  if (text.size() < 2 || text.size() > 8) return K::Name;
  for (const Keyword& k : KEYWORDS) {
    if (k.text == text) return k.kind;
  }
  return K::Name;
}

// ---------------------------------------------------------------------------------------
// Forward.

TriviaTokenizer::TriviaTokenizer(std::string_view source, ByteRange range)
    : source_(source), pos_(range.start), end_(range.end) {
  ensure(range.start <= range.end, "trivia scan range start lies after its end");
  check_boundary(source, range.start);
  check_boundary(source, range.end);
}

SimpleToken TriviaTokenizer::next_token() {
  const uint32_t start = pos_;
  if (pos_ >= end_) return SimpleToken::none();
  if (bogus_) {
    pos_ = end_;
    // Bogus runs to the end of the whole source, not to end_. pos_ is left at end_, so the next
    // call returns none.
    return SimpleToken{K::Bogus, ByteRange{start, static_cast<uint32_t>(source_.size())}};
  }
  auto peek_is = [&](char c) { return pos_ < end_ && source_[pos_] == c; };
  auto eat = [&](char c) {
    if (!peek_is(c)) return false;
    ++pos_;
    return true;
  };
  auto token = [&](K kind) { return SimpleToken{kind, ByteRange{start, pos_}}; };
  // Returns the bytes consumed so far as Other and enters the bogus state, so the following call
  // yields a single Bogus token.
  auto other = [&]() {
    bogus_ = true;
    return token(K::Other);
  };

  uint32_t len = 1;
  // cp is used for the identifier test. c is the character's first byte, which for a multi-byte
  // character matches none of the ASCII cases below.
  char32_t cp = utf8::decode(source_, pos_, &len);
  const char c = source_[pos_];
  pos_ += len;

  if (is_python_space(c)) {
    while (pos_ < end_ && is_python_space(source_[pos_])) ++pos_;
    return token(K::Whitespace);
  }
  if (c == '\n') return token(K::Newline);
  if (c == '\r') {
    eat('\n');
    return token(K::Newline);
  }
  // The comment stops before the line break, which becomes its own Newline token.
  if (c == '#') {
    while (pos_ < end_ && source_[pos_] != '\n' && source_[pos_] != '\r') ++pos_;
    return token(K::Comment);
  }
  if (K single = single_char_kind(c); single != K::NoToken) return token(single);
  switch (c) {
    case ':': return token(eat('=') ? K::ColonEqual : K::Colon);
    case '=': return token(eat('=') ? K::EqEqual : K::Equals);
    // A '!' not followed by '=' is no operator here, so it becomes Other and ends normal lexing.
    case '!': return eat('=') ? token(K::NotEqual) : other();
    case '+': return token(eat('=') ? K::PlusEqual : K::Plus);
    case '%': return token(eat('=') ? K::PercentEqual : K::Percent);
    case '&': return token(eat('=') ? K::AmperEqual : K::Ampersand);
    case '|': return token(eat('=') ? K::VbarEqual : K::Vbar);
    case '^': return token(eat('=') ? K::CircumflexEqual : K::Circumflex);
    case '@': return token(eat('=') ? K::AtEqual : K::At);
    case '-':
      if (eat('=')) return token(K::MinusEqual);
      return token(eat('>') ? K::RArrow : K::Minus);
    case '*':
      if (eat('=')) return token(K::StarEqual);
      // Longest match: "**=" is DoubleStarEqual, "**" DoubleStar, "*=" StarEqual.
      if (eat('*')) return token(eat('=') ? K::DoubleStarEqual : K::DoubleStar);
      return token(K::Star);
    case '/':
      if (eat('=')) return token(K::SlashEqual);
      if (eat('/')) return token(eat('=') ? K::DoubleSlashEqual : K::DoubleSlash);
      return token(K::Slash);
    case '<':
      if (eat('<')) return token(eat('=') ? K::LeftShiftEqual : K::LeftShift);
      return token(eat('=') ? K::LessEqual : K::Less);
    case '>':
      if (eat('>')) return token(eat('=') ? K::RightShiftEqual : K::RightShift);
      return token(eat('=') ? K::GreaterEqual : K::Greater);
    case '.':
      // An Ellipsis needs both further dots inside the range: "...." gives Ellipsis then Dot, and
      // ".." gives two Dots.
      if (pos_ + 1 < end_ && source_[pos_] == '.' && source_[pos_ + 1] == '.') {
        pos_ += 2;
        return token(K::Ellipsis);
      }
      return token(K::Dot);
    default:
      break;
  }
  if (is_identifier_start(cp)) {
    while (pos_ < end_) {
      uint32_t l = 1;
      char32_t next = utf8::decode(source_, pos_, &l);
      if (!is_identifier_continue(next)) break;
      pos_ += l;
    }
    std::string_view text = source_.substr(start, pos_ - start);
    K kind = match_python_keyword(text);
    // A string prefix directly followed by a quote starts a string literal, which this lexer
    // cannot read: rb"x" yields Other for "rb" and then Bogus.
    if (kind == K::Name && (peek_is('\'') || peek_is('"')) && is_string_prefix(text)) return other();
    return token(kind);
  }
  return other();
}

// ---------------------------------------------------------------------------------------
// Backward.

BackwardTriviaTokenizer::BackwardTriviaTokenizer(std::string_view source, std::span<const ByteRange> comments,
                                                 uint32_t back)
    : source_(source), comments_(comments), back_(back) {}

BackwardTriviaTokenizer BackwardTriviaTokenizer::up_to(uint32_t offset, std::string_view source,
                                                       std::span<const ByteRange> comment_ranges) {
  // upper_bound finds the first comment starting after offset. The span keeps only those before
  // it, which next_token consumes from the back.
  check_boundary(source, offset);
  auto it = std::upper_bound(comment_ranges.begin(), comment_ranges.end(), offset,
                             [](uint32_t o, const ByteRange& r) { return o < r.start; });
  return BackwardTriviaTokenizer(source, comment_ranges.first(static_cast<size_t>(it - comment_ranges.begin())),
                                 offset);
}

// The operator run ending at char_end, lexed forwards; answers its last token and keeps the
// ones before it for the next calls.
SimpleToken BackwardTriviaTokenizer::lex_operator_run(uint32_t char_end) {
  // A cached token that ends exactly where the caller now stands is the next one backwards, so the
  // run need not be lexed again.
  if (run_count_ > 0 && run_tokens_[run_count_ - 1].range.end == char_end) {
    return run_tokens_[--run_count_];
  }
  uint32_t run_start = char_end;
  while (run_start > start_ && is_operator_char(source_[run_start - 1])) --run_start;
  run_count_ = 0;
  TriviaTokenizer forward(source_, ByteRange{run_start, char_end});
  for (SimpleToken t = forward.next_token(); t; t = forward.next_token()) {
    // When the buffer is full the earliest token is dropped, so it holds the last RUN_CACHE tokens
    // of the run. Once those are consumed, the run is lexed again from its start.
    if (run_count_ == RUN_CACHE) {
      std::copy(run_tokens_ + 1, run_tokens_ + RUN_CACHE, run_tokens_);
      --run_count_;
    }
    run_tokens_[run_count_++] = t;
  }
  if (run_count_ == 0) return SimpleToken::none();
  SimpleToken last = run_tokens_[--run_count_];
  // The forward split must end exactly at char_end with a real token. A lone '!' gives Other, the
  // cache is cleared and the caller turns the character into Other.
  if (last.kind == K::Other || last.kind == K::Bogus || last.range.end != char_end) {
    run_count_ = 0;
    return SimpleToken::none();
  }
  // Example: for "a===" at offset 4, the run 1..4 lexes to EqEqual 1..3 and Equals 3..4. Equals is
  // returned, and EqEqual stays cached for the call at char_end 3.
  return last;
}

SimpleToken BackwardTriviaTokenizer::next_token() {
  const uint32_t end = back_;
  if (done_ || back_ <= start_) return SimpleToken::none();
  if (bogus_) {
    done_ = true;
    back_ = start_;
    // After an Other, the text from offset 0 to the current end becomes one Bogus token and the
    // scan stops.
    return SimpleToken{K::Bogus, ByteRange{0, end}};
  }
  // When the end lies inside or at either edge of the last kept comment, that whole comment is
  // returned, since "#" cannot be found from the right, and back_ jumps to its start.
  if (!comments_.empty() && comments_.back().start <= end && end <= comments_.back().end) {
    ByteRange comment = comments_.back();
    comments_ = comments_.first(comments_.size() - 1);
    back_ = std::max(comment.start, start_);
    return SimpleToken{K::Comment, comment};
  }
  uint32_t len = 1;
  char32_t cp = utf8::decode_before(source_, back_, &len);
  const char c = source_[back_ - len];
  back_ -= len;
  auto token = [&](K kind) { return SimpleToken{kind, ByteRange{back_, end}}; };
  auto other = [&]() {
    bogus_ = true;
    return token(K::Other);
  };

  if (is_python_space(c)) {
    while (back_ > start_ && is_python_space(source_[back_ - 1])) --back_;
    return token(K::Whitespace);
  }
  if (c == '\n') {
    if (back_ > start_ && source_[back_ - 1] == '\r') --back_;
    return token(K::Newline);
  }
  if (c == '\r') return token(K::Newline);
  // Identifier characters are run back to the first one that cannot continue an identifier. The
  // run is a name or keyword only if its first character can start one.
  if (is_identifier_continue(cp)) {
    uint32_t run_start = back_;
    char32_t first = cp;
    while (run_start > start_) {
      uint32_t l = 1;
      char32_t prev = utf8::decode_before(source_, run_start, &l);
      if (!is_identifier_continue(prev)) break;
      run_start -= l;
      first = prev;
    }
    if (is_identifier_start(first)) {
      back_ = run_start;
      return token(match_python_keyword(source_.substr(run_start, end - run_start)));
    }
    // A run such as "12", whose first character cannot start an identifier, gives Other for its
    // last character, and the next call returns Bogus.
    return other();  // only the last character is consumed
  }
  if (K single = single_char_kind(c); single != K::NoToken) return token(single);
  switch (c) {
    // Each longer operator containing these characters ends in '=' or '>', which take the run
    // path, so here they stand alone.
    case ':': return token(K::Colon);
    case '%': return token(K::Percent);
    case '|': return token(K::Vbar);
    case '&': return token(K::Ampersand);
    case '^': return token(K::Circumflex);
    case '+': return token(K::Plus);
    case '-': return token(K::Minus);
    // The token ending here depends on the operator characters to its left: for '=' it may be ==,
    // <=, **= or :=. So it comes from lex_operator_run, and a run that does not lex cleanly up to
    // here gives Other.
    case '=': case '*': case '/': case '@': case '!': case '<': case '>': case '.': {
      SimpleToken t = lex_operator_run(end);
      if (!t) return other();
      back_ = t.range.start;
      return t;
    }
    default:
      return other();
  }
}

// ---------------------------------------------------------------------------------------

SimpleToken first_non_trivia_token(uint32_t offset, std::string_view source) {
  TriviaTokenizer tokens = TriviaTokenizer::starting_at(offset, source);
  // Scans to the end of the source. Other and Bogus are not trivia, so either is returned as
  // found.
  for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
    if (!is_trivia(t.kind)) return t;
  }
  return SimpleToken::none();
}

SimpleToken first_token_skipping_closing_parens(ByteRange range, std::string_view source) {
  TriviaTokenizer tokens(source, range);
  for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
    // RParen is skipped like trivia; Other and Bogus count as tokens and are returned.
    if (!is_trivia(t.kind) && t.kind != K::RParen) return t;
  }
  internal_failure("Expected a token");
}

}  // namespace nuvra::fexo_python
