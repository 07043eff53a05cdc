// Small classifiers over tag and attribute names shared by the parser's checks and the
// compiler: control-flow, reserved, component and directive names, void elements, the
// static/dynamic `is` attributes, fill collection and fragment delimiters.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "template_parser/ast.h"
#include "util/ascii.h"

namespace nuvra::template_parser {

// Group 0: n-if, n-elif, n-else; group 1: n-for, n-empty.
inline constexpr std::array<std::array<std::string_view, 3>, 2> CONTROL_FLOW_GROUPS = {{
    {"n-if", "n-elif", "n-else"},
    {"n-for", "n-empty", ""},
}};

// The reserved structural tags: the control-flow tags, group by group, then the rest.
inline constexpr auto RESERVED_TAG_NAMES = [] {
  std::array<std::string_view, 8> out{};
  size_t n = 0;
  for (const auto& group : CONTROL_FLOW_GROUPS)
    for (std::string_view name : group)
      if (!name.empty()) out[n++] = name;
  for (std::string_view name : {"n-raw", "n-fill", "n-slot"}) out[n++] = name;
  return out;
}();
// n-if, n-elif, n-else, n-for, n-empty.
inline constexpr std::span<const std::string_view> CONTROL_FLOW_TAGS{RESERVED_TAG_NAMES.data(), 5};

// Inline: the classifiers below call it on every tag.
inline bool ascii_iequals(std::string_view a, std::string_view b) { return ascii::iequals(a, b); }
bool is_control_flow_tag(std::string_view name);
bool is_reserved_tag_name(std::string_view name);
bool is_component_tag_name(std::string_view name);
bool is_client_directive_name(std::string_view name);
// The 14 void elements, ASCII case folded.
bool is_void_element(std::string_view name);
// "n-" + "element"/"component" (rest ignoring ASCII case).
bool is_n_element_name(std::string_view name);
bool is_n_component_name(std::string_view name);
// The static `is` / dynamic `n-is` attribute of n-element and n-component.
bool is_is_attribute(std::string_view tag, std::string_view attr);
bool is_n_is_attribute(std::string_view tag, std::string_view attr);

// The name under which a node takes part in control flow.
std::string_view control_flow_kind(const Node& node);

struct FillEntry {
  const Node* node;
  bool inside_for;
  bool nested;
};
std::vector<FillEntry> collect_fill_nodes(const ThinList<TemplateElement>& elements, bool inside_for = false,
                                          bool nested = false);

// "<>" ... "</>" after trimming White_Space: the inner text and its offsets (bytes from the
// start of `value`). The view points into `value`.
struct FragmentInner {
  std::string_view inner;
  uint32_t start;
  uint32_t end;
};
std::optional<FragmentInner> find_fragment_delimiters(std::string_view value);

}  // namespace nuvra::template_parser
