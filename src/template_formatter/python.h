// The Python inside a template, formatted by the built-in Python formatter and proved
// unchanged but for layout: every {{ }} expression, expression attribute value and loop
// clause goes through here. The formatter sees an expression as the one argument of a
// call, so no rule for statements or docstrings can reach it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python_parser/python_parser.h"
#include "template_formatter/engine.h"
#include "template_formatter/format_error.h"

namespace nuvra::template_formatter {

// One Python comment as formatting must keep it: its text (without "#", trimmed), its
// neighbouring significant tokens ("Kind:text") and whether it ends a code line.
struct PythonCommentRecord {
  std::string text;
  std::optional<std::string> before;
  std::optional<std::string> after;
  bool trailing = false;
  bool operator==(const PythonCommentRecord&) const = default;
};

// One record per comment token of `tokens` (a token list of `source`), in token order.
std::vector<PythonCommentRecord> collect_python_comments(std::string_view source, const python_parser::TokenList& tokens);

// Element by element; the caller compares the lengths first.
bool python_comments_equal(std::span<const PythonCommentRecord> a, std::span<const PythonCommentRecord> b);

// Whether a comment of `tokens` is a formatter directive ("fmt: off", "fmt: on",
// "fmt: skip" and their aliases).
bool has_suppression_comment(std::string_view source, const python_parser::TokenList& tokens);

// False when the runtime does not read the text as one Python expression.
bool expression_has_suppression_comment(std::string_view expression);

// A template's Python as the runtime reads it, inside parentheses over lines: "(", LF, the
// text, LF, ")". Offsets in it are those of the text plus 2.
std::string runtime_reading(std::string_view python);

// Line breaks made LF, leading and trailing LFs dropped, and the indentation (spaces and
// tabs) common to the lines that hold more than white space removed.
std::string dedent_text(std::string_view text);

// The expression laid out within `width` columns, with LF line breaks, or a refusal
// (Verification) when the runtime does not read it or the formatter's output is not the
// same expression with the same comments, both read as the runtime reads them. Lines
// inside a string literal keep every byte. An expression holding a suppression comment
// comes back as written, and so does one the formatter keeps as it stands (laid out, it
// would nest past the parser's limits).
FormatResult<std::string> format_python_expression(std::string_view expression, uint32_t width,
                                                   std::string_view newline);

// The generator expression a loop clause is read in: "(None for ", the clause, `newline`
// (which ends a comment at its end), ")".
std::string for_clause_wrapper(std::string_view clause, std::string_view newline);

// A loop clause ("x in items") laid out within `width` columns: formatted as the clause of
// a generator expression and cut out again, then proved to be the same clause with the
// same comments. Absent when a suppression comment asks to leave it as written.
FormatResult<std::optional<std::string>> format_for_clause(std::string_view clause, uint32_t width,
                                                          std::string_view newline);

// The built-in formatter behind the engine's seam: the operations above, with no context
// of their own.
ExpressionFormatter python_expression_formatter();

}  // namespace nuvra::template_formatter
