// The built-in tag rules and control-flow predecessor tables, and the rule lookup.
#include "template_parser/tag_rules.h"

#include "template_parser/classify.h"
#include "util/ascii.h"

namespace nuvra::template_parser {

namespace {

struct BuiltinRow {
  const char* tag;
  std::optional<AttrGroups> allowed;
  AttrGroups required;
};

std::map<std::string, TagRules> build_builtin_rules() {
  const BuiltinRow rows[] = {
      {"n-if", AttrGroups{{"cond"}}, {{"cond"}}},
      {"n-elif", AttrGroups{{"cond"}}, {{"cond"}}},
      {"n-else", AttrGroups{}, {}},
      {"n-for", AttrGroups{{"each"}}, {{"each"}}},
      {"n-empty", AttrGroups{}, {}},
      {"n-raw", AttrGroups{}, {}},
      {"n-fill", AttrGroups{{"name", "n-name"}, {"data"}, {"fallback"}}, {{"name", "n-name", "n-bind"}}},
      {"n-slot", std::nullopt, {}},
      {"n-component", std::nullopt, {{"is", "n-is", "n-bind"}}},
      {"n-element", std::nullopt, {{"is", "n-is", "n-bind"}}},
  };
  std::map<std::string, TagRules> rules;
  for (const BuiltinRow& row : rows) {
    TagRules r;
    r.allowed_attrs = row.allowed;
    r.required_attrs = row.required;
    if (std::string_view(row.tag) == "n-element") r.allowed_slots = std::vector<std::string>{"default"};
    rules[row.tag] = std::move(r);
  }
  return rules;
}

}  // namespace

const std::map<std::string, TagRules>& BUILTIN_TAG_RULES() {
  static const std::map<std::string, TagRules> rules = build_builtin_rules();  // thread-safe static
  return rules;
}

const std::vector<ControlFlowPredecessors>& CONTROL_FLOW_PREDECESSORS() {
  // Table order is the order the "must follow one of" messages print.
  static const std::vector<ControlFlowPredecessors> table = {
      {"n-elif", {"n-if", "n-elif"}},
      {"n-else", {"n-if", "n-elif"}},
      {"n-empty", {"n-for"}},
  };
  return table;
}

const std::vector<std::string_view>* find_predecessors(std::string_view follower) {
  if (!ascii::starts_with(follower, "n-")) return nullptr;  // every follower has the prefix
  for (const auto& row : CONTROL_FLOW_PREDECESSORS())
    if (row.follower == follower) return &row.predecessors;
  return nullptr;
}

const TagRules* find_tag_rules(std::string_view name, const UserTagRules& user_rules) {
  // Every built-in name has the prefix: plain HTML tags skip the table.
  if (ascii::starts_with(name, "n-")) {
    std::string_view key = name;
    if (is_n_component_name(name)) key = "n-component";
    else if (is_n_element_name(name)) key = "n-element";
    // The ten names with their entries, looked up once: a scan of ten views costs less than
    // a map search with a key string.
    static const auto entries = [] {
      std::vector<std::pair<std::string_view, const TagRules*>> out;
      for (const auto& [tag, rules] : BUILTIN_TAG_RULES()) out.emplace_back(tag, &rules);
      return out;
    }();
    // Short names: compared in place rather than through a library call per entry.
    auto same = [](std::string_view a, std::string_view b) {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
      return true;
    };
    for (const auto& [tag, rules] : entries)
      if (same(tag, key)) return rules;
  }
  if (user_rules.empty()) return nullptr;
  std::string lowered = ascii::to_lower(name);
  if (auto it = user_rules.find(lowered); it != user_rules.end()) return &it->second;
  return nullptr;
}

std::string format_predecessor_list(const std::vector<std::string_view>& predecessors) {
  std::string out;
  for (size_t i = 0; i < predecessors.size(); ++i) {
    if (i) out += ", ";
    out += "<";
    out += predecessors[i];
    out += ">";
  }
  return out;
}

}  // namespace nuvra::template_parser
