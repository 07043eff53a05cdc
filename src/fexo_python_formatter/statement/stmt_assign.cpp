// Assignment-like statements and the layout of their value.
#include "fexo_python_formatter/statement/stmt_assign.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "fexo_formatter/builders.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/expression/expr_attribute.h"
#include "fexo_python_formatter/expression/expr_lambda.h"
#include "fexo_python_formatter/expression/expr_tuple.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_formatter/expression/precedence.h"
#include "fexo_python_formatter/memoized.h"
#include "fexo_python_formatter/other/interpolated_string_element.h"
#include "fexo_python_formatter/statement/statement.h"
#include "fexo_python_formatter/statement/type_params.h"
#include "fexo_python_formatter/string/implicit.h"
#include "fexo_python_formatter/string/literal.h"
#include "python_parser/python_parser.h"
#include "util/internal_error.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::BestFittingMode;
using fexo_formatter::BlockIndentMode;
using fexo_formatter::Condition;
using fexo_formatter::FormatElement;
using fexo_formatter::FormatFn;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;
using fexo_formatter::GroupExpand;
using fexo_formatter::LayoutMode;
using fexo_formatter::TagKind;
using python_parser::ExprKind;

// Augmented operators are the table entry at the operator's numeric value followed by "=". For
// example, value 6 gives "**=", while Assign writes "=" alone. The table order has to match
// AssignmentOperator's numbering.
FormatResult write_assignment_operator(AssignmentOperator op, Formatter& f) {
  static constexpr std::string_view augmented[] = {"+",  "-",  "*", "@", "/", "%",  "**",
                                                   "<<", ">>", "|", "^", "&", "//"};
  if (op != AssignmentOperator::Assign) NUVRA_TRY_VOID(write_static(augmented[static_cast<uint8_t>(op)], f));
  return write_static("=", f);
}

// " = ", or " += " and the like.
FormatResult write_spaced_operator(AssignmentOperator op, Formatter& f) {
  NUVRA_TRY_VOID(space(f));
  NUVRA_TRY_VOID(write_assignment_operator(op, f));
  return space(f);
}

// True when at least one comment stands on its own line; end-of-line comments alone give false.
bool has_own_line(CommentSpan comments) {
  return std::any_of(comments.begin(), comments.end(), [](const SourceComment& c) { return c.is_own_line(); });
}

// Dangling comments are not counted; only comments before or after the expression force the
// preserving or parenthesized paths.
bool has_leading_or_trailing(const python_parser::Expr* expr, const CommentMap& comments) {
  LeadingDanglingTrailing own = comments.leading_dangling_trailing(python_parser::ref(expr));
  return !own.leading.empty() || !own.trailing.empty();
}

bool has_own_brackets(const python_parser::Expr* expr, const PythonFormatContext& ctx) {
  return own_brackets_kind(expr, *ctx.comments) != OwnBrackets::None;
}

// A tuple or bracketed target written without parentheses: it can split in its own
// brackets, so it goes through the last-target layouts.
bool splits_in_own_brackets(const python_parser::Expr* target, const PythonFormatContext& ctx) {
  // A tuple or bracketed target that had parentheses in the source goes the plain way instead, as
  // in `(a, b) = ...`.
  return (target->kind == ExprKind::Tuple || has_own_brackets(target, ctx)) && !was_parenthesized_in_source(ctx, target);
}

// A call with either positional or keyword arguments counts; `f()` has none.
bool has_arguments(const python_parser::Call* call) {
  return !call->arguments.args.empty() || !call->arguments.keywords.empty();
}

// The one f-string or t-string part of a value that is exactly that.
const python_parser::InterpolatedString* single_interpolated_part(const python_parser::Expr* value) {
  // An f-string expression qualifies only with exactly one part, and that part must be an f-string
  // part. A single plain-string part gives null, and so does any concatenation.
  if (const auto* fstring = python_parser::as<python_parser::FStringExpr>(value)) {
    if (fstring->parts.size() != 1 || fstring->parts[0]->kind != python_parser::StringPartKind::FString) return nullptr;
    return static_cast<const python_parser::InterpolatedString*>(fstring->parts[0]);
  }
  if (const auto* tstring = python_parser::as<python_parser::TStringExpr>(value)) {
    return tstring->parts.size() == 1 ? tstring->parts[0] : nullptr;
  }
  return nullptr;
}

// Only interpolation elements are checked. A line break inside a literal element of a
// triple-quoted f-string does not count.
bool interpolation_spans_lines(const python_parser::InterpolatedString& part, std::string_view source) {
  for (const python_parser::InterpolatedElement* e : part.elements) {
    if (e->kind == python_parser::ElementKind::Interpolation && python_parser::has_line_break(source, e->range)) return true;
  }
  return false;
}

FormatResult format_interpolated(const python_parser::InterpolatedString& part, Formatter& f) {
  return part.kind == python_parser::StringPartKind::TString ? format_tstring(part, f) : format_fstring(part, f);
}

