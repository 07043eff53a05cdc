// Call arguments.
#include "fexo_python_formatter/other/arguments.h"

#include <algorithm>
#include <vector>

#include "fexo_formatter/builders.h"
#include "fexo_formatter/source_code.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/expression/expr_tuple.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/other/comprehension.h"
#include "fexo_python_formatter/string/literal.h"
#include "fexo_python_trivia/tokenizer.h"
#include "util/internal_error.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::LineKind;
using python_parser::Expr;
using python_parser::ExprKind;

// Draws tokens until one is not trivia and is not a comma or ")" that the flags say to skip. The
// tokenizer is advanced by each call, so two calls in a row return the first two such tokens. When
// the range runs out before such a token appears, it returns SimpleToken::none().
SimpleToken next_significant(TriviaTokenizer& t, bool skip_commas, bool skip_rparens) {
  for (SimpleToken tok = t.next_token(); tok; tok = t.next_token()) {
    if (is_trivia(tok.kind)) continue;
    if (skip_commas && tok.kind == TriviaTokenKind::Comma) continue;
    if (skip_rparens && tok.kind == TriviaTokenKind::RParen) continue;
    return tok;
  }
  return SimpleToken::none();
}

// The opening quotes of a triple-quoted string that spans lines and does not start a line
// hug the "(" of a call: f("""\n...""").
bool is_huggable_string(const Expr* e, const python_parser::Arguments& a, const PythonFormatContext& ctx) {
  // Exactly one part is required, so implicitly concatenated strings never hug. A single-line
  // triple-quoted string is also rejected.
  std::optional<StringExpressionParts> parts = string_expression_parts(e);
  if (!parts || parts->size() != 1 || !(*parts)[0].flags.is_triple_quoted()) return false;
  if (!is_multiline_string(*parts, ctx)) return false;
  // This is the text between the call's "(" at a.range.start and the string. After trailing blanks
  // are stripped, the string hugs in two cases: nothing is left, or the last remaining character
  // is not a line break. For f(\n"""x\n""") the last character is "\n", so the string does not
  // hug.
  std::string_view before = ctx.source.substr(a.range.start + 1, e->range.start - a.range.start - 1);
  while (!before.empty() && (before.back() == ' ' || before.back() == '\t' || before.back() == '\f')) before.remove_suffix(1);
  return before.empty() || (before.back() != '\n' && before.back() != '\r');
}

// The only candidate is a lone positional argument, or a lone "**value" with no comments on the
// keyword. If the argument has leading or trailing comments, it does not hug either.
bool should_hug(const python_parser::Arguments& a, const Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  const CommentMap& comments = *ctx.comments;
  const Expr* e = nullptr;
  if (a.args.size() == 1 && a.keywords.empty()) {
    e = a.args[0];
  } else if (a.args.empty() && a.keywords.size() == 1 && a.keywords[0].arg == nullptr &&
             !comments.has(NodeRef{NodeKind::Keyword, &a.keywords[0]})) {
    e = a.keywords[0].value;
  } else {
    return false;
  }
  if (!((ctx.options.preview && is_huggable(e)) || is_huggable_string(e, a, ctx))) return false;
  LeadingDanglingTrailing c = comments.leading_dangling_trailing(python_parser::ref(e));
  if (!c.leading.empty() || !c.trailing.empty()) return false;
  // When trailing_comma_mode is not 0, a comma written after the argument does not stop the hug.
  if (ctx.options.trailing_comma_mode != 0) return true;
  // Only this call's own brackets count: a comma after its ")" belongs to an enclosing list.
  TriviaTokenizer t(ctx.source, ByteRange{e->range.end, a.range.end - 1});
  // Skipping ")" passes over the argument's own closing parentheses. For f("""x\n""",) the comma
  // is found and the call does not hug, while f("""x\n""") does.
  return next_significant(t, false, true).kind != TriviaTokenKind::Comma;
}

// Writes "name=value" with no spaces around "=", or "**value" when arg is null. The keyword's
// leading and trailing comments are written around it.
FormatResult format_keyword(const python_parser::Keyword& k, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  LeadingDanglingTrailing c = ctx.comments->leading_dangling_trailing(NodeRef{NodeKind::Keyword, &k});
  NUVRA_TRY_VOID(format_leading_comments(c.leading, f));
  if (k.arg != nullptr) {
    NUVRA_TRY_VOID(format_identifier(k.arg->range, f));
    NUVRA_TRY_VOID(write(FormatElement::static_text("="), f));
  } else {
    NUVRA_TRY_VOID(write(FormatElement::static_text("**"), f));
  }
  NUVRA_TRY_VOID(format_expression(k.value, Parentheses::Preserve, f));
  return format_trailing_comments(c.trailing, f);
}

