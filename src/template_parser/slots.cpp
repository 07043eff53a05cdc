// Slots and fills: where an n-fill may stand and which siblings it tolerates, a component's
// fills against its slot rules (names, capacity, required slots, slot-data fields), and the
// static slot record of an n-slot. Fill names are decided by the last of name / n-name /
// n-bind; dynamic names are only counted, since their value is known at run time.
#include <algorithm>
#include <set>
#include <string>

#include "template_parser/classify.h"
#include "template_parser/tag_rules.h"
#include "template_parser/validate_internal.h"
#include "util/internal_error.h"
#include "util/unicode.h"

namespace nuvra::template_parser {

namespace {

bool starts_with_n_prefix(std::string_view s) { return s.substr(0, 2) == "n-"; }

// Short accessors that reach through a node to its start tag. Every node passed to them here is
// expected to have one.
const HtmlStartTag& start_of(const Node& n) { return n.start_tag(); }
const TokenText& name_of(const Node& n) { return n.start_tag().name.content; }

bool is_blank_text(const Text& t) { return is_white_space_only(t.token.content); }

bool is_fill_or_control_flow_tag(std::string_view name) { return name == "n-fill" || is_control_flow_tag(name); }

// Fills, control flow whose bodies are fill-only, and blank text.
bool is_fill_only_body(const Template& body, uint32_t depth) {
  ensure(depth <= kMaxTemplateDepth, "is_fill_only_body: template nested deeper than the bound");
  for (const TemplateElement& e : body.elements) {
    switch (e.kind) {
      // Any interpolated expression makes the body mixed, wherever it sits.
      case TemplateElement::Kind::Expr: return false;
      case TemplateElement::Kind::Text:
        if (!is_blank_text(e.text())) return false;
        break;
      case TemplateElement::Kind::Node: {
        std::string_view name = name_of(e.node());
        // A fill's own body is its content, so it is not inspected here.
        if (name == "n-fill") break;
        if (!is_control_flow_tag(name)) return false;
        // A control-flow tag without a body counts as fill-only. One with a body is accepted only
        // if that body recursively holds nothing but fills, control flow and blank text.
        if (e.node().kind == Node::Kind::WithBody && !is_fill_only_body(*e.node().with_body().body, depth + 1)) return false;
        break;
      }
    }
  }
  // An empty body, or one holding only blank text, counts as fill-only.
  return true;
}

struct FillName {
  // When true, the slot name comes from n-name or n-bind, and `name` stays empty.
  bool is_dynamic = false;
  std::string_view name;  // static name; points into the fill node
};

// Decided by the last of name / n-name / n-bind; none: the fill takes no part in slot checks.
std::optional<FillName> fill_name(const Node& fill) {
  // Attributes are walked from last to first, so the last naming attribute wins. For example,
  // `name="a" n-bind="x"` gives a dynamic name, while `n-name="x" name="a"` gives the static name
  // "a".
  const auto& attrs = start_of(fill).attrs;
  for (auto it = attrs.rbegin(); it != attrs.rend(); ++it) {
    std::string_view key = it->key.content;
    if (key == "n-name" || key == "n-bind") return FillName{true, {}};
    // A bare `name` with no value gives an empty static name. That name then goes through the same
    // allowed, duplicate and required checks as any other.
    if (key == "name") return FillName{false, it->inner_value ? std::string_view(it->inner_value->content) : ""};
  }
  return std::nullopt;
}

// The `data` attribute of a fill, unless an n-bind after it may replace it.
const HtmlAttr* fill_data_attribute(const Node& fill) {
  // Walks backwards, so only an n-bind written after `data` hides it. `data="..." n-bind="x"`
  // yields null, but `n-bind="x" data="..."` yields the data attribute.
  const auto& attrs = start_of(fill).attrs;
  for (auto it = attrs.rbegin(); it != attrs.rend(); ++it) {
    if (it->key.content == "n-bind") return nullptr;
    if (it->key.content == "data") return &*it;
  }
  return nullptr;
}

// Each field named in the fill's parsed data pattern must be one of `fields`, the data shape
// declared for this slot. The first unknown field is reported, along with the available names.
ParseResult<void> check_slot_data_fields(const Node& fill, std::string_view slot, const TokenText& tag_name,
                                         const std::vector<std::string>& fields, const ParserContext& ctx) {
  const HtmlAttr* data = fill_data_attribute(fill);
  // There is nothing to check without a data attribute, or when that attribute carries no parsed
  // field pattern.
  if (!data || !data->fill_data_pattern) return {};
  for (const FillDataField& f : data->fill_data_pattern->fields) {
    if (std::find(fields.begin(), fields.end(), f.source.content) != fields.end()) continue;
    std::string hint = fields.empty() ? "This slot's declared data shape has no fields."
                                      : "Available fields: " + join_names(fields, ", ") + ".";
    return unexpected(ctx.error_at_token(f.source, "Slot '" + std::string(slot) + "' on tag '<" + tag_name +
                                                       ">' does not expose a slot-data field named '" +
                                                       f.source.content + "'. " + hint));
  }
  return {};
}

// Allowed siblings are n-fill, blank text, and control-flow tags whose bodies recursively obey the
// same rule. The first offender ends the walk with an error at its own token.
ParseResult<void> check_fill_siblings_at(const ThinList<TemplateElement>& elements, const ParserContext& ctx,
                                         uint32_t depth) {
  ensure(depth <= kMaxTemplateDepth, "check_fill_siblings: template nested deeper than the bound");
  for (const TemplateElement& e : elements) {
    switch (e.kind) {
      case TemplateElement::Kind::Expr:
        return unexpected(ctx.error_at_token(e.expr().token,
                                             "Expression cannot appear next to '<n-fill>' tags. When a component "
                                             "body contains '<n-fill>' tags, all other content must be inside the "
                                             "fills."));
      case TemplateElement::Kind::Text:
        // Whitespace-only text is tolerated so fills can be laid out on separate lines.
        if (is_blank_text(e.text())) break;
        return unexpected(ctx.error_at_token(
            e.text().token,
            "Text cannot appear next to '<n-fill>' tags. When a component body contains '<n-fill>' tags, all other "
            "content must be inside the fills (whitespace-only text is allowed for formatting)."));
      case TemplateElement::Kind::Node: {
        const TokenText& name = name_of(e.node());
        // Content inside a fill is not this check's concern.
        if (name == "n-fill") break;
        if (is_control_flow_tag(name)) {
          // Control flow is transparent: its body is checked as if it stood in the component body,
          // one depth level deeper.
          if (e.node().kind == Node::Kind::WithBody)
            NUVRA_TRY_VOID(check_fill_siblings_at(e.node().with_body().body->elements, ctx, depth + 1));
          break;
        }
        return unexpected(ctx.error_at_token(start_of(e.node()).token,
                                             "Tag '<" + name +
                                                 ">' cannot appear next to '<n-fill>' tags. When a component body "
                                                 "contains '<n-fill>' tags, all other content must be inside the "
                                                 "fills."));
      }
    }
  }
  return {};
}

// A node counts as having content when its body holds anything other than whitespace-only text. A
// node without a body never has content. This decides whether a body with no fills fills the
// default slot.
bool has_content(const Node& node) {
  if (node.kind != Node::Kind::WithBody) return false;
  for (const TemplateElement& e : node.with_body().body->elements)
    if (e.kind != TemplateElement::Kind::Text || !is_blank_text(e.text())) return true;
  return false;
}

}  // namespace

// The open-element stack is walked from the innermost element outwards, and control-flow tags are
// skipped. The first other ancestor must be an n- prefixed, non-reserved tag. For example,
// `<n-card><n-if><n-fill>` passes, while `<div><n-fill>` fails. An empty stack, or one holding
// only control flow, also fails.
ParseResult<void> check_fill_placement(const Node& fill, const std::vector<OpenElement>& stack,
                                       const ParserContext& ctx) {
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    const TokenText& name = it->start_tag().name.content;
    if (is_control_flow_tag(name)) continue;
    if (is_reserved_tag_name(name) || !starts_with_n_prefix(name))
      return unexpected(ctx.error_at_token(start_of(fill).token,
                                           "Tag '<n-fill>' cannot be inside '<" + name +
                                               ">'. It must be inside a component tag (e.g., '<n-component>' or "
                                               "'<n-MyComp>')."));
    // Only the nearest non-control-flow ancestor decides; anything further out is not examined.
    return {};
  }
  return unexpected(ctx.error_at_token(
      start_of(fill).token, "Tag '<n-fill>' must be inside a component tag (e.g., '<n-component>' or '<n-MyComp>')."));
}