// What layout_assignment_value learns about the value before choosing variants.
struct ValueClass {
  // Set by is_simple_assignment_value: a name, a number, a boolean, None, or a one-line string
  // that is not concatenated.
  bool simple = false;
  // Set only when the value is a single f- or t-string whose interpolations span lines while the
  // string itself is not multiline. Such a value gets the variant that joins those interpolations
  // onto one line.
  const python_parser::InterpolatedString* interpolated = nullptr;
  // Set whenever the value is a string-like expression. It is the source of the joinable and
  // interpolated checks and of the per-part layout.
  std::optional<StringExpressionParts> parts;
  // Filled only for implicit concatenations, with whatever joinable_concatenation returns. An
  // empty result leaves the value on the non-string paths.
  std::optional<JoinedString> joinable;
  // Only for call, attribute or subscript values after a target. It lets such a value go through
  // the best-fitting variants even though it is not simple.
  bool prefers_split = false;

  // A joined concatenation of f- or t-strings. It is flattened without soft breaks, and the flat
  // form may still break, which sends the value back to the plain layout.
  bool joinable_interpolated() const {
    return joinable && (joinable->parts.kind == python_parser::StringPartKind::FString ||
                        joinable->parts.kind == python_parser::StringPartKind::TString);
  }
};

bool is_call_like(const python_parser::Expr* value) {
  return value->kind == ExprKind::Call || value->kind == ExprKind::Attribute || value->kind == ExprKind::Subscript;
}

ValueClass classify_value(const AssignmentValueLayout& layout, const Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  const python_parser::Expr* value = layout.value;
  ValueClass c;
  // The checks build on one another: parts come first, and both interpolated and joinable are
  // derived only when the value is a string expression.
  c.simple = is_simple_assignment_value(value, f);
  c.parts = string_expression_parts(value);
  if (c.parts) {
    if (const python_parser::InterpolatedString* part = single_interpolated_part(value)) {
      if (interpolation_spans_lines(*part, ctx.source) && !is_multiline_string(*c.parts, f)) c.interpolated = part;
    }
    if (c.parts->is_implicit_concatenation()) c.joinable = joinable_concatenation(*c.parts, f);
  }
  if (layout.has_last_target() && !c.simple && is_call_like(value)) {
    // A fluent chain breaks at its dots, not after the operator.
    c.prefers_split = needs_parentheses(value, layout.statement, ctx) == ParenthesesNeed::BestFit &&
                      !call_chain_layout(value, ctx.comment_ranges.parenthesized).first.is_fluent();
  }
  return c;
}

// Collects the comments that belong on the value's line. These are the value's own trailing
// comments plus the leading run of end-of-line trailing comments of the statement. For example,
// statement trailing comments [end-of-line, end-of-line, own-line] put the first two here and
// leave the own-line one to the statement.
ValueLineComments value_line_comments(const python_parser::Expr* value, NodeRef statement, const CommentMap& comments) {
  ValueLineComments c;
  c.value = comments.trailing(python_parser::ref(value));
  CommentSpan trailing = comments.trailing(statement);
  // Sorted by position: the end-of-line comments come before the first own-line one.
  auto run_end = std::partition_point(trailing.begin(), trailing.end(),
                                      [](const SourceComment& comment) { return !comment.is_own_line(); });
  c.statement = trailing.first(static_cast<size_t>(run_end - trailing.begin()));
  return c;
}

// The flag is written through const references, so marks set here are seen by every later writer
// of the same comments, including the statement's trailing-comment writer.
void mark_line_comments(const ValueLineComments& c, bool formatted) {
  for (CommentSpan span : {c.value, c.statement}) {
    for (const SourceComment& comment : span) comment.formatted = formatted;
  }
}

// Every variant that shows the comments writes them afresh; the writer of the last one
// leaves them marked, so the statement's own trailing comments skip them.
FormatResult write_value_line_comments(const ValueLineComments& c, Formatter& f) {
  // Clearing the flags first lets every best-fitting variant write the same comments again instead
  // of finding them already done.
  mark_line_comments(c, false);
  NUVRA_TRY_VOID(format_trailing_comments(c.value, f));
  return format_trailing_comments(c.statement, f);
}

// A value that none of the string or best-fit layouts applies to.
FormatResult format_plain_value(const AssignmentValueLayout& layout, Formatter& f) {
  const python_parser::Expr* value = layout.value;
  // A lambda with no leading comments goes into a parenthesized group of its own. Any other value,
  // or a lambda with leading comments, gets parentheses only when it breaks.
  if (const auto* lambda = python_parser::as<python_parser::Lambda>(value)) {
    if (comments_of(f).leading(python_parser::ref(value)).empty()) {
      auto body = [lambda](Formatter& out) { return format_lambda(lambda, true, out); };
      return wrap_parenthesized_group(body, true, f);
    }
  }
  return format_with_optional_parentheses(layout.statement, value, ParenthesizeMode::BestFitWhenBreaking, f);
}

FormatResult write_group(const FormatFn& content, fexo_formatter::GroupId id, Formatter& f) {
  // The group is forced expanded, and the id, when given, lets conditional content and nested
  // content test whether this group broke.
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_group(id, GroupExpand::Forced)));
  NUVRA_TRY_VOID(content(f));
  return f.write_element(FormatElement::end(TagKind::Group));
}

