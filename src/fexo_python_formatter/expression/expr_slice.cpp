#include "fexo_python_formatter/expression/expr_slice.h"

#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/comments/placement.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/expression/expression.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;
using python_parser::ExprKind;

bool is_simple_part(const python_parser::Expr* expr) {
  if (expr == nullptr) return true;
  while (const auto* unary = python_parser::as<python_parser::UnaryOp>(expr)) {
    if (unary->op == python_parser::UnaryOpKind::Not) return false;
    expr = unary->operand;
  }
  switch (expr->kind) {
    case ExprKind::Name: case ExprKind::StringLiteral: case ExprKind::BytesLiteral: case ExprKind::NumberLiteral:
    case ExprKind::BooleanLiteral: case ExprKind::NoneLiteral: case ExprKind::EllipsisLiteral:
      return true;
    default:
      return false;
  }
}

// Before a part after a colon: one space in a slice that is not simple (`spaced`), unless
// leading comments separate it: an own-line one starts a new line, an end-of-line one
// stands two spaces after the colon. Only one of them, so no line ends in a space and no
// comment stands three spaces off.
FormatResult write_part_separation(const python_parser::Expr* part, bool spaced, Formatter& f) {
  CommentSpan leading = comments_of(f).leading(python_parser::ref(part));
  if (leading.empty()) return spaced ? f.write_element(FormatElement::space()) : FormatResult{};
  if (leading.front().is_own_line()) return f.write_element(FormatElement::line(fexo_formatter::LineKind::AlwaysBreak));
  NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  return f.write_element(FormatElement::space());
}

}  // namespace

FormatResult format_slice(const python_parser::Slice* slice, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  auto colons = find_slice_colons(ctx.source, *slice);
  if (!colons) return unexpected(colons.error());
  const SliceColons& at = colons.value();
  CommentSpan dangling = ctx.comments->dangling(python_parser::ref(slice));
  size_t n1 = 0;
  while (n1 < dangling.size() && dangling[n1].range.start < at.first.start) ++n1;
  size_t n2 = n1;
  if (at.second) {
    while (n2 < dangling.size() && dangling[n2].range.start < at.second->start) ++n2;
  } else {
    n2 = dangling.size();
  }
  CommentSpan d1 = dangling.first(n1), d2 = dangling.subspan(n1, n2 - n1), d3 = dangling.subspan(n2);
  const bool all_simple = is_simple_part(slice->lower) && is_simple_part(slice->upper) && is_simple_part(slice->step);
  auto space = [&f]() { return f.write_element(FormatElement::space()); };
  if (slice->lower != nullptr) {
    NUVRA_TRY_VOID(format_expression(slice->lower, Parentheses::Preserve, f));
    NUVRA_TRY_VOID(f.write_element(FormatElement::line_suffix_flush()));
  } else {
    NUVRA_TRY_VOID(format_dangling_comments(d1, f));
  }
  if (!all_simple && slice->lower != nullptr) NUVRA_TRY_VOID(space());
  NUVRA_TRY_VOID(f.write_element(FormatElement::static_text(":")));
  if (slice->upper != nullptr) {
    NUVRA_TRY_VOID(write_part_separation(slice->upper, !all_simple, f));
    NUVRA_TRY_VOID(format_expression(slice->upper, Parentheses::Preserve, f));
    // A comment in the upper part ends its line before a second colon; before the "," or
    // "]" after the slice it ends the line as after any element (a flush there put the
    // "," on a line of its own, which the next run joined back).
    if (at.second) NUVRA_TRY_VOID(f.write_element(FormatElement::line_suffix_flush()));
  } else {
    if (!d2.empty() && d2.front().is_own_line()) {
      NUVRA_TRY_VOID(f.write_element(FormatElement::line(fexo_formatter::LineKind::AlwaysBreak)));
    }
    NUVRA_TRY_VOID(format_dangling_comments(d2, f));
  }
  if (!at.second) return {};
  if (!all_simple && (slice->upper != nullptr || slice->step == nullptr)) NUVRA_TRY_VOID(space());
  NUVRA_TRY_VOID(f.write_element(FormatElement::static_text(":")));
  if (slice->step != nullptr) {
    NUVRA_TRY_VOID(write_part_separation(slice->step, !all_simple, f));
    return format_expression(slice->step, Parentheses::Preserve, f);
  }
  // As after the first colon: an end-of-line comment stays on the colon's line (after a
  // break it would print indented by its two spaces, and move on the next run).
  if (!d3.empty() && d3.front().is_own_line()) {
    NUVRA_TRY_VOID(f.write_element(FormatElement::line(fexo_formatter::LineKind::AlwaysBreak)));
  }
  return format_dangling_comments(d3, f);
}

}  // namespace nuvra::fexo_python
