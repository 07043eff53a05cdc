// Expression entry points: parentheses modes, comment placement around parentheses, and
// the dispatch by kind.
#include "fexo_python_formatter/expression/expression.h"

#include "fexo_formatter/builders.h"
#include "fexo_formatter/source_code.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/expression/binary_like.h"
#include "fexo_python_formatter/expression/expr_attribute.h"
#include "fexo_python_formatter/expression/expr_dict.h"
#include "fexo_python_formatter/expression/expr_if.h"
#include "fexo_python_formatter/expression/expr_lambda.h"
#include "fexo_python_formatter/expression/expr_number_literal.h"
#include "fexo_python_formatter/expression/expr_simple.h"
#include "fexo_python_formatter/expression/expr_slice.h"
#include "fexo_python_formatter/expression/expr_tuple.h"
#include "fexo_python_formatter/other/comprehension.h"
#include "fexo_python_formatter/string/literal.h"
#include "fexo_python_formatter/verbatim.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;
using python_parser::ExprKind;
using python_parser::TokenKind;

// A source slice of the node's range with its measured width.
[[gnu::noinline]] FormatResult write_source_slice(ByteRange range, Formatter& f) {
  // The slice element carries a width measured from its own text, passing the options' indent
  // width to the measurement, so later steps need not re-read the source to learn how wide it
  // prints.
  const PythonFormatContext& ctx = context_of(f);
  fexo_formatter::SourceCodeSlice slice = fexo_formatter::source_code_slice(fexo_formatter::SourceCode{ctx.source}, range.start, range.end);
  std::string_view text = fexo_formatter::source_slice_text(slice, fexo_formatter::SourceCode{ctx.source});
  return f.write_element(FormatElement::source_code_slice(slice, fexo_formatter::measure_text_width(text, ctx.options.indent_width)));
}

// The expression's own tokens, no comment lookup. Later layouts hook in here by kind.
// Out of line, so that its cases' locals stay out of the frames of every nesting level.
[[gnu::noinline]] FormatResult format_fields(const python_parser::Expr* expr, Formatter& f) {
  // Each case casts to the node type that matches its kind before calling that kind's writer; any
  // kind not listed falls to the default and is copied from the source as it stands.
  switch (expr->kind) {
    case ExprKind::Name:
    case ExprKind::IpyEscapeCommand:
      // Names and escape commands are never rewritten: their source bytes are written as one
      // measured slice.
      return write_source_slice(expr->range, f);
    case ExprKind::BooleanLiteral:
      // Boolean, None and Ellipsis literals are written from the parsed node as fixed text, not
      // copied from the source.
      return write_static(python_parser::as<python_parser::BooleanExpr>(expr)->value ? "True" : "False", f);
    case ExprKind::NoneLiteral:
      return write_static("None", f);
    case ExprKind::EllipsisLiteral:
      return write_static("...", f);
    case ExprKind::NumberLiteral:
      return format_number_literal(python_parser::as<python_parser::NumberExpr>(expr), f);
    case ExprKind::NamedExpr:
      return format_named_expression(python_parser::as<python_parser::NamedExpr>(expr), f);
    case ExprKind::UnaryOp:
      return format_unary_operation(python_parser::as<python_parser::UnaryOp>(expr), f);
    case ExprKind::Await:
      return format_await(python_parser::as<python_parser::Await>(expr), f);
    case ExprKind::Yield:
      return format_yield(python_parser::as<python_parser::Yield>(expr), f);
    case ExprKind::YieldFrom:
      return format_yield_from(python_parser::as<python_parser::YieldFrom>(expr), f);
    case ExprKind::Starred:
      return format_starred(python_parser::as<python_parser::Starred>(expr), f);
    case ExprKind::IfExp:
      return format_conditional_expression(python_parser::as<python_parser::IfExp>(expr), false, f);
    case ExprKind::Tuple:
      // A tuple reached through this dispatch always uses TupleMode::Default, so parentheses
      // appear only when it breaks.
      return format_tuple(python_parser::as<python_parser::Tuple>(expr), TupleMode::Default, f);
    case ExprKind::List:
      return format_list(python_parser::as<python_parser::List>(expr), f);
    case ExprKind::Dict:
      return format_dict(python_parser::as<python_parser::Dict>(expr), f);
    case ExprKind::Set:
      return format_set(python_parser::as<python_parser::Set>(expr), f);
    case ExprKind::Slice:
      return format_slice(python_parser::as<python_parser::Slice>(expr), f);
    case ExprKind::BinOp:
      return format_binary_like(BinaryLikeKind::Binary, expr, f);
    case ExprKind::Compare:
      return format_binary_like(BinaryLikeKind::Compare, expr, f);
    case ExprKind::BoolOp:
      return format_binary_like(BinaryLikeKind::Bool, expr, f);
    case ExprKind::Call:
    case ExprKind::Attribute:
    case ExprKind::Subscript:
      // Calls, attributes and subscripts all go through the chain writer, and each starts with
      // CallChainLayout::undetermined() rather than a layout chosen here.
      return format_chain_node(expr, CallChainLayout::undetermined(), f);
    case ExprKind::Lambda:
      return format_lambda_body(python_parser::as<python_parser::Lambda>(expr), false, f);
    case ExprKind::ListComp:
    case ExprKind::SetComp:
    case ExprKind::DictComp:
    case ExprKind::Generator:
      return format_comprehension_expression(expr, f);
    case ExprKind::StringLiteral:
      return format_string_literal_parts(python_parser::as<python_parser::StringExpr>(expr), StringLiteralKind::Ordinary, f);
    case ExprKind::BytesLiteral:
    case ExprKind::FString:
    case ExprKind::TString:
      // Bytes, f-strings and t-strings take the parts form of the string writer, while plain
      // string literals above take the ordinary-literal path.
      return format_string_expression_parts(*string_expression_parts(expr), f);
    default:
      // Kinds with no layout of their own are written verbatim from the source node.
      return format_verbatim_node(python_parser::ref(expr), f);
  }
}

}  // namespace

