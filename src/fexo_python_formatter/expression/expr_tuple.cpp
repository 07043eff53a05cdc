/*
 * Formats tuples, lists and the comma-separated lists inside them. format_expression_list writes
 * elements separated by "," and a space-or-break line, and records the entry count and where the
 * last element ended. finish_comma_separated then adds a trailing comma that shows only in
 * expanded layout. When the source already had a trailing comma, it also forces the enclosing
 * group to expand. Empty brackets and their comments go through format_empty_brackets, and
 * format_tuple picks a layout by TupleMode and by whether the source had parentheses.
 */
#include "fexo_python_formatter/expression/expr_tuple.h"

#include "fexo_formatter/builders.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_trivia/tokenizer.h"
#include "util/internal_error.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;

FormatResult format_tuple_elements(const python_parser::Tuple* tuple, Formatter& f) {
  return format_expression_list(tuple->elts, tuple->range.end, f);
}

}  // namespace

// Scans the tokens from the last element to the end, skipping trivia and ")" so that nested
// closing parentheses are passed over; the first other token decides. For "(a, )" that token is
// the comma; for "(a)" nothing else remains and the result is false.
bool has_trailing_comma(uint32_t offset, uint32_t end, std::string_view source) {
  TriviaTokenizer tokens(source, ByteRange{offset, end});
  for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
    if (is_trivia(t.kind) || t.kind == TriviaTokenKind::RParen) continue;
    return t.kind == TriviaTokenKind::Comma;
  }
  return false;
}

FormatResult finish_comma_separated(const CommaSeparatedState& state, Formatter& f) {
  if (!state.result) return state.result;
  const PythonFormatContext& ctx = context_of(f);
  const InterpolationState& interpolation = ctx.interpolation_state;
  // Inside an interpolation laid out flat, no trailing comma is written at all.
  if (interpolation.kind != InterpolationKind::Outside && interpolation.layout == InterpolationLayout::Flat) return {};
  if (state.entries == EntryCount::None) return {};
  if (state.last_end > state.sequence_end) internal_failure("assertion failed: start.raw <= end.raw");
  // The comma from the source counts only when trailing_comma_mode is 0.
  const bool source_comma =
      ctx.options.trailing_comma_mode == 0 && has_trailing_comma(state.last_end, state.sequence_end, ctx.source);
  // The comma sits in conditional content for the expanded layout: "[a, b]" has none when flat,
  // but gets "b," on its own line when expanded. A single entry gets one only from the source or
  // from single_entry_trailing_comma.
  if (source_comma || state.entries == EntryCount::Many || state.single_entry_trailing_comma) {
    NUVRA_TRY_VOID(f.write_element(
        FormatElement::start_conditional_content(fexo_formatter::Condition{fexo_formatter::GroupId{}, fexo_formatter::LayoutMode::Expanded})));
    NUVRA_TRY_VOID(write_static(",", f));
    NUVRA_TRY_VOID(f.write_element(FormatElement::end(fexo_formatter::TagKind::ConditionalContent)));
  }
  // A comma present in the source forces the enclosing group to expand, so such a list stays one
  // element per line.
  if (source_comma) return f.write_element(FormatElement::expand_enclosing());
  return {};
}

FormatResult format_empty_brackets(std::string_view open, CommentSpan comments, std::string_view close, Formatter& f) {
  size_t end_of_line = 0;
  while (end_of_line < comments.size() && !comments[end_of_line].is_own_line()) ++end_of_line;
  // Comments up to the first own-line one stay on the opening bracket's line, and the rest are
  // indented between the brackets. For "[  # a" followed by "# b" on its own line and then "]", "#
  // a" stays after "[" and "# b" goes on its own indented line.
  CommentSpan first = comments.first(end_of_line), rest = comments.subspan(end_of_line);
  // As brackets with content: the line breaks of comments between them are their own and
  // leave optional parentheses around them flat.
  const NestingLevel& level = context_of(f).nesting_level;
  const bool fits_expanded = !comments.empty() && level.kind == NestingKind::Expression && level.group.is_present();
  if (fits_expanded) {
    NUVRA_TRY_VOID(f.write_element(
        FormatElement::start_fits_expanded(fexo_formatter::Condition{level.group, fexo_formatter::LayoutMode::Flat}, false)));
  }
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_group()));
  NUVRA_TRY_VOID(write_static(open, f));
  NUVRA_TRY_VOID(format_trailing_comments(first, f));
  if (!first.empty()) NUVRA_TRY_VOID(f.write_element(FormatElement::line(fexo_formatter::LineKind::AlwaysBreak)));
  auto dangling = [rest](Formatter& out) { return format_dangling_comments(rest, out); };
  NUVRA_TRY_VOID(fexo_formatter::write_block_indent(f, dangling, fexo_formatter::BlockIndentMode::Soft));
  NUVRA_TRY_VOID(write_static(close, f));
  NUVRA_TRY_VOID(f.write_element(FormatElement::end(fexo_formatter::TagKind::Group)));
  if (fits_expanded) return f.write_element(FormatElement::end(fexo_formatter::TagKind::FitsExpanded));
  return {};
}

