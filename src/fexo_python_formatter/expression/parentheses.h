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

// What a pair of parentheses the formatter may add encloses: the source range written
// inside it, and how many pairs the source wrote right around that range that are not
// written (the added pair stands for them).
struct AddedPair {
  ByteRange inside;
  uint32_t replaced_pairs = 0;
};
// An expression written bare inside the pair: its own source parentheses go.
AddedPair added_pair_around(const python_parser::Expr* expr, const PythonFormatContext& ctx);

// Whether the pair keeps the text within the parser's bracket nesting limit: the deepest
// source bracket inside it, the context's added_depth and the pair itself, less the pairs
// it replaces, nest at most MAX_NESTING_DEPTH deep. Counting added pairs whether or not
// their groups break, it errs on the side of adding none.
bool added_pair_fits(const AddedPair& pair, PythonFormatContext& ctx);

// Whether the source's brackets inside `range` (a statement's or a clause header's, which
// no bracket encloses) nest so deep that the layout's parentheses could take them past
// the parser's limit. Such a statement, clause header or decorator is written as it
// stands: a run over its output then sees the same depth and writes it alike.
bool near_nesting_limit(ByteRange range, PythonFormatContext& ctx);

// Records the pair in the context's added_depth for what is formatted inside it; the
// caller scopes the change.
void enter_added_pair(const AddedPair& pair, PythonFormatContext& ctx);

// What is written instead of an added pair that does not fit: the content on one line,
// where it needs none (soft breaks dropped, as in flat f-string fields); refused with a
// syntax error when a comment inside would end that line. Only a source near the nesting
// limit gets there.
fexo_formatter::FormatResult write_without_parentheses(const AddedPair& pair, const fexo_formatter::FormatFn& content,
                                                       fexo_formatter::Formatter& f);

// The builders below add parentheses only when added_pair_fits, and write the content
// without them otherwise.

// The content in parentheses that appear when its group breaks; inside, the level is
// "in parentheses". With indent, the content stands on its own indented lines then.
fexo_formatter::FormatResult wrap_parenthesized_group(const fexo_formatter::FormatFn& content, bool indent, const AddedPair& pair,
                                                      fexo_formatter::Formatter& f);

// As wrap_parenthesized_group with indent, but nested builders see the new group and make
// their breaks conditional on it.
fexo_formatter::FormatResult parenthesize_if_group_breaks(const fexo_formatter::FormatFn& content, const AddedPair& pair,
                                                          fexo_formatter::Formatter& f);

// A group only where breaking is possible: inside parentheses a group, inside optional
// parentheses a group that exists when those break, elsewhere the bare content.
fexo_formatter::FormatResult group_in_parentheses_only(const fexo_formatter::FormatFn& content, fexo_formatter::Formatter& f);

// A soft break only where breaking is possible; with space, a space when flat.
fexo_formatter::FormatResult soft_line_break_in_parentheses_only(bool space, fexo_formatter::Formatter& f);

// The content in a best-fit parenthesize element of `group` (its callers make `group` the
// level's group); without room for the pair, a plain group of that id, on one line.
fexo_formatter::FormatResult write_best_fit_parenthesize(const fexo_formatter::FormatFn& content, fexo_formatter::GroupId group,
                                                         const AddedPair& pair, fexo_formatter::Formatter& f);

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
