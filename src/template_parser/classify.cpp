// Name classifiers and fill collection.
#include "template_parser/classify.h"

#include <algorithm>
#include <utility>

#include "html_transform/void_elements.h"
#include "util/ascii.h"
#include "util/internal_error.h"
#include "util/unicode.h"

namespace nuvra::template_parser {

namespace {
using ascii::starts_with;
}  // namespace

// Linear scan over the five control-flow names, with exact, case-sensitive comparison.
bool is_control_flow_tag(std::string_view name) {
  for (std::string_view n : CONTROL_FLOW_TAGS)
    if (n == name) return true;
  return false;
}

namespace {
// The shortest and longest reserved name: most names are ruled out by their length.
constexpr std::pair<size_t, size_t> kReservedLengths = [] {
  // Computed at compile time, seeded from the first entry. With the shown table the range is 4
  // ("n-if") to 7 ("n-empty").
  std::pair<size_t, size_t> out{RESERVED_TAG_NAMES[0].size(), RESERVED_TAG_NAMES[0].size()};
  for (std::string_view r : RESERVED_TAG_NAMES) {
    out.first = std::min(out.first, r.size());
    out.second = std::max(out.second, r.size());
  }
  return out;
}();
}  // namespace

bool is_reserved_tag_name(std::string_view name) {
  // The length test also guarantees that name[2] exists, because the shortest reserved name has 4
  // bytes.
  if (name.size() < kReservedLengths.first || name.size() > kReservedLengths.second) return false;
  if (!starts_with(name, "n-")) return false;
  // The table is lowercase, so only the part after "n-" ignores case. "n-IF" is reserved but
  // "N-if" is not.
  char first = ascii::to_lower(name[2]);  // tells the names apart but for a few
  for (std::string_view r : RESERVED_TAG_NAMES)  // the "n-" itself is matched exactly above
    if (r.size() == name.size() && r[2] == first && ascii_iequals(name.substr(3), r.substr(3))) return true;
  return false;
}

bool is_component_tag_name(std::string_view name) {
  // Any "n-" name that is neither n-element (in any case) nor reserved counts as a component,
  // including "n-component" itself.
  return starts_with(name, "n-") && !ascii_iequals(name.substr(2), "element") && !is_reserved_tag_name(name);
}

// One leading "n-" is stripped before the test, so "n-@click" and "@click" both qualify. A bare
// "n-" does not.
bool is_client_directive_name(std::string_view name) {
  if (name == "$n-props" || name == "n-$n-props") return true;
  if (name.size() >= 2 && starts_with(name, "n-")) {
    name.remove_prefix(2);
    if (name.empty()) return false;
  }
  if (name.empty()) return false;
  return starts_with(name, "@") || starts_with(name, "x-on:");
}

bool is_void_element(std::string_view name) { return html_transform::is_void_element(name); }

bool is_n_element_name(std::string_view name) {
  // The size check pins the length to exactly 9 bytes, "n-" plus "element", so longer names like
  // "n-elements" fail.
  return name.size() == 9 && starts_with(name, "n-") && ascii_iequals(name.substr(2), "element");
}
bool is_n_component_name(std::string_view name) {
  return name.size() == 11 && starts_with(name, "n-") && ascii_iequals(name.substr(2), "component");
}

// On n-element the attribute name ignores case; on n-component it must be exactly "is".
bool is_is_attribute(std::string_view tag, std::string_view attr) {
  if (is_n_element_name(tag)) return ascii_iequals(attr, "is");
  if (is_n_component_name(tag)) return attr == "is";
  return false;
}

bool is_n_is_attribute(std::string_view tag, std::string_view attr) {
  if (is_n_element_name(tag)) return attr.size() == 4 && starts_with(attr, "n-") && ascii_iequals(attr.substr(2), "is");
  if (is_n_component_name(tag)) return attr == "n-is";
  return false;
}

// The tag's own name wins when it is a control-flow tag. Otherwise the attribute with the smallest
// table index decides, whatever the attribute order: a node with both n-for and n-if yields
// "n-if". With neither, the tag name is returned.
std::string_view control_flow_kind(const Node& node) {
  std::string_view name = node.start_tag().name.content;
  if (is_control_flow_tag(name)) return name;
  // The first of CONTROL_FLOW_TAGS (in table order) that the node has as an attribute.
  size_t best = CONTROL_FLOW_TAGS.size();
  for (const HtmlAttr& a : node.start_tag().attrs) {
    std::string_view key = a.key.content;
    // The cheap prefix test skips most keys. The shortest control-flow name is 4 bytes, so shorter
    // keys cannot match.
    if (key.size() < 4 || key[0] != 'n' || key[1] != '-') continue;
    // `best` only shrinks, so later keys are compared only with entries before the current best.
    for (size_t i = 0; i < best; ++i)
      if (CONTROL_FLOW_TAGS[i] == key) best = i;
  }
  return best < CONTROL_FLOW_TAGS.size() ? CONTROL_FLOW_TAGS[best] : name;
}

namespace {
// Only the bodies of control-flow tags are searched. A fill's own body is not searched, nor is any
// other element's. `inside_for` stays set below any n-for, and `nested` is set below any
// control-flow tag.
void collect(const ThinList<TemplateElement>& elements, bool inside_for, bool nested, std::vector<FillEntry>& out,
             uint32_t depth) {
  // Parsed and Python-built trees are held to the bound, so a deeper one is a broken invariant.
  ensure(depth <= kMaxTemplateDepth, "collect_fill_nodes: template nested deeper than the bound");
  for (const TemplateElement& e : elements) {
    if (e.kind != TemplateElement::Kind::Node) continue;
    const Node& node = e.node();
    std::string_view name = node.start_tag().name.content;
    if (name == "n-fill") {
      out.push_back({&node, inside_for, nested});
      continue;
    }
    if (node.kind != Node::Kind::WithBody || !is_control_flow_tag(name)) continue;
    collect(node.with_body().body->elements, inside_for || name == "n-for", true, out, depth + 1);
  }
}
}  // namespace

std::vector<FillEntry> collect_fill_nodes(const ThinList<TemplateElement>& elements, bool inside_for, bool nested) {
  std::vector<FillEntry> out;
  collect(elements, inside_for, nested, out, 0);
  return out;
}

// For "  <>ab</>  ", leading is 2 and trimmed is "<>ab</>" (7 bytes). So start is 4, end is
// 4+7-5=6, and inner is "ab". The 5-byte minimum lets "<></>" give an empty inner with start equal
// to end.
std::optional<FragmentInner> find_fragment_delimiters(std::string_view value) {
  std::string_view after_lead = unicode::trim_start_white_space(value);
  auto leading = static_cast<uint32_t>(value.size() - after_lead.size());
  std::string_view trimmed = unicode::trim_end_white_space(after_lead);
  if (trimmed.size() < 5 || trimmed.substr(0, 2) != "<>" || trimmed.substr(trimmed.size() - 3) != "</>")
    return std::nullopt;
  uint32_t start = leading + 2;
  uint32_t end = start + static_cast<uint32_t>(trimmed.size()) - 5;
  return FragmentInner{trimmed.substr(2, trimmed.size() - 5), start, end};
}

}  // namespace nuvra::template_parser
