// Markup writer for `transform_html`: writes reader events back as text, each from its
// slice of the source, and writes tags with attributes appended to their own content.
#pragma once

#include <string>
#include <string_view>

#include "html_transform/reader.h"

namespace nuvra::html {

// Appends the event's serialisation; `source` is the text the event's ranges point into.
// Start and Empty events are written by write_tag instead when attributes are added.
void write_event(std::string& out, std::string_view source, const Event& event);

enum class TagForm : uint8_t { Start, Empty };

// `<` + content + appended + `>` (Start) or `/>` (Empty). `appended` is a run of
// ` name=""` pieces; it follows the content directly, after any whitespace it ends with.
void write_tag(std::string& out, std::string_view content, std::string_view appended, TagForm form);

}  // namespace nuvra::html
