// Attribute accesses, call and subscript bodies, and the fluent chain layout.
#include "fexo_python_formatter/expression/expr_attribute.h"

#include "fexo_python_formatter/expression/expr_tuple.h"

#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/expression/expr_tuple.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/other/arguments.h"
#include "fexo_python_trivia/tokenizer.h"
#include "python_parser/python_parser.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::LineKind;
using python_parser::Expr;
using python_parser::ExprKind;

// Only these three kinds continue a chain to the left through their value or function; any other
// expression ends the walk in call_chain_layout and the recursion in format_link_value.
bool is_chain_link(const Expr* e) {
  return e->kind == ExprKind::Call || e->kind == ExprKind::Attribute || e->kind == ExprKind::Subscript;
}
// Calls and subscripts are the links after which a fluent chain breaks before the next ".";
// call_chain_layout counts a run of them, such as f()[0](), as one group.
bool is_call_or_subscript(const Expr* e) { return e->kind == ExprKind::Call || e->kind == ExprKind::Subscript; }

// From a call's function or a subscript's value to the link on its left.
CallChainLayout from_call_to(const Expr* value, CallChainLayout l) {
  // Only a fluent layout that is still counting links changes, and only when the call's function
  // is an attribute, so one count is spent per call-then-dot step moving left; any other value
  // gets the layout unchanged.
  if (value->kind != ExprKind::Attribute || !l.is_fluent() || l.position != FluentPosition::LinksRemaining) return l;
  // With links 3 the next layout is LinksRemaining 2; with links 1 (or 0) it becomes FirstLink,
  // the leftmost of the counted calls.
  return l.links < 2 ? CallChainLayout::fluent(FluentPosition::FirstLink)
                     : CallChainLayout::fluent(FluentPosition::LinksRemaining, l.links - 1);
}

// From an attribute's value to the link on its left.
CallChainLayout from_attribute_to(const Expr* value, CallChainLayout l) {
  // The value to the left of the first link is itself a link; marked BeforeFirstLink, it no longer
  // matches the preview-only FirstLink break in format_attribute_rest.
  if (is_chain_link(value) && l.is_fluent() && l.position == FluentPosition::FirstLink) {
    return CallChainLayout::fluent(FluentPosition::BeforeFirstLink);
  }
  return l;
}

// A link whose own formatting, format_expression(v, Parentheses::Never), comes down to
// format_chain_node: no comments of its own, and a nesting level that format_expression
// leaves as it is. Called directly, a long chain does not repeat the frames of the
// general path for every link.
bool is_bare_link(const Expr* v, const PythonFormatContext& ctx) {
  if (!is_chain_link(v)) return false;
  const NestingKind kind = ctx.nesting_level.kind;
  // These are the nesting levels that format_expression does not leave as they are, so links there
  // take the general path.
  if (kind == NestingKind::TopLevel || kind == NestingKind::CompoundStatement) return false;
  const LeadingDanglingTrailing c = ctx.comments->leading_dangling_trailing(python_parser::ref(v));
  // Dangling comments are not checked, because format_call_rest, format_subscript_rest and
  // format_attribute_rest write them.
  return c.leading.empty() && c.trailing.empty();
}

// The function of a call or the value of a subscript, written in its place in the chain.
FormatResult format_link_value(const Expr* value, CallChainLayout layout, Formatter& f) {
  // A value the source parenthesized stays parenthesized and is not walked into, matching
  // call_chain_layout, which stops its walk at a parenthesized function or value.
  if (was_parenthesized_in_source(context_of(f), value)) return format_expression(value, Parentheses::Always, f);
  if (is_chain_link(value)) return format_chain_node_with_comments(value, from_call_to(value, layout), f);
  return format_expression(value, Parentheses::Never, f);
}

// A chain recurses once per link, through the link's value; each link's own work after
// that (comments, arguments, its "." or "[...]") is kept out of line, so that the frames
// of a long chain stay small.
[[gnu::noinline]] FormatResult format_call_rest(const python_parser::Call* call, Formatter& f) {
  // The call's dangling comments go before its argument list.
  NUVRA_TRY_VOID(format_dangling_comments(comments_of(f).dangling(python_parser::ref(call)), f));
  return format_call_arguments(call->arguments, f);
}

FormatResult format_call_body(const python_parser::Call* call, CallChainLayout layout, Formatter& f) {
  NUVRA_TRY_VOID(format_link_value(call->func, layout, f));
  return format_call_rest(call, f);
}

