// Walks a template's elements into IrValues. The walk reads through a stream with one
// element of look-ahead (control-flow groups take the elements that continue them), and
// each list is merged so adjacent markup texts become one literal.
#include "template_parser/compiler/compiler.h"

#include <deque>
#include <optional>
#include <unordered_set>

#include "template_parser/classify.h"
#include "template_parser/tag_rules.h"
#include "util/ascii.h"
#include "util/unicode.h"

namespace nuvra::template_parser {

namespace {

using Values = std::vector<IrValue>;
using Compiled = Result<Values, CompileError>;
using CallResult = Result<IrValue, CompileError>;

// Control-flow desugaring can wrap a node twice, so the compiler allows twice the tree's
// nesting bound before it stops.
constexpr uint32_t kMaxCompileDepth = 2 * kMaxTemplateDepth + 4;

Unexpected<CompileError> fail(CompileErrorKind kind, std::string message) {
  return unexpected(CompileError{kind, std::move(message)});
}

// A list of values moved in. A braced list would deep-copy each value (initializer_list
// elements are const), and at every nesting level that copies the whole body below.
template <class... V>
Values values(V&&... v) {
  Values out;
  out.reserve(sizeof...(v));
  (out.push_back(std::forward<V>(v)), ...);
  return out;
}

using ascii::starts_with;

IrValue source_arg() { return IrValue::raw("source"); }
IrValue range(uint32_t start, uint32_t end) {
  return IrValue::tuple(values(IrValue::integer(start), IrValue::integer(end)));
}
uint32_t node_start(const Node& n) { return n.start_tag().token.start_index; }
uint32_t node_end(const Node& n) {
  return n.kind == Node::Kind::WithBody ? n.with_body().end_tag.token.end_index : n.start_tag().token.end_index;
}
IrValue node_range(const Node& n) { return range(node_start(n), node_end(n)); }

IrValue str_tuple(const std::vector<std::string>& names) {
  Values items;
  items.reserve(names.size());
  for (const auto& n : names) items.push_back(IrValue::str(n));
  return IrValue::tuple(std::move(items));
}

IrValue raw_names(const std::vector<Token>& tokens) {
  Values items;
  items.reserve(tokens.size());
  for (const Token& t : tokens) items.push_back(IrValue::str(t.content.str()));
  return IrValue::tuple(std::move(items));
}

std::vector<std::string> unique_normalized_names(const std::vector<Token>& tokens) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const Token& t : tokens) {
    std::string name = unicode::nfkc(t.content);
    if (seen.insert(name).second) out.push_back(std::move(name));
  }
  return out;
}

const char* call_name_for(HtmlAttrKind kind) {
  switch (kind) {
    case HtmlAttrKind::Static: return "StaticHtmlAttr";
    case HtmlAttrKind::Expression: return "ExprHtmlAttr";
    case HtmlAttrKind::Template: return "TemplateHtmlAttr";
    case HtmlAttrKind::Meta: return nullptr;
  }
  return nullptr;
}

IrValue compile_attribute_value(const char* call, const HtmlAttr& a) {
  IrValue value;
  if (a.fill_data_pattern) {
    const FillDataPattern& p = *a.fill_data_pattern;
    if (p.whole) {
      value = IrValue::text_of(unicode::nfkc(p.whole->content));
    } else {
      Values pairs;
      for (const FillDataField& f : p.fields)
        pairs.push_back(
            IrValue::tuple(values(IrValue::str(f.source.content.str()), IrValue::str(unicode::nfkc(f.target.content)))));
      value = IrValue::call("FillDataBinding", values(IrValue::tuple(std::move(pairs)),
                                                      IrValue::str(p.rest ? unicode::nfkc(p.rest->content) : "")));
    }
  } else if (a.kind == HtmlAttrKind::Template) {
    if (!a.inner_value) {
      value = IrValue::text_of("");
    } else if (auto fragment = find_fragment_delimiters(a.inner_value->content)) {
      value = IrValue::text_of(std::string(fragment->inner));
    } else {
      value = IrValue::text_of(a.inner_value->content.str());
    }
  } else if (!a.inner_value || a.inner_value->content.empty()) {
    value = IrValue::boolean(true);
  } else {
    value = IrValue::text_of(a.inner_value->content.str());
  }
  return IrValue::call(call, values(source_arg(), range(a.token.start_index, a.token.end_index),
                                    IrValue::text_of(a.key.content.str()), std::move(value), raw_names(a.used_variables)));
}

