// Small document-building vocabulary for the printer tests: each helper returns a list of
// elements, and nesting helpers wrap their parts in start/end tags, so a golden row reads
// like the layout it describes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fexo_formatter/format_element.h"
#include "fexo_formatter/printer.h"
#include "util/internal_error.h"

namespace nuvra::fexo_formatter::testing {

using Els = std::vector<FormatElement>;

// The two overloads let seq and wrap accept single elements and whole lists in any mix. A list is
// spliced in flat, one element after another, and never nested as a unit.
inline void append_part(Els& out, const FormatElement& e) { out.push_back(e); }
inline void append_part(Els& out, const Els& els) { out.insert(out.end(), els.begin(), els.end()); }

template <class... Parts>
Els seq(const Parts&... parts) {
  Els out;
  (append_part(out, parts), ...);
  return out;
}

template <class... Parts>
Els wrap(FormatElement start, TagKind kind, const Parts&... parts) {
  Els out{std::move(start)};
  (append_part(out, parts), ...);
  out.push_back(FormatElement::end(kind));
  return out;
}

// Static texts must be literals (they are stored by pointer).
inline FormatElement t(std::string_view literal) { return FormatElement::static_text(literal); }
// The width is measured once, here, with indent_width, and a tab counts toward it. Text holding
// tabs should use the same indent width as the PrintOptions it is printed with.
inline FormatElement owned(std::string_view text, uint8_t indent_width = 2) {
  return FormatElement::owned_text(text, measure_text_width(text, indent_width));
}
inline FormatElement sp() { return FormatElement::space(); }
inline FormatElement soft() { return FormatElement::line(LineKind::SpaceOrBreak); }
inline FormatElement soft0() { return FormatElement::line(LineKind::BreakOrNothing); }
inline FormatElement hard() { return FormatElement::line(LineKind::AlwaysBreak); }
inline FormatElement blank() { return FormatElement::line(LineKind::BlankLine); }

template <class... P>
Els group(const P&... parts) {
  return wrap(FormatElement::start_group(), TagKind::Group, parts...);
}
template <class... P>
Els group_id(uint32_t id, const P&... parts) {
  return wrap(FormatElement::start_group(GroupId{id}), TagKind::Group, parts...);
}
template <class... P>
Els indent(const P&... parts) {
  return wrap(FormatElement::start_indent(), TagKind::Indent, parts...);
}
template <class... P>
Els align(uint8_t count, const P&... parts) {
  return wrap(FormatElement::start_align(count), TagKind::Align, parts...);
}
template <class... P>
Els dedent(DedentMode mode, const P&... parts) {
  return wrap(FormatElement::start_dedent(mode), TagKind::Dedent, parts...);
}
template <class... P>
Els if_mode(LayoutMode mode, uint32_t id, const P&... parts) {
  return wrap(FormatElement::start_conditional_content(Condition{GroupId{id}, mode}), TagKind::ConditionalContent,
              parts...);
}
template <class... P>
Els cond_group(LayoutMode mode, uint32_t id, const P&... parts) {
  return wrap(FormatElement::start_conditional_group(Condition{GroupId{id}, mode}), TagKind::ConditionalGroup,
              parts...);
}
template <class... P>
Els indent_if_breaks(uint32_t id, const P&... parts) {
  return wrap(FormatElement::start_indent_if_group_breaks(GroupId{id}), TagKind::IndentIfGroupBreaks, parts...);
}
template <class... P>
Els entry(const P&... parts) {
  return wrap(FormatElement::start_entry(), TagKind::Entry, parts...);
}
template <class... P>
Els fill_doc(const P&... entries) {
  return wrap(FormatElement::start_fill(), TagKind::Fill, entries...);
}
template <class... P>
Els suffix(uint32_t reserved, const P&... parts) {
  return wrap(FormatElement::start_line_suffix(reserved), TagKind::LineSuffix, parts...);
}
template <class... P>
Els bfp(uint32_t id, const P&... parts) {
  return wrap(FormatElement::start_best_fit_parenthesize(GroupId{id}), TagKind::BestFitParenthesize, parts...);
}
template <class... P>
Els fits_expanded(const P&... parts) {
  return wrap(FormatElement::start_fits_expanded(), TagKind::FitsExpanded, parts...);
}
template <class... P>
Els variant(const P&... parts) {
  return wrap(FormatElement::start_best_fitting_entry(), TagKind::BestFittingEntry, parts...);
}
template <class... V>
FormatElement best(BestFittingMode mode, const V&... variants) {
  return FormatElement::best_fitting_choice(seq(variants...), mode);
}
// Els(els) copies the list into the new shared element. Copies of the returned element point to
// that one list and raise its ref count.
inline FormatElement shared(const Els& els) { return FormatElement::shared(Els(els)); }

// Prints after propagate_expand; an error becomes its message text.
inline std::string print(Els els, PrintOptions options, SourceCode source = {}) {
  Document doc{std::move(els)};
  propagate_expand(doc);
  auto printed = print_document(doc.elements, options, source);
  // A failure comes back as ordinary text with an "ERROR: " prefix, so a golden row can expect the
  // message itself.
  if (!printed.ok()) return "ERROR: " + display_print_failure(printed.error());
  return printed.value().text;
}

inline PrintOptions width(uint16_t line_width, uint8_t indent_width = 2, IndentStyle style = IndentStyle::Spaces,
                          LineEnding ending = LineEnding::Lf) {
  // The PrintOptions field order differs from this function's parameter order: ending comes before
  // style.
  return PrintOptions{line_width, indent_width, ending, style};
}

// The message of the internal failure fn raises, or "" when it raises none.
inline std::string internal_failure_text(const std::function<void()>& fn) {
  // Only InternalError is caught, and any other exception propagates. A call that throws nothing
  // yields "", so tests compare against "" for success.
  try {
    fn();
  } catch (const InternalError& e) {
    return e.what();
  }
  return "";
}

}  // namespace nuvra::fexo_formatter::testing