namespace {

// Works outward from the node's tokens. Each round skips comments and non-logical newlines on both
// sides, and when a "(" sits right before and a ")" right after, it records that pair and steps
// past it. For ((x)) the first round records the inner pair, the second the outer pair, and the
// third stops, so the outer range is returned. The result is nullopt without a token list or when
// the first round finds no pair.
std::optional<ByteRange> outermost_parentheses(const PythonFormatContext& ctx, ByteRange node) {
  if (ctx.tokens == nullptr) return std::nullopt;
  const std::vector<python_parser::Token>& tokens = ctx.tokens->tokens;
  auto skippable = [](TokenKind k) { return k == TokenKind::Comment || k == TokenKind::NonLogicalNewline; };
  // index_at(node.end) is then advanced past every token that starts before the node's end, which
  // leaves after on the first token at or beyond it.
  size_t after = ctx.tokens->index_at(node.end);
  while (after < tokens.size() && tokens[after].range.start < node.end) ++after;
  size_t before = ctx.tokens->index_at(node.start);  // the node's first token
  std::optional<ByteRange> found;
  while (true) {
    while (after < tokens.size() && skippable(tokens[after].kind)) ++after;
    size_t b = before;
    while (b > 0 && skippable(tokens[b - 1].kind)) --b;
    // The walk ends at either end of the token list, or as soon as either neighbour is not the
    // matching bracket.
    if (after >= tokens.size() || b == 0 || tokens[after].kind != TokenKind::RParen ||
        tokens[b - 1].kind != TokenKind::LParen) {
      break;
    }
    found = ByteRange{tokens[b - 1].range.start, tokens[after].range.end};
    // Stepping past the recorded pair lets the next round test the pair that encloses it.
    before = b - 1;
    ++after;
  }
  return found;
}

}  // namespace

std::optional<ByteRange> outermost_source_parentheses(const PythonFormatContext& ctx, const python_parser::Expr* expr) {
  return outermost_parentheses(ctx, expr->range);
}

// Counts the leading comments that start before the outermost "(" and the trailing ones that start
// before its ")" ends. It returns the first as a prefix of leading and everything after the second
// count as a suffix of trailing, which relies on both spans being in source order. For example,
// with leading [a before "(", b after "("], lead is 1 and only a stays outside.
CommentsOutside comments_outside_parentheses(const PythonFormatContext& ctx, ByteRange node, CommentSpan leading,
                                             CommentSpan trailing) {
  std::optional<ByteRange> parens = outermost_parentheses(ctx, node);
  // Without source parentheses nothing is kept outside, and both spans come back empty.
  if (!parens) return {};
  size_t lead = 0;
  while (lead < leading.size() && leading[lead].range.start < parens->start) ++lead;
  size_t trail = 0;
  while (trail < trailing.size() && trailing[trail].range.start < parens->end) ++trail;
  return {leading.first(lead), trailing.subspan(trail)};
}