[[gnu::noinline]] FormatResult format_subscript_rest(const python_parser::Subscript* sub, Formatter& f) {
  // A tuple index the source writes bare stays bare (`x[a, b]`, `x[a,]`).
  auto slice = [&](Formatter& out) -> FormatResult {
    const python_parser::Expr* index = sub->slice;
    const auto* tuple = python_parser::as<python_parser::Tuple>(index);
    // Any index other than a bare tuple goes through format_expression; for a bare tuple that step
    // is bypassed, so its own leading and trailing comments are written around it here.
    if (tuple == nullptr || was_parenthesized_in_source(context_of(out), index)) {
      return format_expression(index, Parentheses::Preserve, out);
    }
    LeadingDanglingTrailing comments = comments_of(out).leading_dangling_trailing(python_parser::ref(index));
    NUVRA_TRY_VOID(format_leading_comments(comments.leading, out));
    NUVRA_TRY_VOID(format_tuple(tuple, TupleMode::Subscript, out));
    return format_trailing_comments(comments.trailing, out);
  };
  // The subscript's dangling comments go to format_in_parentheses together with the brackets.
  return format_in_parentheses({"[", comments_of(f).dangling(python_parser::ref(sub)), slice, "]", false}, f);
}

FormatResult format_subscript_body(const python_parser::Subscript* sub, CallChainLayout layout, Formatter& f) {
  NUVRA_TRY_VOID(format_link_value(sub->value, layout, f));
  return format_subscript_rest(sub, f);
}

[[gnu::noinline]] FormatResult format_attribute_rest(const python_parser::Attribute* attr, CallChainLayout layout,
                                                     bool in_parentheses, Formatter& f);

FormatResult format_attribute(const python_parser::Attribute* attr, CallChainLayout layout, Formatter& f) {
  const Expr* v = attr->value;
  bool in_parentheses = false;
  // Numbers such as 1 or 1.5 and values parenthesized in the source are written in parentheses;
  // in_parentheses lets format_attribute_rest break a fluent chain before the "." that follows the
  // ")".
  if (number_needs_parentheses_before_dot(v) || was_parenthesized_in_source(context_of(f), v)) {
    in_parentheses = true;
    NUVRA_TRY_VOID(format_expression(v, Parentheses::Always, f));
  } else if (layout.is_fluent() && is_chain_link(v)) {
    NUVRA_TRY_VOID(format_chain_node_with_comments(v, from_attribute_to(v, layout), f));
  } else if (is_bare_link(v, context_of(f))) {
    NUVRA_TRY_VOID(format_chain_node(v, CallChainLayout::undetermined(), f));
  } else {
    NUVRA_TRY_VOID(format_expression(v, Parentheses::Never, f));
  }
  return format_attribute_rest(attr, layout, in_parentheses, f);
}

FormatResult format_attribute_rest(const python_parser::Attribute* attr, CallChainLayout layout, bool in_parentheses,
                                   Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  const Expr* v = attr->value;
  // An end-of-line comment after the ")" of the value keeps the dot on the next line.
  TriviaTokenizer t = TriviaTokenizer::starting_at(v->range.end, ctx.source);
  std::optional<uint32_t> last_rparen;
  for (SimpleToken tok = t.next_token(); tok; tok = t.next_token()) {
    if (is_trivia(tok.kind)) continue;
    if (tok.kind != TriviaTokenKind::RParen) break;
    last_rparen = tok.range.end;
  }
  bool hard = false;
  // Only an end-of-line trailing comment of the value that starts after those ")" forces the
  // break, as in "(a)  # note" followed by ".b".
  if (last_rparen) {
    for (const SourceComment& c : ctx.comments->trailing(python_parser::ref(v))) {
      if (!c.is_own_line() && c.range.start >= *last_rparen) hard = true;
    }
  }
  // A forced break comes first; otherwise, in a fluent chain, a break-or-nothing line goes before
  // the "." when the value was parenthesized or is a call or subscript, and for the FirstLink
  // attribute only with the preview option on.
  if (hard) {
    NUVRA_TRY_VOID(write(FormatElement::line(LineKind::AlwaysBreak), f));
  } else if (layout.is_fluent() &&
             (in_parentheses || is_call_or_subscript(v) ||
              (layout.position == FluentPosition::FirstLink && ctx.options.preview))) {
    NUVRA_TRY_VOID(write(FormatElement::line(LineKind::BreakOrNothing), f));
  }
  CommentSpan dangling = ctx.comments->dangling(python_parser::ref(attr));
  if (!dangling.empty()) {
    // The dot is found as the first token after the value's end, skipping closing parentheses;
    // dangling comments that start before it are written before ".", the rest after it.
    SimpleToken dot = first_token_skipping_closing_parens(ByteRange{v->range.end, attr->range.end}, ctx.source);
    size_t before = 0;
    while (before < dangling.size() && dangling[before].range.start < dot.range.start) ++before;
    NUVRA_TRY_VOID(format_dangling_comments(dangling.first(before), f));
    NUVRA_TRY_VOID(write(FormatElement::static_text("."), f));
    NUVRA_TRY_VOID(format_dangling_comments(dangling.subspan(before), f));
  } else {
    NUVRA_TRY_VOID(write(FormatElement::static_text("."), f));
  }
  return format_identifier(attr->attr.range, f);
}

}  // namespace

