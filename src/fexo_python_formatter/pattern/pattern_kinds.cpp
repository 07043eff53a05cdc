// Each pattern kind's own tokens: literals and names, the bracketed lists of sequence,
// mapping and class patterns with their separators and trailing commas, star, as and
// or-patterns, and the comments that stand between those tokens.
#include <algorithm>

#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/comments/placement.h"
#include "fexo_python_formatter/expression/expr_tuple.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_formatter/pattern/pattern.h"
#include "fexo_python_trivia/tokenizer.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::LineKind;
using fexo_formatter::TagKind;
using python_parser::PatternKind;

// Writes the comma, then a line that prints as a space when the enclosing group fits and as a line
// break when it breaks. A flat group therefore reads "a, b", while a broken one puts each later
// entry on a line of its own.
FormatResult separator(Formatter& f) {
  NUVRA_TRY_VOID(write_static(",", f));
  return f.write_element(FormatElement::line(LineKind::SpaceOrBreak));
}
// Formats a sub-pattern in `PatternParentheses::Preserve` mode, which passes the source's choice
// about that sub-pattern's parentheses on to `format_pattern_with_parentheses`.
FormatResult preserved(const python_parser::Pattern* pattern, Formatter& f) {
  return format_pattern_with_parentheses(pattern, PatternParentheses::Preserve, f);
}
// Brackets content between a group start and a Group end tag, so the printer can keep that content
// flat or break it as one unit. If content fails, the error returns before the end tag is written.
FormatResult in_group(const fexo_formatter::FormatFn& content, Formatter& f) {
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_group()));
  NUVRA_TRY_VOID(content(f));
  return f.write_element(FormatElement::end(TagKind::Group));
}
// Buckets a count for `finish_comma_separated`. For example, 0 gives None, 1 gives One, and 3
// gives Many.
EntryCount entry_count(size_t n) { return n == 0 ? EntryCount::None : n == 1 ? EntryCount::One : EntryCount::Many; }

FormatResult format_sequence(const python_parser::MatchSequence* pattern, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  CommentSpan dangling = ctx.comments->dangling(python_parser::ref(pattern));
  // The bracket kind comes from the source text rather than from the tree, so "[a, b]", "(a, b)"
  // and a bare "a, b" each keep their own form.
  const SequencePatternKind kind = sequence_pattern_brackets(*pattern, ctx.source);
  const bool list = kind == SequencePatternKind::List;
  // An empty pattern such as "[]" or "()" is written as a bracket pair, with the pattern's
  // dangling comments placed inside it.
  if (pattern->patterns.empty()) {
    return format_empty_brackets(list ? "[" : "(", dangling, list ? "]" : ")", f);
  }
  // Tuple and bracketless kinds both take this path. A bare "case x,:" therefore comes out as
  // "(x,)", because a lone element needs the comma and parentheses to stay a sequence.
  if (pattern->patterns.size() == 1 && !list) {
    // The comma makes it a sequence; it is always written and never keeps the group broken.
    const python_parser::Pattern* element = pattern->patterns.front();
    auto content = [element](Formatter& out) -> FormatResult {
      NUVRA_TRY_VOID(preserved(element, out));
      return write_static(",", out);
    };
    return format_in_parentheses(ParenthesizedContent{"(", dangling, content, ")", false}, f);
  }
  // Writes the elements with separators and hands the trailing-comma decision to
  // `finish_comma_separated`, which is shared by both bracketed cases and the bracketless case.
  auto items = [pattern](Formatter& out) { return format_sequence_pattern_items(pattern, out); };
  switch (kind) {
    case SequencePatternKind::List:
      return format_in_parentheses(ParenthesizedContent{"[", dangling, items, "]", false}, f);
    case SequencePatternKind::Tuple:
      return format_in_parentheses(ParenthesizedContent{"(", dangling, items, ")", false}, f);
    // A bracketless sequence such as "case a, b:" falls through to `parenthesize_if_group_breaks`,
    // so parentheses are added only when the items do not fit on one line.
    case SequencePatternKind::None:
      break;
  }
  return parenthesize_if_group_breaks(items, f);
}

// A mapping's dangling comments by where they stood: after "{", between "**" and the rest
// name (kept before the "**"), and after the rest name (kept after the last item).
struct MappingComments {
  // Each span is a contiguous slice of the mapping's dangling comments, taken in source order.
  // Together the three spans cover every dangling comment exactly once.
  CommentSpan open, double_star, after_rest;
};

