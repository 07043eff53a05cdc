// Validation rules of one tag: allowed/required attribute groups, allowed/required slots
// and the data fields each slot exposes. Built-in tags carry fixed rules; callers add rules
// for their own tags by name.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::template_parser {

using AttrGroups = std::vector<std::vector<std::string>>;

struct TagRules {
  std::optional<AttrGroups> allowed_attrs;          // absent: any attribute allowed
  AttrGroups required_attrs;                        // at least one of each group
  std::optional<std::vector<std::string>> allowed_slots;  // absent: any slot allowed
  std::vector<std::string> required_slots;
  std::map<std::string, std::vector<std::string>> slot_data_fields;  // byte order of keys
  bool operator==(const TagRules&) const = default;
};

// Caller-supplied rules keyed by tag name; shared read-only with the parser for one parse.
using UserTagRules = std::map<std::string, TagRules>;
using SharedUserTagRules = std::shared_ptr<const UserTagRules>;

// The ten built-in tags' rules; they take precedence over caller rules.
const std::map<std::string, TagRules>& BUILTIN_TAG_RULES();

// A follower tag and the tags it may directly follow, in a fixed order so messages are
// reproducible.
struct ControlFlowPredecessors {
  std::string_view follower;
  std::vector<std::string_view> predecessors;
};
const std::vector<ControlFlowPredecessors>& CONTROL_FLOW_PREDECESSORS();
const std::vector<std::string_view>* find_predecessors(std::string_view follower);

// Rules governing a tag: built-in first (n-component/n-element matched ignoring the case of
// the rest), then the caller's rules under the ASCII-lowercased name; nullptr for none.
// The pointer refers into the built-in table or into `user_rules`.
const TagRules* find_tag_rules(std::string_view name, const UserTagRules& user_rules);

// "<n-if>, <n-elif>"
std::string format_predecessor_list(const std::vector<std::string_view>& predecessors);

}  // namespace nuvra::template_parser
