// Parameter lists and parameters.
#include "fexo_python_formatter/other/parameters.h"

#include <string>

#include "fexo_formatter/builders.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/comments/placement.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/expression/expr_tuple.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/other/arguments.h"
#include "fexo_python_trivia/tokenizer.h"
#include "util/internal_error.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::LineKind;
using python_parser::Parameter;
using python_parser::Parameters;
using python_parser::ParameterWithDefault;

// Each overload tags the address with its node kind, so a ParameterWithDefault and the Parameter
// inside it are separate keys in the comment map and carry separate comments.
NodeRef ref_of(const ParameterWithDefault& p) { return NodeRef{NodeKind::ParameterWithDefault, &p}; }
NodeRef ref_of(const Parameter& p) { return NodeRef{NodeKind::Parameter, &p}; }

// Skips whitespace, newlines and comments and returns the first other token, or the none token
// once the tokenizer runs out.
SimpleToken next_significant(TriviaTokenizer& t) {
  for (SimpleToken tok = t.next_token(); tok; tok = t.next_token()) {
    if (!is_trivia(tok.kind)) return tok;
  }
  return SimpleToken::none();
}

// Renders a token the way the internal-failure messages below print it, with "None" for the none
// token.
std::string debug_token(SimpleToken t) {
  if (t.is_none()) return "None";
  return "Some(SimpleToken { kind: " + std::string(trivia_token_kind_name(t.kind)) + ", range: " +
         std::to_string(t.range.start) + ".." + std::to_string(t.range.end) + " })";
}

// The comments before the separator's token stand above it, those after it trail it.
FormatResult format_separator_with_comments(std::string_view text, const ParameterSeparator& sep, CommentSpan comments,
                                            Formatter& f) {
  // Comments are taken in source order, so the run that starts before the separator's token is its
  // leading part and the rest trail it.
  size_t before = 0;
  while (before < comments.size() && comments[before].range.start < sep.token.start) ++before;
  NUVRA_TRY_VOID(format_leading_comments(comments.first(before), f));
  NUVRA_TRY_VOID(write(FormatElement::static_text(text), f));
  return format_trailing_comments(comments.subspan(before), f);
}

// Own-line comments after a "/" that ends the list trail it, as placement decides: no
// parameter follows to take them.
bool assigned_to(const SourceComment& c, const std::optional<ParameterSeparator>& sep, uint32_t list_end) {
  // With no separator present, nothing belongs to it. An end-of-line comment belongs when it
  // follows the separator. An own-line comment belongs when it precedes the separator, or when it
  // follows a separator that is the last thing in the list.
  if (!sep) return false;
  const bool after = sep->is_after(c.range.start);
  if (!c.is_own_line()) return after;
  return sep->is_before(c.range.start) || (after && sep->following_start == list_end);
}

// The pieces of a parameter list around its parameters, out of line: the list's frame
// stays open while each default is formatted, and defaults can nest lambdas.
[[gnu::noinline]] FormatResult write_parameter_separator(bool soft, Formatter& f) {
  // Outside a breakable context the parameters are joined by a plain space, so a lambda's list can
  // never be split.
  NUVRA_TRY_VOID(write(FormatElement::static_text(","), f));
  return write(soft ? FormatElement::line(LineKind::SpaceOrBreak) : FormatElement::space(), f);
}

// "*args" or "**kwargs" with the parameter's leading comments.
[[gnu::noinline]] FormatResult format_star_parameter(std::string_view stars, const Parameter& a, Formatter& f) {
  NUVRA_TRY_VOID(format_leading_comments(comments_of(f).leading(ref_of(a)), f));
  NUVRA_TRY_VOID(write(FormatElement::static_text(stars), f));
  return format_parameter(a, f);
}