MappingComments split_mapping_comments(const python_parser::MatchMapping* pattern, CommentSpan dangling,
                                       std::string_view source) {
  MappingComments out{dangling, {}, {}};
  // Without a rest entry there is no "**" to split around, so every dangling comment stays with
  // the opening brace.
  if (pattern->rest == nullptr) return out;
  // The search starts after the last value, or at the mapping's start when there are no items. It
  // scans only the text that follows the items, so the first "**" found there is the rest marker.
  const uint32_t from = pattern->patterns.empty() ? pattern->range.start : pattern->patterns.back()->range.end;
  TriviaTokenizer tokens(source, ByteRange{from, pattern->range.end});
  SimpleToken star;
  for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
    if (t.kind == TriviaTokenKind::DoubleStar) {
      star = t;
      break;
    }
  }
  // If no "**" token is found, all dangling comments stay on the opening brace.
  if (!star) return out;
  size_t open = 0;
  // Counts the leading run of end-of-line comments that start before "**". The run stops at the
  // first own-line comment or at the first comment past the star. In "{  # a\n **rest}", "# a"
  // counts, so open is 1.
  while (open < dangling.size() && !dangling[open].is_own_line() && dangling[open].range.start < star.range.start) {
    ++open;
  }
  CommentSpan rest = dangling.subspan(open);
  size_t before_name = 0;
  while (before_name < rest.size() && rest[before_name].range.start < pattern->rest->range.start) ++before_name;
  return MappingComments{dangling.first(open), rest.first(before_name), rest.subspan(before_name)};
}

// A value in source parentheses whose key carries an end-of-line comment: the comment is
// printed at the end of the key's line, so the parentheses open that line and break;
// kept flat, the comment would follow the value and move inside its parentheses on the
// next run.
FormatResult value_after_key_comment(const python_parser::Pattern* value, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  CommentSpan leading = ctx.comments->leading(python_parser::ref(value));
  // Only the value's first leading comment is moved, and only if it is an end-of-line comment. It
  // becomes the dangling span right after "(", which places it at the end of the key's line.
  CommentSpan open = !leading.empty() && !leading.front().is_own_line() ? leading.first(1) : CommentSpan{};
  auto content = [value](Formatter& out) -> FormatResult {
    // Forces the enclosing parentheses to break, so the moved comment ends the line and the value
    // starts on the next one instead of following the comment.
    NUVRA_TRY_VOID(out.write_element(FormatElement::expand_enclosing()));
    // Formats the bare kind, so the pair written here is the value's only parentheses.
    return format_pattern_kind(value, out);
  };
  return format_in_parentheses(ParenthesizedContent{"(", open, content, ")", false}, f);
}

FormatResult format_mapping_pattern_items(const python_parser::MatchMapping* pattern, const MappingComments& comments,
                                          Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  // Pairs keys with values by index, and stops at the shorter of the two lists.
  const size_t items = std::min(pattern->keys.size(), pattern->patterns.size());
  CommaSeparatedState state;
  // `finish_comma_separated` reads where the whole mapping ends and where its last entry ends.
  // `last_end` is updated after every entry below.
  state.sequence_end = pattern->range.end;
  for (size_t i = 0; i < items; ++i) {
    if (i > 0) NUVRA_TRY_VOID(separator(f));
    const python_parser::Expr* key = pattern->keys[i];
    const python_parser::Pattern* value = pattern->patterns[i];
    auto item = [&](Formatter& out) -> FormatResult {
      CommentSpan key_trailing = ctx.comments->trailing(python_parser::ref(key));
      // Example: in {"k":  # note\n (x)}, the key "k" carries the end-of-line trailing comment "#
      // note". The value "(x)" has source parentheses, so the special path below applies.
      const bool key_comment = std::any_of(key_trailing.begin(), key_trailing.end(),
                                           [](const SourceComment& c) { return !c.is_own_line(); });
      NUVRA_TRY_VOID(format_expression(key, Parentheses::Preserve, out));
      NUVRA_TRY_VOID(write_static(":", out));
      if (key_comment && is_pattern_parenthesized(value, ctx)) {
        NUVRA_TRY_VOID(space(out));
        return value_after_key_comment(value, out);
      }
      // An own-line comment written above the value starts a line of its own; after a space
      // it would end the key's line and trail the key on the next run.
      CommentSpan leading = outer_pattern_comments(value, ctx).leading;
      if (std::any_of(leading.begin(), leading.end(), [](const SourceComment& c) { return c.is_own_line(); })) {
        NUVRA_TRY_VOID(out.write_element(FormatElement::line(LineKind::AlwaysBreak)));
      } else {
        NUVRA_TRY_VOID(space(out));
      }
      return preserved(value, out);
    };
    // Each key–value pair gets its own group, so a long value can break inside its pair without
    // forcing the other pairs apart.
    NUVRA_TRY_VOID(in_group(item, f));
    state.last_end = value->range.end;
  }
  size_t entries = items;
  if (pattern->rest != nullptr) {
    // The "**rest" entry counts as one more entry. It needs a separator only when key–value items
    // came before it.
    if (items > 0) NUVRA_TRY_VOID(separator(f));
    // Comments that stood between "**" and the rest name are printed before the "**" rather than
    // splitting the marker from its name.
    NUVRA_TRY_VOID(format_leading_comments(comments.double_star, f));
    NUVRA_TRY_VOID(write_static("**", f));
    NUVRA_TRY_VOID(format_identifier(pattern->rest->range, f));
    state.last_end = pattern->rest->range.end;
    ++entries;
  }
  // For example, two items plus a rest entry give 3 entries, which is Many.
  state.entries = entry_count(entries);
  NUVRA_TRY_VOID(finish_comma_separated(state, f));
  // The after-rest comments are written only after the trailing-comma handling, so they follow the
  // last entry and its comma.
  return format_trailing_comments(comments.after_rest, f);
}