// "(", the content in a soft block indent inside an expanded group, ")".
FormatResult write_parenthesized_block(const FormatFn& content, fexo_formatter::GroupId id, BlockIndentMode mode,
                                       Formatter& f) {
  auto inner = [&](Formatter& out) -> FormatResult {
    NUVRA_TRY_VOID(write_static("(", out));
    NUVRA_TRY_VOID(fexo_formatter::write_block_indent(out, content, mode));
    return write_static(")", out);
  };
  return write_group(inner, id, f);
}

// The joined literal, or the f-/t-string with its interpolations on one line, or the
// value itself.
struct FlatValue {
  const python_parser::Expr* value;
  const ValueClass* classes;
  FormatResult operator()(Formatter& out) const {
    // Joined plain strings are written as they are. Joined f-/t-strings and single
    // multi-line-interpolation parts go through NoSoftBreakBuffer, which keeps their
    // interpolations on one line.
    if (classes->joinable) {
      if (!classes->joinable_interpolated()) return write_joined_concatenation(*classes->joinable, out);
      fexo_formatter::NoSoftBreakBuffer flat(out);
      return write_joined_concatenation(*classes->joinable, flat);
    }
    if (classes->interpolated) {
      fexo_formatter::NoSoftBreakBuffer flat(out);
      return format_interpolated(*classes->interpolated, flat);
    }
    return format_expression(value, Parentheses::Never, out);
  }
};

// The implicit concatenation one part per line, its breaks tied to the value's group.
struct ConcatenationParts {
  const ValueClass* classes;
  fexo_formatter::GroupId group;
  FormatResult operator()(Formatter& out) const {
    // This writer must only be built for values classified as implicit concatenations. Any other
    // value stops with an internal assertion.
    ensure(classes->parts && classes->parts->is_implicit_concatenation(),
           "assertion failed: string.is_implicit_concatenated()");
    ScopedContext scope(out);
    // The nesting level is tied to the parenthesized block's group id, so the parts break one per
    // line when that group expands. The change is made on a ScopedContext and not on the caller's
    // context.
    NestingLevel& level = scope.context().nesting_level;
    level = NestingLevel{NestingKind::Expression, level.top_level_position, group};
    return format_concatenation_expanded(*classes->parts, ConcatenationLayout::MaybeFlat, out);
  }
};

FormatResult layout_value_only(const AssignmentValueLayout& layout, Formatter& f) {
  const python_parser::Expr* value = layout.value;
  const ValueClass c = classify_value(layout, f);
  // Values that are not simple and have no string form take the plain layout, and no comment
  // handling happens here.
  if (!c.simple && !c.interpolated && !c.joinable) return format_plain_value(layout, f);
  const CommentMap& map = comments_of(f);
  LeadingDanglingTrailing own = map.leading_dangling_trailing(python_parser::ref(value));
  // Leading comments, or a trailing comment on its own line, force parentheses, so the comments
  // stay inside the statement.
  if (!own.leading.empty() || has_own_line(own.trailing)) return format_expression(value, Parentheses::Always, f);

  const ValueLineComments comments = value_line_comments(value, layout.statement, map);
  const fexo_formatter::GroupId group = f.next_group_id();
  auto line_comments = [&](Formatter& out) { return write_value_line_comments(comments, out); };

  if (c.joinable || c.interpolated) {
    // The comments are marked before the variants are built. Each variant that shows them clears
    // the marks itself through write_value_line_comments.
    mark_line_comments(comments, true);
    FlatValue flat_content{value, &c};
    MemoizedContent flat(flat_content);
    // When even the flattened interpolations would break, best fitting is skipped. The marks are
    // cleared so the statement's trailing-comment writer places the comments after the
    // parenthesize-when-breaking layout.
    if ((c.interpolated || c.joinable_interpolated()) && flat.will_break(f)) {
      mark_line_comments(comments, false);
      return format_with_optional_parentheses(layout.statement, value, ParenthesizeMode::BestFitWhenBreaking, f);
    }
    auto flat_then_comments = [&](Formatter& out) -> FormatResult {
      NUVRA_TRY_VOID(flat(out));
      return line_comments(out);
    };
    auto value_parenthesized = [&](Formatter& out) {
      return write_parenthesized_block(flat_then_comments, group, BlockIndentMode::Soft, out);
    };
    if (c.joinable) {
      ConcatenationParts parts_content{&c, group};
      MemoizedContent parts(parts_content);
      auto value_parts_parenthesized = [&](Formatter& out) -> FormatResult {
        NUVRA_TRY_VOID(write_parenthesized_block(parts, group, BlockIndentMode::Block, out));
        return line_comments(out);
      };
      // The variants are tried in order: the joined literal on the line, the joined literal in
      // parentheses, then one part per line inside parentheses that share the parts' group id.
      return fexo_formatter::write_best_fitting(f, {flat_then_comments, value_parenthesized, value_parts_parenthesized},
                                      BestFittingMode::AllLines);
    }
    // The third choice for a single f-/t-string writes it as the source has it, with its
    // interpolations on several lines.
    auto value_interpolated_kept = [&](Formatter& out) -> FormatResult {
      NUVRA_TRY_VOID(format_interpolated(*c.interpolated, out));
      return line_comments(out);
    };
    return fexo_formatter::write_best_fitting(f, {flat_then_comments, value_parenthesized, value_interpolated_kept},
                                    BestFittingMode::AllLines);
  }

  // A simple value: parentheses only when it does not fit otherwise, the comments inside
  // them then and after the value when they are not added.
  auto best_fit_value = [&](Formatter& out) -> FormatResult {
    mark_line_comments(comments, true);
    NUVRA_TRY_VOID(format_expression(value, Parentheses::Never, out));
    if (comments.empty()) return {};
    // An empty group in the condition refers to the enclosing group, here the best-fit
    // parentheses: when they expand, the comments go inside them after the value.
    NUVRA_TRY_VOID(out.write_element(FormatElement::start_conditional_content(Condition{{}, LayoutMode::Expanded})));
    NUVRA_TRY_VOID(line_comments(out));
    return out.write_element(FormatElement::end(TagKind::ConditionalContent));
  };
  NUVRA_TRY_VOID(write_best_fit_parenthesize(best_fit_value, group, f));
  if (comments.empty()) return {};
  // When the value's group stays flat, the comments follow the value instead. For example, `x =
  // "short"  # note` fits, so the comment is written after the literal and not inside added
  // parentheses. Exactly one of the two conditional blocks prints them.
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_conditional_content(Condition{group, LayoutMode::Flat})));
  NUVRA_TRY_VOID(line_comments(f));
  return f.write_element(FormatElement::end(TagKind::ConditionalContent));
}