FormatResult format_expression_list(std::span<python_parser::Expr* const> elements, uint32_t sequence_end, Formatter& f) {
  CommaSeparatedState state;
  state.sequence_end = sequence_end;
  // The loop stops at the first failed write; the failure stays in state.result, and
  // finish_comma_separated returns it unchanged.
  for (size_t i = 0; i < elements.size() && state.result; ++i) {
    if (i > 0) {
      state.result = write_static(",", f);
      if (state.result) state.result = f.write_element(FormatElement::line(fexo_formatter::LineKind::SpaceOrBreak));
      if (!state.result) break;
    }
    state.result = format_expression(elements[i], Parentheses::Preserve, f);
    // After the loop, entries is One for one element and Many for more, and last_end is where the
    // search for a source comma starts.
    state.entries = i == 0 ? EntryCount::One : EntryCount::Many;
    state.last_end = elements[i]->range.end;
  }
  return finish_comma_separated(state, f);
}

FormatResult format_tuple(const python_parser::Tuple* tuple, TupleMode mode, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  CommentSpan dangling = ctx.comments->dangling(python_parser::ref(tuple));
  auto elements = [tuple](Formatter& out) { return format_tuple_elements(tuple, out); };
  if (tuple->elts.empty()) return format_empty_brackets("(", dangling, ")", f);
  if (tuple->elts.size() == 1) {
    const python_parser::Expr* element = tuple->elts[0];
    // A single element in a subscript without its own parentheses stays bare, with a comma only if
    // the source had one after it.
    if (mode == TupleMode::Subscript && !tuple->parenthesized) {
      NUVRA_TRY_VOID(format_expression(element, Parentheses::Preserve, f));
      if (has_trailing_comma(element->range.end, tuple->range.end, ctx.source)) return write_static(",", f);
      return {};
    }
    // Anywhere else a single element is written as "(a,)", always with the comma and inside
    // parentheses.
    auto content = [element](Formatter& out) -> FormatResult {
      NUVRA_TRY_VOID(format_expression(element, Parentheses::Preserve, out));
      return out.write_element(FormatElement::static_text(","));
    };
    return format_in_parentheses({"(", dangling, content, ")", false}, f);
  }
  if (tuple->parenthesized) {
    // In IfBreaks mode without dangling comments, the source parentheses give way to ones written
    // only if the group breaks; otherwise they are kept.
    if (mode == TupleMode::IfBreaks && dangling.empty()) return parenthesize_if_group_breaks(elements, f);
    return format_in_parentheses({"(", dangling, elements, ")", false}, f);
  }
  switch (mode) {
    case TupleMode::Default:
      return wrap_parenthesized_group(elements, true, f);
    case TupleMode::Subscript:
      NUVRA_TRY_VOID(f.write_element(FormatElement::start_group()));
      NUVRA_TRY_VOID(elements(f));
      return f.write_element(FormatElement::end(fexo_formatter::TagKind::Group));
    case TupleMode::TwoElementsBare:
      if (tuple->elts.size() == 2) return parenthesize_if_group_breaks(elements, f);
      return wrap_parenthesized_group(elements, true, f);
    case TupleMode::NeverBreak:
      // Each ", " sits in a group of its own with a plain space, so the elements never move to new
      // lines.
      for (size_t i = 0; i < tuple->elts.size(); ++i) {
        if (i > 0) {
          NUVRA_TRY_VOID(f.write_element(FormatElement::start_group()));
          NUVRA_TRY_VOID(write_static(",", f));
          NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
          NUVRA_TRY_VOID(f.write_element(FormatElement::end(fexo_formatter::TagKind::Group)));
        }
        // The line never breaks before an element, so a comment on a line of its own
        // before one ends the line instead, as an end-of-line comment there does.
        for (const SourceComment& c : ctx.comments->leading(python_parser::ref(tuple->elts[i]))) {
          // Comments already written are skipped, and each one written here is marked so it is not
          // written again.
          if (c.formatted) continue;
          NUVRA_TRY_VOID(format_end_of_line_comment(c, f));
          c.mark_formatted();
        }
        NUVRA_TRY_VOID(format_expression(tuple->elts[i], Parentheses::Preserve, f));
      }
      return {};
    case TupleMode::IfBreaks:
      return parenthesize_if_group_breaks(elements, f);
  }
  return wrap_parenthesized_group(elements, true, f);
}

FormatResult format_tuple_with_comments(const python_parser::Tuple* tuple, TupleMode mode, Formatter& f) {
  LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(python_parser::ref(tuple));
  NUVRA_TRY_VOID(format_leading_comments(own.leading, f));
  NUVRA_TRY_VOID(format_tuple(tuple, mode, f));
  return format_trailing_comments(own.trailing, f);
}

FormatResult format_list(const python_parser::List* list, Formatter& f) {
  CommentSpan dangling = comments_of(f).dangling(python_parser::ref(list));
  if (list->elts.empty()) return format_empty_brackets("[", dangling, "]", f);
  auto content = [list](Formatter& out) { return format_expression_list(list->elts, list->range.end, out); };
  return format_in_parentheses({"[", dangling, content, "]", false}, f);
}

}  // namespace nuvra::fexo_python