FormatResult format_argument_list(const python_parser::Arguments& a, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  // For a single positional argument there are no separators. Only the handling of its parentheses
  // is decided here.
  if (a.args.size() == 1 && a.keywords.empty()) {
    const Expr* e = a.args[0];
    // A lone argument wrapped in parentheses of its own keeps them: f((a)). A bare
    // generator's range ends at the call's ")", so only a parenthesized one is asked;
    // f(((x for x in y))) keeps its extra pair too, as a wrapper around the call needs.
    const auto* g = python_parser::as<python_parser::Generator>(e);
    bool own = false;
    // A bare generator skips the scan, so own stays false. It is then written with the call's
    // parentheses serving as its own.
    if (g == nullptr || g->parenthesized) {
      TriviaTokenizer t(ctx.source, ByteRange{e->range.end, a.range.end});
      SimpleToken first = next_significant(t, true, false);
      SimpleToken second = next_significant(t, true, false);
      // The argument keeps its parentheses only if two ")" follow it with commas skipped: its own
      // and the call's. For f((a),) that is ")", ",", ")", so own is true; f(a) yields ")" then
      // none. A parenthesized generator's range already covers its own pair, so f((x for x in y))
      // gives one ")" and is written bracketed by the generator path.
      own = first.kind == TriviaTokenKind::RParen && second.kind == TriviaTokenKind::RParen;
    }
    if (g != nullptr && !own) {
      NUVRA_TRY_VOID(format_generator_with_comments(g, true, f));
    } else {
      // Parentheses::Never drops any other parentheses around the lone argument, apart from those
      // the source wrapped it in itself.
      NUVRA_TRY_VOID(format_expression(e, own ? Parentheses::Always : Parentheses::Never, f));
    }
    return finish_comma_separated({EntryCount::One, e->range.end, {}, a.range.end, false}, f);
  }
  // written counts the entries. After the loops it equals the number of positional arguments plus
  // keywords.
  size_t written = 0;
  // last_end keeps the maximum end seen, because positional and keyword entries interleave in the
  // source. The entry that ends last is the one whose end is passed on.
  uint32_t last_end = a.range.start;
  // The first call writes nothing; each later call writes "," and a space-or-break line. For f(a,
  // b=1), "a" is written bare and "b=1" follows ", ", ending with written 2.
  auto separator = [&](Formatter& out) -> FormatResult {
    if (written++ == 0) return {};
    NUVRA_TRY_VOID(write(FormatElement::static_text(","), out));
    return write(FormatElement::line(LineKind::SpaceOrBreak), out);
  };
  size_t k = 0;
  for (const Expr* arg : a.args) {
    // Keywords written before a positional argument (f(*a, b=1, *c)) keep their place.
    for (; k < a.keywords.size() && a.keywords[k].range.start < arg->range.end; ++k) {
      NUVRA_TRY_VOID(separator(f));
      NUVRA_TRY_VOID(format_keyword(a.keywords[k], f));
      last_end = std::max(last_end, a.keywords[k].range.end);
    }
    NUVRA_TRY_VOID(separator(f));
    NUVRA_TRY_VOID(format_expression(arg, Parentheses::Preserve, f));
    last_end = std::max(last_end, arg->range.end);
  }
  // Keywords that follow the last positional argument are written at the end.
  for (; k < a.keywords.size(); ++k) {
    NUVRA_TRY_VOID(separator(f));
    NUVRA_TRY_VOID(format_keyword(a.keywords[k], f));
    last_end = std::max(last_end, a.keywords[k].range.end);
  }
  // Zero entries maps to None, one to One, and more to Many, for finish_comma_separated.
  EntryCount entries = written == 0 ? EntryCount::None : written == 1 ? EntryCount::One : EntryCount::Many;
  return finish_comma_separated({entries, last_end, {}, a.range.end, false}, f);
}

// A bare generator's range starts at the call's "(", so an end-of-line comment right after
// it leads the generator's element; it stays after the "(" as the call's own would.
CommentSpan open_parenthesis_comments(const python_parser::Arguments& a, CommentSpan dangling, const CommentMap& comments) {
  // Any real dangling comment of the call takes precedence. So does any shape other than a single
  // bare generator; in both cases dangling is returned unchanged.
  if (!dangling.empty() || a.args.size() != 1 || !a.keywords.empty()) return dangling;
  const auto* g = python_parser::as<python_parser::Generator>(a.args[0]);
  if (g == nullptr || g->parenthesized) return dangling;
  CommentSpan leading = comments.leading(python_parser::ref(g->elt));
  // Only an end-of-line comment qualifies, and only when the generator itself has no leading
  // comments. Just that first comment is moved, so in f(  # c\n x for x in y) "# c" is written
  // after "(".
  if (leading.empty() || leading.front().is_own_line() || !comments.leading(python_parser::ref(g)).empty()) return dangling;
  return leading.first(1);
}

}  // namespace

FormatResult write_group(fexo_formatter::FormatFn content, fexo_formatter::GroupId id, bool expand, Formatter& f) {
  // GroupExpand::Forced is chosen when expand is set, otherwise GroupExpand::Auto.
  NUVRA_TRY_VOID(write(FormatElement::start_group(id, expand ? fexo_formatter::GroupExpand::Forced : fexo_formatter::GroupExpand::Auto), f));
  NUVRA_TRY_VOID(content(f));
  return write(FormatElement::end(fexo_formatter::TagKind::Group), f);
}

FormatResult format_call_arguments(const python_parser::Arguments& a, Formatter& f) {
  const CommentMap& comments = comments_of(f);
  LeadingDanglingTrailing c = comments.leading_dangling_trailing(NodeRef{NodeKind::Arguments, &a});
  NUVRA_TRY_VOID(format_leading_comments(c.leading, f));
  // A call with no arguments writes "()" with any dangling comments between the brackets.
  if (a.args.empty() && a.keywords.empty()) {
    NUVRA_TRY_VOID(format_empty_brackets("(", c.dangling, ")", f));
  } else {
    // Whether to hug is decided from the source and comments before anything of the list is
    // written.
    const bool hug = should_hug(a, f);
    auto list = [&](Formatter& out) { return format_argument_list(a, out); };
    // The list is wrapped in a group with no id that is not forced. Its separators therefore share
    // one group inside the parentheses.
    auto content = [&](Formatter& out) { return write_group(list, {}, false, out); };
    NUVRA_TRY_VOID(format_in_parentheses({"(", open_parenthesis_comments(a, c.dangling, comments), content, ")", hug}, f));
  }
  return format_trailing_comments(c.trailing, f);
}

}  // namespace nuvra::fexo_python
