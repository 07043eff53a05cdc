// The structural checks of one finished element, in a fixed order, ending with attaching it
// to the enclosing body: tag-name spelling, n-fill placement, the tag rule checks, the
// attribute loop (duplicates, logical attributes, control-flow attributes), value checks,
// slots and fills, control-flow predecessors and fill grouping. The first failure wins.
#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "template_parser/classify.h"
#include "template_parser/tag_rules.h"
#include "template_parser/validate_internal.h"
#include "util/ascii.h"
#include "util/unicode.h"

namespace nuvra::template_parser {

namespace {

using ascii::starts_with;

// "n-" or "N-": the names the case, rule, slot, fill and control-flow checks are about.
bool has_nuvra_prefix(std::string_view name) {
  return name.size() >= 2 && name[1] == '-' && (name[0] == 'n' || name[0] == 'N');
}

// What the checks ask of one tag, read in one pass over its name and attribute keys. Most
// tags are plain HTML with static attributes, which most checks can be seen to pass.
struct TagFacts {
  bool nuvra_name = false;          // the name has the "n-" / "N-" prefix
  bool any_n_key = false;           // a key with the "n-" prefix (control flow among them)
  bool any_directive_like = false;  // a key as long as a client props directive, spelled alike
  bool any_dynamic = false;         // an expression or template value
};

TagFacts tag_facts(const HtmlStartTag& tag) {
  TagFacts f;
  f.nuvra_name = has_nuvra_prefix(tag.name.content);
  for (const HtmlAttr& a : tag.attrs) {
    std::string_view key = a.key.content;
    if (key.size() < 2) {
      f.any_dynamic = f.any_dynamic || a.kind == HtmlAttrKind::Expression || a.kind == HtmlAttrKind::Template;
      continue;
    }
    f.any_n_key = f.any_n_key || (key[0] == 'n' && key[1] == '-');
    f.any_directive_like = f.any_directive_like || (key.size() == 8 && key[0] == '$') ||
                           (key.size() == 10 && (key[0] == 'n' || key[0] == 'N'));
    f.any_dynamic = f.any_dynamic || a.kind == HtmlAttrKind::Expression || a.kind == HtmlAttrKind::Template;
  }
  return f;
}

// Plain elements and n-element take HTML's case-insensitive attribute names.
bool is_element_like(std::string_view tag) { return !starts_with(tag, "n-") || is_n_element_name(tag); }

// Index of the control-flow group the attribute name belongs to, if any.
std::optional<size_t> control_flow_group(std::string_view name) {
  if (!starts_with(name, "n-")) return std::nullopt;  // every control-flow name has the prefix
  for (size_t g = 0; g < CONTROL_FLOW_GROUPS.size(); ++g)
    for (std::string_view n : CONTROL_FLOW_GROUPS[g])
      if (!n.empty() && n == name) return g;
  return std::nullopt;
}

std::string group_names(size_t group) {
  std::vector<std::string_view> names;
  for (std::string_view n : CONTROL_FLOW_GROUPS[group])
    if (!n.empty()) names.push_back(n);
  return join_names(names, ", ");
}

// Attribute names met so far on one tag, hashed in place (open addressing over attribute
// indices; `key_of` gives the compared part of a name): no name is copied or folded into a
// new string, and a tag with very many attributes stays linear. `fold` compares ASCII
// case-insensitively. A tag with few attributes (nearly all) is searched by a plain scan of
// the names recorded so far, with no hashing and no table to clear.
template <class KeyOf>
class NameTable {
 public:
  NameTable(const ThinList<HtmlAttr>& attrs, bool fold, KeyOf key_of) : attrs_(attrs), fold_(fold), key_of_(key_of) {
    if (attrs.size() <= kScanned) return;
    size_t size = kInline;
    while (size < 2 * attrs.size()) size *= 2;  // at most half full
    if (size > kInline) {
      heap_.assign(size, 0);
      slots_ = heap_.data();
    } else {
      std::fill(std::begin(inline_), std::end(inline_), 0);
    }
    mask_ = size - 1;
  }
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  // The first attribute whose key equals that of attrs[index]; attrs[index] itself when
  // none came before (it is then recorded).
  const HtmlAttr& first_of(size_t index) {
    std::string_view key = key_of_(attrs_[index].key.content);
    if (attrs_.size() <= kScanned) {
      for (size_t k = 0; k < count_; ++k) {
        const HtmlAttr& earlier = attrs_[inline_[k]];
        std::string_view other = key_of_(earlier.key.content);
        if (fold_ ? ascii::iequals(other, key) : other == key) return earlier;
      }
      inline_[count_++] = static_cast<uint32_t>(index);  // here an attribute index
      return attrs_[index];
    }
    for (size_t i = hash(key) & mask_;; i = (i + 1) & mask_) {
      uint32_t& slot = slots_[i];
      if (slot == 0) {
        slot = static_cast<uint32_t>(index) + 1;
        return attrs_[index];
      }
      const HtmlAttr& earlier = attrs_[slot - 1];
      std::string_view other = key_of_(earlier.key.content);
      if (fold_ ? ascii::iequals(other, key) : other == key) return earlier;
    }
  }