bool was_parenthesized_in_source(const PythonFormatContext& ctx, const python_parser::Expr* expr) {
  return python_parser::is_parenthesized_range(ctx.comment_ranges.parenthesized, expr->range);
}

// as<BinOp> yields null for any other kind, so only a binary ** counts.
bool is_power_under_unary(const python_parser::Expr* operand) {
  const auto* power = python_parser::as<python_parser::BinOp>(operand);
  return power != nullptr && power->op == python_parser::Operator::Pow;
}

bool is_huggable(const python_parser::Expr* expr) {
  while (const auto* starred = python_parser::as<python_parser::Starred>(expr)) expr = starred->value;
  switch (expr->kind) {
    case ExprKind::Dict: case ExprKind::Set: case ExprKind::List: case ExprKind::Tuple:
    case ExprKind::ListComp: case ExprKind::SetComp: case ExprKind::DictComp:
      return true;
    default:
      return false;
  }
}

FormatResult format_in_parentheses(const ParenthesizedContent& p, Formatter& f) {
  // The scope sets the nesting level to Parentheses for everything written inside and restores the
  // outer level when it ends. Nested writers such as group_in_parentheses_only read this level to
  // emit real groups and line breaks.
  ScopedContext scope(f);
  const NestingLevel outer = scope.saved_nesting();
  scope.context().nesting_level.kind = NestingKind::Parentheses;
  NUVRA_TRY_VOID(write_static(p.open, f));
  // The fits-expanded wrapper is added only when the outer level is an expression that carries a
  // group, and its condition is that group laid out flat.
  const bool fits_expanded = outer.kind == NestingKind::Expression && outer.group.is_present();
  if (fits_expanded) {
    NUVRA_TRY_VOID(f.write_element(
        FormatElement::start_fits_expanded(fexo_formatter::Condition{outer.group, fexo_formatter::LayoutMode::Flat}, false)));
  }
  auto soft_block = [&](Formatter& out) { return fexo_formatter::write_block_indent(out, p.content, fexo_formatter::BlockIndentMode::Soft); };
  bool has_dangling = false;
  // Dangling comments that an earlier writer has already formatted are ignored. If all of them are
  // done, the code takes the same path as when there are none.
  for (const SourceComment& c : p.dangling) has_dangling = has_dangling || !c.formatted;
  // Unformatted dangling comments are written straight after the opening token, inside the group
  // and before the indented block, so they stay on the opening line. Each one is marked so that no
  // later writer emits it again.
  if (has_dangling) {
    NUVRA_TRY_VOID(f.write_element(FormatElement::start_group()));
    for (const SourceComment& c : p.dangling) {
      if (c.formatted) continue;
      NUVRA_TRY_VOID(format_end_of_line_comment(c, f));
      c.mark_formatted();
    }
    NUVRA_TRY_VOID(soft_block(f));
    NUVRA_TRY_VOID(f.write_element(FormatElement::end(fexo_formatter::TagKind::Group)));
  } else if (p.hug) {
    NUVRA_TRY_VOID(p.content(f));
  } else {
    // Otherwise the content sits in a group with a soft block indent: it is on the same line when
    // the group fits and on its own indented lines when the group breaks.
    NUVRA_TRY_VOID(f.write_element(FormatElement::start_group()));
    NUVRA_TRY_VOID(soft_block(f));
    NUVRA_TRY_VOID(f.write_element(FormatElement::end(fexo_formatter::TagKind::Group)));
  }
  // The fits-expanded section must close before the closing token, mirroring the order in which it
  // was opened.
  if (fits_expanded) NUVRA_TRY_VOID(f.write_element(FormatElement::end(fexo_formatter::TagKind::FitsExpanded)));
  return write_static(p.close, f);
}

FormatResult format_expression_fields(CommentSpan leading, const python_parser::Expr* expr, CommentSpan trailing, Formatter& f) {
  NUVRA_TRY_VOID(format_leading_comments(leading, f));
  NUVRA_TRY_VOID(format_fields(expr, f));
  return format_trailing_comments(trailing, f);
}

FormatResult format_expression_kind(const python_parser::Expr* expr, Formatter& f) {
  LeadingDanglingTrailing comments = comments_of(f).leading_dangling_trailing(python_parser::ref(expr));
  // Fast path: with no leading or trailing comments there is nothing to write around the fields.
  if (comments.leading.empty() && comments.trailing.empty()) return format_fields(expr, f);
  return format_expression_fields(comments.leading, expr, comments.trailing, f);
}

