// Checks shared between the per-element validation and its slot and fill steps: the
// placement and grouping of n-fill, the slot rules of a component and the blank-value test.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "template_parser/classify.h"
#include "template_parser/parser_context.h"
#include "template_parser/tag_rules.h"

namespace nuvra::template_parser {

// The names joined with `separator` between them.
template <class Names>
std::string join_names(const Names& names, std::string_view separator) {
  std::string out;
  bool first = true;
  for (std::string_view n : names) {
    if (!first) out += separator;
    out += n;
    first = false;
  }
  return out;
}

// Empty, or only Unicode White_Space.
bool is_white_space_only(std::string_view text);
// Absent, or only Unicode White_Space.
bool is_blank_value(const std::optional<Token>& value);

// Tags whose fills are checked against slot rules: "n-" names other than the reserved ones.
inline bool is_slot_taking_tag(std::string_view name) {
  return name.substr(0, 2) == "n-" && !is_reserved_tag_name(name);
}

// An n-fill must sit in a component (or n-element) body, control-flow wrappers aside.
ParseResult<void> check_fill_placement(const Node& fill, const std::vector<OpenElement>& stack,
                                       const ParserContext& ctx);

// The tag's attributes against `rules`, the rules find_tag_rules gives for it.
ParseResult<void> check_tag_rules(const Node& node, const TagRules& rules, const ParserContext& ctx);

// A component's fills against its slot rules; `fills` comes from collect_fill_nodes over
// its body (empty for a self-closing node or a tag that takes no slots) and points into `node`;
// `rules` is what find_tag_rules gives for the tag.
ParseResult<void> validate_slots_and_fills(const Node& node, const TagRules* rules, const std::vector<FillEntry>& fills,
                                           const ParserContext& ctx);

// Content of a component body with fills: only fills, control flow and blank text.
ParseResult<void> check_fill_siblings(const ThinList<TemplateElement>& elements, const ParserContext& ctx);

// n-fill (and control-flow) siblings must stay together; `preceding` is the enclosing body.
// `holds_fill`, when given, says whether `preceding` has an n-fill (else it is walked).
ParseResult<void> check_fill_grouping(const Node& node, const ThinList<TemplateElement>& preceding,
                                      const uint8_t* holds_fill, const ParserContext& ctx);

}  // namespace nuvra::template_parser
