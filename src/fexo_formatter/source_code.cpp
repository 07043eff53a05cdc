// Checked construction and reading of source slices.
#include "fexo_formatter/source_code.h"

#include <string>

#include "util/internal_error.h"
#include "util/utf8.h"

namespace nuvra::fexo_formatter {

// Checks, in order, that end is inside the text and that start and end each fall on a character
// boundary. Start is never compared with end here, so a reversed pair still returns a slice;
// source_slice_text is where that slice gets rejected.
SourceCodeSlice source_code_slice(SourceCode source, uint32_t start, uint32_t end) {
  size_t length = source.text.size();
  if (end > length) {
    internal_failure("Range end " + std::to_string(end) + " out of bounds " + std::to_string(length) + ".");
  }
  if (!utf8::is_boundary(source.text, start)) {
    internal_failure("The range start position " + std::to_string(start) + " is not a char boundary.");
  }
  if (!utf8::is_boundary(source.text, end)) {
    internal_failure("The range end position " + std::to_string(end) + " is not a char boundary.");
  }
  return SourceCodeSlice{start, end};
}

std::string_view source_slice_text(SourceCodeSlice slice, SourceCode source) {
  // The checks compare end with the text size first and then start with end. When all of them
  // pass, start <= end <= size, so the substr count slice.end - slice.start cannot wrap around.
  if (slice.end > source.text.size()) {
    internal_failure(
        "The range of this slice is out of bounds. Did you provide the correct source code for this slice?");
  }
  if (slice.start > slice.end) {
    internal_failure("Slice start " + std::to_string(slice.start) + " is after its end " + std::to_string(slice.end) +
                     ".");
  }
  // A boundary check on both offsets keeps the returned view from splitting a multi-byte UTF-8
  // character at either edge.
  if (!utf8::is_boundary(source.text, slice.start) || !utf8::is_boundary(source.text, slice.end)) {
    internal_failure("Slice " + std::to_string(slice.start) + ".." + std::to_string(slice.end) +
                     " does not lie on character boundaries.");
  }
  return source.text.substr(slice.start, slice.end - slice.start);
}

}  // namespace nuvra::fexo_formatter