[[gnu::noinline]] FormatResult finish_parameter_list(const Parameters& p, const python_parser::Node* last,
                                                     ParametersForm form, Formatter& f) {
  // Lambda parameters never break, so the comma is copied only when the source had one.
  const PythonFormatContext& ctx = context_of(f);
  if (form == ParametersForm::Lambda) {
    if (parameters_have_trailing_comma(p, last, ctx.source)) NUVRA_TRY_VOID(write(FormatElement::static_text(","), f));
    return {};
  }
  // The comma is conditional content for the expanded layout, so a list that fits on one line gets
  // none.
  NUVRA_TRY_VOID(write(FormatElement::start_conditional_content({fexo_formatter::GroupId{}, fexo_formatter::LayoutMode::Expanded}), f));
  NUVRA_TRY_VOID(write(FormatElement::static_text(","), f));
  NUVRA_TRY_VOID(write(FormatElement::end(fexo_formatter::TagKind::ConditionalContent), f));
  // In mode 0 a trailing comma from the source forces a hard break, which expands the list so the
  // comma above is written.
  if (ctx.options.trailing_comma_mode == 0 && parameters_have_trailing_comma(p, last, ctx.source)) {
    NUVRA_TRY_VOID(write(FormatElement::line(LineKind::AlwaysBreak), f));
  }
  return {};
}

FormatResult format_parameter_list(const Parameters& p, CommentSpan dangling, const ParameterSeparators& separators,
                                   ParametersForm form, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  // Every dangling comment must belong to the "/" or the "*" separator; any other kind means
  // comment placement and this code disagree.
  for (const SourceComment& c : dangling) {
    if (!assigned_to(c, separators.slash, p.range.end) && !assigned_to(c, separators.star, p.range.end)) {
      internal_failure("Unexpected dangling comment type in function parameters");
    }
  }
  const NestingLevel& level = ctx.nesting_level;
  // Soft lines only where a break is possible: inside parentheses, or inside an expression that
  // has its own group.
  const bool soft = level.kind == NestingKind::Parentheses ||
                    (level.kind == NestingKind::Expression && level.group.is_present());
  bool first = true;
  // The first call writes nothing, so separators appear only between items.
  auto separator = [&]() -> FormatResult {
    if (first) {
      first = false;
      return {};
    }
    return write_parameter_separator(soft, f);
  };
  // Tracks the last parameter node written for the trailing-comma check. The bare "/" and "*" are
  // not nodes and leave it unchanged.
  const python_parser::Node* last = nullptr;
  for (const ParameterWithDefault& w : p.posonlyargs) {
    NUVRA_TRY_VOID(separator());
    NUVRA_TRY_VOID(format_parameter_with_default(w, f));
    last = &w;
  }
  size_t slash_comments = 0;
  if (!p.posonlyargs.empty()) {
    // The leading run of dangling comments that belongs to "/" is counted. The "*" separator later
    // takes what is left, which relies on the comments being in source order.
    while (slash_comments < dangling.size() && assigned_to(dangling[slash_comments], separators.slash, p.range.end)) {
      ++slash_comments;
    }
    NUVRA_TRY_VOID(separator());
    NUVRA_TRY_VOID(format_separator_with_comments("/", *separators.slash, dangling.first(slash_comments), f));
  }
  for (const ParameterWithDefault& w : p.args) {
    NUVRA_TRY_VOID(separator());
    NUVRA_TRY_VOID(format_parameter_with_default(w, f));
    last = &w;
  }
  // A "*args" parameter also serves as the keyword-only marker, so the bare "*" is written only
  // when keyword-only parameters follow without one.
  if (p.vararg != nullptr) {
    NUVRA_TRY_VOID(separator());
    NUVRA_TRY_VOID(format_star_parameter("*", *p.vararg, f));
    last = p.vararg;
  } else if (!p.kwonlyargs.empty()) {
    NUVRA_TRY_VOID(separator());
    NUVRA_TRY_VOID(format_separator_with_comments("*", *separators.star, dangling.subspan(slash_comments), f));
  }
  for (const ParameterWithDefault& w : p.kwonlyargs) {
    NUVRA_TRY_VOID(separator());
    NUVRA_TRY_VOID(format_parameter_with_default(w, f));
    last = &w;
  }
  if (p.kwarg != nullptr) {
    NUVRA_TRY_VOID(separator());
    NUVRA_TRY_VOID(format_star_parameter("**", *p.kwarg, f));
    last = p.kwarg;
  }
  return finish_parameter_list(p, last, form, f);
}

