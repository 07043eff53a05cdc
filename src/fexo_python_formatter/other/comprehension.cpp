// Comprehension clauses and the comprehension node formatters.
#include "fexo_python_formatter/other/comprehension.h"

#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/expression/expr_tuple.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_trivia/tokenizer.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::LineKind;
using python_parser::Expr;

// This is a space when the enclosing group fits and a line break when it expands.
FormatResult soft_line(Formatter& f) { return write(FormatElement::line(LineKind::SpaceOrBreak), f); }

FormatResult write_comprehension_spacer(const Expr* e, bool check_parentheses, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  // Comments inside the parentheses follow the "("; those before it start a line.
  if (check_parentheses && was_parenthesized_in_source(ctx, e) && !has_unprotected_leading_comments(e, ctx)) {
    return write(FormatElement::space(), f);
  }
  // Leading comments outside any parentheses need a soft line, so that they can start a line of
  // their own.
  if (!ctx.comments->leading(python_parser::ref(e)).empty()) return soft_line(f);
  return write(FormatElement::space(), f);
}

// rest holds the clause's dangling comments after "in"'s operand. Each condition takes those that
// start before it. A leading run of own-line comments goes before "if", and the remaining taken
// ones are written after "if" as trailing comments. For "if  # c\n x", taken is 1 and own is 0, so
// "# c" follows "if". Comments after the start of the last condition are not written here.
FormatResult format_comprehension_ifs(CommentSpan rest, std::span<Expr* const> conditions, Formatter& f) {
  for (size_t i = 0; i < conditions.size(); ++i) {
    const Expr* x = conditions[i];
    if (i > 0) NUVRA_TRY_VOID(soft_line(f));
    size_t taken = 0;
    while (taken < rest.size() && rest[taken].range.start < x->range.start) ++taken;
    size_t own = 0;
    while (own < taken && rest[own].is_own_line()) ++own;
    NUVRA_TRY_VOID(format_leading_comments(rest.first(own), f));
    NUVRA_TRY_VOID(write(FormatElement::static_text("if"), f));
    NUVRA_TRY_VOID(format_trailing_comments(rest.subspan(own, taken - own), f));
    NUVRA_TRY_VOID(write_comprehension_spacer(x, true, f));
    NUVRA_TRY_VOID(format_expression(x, Parentheses::Preserve, f));
    rest = rest.subspan(taken);
  }
  return {};
}

// Clauses are separated by soft lines, so they stay on one line or each starts a new line.
FormatResult format_clauses(std::span<python_parser::Comprehension* const> clauses, Formatter& f) {
  for (size_t i = 0; i < clauses.size(); ++i) {
    if (i > 0) NUVRA_TRY_VOID(soft_line(f));
    NUVRA_TRY_VOID(format_comprehension(*clauses[i], f));
  }
  return {};
}

struct Parts {
  std::string_view open, close;
  // This is used only by format_bracketed, to split the dict comprehension's dangling comments at
  // the key.
  const Expr* element;  // the key of a dict comprehension, or its unpacked value
  std::span<python_parser::Comprehension* const> clauses;
};

// Any expression that is not a list, set or generator comprehension is read as a DictComp. Callers
// therefore pass only comprehension kinds.
Parts parts_of(const Expr* e) {
  if (const auto* l = python_parser::as<python_parser::ListComp>(e)) return {"[", "]", l->elt, l->generators};
  if (const auto* s = python_parser::as<python_parser::SetComp>(e)) return {"{", "}", s->elt, s->generators};
  if (const auto* g = python_parser::as<python_parser::Generator>(e)) return {"(", ")", g->elt, g->generators};
  const auto* d = python_parser::as<python_parser::DictComp>(e);
  // A null key means the element is written as "**value"; the value then stands in as the split
  // point.
  return {"{", "}", d->key != nullptr ? d->key : d->value, d->generators};
}

