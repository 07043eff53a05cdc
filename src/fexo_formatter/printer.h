// Prints a finished document (after propagate_expand) as text within a line width.
// Groups are decided Flat or Expanded by measuring up to the next line break; line
// suffixes (trailing comments) are deferred to the end of their line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fexo_formatter/format_element.h"
#include "fexo_formatter/source_code.h"
#include "util/byte_range.h"
#include "util/result.h"

namespace nuvra::fexo_formatter {

// Numeric values are the option codes of the Python formatter's context.
enum class LineEnding : uint8_t { Lf = 0, CrLf = 1, Cr = 2 };
enum class IndentStyle : uint8_t { Tabs = 0, Spaces = 1 };

struct PrintOptions {
  uint16_t line_width = 80;  // columns; a line of exactly this width fits
  uint8_t indent_width = 2;  // columns per level; also the width of a tab
  LineEnding line_ending = LineEnding::Lf;
  IndentStyle indent_style = IndentStyle::Spaces;
};

// A source offset and the output offset where the text printed for it starts.
struct SourceMarker {
  uint32_t source = 0;
  uint32_t dest = 0;
  bool operator==(const SourceMarker&) const = default;
};

struct PrintedText {
  std::string text;
  std::vector<SourceMarker> markers;
  // Output ranges of Verbatim (kind Source) content.
  std::vector<ByteRange> verbatim_ranges;
};

// Prints the document; SourceCodeSlice elements are read from source, which must be the
// text the document was built from. The document is not changed. A structural fault ends
// printing with a PrintFailure (nothing printed is returned); broken invariants (a slice
// outside the source, output beyond 4 GiB, fills and best-fitting choices nested deeper
// than 256) are internal failures. reserve sizes the output buffer up front.
Result<PrintedText, PrintFailure> print_document(std::span<const FormatElement> document, const PrintOptions& options,
                                                 SourceCode source = {}, size_t reserve = 0);

}  // namespace nuvra::fexo_formatter
