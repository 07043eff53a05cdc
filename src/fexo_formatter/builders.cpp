// Block indentation, best-fitting choices and interning over the Buffer interface.
#include "fexo_formatter/builders.h"

#include <vector>

namespace nuvra::fexo_formatter {

FormatResult write_block_indent(Formatter& f, FormatFn content, BlockIndentMode mode) {
  // The snapshot is taken before the Indent start, so a restore removes the start tag and the
  // leading line as well.
  BufferSnapshot snapshot = f.snapshot();
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_indent()));
  LineKind leading = LineKind::BreakOrNothing;
  switch (mode) {
    case BlockIndentMode::Soft:
      leading = LineKind::BreakOrNothing;
      break;
    case BlockIndentMode::Block:
      leading = LineKind::AlwaysBreak;
      break;
    case BlockIndentMode::SoftSpace:
    case BlockIndentMode::SoftLineOrSpace:
      leading = LineKind::SpaceOrBreak;
      break;
  }
  NUVRA_TRY_VOID(f.write_element(FormatElement::line(leading)));

  // Emptiness is judged by element count alone. For example, 5 elements before and 5 after the
  // content means it wrote nothing, and the snapshot is restored.
  size_t before = f.elements().size();
  NUVRA_TRY_VOID(content(f));
  if (f.elements().size() == before) {
    f.restore_snapshot(std::move(snapshot));
    return {};
  }

  NUVRA_TRY_VOID(f.write_element(FormatElement::end(TagKind::Indent)));
  // The trailing line mirrors the leading one, except that SoftLineOrSpace ends with no line after
  // the Indent end.
  switch (mode) {
    case BlockIndentMode::Soft:
      return f.write_element(FormatElement::line(LineKind::BreakOrNothing));
    case BlockIndentMode::Block:
      return f.write_element(FormatElement::line(LineKind::AlwaysBreak));
    case BlockIndentMode::SoftSpace:
      return f.write_element(FormatElement::line(LineKind::SpaceOrBreak));
    case BlockIndentMode::SoftLineOrSpace:
      return {};
  }
  return {};
}

FormatResult write_best_fitting(Formatter& f, std::span<const FormatFn> variants, BestFittingMode mode) {
  // The fresh buffer shares the run's state, so group ids stay unique. The capacity is a guess of
  // 8 elements per variant.
  ElementBuffer buffer(f.state_mut(), variants.size() * 8);
  for (const FormatFn& variant : variants) {
    NUVRA_TRY_VOID(buffer.write_element(FormatElement::start_best_fitting_entry()));
    // A failing variant returns here, before anything reaches f.
    NUVRA_TRY_VOID(variant(buffer));
    NUVRA_TRY_VOID(buffer.write_element(FormatElement::end(TagKind::BestFittingEntry)));
  }
  std::vector<FormatElement> elements = buffer.take_elements();
  // The list lives on inside the choice, so spare capacity is dropped.
  elements.shrink_to_fit();
  return f.write_element(FormatElement::best_fitting_choice(std::move(elements), mode));
}

Result<std::optional<FormatElement>, LayoutError> intern_formatted(Formatter& f, FormatFn content) {
  ElementBuffer buffer(f.state_mut());
  NUVRA_TRY_VOID(content(buffer));
  std::vector<FormatElement> elements = buffer.take_elements();
  // With zero elements there is nothing to intern, and with one there is nothing to share, so only
  // lists of two or more become SharedElements.
  if (elements.empty()) return std::optional<FormatElement>();
  if (elements.size() == 1) return std::optional<FormatElement>(std::move(elements.front()));
  return std::optional<FormatElement>(FormatElement::shared(std::move(elements)));
}

}  // namespace nuvra::fexo_formatter