ParseResult<void> check_fill_siblings(const ThinList<TemplateElement>& elements, const ParserContext& ctx) {
  return check_fill_siblings_at(elements, ctx, 0);
}

ParseResult<void> validate_slots_and_fills(const Node& node, const TagRules* rules, const std::vector<FillEntry>& fills,
                                           const ParserContext& ctx) {
  const TokenText& tag_name = name_of(node);
  // Tags that take no slots accept any fills unchecked here.
  if (!is_slot_taking_tag(tag_name)) return {};
  const Token& tag_token = start_of(node).token;

  const TagRules no_rules;
  // A null rules pointer is treated as a default-constructed TagRules, so the checks below only
  // see its defaults.
  const TagRules& r = rules ? *rules : no_rules;
  // Dereferences allowed_slots, so every caller tests r.allowed_slots first.
  auto is_allowed = [&](std::string_view slot) {
    return std::find(r.allowed_slots->begin(), r.allowed_slots->end(), slot) != r.allowed_slots->end();
  };

  // Ordered sets keep the working state deterministic; only membership and sizes matter.
  std::set<std::string_view> filled;
  // Distinct static names that passed the allowed-slot test; their count is what is taken from the
  // slot capacity.
  std::set<std::string_view> allowed_filled;
  // Duplicate detection covers only fills outside control flow, since fills in different branches
  // may never render together.
  std::set<std::string_view> static_outside_control_flow;
  // Compared against the number of required slots. Each counted fill adds one, nested or not,
  // repeats included.
  size_t fill_count = 0;
  size_t dynamic_outside_control_flow = 0;
  bool any_dynamic = false;
  bool dynamic_in_loop = false;

  // With no explicit fills, any non-blank body content stands as one implicit fill of the
  // "default" slot. For example, `<n-element is="div">Hi</n-element>` fills "default", which
  // n-element's built-in rules allow.
  if (fills.empty()) {
    if (has_content(node)) {
      filled.insert("default");
      fill_count = 1;
      if (r.allowed_slots && !is_allowed("default"))
        return unexpected(ctx.error_at_token(
            tag_token, "Tag '<" + tag_name + ">' does not allow a 'default' slot, but body content was provided."));
    }
  } else {
    // Mixed content around fills is rejected before any fill is examined.
    if (node.kind == Node::Kind::WithBody) NUVRA_TRY_VOID(check_fill_siblings(node.with_body().body->elements, ctx));
    for (const FillEntry& entry : fills) {
      const Node& fill = *entry.node;
      std::optional<FillName> name = fill_name(fill);
      // A fill with none of name, n-name or n-bind is neither counted nor checked.
      if (!name) continue;
      if (name->is_dynamic) {
        any_dynamic = true;
        if (!entry.nested) ++dynamic_outside_control_flow;
        // A dynamic fill inside a loop may fill any number of slots, so it is not counted. It only
        // switches off the required-slot checks at the end. Any other dynamic fill counts as one.
        if (entry.inside_for)
          dynamic_in_loop = true;
        else
          ++fill_count;
        continue;
      }
      std::string_view slot = name->name;
      if (r.allowed_slots) {
        if (!is_allowed(slot))
          return unexpected(
              ctx.error_at_token(start_of(fill).token,
                                 "Tag '<" + tag_name + ">' does not allow a slot named '" + std::string(slot) + "'."));
        allowed_filled.insert(slot);
      }
      if (!r.slot_data_fields.empty())  // most tags declare no data shapes: no key string to make
        if (auto fields = r.slot_data_fields.find(std::string(slot)); fields != r.slot_data_fields.end())
          NUVRA_TRY_VOID(check_slot_data_fields(fill, slot, tag_name, fields->second, ctx));
      // set::insert reports a repeat. Two top-level fills named "a" fail on the second, whereas
      // the same pair inside separate n-if branches passes.
      if (!entry.nested && !static_outside_control_flow.insert(slot).second)
        return unexpected(ctx.error_at_token(start_of(fill).token, "Duplicate <n-fill> with name='" +
                                                                       std::string(slot) +
                                                                       "' found. Each fill name can only appear "
                                                                       "once."));
      if (!r.required_slots.empty()) filled.insert(slot);  // read only for required slots
      ++fill_count;
    }
    // Each dynamic fill outside control flow must find a free allowed slot. For example, with
    // allowed slots {header, body, footer} and header filled statically, two slots are free, so
    // three such dynamic fills fail.
    if (r.allowed_slots && dynamic_outside_control_flow > 0) {
      size_t allowed = r.allowed_slots->size();
      // Clamped at zero so the unsigned subtraction cannot wrap.
      size_t free = allowed > allowed_filled.size() ? allowed - allowed_filled.size() : 0;
      if (dynamic_outside_control_flow > free)
        return unexpected(ctx.error_at_token(
            tag_token, "Tag '<" + tag_name + ">' allows " + std::to_string(allowed) + " slot(s), but " +
                           std::to_string(allowed_filled.size()) + " are statically filled and there are " +
                           std::to_string(dynamic_outside_control_flow) +
                           " additional dynamic fill(s) outside control flow. The dynamic fill(s) will either "
                           "duplicate an existing slot or use a non-allowed name."));
    }
  }

  // A dynamic fill in a loop may fill any number of slots.
  if (r.required_slots.empty() || dynamic_in_loop) return {};
  // The count check runs even with dynamic names, since each counted dynamic fill fills at least
  // one slot.
  if (fill_count < r.required_slots.size())
    return unexpected(ctx.error_at_token(
        tag_token, "Tag '<" + tag_name + ">' requires " + std::to_string(r.required_slots.size()) +
                       " slot(s), but only " + std::to_string(fill_count) + " <n-fill> tag(s) were provided."));
  // Dynamic names are unknown until run time, so the per-name check below could wrongly fail.
  if (any_dynamic) return {};
  // `filled` is populated only when required slots exist, or by the implicit default fill, so this
  // lookup sees every static name.
  for (const std::string& slot : r.required_slots)
    if (!filled.count(slot))
      return unexpected(
          ctx.error_at_token(tag_token, "Tag '<" + tag_name + ">' must have a slot named '" + slot + "'."));
  return {};
}