// An end-of-line comment right after the opening parenthesis stays on its line.
const SourceComment* open_parenthesis_comment(const Parameters& p, CommentSpan dangling, std::string_view source) {
  // Only an end-of-line comment qualifies, and only if nothing but opening brackets stands between
  // the list's start and the comment. For "(  # c" the comment is returned; any name or other
  // token in between gives null.
  if (dangling.empty() || dangling.front().is_own_line()) return nullptr;
  TriviaTokenizer t(source, ByteRange{p.range.start, dangling.front().range.start});
  for (SimpleToken tok = t.next_token(); tok; tok = t.next_token()) {
    if (is_trivia(tok.kind)) continue;
    if (tok.kind != TriviaTokenKind::LParen && tok.kind != TriviaTokenKind::LBracket &&
        tok.kind != TriviaTokenKind::LBrace) {
      return nullptr;
    }
  }
  return &dangling.front();
}

// The parameter that comes first: one that may have a default, or the "*" or "**" one;
// neither when a bare "*" or nothing comes first.
struct FirstParameter {
  // Set when the first parameter is an ordinary or positional-only one.
  const ParameterWithDefault* plain = nullptr;
  // Set when "*args" comes first, or "**kwargs" with nothing before it; both fields are null for
  // an empty list.
  const Parameter* starred = nullptr;
};

FirstParameter first_parameter(const Parameters& p) {
  // Checked in the order the parameter kinds appear in the source.
  if (!p.posonlyargs.empty()) return {&p.posonlyargs.front(), nullptr};
  if (!p.args.empty()) return {&p.args.front(), nullptr};
  if (p.vararg != nullptr) return {nullptr, p.vararg};
  if (!p.kwonlyargs.empty()) return {};  // the bare "*" comes first
  // Here kwarg may itself be null, which leaves both fields null.
  return {nullptr, p.kwarg};
}

}  // namespace

bool parameters_have_trailing_comma(const Parameters& p, const python_parser::Node* last, std::string_view source) {
  if (last == nullptr) return false;
  // Tokenizing starts at the end of the last parameter node written.
  TriviaTokenizer t = TriviaTokenizer::starting_at(last->range.end, source);
  SimpleToken tok = next_significant(t);
  // With positional-only parameters alone, that last node is followed by ", /", so both tokens are
  // skipped to reach the token after the separator. For "def f(a, /,)" this gives a comma and
  // true; for "def f(a, /)" it gives ")" and false.
  if (!p.posonlyargs.empty() && p.args.empty() && p.vararg == nullptr && p.kwonlyargs.empty() && p.kwarg == nullptr) {
    if (tok.kind != TriviaTokenKind::Comma) {
      internal_failure("The last positional only argument must be separated by a `,` from the positional only "
                       "parameters separator `/` but found '" + debug_token(tok) + "'.");
    }
    tok = next_significant(t);
    if (tok.kind != TriviaTokenKind::Slash) {
      internal_failure("The positional argument separator must be present for a function that has positional only "
                       "parameters but found '" + debug_token(tok) + "'.");
    }
    tok = next_significant(t);
  }
  // A closing bracket or the ":" of a lambda must always follow the list.
  if (tok.is_none()) internal_failure("There must be a token after the argument list");
  return tok.kind == TriviaTokenKind::Comma;
}

bool first_parameter_has_leading_comments(const Parameters& p, const CommentMap& comments) {
  const FirstParameter first = first_parameter(p);
  if (first.plain != nullptr) {
    // A comment before the first parameter may be attached to the outer node or to the inner
    // Parameter, so both are checked.
    return !comments.leading(ref_of(*first.plain)).empty() || !comments.leading(ref_of(first.plain->parameter)).empty();
  }
  // A bare "*" first, or an empty list, gives false.
  return first.starred != nullptr && !comments.leading(ref_of(*first.starred)).empty();
}

