/*
 * Decides and writes the optional parentheses around expressions. needs_parentheses classifies an
 * expression against its parent node, recursing into operands, callees and values, and
 * format_with_optional_parentheses combines that result with the expression's comments and a
 * ParenthesizeMode. From these it chooses between no parentheses, parentheses always, parentheses
 * only when a group breaks, or a best-fit element. The writers share the nesting level of the
 * format context: wrap_parenthesized_group sets it to Parentheses, while
 * parenthesize_if_group_breaks and the best-fit path set it to an expression level that holds
 * their group. group_in_parentheses_only and soft_line_break_in_parentheses_only then read that
 * level to make their groups and breaks real, conditional on that group, or absent.
 */
#include "fexo_python_formatter/expression/parentheses.h"

#include <optional>

#include "fexo_python_formatter/comments/map.h"
#include "fexo_python_formatter/comments/presence.h"
#include "fexo_python_formatter/expression/expr_attribute.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/expression/precedence.h"
#include "fexo_python_formatter/string/literal.h"
#include "python_parser/python_parser.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::Condition;
using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;
using fexo_formatter::LayoutMode;
using fexo_formatter::TagKind;
using python_parser::ExprKind;

// Group g, "(" when the enclosing group breaks, the content indented when g breaks, ")".
FormatResult write_indented_parenthesized_group(const fexo_formatter::FormatFn& content, fexo_formatter::GroupId g, Formatter& f) {
  // The condition with an empty group id stands for the enclosing group, so "(" and ")" print only
  // when that group is expanded.
  const Condition enclosing_expanded{fexo_formatter::GroupId{}, LayoutMode::Expanded};
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_group(g)));
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_conditional_content(enclosing_expanded)));
  NUVRA_TRY_VOID(f.write_element(FormatElement::static_text("(")));
  NUVRA_TRY_VOID(f.write_element(FormatElement::end(TagKind::ConditionalContent)));
  // Both break-or-nothing lines belong to g: when g stays flat they print nothing, and the content
  // sits right against the brackets, or against nothing when they are absent.
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_indent_if_group_breaks(g)));
  NUVRA_TRY_VOID(f.write_element(FormatElement::line(fexo_formatter::LineKind::BreakOrNothing)));
  NUVRA_TRY_VOID(content(f));
  NUVRA_TRY_VOID(f.write_element(FormatElement::end(TagKind::IndentIfGroupBreaks)));
  // This line comes after the indent ends, so a broken ")" returns to the outer indentation.
  NUVRA_TRY_VOID(f.write_element(FormatElement::line(fexo_formatter::LineKind::BreakOrNothing)));
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_conditional_content(enclosing_expanded)));
  NUVRA_TRY_VOID(f.write_element(FormatElement::static_text(")")));
  NUVRA_TRY_VOID(f.write_element(FormatElement::end(TagKind::ConditionalContent)));
  return f.write_element(FormatElement::end(TagKind::Group));
}

// A string, bytes, f-string or t-string literal of one part that the string writers treat
// as multi-line (a backslash-continued line inside single quotes does not count).
bool is_multiline_single_literal(const python_parser::Expr* expr, const PythonFormatContext& ctx) {
  std::optional<StringExpressionParts> parts = string_expression_parts(expr);
  // An implicit concatenation never counts here, even when one of its parts spans lines.
  return parts && !parts->is_implicit_concatenation() && is_multiline_string(*parts, ctx);
}

// A replacement field of the f-string or t-string written across lines.
bool has_interpolation_spanning_lines(const python_parser::Expr* expr, const PythonFormatContext& ctx) {
  std::optional<StringExpressionParts> parts = string_expression_parts(expr);
  if (!parts) return false;
  for (size_t i = 0; i < parts->size(); ++i) {
    const python_parser::StringPart& part = (*parts)[i];
    // Only interpolations in f-string and t-string parts are checked; line breaks in literal text
    // do not count.
    if (part.kind != StringPartKind::FString && part.kind != StringPartKind::TString) continue;
    for (const python_parser::InterpolatedElement* e : static_cast<const python_parser::InterpolatedString&>(part).elements) {
      if (e->kind == python_parser::ElementKind::Interpolation && python_parser::has_line_break(ctx.source, e->range)) {
        return true;
      }
    }
  }
  return false;
}