FormatResult format_mapping(const python_parser::MatchMapping* pattern, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  CommentSpan dangling = ctx.comments->dangling(python_parser::ref(pattern));
  // Only a mapping with neither keys nor a rest entry is empty. "{**rest}" has no keys but still
  // takes the normal path below.
  if (pattern->keys.empty() && pattern->rest == nullptr) return format_empty_brackets("{", dangling, "}", f);
  // Only the comments that stood after "{" go to the brackets. The "**" and after-rest spans go to
  // the item writer.
  const MappingComments comments = split_mapping_comments(pattern, dangling, ctx.source);
  auto items = [&](Formatter& out) { return format_mapping_pattern_items(pattern, comments, out); };
  return format_in_parentheses(ParenthesizedContent{"{", comments.open, items, "}", false}, f);
}

FormatResult format_class(const python_parser::MatchClass* pattern, Formatter& f) {
  const CommentMap& map = comments_of(f);
  NUVRA_TRY_VOID(format_expression(pattern->cls, Parentheses::Preserve, f));
  // Dangling comments of the class pattern itself are written between the class expression and its
  // argument list.
  NUVRA_TRY_VOID(format_dangling_comments(map.dangling(python_parser::ref(pattern)), f));
  const python_parser::PatternArguments& arguments = pattern->arguments;
  LeadingDanglingTrailing comments =
      map.leading_dangling_trailing(NodeRef{python_parser::NodeKind::PatternArguments, &arguments});
  NUVRA_TRY_VOID(format_leading_comments(comments.leading, f));
  // An empty argument list such as "Point()" keeps its parentheses, with the arguments node's
  // dangling comments inside them.
  if (arguments.patterns.empty() && arguments.keywords.empty()) {
    NUVRA_TRY_VOID(format_empty_brackets("(", comments.dangling, ")", f));
  } else {
    // An inner group wraps the arguments inside the parenthesized content, giving them a break
    // decision of their own.
    auto grouped = [&](Formatter& out) {
      return in_group([&](Formatter& inner) { return format_pattern_arguments(arguments, inner); }, out);
    };
    NUVRA_TRY_VOID(format_in_parentheses(ParenthesizedContent{"(", comments.dangling, grouped, ")", false}, f));
  }
  return format_trailing_comments(comments.trailing, f);
}

FormatResult format_star(const python_parser::MatchStar* pattern, Formatter& f) {
  NUVRA_TRY_VOID(write_static("*", f));
  // Dangling comments of the star pattern are written between "*" and the name.
  NUVRA_TRY_VOID(format_dangling_comments(python_parser::ref(pattern), f));
  // A star pattern with no name is written as the wildcard "*_".
  if (pattern->name == nullptr) return write_static("_", f);
  return format_identifier(pattern->name->range, f);
}

