// Our own Python parser: the tokenizer, expression mode and the helpers every user of the
// tree needs (error rendering, the line table, a debug dump). The tree itself is ast.h.
//
// All positions are u32 byte offsets into the text that was parsed; a ByteRange is
// half-open. Texts are UTF-8 and at most UINT32_MAX bytes; both are checked on entry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python_parser/ast.h"
#include "util/byte_range.h"
#include "util/line_index.h"
#include "util/result.h"

namespace nuvra::python_parser {

// ---------------------------------------------------------------------------------------
// Tokens.

enum class TokenKind : uint8_t {
  EndOfFile,
  Name,     // identifiers and soft keywords ("match", "case", "type", "_", "lazy")
  Int,
  Float,
  Complex,  // imaginary literal: "2j"
  String,   // a whole string or bytes literal, prefix to closing quote
  FStringStart, FStringMiddle, FStringEnd,  // f"...{x}...": start is prefix + quote
  TStringStart, TStringMiddle, TStringEnd,
  Comment,            // "#" to the end of the line, line break excluded
  Newline,            // ends a logical line
  NonLogicalNewline,  // a line break inside brackets or after a blank/comment-only line
  Indent, Dedent,     // Indent spans the new indentation; Dedent is empty
  Unknown,            // bad input; TokenList::error says why
  // Operators and delimiters.
  LParen, RParen, LSqb, RSqb, LBrace, RBrace, Colon, Comma, Semi, Dot, Ellipsis, At, Equal,
  RArrow, ColonEqual, Exclamation,
  Plus, Minus, Star, DoubleStar, Slash, DoubleSlash, Percent, Vbar, Amper, CircumFlex,
  Tilde, LeftShift, RightShift,
  Less, Greater, EqEqual, NotEqual, LessEqual, GreaterEqual,
  PlusEqual, MinusEqual, StarEqual, DoubleStarEqual, SlashEqual, DoubleSlashEqual,
  PercentEqual, AtEqual, VbarEqual, AmperEqual, CircumflexEqual, LeftShiftEqual,
  RightShiftEqual,
  // Hard keywords.
  False, None, True, And, As, Assert, Async, Await, Break, Class, Continue, Def, Del, Elif,
  Else, Except, Finally, For, From, Global, If, Import, In, Is, Lambda, Nonlocal, Not, Or,
  Pass, Raise, Return, Try, While, With, Yield,
};

std::string_view token_kind_name(TokenKind kind);  // "Name", "LParen", "If", ...
bool is_keyword(TokenKind kind);                   // a hard keyword
TokenKind keyword_or_name(std::string_view text);   // the hard keyword spelled `text`, else Name

struct Token {
  TokenKind kind = TokenKind::EndOfFile;
  // For String and FStringStart/TStringStart tokens: the literal's StringFlags bits.
  uint16_t string_flags = 0;
  ByteRange range{};
};

// A parser error: a description (never quoting the source) and the range it is about.
struct SyntaxError {
  std::string description;
  ByteRange range{};
  bool operator==(const SyntaxError&) const = default;
};

// "<description> at byte range <start>..<end>": the one rendering every caller shows.
std::string render_error(const SyntaxError& error);

// The tokens of a whole text, in order, ending with one EndOfFile token, plus the sorted
// comment ranges ("#" to the end of its line, line break excluded). Views refer to the
// tokenized text. Lexing never stops: bad input becomes Unknown tokens and `error` holds
// the first lexical error.
struct TokenList {
  std::vector<Token> tokens;
  std::vector<ByteRange> comments;
  std::optional<SyntaxError> error;

