// Validation rules of one tag: allowed/required attribute groups, allowed/required slots
// and the data fields each slot exposes. Built-in tags carry fixed rules; callers add rules
// for their own tags by name.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nuvra::tmpl {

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

}  // namespace nuvra::tmpl
