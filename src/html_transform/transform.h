// `transform_html`'s core: reads HTML with the markup reader and writes every event back,
// appending empty attributes to root-level (depth 0) and all elements, and records which
// names were added to elements that carry a tracked attribute. Fails on unreadable markup.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html_transform/reader.h"
#include "util/result.h"

namespace nuvra::html_transform {

// The names are appended verbatim: callers refuse names that fail is_attribute_name first.
struct TransformSettings {
  std::vector<std::string> root_attributes;
  std::vector<std::string> all_attributes;
  std::optional<std::string> tracked_attribute;
  bool check_end_names = false;
};

// One element that carried the tracked attribute: its raw value (a view into the input
// text, or empty) and whether it was root-level, which decides the names added to it
// (root then all names, or all names only; see added_names).
struct CapturedElement {
  std::string_view value;
  bool is_root = false;
};

struct TransformOutput {
  std::string html;
  std::vector<CapturedElement> captured;  // in document order
};

// On failure the error's ranges point into `html`; render it with reader_error_message.
// Requires html.size() <= UINT32_MAX. The captured views stay valid while `html` does.
Result<TransformOutput, ReaderError> transform_html(std::string_view html, const TransformSettings& settings);

std::vector<std::string> added_names(const TransformSettings& settings, bool is_root);

}  // namespace nuvra::html_transform