FormatResult layout_with_last_target(const AssignmentValueLayout& layout, Formatter& f) {
  const python_parser::Expr* value = layout.value;
  const ValueClass c = classify_value(layout, f);
  auto operator_text = [&](Formatter& out) { return write_spaced_operator(layout.op, out); };
  auto plain = [&](const FormatFn& target, Formatter& out) -> FormatResult {
    NUVRA_TRY_VOID(target(out));
    NUVRA_TRY_VOID(operator_text(out));
    return format_plain_value(layout, out);
  };
  auto direct_target = [&](Formatter& out) { return format_last_target(layout.target, out); };
  // A value with no string form and no preference for splitting gets the target, the operator and
  // the plain value.
  if (!c.simple && !c.interpolated && !c.joinable && !c.prefers_split) return plain(direct_target, f);
  const CommentMap& map = comments_of(f);
  LeadingDanglingTrailing own = map.leading_dangling_trailing(python_parser::ref(value));
  // Comments before the value, or on their own line after it, keep the value in parentheses after
  // an unchanged target.
  if (!own.leading.empty() || has_own_line(own.trailing)) {
    NUVRA_TRY_VOID(direct_target(f));
    NUVRA_TRY_VOID(operator_text(f));
    return format_expression(value, Parentheses::Always, f);
  }

  // A value that prefers to split in its own brackets keeps its comments to itself.
  const ValueLineComments comments = c.simple || c.joinable || c.interpolated
                                         ? value_line_comments(value, layout.statement, map)
                                         : ValueLineComments{};
  mark_line_comments(comments, true);
  auto line_comments = [&](Formatter& out) { return write_value_line_comments(comments, out); };
  // The target is memoized, so it is measured once here and then reused by every variant below.
  MemoizedContent target(direct_target);
  const bool target_breaks = target.will_break(f);

  // When the target itself breaks and the value has no string form, the value follows flat. The
  // statement's comments come last, with no best fitting.
  if (!c.joinable && !c.interpolated && target_breaks) {
    NUVRA_TRY_VOID(target(f));
    NUVRA_TRY_VOID(operator_text(f));
    NUVRA_TRY_VOID(format_expression(value, Parentheses::Never, f));
    return line_comments(f);
  }

  FlatValue flat_content{value, &c};
  MemoizedContent flat(flat_content);
  auto flat_then_comments = [&](Formatter& out) -> FormatResult {
    NUVRA_TRY_VOID(flat(out));
    return line_comments(out);
  };
  // Split variants put the target in a forced-expanded group, so its brackets break and the value
  // can stay flat after the operator.
  auto split_target = [&](Formatter& out) { return write_group(target, {}, out); };
  // Target and operator, then the value's form.
  auto with_target = [&](const FormatFn& front, const FormatFn& rest, Formatter& out) -> FormatResult {
    NUVRA_TRY_VOID(front(out));
    NUVRA_TRY_VOID(operator_text(out));
    return rest(out);
  };
  auto parenthesized = [&](Formatter& out) {
    return write_parenthesized_block(flat_then_comments, {}, BlockIndentMode::Soft, out);
  };
  auto target_value_flat = [&](Formatter& out) { return with_target(target, flat_then_comments, out); };
  auto target_value_parenthesized = [&](Formatter& out) { return with_target(target, parenthesized, out); };
  auto split_target_value_flat = [&](Formatter& out) { return with_target(split_target, flat_then_comments, out); };
  auto split_target_value_parenthesized = [&](Formatter& out) {
    return with_target(split_target, parenthesized, out);
  };

  // Values with no string form choose by the first line only, and the order prefers keeping the
  // target flat. Call-like values get one more variant that groups the value alone, so its own
  // brackets can split after the operator.
  if (!c.joinable && !c.interpolated) {
    if (is_call_like(value)) {
      auto grouped = [&](Formatter& out) { return write_group(flat, {}, out); };
      auto target_value_grouped = [&](Formatter& out) { return with_target(target, grouped, out); };
      return fexo_formatter::write_best_fitting(
          f, {target_value_flat, target_value_grouped, target_value_parenthesized, split_target_value_flat},
          BestFittingMode::FirstLine);
    }
    return fexo_formatter::write_best_fitting(f, {target_value_flat, target_value_parenthesized, split_target_value_flat},
                                    BestFittingMode::FirstLine);
  }

  // As in the value-only layout, flattened interpolations that still break give up on the variants
  // and use the plain form with the memoized target.
  if ((c.interpolated || c.joinable_interpolated()) && flat.will_break(f)) {
    mark_line_comments(comments, false);
    return plain(target, f);
  }

  if (c.joinable) {
    const fexo_formatter::GroupId group = f.next_group_id();
    ConcatenationParts parts_content{&c, group};
    MemoizedContent parts(parts_content);
    auto parts_parenthesized = [&](Formatter& out) -> FormatResult {
      NUVRA_TRY_VOID(write_parenthesized_block(parts, group, BlockIndentMode::Soft, out));
      return line_comments(out);
    };
    auto target_value_parenthesized_parts = [&](Formatter& out) { return with_target(target, parts_parenthesized, out); };
    auto split_target_value_parenthesized_parts = [&](Formatter& out) {
      return with_target(split_target, parts_parenthesized, out);
    };
    // A target that already breaks rules out every flat-target variant, so only the split-target
    // forms of the joined literal remain.
    if (target_breaks) {
      return fexo_formatter::write_best_fitting(
          f, {split_target_value_flat, split_target_value_parenthesized, split_target_value_parenthesized_parts},
          BestFittingMode::AllLines);
    }
    // The order is: the target flat, with the joined literal flat, then parenthesized, then one
    // part per line; after that the same three with the split target. The first form that fits in
    // all lines wins.
    return fexo_formatter::write_best_fitting(f,
                                    {target_value_flat, target_value_parenthesized, target_value_parenthesized_parts,
                                     split_target_value_flat, split_target_value_parenthesized,
                                     split_target_value_parenthesized_parts},
                                    BestFittingMode::AllLines);
  }

  auto interpolated_content = [&](Formatter& out) -> FormatResult {
    NUVRA_TRY_VOID(format_interpolated(*c.interpolated, out));
    return line_comments(out);
  };
  MemoizedContent interpolated(interpolated_content);
  auto target_interpolated_kept = [&](Formatter& out) { return with_target(target, interpolated, out); };
  auto split_target_interpolated_kept = [&](Formatter& out) { return with_target(split_target, interpolated, out); };
  // The same ordering applies to single f-/t-strings, with the as-written string as the last value
  // form.
  if (target_breaks) {
    return fexo_formatter::write_best_fitting(
        f, {split_target_value_flat, split_target_value_parenthesized, split_target_interpolated_kept},
        BestFittingMode::AllLines);
  }
  return fexo_formatter::write_best_fitting(f,
                                  {target_value_flat, target_value_parenthesized, target_interpolated_kept,
                                   split_target_value_flat, split_target_value_parenthesized,
                                   split_target_interpolated_kept},
                                  BestFittingMode::AllLines);
}