// `node` is compared with its nearest preceding element sibling; text and expressions in between
// are skipped. The pair fails when a fill-like tag meets a non-fill-like one, or when both are
// fill-like but one is control flow with non-fill content. The rule applies only once an n-fill is
// involved.
ParseResult<void> check_fill_grouping(const Node& node, const ThinList<TemplateElement>& preceding,
                                      const uint8_t* holds_fill, const ParserContext& ctx) {
  const Node* previous = nullptr;
  for (auto it = preceding.rbegin(); it != preceding.rend() && !previous; ++it)
    if (it->kind == TemplateElement::Kind::Node) previous = &it->node();
  // The first element of a body has no neighbour to clash with.
  if (!previous) return {};
  const TokenText& name = name_of(node);

  bool is_fill_like = is_fill_or_control_flow_tag(name);
  bool previous_fill_like = is_fill_or_control_flow_tag(name_of(*previous));
  // The error is only chosen here and built at the end: building it computes line and
  // column, and most candidates are dropped by the n-fill test below.
  const Node* mixed_control_flow = nullptr;  // a control-flow sibling of n-fill with other content
  bool misplaced = false;                    // a fill-like tag next to a non-fill-like one
  if (is_fill_like && previous_fill_like) {
    // The new node is tested before its predecessor, so when both are mixed, the error points at
    // the new node.
    for (const Node* n : {&node, previous}) {
      // Plain n-fill tags and body-less control flow cannot hold mixed content.
      if (!is_control_flow_tag(name_of(*n)) || n->kind != Node::Kind::WithBody) continue;
      if (is_fill_only_body(*n->with_body().body, 0)) continue;
      mixed_control_flow = n;
      break;
    }
  } else if (is_fill_like != previous_fill_like) {
    misplaced = true;
  }
  if (!mixed_control_flow && !misplaced) return {};
  // Only a body that already holds an n-fill is held to the grouping. Asked last, as few
  // candidates get here; the driver knows the answer, and only without it are the siblings walked.
  if (name != "n-fill") {
    // A non-null holds_fill is trusted as is. Only when it is null are the preceding siblings
    // scanned for an n-fill.
    bool follows_fill = holds_fill && *holds_fill;
    for (auto it = preceding.rbegin(); !holds_fill && it != preceding.rend() && !follows_fill; ++it)
      follows_fill = it->kind == TemplateElement::Kind::Node && name_of(it->node()) == "n-fill";
    if (!follows_fill) return {};
  }
  if (mixed_control_flow)
    return unexpected(ctx.error_at_token(start_of(*mixed_control_flow).token,
                                         "Control flow tag '<" + name_of(*mixed_control_flow) +
                                             ">' is a sibling of '<n-fill>' but contains non-fill content. When "
                                             "mixed with '<n-fill>' tags, control flow tags must contain only "
                                             "'<n-fill>' or other control flow tags."));
  // Reached only when misplaced is set. The message names both neighbours, in source order.
  return unexpected(ctx.error_at_token(start_of(node).token,
                                       "Tag '<" + name + ">' cannot follow '<" + name_of(*previous) +
                                           ">' here. '<n-fill>' (and control flow) tags must be grouped together, "
                                           "not mixed with other tags."));
}