// Attribute calls for every attribute; a Meta attribute is an internal error here.
Result<Values, CompileError> ordinary_attribute_calls(const std::vector<HtmlAttr>& attrs) {
  Values calls;
  for (const HtmlAttr& a : attrs) {
    const char* call = call_name_for(a.kind);
    if (!call)
      return fail(CompileErrorKind::Value, "Internal error: '#n-*' attribute '" + a.key.content + "' reached ordinary attribute compilation");
    calls.push_back(compile_attribute_value(call, a));
  }
  return calls;
}

// Joins each run of adjacent texts (or of adjacent strs) into one value, in place.
void merge(Values& values) {
  size_t kept = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    IrValue& v = values[i];
    bool joinable = v.kind == IrValue::Kind::Text || v.kind == IrValue::Kind::Str;
    if (joinable && kept > 0 && values[kept - 1].kind == v.kind)
      values[kept - 1].text += v.text;
    else if (kept++ != i)
      values[kept - 1] = std::move(v);
  }
  values.resize(kept);
}

class Compiler {
 public:
  // The compiler reads the tree and never changes it: a node it rewrites is a copy that
  // shares the original's body, so no body is ever copied.
  Compiled compile_elements(const std::vector<TemplateElement>& elements);
  // Compiles the top-level list, handing its values to `sink` as they become final; the
  // values still open at the end are returned.
  Compiled compile_top_level(const std::vector<TemplateElement>& elements, const ValueSink& sink) {
    sink_ = &sink;
    Values out;
    streamed_ = &out;
    NUVRA_TRY_VOID(append_elements(elements, out));
    merge(out);
    return out;
  }

 private:
  using Appended = Result<void, CompileError>;
  uint32_t depth_ = 0;
  const ValueSink* sink_ = nullptr;
  const Values* streamed_ = nullptr;  // the list whose final values go to sink_

  // Appends to a list that is merged: a text following a text (a str following a str) joins
  // it at once, so a long run of markup is never held as one value per piece. Merged lists
  // only ever change at their end, so once a value is followed by another it is final, and
  // in the streamed list it is handed on right away.
  void add(Values& out, IrValue v) {
    bool joinable = v.kind == IrValue::Kind::Text || v.kind == IrValue::Kind::Str;
    if (joinable && !out.empty() && out.back().kind == v.kind) {
      out.back().text += v.text;
      return;
    }
    hand_on(out);
    out.push_back(std::move(v));
  }
  void add_text(Values& out, std::string_view text) {
    if (!out.empty() && out.back().kind == IrValue::Kind::Text) {
      out.back().text += text;
      return;
    }
    hand_on(out);
    out.push_back(IrValue::text_of(std::string(text)));
  }
  void hand_on(Values& out) {
    if (&out != streamed_ || out.empty()) return;
    (*sink_)(std::move(out.back()));
    out.pop_back();
  }

  Compiled compile_body(const Node& n) {
    if (n.kind != Node::Kind::WithBody) return Values{};
    return compile_elements(n.with_body().body->elements);
  }
  // Plain markup goes straight into the enclosing list `out` (merged by its owner), so
  // nested elements are not collected into lists of their own and moved up level by level.
  Appended append_elements(const std::vector<TemplateElement>& elements, Values& out);
  Appended append_element_node(const Node& n, Values& out);
  CallResult compile_component_node(const Node& n, const char* kind_word);
  CallResult compile_slot_or_fill(const Node& n, const char* call);
  Compiled compile_n_component(const Node& n);
  Appended append_n_element(const Node& n, Values& out);
  CallResult compile_control_flow_group(const std::vector<const Node*>& nodes, const char* call,
                                        std::string_view head);
};

// ---------------------------------------------------------------------------------------
// Control-flow attributes become wrapper nodes before the walk.