// A middle target of a chained assignment.
FormatResult format_middle_target(const python_parser::Expr* target, Formatter& f) {
  // A middle target with its own comments keeps the source's parentheses. Tuples and bracketed
  // targets split inside their brackets. Any other target gets a parenthesized group.
  const PythonFormatContext& ctx = context_of(f);
  if (has_leading_or_trailing(target, *ctx.comments)) return format_expression(target, Parentheses::Preserve, f);
  if (target->kind == ExprKind::Tuple || has_own_brackets(target, ctx) || target_ends_in_brackets(target, ctx)) {
    return format_expression(target, Parentheses::Never, f);
  }
  auto never = [target](Formatter& out) { return format_expression(target, Parentheses::Never, out); };
  return wrap_parenthesized_group(never, true, f);
}

FormatResult format_delete_targets(const python_parser::Delete* stmt, Formatter& f) {
  // The state records where the last target ends and where the statement ends, and a count of one
  // or many. finish_comma_separated uses these for what follows the list.
  CommaSeparatedState state;
  state.sequence_end = stmt->range.end;
  for (size_t i = 0; i < stmt->targets.size(); ++i) {
    if (i > 0) {
      NUVRA_TRY_VOID(write_static(",", f));
      // Between targets a comma and a line that is either a space or a break, so `del a, b` stays
      // on one line when it fits.
      NUVRA_TRY_VOID(f.write_element(FormatElement::line(fexo_formatter::LineKind::SpaceOrBreak)));
    }
    NUVRA_TRY_VOID(format_expression(stmt->targets[i], Parentheses::Preserve, f));
    state.last_end = stmt->targets[i]->range.end;
  }
  state.entries = stmt->targets.size() > 1 ? EntryCount::Many : EntryCount::One;
  return finish_comma_separated(state, f);
}

}  // namespace

// A direct cast: python_parser::Operator values must match the first thirteen AssignmentOperator
// values, which are also the indexes of write_assignment_operator's table.
AssignmentOperator augmented_operator(python_parser::Operator op) { return static_cast<AssignmentOperator>(op); }