bool has_own_brackets_or_parentheses(const python_parser::Expr* expr, const PythonFormatContext& ctx) {
  // An expression counts as bracketed either through the brackets that own_brackets_kind reports
  // or through source parentheses around it.
  return own_brackets_kind(expr, *ctx.comments) != OwnBrackets::None || was_parenthesized_in_source(ctx, expr);
}

// Asked once per chain: the recursion below reaches the links to the left with their own
// link as parent, and a part of a chain that is not fluent is not fluent either.
bool is_fluent_chain(const python_parser::Expr* expr, NodeRef parent, const PythonFormatContext& ctx) {
  // When expr is the left side (the callee or value) of its parent link, it is an inner part of a
  // larger chain and returns false. The decision is therefore made once, at the outermost link: in
  // a.b().c(), the inner a.b() under the outer call is never tested.
  const python_parser::Expr* parent_left = nullptr;
  if (parent.kind == NodeKind::Call) parent_left = static_cast<const python_parser::Call*>(parent.node)->func;
  if (parent.kind == NodeKind::Attribute) parent_left = static_cast<const python_parser::Attribute*>(parent.node)->value;
  if (parent.kind == NodeKind::Subscript) parent_left = static_cast<const python_parser::Subscript*>(parent.node)->value;
  if (parent_left == expr) return false;
  return call_chain_layout(expr, ctx.comment_ranges.parenthesized).first.is_fluent();
}

bool parent_is(NodeRef parent, std::initializer_list<NodeKind> kinds) {
  for (NodeKind k : kinds) {
    if (parent.kind == k) return true;
  }
  return false;
}

// An implicit concatenation that needs parentheses to break across its parts. Not one that
// can be joined, standing as the value of a link or under a unary operator or await: it
// is written joined where it fits on a line, and the next run, finding one literal, must
// decide as for that literal.
bool concatenation_needs_multiline(const python_parser::Expr* expr, NodeRef parent, const PythonFormatContext& ctx) {
  std::optional<StringExpressionParts> parts = string_expression_parts(expr);
  // Anything other than an implicit concatenation never needs this.
  if (!parts || !parts->is_implicit_concatenation()) return false;
  // Outside a call, attribute, subscript, unary operation or await, a concatenation always needs
  // Multiline; inside one, it needs it only when joinable_concatenation finds no joined form.
  if (!parent_is(parent, {NodeKind::Attribute, NodeKind::Call, NodeKind::Subscript, NodeKind::UnaryOp, NodeKind::Await})) {
    return true;
  }
  return !joinable_concatenation(*parts, ctx).has_value();
}

}  // namespace

// Tells whether the operand's leading comments would sit outside any parentheses around it. For an
// operand without source parentheses, any leading comment counts, except on a power, which gets
// parentheses of its own. For an operand with source parentheses, the result is true only when its
// first leading comment starts before the outermost "(".
bool has_unprotected_leading_comments(const python_parser::Expr* operand, const PythonFormatContext& ctx) {
  CommentSpan leading = ctx.comments->leading(python_parser::ref(operand));
  if (leading.empty()) return false;
  // A power gets parentheses of its own, and its comments go inside them.
  if (!was_parenthesized_in_source(ctx, operand)) return !is_power_under_unary(operand);
  std::optional<ByteRange> parens = outermost_source_parentheses(ctx, operand);
  // Without a token list there is no parentheses range, and the result is false.
  return parens && leading.front().range.start < parens->start;
}

