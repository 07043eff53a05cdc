// Patterns of case clauses: every pattern kind with its comments, brackets and separators,
// and the optional parentheses around a case pattern (added when it breaks, kept where the
// source had them, required by its comments).
#pragma once

#include <cstdint>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/expression/expression.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// Values are fixed.
enum class PatternParentheses : uint8_t { Preserve = 0, Always = 1, Never = 2 };

// The pattern of a case clause (`case_node`, the parent its value expression is judged
// against), deciding its optional parentheses.
fexo_formatter::FormatResult format_pattern(const python_parser::Pattern* pattern, NodeRef case_node, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_pattern_with_parentheses(const python_parser::Pattern* pattern, PatternParentheses mode,
                                                   fexo_formatter::Formatter& f);
// The pattern by its kind, between its leading and trailing comments.
fexo_formatter::FormatResult format_pattern_kind(const python_parser::Pattern* pattern, fexo_formatter::Formatter& f);

// The source wrote the pattern directly inside "(" and ")".
bool is_pattern_parenthesized(const python_parser::Pattern* pattern, const PythonFormatContext& ctx);

// The comments a pattern in Preserve mode writes before its first token and after its
// last: all of its leading and trailing comments when it is written bare; when it keeps
// its parentheses, those before the outermost "(" and after the outermost ")" of the
// source (the others go inside the pair written).
CommentsOutside outer_pattern_comments(const python_parser::Pattern* pattern, const PythonFormatContext& ctx);

// Brackets inside the pattern can carry its line breaks, so optional parentheses around it
// are only added when nothing else fits.
bool can_pattern_omit_optional_parentheses(const python_parser::Pattern* pattern, const PythonFormatContext& ctx);

fexo_formatter::FormatResult format_or_pattern_alternatives(const python_parser::MatchOr* pattern, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_pattern_arguments(const python_parser::PatternArguments& arguments, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_sequence_pattern_items(const python_parser::MatchSequence* pattern, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