// Integers that are not hex, octal or binary, and floats.
bool number_needs_parentheses_before_dot(const Expr* value) {
  const auto* n = python_parser::as<python_parser::NumberExpr>(value);
  if (n == nullptr) return false;
  // Every float takes parentheses; number kinds other than Int and Float never do.
  if (n->number_kind == python_parser::NumberKind::Float) return true;
  if (n->number_kind != python_parser::NumberKind::Int) return false;
  std::string_view t = n->text;
  // A one-character integer or one not starting with 0 takes them, e.g. 1 or 10; with a leading 0,
  // only a second character other than b, o or x in either case does, so 0x1F stays bare while 00
  // is parenthesized.
  if (t.size() <= 1 || t[0] != '0') return true;
  return std::string_view("bBoOxX").find(t[1]) == std::string_view::npos;
}

std::pair<CallChainLayout, uint32_t> call_chain_layout(const Expr* expr, std::span<const ByteRange> parenthesized) {
  // Walks left from expr, counting attributes whose value is a call or subscript, and groups of
  // consecutive calls or subscripts at each group's leftmost member. For a.b(x).c(y).d() it sees
  // d(), .d, c(y), .c, b(x), .b, a: calls 3, attributes 2, so the layout is fluent with 3 links.
  uint32_t attributes = 0, calls = 0;
  const Expr* e = expr;
  while (true) {
    if (const auto* a = python_parser::as<python_parser::Attribute>(e)) {
      const Expr* v = a->value;
      // A parenthesized or number value ends the walk but counts as both an attribute and a call
      // group, as format_attribute_rest can break before the "." after its ")".
      if (python_parser::is_parenthesized_range(parenthesized, v->range) || number_needs_parentheses_before_dot(v)) {
        ++attributes;
        ++calls;
        break;
      }
      if (is_call_or_subscript(v)) ++attributes;
      e = v;
    } else if (is_call_or_subscript(e)) {
      const Expr* v = e->kind == ExprKind::Call ? python_parser::as<python_parser::Call>(e)->func : python_parser::as<python_parser::Subscript>(e)->value;
      // A parenthesized function or value ends the walk without counting.
      if (python_parser::is_parenthesized_range(parenthesized, v->range)) break;
      if (!is_call_or_subscript(v)) ++calls;
      e = v;
    } else {
      break;
    }
  }
  // Fewer than two such attributes, as in a.b(x).c, give a non-fluent layout.
  CallChainLayout l = attributes >= 2 ? CallChainLayout::fluent(FluentPosition::LinksRemaining, calls)
                                      : CallChainLayout::non_fluent();
  return {l, calls};
}

namespace {

// Anything that is neither a call nor an attribute is taken as a subscript; the calls in this file
// reach here only with chain links.
FormatResult format_chain_link(const Expr* expr, CallChainLayout layout, Formatter& f) {
  if (const auto* call = python_parser::as<python_parser::Call>(expr)) return format_call_body(call, layout, f);
  if (const auto* attr = python_parser::as<python_parser::Attribute>(expr)) return format_attribute(attr, layout, f);
  return format_subscript_body(python_parser::as<python_parser::Subscript>(expr), layout, f);
}

// The layout of a chain whose root this is.
[[gnu::noinline]] CallChainLayout root_chain_layout(const Expr* expr, const PythonFormatContext& ctx) {
  const NestingLevel& level = ctx.nesting_level;
  // A fluent layout is chosen only where a break is possible: directly inside parentheses, or at
  // an expression level that carries a group; elsewhere call_chain_layout is not run.
  const bool breakable = level.kind == NestingKind::Parentheses ||
                         (level.kind == NestingKind::Expression && level.group.is_present());
  return breakable ? call_chain_layout(expr, ctx.comment_ranges.parenthesized).first : CallChainLayout::non_fluent();
}

[[gnu::noinline]] FormatResult format_fluent_chain(const Expr* expr, CallChainLayout layout, Formatter& f) {
  auto body = [&](Formatter& out) { return format_chain_link(expr, layout, out); };
  // The whole chain goes into one group, so its break-or-nothing lines before the dots are laid
  // out together.
  return write_group(body, {}, false, f);
}

}  // namespace

FormatResult format_chain_node(const Expr* expr, CallChainLayout layout, Formatter& f) {
  // An undetermined layout marks a chain root; the links below it receive a determined layout, so
  // the walk runs once per root.
  if (layout.kind == CallChainLayout::Kind::Undetermined) {
    layout = root_chain_layout(expr, context_of(f));
    if (layout.is_fluent()) return format_fluent_chain(expr, layout, f);
  }
  return format_chain_link(expr, layout, f);
}

FormatResult format_chain_node_with_comments(const Expr* expr, CallChainLayout layout, Formatter& f) {
  // Used where a link is reached without format_expression, which would otherwise write these
  // comments.
  LeadingDanglingTrailing c = comments_of(f).leading_dangling_trailing(python_parser::ref(expr));
  NUVRA_TRY_VOID(format_leading_comments(c.leading, f));
  NUVRA_TRY_VOID(format_chain_node(expr, layout, f));
  return format_trailing_comments(c.trailing, f);
}

}  // namespace nuvra::fexo_python
