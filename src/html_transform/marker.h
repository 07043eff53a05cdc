// Placeholder marking scan behind `mark_html`: one forward pass that finds where the root
// attributes go (every start tag at element depth 0) and which `template` elements are
// placeholders. The scan never raises and returns offsets only; the text is assembled by
// the caller, so it can run over a Python str's own 1-, 2- or 4-byte storage.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/byte_range.h"

namespace nuvra::html_transform {

// All offsets are in code units of the scanned text (bytes for UTF-8 and one-byte storage).
struct MarkPlaceholder {
  uint32_t start = 0;      // its '<'
  uint32_t insert_at = 0;  // where the splice text goes when is_root
  uint32_t end = 0;        // just past the '>' of its end tag
  ByteRange id;            // the placeholder attribute's value text, quotes excluded
  bool is_root = false;
  bool empty_value = false;  // insert_at follows an `=` with no value: `""` goes before the splice
};

struct MarkPlan {
  // Insertion points of the splice text outside placeholders, ascending.
  std::vector<uint32_t> insertions;
  // The insertion points that follow an `=` with no value (`<p a=>`), ascending. A parser
  // would read the splice text as that value, so `""` goes before it there.
  std::vector<uint32_t> empty_values;
  // In document order. Segment i runs from the end of placeholder i-1 (or 0) to the start
  // of placeholder i (or the end of the text), so there is always one more segment.
  std::vector<MarkPlaceholder> placeholders;
};

// Scans text[0..size). `placeholder_attr` holds the placeholder attribute name as code
// units of the same encoding as `text` (UTF-8 bytes for UTF-8 text, code points for
// one-, two- and four-byte storage). Instantiated for uint8_t, uint16_t and uint32_t.
// Requires size <= UINT32_MAX (internal failure otherwise).
template <class Ch>
MarkPlan plan_marks(const Ch* text, size_t size, std::u32string_view placeholder_attr);

// Segment i of a plan over a text of `size` units, and the insertion points inside it
// (a view into plan.insertions), and those of them that follow an empty value (a view into
// plan.empty_values). A segment may end with an insertion at its very end.
ByteRange segment_range(const MarkPlan& plan, size_t i, uint32_t size);
std::span<const uint32_t> insertions_within(const MarkPlan& plan, ByteRange segment);
std::span<const uint32_t> empty_values_within(const MarkPlan& plan, ByteRange segment);

// ` a="" b=""` for the names a, b: inserted verbatim, duplicates kept. Callers refuse names
// that fail is_attribute_name first (the Python face does, as it converts the argument).
std::string splice_text(std::span<const std::string> root_attributes);

// The same job over UTF-8 text, with the pieces assembled as strings.
struct MarkedPlaceholder {
  std::string id;
  std::string placeholder_html;
  std::vector<std::string> added_attributes;
  bool operator==(const MarkedPlaceholder&) const = default;
};
struct MarkResult {
  std::vector<std::string> segments;
  std::vector<MarkedPlaceholder> placeholders;
};
MarkResult mark_html(std::string_view html, std::span<const std::string> root_attributes,
                     std::string_view placeholder_attr);

}  // namespace nuvra::html_transform
