// with statements: the choice between the item list's layouts (parentheses always, only
// when breaking, none) and each item with its own comments.
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/expression/expr_tuple.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_formatter/expression/precedence.h"
#include "fexo_python_formatter/statement/clause.h"
#include "fexo_python_trivia/tokenizer.h"
#include "util/internal_error.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::LineKind;
using python_parser::NodeKind;

NodeRef item_ref(const python_parser::WithItem* item) { return NodeRef{NodeKind::WithItem, item}; }

bool target_before_39(const PythonFormatOptions& o) {
  return o.target_major < 3 || (o.target_major == 3 && o.target_minor < 9);
}

// The next token past blanks, comments, continuations and line breaks, also passing
// closing parentheses when asked.
SimpleToken next_token_skipping(TriviaTokenizer& t, bool closing_parentheses) {
  for (;;) {
    SimpleToken tok = t.next_token();
    if (!tok) return tok;
    if (is_trivia(tok.kind)) continue;
    if (closing_parentheses && tok.kind == TriviaTokenKind::RParen) continue;
    return tok;
  }
}

FormatResult format_joined(const python_parser::With* stmt, Formatter& f) {
  const bool single = stmt->items.size() == 1;
  for (size_t i = 0; i < stmt->items.size(); ++i) {
    if (i > 0) {
      NUVRA_TRY_VOID(write_static(",", f));
      NUVRA_TRY_VOID(space(f));
    }
    NUVRA_TRY_VOID(format_with_item(&stmt->items[i], WithItemMode::Joined, single, f));
  }
  return {};
}

// Whether the items stand in parentheses of their own in the source: a token between
// "with" and the first item.
Result<bool, LayoutError> items_parenthesized_in_source(const python_parser::With* stmt, std::string_view source) {
  TriviaTokenizer t(source, ByteRange{stmt->range.start, stmt->items.front().range.start});
  SimpleToken tok;
  do {
    tok = next_token_skipping(t, false);
  } while (tok && tok.kind == TriviaTokenKind::Async);
  if (!tok) return unexpected(LayoutError::syntax_error("Expected a with keyword, didn't find any token"));
  return static_cast<bool>(next_token_skipping(t, false));
}

// A tuple written as the only item, without a target, needs parentheses around it: alone,
// its own would read as the statement's item list, `with (x, y):` being two items.
bool tuple_reads_as_item_list(const python_parser::WithItem* item) {
  return item->optional_vars == nullptr && item->context_expr->kind == python_parser::ExprKind::Tuple;
}

// Comments between the context expression and "as" go inside parentheses around the
// context expression, where the line breaks before ")": outside them they would print
// after the target, or after the header's colon.
bool comments_before_as(const python_parser::WithItem* item, const CommentMap& comments) {
  return item->optional_vars != nullptr && !comments.trailing(python_parser::ref(item->context_expr)).empty();
}

// Comments after "as" put the target in parentheses, as a line break after "as" needs
// them: the item's dangling comments after "(", the target's own leading ones before it.
bool comments_after_as(const python_parser::WithItem* item, const CommentMap& comments) {
  return item->optional_vars != nullptr &&
         (!comments.dangling(item_ref(item)).empty() || !comments.leading(python_parser::ref(item->optional_vars)).empty());
}

// The item's context expression as the mode says.
FormatResult format_context_expression(const python_parser::WithItem* item, WithItemMode mode, bool single, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  const NodeRef node = item_ref(item);
  const python_parser::Expr* context = item->context_expr;
  if (comments_before_as(item, *ctx.comments)) {
    auto inner = [&](Formatter& out) { return format_expression(context, Parentheses::Never, out); };
    return format_in_parentheses(ParenthesizedContent{"(", {}, inner, ")"}, f);
  }
  const bool source_parentheses = was_parenthesized_in_source(ctx, context);
  switch (mode) {
    case WithItemMode::ParenthesizedContext:
      // Comments after "as" break the header: the context expression keeps its parentheses,
      // as without them the next run would choose the items' layout afresh.
      if (comments_after_as(item, *ctx.comments)) return format_expression(context, Parentheses::Always, f);
      return format_with_optional_parentheses(node, context, ParenthesizeMode::BestFitWhenBreaking, f);
    case WithItemMode::SingleWithoutTarget:
      return format_with_optional_parentheses(node, context, ParenthesizeMode::BestFitWhenBreaking, f);
    case WithItemMode::Joined:
      return format_with_optional_parentheses(
          node, context,
          single || source_parentheses ? ParenthesizeMode::BestFitWhenBreaking : ParenthesizeMode::OnlyIfRequired, f);
    case WithItemMode::InParentheses:
      if (source_parentheses && (item->optional_vars != nullptr || !single)) {
        return format_with_optional_parentheses(node, context, ParenthesizeMode::WhenBreakingNested, f);
      }
      return format_expression(context, Parentheses::Never, f);
  }
  return {};
}

}  // namespace

