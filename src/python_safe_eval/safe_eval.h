// The expression sandbox: one Python expression rewritten so that every variable read,
// call, attribute read, subscript, slice, ":=" and formatted string goes through a helper
// call that carries `context`, `source` and the construct's byte range in the caller's
// text; or one coded refusal ("Parse error: ...", "Validation Error: ...",
// "SyntaxError: ...").
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python_parser/python_parser.h"
#include "util/byte_range.h"
#include "util/result.h"
#include "util/source_token.h"

namespace nuvra::python_safe_eval {

// The sandbox reads a caller's text inside parentheses over lines: kWrapOpen + source +
// kWrapClose. kPrefixLen is the bytes of wrapper before the caller's text.
inline constexpr std::string_view kWrapOpen = "(\n";
inline constexpr std::string_view kWrapClose = "\n)";
inline constexpr uint32_t kPrefixLen = kWrapOpen.size();

// `source` inside the sandbox's wrapper, as the sandbox parses it.
std::string wrap_source(std::string_view source);

// Why an expression was refused. The message texts are one table (sandbox_error).
enum class SandboxErrorKind : uint8_t {
  Parse,                           // "Parse error: " and the parser's description
  UnsupportedExpression,           // await, yield, yield from, ...
  NamedExpressionTarget,           // ":=" whose target is not a plain name
  RebindComprehensionVariable,     // ":=" on a comprehension variable
  RebindLambdaParameter,           // ":=" on a lambda parameter
  AsyncComprehension,              // "async for"
  UnsupportedComprehensionTarget,  // a "for" target that is neither a name nor a tuple
  ReservedName,                    // a helper's name bound inside the expression
  TooManyBrackets,                 // rewritten text Python would refuse: brackets nested too deep
};
inline constexpr size_t kSandboxErrorKinds = static_cast<size_t>(SandboxErrorKind::TooManyBrackets) + 1;

struct SandboxError {
  SandboxErrorKind kind = SandboxErrorKind::Parse;
  ByteRange range{};    // what it is about, in the caller's text (clamped to it)
  std::string message;  // complete, ready to be shown
};

// The error of `kind` whose message carries `detail` (a name, a node's debug rendering or
// the parser's description) where the kind's text has it.
SandboxError sandbox_error(SandboxErrorKind kind, ByteRange range, std::string_view detail = {});

struct TransformedExpression {
  python_parser::ParsedExpression parsed;          // owns the rewritten tree (parsed.expr()) and the text it views
  std::vector<template_parser::Token> used_variables;  // sorted by start, duplicates kept
  std::vector<template_parser::Token> assigned_variables;
  std::vector<template_parser::Comment> comments;      // source order
  uint64_t position_work = 0;  // bytes walked to place the variables; tests check it stays linear
};

// Runs the whole pipeline over the caller's text. Positions in the result are relative to
// `source`.
Result<TransformedExpression, SandboxError> transform_safe_expression(std::string_view source);

// What a caller that only checks an expression needs of transform_safe_expression: the
// same names, comments and refusal, without the rewritten tree.
struct CheckedExpression {
  std::vector<template_parser::Token> used_variables;  // sorted by start, duplicates kept
  std::vector<template_parser::Token> assigned_variables;
  std::vector<template_parser::Comment> comments;      // source order
};
Result<CheckedExpression, SandboxError> check_safe_expression(std::string_view source);

// A short chain of ASCII names joined by "." with nothing between them ("row.title"), none
// of them a keyword: an expression whose only variable is its first name, which callers
// may read without the parser. text[from, end) is the chain, text[from, first_end) the
// first name. Longer chains are left to the parser, which measures their depth.
struct DottedName {
  size_t first_end;
  size_t end;
};
std::optional<DottedName> dotted_name_at(std::string_view text, size_t from);
// The offset after the spaces, tabs and line feeds at `from`.
size_t skip_plain_blanks(std::string_view text, size_t from);

// Parses `wrapped` (which holds `unwrapped` at `prefix_len`) as one expression; on failure
// the parser's "byte range a..b" positions are moved into `unwrapped`, with the quoted
// snippet when the range lies inside it. The tree views `wrapped`, which must outlive it.
Result<python_parser::ParsedExpression, SandboxError> parse_expression_with_context(std::string_view wrapped,
                                                                              std::string_view unwrapped,
                                                                              uint32_t prefix_len);
// The same, with the tree in the caller's arena and the tokens in the caller's list.
Result<python_parser::ExpressionRoot*, SandboxError> parse_expression_with_context_in(
    std::string_view wrapped, std::string_view unwrapped, uint32_t prefix_len, python_parser::Arena& arena,
    python_parser::TokenList& tokens);

// `message` with every "byte range a..b" of the wrapped text moved into `unwrapped` (which
// starts `prefix_len` bytes into it) and followed by the quoted bytes when the range lies
// inside `unwrapped`. A range that would cut a character of `unwrapped` is widened to the
// characters it touches, so the message stays whole UTF-8 whatever range it was given.
std::string relocate_ranges(std::string_view message, std::string_view unwrapped, uint32_t prefix_len);

// safe_eval: the rewritten expression as Python source text, or the refusal.
Result<std::string, SandboxError> safe_eval_source(std::string_view source);

// The "#" comments of an already-parsed wrapped text, positions shifted by prefix_len.
std::vector<template_parser::Comment> scan_comments(std::string_view wrapped, uint32_t prefix_len);

}  // namespace nuvra::python_safe_eval