FormatResult wrap_parenthesized_group(const fexo_formatter::FormatFn& content, bool indent, Formatter& f) {
  ScopedContext scope(f);
  scope.context().nesting_level.kind = NestingKind::Parentheses;
  // Indented mode gets a fresh group id so that the content's indent and breaks follow this group
  // alone.
  if (indent) return write_indented_parenthesized_group(content, f.next_group_id(), f);
  // The unindented form has the same conditional "(" and ")" as the indented one but no line
  // breaks of its own, so only the content's own breaks can split it.
  const Condition enclosing_expanded{fexo_formatter::GroupId{}, LayoutMode::Expanded};
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_group()));
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_conditional_content(enclosing_expanded)));
  NUVRA_TRY_VOID(f.write_element(FormatElement::static_text("(")));
  NUVRA_TRY_VOID(f.write_element(FormatElement::end(TagKind::ConditionalContent)));
  NUVRA_TRY_VOID(content(f));
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_conditional_content(enclosing_expanded)));
  NUVRA_TRY_VOID(f.write_element(FormatElement::static_text(")")));
  NUVRA_TRY_VOID(f.write_element(FormatElement::end(TagKind::ConditionalContent)));
  return f.write_element(FormatElement::end(TagKind::Group));
}

FormatResult parenthesize_if_group_breaks(const fexo_formatter::FormatFn& content, Formatter& f) {
  // The id is taken before the scope, because the new expression level must name the group written
  // below. Nested soft line breaks and operator groups then become conditional on it.
  const fexo_formatter::GroupId g = f.next_group_id();
  ScopedContext scope(f);
  NestingLevel& level = scope.context().nesting_level;
  level = NestingLevel{NestingKind::Expression, level.top_level_position, g};
  return write_indented_parenthesized_group(content, g, f);
}

FormatResult group_in_parentheses_only(const fexo_formatter::FormatFn& content, Formatter& f) {
  const NestingLevel level = context_of(f).nesting_level;
  // The callers are operator chains (binary-like, or-patterns, conditional expressions,
  // implicit concatenations), whose own trailing comments are written after the group.
  constexpr auto tail = fexo_formatter::TailComments::PassOn;
  // Inside real parentheses a plain group can break freely.
  if (level.kind == NestingKind::Parentheses) {
    NUVRA_TRY_VOID(f.write_element(FormatElement::start_group({}, fexo_formatter::GroupExpand::Auto, tail)));
    NUVRA_TRY_VOID(content(f));
    return f.write_element(FormatElement::end(TagKind::Group));
  }
  // Under an expression level with a group, the group applies only when that group is expanded,
  // which is when its optional parentheses print; when it is flat the content stays on one line.
  if (level.kind == NestingKind::Expression && level.group.is_present()) {
    NUVRA_TRY_VOID(f.write_element(
        FormatElement::start_conditional_group(Condition{level.group, LayoutMode::Expanded}, fexo_formatter::GroupExpand::Auto, tail)));
    NUVRA_TRY_VOID(content(f));
    return f.write_element(FormatElement::end(TagKind::ConditionalGroup));
  }
  // With no parentheses to break within, the content is written without a group.
  return content(f);
}

// space chooses SpaceOrBreak over BreakOrNothing. In a + b, a spaced break prints " " when flat
// and a newline when broken.
FormatResult soft_line_break_in_parentheses_only(bool space, Formatter& f) {
  const NestingLevel level = context_of(f).nesting_level;
  if (level.kind == NestingKind::Parentheses) {
    return f.write_element(FormatElement::line(space ? fexo_formatter::LineKind::SpaceOrBreak : fexo_formatter::LineKind::BreakOrNothing));
  }
  // Under an expression group the break exists only while that group is expanded. A spaced break
  // also needs a plain space for the flat layout, or a + b would print as a+b.
  if (level.kind == NestingKind::Expression && level.group.is_present()) {
    NUVRA_TRY_VOID(f.write_element(FormatElement::start_conditional_content(Condition{level.group, LayoutMode::Expanded})));
    NUVRA_TRY_VOID(f.write_element(FormatElement::line(space ? fexo_formatter::LineKind::SpaceOrBreak : fexo_formatter::LineKind::BreakOrNothing)));
    NUVRA_TRY_VOID(f.write_element(FormatElement::end(TagKind::ConditionalContent)));
    if (!space) return {};
    NUVRA_TRY_VOID(f.write_element(FormatElement::start_conditional_content(Condition{level.group, LayoutMode::Flat})));
    NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
    return f.write_element(FormatElement::end(TagKind::ConditionalContent));
  }
  // Outside any parentheses no break is possible, so the result is only the space or nothing.
  if (space) return f.write_element(FormatElement::space());
  return {};
}

