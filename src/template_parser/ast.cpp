// Deep copy, equality and the debug form of the template syntax tree.
#include "template_parser/ast.h"

#include <algorithm>
#include <cstdio>

#include <unicode/uchar.h>

#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::template_parser {

// The packed record layouts (flags in tail padding) on the 64-bit targets built for.
static_assert(sizeof(void*) != 8 || (sizeof(HtmlStartTag) == 80 &&
                                     sizeof(NodeWithBody) == 184 && sizeof(NodeSelfClosing) == 104 &&
                                     sizeof(Node) == 16 && sizeof(TemplateElement) == 40));

// Every constructor leaves `body` pointing at a Template, which is what lets operator== and the
// debug form dereference it without a check.
NodeWithBody::NodeWithBody() : body(std::make_shared<Template>()) {}
// An ordinary copy deep-copies the body into a new Template, so changing the copy's body never
// touches the original's.
NodeWithBody::NodeWithBody(const NodeWithBody& o) : NodeWithBody(o, std::make_shared<Template>(*o.body)) {}
NodeWithBody::NodeWithBody(const NodeWithBody& o, std::shared_ptr<Template> with_body)
    : start_tag(o.start_tag),
      contains_fills(o.contains_fills),
      end_tag(o.end_tag),
      body(std::move(with_body)),
      used_variables(o.used_variables),
      introduced_variables(o.introduced_variables),
      comments(o.comments) {}
NodeWithBody& NodeWithBody::operator=(const NodeWithBody& o) {
  // The full copy is built before it is move-assigned, so a copy that throws leaves *this as it
  // was.
  if (this != &o) *this = NodeWithBody(o);
  return *this;
}
NodeWithBody::~NodeWithBody() = default;

// Both nodes hold the same shared_ptr, so any change to this body shows in the other node.
NodeWithBody NodeWithBody::sharing_body() const { return NodeWithBody(*this, body); }

bool NodeWithBody::operator==(const NodeWithBody& o) const {
  // Bodies are compared by value, so a node sharing its body and a node with a deep copy of it are
  // equal.
  return start_tag == o.start_tag && end_tag == o.end_tag && *body == *o.body &&
         used_variables == o.used_variables && introduced_variables == o.introduced_variables &&
         comments == o.comments && contains_fills == o.contains_fills;
}

bool Template::operator==(const Template& o) const {
  return elements == o.elements && comments == o.comments && used_variables == o.used_variables &&
         slots == o.slots;
}

namespace {
// Returns the deepest level reached below `t`, where `level` is t's own depth. For a WithBody node
// whose body holds one more WithBody node, the call at 0 reaches 2.
uint32_t depth_below(const Template& t, uint32_t level) {
  uint32_t deepest = level;
  // The early return and the break bound the recursion near kMaxTemplateDepth + 1 levels, whatever
  // the tree's real nesting.
  if (level > kMaxTemplateDepth) return level;
  for (const auto& e : t.elements) {
    // Only WithBody bodies add a level; texts, expressions, self-closing nodes and templates
    // inside attribute values are not counted.
    if (e.kind != TemplateElement::Kind::Node || e.node().kind != Node::Kind::WithBody) continue;
    deepest = std::max(deepest, depth_below(*e.node().with_body().body, level + 1));
    if (deepest > kMaxTemplateDepth) break;
  }
  return deepest;
}
}  // namespace

uint32_t template_depth(const Template& t) { return depth_below(t, 0); }

// ---------------------------------------------------------------------------------------
// Debug form.

