// Walks a template's elements into values. The walk reads through a stream with one
// element of look-ahead (control-flow groups take the elements that continue them), and
// writes each value to its output as it goes: an IR builder (for compile_template_ir) or
// the Python writer, which then holds nothing but the text. Lists of elements are written
// merged, so adjacent markup texts become one literal.
#include "template_parser/compiler/compiler.h"

#include <algorithm>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "template_parser/classify.h"
#include "template_parser/tag_rules.h"
#include "util/ascii.h"
#include "util/unicode.h"

namespace nuvra::template_parser {

namespace {

using Appended = Result<void, CompileError>;

// Control-flow desugaring can wrap a node twice, so the compiler allows twice the tree's
// nesting bound before it stops.
constexpr uint32_t kMaxCompileDepth = 2 * kMaxTemplateDepth + 4;

Unexpected<CompileError> fail(CompileErrorKind kind, std::string message) {
  return unexpected(CompileError{kind, std::move(message)});
}

using ascii::starts_with;

uint32_t node_start(const Node& n) { return n.start_tag().token.start_index; }
uint32_t node_end(const Node& n) {
  return n.kind == Node::Kind::WithBody ? n.with_body().end_tag.token.end_index : n.start_tag().token.end_index;
}

// Builds IrValues from the compiler's writes (the PythonWriter's interface).
class IrBuilder {
 public:
  IrBuilder() { open(IrValue::Kind::List, true); }
  void text(std::string_view s) { add({IrValue::Kind::Text, std::string(s), 0, false, {}}); }
  void str(std::string_view s) { add({IrValue::Kind::Str, std::string(s), 0, false, {}}); }
  void raw(std::string_view s) { add(IrValue::raw(std::string(s))); }
  void integer(uint32_t v) { add(IrValue::integer(v)); }
  void boolean(bool v) { add(IrValue::boolean(v)); }
  void open_tuple() { open(IrValue::Kind::Tuple, false); }
  void open_list(bool merged = false) { open(IrValue::Kind::List, merged); }
  void open_call(std::string_view name) {
    open(IrValue::Kind::Call, false);
    open_.back().value.text = name;
  }
  void close() {
    IrValue v = std::move(open_.back().value);
    open_.pop_back();
    add(std::move(v));
  }
  std::vector<IrValue> finish() && { return std::move(open_.front().value.items); }

 private:
  struct Open {
    IrValue value;
    bool merged;
  };
  std::vector<Open> open_;

  void open(IrValue::Kind kind, bool merged) { open_.push_back({IrValue{kind, {}, 0, false, {}}, merged}); }
  void add(IrValue v) {
    Open& o = open_.back();
    std::vector<IrValue>& items = o.value.items;
    bool joinable = v.kind == IrValue::Kind::Text || v.kind == IrValue::Kind::Str;
    if (o.merged && joinable && !items.empty() && items.back().kind == v.kind)
      items.back().text += v.text;
    else
      items.push_back(std::move(v));
  }
};

// The distinct names of a list, in first-seen order; a set finds repeats once the list is
// long, so many names cost linear time.
class UniqueNames {
 public:
  void add(std::string_view name) {
    if (contains(name)) return;
    names_.emplace_back(name);
    if (!seen_.empty())
      seen_.emplace(name);
    else if (names_.size() > kLinear)
      seen_.insert(names_.begin(), names_.end());
  }
  void clear() {
    names_.clear();
    seen_.clear();
  }
  template <class Out>
  void write_tuple(Out& out) const {
    out.open_tuple();
    for (const std::string& n : names_) out.str(n);
    out.close();
  }

 private:
  static constexpr size_t kLinear = 16;
  std::vector<std::string> names_;
  std::unordered_set<std::string> seen_;