AssignmentValueLayout AssignmentValueLayout::value_only(NodeRef statement, const python_parser::Expr* value) {
  AssignmentValueLayout layout;
  layout.statement = statement;
  layout.value = value;
  return layout;
}

AssignmentValueLayout AssignmentValueLayout::with_last_target(LastTarget target, NodeRef statement,
                                                              const python_parser::Expr* value, AssignmentOperator op) {
  AssignmentValueLayout layout;
  // A LastTarget carries either an expression or type parameters. Type parameters select the
  // TargetTypeParams form, and anything else is an expression target.
  layout.form = target.type_params != nullptr ? Form::TargetTypeParams : Form::TargetExpression;
  layout.target = target;
  layout.statement = statement;
  layout.value = value;
  layout.op = op;
  return layout;
}

bool is_simple_assignment_value(const python_parser::Expr* value, const Formatter& f) {
  switch (value->kind) {
    case ExprKind::Name: case ExprKind::NumberLiteral: case ExprKind::BooleanLiteral: case ExprKind::NoneLiteral:
      return true;
    case ExprKind::StringLiteral: case ExprKind::BytesLiteral: {
      // The dereference relies on string_expression_parts returning parts for every string or
      // bytes literal. Implicit concatenations and multiline strings are not simple.
      StringExpressionParts parts = *string_expression_parts(value);
      return !parts.is_implicit_concatenation() && !is_multiline_string(parts, f);
    }
    case ExprKind::FString: case ExprKind::TString: {
      // An f-/t-string is simple only with one part, no multiline form and no interpolation
      // spanning lines.
      const python_parser::InterpolatedString* part = single_interpolated_part(value);
      return part != nullptr && !is_multiline_string(*string_expression_parts(value), f) &&
             !interpolation_spans_lines(*part, context_of(f).source);
    }
    default:
      return false;
  }
}

bool has_split_points(const python_parser::Expr* expr, const PythonFormatContext& ctx) {
  // Walks down one child at a time: the depth is the expression's, without recursion.
  while (true) {
    // The return value tells whether the expression has a place to break inside it. For example,
    // `-x` walks to the name x and gives false, `f()` gives false, `f(x)` gives true, `[]` gives
    // false and `[1]` gives true.
    switch (expr->kind) {
      case ExprKind::NamedExpr: case ExprKind::NumberLiteral: case ExprKind::BooleanLiteral:
      case ExprKind::NoneLiteral: case ExprKind::EllipsisLiteral: case ExprKind::Name: case ExprKind::Slice:
      case ExprKind::IpyEscapeCommand:
        return false;
      case ExprKind::UnaryOp:
        expr = python_parser::as<python_parser::UnaryOp>(expr)->operand;
        continue;
      case ExprKind::Lambda: case ExprKind::Starred: case ExprKind::Attribute: {
        const python_parser::Expr* child = expr->kind == ExprKind::Lambda    ? python_parser::as<python_parser::Lambda>(expr)->body
                                    : expr->kind == ExprKind::Starred ? python_parser::as<python_parser::Starred>(expr)->value
                                                                      : python_parser::as<python_parser::Attribute>(expr)->value;
        // A lambda's body counts as parenthesized where its writer puts it in parentheses.
        const auto* lambda = python_parser::as<python_parser::Lambda>(expr);
        // A parenthesized child ends the walk with true. For example, `(a + b).c` is true, while
        // `a.b.c` walks down to the name a and gives false.
        if (lambda != nullptr ? lambda_body_in_parentheses(lambda, ctx) : was_parenthesized_in_source(ctx, child)) {
          return true;
        }
        expr = child;
        continue;
      }
      case ExprKind::Dict: return !python_parser::as<python_parser::Dict>(expr)->items.empty();
      case ExprKind::Set: return !python_parser::as<python_parser::Set>(expr)->elts.empty();
      case ExprKind::List: return !python_parser::as<python_parser::List>(expr)->elts.empty();
      case ExprKind::Tuple: return !python_parser::as<python_parser::Tuple>(expr)->elts.empty();
      case ExprKind::Yield: return python_parser::as<python_parser::Yield>(expr)->value != nullptr;
      case ExprKind::Call: {
        const auto* call = python_parser::as<python_parser::Call>(expr);
        return has_arguments(call) || was_parenthesized_in_source(ctx, call->func);
      }
      case ExprKind::StringLiteral: case ExprKind::BytesLiteral: case ExprKind::FString: case ExprKind::TString:
        // A string counts only as an implicit concatenation, which can break between its parts.
        // Binary operations, subscripts and other kinds not listed fall through to true.
        return string_expression_parts(expr)->is_implicit_concatenation();
      default:
        return true;
    }
  }
}

bool target_ends_in_brackets(const python_parser::Expr* expr, const PythonFormatContext& ctx) {
  // The attribute chain is walked toward its base, and any object that has its own brackets or had
  // source parentheses gives true. For example, `a.b` reaches the name a and gives false, and
  // `(a).b` gives true.
  while (const auto* attribute = python_parser::as<python_parser::Attribute>(expr)) {
    const python_parser::Expr* object = attribute->value;
    if (has_own_brackets(object, ctx) || was_parenthesized_in_source(ctx, object)) return true;
    expr = object;
  }
  // A subscript at the end of the chain, as in `a.b[i]`, or a call with arguments ends in brackets
  // that can split.
  if (expr->kind == ExprKind::Subscript) return true;
  if (const auto* call = python_parser::as<python_parser::Call>(expr)) return has_arguments(call);
  return false;
}