FormatResult format_as(const python_parser::MatchAs* pattern, Formatter& f) {
  // A missing name means the wildcard "_". A name without a sub-pattern is a bare capture such as
  // "x". Only "pattern as name" goes further.
  if (pattern->name == nullptr) return write_static("_", f);
  if (pattern->pattern == nullptr) return format_identifier(pattern->name->range, f);
  const CommentMap& map = comments_of(f);
  NUVRA_TRY_VOID(preserved(pattern->pattern, f));
  // A comment written after the sub-pattern ends its line, so "as" starts the next one.
  if (!outer_pattern_comments(pattern->pattern, context_of(f)).trailing.empty()) {
    NUVRA_TRY_VOID(f.write_element(FormatElement::line(LineKind::AlwaysBreak)));
  } else {
    NUVRA_TRY_VOID(space(f));
  }
  NUVRA_TRY_VOID(write_static("as", f));
  CommentSpan dangling = map.dangling(python_parser::ref(pattern));
  // With no comments between "as" and the name, a plain space separates them. If every comment is
  // own-line, a hard break comes before them. A mix, or only end-of-line comments, gets no
  // separator written here.
  if (dangling.empty()) {
    NUVRA_TRY_VOID(space(f));
  } else if (std::all_of(dangling.begin(), dangling.end(), [](const SourceComment& c) { return c.is_own_line(); })) {
    NUVRA_TRY_VOID(f.write_element(FormatElement::line(LineKind::AlwaysBreak)));
  }
  NUVRA_TRY_VOID(format_dangling_comments(dangling, f));
  return format_identifier(pattern->name->range, f);
}

FormatResult format_singleton(const python_parser::MatchSingleton* pattern, Formatter& f) {
  switch (pattern->value) {
    case python_parser::Singleton::None: return write_static("None", f);
    case python_parser::Singleton::True: return write_static("True", f);
    case python_parser::Singleton::False: return write_static("False", f);
  }
  // Reached only for a value outside the three enumerators, and writes "None".
  return write_static("None", f);
}

FormatResult format_kind_fields(const python_parser::Pattern* pattern, Formatter& f) {
  switch (pattern->kind) {
    case PatternKind::MatchValue:
      // A value pattern's expression is written with `Parentheses::Never`.
      return format_expression(python_parser::as<python_parser::MatchValue>(pattern)->value, Parentheses::Never, f);
    case PatternKind::MatchSingleton:
      return format_singleton(python_parser::as<python_parser::MatchSingleton>(pattern), f);
    case PatternKind::MatchSequence:
      return format_sequence(python_parser::as<python_parser::MatchSequence>(pattern), f);
    case PatternKind::MatchMapping:
      return format_mapping(python_parser::as<python_parser::MatchMapping>(pattern), f);
    case PatternKind::MatchClass:
      return format_class(python_parser::as<python_parser::MatchClass>(pattern), f);
    case PatternKind::MatchStar:
      return format_star(python_parser::as<python_parser::MatchStar>(pattern), f);
    case PatternKind::MatchAs:
      return format_as(python_parser::as<python_parser::MatchAs>(pattern), f);
    case PatternKind::MatchOr: {
      const auto* alternatives = python_parser::as<python_parser::MatchOr>(pattern);
      // An or-pattern is grouped through `group_in_parentheses_only`, so its alternatives can
      // break across lines when it sits inside parentheses.
      return group_in_parentheses_only(
          [alternatives](Formatter& out) { return format_or_pattern_alternatives(alternatives, out); }, f);
    }
  }
  // Writes nothing and succeeds for a kind that none of the cases above matches.
  return {};
}

}  // namespace

FormatResult format_pattern_kind(const python_parser::Pattern* pattern, Formatter& f) {
  // The node's leading comments, its own tokens and its trailing comments are written in that
  // order around the kind's fields.
  NodeRef node = python_parser::ref(pattern);
  NUVRA_TRY_VOID(format_leading_comments(node, f));
  NUVRA_TRY_VOID(format_kind_fields(pattern, f));
  return format_trailing_comments(node, f);
}