// The wrapper element that stands for `e`, or nothing when `e` has no control-flow
// attribute. The tree is left alone: the wrapped node is a copy that shares its body.
Result<std::optional<TemplateElement>, CompileError> desugar_control_flow_attribute(const TemplateElement& e) {
  if (e.kind != TemplateElement::Kind::Node) return std::optional<TemplateElement>();
  const Node& original = e.node();
  if (is_control_flow_tag(original.start_tag().name.content)) return std::optional<TemplateElement>();
  const auto& original_attrs = original.start_tag().attrs;
  auto find_first = [&](std::initializer_list<std::string_view> keys) -> int {
    for (size_t i = 0; i < original_attrs.size(); ++i)
      for (std::string_view k : keys)
        if (original_attrs[i].key.content == k) return static_cast<int>(i);
    return -1;
  };
  int index = find_first({"n-elif", "n-else", "n-if"});
  if (index < 0) index = find_first({"n-empty", "n-for"});
  if (index < 0) return std::optional<TemplateElement>();

  Node node = original.sharing_body();
  auto& attrs = node.start_tag().attrs;

  HtmlAttr a = std::move(attrs[static_cast<size_t>(index)]);
  attrs.erase(attrs.begin() + index);
  std::string tag = a.key.content.str();

  auto& used = node.kind == Node::Kind::WithBody ? node.with_body().used_variables : node.self_closing().used_variables;
  std::vector<Token> remaining;
  for (Token& t : used) {
    bool from_attr = false;
    for (const Token& u : a.used_variables)
      if (t == u) from_attr = true;
    if (!from_attr) remaining.push_back(std::move(t));
  }
  used = remaining;

  const auto& builtin = BUILTIN_TAG_RULES();
  auto rules = builtin.find(tag);
  if (rules == builtin.end()) return fail(CompileErrorKind::Value, "Unexpected TagRules for control flow tag '" + tag + "': not found in rules");
  if (!rules->second.allowed_attrs)
    return fail(CompileErrorKind::Value, "Unexpected TagRules for control flow tag '" + tag + "': allows any attributes");
  const AttrGroups& groups = *rules->second.allowed_attrs;
  std::vector<HtmlAttr> wrapper_attrs;
  if (groups.size() == 1 && groups[0].size() == 1) {
    HtmlAttr renamed = a;
    renamed.key.content = groups[0][0];
    wrapper_attrs.push_back(std::move(renamed));
  } else if (groups.size() == 1 && groups[0].empty()) {
    return fail(CompileErrorKind::Value, "Unexpected TagRules for control flow tag '" + tag + "': the only attribute group is empty");
  } else if (!groups.empty()) {
    return fail(CompileErrorKind::Value, "Unexpected TagRules for control flow tag '" + tag +
                       "': tag allows multiple attributes, expected at most one");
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
  return std::optional<TemplateElement>(TemplateElement::of(Node::make_with_body(std::move(wrapper))));
}

// ---------------------------------------------------------------------------------------

Compiled Compiler::compile_elements(const std::vector<TemplateElement>& elements) {
  Values out;
  NUVRA_TRY_VOID(append_elements(elements, out));
  merge(out);
  return out;
}

Compiler::Appended Compiler::append_elements(const std::vector<TemplateElement>& elements, Values& out) {
  if (++depth_ > kMaxCompileDepth) {
    --depth_;
    return fail(CompileErrorKind::Value, "template nesting is too deep to compile");
  }
  struct DepthGuard {
    uint32_t& d;
    ~DepthGuard() { --d; }
  } guard{depth_};

  // The walk reads `items`: the elements themselves, or the wrappers standing for them
  // (kept in `wrappers`, whose entries never move).
  std::deque<TemplateElement> wrappers;
  std::vector<const TemplateElement*> items;
  items.reserve(elements.size());
  for (const TemplateElement& e : elements) {
    NUVRA_TRY(std::optional<TemplateElement> wrapper, desugar_control_flow_attribute(e));
    if (wrapper) {
      wrappers.push_back(std::move(*wrapper));
      items.push_back(&wrappers.back());
    } else {
      items.push_back(&e);
    }
  }

  size_t i = 0;
  while (i < items.size()) {
    const TemplateElement& e = *items[i++];
    switch (e.kind) {
      case TemplateElement::Kind::Text:
        add_text(out, e.text().token.content);
        continue;
      case TemplateElement::Kind::Expr:
        add(out, IrValue::call("ExprNode", values(source_arg(),
                                                       range(e.expr().token.start_index, e.expr().token.end_index),
                                                       IrValue::text_of(e.expr().value.content.str()),
                                                       raw_names(e.expr().used_variables))));
        continue;
      case TemplateElement::Kind::Node: break;
    }
    const Node& node = e.node();
    std::string name(node.start_tag().name.content);
    if (name == "n-slot" || name == "n-fill") {
      NUVRA_TRY(IrValue call, compile_slot_or_fill(node, name == "n-slot" ? "SlotNode" : "FillNode"));
      add(out, std::move(call));
    } else if (name == "n-for" || name == "n-if") {
      bool is_for = name == "n-for";
      std::vector<const Node*> members = {&node};
      std::vector<const Token*> whitespace;
      // collect_group_continuation: whitespace between members is dropped, whitespace after
      // the last member is kept.
      while (i < items.size()) {
        const TemplateElement& next = *items[i];
        if (next.kind == TemplateElement::Kind::Text && unicode::trim_white_space(next.text().token.content).empty()) {
          whitespace.push_back(&next.text().token);
          ++i;
          continue;
        }
        if (next.kind == TemplateElement::Kind::Node) {
          std::string_view follower = next.node().start_tag().name.content;
          bool takes = is_for ? follower == "n-empty" : (follower == "n-elif" || follower == "n-else");
          if (takes) {
            members.push_back(&next.node());
            whitespace.clear();
            ++i;
            continue;
          }
        }
        break;
      }
      NUVRA_TRY(IrValue call, compile_control_flow_group(members, is_for ? "ForNode" : "IfNode", name));
      add(out, std::move(call));
      for (const Token* t : whitespace) add_text(out, t->content);
    } else if (name == "n-raw") {
      if (node.kind == Node::Kind::WithBody)
        for (const TemplateElement& child : node.with_body().body->elements)
          if (child.kind == TemplateElement::Kind::Text) add_text(out, child.text().token.content);
    } else if (is_n_component_name(name)) {
      NUVRA_TRY(Values values, compile_n_component(node));
      for (IrValue& v : values) add(out, std::move(v));
    } else if (is_n_element_name(name)) {
      NUVRA_TRY_VOID(append_n_element(node, out));
    } else if (starts_with(name, "n-")) {
      NUVRA_TRY(IrValue call, compile_component_node(node, "range"));
      add(out, std::move(call));
    } else {
      NUVRA_TRY_VOID(append_element_node(node, out));
    }
  }
  return {};
}

bool writes_as_markup(const std::vector<const HtmlAttr*>& attrs) {
  for (const HtmlAttr* a : attrs) {
    if (a->kind != HtmlAttrKind::Static) return false;
    std::string_view key = a->key.content;
    if (key.size() > 2 && (starts_with(key, "@n-") || starts_with(key, ":n-") || starts_with(key, "$n-"))) return false;
    if (key.size() >= 9 && ascii_iequals(key.substr(0, 9), "data-nev-")) return false;
  }
  return true;
}

Compiler::Appended Compiler::append_element_node(const Node& n, Values& out) {
  const TokenText& name = n.start_tag().name.content;
  bool is_void = is_void_element(name);
  add_text(out, "<");
  add_text(out, name);
  std::vector<const HtmlAttr*> meta, others;
  for (const HtmlAttr& a : n.start_tag().attrs) (a.kind == HtmlAttrKind::Meta ? meta : others).push_back(&a);
  if (!others.empty()) {
    if (writes_as_markup(others)) {
      for (const HtmlAttr* a : others) {
        if (!a->inner_value || a->inner_value->content.empty()) {
          add_text(out, " ");
          add_text(out, a->key.content);
        } else if (!a->value) {
          // Only a tree assembled by hand can have an inner value without the written value.
          return fail(CompileErrorKind::Value, "Internal error: static attribute '" + a->key.content + "' has an inner value but no value");
        } else {
          add_text(out, " ");
          add_text(out, a->key.content);
          add_text(out, "=");
          add_text(out, a->value->content);
        }
      }
    } else {
      Values calls;
      std::vector<Token> used;
      for (const HtmlAttr* a : others) {
        calls.push_back(compile_attribute_value(call_name_for(a->kind), *a));
        used.insert(used.end(), a->used_variables.begin(), a->used_variables.end());
      }
      const Token& tag = n.start_tag().token;
      add(out, IrValue::call("ElementAttrsNode", values(source_arg(), range(tag.start_index, tag.end_index),
                                                             IrValue::tuple(std::move(calls)),
                                                             str_tuple(unique_normalized_names(used)))));
    }
  }
  for (const HtmlAttr* a : meta) {
    if (a->key.content == "#n-key") {
      if (!a->inner_value || unicode::trim_white_space(a->inner_value->content).empty())
        return fail(CompileErrorKind::Value, "Internal error: '#n-key' reached the compiler without its expression value");
      add(out, IrValue::call("ElementKeyNode", values(compile_attribute_value("ExprHtmlAttr", *a))));
    } else if (a->key.content == "#n-ignore") {
      add_text(out, " data-nuvra-morph=\"ignore\"");
    } else {
      return fail(CompileErrorKind::Value, "Internal error: unexpected '#n-*' attribute '" + a->key.content +
                         "' reached the compiler (the parser accepts only '#n-key' and '#n-ignore')");
    }
  }
  if (n.kind == Node::Kind::SelfClosing) {
    if (is_void) {
      add_text(out, "/>");
    } else {
      add_text(out, ">");
      add_text(out, "</" + name + ">");
    }
  } else {
    add_text(out, ">");
    NUVRA_TRY_VOID(append_elements(n.with_body().body->elements, out));
    add_text(out, "</" + name + ">");
  }
  return {};
}

CallResult Compiler::compile_component_node(const Node& n, const char* kind_word) {
  const TokenText& name = n.start_tag().name.content;
  if (name.size() < 2 || !starts_with(name, "n-")) return fail(CompileErrorKind::Value, "Component node must start with 'n-' prefix: " + name);
  std::string component = ascii::to_lower(std::string_view(name).substr(2));
  std::vector<const HtmlAttr*> meta;
  Values calls;
  for (const HtmlAttr& a : n.start_tag().attrs) {
    if (a.kind == HtmlAttrKind::Meta)
      meta.push_back(&a);
    else
      calls.push_back(compile_attribute_value(call_name_for(a.kind), a));
  }
  NUVRA_TRY(Values body, compile_body(n));
  Values args = values(source_arg(), node_range(n), IrValue::tuple(std::move(calls)), IrValue::list(std::move(body)),
                       str_tuple(unique_normalized_names(n.used_variables())), IrValue::text_of(component),
                       IrValue::boolean(n.contains_fills()));
  if (!meta.empty()) {
    const HtmlAttr* key = nullptr;
    bool ignore = false;
    for (const HtmlAttr* a : meta) {
      if (a->key.content == "#n-key") {
        if (key) return fail(CompileErrorKind::Value, "Internal error: duplicate '#n-key' metadata on component tag");
        key = a;
      } else if (a->key.content == "#n-ignore") {
        if (ignore) return fail(CompileErrorKind::Value, "Internal error: duplicate '#n-ignore' metadata on component tag");
        ignore = true;
      } else {
        return fail(CompileErrorKind::Value, "Internal error: unexpected '#n-*' attribute '" + a->key.content + "' on component tag");
      }
    }
    Values metadata = values(IrValue::str(kind_word));
    if (key)
      metadata.push_back(IrValue::tuple(values(IrValue::str("key"), compile_attribute_value("ExprHtmlAttr", *key))));
    if (ignore) metadata.push_back(IrValue::tuple(values(IrValue::str("morph"), IrValue::str("ignore"))));
    args.push_back(IrValue::tuple(std::move(metadata)));
  }
  return IrValue::call("ComponentNode", std::move(args));
}

CallResult Compiler::compile_slot_or_fill(const Node& n, const char* call) {
  NUVRA_TRY(Values calls, ordinary_attribute_calls(n.start_tag().attrs));
  NUVRA_TRY(Values body, compile_body(n));
  return IrValue::call(call, values(source_arg(), node_range(n), IrValue::tuple(std::move(calls)),
                                    IrValue::list(std::move(body)),
                                    str_tuple(unique_normalized_names(n.used_variables())),
                                    str_tuple(unique_normalized_names(n.introduced_variables()))));
}

std::optional<std::string> static_is_value(const Node& n) {
  const auto& attrs = n.start_tag().attrs;
  for (const HtmlAttr& a : attrs)
    if (a.key.content == "n-bind") return std::nullopt;
  const TokenText& name = n.start_tag().name.content;
  for (const HtmlAttr& a : attrs)
    if (is_is_attribute(name, a.key.content) && a.inner_value) return a.inner_value->content.str();
  return std::nullopt;
}

std::optional<CompileError> check_is_spellings(const Node& n) {
  const TokenText& name = n.start_tag().name.content;
  bool has_is = false, has_n_is = false;
  for (const HtmlAttr& a : n.start_tag().attrs) {
    has_is = has_is || is_is_attribute(name, a.key.content);
    has_n_is = has_n_is || is_n_is_attribute(name, a.key.content);
  }
  if (has_is && has_n_is) return CompileError{CompileErrorKind::Syntax, "<" + name + "> accepts either 'is' or 'n-is', not both"};
  return std::nullopt;
}

Compiled Compiler::compile_n_component(const Node& n) {
  if (auto error = check_is_spellings(n)) return unexpected(std::move(*error));
  if (auto value = static_is_value(n)) {
    Node renamed = n.sharing_body();
    renamed.start_tag().name.content = "n-" + *value;
    std::erase_if(renamed.start_tag().attrs, [](const HtmlAttr& a) { return a.key.content == "is"; });
    NUVRA_TRY(IrValue call, compile_component_node(renamed, "range"));
    return values(std::move(call));
  }
  NUVRA_TRY(IrValue call, compile_component_node(n, "range"));
  return values(std::move(call));
}

bool is_valid_tag_name(std::string_view v) {
  if (v.empty()) return false;
  if (!ascii::is_letter(v[0])) return false;
  for (char c : v.substr(1))
    if (!ascii::is_letter(c) && !ascii::is_digit(c) && c != '-' && c != '.' && c != '_') return false;
  return true;
}

bool has_non_whitespace_content(const std::vector<TemplateElement>& elements) {
  for (const TemplateElement& e : elements)
    if (e.kind != TemplateElement::Kind::Text || !unicode::trim_white_space(e.text().token.content).empty()) return true;
  return false;
}

Compiler::Appended Compiler::append_n_element(const Node& n, Values& out) {
  if (auto error = check_is_spellings(n)) return unexpected(std::move(*error));
  auto as_component = [&]() -> Appended {
    NUVRA_TRY(IrValue call, compile_component_node(n, "element"));
    add(out, std::move(call));
    return {};
  };
  if (n.contains_fills()) return as_component();
  std::optional<std::string> value = static_is_value(n);
  if (!value) return as_component();
  if (!is_valid_tag_name(*value))
    return fail(CompileErrorKind::Syntax, "<n-element>: " + debug_text(*value) + " is not a valid HTML tag name");
  Node element = n.sharing_body();
  element.start_tag().name.content = *value;
  std::erase_if(element.start_tag().attrs, [](const HtmlAttr& a) { return ascii_iequals(a.key.content, "is"); });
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
  return append_element_node(element, out);
}

CallResult Compiler::compile_control_flow_group(const std::vector<const Node*>& nodes, const char* call,
                                                std::string_view head) {
  if (nodes.empty()) return fail(CompileErrorKind::Value, std::string(call) + " requires at least one node (" + std::string(head) + ")");
  if (nodes[0]->start_tag().name.content != head)
    return fail(CompileErrorKind::Value, "First node in " + std::string(call) + " group must be " + std::string(head));
  Values branches;
  std::vector<std::string> group_names;
  std::unordered_set<std::string> seen;
  for (const Node* n : nodes) {
    NUVRA_TRY(Values calls, ordinary_attribute_calls(n->start_tag().attrs));
    for (const Token& t : n->used_variables())
      if (seen.insert(t.content.str()).second) group_names.push_back(t.content.str());
    std::vector<std::string> introduced = unique_normalized_names(n->introduced_variables());
    NUVRA_TRY(Values body, compile_body(*n));
    branches.push_back(IrValue::tuple(values(node_range(*n), IrValue::tuple(std::move(calls)),
                                             IrValue::list(std::move(body)), str_tuple(introduced))));
  }
  return IrValue::call(call, values(source_arg(), IrValue::tuple(std::move(branches)), str_tuple(group_names)));
}

}  // namespace

Result<std::vector<IrValue>, CompileError> compile_template_ir(const Template& tmpl) {
  Compiler compiler;
  return compiler.compile_elements(tmpl.elements);
}

Result<void, CompileError> compile_template_streamed(const Template& tmpl, const ValueSink& sink) {
  Compiler compiler;
  NUVRA_TRY(Values rest, compiler.compile_top_level(tmpl.elements, sink));
  for (IrValue& v : rest) sink(std::move(v));
  return {};
}

}  // namespace nuvra::template_parser
