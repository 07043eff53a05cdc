// Tokens of the module grammar. The lexer has no idea of context: a '/' always scans as
// division and a '}' as a brace; the parser, which knows when an operand or a template
// continuation is due, asks for a rescan from that token's start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "js_parser/js_parser.h"

namespace nuvra::js_parser {

enum class TokenKind : uint8_t {
  End, Error,
  Name,         // identifiers and all (reserved or contextual) keywords; see Token::keyword
  PrivateName,  // #name; value without '#'
  Number, BigInt, String,
  NoSubstitutionTemplate, TemplateHead, TemplateMiddle, TemplateTail,
  RegExp,
  // Punctuators.
  LBrace, RBrace, LParen, RParen, LBracket, RBracket, Dot, Ellipsis, Semicolon, Comma,
  Less, Greater, LessEqual, GreaterEqual, Equal, NotEqual, StrictEqual, StrictNotEqual,
  Plus, Minus, Star, Percent, StarStar, PlusPlus, MinusMinus, Shl, Shr, UShr,
  Amp, Pipe, Caret, Bang, Tilde, AmpAmp, PipePipe, QuestionQuestion, Question,
  QuestionDot, Colon, Assign, PlusAssign, MinusAssign, StarAssign, PercentAssign,
  StarStarAssign, ShlAssign, ShrAssign, UShrAssign, AmpAssign, PipeAssign, CaretAssign,
  AmpAmpAssign, PipePipeAssign, QuestionQuestionAssign, Arrow, Slash, SlashAssign,
};

// Every word with a meaning somewhere in the grammar, reserved or contextual.
enum class Keyword : uint8_t {
  None,
  // Reserved words.
  Await, Break, Case, Catch, Class, Const, Continue, Debugger, Default, Delete, Do, Else,
  Enum, Export, Extends, False, Finally, For, Function, If, Import, In, Instanceof, New,
  Null, Return, Super, Switch, This, Throw, True, Try, Typeof, Var, Void, While, With,
  Yield,
  // Reserved in strict mode only.
  Implements, Interface, Let, Package, Private, Protected, Public, Static,
  // Contextual.
  As, Async, From, Get, Meta, Of, Set, Target, Accessor, Eval, Arguments, Constructor,
  Proto,  // __proto__
};

// Reserved words cannot be identifiers in module code (always strict; `await` reserved).
inline bool is_reserved_word(Keyword k) {
  return k != Keyword::None && k <= Keyword::Static;
}

struct Token {
  TokenKind kind = TokenKind::End;
  Keyword keyword = Keyword::None;  // Name tokens written without escapes
  bool newline_before = false;      // a line terminator precedes it (for ASI and no-LT rules)
  bool has_escape = false;          // Name written with \u escapes
  bool invalid_cooked = false;      // template part with a malformed escape
  ByteRange range;
  // Name: the identifier (escapes decoded); String: the value; template parts: the cooked
  // text; Number: the spelling; BigInt: digits without separators and `n`; RegExp: the
  // pattern. Points into the source or the arena.
  std::string_view value;
  double number = 0;
  ErrorCode error = ErrorCode::UnexpectedToken;  // kind == Error
};

struct Lexer {
  std::string_view source;
  Arena* arena = nullptr;
  uint32_t pos = 0;
  std::string scratch;  // reused buffer for decoded values
};

// Scans the next token after whitespace and comments. At the end it returns End forever.
Token next_token(Lexer& lexer);
// Rescans a '/' or '/=' token as a regular expression literal.
Token rescan_regexp(Lexer& lexer, const Token& slash);
// Rescans a '}' token as the continuation of a template (TemplateMiddle or TemplateTail).
Token rescan_template_continuation(Lexer& lexer, const Token& brace);

// Keyword spelled by `word` (an identifier's decoded name), or None.
Keyword lookup_keyword(std::string_view word);

bool is_identifier_start(char32_t cp);
bool is_identifier_part(char32_t cp);

}  // namespace nuvra::js_parser