// The first alternative is written as it stands. Each later one is preceded by " | ", or by a line
// break and "| ". For example, "A | B" stays flat, or breaks into "A" and "| B" lines.
FormatResult format_or_pattern_alternatives(const python_parser::MatchOr* pattern, Formatter& f) {
  const CommentMap& map = comments_of(f);
  for (size_t i = 0; i < pattern->patterns.size(); ++i) {
    const python_parser::Pattern* alternative = pattern->patterns[i];
    if (i > 0) {
      CommentSpan leading = map.leading(python_parser::ref(alternative));
      // An alternative with leading comments always starts a new line, which carries those
      // comments before the "|".
      if (!leading.empty()) {
        NUVRA_TRY_VOID(f.write_element(FormatElement::line(LineKind::AlwaysBreak)));
        NUVRA_TRY_VOID(format_leading_comments(leading, f));
      } else {
        NUVRA_TRY_VOID(soft_line_break_in_parentheses_only(true, f));
      }
      NUVRA_TRY_VOID(write_static("|", f));
      NUVRA_TRY_VOID(space(f));
    }
    NUVRA_TRY_VOID(preserved(alternative, f));
  }
  return {};
}

FormatResult format_sequence_pattern_items(const python_parser::MatchSequence* pattern, Formatter& f) {
  CommaSeparatedState state;
  state.sequence_end = pattern->range.end;
  for (size_t i = 0; i < pattern->patterns.size(); ++i) {
    // Writes a separator before every element except the first, and records the end of each
    // element for the trailing-comma decision.
    if (i > 0) NUVRA_TRY_VOID(separator(f));
    NUVRA_TRY_VOID(preserved(pattern->patterns[i], f));
    state.last_end = pattern->patterns[i]->range.end;
  }
  state.entries = entry_count(pattern->patterns.size());
  return finish_comma_separated(state, f);
}

FormatResult format_pattern_arguments(const python_parser::PatternArguments& arguments, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  CommaSeparatedState state;
  state.sequence_end = arguments.range.end;
  // Only a lone positional argument with no keywords gets its parentheses checked against the
  // source.
  if (arguments.patterns.size() == 1 && arguments.keywords.empty()) {
    // "C((x))": the argument had parentheses of its own inside the argument list; one pair
    // of them stays.
    const python_parser::Pattern* only = arguments.patterns.front();
    // The scan runs from the end of the argument to the end of the argument list.
    TriviaTokenizer tokens(ctx.source, ByteRange{only->range.end, arguments.range.end});
    // Returns the next token that is not trivia, optionally skipping commas as well. At the end of
    // the range it returns the none token.
    auto next = [&tokens](bool skip_commas) {
      for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
        if (is_trivia(t.kind) || (skip_commas && t.kind == TriviaTokenKind::Comma)) continue;
        return t;
      }
      return SimpleToken::none();
    };
    bool own_parentheses = false;
    // In "C((x))", the token after x is ")" and the next is ")", so the argument had its own pair.
    // The same holds for "C((x),)", because commas are skipped the second time. "C(x)" and "C(x,)"
    // give false.
    if (next(false).kind == TriviaTokenKind::RParen) own_parentheses = next(true).kind == TriviaTokenKind::RParen;
    NUVRA_TRY_VOID(format_pattern_with_parentheses(
        only, own_parentheses ? PatternParentheses::Always : PatternParentheses::Never, f));
    state.entries = EntryCount::One;
    state.last_end = only->range.end;
    return finish_comma_separated(state, f);
  }
  const CommentMap& map = comments_of(f);
  // The entry counter runs on from the positionals into the keywords, so a separator comes before
  // every entry except the very first.
  size_t entries = 0;
  for (const python_parser::Pattern* positional : arguments.patterns) {
    if (entries++ > 0) NUVRA_TRY_VOID(separator(f));
    NUVRA_TRY_VOID(preserved(positional, f));
    state.last_end = positional->range.end;
  }
  for (const python_parser::PatternKeyword& keyword : arguments.keywords) {
    if (entries++ > 0) NUVRA_TRY_VOID(separator(f));
    // A keyword's leading comments go before its name. Its trailing comments go after its value.
    LeadingDanglingTrailing comments = map.leading_dangling_trailing(NodeRef{python_parser::NodeKind::PatternKeyword, &keyword});
    NUVRA_TRY_VOID(format_leading_comments(comments.leading, f));
    NUVRA_TRY_VOID(format_identifier(keyword.attr.range, f));
    NUVRA_TRY_VOID(write_static("=", f));
    NUVRA_TRY_VOID(preserved(keyword.pattern, f));
    NUVRA_TRY_VOID(format_trailing_comments(comments.trailing, f));
    state.last_end = keyword.range.end;
  }
  state.entries = entry_count(entries);
  return finish_comma_separated(state, f);
}

}  // namespace nuvra::fexo_python