  // Index of the first token whose range ends after `offset` (tokens.size() - 1, the
  // EndOfFile token, when none does). Binary search.
  size_t index_at(uint32_t offset) const;
};

// Tokenizes a text as a module: Newline/Indent/Dedent by the indentation rules, f- and
// t-strings split into their parts (PEP 701: nested quotes, comments and line breaks in
// replacement fields). The text must be valid UTF-8 and fit u32 offsets; otherwise
// `error` says so and the token list holds only what was lexed before.
TokenList tokenize(std::string_view source);
// tokenize into a list that keeps its storage from an earlier use.
void tokenize_into(std::string_view source, TokenList& out);

// ---------------------------------------------------------------------------------------
// Parsing.

// The maximum nesting depth of brackets, as CPython's: a bracket opened inside 200 others
// is a syntax error ("too many nested parentheses"). Also the limit for f-strings (each
// level counts its string and its replacement field) and for nested blocks. Other
// recursion (operators, lambdas, conditionals) has its own, larger bound; deeper input
// of any kind is a syntax error ("too deeply nested"), never a stack overflow.
inline constexpr uint32_t MAX_NESTING_DEPTH = 200;

// A parsed expression with the arena that owns its tree. Movable, not copyable; node
// pointers stay valid while the ParsedExpression lives (and across moves). Tree rewriters
// allocate new nodes in `arena`.
struct ParsedExpression {
  std::unique_ptr<Arena> arena;
  ExpressionRoot* root = nullptr;  // root->body is the expression
  TokenList tokens;
  Expr* expr() const { return root->body; }
};

// Parses the whole text as exactly one expression (a bare tuple "a, b" included, without
// starred elements, as CPython's eval input). Blank space, comments and blank lines around
// it are allowed (leading spaces as eval() allows them), and line breaks anywhere inside
// brackets; a line break between tokens outside brackets is an error. What CPython's
// parser accepts and only its compiler refuses parses here too (`yield`, `await`,
// repeated keywords, duplicate lambda parameters), and so does any ":=" target: the
// sandbox refuses those with its own messages. f-strings follow PEP 701. On failure: the
// first error, lexical or syntactic, whichever comes first in the text.
Result<ParsedExpression, SyntaxError> parse_python_expression(std::string_view source);

// parse_python_expression with the tree built in the caller's arena (which must outlive it)
// and the tokens left in `tokens`: for a caller that rewrites and prints the tree at once
// and wants no allocation of its own for either.
Result<ExpressionRoot*, SyntaxError> parse_python_expression_into(std::string_view source, Arena& arena,
                                                                  TokenList& tokens);

// ---------------------------------------------------------------------------------------
// Line table.

// Lines start at 0, after every "\n", and after every "\r" not followed by "\n".
LineIndex build_line_index(std::string_view source);

using LineColumn = nuvra::LineColumn;  // 1-based line; column in Unicode scalar values

// The 1-based line and column of a byte offset (clamped to the text). An offset inside a
// multi-byte character counts the characters that start before it.
LineColumn line_column_at(const LineIndex& index, std::string_view source, uint32_t offset);

// line_column_at for many offsets of one text: an offset at or after the previous one on
// the same line is counted on from it, so offsets asked in ascending order cost one pass
// over the text in all, however many share a line.
using LineColumnCursor = nuvra::LineCursor;

// ---------------------------------------------------------------------------------------
// Debug rendering.

// A one-line rendering of a node and everything below it, kinds and fields with their
// byte ranges as stored, e.g. `Name(id="x", ctx=Load, 0..1)`. Deterministic; never quotes
// more than the node's own texts. The layout is ours and may change.
std::string debug_render(NodeRef node);

// =======================================================================================
// Module mode, the token queries and the body queries (statements; used by the formatter).

// A parsed module with the arena that owns its tree and the tokens it was parsed from.
// Movable, not copyable; node pointers stay valid while the ParsedModule lives.
struct ParsedModule {
  std::unique_ptr<Arena> arena;
  Module* root = nullptr;  // range: the whole text
  TokenList tokens;
  // collect_parenthesized_ranges(tokens), sorted.
  std::vector<ByteRange> parenthesized_ranges;
};

// Parses the whole text as a module: every statement of current Python (match statements
// and patterns, except*, parenthesized with items, type parameters with bounds and
// defaults, type aliases, "lazy" imports, async forms). Ranges follow CPython's `ast` but
// for our extra nodes and two conventions: a decorated definition starts at its first "@",
// and "elif"/"else" are ElifElseClause nodes of their If (from the keyword to the end of
// the clause's body). As in expression mode, what only CPython's compiler refuses parses.
// Nested blocks count towards MAX_NESTING_DEPTH. On failure: the first error, lexical or
// syntactic, whichever comes first in the text.
Result<ParsedModule, SyntaxError> parse_python_module(std::string_view source);

// For every "(" ... ")" pair of the token list (call, def and class parentheses included),
// the range from the start of the first to the end of the last token inside it, comments
// and non-logical line breaks skipped; empty pairs give nothing. Sorted, no duplicates.
// Brackets of other kinds pair too (so that a stray one cannot mismatch parentheses) but
// give no range.
std::vector<ByteRange> collect_parenthesized_ranges(const TokenList& tokens);

// Whether `range` is one of `sorted_ranges` (binary search).
bool is_parenthesized_range(std::span<const ByteRange> sorted_ranges, ByteRange range);

// The tokens lying wholly inside `range`, in order (a view into `tokens`).
std::span<const Token> tokens_in_range(const TokenList& tokens, ByteRange range);

// The comment ranges lying wholly inside `range` (a view into `tokens.comments`).
std::span<const ByteRange> comments_in_range(const TokenList& tokens, ByteRange range);

// The last child in a body: FunctionDef, ClassDef, With, ExceptHandler, MatchCase and
// ElifElseClause: the last statement of the body; If: that of the last clause's body when
// there are clauses, else of its body; For and While: the last statement of the else body
// when there is one, else of the body; Match: the last case; Try: the last statement of
// the finally body, else of the else body, else the last handler, else the last statement
// of the body. None (a null NodeRef) for every other kind.
NodeRef last_child_in_body(NodeRef node);

// Whether `node` is the first node of an alternate body of `enclosing`: For and While,
// the first statement of the else body; Try, the first handler or the first statement of
// the else or finally body; If, the first elif/else clause.
bool is_first_in_alternate_body(NodeRef node, NodeRef enclosing);

// Whether source[range] holds a line feed or a carriage return (the range is clamped).
bool has_line_break(std::string_view source, ByteRange range);

}  // namespace nuvra::python_parser
