// Shared inside the parser folder: the error-code table and the literal decoders used by
// the tokenizer and the expression parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "python_parser/python_parser.h"

namespace nuvra::python_parser {

// Every description the parser can produce, in one table (error_text). Descriptions
// never quote the source.
enum class SyntaxErrorCode : uint8_t {
  InvalidSyntax,
  ExpectedExpression,
  UnexpectedToken,
  TrailingInput,
  LineBreak,
  UnexpectedIndent,
  UnclosedBracket,
  UnmatchedBracket,
  ExpectedRParen,
  ExpectedRSqb,
  ExpectedRBrace,
  ExpectedColon,
  ExpectedIn,
  ExpectedElse,
  ExpectedName,
  StarredNotAllowed,
  DoubleStarNotAllowed,
  PositionalAfterKeyword,
  PositionalAfterKeywordUnpacking,
  GeneratorNeedsParens,
  InvalidParameters,
  DefaultAfterNonDefault,
  NamedAfterBareStar,
  InvalidEscapeX,
  InvalidEscapeU,
  InvalidEscapeUpperU,
  InvalidEscapeN,
  BytesNonAscii,
  MixedBytes,
  MixedTString,
  FStringEmptyExpression,
  FStringInvalidConversion,
  FStringExpectedRBrace,
  SingleRBrace,
  UnterminatedFString,
  UnterminatedString,
  UnterminatedTripleString,
  InvalidCharacter,
  NullByte,
  InvalidUtf8,
  InvalidNumber,
  LeadingZeros,
  BadDedent,
  InconsistentTabs,
  BadContinuation,
  EofAfterContinuation,
  TooDeep,
  TooManyBrackets,
  TooLarge,
  InvalidTarget,
  YieldNotHere,
};

std::string_view error_text(SyntaxErrorCode code);

// Decodes the body of a string or bytes part (between its quotes) by its flags: escapes
// resolved unless raw, "\ud800"-style lone surrogates encoded as WTF-8. Returns the body
// view itself when nothing needs decoding, else a text interned in `arena`. On a bad
// escape returns nullopt and sets `error` (range relative to the source, `base` being the
// body's offset).
std::optional<std::string_view> decode_literal(std::string_view body, uint32_t base, StringFlags flags,
                                               Arena& arena, SyntaxError& error);

// Decodes the literal text of an f-/t-string element: like decode_literal, and "{{"/"}}"
// stand for one brace.
std::optional<std::string_view> decode_fstring_text(std::string_view text, uint32_t base,
                                                    StringFlags flags, Arena& arena,
                                                    SyntaxError& error);

// Fills a NumberExpr's value fields from its token text and kind.
void decode_number(NumberExpr& number, TokenKind kind);

// Debug forms: `text` between double quotes on one line, with backslash and quote escaped,
// and control bytes and bytes that are not UTF-8 (of a bytes value or a lone surrogate)
// written as \xNN, so the form is whole UTF-8; the name of an expression context.
void append_quoted(std::string& out, std::string_view text);
std::string_view ctx_name(ExprContext c);

}  // namespace nuvra::python_parser