FormatResult format_last_target(const LastTarget& target, Formatter& f) {
  // Type parameters of an alias are written as they are and take the place of the target
  // expression.
  if (target.type_params != nullptr) return format_type_parameter_list(*target.type_params, f);
  const python_parser::Expr* expr = target.expression;
  const PythonFormatContext& ctx = context_of(f);
  if (has_leading_or_trailing(expr, *ctx.comments)) return format_expression(expr, Parentheses::Preserve, f);
  if (expr->kind == ExprKind::Tuple || has_own_brackets(expr, ctx) || target_ends_in_brackets(expr, ctx)) {
    return format_expression(expr, Parentheses::Never, f);
  }
  auto never = [expr](Formatter& out) { return format_expression(expr, Parentheses::Never, out); };
  // When the target may do without parentheses, they are added only if its group breaks. Otherwise
  // the target always sits in a parenthesized group.
  if (can_omit_optional_parentheses(expr, ctx)) return parenthesize_if_group_breaks(never, f);
  return wrap_parenthesized_group(never, true, f);
}

FormatResult layout_assignment_value(const AssignmentValueLayout& layout, Formatter& f) {
  if (layout.has_last_target()) return layout_with_last_target(layout, f);
  return layout_value_only(layout, f);
}

FormatResult format_assignment(const python_parser::Assign* stmt, Formatter& f) {
  // An assignment without targets is reported as a syntax error instead of being formatted.
  if (stmt->targets.empty()) {
    return unexpected(fexo_formatter::LayoutError::syntax_error("Expected at least on assignment target"));
  }
  const NodeRef node = python_parser::ref(stmt);
  const python_parser::Expr* first = stmt->targets[0];
  // A single tuple or bracketed target becomes the last target, so its brackets can split before
  // the value does.
  if (stmt->targets.size() == 1 && splits_in_own_brackets(first, context_of(f))) {
    NUVRA_TRY_VOID(layout_assignment_value(
        AssignmentValueLayout::with_last_target({first, nullptr}, node, stmt->value, AssignmentOperator::Assign), f));
  } else {
    NUVRA_TRY_VOID(format_expression(first, Parentheses::Preserve, f));
    NUVRA_TRY_VOID(write_spaced_operator(AssignmentOperator::Assign, f));
    if (stmt->targets.size() == 1) {
      NUVRA_TRY_VOID(layout_assignment_value(AssignmentValueLayout::value_only(node, stmt->value), f));
    } else {
      // Chains write the middle targets between the first and the last. For example, `a = b = c =
      // d` has targets [a, b, c]: b is a middle target, and c is the last target laid out together
      // with d. With `a = b = c`, the loop writes nothing.
      for (size_t i = 1; i + 1 < stmt->targets.size(); ++i) {
        NUVRA_TRY_VOID(format_middle_target(stmt->targets[i], f));
        NUVRA_TRY_VOID(write_spaced_operator(AssignmentOperator::Assign, f));
      }
      NUVRA_TRY_VOID(layout_assignment_value(AssignmentValueLayout::with_last_target(
                                                 {stmt->targets.back(), nullptr}, node, stmt->value,
                                                 AssignmentOperator::Assign),
                                             f));
    }
  }
  // Only an assignment to a single plain name can carry a notebook cell's value-hiding ";".
  if (stmt->targets.size() == 1 && first->kind == ExprKind::Name) return write_notebook_semicolon(stmt->range.end, f);
  return {};
}

FormatResult format_augmented_assignment(const python_parser::AugAssign* stmt, Formatter& f) {
  const NodeRef node = python_parser::ref(stmt);
  const AssignmentOperator op = augmented_operator(stmt->op);
  // The same choice as a plain assignment: a target that splits in its own brackets becomes the
  // last target with the augmented operator.
  if (splits_in_own_brackets(stmt->target, context_of(f))) {
    NUVRA_TRY_VOID(layout_assignment_value(
        AssignmentValueLayout::with_last_target({stmt->target, nullptr}, node, stmt->value, op), f));
  } else {
    NUVRA_TRY_VOID(format_expression(stmt->target, Parentheses::Preserve, f));
    NUVRA_TRY_VOID(write_spaced_operator(op, f));
    NUVRA_TRY_VOID(layout_assignment_value(AssignmentValueLayout::value_only(node, stmt->value), f));
  }
  if (stmt->target->kind == ExprKind::Name) return write_notebook_semicolon(stmt->range.end, f);
  return {};
}