namespace {
// A lambda's parameters: kept apart from the parenthesized form, whose frame is larger,
// because lambdas in defaults nest through here.
[[gnu::noinline]] FormatResult format_lambda_parameters(const Parameters& p, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  const NodeRef node{NodeKind::Parameters, &p};
  NUVRA_TRY_VOID(format_leading_comments(ctx.comments->leading(node), f));
  const ParameterSeparators separators = find_parameter_separators(ctx.source, p);
  CommentSpan dangling = ctx.comments->dangling(node);
  // The comment found here is kept out of the list's dangling comments passed below.
  const SourceComment* open = open_parenthesis_comment(p, dangling, ctx.source);
  // Comments between the first parameter's "*" or "**" and its name are written before
  // the star, where the next run finds them as the parameters' own.
  const Parameter* starred = first_parameter(p).starred;
  if (starred != nullptr) NUVRA_TRY_VOID(format_leading_comments(ctx.comments->leading(ref_of(*starred)), f));
  NUVRA_TRY_VOID(write(FormatElement::start_group(), f));
  // The list is wrapped in its own group. Because a lambda's nesting level is usually not
  // Parentheses, its separators stay plain spaces unless an enclosing expression group exists.
  NUVRA_TRY_VOID(format_parameter_list(p, open != nullptr ? dangling.subspan(1) : dangling, separators,
                                       ParametersForm::Lambda, f));
  NUVRA_TRY_VOID(write(FormatElement::end(fexo_formatter::TagKind::Group), f));
  NUVRA_TRY_VOID(format_dangling_comments(dangling, f));
  return format_trailing_comments(ctx.comments->trailing(node), f);
}

// A definition's parameters, in parentheses.
[[gnu::noinline]] FormatResult format_parenthesized_parameters(const Parameters& p, ParametersForm form, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  // Comments owned by the Parameters node itself, as opposed to those of individual parameters.
  LeadingDanglingTrailing c = ctx.comments->leading_dangling_trailing(NodeRef{NodeKind::Parameters, &p});
  NUVRA_TRY_VOID(format_leading_comments(c.leading, f));
  const ParameterSeparators separators = find_parameter_separators(ctx.source, p);
  const SourceComment* open = open_parenthesis_comment(p, c.dangling, ctx.source);
  CommentSpan rest = open != nullptr ? c.dangling.subspan(1) : c.dangling;
  // Counts parameter nodes only; the bare "/" and "*" are not counted, since they cannot stand
  // without parameters.
  const size_t count = p.posonlyargs.size() + p.args.size() + (p.vararg != nullptr) + p.kwonlyargs.size() +
                       (p.kwarg != nullptr);
  auto list = [&](Formatter& out) { return format_parameter_list(p, rest, separators, form, out); };
  {
    // The Parentheses nesting level makes format_parameter_list use soft lines. The scope restores
    // the previous level when it ends.
    ScopedContext scope(f);
    scope.context().nesting_level.kind = NestingKind::Parentheses;
    if (count == 0) {
      // An empty list still writes its dangling comments between the two brackets.
      NUVRA_TRY_VOID(format_empty_brackets("(", c.dangling, ")", f));
    } else {
      NUVRA_TRY_VOID(write(FormatElement::static_text("("), f));
      // Written right after "(" and marked, so that no later pass over the dangling comments
      // writes it again.
      if (open != nullptr && !open->formatted) {
        NUVRA_TRY_VOID(format_end_of_line_comment(*open, f));
        open->mark_formatted();
      }
      // A lone ordinary, *args or **kwargs parameter breaks with the enclosing group.
      const bool lone = count == 1 && p.posonlyargs.empty() && p.kwonlyargs.empty();
      // A separate group lets the list break on its own, independently of what surrounds it.
      auto grouped = [&](Formatter& out) -> FormatResult {
        NUVRA_TRY_VOID(out.write_element(FormatElement::start_group()));
        NUVRA_TRY_VOID(list(out));
        return out.write_element(FormatElement::end(fexo_formatter::TagKind::Group));
      };
      if (lone) {
        // With no group of its own, the lone parameter's soft lines follow the block indent and
        // the group that encloses it.
        NUVRA_TRY_VOID(fexo_formatter::write_block_indent(f, list, fexo_formatter::BlockIndentMode::Soft));
      } else {
        NUVRA_TRY_VOID(fexo_formatter::write_block_indent(f, grouped, fexo_formatter::BlockIndentMode::Soft));
      }
      NUVRA_TRY_VOID(write(FormatElement::static_text(")"), f));
    }
  }
  return format_trailing_comments(c.trailing, f);
}
}  // namespace

