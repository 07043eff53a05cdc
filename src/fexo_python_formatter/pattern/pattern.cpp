// Optional parentheses around patterns: a case pattern gets them when its comments need
// them, when it breaks and nothing inside it can carry the breaks, or as best fit for a
// single name or literal; nested patterns keep the parentheses the source gave them.
#include "fexo_python_formatter/pattern/pattern.h"

#include <algorithm>
#include <vector>

#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_trivia/tokenizer.h"

namespace nuvra::fexo_python {
namespace {

using python_parser::PatternKind;

// The caller supplies the parentheses, so the pattern is written without adding any of its own.
FormatResult kind_in_never_mode(const python_parser::Pattern* pattern, Formatter& f) {
  return format_pattern_with_parentheses(pattern, PatternParentheses::Never, f);
}

bool has_own_line_comment(CommentSpan comments) {
  return std::any_of(comments.begin(), comments.end(), [](const SourceComment& c) { return c.is_own_line(); });
}

// Non-empty brackets of the pattern's own, or source parentheses around it.
bool has_own_non_empty_brackets(const python_parser::Pattern* pattern, const PythonFormatContext& ctx) {
  // "case [a]" has brackets of its own, while "case []" has them only if comments sit inside. A
  // class pattern counts only its positional sub-patterns. Every kind falls back on parentheses in
  // the source.
  const CommentMap& map = *ctx.comments;
  switch (pattern->kind) {
    case PatternKind::MatchSequence:
      if (!python_parser::as<python_parser::MatchSequence>(pattern)->patterns.empty() || !map.dangling(python_parser::ref(pattern)).empty()) {
        return true;
      }
      break;
    case PatternKind::MatchMapping:
      if (!python_parser::as<python_parser::MatchMapping>(pattern)->keys.empty() || !map.dangling(python_parser::ref(pattern)).empty()) {
        return true;
      }
      break;
    case PatternKind::MatchClass:
      if (!python_parser::as<python_parser::MatchClass>(pattern)->arguments.patterns.empty()) return true;
      break;
    case PatternKind::MatchAs: {
      const python_parser::Pattern* inner = python_parser::as<python_parser::MatchAs>(pattern)->pattern;
      // A MatchAs takes its brackets from the pattern it wraps.
      if (inner != nullptr && has_own_non_empty_brackets(inner, ctx)) return true;
      break;
    }
    default:
      break;
  }
  return is_pattern_parenthesized(pattern, ctx);
}

// The walk deciding whether a case pattern may go without optional parentheses: what its
// first and last parts are, whether anything inside brings brackets, and how often its
// loosest operator occurs.
struct OmitWalk {
  // None means nothing has been seen yet. Token means a class name came first. Pattern means a
  // sub-pattern came first.
  enum class First : uint8_t { None, Token, Pattern };
  // Ordered so that a comparison picks the loosest-binding operator seen.
  enum class Precedence : uint8_t { None = 0, Additive = 1, Or = 2 };

  const PythonFormatContext& ctx;
  First first = First::None;
  const python_parser::Pattern* first_pattern = nullptr;
  const python_parser::Pattern* last = nullptr;
  bool any_parenthesized = false;
  Precedence highest = Precedence::None;
  uint32_t count = 0;

  // A looser operator restarts the count, an equal one adds to it, and a tighter one is ignored.
  // For "1 + 2j | 3 | 4" the "|" note counts 2 and the later additive note leaves that count
  // unchanged.
  void note(Precedence p, uint32_t c) {
    if (p > highest) {
      highest = p;
      count = c;
    } else if (p == highest) {
      count += c;
    }
  }

  // By the end of the walk, last holds the final sub-pattern visited. A parenthesized sub-pattern
  // counts as brackets and is not walked into.
  void visit_sub(const python_parser::Pattern* sub) {
    last = sub;
    if (is_pattern_parenthesized(sub, ctx)) {
      any_parenthesized = true;
    } else {
      walk(sub);
    }
    // A sub-pattern whose walk already recorded a class-name token leaves first as Token.
    if (first == First::None) {
      first = First::Pattern;
      first_pattern = sub;
    }
  }