FormatResult format_annotated_assignment(const python_parser::AnnAssign* stmt, Formatter& f) {
  const NodeRef node = python_parser::ref(stmt);
  const PythonFormatContext& ctx = context_of(f);
  const python_parser::Expr* annotation = stmt->annotation;
  // The annotation's parenthesization need is computed once and used both when there is a value
  // and when there is none.
  const ParenthesesNeed need = needs_parentheses(annotation, node, ctx);
  NUVRA_TRY_VOID(format_expression(stmt->target, Parentheses::Preserve, f));
  NUVRA_TRY_VOID(write_static(":", f));
  NUVRA_TRY_VOID(space(f));
  if (stmt->value != nullptr) {
    // An annotation that can split and does not always need parentheses is laid out as the last
    // target, so it can break before the value does.
    if (need != ParenthesesNeed::Always && has_split_points(annotation, ctx)) {
      NUVRA_TRY_VOID(layout_assignment_value(
          AssignmentValueLayout::with_last_target({annotation, nullptr}, node, stmt->value, AssignmentOperator::Assign),
          f));
    } else {
      // Comments on the annotation force parentheses here, the same as a need for them.
      const bool always = need == ParenthesesNeed::Always || has_leading_or_trailing(annotation, *ctx.comments);
      NUVRA_TRY_VOID(format_expression(annotation, always ? Parentheses::Always : Parentheses::Never, f));
      NUVRA_TRY_VOID(write_spaced_operator(AssignmentOperator::Assign, f));
      NUVRA_TRY_VOID(layout_assignment_value(AssignmentValueLayout::value_only(node, stmt->value), f));
    }
  } else if (need == ParenthesesNeed::Always) {
    NUVRA_TRY_VOID(format_expression(annotation, Parentheses::Always, f));
  } else {
    // Without a value, the annotation is the end of the statement and is laid out the way a value
    // would be.
    NUVRA_TRY_VOID(layout_assignment_value(AssignmentValueLayout::value_only(node, annotation), f));
  }
  if (stmt->target->kind == ExprKind::Name) return write_notebook_semicolon(stmt->range.end, f);
  return {};
}

FormatResult format_type_alias(const python_parser::TypeAlias* stmt, Formatter& f) {
  const NodeRef node = python_parser::ref(stmt);
  NUVRA_TRY_VOID(write_static("type", f));
  NUVRA_TRY_VOID(space(f));
  NUVRA_TRY_VOID(format_expression(stmt->name, Parentheses::Preserve, f));
  switch (stmt->value->kind) {
    case ExprKind::NamedExpr: case ExprKind::Await: case ExprKind::Yield: case ExprKind::YieldFrom:
      // Only valid in the parentheses the source gave them.
      if (stmt->type_params != nullptr) NUVRA_TRY_VOID(format_type_parameter_list(*stmt->type_params, f));
      NUVRA_TRY_VOID(write_spaced_operator(AssignmentOperator::Assign, f));
      return format_expression(stmt->value, Parentheses::Preserve, f);
    default:
      break;
  }
  // Type parameters act as the last target, so `type A[T] = ...` can break in the parameter list.
  // Without them, " = " and the value follow the name.
  if (stmt->type_params != nullptr) {
    return layout_assignment_value(
        AssignmentValueLayout::with_last_target({nullptr, stmt->type_params}, node, stmt->value,
                                                AssignmentOperator::Assign),
        f);
  }
  NUVRA_TRY_VOID(write_spaced_operator(AssignmentOperator::Assign, f));
  return layout_assignment_value(AssignmentValueLayout::value_only(node, stmt->value), f);
}

FormatResult format_return_statement(const python_parser::Return* stmt, Formatter& f) {
  NUVRA_TRY_VOID(write_static("return", f));
  if (stmt->value == nullptr) return {};
  NUVRA_TRY_VOID(space(f));
  const auto* tuple = python_parser::as<python_parser::Tuple>(stmt->value);
  // An own-line comment after the tuple stays inside parentheses around it, as after an
  // assignment's value: the tuple's own would end the statement before it.
  if (tuple != nullptr && !comments_need_parentheses(stmt->value, comments_of(f))) {
    return format_tuple_with_comments(tuple, TupleMode::TwoElementsBare, f);
  }
  return layout_assignment_value(AssignmentValueLayout::value_only(python_parser::ref(stmt), stmt->value), f);
}

FormatResult format_delete_statement(const python_parser::Delete* stmt, Formatter& f) {
  NUVRA_TRY_VOID(write_static("del", f));
  NUVRA_TRY_VOID(space(f));
  const NodeRef node = python_parser::ref(stmt);
  // An empty target list is the source's `del ()`. Its dangling comments go in a block between the
  // parentheses.
  if (stmt->targets.empty()) {
    // "del ()": comments inside the parentheses stand on their own lines between them.
    NUVRA_TRY_VOID(write_static("(", f));
    auto dangling = [node](Formatter& out) { return format_dangling_comments(node, out); };
    NUVRA_TRY_VOID(fexo_formatter::write_block_indent(f, dangling, BlockIndentMode::Block));
    return write_static(")", f);
  }
  // A single target gets parentheses only when it breaks. Several targets always go into a
  // parenthesized group of comma-separated entries.
  if (stmt->targets.size() == 1) {
    return format_with_optional_parentheses(node, stmt->targets[0], ParenthesizeMode::BestFitWhenBreaking, f);
  }
  auto targets = [stmt](Formatter& out) { return format_delete_targets(stmt, out); };
  return wrap_parenthesized_group(targets, true, f);
}

}  // namespace nuvra::fexo_python