FormatResult format_parameters(const Parameters& p, ParametersForm form, Formatter& f) {
  if (form == ParametersForm::Lambda) return format_lambda_parameters(p, f);
  return format_parenthesized_parameters(p, form, f);
}

namespace {
// A parameter and, when it has a default, the "=" before it: out of line, so that the
// frame that stays open while the default is formatted (a lambda's defaults can nest
// lambdas) is small.
[[gnu::noinline]] FormatResult write_parameter_and_equals(const ParameterWithDefault& w, Formatter& f) {
  // Split out so that only a small frame stays open while the default is formatted.
  const PythonFormatContext& ctx = context_of(f);
  NUVRA_TRY_VOID(format_leading_comments(ctx.comments->leading(ref_of(w)), f));
  NUVRA_TRY_VOID(format_parameter(w.parameter, f));
  const python_parser::Expr* v = w.default_value;
  if (v == nullptr) return {};
  // A trailing comment on the parameter forces the default onto a new line after "=".
  bool hard = !ctx.comments->trailing(ref_of(w.parameter)).empty();
  CommentSpan v_leading = ctx.comments->leading(python_parser::ref(v));
  if (!hard && !v_leading.empty()) {
    // The "=" followed directly by the comment: the default starts on a new line. A
    // comment inside the default's own "(" keeps "=(" together.
    TriviaTokenizer t(ctx.source, ByteRange{w.parameter.range.end, v_leading.front().range.start});
    SimpleToken tok = next_significant(t);
    while (tok.kind == TriviaTokenKind::RParen) tok = next_significant(t);
    hard = next_significant(t).is_none();
  }
  // Spaces around "=" are written only when the parameter is annotated: "a=1" but "a: int = 1".
  const bool annotated = w.parameter.annotation != nullptr;
  if (annotated) NUVRA_TRY_VOID(write(FormatElement::space(), f));
  NUVRA_TRY_VOID(write(FormatElement::static_text("="), f));
  if (hard) return write(FormatElement::line(LineKind::AlwaysBreak), f);
  if (annotated) return write(FormatElement::space(), f);
  return {};
}
}  // namespace

// The default keeps the parentheses it had in the source. Trailing comments of the whole
// ParameterWithDefault come after the default.
FormatResult format_parameter_with_default(const ParameterWithDefault& w, Formatter& f) {
  NUVRA_TRY_VOID(write_parameter_and_equals(w, f));
  if (w.default_value) NUVRA_TRY_VOID(format_expression(w.default_value, Parentheses::Preserve, f));
  return format_trailing_comments(comments_of(f).trailing(ref_of(w)), f);
}

FormatResult format_parameter(const Parameter& a, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  LeadingDanglingTrailing c = ctx.comments->leading_dangling_trailing(ref_of(a));
  NUVRA_TRY_VOID(format_leading_comments(c.leading, f));
  NUVRA_TRY_VOID(format_identifier(a.name.range, f));
  if (const python_parser::Expr* n = a.annotation) {
    NUVRA_TRY_VOID(write(FormatElement::static_text(":"), f));
    // Leading comments on the annotation force a break after ":", unless the source parenthesized
    // the annotation.
    if (!ctx.comments->leading(python_parser::ref(n)).empty() && !was_parenthesized_in_source(ctx, n)) {
      NUVRA_TRY_VOID(write(FormatElement::line(LineKind::AlwaysBreak), f));
    } else {
      NUVRA_TRY_VOID(write(FormatElement::space(), f));
    }
    NUVRA_TRY_VOID(format_expression(n, Parentheses::Preserve, f));
  }
  return format_trailing_comments(c.trailing, f);
}

}  // namespace nuvra::fexo_python
