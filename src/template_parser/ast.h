// The template syntax tree: plain owned data that the parser builds, the compiler and the
// formatter read, and the Python classes copy in and out. Every position is a byte offset
// into the complete template source; lines and columns are 1-based (lines split at LF).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/source_token.h"  // LineCol, Token, Comment

namespace nuvra::tmpl {

struct Text {
  Token token;
  bool operator==(const Text&) const = default;
};

struct Expr {
  Token token;
  Token value;
  std::vector<Token> used_variables;
  std::vector<Comment> comments;
  bool operator==(const Expr&) const = default;
};

enum class HtmlAttrKind : uint8_t { Static = 0, Expression = 1, Template = 2, Meta = 3 };

struct FillDataField {
  Token source;
  Token target;
  bool operator==(const FillDataField&) const = default;
};

struct FillDataPattern {
  Token token;
  std::optional<Token> whole;
  std::vector<FillDataField> fields;
  std::optional<Token> rest;
  bool operator==(const FillDataPattern&) const = default;
};

struct HtmlAttr {
  Token token;
  Token key;
  std::optional<Token> value;
  std::optional<Token> inner_value;
  std::optional<char32_t> quote_char;
  HtmlAttrKind kind = HtmlAttrKind::Static;
  std::vector<Comment> comments;
  std::vector<Token> used_variables;
  std::optional<FillDataPattern> fill_data_pattern;
  bool operator==(const HtmlAttr&) const = default;
};

struct HtmlStartTag {
  Token token;
  Token name;
  std::vector<HtmlAttr> attrs;
  bool is_self_closing = false;
  std::vector<Comment> comments;
  bool operator==(const HtmlStartTag&) const = default;
};

struct HtmlEndTag {
  Token token;
  Token name;
  std::vector<Comment> comments;
  bool operator==(const HtmlEndTag&) const = default;
};

struct StaticNamedSlot {
  Token token;
  std::optional<bool> required;
  bool operator==(const StaticNamedSlot&) const = default;
};

struct Node;
struct TemplateElement;

struct Template {
  std::vector<TemplateElement> elements;
  std::vector<Comment> comments;
  std::vector<Token> used_variables;
  std::vector<StaticNamedSlot> slots;
  bool operator==(const Template&) const;
};

// Node::WithBody. The body lives behind a pointer because Template contains Nodes.
struct NodeWithBody {
  HtmlStartTag start_tag;
  HtmlEndTag end_tag;
  std::unique_ptr<Template> body;  // never null while this is the active member of its Node
  std::vector<Token> used_variables;
  std::vector<Token> introduced_variables;
  std::vector<Comment> comments;
  bool contains_fills = false;

  NodeWithBody();
  // Leaves `body` null, for the inactive member of a Node or TemplateElement: saves the
  // allocation of an empty body that nothing reads.
  struct Inactive {};
  explicit NodeWithBody(Inactive) noexcept {}
  NodeWithBody(const NodeWithBody& other);
  NodeWithBody& operator=(const NodeWithBody& other);
  NodeWithBody(NodeWithBody&&) noexcept = default;
  NodeWithBody& operator=(NodeWithBody&&) noexcept = default;
  ~NodeWithBody();
  bool operator==(const NodeWithBody& other) const;
};

struct NodeSelfClosing {
  HtmlStartTag start_tag;
  std::vector<Token> used_variables;
  std::vector<Token> introduced_variables;
  std::vector<Comment> comments;
  bool contains_fills = false;
  bool operator==(const NodeSelfClosing&) const = default;
};

struct Node {
  enum class Kind : uint8_t { WithBody = 0, SelfClosing = 1 };
  Kind kind = Kind::SelfClosing;
  NodeWithBody with_body;        // meaningful when kind == WithBody
  NodeSelfClosing self_closing;  // meaningful when kind == SelfClosing

  Node() = default;
  explicit Node(NodeWithBody&& w) noexcept : kind(Kind::WithBody), with_body(std::move(w)) {}
  explicit Node(NodeSelfClosing&& s) noexcept
      : kind(Kind::SelfClosing), with_body(NodeWithBody::Inactive{}), self_closing(std::move(s)) {}
  // An empty node with a null body, for the inactive member of a TemplateElement.
  struct Inactive {};
  explicit Node(Inactive) noexcept : with_body(NodeWithBody::Inactive{}) {}
  // Copies and moves carry the active member only and leave the other one empty (a null
  // body): nothing reads it, and its empty strings and vectors are most of a node's size.
  Node(const Node& o)
      : kind(o.kind),
        with_body(o.kind == Kind::WithBody ? NodeWithBody(o.with_body) : NodeWithBody(NodeWithBody::Inactive{})),
        self_closing(o.kind == Kind::SelfClosing ? o.self_closing : NodeSelfClosing{}) {}
  Node(Node&& o) noexcept
      : kind(o.kind),
        with_body(o.kind == Kind::WithBody ? std::move(o.with_body) : NodeWithBody(NodeWithBody::Inactive{})),
        self_closing(o.kind == Kind::SelfClosing ? std::move(o.self_closing) : NodeSelfClosing{}) {}
  Node& operator=(const Node& o) {
    if (this != &o) *this = Node(o);
    return *this;
  }
  Node& operator=(Node&& o) noexcept {
    if (this == &o) return *this;
    if (o.kind == Kind::WithBody) {
      with_body = std::move(o.with_body);
      if (kind != Kind::WithBody) self_closing = NodeSelfClosing{};
    } else {
      self_closing = std::move(o.self_closing);
      if (kind != Kind::SelfClosing) with_body = NodeWithBody(NodeWithBody::Inactive{});
    }
    kind = o.kind;
    return *this;
  }

