// The expression sandbox: one Python expression rewritten so that every variable read,
// call, attribute read, subscript, slice, ":=" and formatted string goes through a helper
// call that carries `context`, `source` and the construct's byte range in the caller's
// text; or one refusal message ("Parse error: ...", "Validation Error: ...",
// "SyntaxError: ...").
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "python_parser/python_parser.h"
#include "util/result.h"
#include "util/source_token.h"

namespace nuvra::sandbox {

// Bytes of wrapper before the caller's text in "(\n" + source + "\n)".
inline constexpr uint32_t kPrefixLen = 2;

struct TransformedExpression {
  std::unique_ptr<std::string> wrapped;     // the parsed text; the tree's views point into it
  python::ParsedExpression parsed;          // owns the rewritten tree (parsed.expr())
  std::vector<tmpl::Token> used_variables;  // sorted by start, duplicates kept
  std::vector<tmpl::Token> assigned_variables;
  std::vector<tmpl::Comment> comments;      // source order
  uint64_t position_work = 0;  // bytes walked to place the variables; tests check it stays linear
};

// Runs the whole pipeline over the caller's text. Positions in the result are relative to
// `source`. The error is the complete message.
Result<TransformedExpression, std::string> transform_safe_expression(std::string_view source);

// Parses `wrapped` (which holds `unwrapped` at `prefix_len`) as one expression; on failure
// the parser's "byte range a..b" positions are moved into `unwrapped`, with the quoted
// snippet when the range lies inside it.
Result<python::ParsedExpression, std::string> parse_expression_with_context(std::string_view wrapped,
                                                                             std::string_view unwrapped,
                                                                             uint32_t prefix_len);

// safe_eval: the rewritten expression as Python source text, or the refusal message.
Result<std::string, std::string> safe_eval_source(std::string_view source);

// The "#" comments of an already-parsed wrapped text, positions shifted by prefix_len.
std::vector<tmpl::Comment> scan_comments(std::string_view wrapped, uint32_t prefix_len);

}  // namespace nuvra::sandbox
