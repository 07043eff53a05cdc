// Where parentheses are optional: whether an expression needs them, whether brackets of
// its own let it break without them, and the group builders that write parentheses (or
// breaks, or groups) only when a group breaks or only inside parentheses.
#pragma once

#include <cstdint>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/context.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// How format_with_optional_parentheses treats optional parentheses. Values are fixed.
enum class ParenthesizeMode : uint8_t {
  Optional = 0,
  BestFitWhenBreaking = 1,
  OnlyIfRequired = 2,
  WhenBreaking = 3,
  WhenBreakingNested = 4,
};

enum class ParenthesesNeed : uint8_t { Multiline = 0, Always = 1, BestFit = 2, Never = 3 };

// The content in parentheses that appear when its group breaks; inside, the level is
// "in parentheses". With indent, the content stands on its own indented lines then.
fexo_formatter::FormatResult wrap_parenthesized_group(const fexo_formatter::FormatFn& content, bool indent, fexo_formatter::Formatter& f);

// As wrap_parenthesized_group with indent, but nested builders see the new group and make
// their breaks conditional on it.
fexo_formatter::FormatResult parenthesize_if_group_breaks(const fexo_formatter::FormatFn& content, fexo_formatter::Formatter& f);

// A group only where breaking is possible: inside parentheses a group, inside optional
// parentheses a group that exists when those break, elsewhere the bare content.
fexo_formatter::FormatResult group_in_parentheses_only(const fexo_formatter::FormatFn& content, fexo_formatter::Formatter& f);

// A soft break only where breaking is possible; with space, a space when flat.
fexo_formatter::FormatResult soft_line_break_in_parentheses_only(bool space, fexo_formatter::Formatter& f);

fexo_formatter::FormatResult write_best_fit_parenthesize(const fexo_formatter::FormatFn& content, fexo_formatter::GroupId group, fexo_formatter::Formatter& f);

ParenthesesNeed needs_parentheses(const python_parser::Expr* expr, NodeRef parent, const PythonFormatContext& ctx);

// True when parent is an annotated assignment or function definition whose annotation
// (the return annotation for a function) has exactly this range.
bool is_annotation_of(ByteRange range, NodeRef parent);

// The operand has leading comments that its own source parentheses do not enclose.
bool has_unprotected_leading_comments(const python_parser::Expr* operand, const PythonFormatContext& ctx);

// Whether an expression's own comments (leading ones, or an own-line trailing one) make
// format_with_optional_parentheses write it in parentheses whatever its need.
bool comments_need_parentheses(const python_parser::Expr* expr, const CommentMap& comments);
// Whether the value of an await, yield, yield from or lambda (parent) is written in
// parentheses of its own whatever the layout: for its comments or its need.
bool value_gets_own_parentheses(const python_parser::Expr* value, NodeRef parent, const PythonFormatContext& ctx);

fexo_formatter::FormatResult format_with_optional_parentheses(NodeRef parent, const python_parser::Expr* expr, ParenthesizeMode mode,
                                                    fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