  bool contains(std::string_view name) const {
    if (!seen_.empty()) return seen_.contains(std::string(name));
    for (const std::string& n : names_)
      if (n == name) return true;
    return false;
  }
};

// The runtime call of an attribute, or nothing (empty) for a Meta attribute.
std::string_view call_name_for(HtmlAttrKind kind) {
  switch (kind) {
    case HtmlAttrKind::Static: return "StaticHtmlAttr";
    case HtmlAttrKind::Expression: return "ExprHtmlAttr";
    case HtmlAttrKind::Template: return "TemplateHtmlAttr";
    case HtmlAttrKind::Meta: return {};
  }
  return {};
}

// ---------------------------------------------------------------------------------------
// Control-flow attributes become wrapper nodes as the walk reaches them.

// The control-flow attribute that stands for node `n` (if-group attributes before loop ones),
// or -1 when it has none or is a control-flow tag itself.
int control_flow_attribute(const Node& n) {
  const auto& attrs = n.start_tag().attrs;
  // Most nodes have no attribute shaped like one ("n-if" .. "n-empty"): a quick look first.
  auto could_be = [](const HtmlAttr& a) {
    std::string_view key = a.key.content;
    return key.size() >= 4 && key.size() <= 7 && key[0] == 'n' && key[1] == '-';
  };
  if (std::none_of(attrs.begin(), attrs.end(), could_be)) return -1;
  if (is_control_flow_tag(n.start_tag().name.content)) return -1;
  auto find_first = [&](std::initializer_list<std::string_view> keys) -> int {
    for (size_t i = 0; i < attrs.size(); ++i)
      for (std::string_view k : keys)
        if (attrs[i].key.content == k) return static_cast<int>(i);
    return -1;
  };
  int index = find_first({"n-elif", "n-else", "n-if"});
  return index < 0 ? find_first({"n-empty", "n-for"}) : index;
}

// The attribute groups the built-in rules give control-flow tag `tag`; a rule the rewrite
// cannot use is an error.
Result<const AttrGroups*, CompileError> control_flow_rules(std::string_view tag_name) {
  std::string tag(tag_name);
  const auto& builtin = BUILTIN_TAG_RULES();
  auto rules = builtin.find(tag);
  if (rules == builtin.end()) return fail(CompileErrorKind::Value, "Unexpected TagRules for control flow tag '" + tag + "': not found in rules");
  if (!rules->second.allowed_attrs)
    return fail(CompileErrorKind::Value, "Unexpected TagRules for control flow tag '" + tag + "': allows any attributes");
  const AttrGroups& groups = *rules->second.allowed_attrs;
  if (groups.size() == 1 && groups[0].empty())
    return fail(CompileErrorKind::Value, "Unexpected TagRules for control flow tag '" + tag + "': the only attribute group is empty");
  if (!groups.empty() && !(groups.size() == 1 && groups[0].size() == 1))
    return fail(CompileErrorKind::Value, "Unexpected TagRules for control flow tag '" + tag +
                       "': tag allows multiple attributes, expected at most one");
  return &groups;
}

// The wrapper element that stands for `original`, whose control-flow attribute is the one at
// `index`. The tree is left alone: the wrapped node is a copy that shares its body.
Result<TemplateElement, CompileError> desugar_control_flow_attribute(const Node& original, int index) {
  Node node = original.sharing_body();
  auto& attrs = node.start_tag().attrs;

  HtmlAttr a = std::move(attrs[static_cast<size_t>(index)]);
  attrs.erase(attrs.begin() + index);
  std::string tag = a.key.content.str();

  auto& used = node.kind == Node::Kind::WithBody ? node.with_body().used_variables : node.self_closing().used_variables;
  // The attribute's own names leave the node's list. Many are looked up by position, so an
  // attribute with many names costs linear time.
  constexpr size_t kScanned = 8;
  std::unordered_multimap<uint32_t, const Token*> by_start;
  if (a.used_variables.size() > kScanned)
    for (const Token& u : a.used_variables) by_start.emplace(u.start_index, &u);
  auto from_attr = [&](const Token& t) {
    const ThinList<Token>& own = a.used_variables;
    if (own.size() <= kScanned) return std::find(own.begin(), own.end(), t) != own.end();
    auto [lo, hi] = by_start.equal_range(t.start_index);
    return std::any_of(lo, hi, [&](const auto& entry) { return *entry.second == t; });
  };
  std::vector<Token> remaining;
  for (Token& t : used)
    if (!from_attr(t)) remaining.push_back(std::move(t));
  used = remaining;

  NUVRA_TRY(const AttrGroups* groups, control_flow_rules(tag));
  ThinList<HtmlAttr> wrapper_attrs;
  if (!groups->empty()) {
    HtmlAttr renamed = a;
    renamed.key.content = (*groups)[0][0];
    wrapper_attrs.push_back(std::move(renamed));
  }

  NodeWithBody wrapper;
  if (tag == "n-for") {
    auto& introduced =
        node.kind == Node::Kind::WithBody ? node.with_body().introduced_variables : node.self_closing().introduced_variables;
    wrapper.introduced_variables = std::move(introduced);
    introduced.clear();
  }
  wrapper.used_variables = remaining;
  for (const Token& t : a.used_variables) wrapper.used_variables.push_back(t);
  wrapper.start_tag.token = node.start_tag().token;
  wrapper.start_tag.name = a.key;
  wrapper.start_tag.attrs = std::move(wrapper_attrs);
  const Token& end_source =
      node.kind == Node::Kind::WithBody ? node.with_body().end_tag.token : node.self_closing().start_tag.token;
  wrapper.end_tag.token = end_source;
  wrapper.end_tag.token.content = "</" + tag + ">";
  wrapper.end_tag.name = a.key;
  wrapper.body->elements.push_back(TemplateElement::of(std::move(node)));
  return TemplateElement::of(Node::make_with_body(std::move(wrapper)));
}

// Whether the attribute can be written as plain markup (a tag whose attributes all can be
// is written as text).
bool writes_as_markup(const HtmlAttr& a) {
  if (a.kind != HtmlAttrKind::Static) return false;
  std::string_view key = a.key.content;
  if (key.size() > 2 && (starts_with(key, "@n-") || starts_with(key, ":n-") || starts_with(key, "$n-"))) return false;
  if (key.size() >= 9 && ascii_iequals(key.substr(0, 9), "data-nev-")) return false;
  return true;
}

std::optional<std::string> static_is_value(const Node& n) {
  const auto& attrs = n.start_tag().attrs;
  for (const HtmlAttr& a : attrs)
    if (a.key.content == "n-bind") return std::nullopt;
  std::string_view name = n.start_tag().name.content;
  for (const HtmlAttr& a : attrs)
    if (is_is_attribute(name, a.key.content) && a.inner_value) return a.inner_value->content.str();
  return std::nullopt;
}

std::optional<CompileError> check_is_spellings(const Node& n) {
  std::string_view name = n.start_tag().name.content;
  bool has_is = false, has_n_is = false;
  for (const HtmlAttr& a : n.start_tag().attrs) {
    has_is = has_is || is_is_attribute(name, a.key.content);
    has_n_is = has_n_is || is_n_is_attribute(name, a.key.content);
  }
  if (has_is && has_n_is) return CompileError{CompileErrorKind::Syntax, "<" + std::string(name) + "> accepts either 'is' or 'n-is', not both"};
  return std::nullopt;
}

bool is_valid_tag_name(std::string_view v) {
  if (v.empty()) return false;
  if (!ascii::is_letter(v[0])) return false;
  for (char c : v.substr(1))
    if (!ascii::is_letter(c) && !ascii::is_digit(c) && c != '-' && c != '.' && c != '_') return false;
  return true;
}

bool has_non_whitespace_content(const ThinList<TemplateElement>& elements) {
  for (const TemplateElement& e : elements)
    if (e.kind != TemplateElement::Kind::Text || !unicode::trim_white_space(e.text().token.content).empty()) return true;
  return false;
}

// The walk reads each element itself, or the wrapper that stands for a node with a
// control-flow attribute. A wrapper is built when the walk reaches it and dropped after it,
// so a long run of them is never held at once.

// `e`, or the wrapper standing for it, built in `slot`.
Result<const TemplateElement*, CompileError> walked(const TemplateElement& e, std::optional<TemplateElement>& slot) {
  if (e.kind != TemplateElement::Kind::Node) return &e;
  int index = control_flow_attribute(e.node());
  if (index < 0) return &e;
  NUVRA_TRY(TemplateElement wrapper, desugar_control_flow_attribute(e.node(), index));
  return &slot.emplace(std::move(wrapper));
}

// The name the walk sees for node `n`: a wrapper is named after its attribute.
std::string_view walked_name(const Node& n) {
  int k = control_flow_attribute(n);
  if (k < 0) return n.start_tag().name.content;
  return n.start_tag().attrs[static_cast<size_t>(k)].key.content;
}

template <class Out>
class Compiler {
 public:
  explicit Compiler(Out& out) : out_(out) {}
  // The compiler reads the tree and never changes it: a node it rewrites is a copy that
  // shares the original's body, so no body is ever copied. Plain markup goes straight into
  // the list being written, so nested elements are never collected level by level.
  Appended append_elements(const ThinList<TemplateElement>& elements);