FormatResult write_best_fit_parenthesize(const fexo_formatter::FormatFn& content, fexo_formatter::GroupId group, Formatter& f) {
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_best_fit_parenthesize(group)));
  NUVRA_TRY_VOID(content(f));
  return f.write_element(FormatElement::end(TagKind::BestFitParenthesize));
}

bool is_annotation_of(ByteRange range, NodeRef parent) {
  // The expression is matched by comparing ranges with the annotation of an annotated assignment
  // or the return annotation of a function definition.
  if (parent.kind == NodeKind::AnnAssign) {
    const auto* assign = static_cast<const python_parser::AnnAssign*>(parent.node);
    return assign->annotation != nullptr && assign->annotation->range == range;
  }
  if (parent.kind == NodeKind::FunctionDef) {
    const auto* def = static_cast<const python_parser::FunctionDef*>(parent.node);
    return def->returns != nullptr && def->returns->range == range;
  }
  return false;
}

// Classifies how badly expr needs parentheses under parent. Awaited lambdas, boolean operations,
// conditional expressions, binary operations, comparisons, unary operations and generators always
// need them, so the resulting text keeps its meaning.
ParenthesesNeed needs_parentheses(const python_parser::Expr* expr, NodeRef parent, const PythonFormatContext& ctx) {
  const CommentMap& comments = *ctx.comments;
  const bool parent_await = parent.kind == NodeKind::Await;
  switch (expr->kind) {
    case ExprKind::Lambda: {
      // A comment before or among the parameters breaks the line there, which only
      // parentheses make valid (the parameters are never bracketed).
      const auto* lambda = python_parser::as<python_parser::Lambda>(expr);
      // A dangling comment counts only when it starts before the parameters end; a comment
      // anywhere inside the parameters also counts.
      if (lambda->parameters != nullptr) {
        const CommentSpan dangling = comments.dangling(python_parser::ref(expr));
        if ((!dangling.empty() && dangling.front().range.start < lambda->parameters->range.end) ||
            node_contains_comments(comments, NodeRef{NodeKind::Parameters, lambda->parameters})) {
          return ParenthesesNeed::Always;
        }
      }
      return parent_await ? ParenthesesNeed::Always : ParenthesesNeed::Multiline;
    }
    case ExprKind::BoolOp: case ExprKind::IfExp:
      return parent_await ? ParenthesesNeed::Always : ParenthesesNeed::Multiline;
    case ExprKind::NamedExpr:
      // A named expression under these statement and expression kinds always gets parentheses;
      // elsewhere it gets them only when it spans lines.
      return parent_is(parent, {NodeKind::FunctionDef, NodeKind::Return, NodeKind::Delete, NodeKind::Assign,
                                NodeKind::AugAssign, NodeKind::AnnAssign, NodeKind::For, NodeKind::Assert,
                                NodeKind::Lambda, NodeKind::Await, NodeKind::Yield, NodeKind::YieldFrom,
                                NodeKind::ExceptHandler, NodeKind::WithItem})
                 ? ParenthesesNeed::Always
                 : ParenthesesNeed::Multiline;
    case ExprKind::BinOp: {
      if (parent_await) return ParenthesesNeed::Always;
      const auto* op = python_parser::as<python_parser::BinOp>(expr);
      // A multi-line single literal followed by an operand with its own brackets, such as a
      // multi-line literal % (a, b), can break inside those brackets without parentheses, but only
      // when none of the three nodes involved has comments.
      if (is_multiline_single_literal(op->left, ctx) && has_own_brackets_or_parentheses(op->right, ctx) &&
          comments.dangling(python_parser::ref(expr)).empty() && !comments.has(python_parser::ref(op->left)) &&
          !comments.has(python_parser::ref(op->right))) {
        return ParenthesesNeed::Never;
      }
      return ParenthesesNeed::Multiline;
    }
    case ExprKind::Compare: {
      if (parent_await) return ParenthesesNeed::Always;
      const auto* op = python_parser::as<python_parser::Compare>(expr);
      // This is the comparison form of the same rule, looking only at the first comparator.
      if (is_multiline_single_literal(op->left, ctx) && !comments.has(python_parser::ref(op->left)) &&
          !op->comparators.empty() && has_own_brackets_or_parentheses(op->comparators[0], ctx) &&
          !comments.has(python_parser::ref(op->comparators[0]))) {
        return ParenthesesNeed::Never;
      }
      return ParenthesesNeed::Multiline;
    }
    case ExprKind::UnaryOp: {
      if (parent_await) return ParenthesesNeed::Always;
      const python_parser::Expr* operand = python_parser::as<python_parser::UnaryOp>(expr)->operand;
      if (has_unprotected_leading_comments(operand, ctx)) return ParenthesesNeed::Always;
      // A parenthesized operand, or a power that is given parentheses of its own, already brackets
      // any break.
      if (was_parenthesized_in_source(ctx, operand) || is_power_under_unary(operand)) return ParenthesesNeed::Never;
      // Only comments that break the line before or after the operand need parentheses:
      // the others stay inside its brackets or end the line, and move between the two as
      // the layout changes, so the need must not turn on them.
      if (comments_need_parentheses(operand, comments)) return ParenthesesNeed::Always;
      // Otherwise the operand decides, classified with this unary operation as its parent.
      return needs_parentheses(operand, python_parser::ref(expr), ctx);
    }
    case ExprKind::Await: {
      // A nested await, or an await used as an annotation, is always parenthesized.
      if (parent_await || is_annotation_of(expr->range, parent)) return ParenthesesNeed::Always;
      const python_parser::Expr* value = python_parser::as<python_parser::Await>(expr)->value;
      // A comment before the value's "(" puts it on the next line, as for a unary operator.
      if (was_parenthesized_in_source(ctx, value) && has_unprotected_leading_comments(value, ctx)) {
        return ParenthesesNeed::Always;
      }
      // A value written in parentheses of its own needs no others. Source parentheses alone
      // do not count: the value is written with optional parentheses, which drop them.
      if (comments_need_parentheses(value, comments)) return ParenthesesNeed::Never;
      // A value that always needs parentheses gets them from its own writer, so the await adds
      // none; Multiline and BestFit pass through unchanged.
      const ParenthesesNeed need = needs_parentheses(value, python_parser::ref(expr), ctx);
      return need == ParenthesesNeed::Always ? ParenthesesNeed::Never : need;
    }
    case ExprKind::Yield: case ExprKind::YieldFrom: {
      const bool assignment = parent_is(parent, {NodeKind::Assign, NodeKind::AugAssign, NodeKind::AnnAssign});
      // A yield goes without parentheses only as the value of an assignment that is not its
      // annotation.
      if (!assignment || is_annotation_of(expr->range, parent)) return ParenthesesNeed::Always;
      const python_parser::Expr* value = expr->kind == ExprKind::Yield ? python_parser::as<python_parser::Yield>(expr)->value
                                                                : python_parser::as<python_parser::YieldFrom>(expr)->value;
      // A bare yield, or a value already bracketed by source parentheses or given parentheses by
      // its comments, needs no others.
      if (value == nullptr || was_parenthesized_in_source(ctx, value) || comments_need_parentheses(value, comments)) {
        return ParenthesesNeed::Never;
      }
      // A value that gets parentheses of its own needs no others.
      const ParenthesesNeed need = needs_parentheses(value, python_parser::ref(expr), ctx);
      // Always and BestFit both become Never, while Multiline and Never pass through unchanged.
      return need == ParenthesesNeed::Always || need == ParenthesesNeed::BestFit ? ParenthesesNeed::Never : need;
    }
    // A fluent chain breaks before its dots, which only parentheses allow.
    case ExprKind::Call: {
      // The fluent test comes first, so even a chain with dangling comments returns Multiline.
      if (is_fluent_chain(expr, parent, ctx)) return ParenthesesNeed::Multiline;
      if (!comments.dangling(python_parser::ref(expr)).empty()) return ParenthesesNeed::Always;
      const python_parser::Expr* func = python_parser::as<python_parser::Call>(expr)->func;
      // A callee in source parentheses keeps them, so the call needs no others; otherwise the
      // callee decides.
      if (was_parenthesized_in_source(ctx, func)) return ParenthesesNeed::Never;
      return needs_parentheses(func, python_parser::ref(expr), ctx);
    }
    case ExprKind::Attribute: {
      if (is_fluent_chain(expr, parent, ctx)) return ParenthesesNeed::Multiline;
      if (!comments.dangling(python_parser::ref(expr)).empty()) return ParenthesesNeed::Always;
      const python_parser::Expr* value = python_parser::as<python_parser::Attribute>(expr)->value;
      // A value with its own parentheses still needs Multiline when any of its trailing comments
      // is an end-of-line one. Such a comment ends the line before the dot, which only outer
      // parentheses make valid.
      if (was_parenthesized_in_source(ctx, value) || number_needs_parentheses_before_dot(value)) {
        for (const SourceComment& c : comments.trailing(python_parser::ref(value))) {
          if (!c.is_own_line()) return ParenthesesNeed::Multiline;
        }
        return ParenthesesNeed::Never;
      }
      return needs_parentheses(value, python_parser::ref(expr), ctx);
    }
    case ExprKind::Subscript: {
      if (is_fluent_chain(expr, parent, ctx)) return ParenthesesNeed::Multiline;
      const python_parser::Expr* value = python_parser::as<python_parser::Subscript>(expr)->value;
      if (was_parenthesized_in_source(ctx, value)) return ParenthesesNeed::Never;
      ParenthesesNeed need = needs_parentheses(value, python_parser::ref(expr), ctx);
      // A need other than BestFit is used as it stands.
      if (need != ParenthesesNeed::BestFit) return need;
      // As a return annotation, a BestFit subscript gets Multiline when the function has no
      // parameters, or an empty parameter list without comments, and Never otherwise.
      if (parent.kind == NodeKind::FunctionDef && is_annotation_of(expr->range, parent)) {
        const auto* def = static_cast<const python_parser::FunctionDef*>(parent.node);
        const bool empty = def->parameters == nullptr ||
                           (def->parameters->empty() && !comments.has(NodeRef{NodeKind::Parameters, def->parameters}));
        return empty ? ParenthesesNeed::Multiline : ParenthesesNeed::Never;
      }
      return ParenthesesNeed::BestFit;
    }
    case ExprKind::FString: case ExprKind::TString: {
      if (concatenation_needs_multiline(expr, parent, ctx)) return ParenthesesNeed::Multiline;
      // A single multi-line literal, or an interpolation spanning lines, keeps its line breaks
      // without parentheses.
      if (is_multiline_single_literal(expr, ctx) || has_interpolation_spanning_lines(expr, ctx)) {
        return ParenthesesNeed::Never;
      }
      return ParenthesesNeed::BestFit;
    }
    case ExprKind::StringLiteral: case ExprKind::BytesLiteral:
      if (concatenation_needs_multiline(expr, parent, ctx)) return ParenthesesNeed::Multiline;
      if (is_multiline_single_literal(expr, ctx)) return ParenthesesNeed::Never;
      return ParenthesesNeed::BestFit;
    case ExprKind::NumberLiteral: case ExprKind::BooleanLiteral: case ExprKind::NoneLiteral:
    case ExprKind::EllipsisLiteral: case ExprKind::Name:
      return ParenthesesNeed::BestFit;
    // Displays and comprehensions already have brackets of their own, and escape commands are
    // written verbatim.
    case ExprKind::Dict: case ExprKind::Set: case ExprKind::List: case ExprKind::Tuple: case ExprKind::ListComp:
    case ExprKind::SetComp: case ExprKind::DictComp: case ExprKind::IpyEscapeCommand:
      return ParenthesesNeed::Never;
    case ExprKind::Generator:
      return parent_await ? ParenthesesNeed::Always : ParenthesesNeed::Never;
    case ExprKind::Starred: case ExprKind::Slice:
      return ParenthesesNeed::Multiline;
  }
  // Any kind that has no case above is given Multiline.
  return ParenthesesNeed::Multiline;
}

