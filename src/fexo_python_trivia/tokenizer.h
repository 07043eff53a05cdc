// A lexer for the gaps between syntax nodes: comments, line breaks, continuations,
// brackets, operators and keywords. It knows no string or number syntax: the first
// character it cannot classify comes back as Other and the rest of the text as one Bogus
// token. The backward tokenizer takes comments from the parser's comment ranges instead
// of lexing them, since "#" cannot be recognised from its right.
//
// Offsets are u32 byte offsets into the whole source; ranges are half-open. Scans never
// allocate and never fail: bad positions (off a character boundary, reversed ranges) are
// broken invariants of the caller.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "util/byte_range.h"

namespace nuvra::fexo_python {

// Numeric values are fixed: the formatter stores and compares them.
enum class TriviaTokenKind : uint8_t {
  Comment = 0, Whitespace, EndOfFile, Continuation, Newline,
  LParen = 5, RParen, LBrace, RBrace, LBracket, RBracket, Comma, Colon, Semi, Slash, Star, Dot,
  Plus, Minus, Equals, Greater, Less, Percent, Ampersand, Circumflex, Vbar, At, Tilde,
  EqEqual = 28, NotEqual, LessEqual, GreaterEqual, LeftShift, RightShift, DoubleStar,
  DoubleStarEqual, PlusEqual, MinusEqual, StarEqual, SlashEqual, PercentEqual, AmperEqual,
  VbarEqual, CircumflexEqual, LeftShiftEqual, RightShiftEqual, DoubleSlash, DoubleSlashEqual,
  ColonEqual, Ellipsis, AtEqual, RArrow,
  And = 52, As, Assert, Async, Await, Break, Class, Continue, Def, Del, Elif, Else, Except,
  Finally, For, From, Global, If, Import, In, Is, Lambda, Nonlocal, Not, Or, Pass, Raise,
  Return, Try, While, Lazy, Match, Type, Case, With, Yield = 87,
  Name = 88, Other, Bogus = 90,
  // Not a kind: marks the absence of a token in a SimpleToken.
  NoToken = 91,
};

std::string_view trivia_token_kind_name(TriviaTokenKind kind);  // "Name", "LParen", ...

// Comment, Whitespace, Continuation or Newline.
bool is_trivia(TriviaTokenKind kind);

struct SimpleToken {
  TriviaTokenKind kind = TriviaTokenKind::NoToken;
  ByteRange range{};

  static SimpleToken none() { return SimpleToken{}; }
  bool is_none() const { return kind == TriviaTokenKind::NoToken; }
  explicit operator bool() const { return !is_none(); }
  bool operator==(const SimpleToken&) const = default;
};

// The keyword kind of an identifier spelled exactly like one of the 36 keywords (soft
// keywords included; "True", "False" and "None" are not keywords here), else Name.
TriviaTokenKind match_python_keyword(std::string_view text);

// Forward tokenizer over a range of the source.
class TriviaTokenizer {
 public:
  // Preconditions (internal failure otherwise): range.start <= range.end <= source size,
  // both ends on character boundaries.
  TriviaTokenizer(std::string_view source, ByteRange range);
  static TriviaTokenizer starting_at(uint32_t offset, std::string_view source) {
    return TriviaTokenizer(source, ByteRange{offset, static_cast<uint32_t>(source.size())});
  }

  // The next token, or none once the range is used up. After an Other token that set the
  // bogus state, one Bogus token covers everything up to the end of the whole source.
  SimpleToken next_token();

 private:
  std::string_view source_;
  uint32_t pos_;
  uint32_t end_;
  bool bogus_ = false;
};

// Backward tokenizer over 0..offset: yields the tokens from the offset towards the start.
class BackwardTriviaTokenizer {
 public:
  // comment_ranges: every comment of the source, sorted; only those starting at or
  // before offset are kept. The view must outlive the tokenizer.
  static BackwardTriviaTokenizer up_to(uint32_t offset, std::string_view source,
                                       std::span<const ByteRange> comment_ranges);

  SimpleToken next_token();

 private:
  BackwardTriviaTokenizer(std::string_view source, std::span<const ByteRange> comments, uint32_t back);
  SimpleToken lex_operator_run(uint32_t char_end);

  std::string_view source_;
  std::span<const ByteRange> comments_;
  uint32_t start_ = 0;
  uint32_t back_;
  bool bogus_ = false;
  bool done_ = false;
  // Tokens of the operator run lexed last, consumed from its end: a run is lexed once per
  // RUN_CACHE tokens, so long runs such as the dots of "from ....... import x" stay cheap.
  static constexpr int RUN_CACHE = 64;
  SimpleToken run_tokens_[RUN_CACHE];
  int run_count_ = 0;
};

// The first token after offset that is not trivia, or none.
SimpleToken first_non_trivia_token(uint32_t offset, std::string_view source);

// The first token of range that is neither trivia nor RParen. None existing is an
// internal failure ("Expected a token").
SimpleToken first_token_skipping_closing_parens(ByteRange range, std::string_view source);

}  // namespace nuvra::fexo_python