namespace {

bool needs_unicode_escape(char32_t c) {
  if (c == U' ') return false;
  switch (unicode::general_category(c)) {
    case U_CONTROL_CHAR:          // Cc
    case U_FORMAT_CHAR:           // Cf
    case U_SURROGATE:             // Cs
    case U_PRIVATE_USE_CHAR:      // Co
    case U_UNASSIGNED:            // Cn
    case U_LINE_SEPARATOR:        // Zl
    case U_PARAGRAPH_SEPARATOR:   // Zp
    case U_SPACE_SEPARATOR:       // Zs
      return true;
    default:
      return unicode::is_grapheme_extend(c);
  }
}

void append_escaped(std::string& out, char32_t c, char quote) {
  switch (c) {
    case U'\\': out += "\\\\"; return;
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    case U'\0': out += "\\0"; return;
    default: break;
  }
  // Only the quote that delimits the output is escaped: inside debug_text a single quote is
  // printed raw, and inside debug_char a double quote is.
  if (c == static_cast<char32_t>(quote)) {
    out += '\\';
    out += quote;
    return;
  }
  if (needs_unicode_escape(c)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
    out += buf;
    return;
  }
  utf8::append(out, c);
}

// Builds "Name { a: x, b: y }"; `first` suppresses the separator before the first field, and with
// no fields the result is "Name {  }". done() moves the text out, so the builder is spent after
// it.
struct Fields {
  std::string out;
  bool first = true;
  explicit Fields(std::string_view name) {
    out.append(name);
    out += " { ";
  }
  Fields& add(std::string_view name, const std::string& value) {
    if (!first) out += ", ";
    first = false;
    out.append(name);
    out += ": ";
    out += value;
    return *this;
  }
  std::string done() {
    out += " }";
    return std::move(out);
  }
};

std::string form(uint32_t v) { return std::to_string(v); }
std::string form(bool v) { return v ? "true" : "false"; }
// TokenText goes through debug_text, so token contents print quoted and escaped; these exact
// overloads win over the templates below.
std::string form(const TokenText& v) { return debug_text(v); }

template <class T>
std::string form(const T& v) {
  return debug_form(v);
}

// Lists print as "[a, b]", each item through its own form overload.
template <class T>
std::string form(const ThinList<T>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += form(items[i]);
  }
  out += "]";
  return out;
}

template <class T>
std::string form(const std::optional<T>& v) {
  if (!v) return "None";
  return "Some(" + form(*v) + ")";
}

// A null Boxed prints as None, in the same form as an absent optional.
template <class T>
std::string form(const Boxed<T>& v) {
  if (!v) return "None";
  return "Some(" + form(*v) + ")";
}

// This non-template overload is chosen over the optional template, so a quote_char prints as a
// character literal, e.g. Some('\'').
std::string form(const std::optional<char32_t>& v) {
  if (!v) return "None";
  return "Some(" + debug_char(*v) + ")";
}

std::string node_fields(const char* variant, const Node& n) {
  Fields f(variant);
  if (n.kind == Node::Kind::WithBody) {
    const auto& w = n.with_body();
    f.add("start_tag", form(w.start_tag)).add("end_tag", form(w.end_tag));
    // The body is printed through debug_form(Template), which recurses back into node_fields; the
    // depth bound keeps this recursion within the stack.
    f.add("body", form(*w.body));
    f.add("used_variables", form(w.used_variables))
        .add("introduced_variables", form(w.introduced_variables))
        .add("comments", form(w.comments))
        .add("contains_fills", form(w.contains_fills));
  } else {
    const auto& s = n.self_closing();
    f.add("start_tag", form(s.start_tag))
        .add("used_variables", form(s.used_variables))
        .add("introduced_variables", form(s.introduced_variables))
        .add("comments", form(s.comments))
        .add("contains_fills", form(s.contains_fills));
  }
  return f.done();
}

}  // namespace

std::string debug_text(std::string_view s) {
  std::string out = "\"";
  out.reserve(s.size() + 2);
  // Decodes one code point at a time and advances by the byte length decode reports; reserve
  // assumes most characters need no escape.
  for (size_t i = 0; i < s.size();) {
    uint32_t len = 0;
    char32_t c = utf8::decode(s, i, &len);
    append_escaped(out, c, '"');
    i += len;
  }
  out += '"';
  return out;
}