 private:
  Out& out_;
  uint32_t depth_ = 0;
  UniqueNames names_;  // reused: each name list is gathered and written at once

  UniqueNames& fresh_names() {
    names_.clear();
    return names_;
  }

  void range(uint32_t start, uint32_t end) {
    out_.open_tuple();
    out_.integer(start);
    out_.integer(end);
    out_.close();
  }
  void node_range(const Node& n) { range(node_start(n), node_end(n)); }
  void raw_names(std::span<const Token> tokens) {
    out_.open_tuple();
    for (const Token& t : tokens) out_.str(t.content);
    out_.close();
  }
  void unique_normalized_names(std::span<const Token> tokens) {
    UniqueNames& names = fresh_names();
    for (const Token& t : tokens) names.add(unicode::nfkc(t.content));
    names.write_tuple(out_);
  }
  void attribute_value(std::string_view call, const HtmlAttr& a);
  // The tuple of attribute calls for every attribute; a Meta attribute is an internal error here.
  Appended ordinary_attribute_calls(const ThinList<HtmlAttr>& attrs);
  // The node's body as a merged list.
  Appended body(const Node& n) {
    out_.open_list(true);
    if (n.kind == Node::Kind::WithBody) NUVRA_TRY_VOID(append_elements(n.with_body().body->elements));
    out_.close();
    return {};
  }
  // The steps below recurse into bodies through append_elements, whose frame is on the
  // stack once per level of nesting; they are kept out of line so that it stays small.
  [[gnu::noinline]] void append_expression(const Expr& e);
  [[gnu::noinline]] Appended append_element_node(const Node& n);
  [[gnu::noinline]] Appended compile_component_node(const Node& n, std::string_view kind_word);
  [[gnu::noinline]] Appended compile_slot_or_fill(const Node& n, std::string_view call);
  [[gnu::noinline]] Appended compile_n_component(const Node& n);
  [[gnu::noinline]] Appended append_n_element(const Node& n);
  // The group is `head` and the nodes among `elements[from..last]` (the texts between them
  // are the white space a group drops).
  [[gnu::noinline]] Appended compile_control_flow_group(const Node& head_node, const ThinList<TemplateElement>& elements,
                                                        size_t from, size_t last, std::string_view call,
                                                        std::string_view head);
};

template <class Out>
void Compiler<Out>::attribute_value(std::string_view call, const HtmlAttr& a) {
  out_.open_call(call);
  out_.raw("source");
  range(a.token.start_index, a.token.end_index);
  out_.text(a.key.content);
  if (a.fill_data_pattern) {
    const FillDataPattern& p = *a.fill_data_pattern;
    if (p.whole) {
      out_.text(unicode::nfkc(p.whole->content));
    } else {
      out_.open_call("FillDataBinding");
      out_.open_tuple();
      for (const FillDataField& f : p.fields) {
        out_.open_tuple();
        out_.str(f.source.content);
        out_.str(unicode::nfkc(f.target.content));
        out_.close();
      }
      out_.close();
      out_.str(p.rest ? unicode::nfkc(p.rest->content) : std::string());
      out_.close();
    }
  } else if (a.kind == HtmlAttrKind::Template) {
    if (!a.inner_value) {
      out_.text("");
    } else if (auto fragment = find_fragment_delimiters(a.inner_value->content)) {
      out_.text(fragment->inner);
    } else {
      out_.text(a.inner_value->content);
    }
  } else if (!a.inner_value || a.inner_value->content.empty()) {
    out_.boolean(true);
  } else {
    out_.text(a.inner_value->content);
  }
  raw_names(a.used_variables);
  out_.close();
}

template <class Out>
Appended Compiler<Out>::ordinary_attribute_calls(const ThinList<HtmlAttr>& attrs) {
  out_.open_tuple();
  for (const HtmlAttr& a : attrs) {
    std::string_view call = call_name_for(a.kind);
    if (call.empty())
      return fail(CompileErrorKind::Value, "Internal error: '#n-*' attribute '" + a.key.content + "' reached ordinary attribute compilation");
    attribute_value(call, a);
  }
  out_.close();
  return {};
}

template <class Out>
Appended Compiler<Out>::append_elements(const ThinList<TemplateElement>& elements) {
  if (++depth_ > kMaxCompileDepth) {
    --depth_;
    return fail(CompileErrorKind::Value, "template nesting is too deep to compile");
  }
  struct DepthGuard {
    uint32_t& d;
    ~DepthGuard() { --d; }
  } guard{depth_};

  // Control-flow attributes are rewritten as the walk reaches them; the rules the rewrite
  // uses are checked for the whole list first, so an error there comes before any other.
  bool any_wrapped = false;
  for (const TemplateElement& e : elements) {
    if (e.kind != TemplateElement::Kind::Node) continue;
    int k = control_flow_attribute(e.node());
    if (k < 0) continue;
    any_wrapped = true;
    NUVRA_TRY_VOID(control_flow_rules(e.node().start_tag().attrs[static_cast<size_t>(k)].key.content));
  }

  // The wrapper of the element being walked, on the heap: this frame stays open while the
  // element's body is compiled.
  std::unique_ptr<std::optional<TemplateElement>> wrapper;
  if (any_wrapped) wrapper = std::make_unique<std::optional<TemplateElement>>();
  size_t i = 0;
  while (i < elements.size()) {
    const TemplateElement* walked_element = &elements[i++];
    if (wrapper) {
      wrapper->reset();
      NUVRA_TRY(walked_element, walked(*walked_element, *wrapper));
    }
    const TemplateElement& e = *walked_element;
    switch (e.kind) {
      case TemplateElement::Kind::Text:
        out_.text(e.text().token.content);
        continue;
      case TemplateElement::Kind::Expr:
        append_expression(e.expr());
        continue;
      case TemplateElement::Kind::Node: break;
    }
    const Node& node = e.node();
    std::string_view name = node.start_tag().name.content;
    if (!starts_with(name, "n-")) {
      NUVRA_TRY_VOID(append_element_node(node));
    } else if (name == "n-slot" || name == "n-fill") {
      NUVRA_TRY_VOID(compile_slot_or_fill(node, name == "n-slot" ? "SlotNode" : "FillNode"));
    } else if (name == "n-for" || name == "n-if") {
      bool is_for = name == "n-for";
      size_t i_head = i - 1, last = i_head;
      // collect_group_continuation: whitespace between members is dropped, whitespace after
      // the last member is kept.
      while (i < elements.size()) {
        const TemplateElement& next = elements[i];
        if (next.kind == TemplateElement::Kind::Text && unicode::trim_white_space(next.text().token.content).empty()) {
          ++i;
          continue;
        }
        if (next.kind == TemplateElement::Kind::Node) {
          std::string_view follower = walked_name(next.node());
          bool takes = is_for ? follower == "n-empty" : (follower == "n-elif" || follower == "n-else");
          if (takes) {
            last = i++;
            continue;
          }
        }
        break;
      }
      NUVRA_TRY_VOID(compile_control_flow_group(node, elements, i_head + 1, last, is_for ? "ForNode" : "IfNode", name));
      for (size_t k = last + 1; k < i; ++k) out_.text(elements[k].text().token.content);
    } else if (name == "n-raw") {
      if (node.kind == Node::Kind::WithBody)
        for (const TemplateElement& child : node.with_body().body->elements)
          if (child.kind == TemplateElement::Kind::Text) out_.text(child.text().token.content);
    } else if (is_n_component_name(name)) {
      NUVRA_TRY_VOID(compile_n_component(node));
    } else if (is_n_element_name(name)) {
      NUVRA_TRY_VOID(append_n_element(node));
    } else {
      NUVRA_TRY_VOID(compile_component_node(node, "range"));
    }
  }
  return {};
}

template <class Out>
void Compiler<Out>::append_expression(const Expr& e) {
  out_.open_call("ExprNode");
  out_.raw("source");
  range(e.token.start_index, e.token.end_index);
  out_.text(e.value.content);
  raw_names(e.used_variables);
  out_.close();
}

template <class Out>
Appended Compiler<Out>::append_element_node(const Node& n) {
  std::string_view name = n.start_tag().name.content;
  bool is_void = is_void_element(name);
  out_.text("<");
  out_.text(name);
  const auto& attrs = n.start_tag().attrs;
  bool any_other = false, markup = true;
  for (const HtmlAttr& a : attrs) {
    if (a.kind == HtmlAttrKind::Meta) continue;
    any_other = true;
    markup = markup && writes_as_markup(a);
  }
  if (any_other) {
    if (markup) {
      for (const HtmlAttr& a : attrs) {
        if (a.kind == HtmlAttrKind::Meta) continue;
        if (!a.inner_value || a.inner_value->content.empty()) {
          out_.text(" ");
          out_.text(a.key.content);
        } else if (!a.value) {
          // Only a tree assembled by hand can have an inner value without the written value.
          return fail(CompileErrorKind::Value, "Internal error: static attribute '" + a.key.content + "' has an inner value but no value");
        } else {
          out_.text(" ");
          out_.text(a.key.content);
          out_.text("=");
          out_.text(a.value->content);
        }
      }
    } else {
      const Token& tag = n.start_tag().token;
      out_.open_call("ElementAttrsNode");
      out_.raw("source");
      range(tag.start_index, tag.end_index);
      out_.open_tuple();
      for (const HtmlAttr& a : attrs)
        if (a.kind != HtmlAttrKind::Meta) attribute_value(call_name_for(a.kind), a);
      out_.close();
      UniqueNames& used = fresh_names();
      for (const HtmlAttr& a : attrs)
        if (a.kind != HtmlAttrKind::Meta)
          for (const Token& t : a.used_variables) used.add(unicode::nfkc(t.content));
      used.write_tuple(out_);
      out_.close();
    }
  }
  for (const HtmlAttr& a : attrs) {
    if (a.kind != HtmlAttrKind::Meta) continue;
    if (a.key.content == "#n-key") {
      if (!a.inner_value || unicode::trim_white_space(a.inner_value->content).empty())
        return fail(CompileErrorKind::Value, "Internal error: '#n-key' reached the compiler without its expression value");
      out_.open_call("ElementKeyNode");
      attribute_value("ExprHtmlAttr", a);
      out_.close();
    } else if (a.key.content == "#n-ignore") {
      out_.text(" data-nuvra-morph=\"ignore\"");
    } else {
      return fail(CompileErrorKind::Value, "Internal error: unexpected '#n-*' attribute '" + a.key.content +
                         "' reached the compiler (the parser accepts only '#n-key' and '#n-ignore')");
    }
  }
  if (n.kind == Node::Kind::SelfClosing && is_void) {
    out_.text("/>");
    return {};
  }
  out_.text(">");
  if (n.kind == Node::Kind::WithBody) NUVRA_TRY_VOID(append_elements(n.with_body().body->elements));
  out_.text("</");
  out_.text(name);
  out_.text(">");
  return {};
}

template <class Out>
Appended Compiler<Out>::compile_component_node(const Node& n, std::string_view kind_word) {
  std::string_view name = n.start_tag().name.content;
  if (name.size() < 2 || !starts_with(name, "n-")) return fail(CompileErrorKind::Value, "Component node must start with 'n-' prefix: " + std::string(name));
  out_.open_call("ComponentNode");
  out_.raw("source");
  node_range(n);
  out_.open_tuple();
  for (const HtmlAttr& a : n.start_tag().attrs)
    if (a.kind != HtmlAttrKind::Meta) attribute_value(call_name_for(a.kind), a);
  out_.close();
  NUVRA_TRY_VOID(body(n));
  unique_normalized_names(n.used_variables());
  out_.text(ascii::to_lower(std::string_view(name).substr(2)));
  out_.boolean(n.contains_fills());
  const HtmlAttr* key = nullptr;
  bool any_meta = false, ignore = false;
  for (const HtmlAttr& a : n.start_tag().attrs) {
    if (a.kind != HtmlAttrKind::Meta) continue;
    any_meta = true;
    if (a.key.content == "#n-key") {
      if (key) return fail(CompileErrorKind::Value, "Internal error: duplicate '#n-key' metadata on component tag");
      key = &a;
    } else if (a.key.content == "#n-ignore") {
      if (ignore) return fail(CompileErrorKind::Value, "Internal error: duplicate '#n-ignore' metadata on component tag");
      ignore = true;
    } else {
      return fail(CompileErrorKind::Value, "Internal error: unexpected '#n-*' attribute '" + a.key.content + "' on component tag");
    }
  }
  if (any_meta) {
    out_.open_tuple();
    out_.str(kind_word);
    if (key) {
      out_.open_tuple();
      out_.str("key");
      attribute_value("ExprHtmlAttr", *key);
      out_.close();
    }
    if (ignore) {
      out_.open_tuple();
      out_.str("morph");
      out_.str("ignore");
      out_.close();
    }
    out_.close();
  }
  out_.close();
  return {};
}

template <class Out>
Appended Compiler<Out>::compile_slot_or_fill(const Node& n, std::string_view call) {
  out_.open_call(call);
  out_.raw("source");
  node_range(n);
  NUVRA_TRY_VOID(ordinary_attribute_calls(n.start_tag().attrs));
  NUVRA_TRY_VOID(body(n));
  unique_normalized_names(n.used_variables());
  unique_normalized_names(n.introduced_variables());
  out_.close();
  return {};
}

template <class Out>
Appended Compiler<Out>::compile_n_component(const Node& n) {
  if (auto error = check_is_spellings(n)) return unexpected(std::move(*error));
  if (auto value = static_is_value(n)) {
    Node renamed = n.sharing_body();
    renamed.start_tag().name.content = "n-" + *value;
    erase_if(renamed.start_tag().attrs, [](const HtmlAttr& a) { return a.key.content == "is"; });
    return compile_component_node(renamed, "range");
  }
  return compile_component_node(n, "range");
}

template <class Out>
Appended Compiler<Out>::append_n_element(const Node& n) {
  if (auto error = check_is_spellings(n)) return unexpected(std::move(*error));
  if (n.contains_fills()) return compile_component_node(n, "element");
  std::optional<std::string> value = static_is_value(n);
  if (!value) return compile_component_node(n, "element");
  if (!is_valid_tag_name(*value))
    return fail(CompileErrorKind::Syntax, "<n-element>: " + debug_text(*value) + " is not a valid HTML tag name");
  Node element = n.sharing_body();
  element.start_tag().name.content = *value;
  erase_if(element.start_tag().attrs, [](const HtmlAttr& a) { return ascii_iequals(a.key.content, "is"); });
  if (is_void_element(*value) && element.kind == Node::Kind::WithBody) {
    NodeWithBody& w = element.with_body();
    if (has_non_whitespace_content(w.body->elements))
      return fail(CompileErrorKind::Syntax, "<n-element>: void element '" + *value + "' cannot have children");
    NodeSelfClosing s;
    s.start_tag = std::move(w.start_tag);
    s.used_variables = std::move(w.used_variables);
    s.introduced_variables = std::move(w.introduced_variables);
    s.comments = std::move(w.comments);
    element = Node::make_self_closing(std::move(s));
  }
  return append_element_node(element);
}

template <class Out>
Appended Compiler<Out>::compile_control_flow_group(const Node& head_node, const ThinList<TemplateElement>& elements,
                                                   size_t from, size_t last, std::string_view call,
                                                   std::string_view head) {
  if (head_node.start_tag().name.content != head)
    return fail(CompileErrorKind::Value, "First node in " + std::string(call) + " group must be " + std::string(head));
  out_.open_call(call);
  out_.raw("source");
  out_.open_tuple();
  UniqueNames group_names;
  auto branch = [&](const Node& n) -> Appended {
    for (const Token& t : n.used_variables()) group_names.add(t.content);
    out_.open_tuple();
    node_range(n);
    NUVRA_TRY_VOID(ordinary_attribute_calls(n.start_tag().attrs));
    NUVRA_TRY_VOID(body(n));
    unique_normalized_names(n.introduced_variables());
    out_.close();
    return {};
  };
  NUVRA_TRY_VOID(branch(head_node));
  for (size_t k = from; k <= last; ++k) {
    if (elements[k].kind != TemplateElement::Kind::Node) continue;
    std::optional<TemplateElement> wrapper;
    NUVRA_TRY(const TemplateElement* member, walked(elements[k], wrapper));
    NUVRA_TRY_VOID(branch(member->node()));
  }
  out_.close();
  group_names.write_tuple(out_);
  out_.close();
  return {};
}

}  // namespace

Result<std::vector<IrValue>, CompileError> compile_template_ir(const Template& tmpl) {
  IrBuilder builder;
  NUVRA_TRY_VOID(Compiler<IrBuilder>(builder).append_elements(tmpl.elements));
  return std::move(builder).finish();
}

Result<void, CompileError> compile_template_python(const Template& tmpl, PythonCodeWriter& writer) {
  PythonWriter& out = writer;
  return Compiler<PythonWriter>(out).append_elements(tmpl.elements);
}

}  // namespace nuvra::template_parser
