// The source text of a formatting run and slices of it. A slice stores only byte offsets,
// so the printer must be given the same SourceCode the document was built from.
#pragma once

#include <cstdint>
#include <string_view>

namespace nuvra::fexo_formatter {

// A view of the run's UTF-8 text; the caller keeps the text alive while elements refer to it.
struct SourceCode {
  std::string_view text;
};

// Half-open byte range into a SourceCode.
struct SourceCodeSlice {
  uint32_t start = 0;
  uint32_t end = 0;
  bool operator==(const SourceCodeSlice&) const = default;
};

// Checks that end lies inside the text and both ends are on character boundaries; a
// failed check is an internal failure ("Range end {} out of bounds {}." and the two
// char-boundary messages). A start after the end is not checked here.
SourceCodeSlice source_code_slice(SourceCode source, uint32_t start, uint32_t end);

// The text of a slice; the view points into source.text. A slice past the end, reversed,
// or inside a character is an internal failure.
std::string_view source_slice_text(SourceCodeSlice slice, SourceCode source);

}  // namespace nuvra::fexo_formatter