std::string debug_char(char32_t c) {
  std::string out = "'";
  append_escaped(out, c, '\'');
  out += '\'';
  return out;
}

std::string debug_form(const Token& v) {
  return Fields("Token")
      .add("content", form(v.content))
      .add("start_index", form(v.start_index))
      .add("end_index", form(v.end_index))
      .add("line_col", "(" + form(v.line_col.line) + ", " + form(v.line_col.column) + ")")
      .done();
}
std::string debug_form(const Comment& v) {
  return Fields("Comment").add("token", form(v.token)).add("value", form(v.value)).done();
}
std::string debug_form(const Text& v) { return Fields("Text").add("token", form(v.token)).done(); }
std::string debug_form(const Expr& v) {
  return Fields("Expr")
      .add("token", form(v.token))
      .add("value", form(v.value))
      .add("used_variables", form(v.used_variables))
      .add("comments", form(v.comments))
      .done();
}
std::string debug_form(HtmlAttrKind v) {
  switch (v) {
    case HtmlAttrKind::Static: return "Static";
    case HtmlAttrKind::Expression: return "Expression";
    case HtmlAttrKind::Template: return "Template";
    case HtmlAttrKind::Meta: return "Meta";
  }
  // Reached only for a value outside the four named kinds.
  return "Static";
}
std::string debug_form(const FillDataField& v) {
  return Fields("FillDataField").add("source", form(v.source)).add("target", form(v.target)).done();
}
std::string debug_form(const FillDataPattern& v) {
  return Fields("FillDataPattern")
      .add("token", form(v.token))
      .add("whole", form(v.whole))
      .add("fields", form(v.fields))
      .add("rest", form(v.rest))
      .done();
}
std::string debug_form(const HtmlAttr& v) {
  return Fields("HtmlAttr")
      .add("token", form(v.token))
      .add("key", form(v.key))
      .add("value", form(v.value))
      .add("inner_value", form(v.inner_value))
      .add("quote_char", form(v.quote_char))
      .add("kind", form(v.kind))
      .add("comments", form(v.comments))
      .add("used_variables", form(v.used_variables))
      .add("fill_data_pattern", form(v.fill_data_pattern))
      .done();
}
std::string debug_form(const HtmlStartTag& v) {
  return Fields("HtmlStartTag")
      .add("token", form(v.token))
      .add("name", form(v.name))
      .add("attrs", form(v.attrs))
      .add("is_self_closing", form(v.is_self_closing))
      .add("comments", form(v.comments))
      .done();
}
std::string debug_form(const HtmlEndTag& v) {
  return Fields("HtmlEndTag")
      .add("token", form(v.token))
      .add("name", form(v.name))
      .add("comments", form(v.comments))
      .done();
}
std::string debug_form(const StaticNamedSlot& v) {
  return Fields("StaticNamedSlot").add("token", form(v.token)).add("required", form(v.required)).done();
}
std::string debug_form(const Node& v) {
  return node_fields(v.kind == Node::Kind::WithBody ? "WithBody" : "SelfClosing", v);
}
std::string debug_form(const TemplateElement& v) {
  switch (v.kind) {
    case TemplateElement::Kind::Node: return "Node(" + debug_form(v.node()) + ")";
    case TemplateElement::Kind::Expr: return "Expr(" + debug_form(v.expr()) + ")";
    case TemplateElement::Kind::Text: return "Text(" + debug_form(v.text()) + ")";
  }
  // Reached only when `kind` holds none of the three named values.
  return "";
}
std::string debug_form(const Template& v) {
  return Fields("Template")
      .add("elements", form(v.elements))
      .add("comments", form(v.comments))
      .add("used_variables", form(v.used_variables))
      .add("slots", form(v.slots))
      .done();
}

}  // namespace nuvra::template_parser
