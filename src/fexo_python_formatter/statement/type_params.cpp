// Type parameter lists: see type_params.h.
#include "fexo_python_formatter/statement/type_params.h"

#include <optional>

#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/expression/expr_tuple.h"
#include "fexo_python_formatter/expression/expression.h"
#include "util/internal_error.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;

// A bound or default after its ":" or "=". Leading comments outside the value's own
// parentheses put it on the next line; end-of-line ones among them stay on the line of the
// separator, two spaces off, as they stood ("T:  # c\n  int").
FormatResult write_value(const python_parser::Expr* value, Formatter& f) {
  // Separator and value are written in one of two ways: on one line after a space, or broken onto
  // the next line after the comments that belong on the separator's line.
  const PythonFormatContext& ctx = context_of(f);
  CommentSpan leading = ctx.comments->leading(python_parser::ref(value));
  std::optional<ByteRange> parentheses = outermost_source_parentheses(ctx, value);
  // A first leading comment that lies inside the value's outermost source parentheses is left for
  // the expression to write, so the value stays on the separator's line.
  if (leading.empty() || (parentheses && leading.front().range.start > parentheses->start)) {
    NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
    return format_expression(value, Parentheses::Preserve, f);
  }
  for (const SourceComment& c : leading) {
    // The loop stops at the first own-line comment, or at the first comment inside the
    // parentheses; those remain for format_expression.
    if (c.is_own_line() || (parentheses && c.range.start > parentheses->start)) break;
    NUVRA_TRY_VOID(format_end_of_line_comment(c, f));
    // Marked as formatted so that the value's leading comments do not print it a second time.
    c.mark_formatted();
  }
  NUVRA_TRY_VOID(f.write_element(FormatElement::line(fexo_formatter::LineKind::AlwaysBreak)));
  return format_expression(value, Parentheses::Preserve, f);
}

// An absent default writes nothing; otherwise " =" is written, and write_value adds the space or
// break after it.
FormatResult write_default(const python_parser::Expr* value, Formatter& f) {
  if (value == nullptr) return {};
  NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  NUVRA_TRY_VOID(write_static("=", f));
  return write_value(value, f);
}

// A TypeVar is written as name, then ":" and its bound, then its default; a TypeVarTuple gets "*"
// and a ParamSpec "**" before the name. Any other kind fails ensure.
FormatResult format_type_parameter(const python_parser::TypeParam* param, Formatter& f) {
  if (const auto* v = python_parser::as<python_parser::TypeVar>(param)) {
    NUVRA_TRY_VOID(format_identifier(v->name.range, f));
    if (v->bound != nullptr) {
      NUVRA_TRY_VOID(write_static(":", f));
      NUVRA_TRY_VOID(write_value(v->bound, f));
    }
    return write_default(v->default_value, f);
  }
  if (const auto* v = python_parser::as<python_parser::TypeVarTuple>(param)) {
    NUVRA_TRY_VOID(write_static("*", f));
    NUVRA_TRY_VOID(format_identifier(v->name.range, f));
    return write_default(v->default_value, f);
  }
  const auto* v = python_parser::as<python_parser::ParamSpec>(param);
  ensure(v != nullptr, "unknown type parameter kind");
  NUVRA_TRY_VOID(write_static("**", f));
  NUVRA_TRY_VOID(format_identifier(v->name.range, f));
  return write_default(v->default_value, f);
}

}  // namespace

// The list's leading comments go before "[", its dangling comments right after "[", and its
// trailing ones after "]".
FormatResult format_type_parameter_list(const python_parser::TypeParams& list, Formatter& f) {
  const CommentMap& map = comments_of(f);
  LeadingDanglingTrailing comments = map.leading_dangling_trailing(NodeRef{NodeKind::TypeParams, &list});
  NUVRA_TRY_VOID(format_leading_comments(comments.leading, f));
  // Each parameter sits between its own leading and trailing comments, and entries are split by
  // "," and a space-or-break line. The loop stops at the first failed write, and
  // finish_comma_separated receives that result.
  auto entries = [&](Formatter& out) -> FormatResult {
    CommaSeparatedState state;
    state.sequence_end = list.range.end;
    for (size_t i = 0; i < list.type_params.size() && state.result; ++i) {
      const python_parser::TypeParam* param = list.type_params[i];
      if (i > 0) {
        state.result = write_static(",", out);
        if (state.result) state.result = out.write_element(FormatElement::line(fexo_formatter::LineKind::SpaceOrBreak));
        if (!state.result) break;
      }
      LeadingDanglingTrailing own = map.leading_dangling_trailing(python_parser::ref(param));
      state.result = format_leading_comments(own.leading, out);
      if (state.result) state.result = format_type_parameter(param, out);
      if (state.result) state.result = format_trailing_comments(own.trailing, out);
      // After the first parameter the count is One and afterwards Many; an empty list keeps the
      // state's default count.
      state.entries = i == 0 ? EntryCount::One : EntryCount::Many;
      state.last_end = param->range.end;
    }
    return finish_comma_separated(state, out);
  };
  NUVRA_TRY_VOID(format_in_parentheses(ParenthesizedContent{"[", comments.dangling, entries, "]"}, f));
  return format_trailing_comments(comments.trailing, f);
}

}  // namespace nuvra::fexo_python