// A leading comment, or a trailing comment on its own line, can only be placed validly inside
// parentheses. End-of-line trailing comments alone do not count.
bool comments_need_parentheses(const python_parser::Expr* expr, const CommentMap& comments) {
  LeadingDanglingTrailing own = comments.leading_dangling_trailing(python_parser::ref(expr));
  if (!own.leading.empty()) return true;
  for (const SourceComment& c : own.trailing) {
    if (c.is_own_line()) return true;
  }
  return false;
}

bool value_gets_own_parentheses(const python_parser::Expr* value, NodeRef parent, const PythonFormatContext& ctx) {
  return comments_need_parentheses(value, *ctx.comments) || needs_parentheses(value, parent, ctx) == ParenthesesNeed::Always;
}

// The checks run in order, and an earlier one wins: source parentheses in Optional mode, then
// comments that need parentheses, then a need of Always, then the nesting level, and finally the
// need and mode together.
FormatResult format_with_optional_parentheses(NodeRef parent, const python_parser::Expr* expr, ParenthesizeMode mode,
                                              Formatter& f) {
  PythonFormatContext& ctx = context_of(f);
  if (mode == ParenthesizeMode::Optional && was_parenthesized_in_source(ctx, expr)) {
    return format_expression(expr, Parentheses::Always, f);
  }
  if (comments_need_parentheses(expr, *ctx.comments)) return format_expression(expr, Parentheses::Always, f);
  const ParenthesesNeed need = needs_parentheses(expr, parent, ctx);
  if (need == ParenthesesNeed::Always) return format_expression(expr, Parentheses::Always, f);
  auto never = [expr](Formatter& out) { return format_expression(expr, Parentheses::Never, out); };
  const NestingLevel level = ctx.nesting_level;
  // Inside parentheses, or under an expression group, no parentheses are added, except in
  // WhenBreakingNested mode. That mode wraps the expression, indented unless it hugs in preview
  // mode.
  if (level.kind == NestingKind::Parentheses || (level.kind == NestingKind::Expression && level.group.is_present())) {
    if (mode != ParenthesizeMode::WhenBreakingNested) return never(f);
    return wrap_parenthesized_group(never, !(ctx.options.preview && is_huggable(expr)), f);
  }
  // Both branches write the same indented conditional parentheses. When
  // can_omit_optional_parentheses allows it, nested writers see an expression level tied to the
  // new group; otherwise they see real parentheses.
  auto optional = [&]() -> FormatResult {
    if (can_omit_optional_parentheses(expr, ctx)) return parenthesize_if_group_breaks(never, f);
    return wrap_parenthesized_group(never, true, f);
  };
  const bool breaking = mode == ParenthesizeMode::WhenBreaking || mode == ParenthesizeMode::WhenBreakingNested;
  switch (need) {
    // With a need of Multiline, only OnlyIfRequired leaves the expression bare; every other mode
    // takes the optional parentheses.
    case ParenthesesNeed::Multiline:
      if (mode == ParenthesizeMode::OnlyIfRequired) return never(f);
      return optional();
    case ParenthesesNeed::BestFit: {
      // With a need of BestFit, the breaking modes take the optional parentheses,
      // BestFitWhenBreaking takes the best-fit element, and any other mode stays bare.
      if (breaking) return optional();
      if (mode != ParenthesizeMode::BestFitWhenBreaking) return never(f);
      // Trailing comments turn best fit into parentheses that always print.
      if (!ctx.comments->trailing(python_parser::ref(expr)).empty()) return format_expression(expr, Parentheses::Always, f);
      // The best-fit group gets an expression level naming it, so that breaks inside the
      // expression are conditional on whether the best-fit element chooses parentheses.
      const fexo_formatter::GroupId g = f.next_group_id();
      ScopedContext scope(f);
      NestingLevel& inner = scope.context().nesting_level;
      inner = NestingLevel{NestingKind::Expression, inner.top_level_position, g};
      return write_best_fit_parenthesize(never, g, f);
    }
    default:
      return never(f);
  }
}

}  // namespace nuvra::fexo_python