namespace {

// format_expression with parentheses, kept out of line: format_expression is on the path
// of every level of nesting, so its frame holds only what the bare form needs.
[[gnu::noinline]] FormatResult format_parenthesized_expression(const python_parser::Expr* expr, Formatter& f) {
  PythonFormatContext& ctx = context_of(f);
  LeadingDanglingTrailing comments = ctx.comments->leading_dangling_trailing(python_parser::ref(expr));
  // Without leading or trailing comments the expression is written as plain parentheses with no
  // dangling comments. It hugs only in preview mode and only for bracketed displays and
  // comprehensions.
  if (comments.leading.empty() && comments.trailing.empty()) {
    auto content = [&](Formatter& out) { return format_expression_kind(expr, out); };
    return format_in_parentheses({"(", {}, content, ")", ctx.options.preview && is_huggable(expr)}, f);
  }
  // With comments, the own-parentheses path decides which comments stay outside the parentheses
  // and which go inside.
  return format_in_own_parentheses(expr, {}, f);
}

}  // namespace

FormatResult format_in_own_parentheses(const python_parser::Expr* expr, CommentSpan after_open, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  LeadingDanglingTrailing comments = ctx.comments->leading_dangling_trailing(python_parser::ref(expr));
  // Comments before the outermost "(" stay outside, as do trailing comments after its ")".
  const auto [outer_leading, outer_trailing] = comments_outside_parentheses(ctx, expr->range, comments.leading, comments.trailing);
  // The inner leading comments are those after the outer prefix, and the inner trailing comments
  // are those before the outer suffix.
  CommentSpan inner_leading = comments.leading.subspan(outer_leading.size());
  CommentSpan inner_trailing = comments.trailing.first(comments.trailing.size() - outer_trailing.size());
  CommentSpan dangling = after_open;
  // When the caller passes no after_open comments and the first inner leading comment is an
  // end-of-line one, that comment becomes the dangling comment on the "(" line and is removed from
  // the inner leading span.
  if (dangling.empty() && !inner_leading.empty() && !inner_leading.front().is_own_line()) {
    dangling = inner_leading.first(1);
    inner_leading = inner_leading.subspan(1);
  } else {
    // In this branch the full leading span is passed inward. This works only because
    // format_leading_comments below runs first and marks the outer ones, so the order of these
    // calls must be kept.
    inner_leading = comments.leading;  // the outer ones are marked by then and skipped
  }
  // The order is outer leading comments, then the parenthesized content, then the outer trailing
  // comments.
  NUVRA_TRY_VOID(format_leading_comments(outer_leading, f));
  auto content = [&](Formatter& out) { return format_expression_fields(inner_leading, expr, inner_trailing, out); };
  NUVRA_TRY_VOID(format_in_parentheses({"(", dangling, content, ")", false}, f));
  return format_trailing_comments(outer_trailing, f);
}

namespace {

// The bare form of an expression that a statement holds: the nesting level becomes an
// expression's for it.
[[gnu::noinline]] FormatResult format_statement_expression(const python_parser::Expr* expr, Formatter& f) {
  ScopedContext scope(f);
  NestingLevel& level = scope.context().nesting_level;
  // The level becomes an expression one with an empty group id, keeping top_level_position.
  // Writers below therefore find no enclosing group to make their breaks conditional on, and the
  // scope restores the statement's level afterwards.
  level = NestingLevel{NestingKind::Expression, level.top_level_position, fexo_formatter::GroupId{}};
  return format_expression_kind(expr, f);
}

}  // namespace

FormatResult format_expression(const python_parser::Expr* expr, Parentheses mode, Formatter& f) {
  if (mode == Parentheses::Preserve) {
    // Preserve is resolved here into Always or Never, depending on whether the source parentheses
    // enclose the expression.
    mode = was_parenthesized_in_source(context_of(f), expr) ? Parentheses::Always : Parentheses::Never;
  }
  if (mode != Parentheses::Never) return format_parenthesized_expression(expr, f);
  // Below a statement the level stays as it is, and whatever the formatting below changes
  // it restores itself: no scope to keep here, on a path every level of nesting takes.
  const NestingKind kind = context_of(f).nesting_level.kind;
  // Only top-level and compound-statement levels are replaced by an expression level; at every
  // other level the expression is written at the level it already has.
  if (kind == NestingKind::TopLevel || kind == NestingKind::CompoundStatement) return format_statement_expression(expr, f);
  return format_expression_kind(expr, f);
}

}  // namespace nuvra::fexo_python