  static Node make_with_body(NodeWithBody&& value) { return Node(std::move(value)); }
  static Node make_self_closing(NodeSelfClosing&& value) { return Node(std::move(value)); }
  const HtmlStartTag& start_tag() const {
    return kind == Kind::WithBody ? with_body.start_tag : self_closing.start_tag;
  }
  const std::vector<Token>& used_variables() const {
    return kind == Kind::WithBody ? with_body.used_variables : self_closing.used_variables;
  }
  const std::vector<Token>& introduced_variables() const {
    return kind == Kind::WithBody ? with_body.introduced_variables : self_closing.introduced_variables;
  }
  const std::vector<Comment>& comments() const {
    return kind == Kind::WithBody ? with_body.comments : self_closing.comments;
  }
  bool contains_fills() const {
    return kind == Kind::WithBody ? with_body.contains_fills : self_closing.contains_fills;
  }
  bool operator==(const Node& other) const {
    if (kind != other.kind) return false;
    return kind == Kind::WithBody ? with_body == other.with_body : self_closing == other.self_closing;
  }
};

struct TemplateElement {
  enum class Kind : uint8_t { Node = 0, Expr = 1, Text = 2 };
  Kind kind = Kind::Text;
  tmpl::Node node;  // meaningful when kind == Node
  tmpl::Expr expr;  // meaningful when kind == Expr
  tmpl::Text text;  // meaningful when kind == Text

  TemplateElement() = default;
  explicit TemplateElement(tmpl::Node&& n) noexcept : kind(Kind::Node), node(std::move(n)) {}
  explicit TemplateElement(tmpl::Expr&& x) noexcept : kind(Kind::Expr), node(inactive_node()), expr(std::move(x)) {}
  explicit TemplateElement(tmpl::Text&& t) noexcept : kind(Kind::Text), node(inactive_node()), text(std::move(t)) {}
  // As for Node: copies and moves carry the active member only.
  TemplateElement(const TemplateElement& o)
      : kind(o.kind),
        node(o.kind == Kind::Node ? o.node : inactive_node()),
        expr(o.kind == Kind::Expr ? o.expr : tmpl::Expr{}),
        text(o.kind == Kind::Text ? o.text : tmpl::Text{}) {}
  TemplateElement(TemplateElement&& o) noexcept
      : kind(o.kind),
        node(o.kind == Kind::Node ? std::move(o.node) : inactive_node()),
        expr(o.kind == Kind::Expr ? std::move(o.expr) : tmpl::Expr{}),
        text(o.kind == Kind::Text ? std::move(o.text) : tmpl::Text{}) {}
  TemplateElement& operator=(const TemplateElement& o) {
    if (this != &o) *this = TemplateElement(o);
    return *this;
  }
  TemplateElement& operator=(TemplateElement&& o) noexcept {
    if (this == &o) return *this;
    switch (o.kind) {
      case Kind::Node: node = std::move(o.node); break;
      case Kind::Expr: expr = std::move(o.expr); break;
      case Kind::Text: text = std::move(o.text); break;
    }
    if (kind != o.kind) {
      switch (kind) {  // the member that stops being active is emptied
        case Kind::Node: node = inactive_node(); break;
        case Kind::Expr: expr = tmpl::Expr{}; break;
        case Kind::Text: text = tmpl::Text{}; break;
      }
    }
    kind = o.kind;
    return *this;
  }

  static TemplateElement of(tmpl::Node&& n) { return TemplateElement(std::move(n)); }
  static TemplateElement of(tmpl::Expr&& x) { return TemplateElement(std::move(x)); }
  static TemplateElement of(tmpl::Text&& t) { return TemplateElement(std::move(t)); }
  static tmpl::Node inactive_node() { return tmpl::Node(tmpl::Node::Inactive{}); }
  bool operator==(const TemplateElement& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
      case Kind::Node: return node == other.node;
      case Kind::Expr: return expr == other.expr;
      case Kind::Text: return text == other.text;
    }
    return false;
  }
};

// Element nesting allowed in one tree. The parser refuses deeper templates, and trees built
// from Python are held to the same bound, so copying, comparing and printing a tree (which
// recurse over its nesting) stay within the stack.
inline constexpr uint32_t kMaxTemplateDepth = 512;

// Nesting depth of node bodies: 0 for a template without WithBody nodes. Stops counting
// past kMaxTemplateDepth + 1.
uint32_t template_depth(const Template& t);

// Machine-readable details of one template parse failure.
struct ParseDiagnostic {
  std::optional<uint32_t> start_index;
  std::optional<uint32_t> end_index;
  std::optional<uint32_t> start_line;
  std::optional<uint32_t> start_column;
  std::optional<uint32_t> end_line;
  std::optional<uint32_t> end_column;
  std::string code;
  std::string message;
  bool operator==(const ParseDiagnostic&) const = default;
};

// The one-line debug form of tree values, as shown inside Python reprs.
std::string debug_form(const Token& v);
std::string debug_form(const Comment& v);
std::string debug_form(const Text& v);
std::string debug_form(const Expr& v);
std::string debug_form(HtmlAttrKind v);
std::string debug_form(const FillDataField& v);
std::string debug_form(const FillDataPattern& v);
std::string debug_form(const HtmlAttr& v);
std::string debug_form(const HtmlStartTag& v);
std::string debug_form(const HtmlEndTag& v);
std::string debug_form(const StaticNamedSlot& v);
std::string debug_form(const Node& v);
std::string debug_form(const TemplateElement& v);
std::string debug_form(const Template& v);
// Text and character forms: quoted with escapes.
std::string debug_text(std::string_view utf8);
std::string debug_char(char32_t c);

}  // namespace nuvra::tmpl