FormatResult format_with_item(const python_parser::WithItem* item, WithItemMode mode, bool single, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  NodeRef node = item_ref(item);
  LeadingDanglingTrailing comments = ctx.comments->leading_dangling_trailing(node);
  NUVRA_TRY_VOID(format_leading_comments(comments.leading, f));
  NUVRA_TRY_VOID(format_context_expression(item, mode, single, f));
  if (item->optional_vars != nullptr) {
    NUVRA_TRY_VOID(space(f));
    NUVRA_TRY_VOID(write_static("as", f));
    NUVRA_TRY_VOID(space(f));
    if (comments_after_as(item, *ctx.comments)) {
      auto target = [&](Formatter& out) { return format_expression(item->optional_vars, Parentheses::Never, out); };
      NUVRA_TRY_VOID(format_in_parentheses(ParenthesizedContent{"(", comments.dangling, target, ")"}, f));
    } else {
      NUVRA_TRY_VOID(format_expression(item->optional_vars, Parentheses::Preserve, f));
    }
  }
  return format_trailing_comments(comments.trailing, f);
}

FormatResult format_with_item_list(const python_parser::With* stmt, Formatter& f) {
  if (stmt->body.empty()) internal_failure("a with statement has no body");
  const bool single = stmt->items.size() == 1;
  CommaSeparatedState state;
  state.sequence_end = stmt->body.front()->range.start;
  for (size_t i = 0; i < stmt->items.size() && state.result; ++i) {
    if (i > 0) {
      state.result = write_static(",", f);
      if (state.result) state.result = f.write_element(FormatElement::line(LineKind::SpaceOrBreak));
      if (!state.result) break;
    }
    state.result = format_with_item(&stmt->items[i], WithItemMode::InParentheses, single, f);
    state.entries = i == 0 ? EntryCount::One : EntryCount::Many;
    state.last_end = stmt->items[i].range.end;
  }
  return finish_comma_separated(state, f);
}

FormatResult format_with_items(const python_parser::With* stmt, CommentSpan open_parenthesis_comments, Formatter& f) {
  if (stmt->is_async) {
    NUVRA_TRY_VOID(write_static("async", f));
    NUVRA_TRY_VOID(space(f));
  }
  NUVRA_TRY_VOID(write_static("with", f));
  NUVRA_TRY_VOID(space(f));
  auto list = [&](Formatter& out) { return format_with_item_list(stmt, out); };
  auto expand_if_needed = [&]() { return wrap_parenthesized_group(list, true, f); };
  if (!open_parenthesis_comments.empty()) {
    return format_in_parentheses(ParenthesizedContent{"(", open_parenthesis_comments, list, ")"}, f);
  }
  const PythonFormatContext& ctx = context_of(f);
  const size_t count = stmt->items.size();
  if (count > 0) {
    if (ctx.options.trailing_comma_mode == 0) {
      TriviaTokenizer t(ctx.source, ByteRange{stmt->items.back().range.end, stmt->range.end});
      SimpleToken tok = next_token_skipping(t, true);
      if (tok && tok.kind == TriviaTokenKind::Comma) return expand_if_needed();
    }
    if (count == 1) {
      const python_parser::WithItem* item = &stmt->items.front();
      LeadingDanglingTrailing c = ctx.comments->leading_dangling_trailing(item_ref(item));
      if (!c.leading.empty() || !c.trailing.empty() || tuple_reads_as_item_list(item)) {
        return format_in_parentheses(ParenthesizedContent{"(", {}, list, ")"}, f);
      }
      if (was_parenthesized_in_source(ctx, item->context_expr) || comments_before_as(item, *ctx.comments)) {
        return format_with_item(item, WithItemMode::ParenthesizedContext, true, f);
      }
    }
  }
  if (target_before_39(ctx.options)) {
    if (count < 2) return format_joined(stmt, f);
    NUVRA_TRY(bool parenthesized, items_parenthesized_in_source(stmt, ctx.source));
    if (!parenthesized) return format_joined(stmt, f);
  }
  if (count == 1) {
    const python_parser::WithItem* item = &stmt->items.front();
    if (item->optional_vars == nullptr) return format_with_item(item, WithItemMode::SingleWithoutTarget, true, f);
    if (can_omit_optional_parentheses(item->context_expr, ctx)) {
      auto one = [&](Formatter& out) { return format_with_item(item, WithItemMode::InParentheses, true, out); };
      return parenthesize_if_group_breaks(one, f);
    }
  }
  return expand_if_needed();
}

FormatResult format_with_statement(const python_parser::With* stmt, Formatter& f) {
  NodeRef node = python_parser::ref(stmt);
  CommentSpan dangling = comments_of(f).dangling(node);
  size_t n = 0;
  if (!stmt->items.empty()) {
    while (n < dangling.size() && dangling[n].range.start < stmt->items.front().range.start) ++n;
  }
  CommentSpan open = dangling.first(n);
  auto header = [&](Formatter& out) { return format_with_items(stmt, open, out); };
  Clause clause{ClauseKind::With, node, std::nullopt, header, dangling.subspan(n), stmt->body, SuiteKind::Last};
  return format_clause_with_body(clause, f);
}

}  // namespace nuvra::fexo_python