// Only n-slot tags yield a record. Its name is taken from the last of name, n-name or n-bind, and
// the walk stops at the first `name` found from the end. A dynamic last name, or a `name` without
// a value, gives no static record.
std::optional<StaticNamedSlot> static_named_slot_of(const Node& node) {
  const HtmlStartTag& tag = start_of(node);
  if (tag.name.content != "n-slot") return std::nullopt;
  StaticNamedSlot slot;
  bool named = false;
  for (auto it = tag.attrs.rbegin(); it != tag.attrs.rend() && !named; ++it) {
    std::string_view key = it->key.content;
    if (key == "n-name" || key == "n-bind") return std::nullopt;  // name known only at run time
    if (key == "name") {
      if (!it->inner_value) return std::nullopt;
      slot.token = *it->inner_value;
      named = true;
    }
  }
  // An unnamed slot is the "default" slot. Its token borrows the tag's span and position, so
  // messages point at the tag.
  if (!named) slot.token = Token{"default", tag.token.start_index, tag.token.end_index, tag.token.line_col};
  slot.required = false;
  // A second backward walk decides `required`. If the last of n-bind, n-required and required is
  // one of the first two, it is left unknown; if it is `required`, it is true. With none of them
  // it stays false.
  for (auto it = tag.attrs.rbegin(); it != tag.attrs.rend(); ++it) {
    std::string_view key = it->key.content;
    if (key == "n-bind" || key == "n-required") {
      slot.required = std::nullopt;  // decided at run time
      break;
    }
    if (key == "required") {
      slot.required = true;
      break;
    }
  }
  return slot;
}

}  // namespace nuvra::template_parser