FormatResult format_dict_comprehension_content(const python_parser::DictComp* d, CommentSpan colon_comments, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  if (d->key != nullptr) {
    // The key has a group of its own, so a break inside it does not expand the whole
    // comprehension.
    NUVRA_TRY_VOID(write(FormatElement::start_group(), f));
    NUVRA_TRY_VOID(format_expression(d->key, Parentheses::Preserve, f));
    NUVRA_TRY_VOID(write(FormatElement::end(fexo_formatter::TagKind::Group), f));
    NUVRA_TRY_VOID(write(FormatElement::static_text(":"), f));
    bool any = false;
    // colon_comments holds the dangling comments from the key onward. If any of them is still
    // unformatted, they replace the single space after ":".
    for (const SourceComment& c : colon_comments) any = any || !c.formatted;
    NUVRA_TRY_VOID(any ? format_dangling_comments(colon_comments, f) : write(FormatElement::space(), f));
  } else {
    NUVRA_TRY_VOID(write(FormatElement::static_text("**"), f));
    CommentSpan leading = ctx.comments->leading(python_parser::ref(d->value));
    if (!leading.empty()) {
      // After "**", an own-line leading comment of the value forces a line break. An end-of-line
      // one gets two spaces.
      if (leading.front().is_own_line()) {
        NUVRA_TRY_VOID(write(FormatElement::line(LineKind::AlwaysBreak), f));
      } else {
        NUVRA_TRY_VOID(write(FormatElement::space(), f));
        NUVRA_TRY_VOID(write(FormatElement::space(), f));
      }
    }
  }
  NUVRA_TRY_VOID(format_expression(d->value, Parentheses::Preserve, f));
  // A soft line separates the value from the first clause, as the element is separated in the
  // other kinds.
  NUVRA_TRY_VOID(soft_line(f));
  return format_clauses(d->generators, f);
}

// The element and the clauses in one group: both break together inside the brackets.
FormatResult format_content(const Expr* e, const Parts& p, CommentSpan rest, Formatter& f) {
  NUVRA_TRY_VOID(write(FormatElement::start_group(), f));
  if (const auto* d = python_parser::as<python_parser::DictComp>(e)) {
    NUVRA_TRY_VOID(format_dict_comprehension_content(d, rest, f));
  } else {
    NUVRA_TRY_VOID(format_expression(p.element, Parentheses::Preserve, f));
    NUVRA_TRY_VOID(soft_line(f));
    NUVRA_TRY_VOID(format_clauses(p.clauses, f));
  }
  return write(FormatElement::end(fexo_formatter::TagKind::Group), f);
}

FormatResult format_bracketed(const Expr* e, Formatter& f) {
  const Parts p = parts_of(e);
  CommentSpan dangling = comments_of(f).dangling(python_parser::ref(e));
  CommentSpan at_open = dangling, rest;
  // For a dict comprehension, comments that end at or before the key go after the open bracket.
  // The rest are written later around ":". For {  # a\n k:  # b\n v for ...}, "# a" is at_open and
  // "# b" is rest; every other kind keeps all dangling comments at the open bracket.
  if (e->kind == python_parser::ExprKind::DictComp) {
    size_t n = 0;
    while (n < dangling.size() && dangling[n].range.end <= p.element->range.start) ++n;
    at_open = dangling.first(n);
    rest = dangling.subspan(n);
  }
  auto content = [&](Formatter& out) { return format_content(e, p, rest, out); };
  return format_in_parentheses({p.open, at_open, content, p.close, false}, f);
}

}  // namespace