 private:
  static constexpr size_t kInline = 16;
  static constexpr size_t kScanned = 8;

  size_t hash(std::string_view key) const {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (char c : key) h = (h ^ static_cast<unsigned char>(fold_ ? ascii::to_lower(c) : c)) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }

  const ThinList<HtmlAttr>& attrs_;
  bool fold_;
  KeyOf key_of_;
  uint32_t inline_[kInline];  // hashed: attribute index + 1, 0 a free slot; scanned: the recorded indices
  std::vector<uint32_t> heap_;
  uint32_t* slots_ = inline_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

std::string_view whole_name(std::string_view name) { return name; }
std::string_view without_n_prefix(std::string_view name) { return starts_with(name, "n-") ? name.substr(2) : name; }

ParseResult<void> duplicate_attribute(const HtmlAttr& a, const ParserContext& ctx) {
  return unexpected(ctx.error_at_token(a.token, "Duplicate attribute '" + a.key.content +
                                                    "' found. Each attribute name can only appear once (except "
                                                    "'n-bind')."));
}

// Duplicates, logical attributes and control-flow attributes, then their priority.
// `any_n_key`: whether a key has the "n-" prefix. Without one, no key names control flow or
// n-bind, and two keys share a logical name only if they are the same name, so only
// duplicates are left to find.
ParseResult<void> check_attribute_names(const HtmlStartTag& tag, bool any_n_key, const ParserContext& ctx) {
  if (tag.attrs.size() < 2) return {};  // every check here is about two attributes
  const TokenText& tag_name = tag.name.content;
  bool element_like = is_element_like(tag_name);
  if (!any_n_key) {
    NameTable seen(tag.attrs, element_like, whole_name);
    for (size_t i = 0; i < tag.attrs.size(); ++i)
      if (&seen.first_of(i) != &tag.attrs[i]) return duplicate_attribute(tag.attrs[i], ctx);
    return {};
  }
  bool component = is_component_tag_name(tag_name);
  NameTable seen(tag.attrs, element_like, whole_name);
  NameTable logical_sources(tag.attrs, element_like, without_n_prefix);  // logical name -> first attribute
  std::array<const HtmlAttr*, CONTROL_FLOW_GROUPS.size()> control_flow{};

  for (size_t i = 0; i < tag.attrs.size(); ++i) {
    const HtmlAttr& a = tag.attrs[i];
    const TokenText& name = a.key.content;
    if (name == "n-bind") continue;  // may repeat; merged at run time

    if (&seen.first_of(i) != &a) return duplicate_attribute(a, ctx);

    std::optional<size_t> group = control_flow_group(name);
    if (!group && a.kind != HtmlAttrKind::Meta) {
      std::string_view without_prefix = without_n_prefix(name);
      // A static and a dynamic class or style on one element are merged, not conflicting.
      bool exempt =
          element_like && (ascii::iequals(without_prefix, "class") || ascii::iequals(without_prefix, "style"));
      if (!exempt) {
        const HtmlAttr& first_attr = logical_sources.first_of(i);
        std::string_view first = first_attr.key.content;
        bool tolerated =
            first == name || (component && is_client_directive_name(first) && is_client_directive_name(name));
        if (&first_attr != &a && !tolerated) {
          std::string logical = element_like ? ascii::to_lower(without_prefix) : std::string(without_prefix);
          return unexpected(ctx.error_at_token(
              a.token, "Attributes '" + std::string(first) + "' and '" + name +
                           "' provide the same logical attribute '" + logical +
                           "'. Choose one explicit spelling; use 'n-bind' for values supplied dynamically."));
        }
      }
    }

    if (group) {
      if (const HtmlAttr* earlier = control_flow[*group])
        return unexpected(ctx.error_at_token(a.token, "Cannot have both '" + earlier->key.content + "' and '" + name +
                                                          "' attributes on the same tag. Only one control flow "
                                                          "attribute from the group [" +
                                                          group_names(*group) + "] is allowed."));
      control_flow[*group] = &a;
    }
  }

  // The condition wraps the loop, so an n-empty branch could never be reached through it.
  const HtmlAttr* condition = control_flow[0];
  const HtmlAttr* loop = control_flow[1];
  if (condition && loop && loop->key.content == "n-empty") {
    const TokenText& c = condition->key.content;
    return unexpected(ctx.error_at_token(loop->token, "Cannot have '" + c + "' together with 'n-empty'. '" + c +
                                                          "' has higher priority and will wrap the content before "
                                                          "'n-empty'."));
  }
  return {};
}

bool must_be_expression(std::string_view tag, std::string_view name) {
  if (is_n_is_attribute(tag, name)) return true;
  if (tag == "n-slot") return name == "n-name" || name == "n-required";
  if (tag == "n-fill") return name == "n-name";
  return false;
}

ParseResult<void> check_attribute_values(const HtmlStartTag& tag, const ParserContext& ctx) {
  const TokenText& tag_name = tag.name.content;
  for (const HtmlAttr& a : tag.attrs) {
    const TokenText& name = a.key.content;
    bool blank = is_blank_value(a.inner_value);
    if (blank && is_is_attribute(tag_name, name))
      return unexpected(
          ctx.error_at_token(a.token, "Tag '<" + tag_name + ">' static 'is' must have a non-empty value."));
    if (blank && (tag_name == "n-slot" || tag_name == "n-fill") && name == "name")
      return unexpected(
          ctx.error_at_token(a.token, "Tag '<" + tag_name + ">' static 'name' must have a non-empty value."));

    switch (a.kind) {
      case HtmlAttrKind::Static:
      case HtmlAttrKind::Meta: continue;
      case HtmlAttrKind::Template:
        if (name == "n-bind")
          return unexpected(ctx.error_at_token(
              a.token, "'n-bind' must be an expression that resolves to a mapping; template values are not allowed."));
        if (must_be_expression(tag_name, name))
          return unexpected(ctx.error_at_token(a.token, "'" + name + "' on '<" + tag_name +
                                                            ">' must be an expression; template values are not "
                                                            "allowed."));
        break;
      case HtmlAttrKind::Expression:
        if (name == "n-else" || name == "n-empty") continue;
        break;
    }
    if (!blank) continue;
    if (name == "n-bind" || name == "n-if" || name == "n-elif" || name == "n-for")
      return unexpected(ctx.error_at_token(a.token, "'" + name + "' attribute must have a non-empty value."));
    std::string bare = name.size() >= 2 ? name.substr(2) : std::string();
    return unexpected(ctx.error_at_token(a.token, "Dynamic attribute '" + name +
                                                      "' must have a non-empty value. Write '" + bare +
                                                      "' for a static boolean attribute, or give it an "
                                                      "expression: " +
                                                      name + "=\"...\"."));
  }
  return {};
}

// n-elif / n-else / n-empty must directly follow their chain, blank text aside.
ParseResult<void> check_control_flow_predecessor(const Node& node, const ThinList<TemplateElement>& preceding,
                                                 const ParserContext& ctx) {
  std::string_view kind = control_flow_kind(node);
  const std::vector<std::string_view>* predecessors = find_predecessors(kind);
  if (!predecessors) return {};
  // Built only on failure: most chains are well formed.
  auto head = [&] {
    return "Tag '<" + std::string(kind) + ">' must follow one of: " + format_predecessor_list(*predecessors) + ". ";
  };
  const Token& span = node.start_tag().token;
  for (auto it = preceding.rbegin(); it != preceding.rend(); ++it) {
    switch (it->kind) {
      case TemplateElement::Kind::Text:
        if (is_white_space_only(it->text().token.content)) continue;
        [[fallthrough]];
      case TemplateElement::Kind::Expr:
        return unexpected(ctx.error_at_token(span, head() + "Found other content in between."));
      case TemplateElement::Kind::Node: {
        std::string_view previous = control_flow_kind(it->node());
        for (std::string_view p : *predecessors)
          if (p == previous) return {};
        return unexpected(ctx.error_at_token(span, head() + "Found '<" + std::string(previous) + ">' instead."));
      }
    }
  }
  return unexpected(ctx.error_at_token(span, head() + "No previous tag found."));
}

}  // namespace

bool is_white_space_only(std::string_view text) {
  // ASCII decides nearly every text at its first bytes; the rest goes to the full test.
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return unicode::trim_white_space(text).empty();
    if (u != ' ' && (u < '\t' || u > '\r')) return false;  // the ASCII White_Space: TAB..CR, SPACE
  }
  return true;
}

bool is_blank_value(const std::optional<Token>& value) { return !value || is_white_space_only(value->content); }

ParseResult<void> validate_tag_attributes(Node&& node, std::vector<StaticNamedSlot> fragment_slots,
                                          std::vector<OpenElement>& stack, Template& top, const ParserContext& ctx) {
  const HtmlStartTag& tag = node.start_tag();
  bool has_body = node.kind == Node::Kind::WithBody;
  TagFacts facts = tag_facts(tag);
  bool is_fill = facts.nuvra_name && tag.name.content == "n-fill";
  // Only component-like tags read their fills, so nested control flow is not rescanned at
  // every level. Entries point into the node's body, which lives behind a pointer and stays put.
  std::vector<FillEntry> fills;
  bool slot_taking = facts.nuvra_name && is_slot_taking_tag(tag.name.content);
  if (has_body && slot_taking) fills = collect_fill_nodes(node.with_body().body->elements);

  // Each check below is skipped only where it is known to pass: the order of the checks, and
  // so which error is reported, stays as written.
  if (facts.nuvra_name) NUVRA_TRY_VOID(check_tag_name_case(tag.name, false, ctx));
  if (has_body && has_nuvra_prefix(node.with_body().end_tag.name.content))
    NUVRA_TRY_VOID(check_tag_name_case(node.with_body().end_tag.name, true, ctx));
  if (is_fill) NUVRA_TRY_VOID(check_fill_placement(node, stack, ctx));

  if (facts.any_directive_like) NUVRA_TRY_VOID(check_client_directive(node, ctx));
  // Looked up once for the attribute rules and the slot rules; only "n-" names have built-in rules.
  const TagRules* rules = nullptr;
  if (facts.nuvra_name || !ctx.user_rules().empty()) rules = find_tag_rules(tag.name.content, ctx.user_rules());
  if (rules) NUVRA_TRY_VOID(check_tag_rules(node, *rules, ctx));
  if (facts.nuvra_name) NUVRA_TRY_VOID(validate_meta_attribute_placement(node, ctx));

  NUVRA_TRY_VOID(check_attribute_names(tag, facts.any_n_key, ctx));
  if (facts.nuvra_name || facts.any_dynamic) NUVRA_TRY_VOID(check_attribute_values(tag, ctx));
  if (slot_taking) NUVRA_TRY_VOID(validate_slots_and_fills(node, rules, fills, ctx));

  Template& container = stack.empty() ? top : stack.back().body();
  uint8_t* holds_fill = nullptr;
  if (ctx.body_holds_fill && stack.size() < ctx.body_holds_fill->size())
    holds_fill = &(*ctx.body_holds_fill)[stack.size()];
  if (facts.nuvra_name || facts.any_n_key)
    NUVRA_TRY_VOID(check_control_flow_predecessor(node, container.elements, ctx));
  // Outside n-fill, the grouping holds only a body that already has an n-fill.
  if (is_fill || !holds_fill || *holds_fill) NUVRA_TRY_VOID(check_fill_grouping(node, container.elements, holds_fill, ctx));

  if (holds_fill && is_fill) *holds_fill = 1;
  attach_node(std::move(node), std::move(fragment_slots), container);
  return {};
}

}  // namespace nuvra::template_parser
