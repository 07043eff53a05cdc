/*
 * Formats dict and set displays between braces. format_dict gives the dangling comments that end
 * before the first item to format_in_parentheses, to follow "{", and passes the rest to
 * format_dict_content, which hands each item the comments that start before its value ends. Items
 * are separated by "," and a space-or-break line, and a CommaSeparatedState tracking the entry
 * count and last end goes to finish_comma_separated. Sets take the same path without comments; an
 * empty dict prints as empty brackets, and an empty set is an internal failure.
 */
#include "fexo_python_formatter/expression/expr_dict.h"

#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/expression/expr_tuple.h"
#include "fexo_python_formatter/expression/expression.h"
#include "util/internal_error.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;

// A null key marks a "**value" unpacking item, which starts at its value.
uint32_t item_start(const python_parser::DictItem& item) {
  return item.key != nullptr ? item.key->range.start : item.value->range.start;
}

FormatResult write_separator(Formatter& f) {
  NUVRA_TRY_VOID(f.write_element(FormatElement::static_text(",")));
  return f.write_element(FormatElement::line(fexo_formatter::LineKind::SpaceOrBreak));
}

FormatResult format_dict_item(const python_parser::DictItem& item, CommentSpan taken, Formatter& f) {
  // A keyed item is one group, key ":" value; the comments it took replace the space after the
  // colon.
  if (item.key != nullptr) {
    NUVRA_TRY_VOID(f.write_element(FormatElement::start_group()));
    NUVRA_TRY_VOID(format_expression(item.key, Parentheses::Preserve, f));
    NUVRA_TRY_VOID(f.write_element(FormatElement::static_text(":")));
    if (!taken.empty()) {
      NUVRA_TRY_VOID(format_dangling_comments(taken, f));
    } else {
      NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
    }
    NUVRA_TRY_VOID(format_expression(item.value, Parentheses::Preserve, f));
    return f.write_element(FormatElement::end(fexo_formatter::TagKind::Group));
  }
  // The value's leading comments go before the group, so they precede "**" rather than sitting
  // between it and the value.
  NUVRA_TRY_VOID(format_leading_comments(comments_of(f).leading(python_parser::ref(item.value)), f));
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_group()));
  NUVRA_TRY_VOID(f.write_element(FormatElement::static_text("**")));
  // Comments between "**" and the value would otherwise be lost; they follow the "**".
  if (!taken.empty()) {
    NUVRA_TRY_VOID(format_dangling_comments(taken, f));
    // The break keeps the value off the line of the comment just written.
    NUVRA_TRY_VOID(f.write_element(FormatElement::line(fexo_formatter::LineKind::AlwaysBreak)));
  }
  NUVRA_TRY_VOID(format_expression(item.value, Parentheses::Preserve, f));
  return f.write_element(FormatElement::end(fexo_formatter::TagKind::Group));
}

}  // namespace

FormatResult format_dict_content(std::span<const python_parser::DictItem> items, CommentSpan dangling, uint32_t sequence_end,
                                 Formatter& f) {
  CommaSeparatedState state;
  state.sequence_end = sequence_end;
  // The loop stops at the first failed write, and that result is what finish_comma_separated
  // receives.
  for (size_t i = 0; i < items.size() && state.result; ++i) {
    const python_parser::DictItem& item = items[i];
    size_t n = 0;
    while (n < dangling.size() && dangling[n].range.start < item.value->range.end) ++n;
    CommentSpan taken = dangling.first(n);
    dangling = dangling.subspan(n);
    if (i > 0) {
      state.result = write_separator(f);
      if (!state.result) break;
    }
    state.result = format_dict_item(item, taken, f);
    // One after the first item, Many from the second on; last_end is where the search for a
    // trailing comma starts.
    state.entries = i == 0 ? EntryCount::One : EntryCount::Many;
    state.last_end = item.value->range.end;
  }
  NUVRA_TRY_VOID(finish_comma_separated(state, f));
  // Comments after the last item that no item took would otherwise be lost.
  return format_dangling_comments(dangling, f);
}

FormatResult format_set_content(std::span<python_parser::Expr* const> elements, uint32_t sequence_end, Formatter& f) {
  CommaSeparatedState state;
  state.sequence_end = sequence_end;
  for (size_t i = 0; i < elements.size() && state.result; ++i) {
    if (i > 0) {
      state.result = write_separator(f);
      if (!state.result) break;
    }
    state.result = format_expression(elements[i], Parentheses::Preserve, f);
    state.entries = i == 0 ? EntryCount::One : EntryCount::Many;
    state.last_end = elements[i]->range.end;
  }
  return finish_comma_separated(state, f);
}

FormatResult format_dict(const python_parser::Dict* dict, Formatter& f) {
  CommentSpan dangling = comments_of(f).dangling(python_parser::ref(dict));
  // An empty dict has no items to take comments, so every dangling comment goes inside the empty
  // brackets.
  if (dict->items.empty()) return format_empty_brackets("{", dangling, "}", f);
  const uint32_t first_start = item_start(dict->items.front());
  size_t n = 0;
  while (n < dangling.size() && dangling[n].range.end <= first_start) ++n;
  CommentSpan rest = dangling.subspan(n);
  auto content = [dict, rest](Formatter& out) { return format_dict_content(dict->items, rest, dict->range.end, out); };
  return format_in_parentheses({"{", dangling.first(n), content, "}", false}, f);
}

FormatResult format_set(const python_parser::Set* set, Formatter& f) {
  // In Python "{}" is a dict, so a set display always has elements.
  if (set->elts.empty()) internal_failure("assertion failed: !elts.is_empty()");
  auto content = [set](Formatter& out) { return format_set_content(set->elts, set->range.end, out); };
  return format_in_parentheses({"{", comments_of(f).dangling(python_parser::ref(set)), content, "}", false}, f);
}

}  // namespace nuvra::fexo_python
