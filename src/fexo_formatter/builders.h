// Builders that write structured content through a Formatter: block indentation that
// vanishes when the content is empty, best-fitting choices, and interning of content
// that is written in several places.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "fexo_formatter/buffer.h"
#include "fexo_formatter/format_element.h"

namespace nuvra::fexo_formatter {

// Numeric values are the mode bytes the Python formatter passes.
enum class BlockIndentMode : uint8_t { Soft = 0, Block = 1, SoftSpace = 2, SoftLineOrSpace = 3 };

// Writes Indent start, the leading line, the content, Indent end and the trailing line
// chosen by mode. Content that writes nothing leaves the buffer exactly as it was. The
// first failure of the content is returned (what it wrote then stays).
FormatResult write_block_indent(Formatter& f, FormatFn content, BlockIndentMode mode);

// Formats each variant (flattest first, at least two) between BestFittingEntry tags into
// one fresh list on the same state and writes a single BestFittingChoice. On a failure
// nothing is written and the failure is returned.
FormatResult write_best_fitting(Formatter& f, std::span<const FormatFn> variants, BestFittingMode mode);
inline FormatResult write_best_fitting(Formatter& f, std::initializer_list<FormatFn> variants, BestFittingMode mode) {
  return write_best_fitting(f, std::span<const FormatFn>(variants.begin(), variants.size()), mode);
}

// Formats content into a fresh buffer on the same state. Result: nothing when the content
// wrote nothing, the element itself when it wrote one, else a SharedElements element
// holding the list. Writing the result again shares instead of copying.
Result<std::optional<FormatElement>, LayoutError> intern_formatted(Formatter& f, FormatFn content);

}  // namespace nuvra::fexo_formatter
