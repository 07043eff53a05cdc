// The checks of one tag against fixed and caller-supplied rules: the client props
// directive, the attribute groups of its TagRules, and where #n-key / #n-ignore may stand.
// Rules count attribute names as written; meta, n-bind, the props directive and (on
// component tags) client event handlers are not counted.
#include <string>
#include <vector>

#include "template_parser/classify.h"
#include "template_parser/tag_rules.h"
#include "template_parser/validate_internal.h"
#include "util/ascii.h"

namespace nuvra::template_parser {

namespace {

using ascii::starts_with;

// Renders a position as "(line L, column C)" for messages that carry it inline.
std::string line_col_text(const Token& t) {
  return "(line " + std::to_string(t.line_col.line) + ", column " + std::to_string(t.line_col.column) + ")";
}

// Whether tag rules count an attribute.
bool is_counted(const HtmlAttr& a, bool is_component) {
  std::string_view name = a.key.content;
  if (a.kind == HtmlAttrKind::Meta) return false;
  if (name == "n-bind" || name == "$n-props" || name == "n-$n-props") return false;
  if (is_component) {
    std::string_view rest = name;
    // The size guard leaves a bare "n-" unstripped.
    if (rest.size() > 2 && starts_with(rest, "n-")) rest.remove_prefix(2);
    if (starts_with(rest, "@") || starts_with(rest, "x-on:")) return false;  // client event handler
  }
  return true;
}

// The attribute names that tag rules count, in attribute order, repeats kept: for messages.
std::vector<std::string_view> rule_attribute_names(const ThinList<HtmlAttr>& attrs, bool is_component) {
  // Used only to build error messages once a failure is known.
  std::vector<std::string_view> names;
  for (const HtmlAttr& a : attrs)
    if (is_counted(a, is_component)) names.push_back(a.key.content);
  return names;
}

// Spellings are compared exactly, so case matters.
bool group_has(const std::vector<std::string>& group, std::string_view name) {
  for (const std::string& spelling : group)
    if (spelling == name) return true;
  return false;
}

// Whether `name` meets `spelling` of a required group; n-element takes `is` / `n-is` in any
// ASCII case.
bool meets_spelling(std::string_view tag, std::string_view spelling, std::string_view name) {
  // n-element matches `is` and `n-is` through classify helpers rather than by exact spelling.
  // Other tags compare exactly.
  if (is_n_element_name(tag)) {
    if (spelling == "is") return is_is_attribute(tag, name);
    if (spelling == "n-is") return is_n_is_attribute(tag, name);
  }
  return spelling == name;
}

}  // namespace

// A case-insensitive match finds both props directives in any case, and each is then checked in
// turn. It must be written in lowercase; the static form needs a non-blank value; and either form
// may only sit on a component tag. The first failing attribute ends the check.
ParseResult<void> check_client_directive(const Node& node, const ParserContext& ctx) {
  const HtmlStartTag& tag = node.start_tag();
  for (const HtmlAttr& a : tag.attrs) {
    const TokenText& name = a.key.content;
    // The length test rules out most attributes before the case-folding compare.
    bool is_static = name.size() == 8 && ascii_iequals(name, "$n-props");
    bool is_dynamic = name.size() == 10 && ascii_iequals(name, "n-$n-props");
    if (!is_static && !is_dynamic) continue;
    if (name != (is_static ? "$n-props" : "n-$n-props"))
      return unexpected(ctx.error_at_token(
          a.token,
          "Nuvra client directive names are lowercase. Write '$n-props' or 'n-$n-props' instead of '" + name + "'."));
    // Only the static form is checked for a value here.
    if (is_static && is_blank_value(a.inner_value))
      return unexpected(ctx.error_at_token(
          a.token,
          "'$n-props' must have a non-empty client expression value, e.g. $n-props=\"{ theme: currentTheme }\"."));
    if (!is_component_tag_name(tag.name.content))
      return unexpected(ctx.error_at_token(
          a.token, "'" + name + "' is not supported on '<" + tag.name.content + ">' " + line_col_text(a.token) +
                       ". It is a client props directive and belongs on a Nuvra component tag, including "
                       "'<n-component>'."));
  }
  return {};
}

// Looks up rules, built-in first and then user-supplied, by tag name, and applies them when found.
ParseResult<void> validate_tag_rules(const Node& node, const ParserContext& ctx) {
  const TagRules* rules = find_tag_rules(node.start_tag().name.content, ctx.user_rules());
  if (!rules) return {};  // most tags: nothing to count
  return check_tag_rules(node, *rules, ctx);
}

// Three checks run in this order. Every counted attribute must belong to some allowed group, and
// no group may match more than one counted attribute. Then each required group must be met, unless
// n-bind is present.
ParseResult<void> check_tag_rules(const Node& node, const TagRules& found, const ParserContext& ctx) {
  const HtmlStartTag& tag = node.start_tag();
  const TokenText& tag_name = tag.name.content;
  const TagRules* rules = &found;
  bool is_component = is_component_tag_name(tag_name);
  bool has_bind = false;
  // n-bind is searched among all attributes, although it is never counted.
  for (const HtmlAttr& a : tag.attrs) has_bind = has_bind || a.key.content == "n-bind";
  // The passing case walks the attributes in place; the lists of names are made for messages.

  if (rules->allowed_attrs) {
    const AttrGroups& groups = *rules->allowed_attrs;
    auto known = [&](std::string_view name) {
      for (const auto& group : groups)
        if (group_has(group, name)) return true;
      return false;
    };
    bool any_invalid = false;
    // A single pass answers whether anything is invalid. The lists are built only on failure.
    for (const HtmlAttr& a : tag.attrs) any_invalid = any_invalid || (is_counted(a, is_component) && !known(a.key.content));
    if (any_invalid) {
      std::vector<std::string_view> invalid;
      for (std::string_view name : rule_attribute_names(tag.attrs, is_component))
        if (!known(name)) invalid.push_back(name);
      std::vector<std::string_view> spellings;
      for (const auto& group : groups)
        for (const std::string& s : group) spellings.push_back(s);
      return unexpected(
          ctx.error_at_token(tag.token, "Tag '<" + tag_name + ">' can only have the following attributes: '" +
                                            join_names(spellings, "', '") +
                                            "'. Found invalid attributes: " + join_names(invalid, ", ") + "."));
    }
    // A repeated attribute also counts twice. For n-fill, both `name="a" n-name="b"` and `data`
    // written twice fail here.
    for (const auto& group : groups) {
      size_t found_count = 0;
      for (const HtmlAttr& a : tag.attrs) found_count += is_counted(a, is_component) && group_has(group, a.key.content);
      if (found_count < 2) continue;
      std::vector<std::string_view> found;
      for (std::string_view name : rule_attribute_names(tag.attrs, is_component))
        if (group_has(group, name)) found.push_back(name);
      return unexpected(ctx.error_at_token(
          tag.token, "Tag '<" + tag_name + ">' must have only one of the attributes: " + join_names(group, ", ") +
                         ", but found multiple: " + join_names(found, ", ") + "."));
    }
  }

  if (has_bind) return {};  // n-bind may supply any required attribute at run time
  // A group is met when any counted attribute matches any of its spellings. Groups are tried in
  // order, and the first unmet group is reported.
  for (const auto& group : rules->required_attrs) {
    bool met = false;
    for (const std::string& spelling : group)
      for (const HtmlAttr& a : tag.attrs)
        met = met || (is_counted(a, is_component) && meets_spelling(tag_name, spelling, a.key.content));
    if (met) continue;
    // A group with one spelling gets a shorter message.
    if (group.size() == 1)
      return unexpected(
          ctx.error_at_token(tag.token, "Tag '<" + tag_name + ">' must have a '" + group[0] + "' attribute."));
    return unexpected(ctx.error_at_token(
        tag.token,
        "Tag '<" + tag_name + ">' must have one of the following attributes: '" + join_names(group, "', '") + "'."));
  }
  return {};
}

// Only reserved tags are checked. On them, #n-key and #n-ignore are rejected with a hint to where
// each belongs, and other meta attributes pass.
ParseResult<void> validate_meta_attribute_placement(const Node& node, const ParserContext& ctx) {
  const HtmlStartTag& tag = node.start_tag();
  if (!is_reserved_tag_name(tag.name.content)) return {};
  for (const HtmlAttr& a : tag.attrs) {
    if (a.kind != HtmlAttrKind::Meta) continue;
    const TokenText& name = a.key.content;
    std::string head =
        "'" + name + "' is not supported on '<" + tag.name.content + ">' " + line_col_text(a.token) + ". ";
    if (name == "#n-key")
      return unexpected(ctx.error_at_token(
          a.token, head + "It belongs on a plain HTML element (the morph pairing key) or on a component tag (the "
                          "key of the child instance)."));
    if (name == "#n-ignore")
      return unexpected(ctx.error_at_token(
          a.token, head + "It belongs on a plain HTML element (the ignored subtree) or on a component tag (the "
                          "ignored component range)."));
  }
  return {};
}

ParseResult<void> check_tag_name_case(const Token& name_token, bool end_tag, const ParserContext& ctx) {
  const TokenText& name = name_token.content;
  // Both checks are about "N-" / "n-" names; most tags are plain HTML.
  if (name.size() < 2 || name[1] != '-' || (name[0] != 'N' && name[0] != 'n')) return {};
  // End tags are echoed with their slash, so `</N-card>` is told to write `</n-card>`.
  std::string prefix = end_tag ? "/" : "";
  if (name[0] == 'N')
    return unexpected(ctx.error_at_token(name_token, "Nuvra component tag prefixes are lowercase. Write '<" + prefix +
                                                         "n-" + name.substr(2) + ">' instead of '<" + prefix + name +
                                                         ">'."));
  // The length bounds filter names before the reserved-name lookup.
  if (name.size() >= 4 && name.size() <= 7 && is_reserved_tag_name(name)) {
    bool has_upper = false;  // folding changes the name only if it has an upper-case letter
    for (char c : name) has_upper = has_upper || (c >= 'A' && c <= 'Z');
    // A name that is already lowercase is correct as written.
    if (!has_upper) return {};
    std::string lowered = ascii::to_lower(name);
    if (lowered != name)
      return unexpected(ctx.error_at_token(name_token, "Reserved Nuvra structural tags are lowercase. Write '<" +
                                                           prefix + lowered + ">' instead of '<" + prefix + name +
                                                           ">'."));
  }
  return {};
}

}  // namespace nuvra::template_parser