FormatResult format_comprehension(const python_parser::Comprehension& c, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  // The clause's dangling comments are split by position into four ordered runs. These are: before
  // the target, between the target and "in", between "in" and the iterable, and the rest for the
  // conditions.
  LeadingDanglingTrailing own = ctx.comments->leading_dangling_trailing(NodeRef{NodeKind::Comprehension, &c});
  NUVRA_TRY_VOID(format_leading_comments(own.leading, f));
  if (c.is_async) {
    NUVRA_TRY_VOID(write(FormatElement::static_text("async"), f));
    NUVRA_TRY_VOID(write(FormatElement::space(), f));
  }
  CommentSpan d = own.dangling;
  size_t before_target = 0;
  while (before_target < d.size() && d[before_target].range.end <= c.target->range.start) ++before_target;
  // The first token after the target, with closing parentheses skipped, is "in". This also holds
  // for a parenthesized target such as "for (x) in y".
  SimpleToken in = first_token_skipping_closing_parens(ByteRange{c.target->range.end, c.iter->range.start}, ctx.source);
  size_t before_in = before_target;
  while (before_in < d.size() && d[before_in].range.end <= in.range.start) ++before_in;
  size_t after_in = before_in;
  while (after_in < d.size() && d[after_in].range.start < c.iter->range.start) ++after_in;

  NUVRA_TRY_VOID(write(FormatElement::static_text("for"), f));
  NUVRA_TRY_VOID(format_trailing_comments(d.first(before_target), f));
  const bool tuple = c.target->kind == python_parser::ExprKind::Tuple;
  // A tuple target passes false, so its leading comments alone decide between a space and a soft
  // line.
  NUVRA_TRY_VOID(write_comprehension_spacer(c.target, !tuple, f));
  // A tuple target stays on one line, with no parentheses or trailing comma of its own.
  if (tuple) {
    NUVRA_TRY_VOID(format_tuple_with_comments(python_parser::as<python_parser::Tuple>(c.target), TupleMode::NeverBreak, f));
  } else {
    NUVRA_TRY_VOID(format_expression(c.target, Parentheses::Preserve, f));
  }
  CommentSpan group_in = d.subspan(before_target, before_in - before_target);
  // Comments before "in" need a soft line so that they can be written as leading comments of "in".
  // Otherwise a plain space is used.
  NUVRA_TRY_VOID(group_in.empty() ? write(FormatElement::space(), f) : soft_line(f));
  NUVRA_TRY_VOID(format_leading_comments(group_in, f));
  NUVRA_TRY_VOID(write(FormatElement::static_text("in"), f));
  NUVRA_TRY_VOID(format_trailing_comments(d.subspan(before_in, after_in - before_in), f));
  NUVRA_TRY_VOID(write_comprehension_spacer(c.iter, true, f));
  NUVRA_TRY_VOID(format_expression(c.iter, Parentheses::Preserve, f));
  if (!c.ifs.empty()) {
    NUVRA_TRY_VOID(soft_line(f));
    NUVRA_TRY_VOID(format_comprehension_ifs(d.subspan(after_in), c.ifs, f));
  }
  return format_trailing_comments(own.trailing, f);
}

FormatResult format_comprehension_expression(const Expr* e, Formatter& f) { return format_bracketed(e, f); }

// A bare generator without dangling comments or parentheses of its own is written without
// brackets. Only its element and clauses go in a group, and the call's parentheses enclose it. Any
// other case takes the bracketed path, where dangling comments have a place after "(".
FormatResult format_generator_with_comments(const python_parser::Generator* g, bool bare, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  LeadingDanglingTrailing c = ctx.comments->leading_dangling_trailing(python_parser::ref(g));
  NUVRA_TRY_VOID(format_leading_comments(c.leading, f));
  if (!bare || !c.dangling.empty() || g->parenthesized) {
    NUVRA_TRY_VOID(format_bracketed(g, f));
  } else {
    NUVRA_TRY_VOID(write(FormatElement::start_group(), f));
    NUVRA_TRY_VOID(format_expression(g->elt, Parentheses::Preserve, f));
    for (const python_parser::Comprehension* clause : g->generators) {
      NUVRA_TRY_VOID(soft_line(f));
      NUVRA_TRY_VOID(format_comprehension(*clause, f));
    }
    NUVRA_TRY_VOID(write(FormatElement::end(fexo_formatter::TagKind::Group), f));
  }
  return format_trailing_comments(c.trailing, f);
}

}  // namespace nuvra::fexo_python