  // Recursion follows the pattern's nesting, which the parser bounds.
  void walk(const python_parser::Pattern* pattern) {
    switch (pattern->kind) {
      case PatternKind::MatchSequence:
      case PatternKind::MatchMapping:
        any_parenthesized = true;
        break;
      case PatternKind::MatchValue:
        // A binary-operator value, such as a complex literal, counts as one additive operator.
        if (python_parser::as<python_parser::MatchValue>(pattern)->value->kind == python_parser::ExprKind::BinOp) {
          note(Precedence::Additive, 1);
        }
        break;
      case PatternKind::MatchClass:
        any_parenthesized = true;
        if (first == First::None) first = First::Token;
        break;
      case PatternKind::MatchSingleton:
      case PatternKind::MatchStar:
        break;
      case PatternKind::MatchAs:
        if (const python_parser::Pattern* inner = python_parser::as<python_parser::MatchAs>(pattern)->pattern) visit_sub(inner);
        break;
      case PatternKind::MatchOr: {
        const auto* alternatives = python_parser::as<python_parser::MatchOr>(pattern);
        const size_t n = alternatives->patterns.size();
        // n alternatives contain n-1 "|" operators.
        note(Precedence::Or, n > 0 ? static_cast<uint32_t>(n - 1) : 0);
        for (const python_parser::Pattern* alternative : alternatives->patterns) visit_sub(alternative);
        break;
      }
    }
  }
};

// Whether a comment inside a dotted class name breaks its line, which only parentheses
// around the pattern make valid: any comment but an end-of-line one trailing a part, which
// moves to the end of the line.
bool class_name_breaks(const python_parser::Expr* cls, const CommentMap& map) {
  // Walks down a dotted name: for "a.b.C" it checks C's attribute node, then "a.b", then "a",
  // stopping at the first node that is not an attribute.
  for (const python_parser::Expr* e = cls; e != nullptr;) {
    LeadingDanglingTrailing c = map.leading_dangling_trailing(python_parser::ref(e));
    if (!c.leading.empty() || !c.dangling.empty() || has_own_line_comment(c.trailing)) return true;
    const auto* attribute = python_parser::as<python_parser::Attribute>(e);
    e = attribute != nullptr ? attribute->value : nullptr;
  }
  return false;
}

// The pattern's comments before the outermost "(" of the source and after its ")": they
// stay outside the pair written, as around expressions.
CommentsOutside source_parentheses_split(const python_parser::Pattern* pattern, const PythonFormatContext& ctx) {
  LeadingDanglingTrailing comments = ctx.comments->leading_dangling_trailing(python_parser::ref(pattern));
  return comments_outside_parentheses(ctx, pattern->range, comments.leading, comments.trailing);
}

enum class CaseLayout : uint8_t { Always, WhenBreaking, BestFit, Bare };

// A value pattern takes its layout from its expression's parentheses need, judged against the case
// node.
CaseLayout case_layout(const python_parser::Pattern* pattern, NodeRef case_node, const PythonFormatContext& ctx) {
  switch (pattern->kind) {
    case PatternKind::MatchValue:
      switch (needs_parentheses(python_parser::as<python_parser::MatchValue>(pattern)->value, case_node, ctx)) {
        case ParenthesesNeed::Multiline: return CaseLayout::WhenBreaking;
        case ParenthesesNeed::Always: return CaseLayout::Always;
        case ParenthesesNeed::BestFit: return CaseLayout::BestFit;
        case ParenthesesNeed::Never: return CaseLayout::Bare;
      }
      return CaseLayout::Bare;
    case PatternKind::MatchSingleton:
      return CaseLayout::BestFit;
    case PatternKind::MatchSequence:
    case PatternKind::MatchMapping:
    case PatternKind::MatchStar:
      return CaseLayout::Bare;
    case PatternKind::MatchClass: {
      const auto* class_pattern = python_parser::as<python_parser::MatchClass>(pattern);
      // Dangling comments, or a comment that breaks the class name, force parentheses.
      const bool bare = ctx.comments->dangling(python_parser::ref(pattern)).empty() &&
                        !class_name_breaks(class_pattern->cls, *ctx.comments);
      return bare ? CaseLayout::Bare : CaseLayout::Always;
    }
    case PatternKind::MatchAs:
      return python_parser::as<python_parser::MatchAs>(pattern)->name == nullptr ? CaseLayout::BestFit : CaseLayout::WhenBreaking;
    case PatternKind::MatchOr:
      return CaseLayout::WhenBreaking;
  }
  return CaseLayout::Bare;
}

}  // namespace

CommentsOutside outer_pattern_comments(const python_parser::Pattern* pattern, const PythonFormatContext& ctx) {
  // Without source parentheses, all leading and trailing comments stay outside.
  if (is_pattern_parenthesized(pattern, ctx)) return source_parentheses_split(pattern, ctx);
  LeadingDanglingTrailing comments = ctx.comments->leading_dangling_trailing(python_parser::ref(pattern));
  return {comments.leading, comments.trailing};
}

bool is_pattern_parenthesized(const python_parser::Pattern* pattern, const PythonFormatContext& ctx) {
  // Requires ")" directly after the pattern and "(" directly before it, ignoring whitespace and
  // comments in between. For "case (x):" both are found.
  SimpleToken after = first_non_trivia_token(pattern->range.end, ctx.source);
  if (after.kind != TriviaTokenKind::RParen) return false;
  auto back = BackwardTriviaTokenizer::up_to(pattern->range.start, ctx.source, ctx.comment_ranges.comments);
  for (SimpleToken t = back.next_token(); t; t = back.next_token()) {
    if (is_trivia(t.kind)) continue;
    return t.kind == TriviaTokenKind::LParen;
  }
  return false;
}

bool can_pattern_omit_optional_parentheses(const python_parser::Pattern* pattern, const PythonFormatContext& ctx) {
  OmitWalk walk{ctx};
  walk.walk(pattern);
  // At least one bracketed part is needed, together with at most one occurrence of the loosest
  // operator. For "case [a, b] | c" the count is 1.
  if (!walk.any_parenthesized || walk.count > 1) return false;
  // The outermost part at either end must bring non-empty brackets, which can carry the breaks: in
  // the example above the first part, "[a, b]".
  if (walk.last != nullptr && has_own_non_empty_brackets(walk.last, ctx)) return true;
  return walk.first == OmitWalk::First::Pattern && has_own_non_empty_brackets(walk.first_pattern, ctx);
}

FormatResult format_pattern_with_parentheses(const python_parser::Pattern* pattern, PatternParentheses mode, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  const bool parenthesize = mode == PatternParentheses::Always ||
                            (mode == PatternParentheses::Preserve && is_pattern_parenthesized(pattern, ctx));
  if (!parenthesize) return format_pattern_kind(pattern, f);
  // The comments outside the source parentheses go around the pair written; the remaining leading
  // comments go inside it.
  const auto [outer_leading, outer_trailing] = source_parentheses_split(pattern, ctx);
  CommentSpan inner_leading = ctx.comments->leading(python_parser::ref(pattern)).subspan(outer_leading.size());
  // An end-of-line comment ahead of the pattern stays after the opening parenthesis.
  CommentSpan open = !inner_leading.empty() && !inner_leading.front().is_own_line() ? inner_leading.first(1) : CommentSpan{};
  // Outer trailing comments are marked for the duration, so the content inside the parentheses
  // skips them. Only comments not yet marked are changed, and all of them are unmarked again even
  // when writing fails, before being written after ")".
  std::vector<const SourceComment*> marked;
  for (const SourceComment& c : outer_trailing) {
    if (!c.formatted) {
      c.mark_formatted();
      marked.push_back(&c);
    }
  }
  NUVRA_TRY_VOID(format_leading_comments(outer_leading, f));
  auto content = [pattern](Formatter& out) { return format_pattern_kind(pattern, out); };
  FormatResult written = format_in_parentheses(ParenthesizedContent{"(", open, content, ")", false}, f);
  for (const SourceComment* c : marked) c->formatted = false;
  if (!written.ok()) return written;
  return format_trailing_comments(outer_trailing, f);
}

FormatResult format_pattern(const python_parser::Pattern* pattern, NodeRef case_node, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  LeadingDanglingTrailing comments = ctx.comments->leading_dangling_trailing(python_parser::ref(pattern));
  auto always = [&]() { return format_pattern_with_parentheses(pattern, PatternParentheses::Always, f); };
  // Leading comments, or an own-line trailing comment, can only stand inside parentheses.
  if (!comments.leading.empty() || has_own_line_comment(comments.trailing)) return always();
  auto content = [pattern](Formatter& out) { return kind_in_never_mode(pattern, out); };
  switch (case_layout(pattern, case_node, ctx)) {
    case CaseLayout::Always:
      return always();
    case CaseLayout::WhenBreaking:
      // When inner brackets can carry the breaks, parentheses appear only if the group breaks;
      // otherwise the content is wrapped in a parenthesized group.
      if (can_pattern_omit_optional_parentheses(pattern, ctx)) return parenthesize_if_group_breaks(content, f);
      return wrap_parenthesized_group(content, true, f);
    case CaseLayout::BestFit: {
      if (!comments.trailing.empty()) return always();
      // The new group id goes into the nesting level, so the content formats against the group
      // that best fit uses to decide whether to add parentheses.
      const fexo_formatter::GroupId g = f.next_group_id();
      ScopedContext scope(f);
      NestingLevel& level = scope.context().nesting_level;
      level = NestingLevel{NestingKind::Expression, level.top_level_position, g};
      return write_best_fit_parenthesize(content, g, f);
    }
    case CaseLayout::Bare:
      break;
  }
  return format_pattern_kind(pattern, f);
}

}  // namespace nuvra::fexo_python
