// The template syntax tree: plain owned data that the parser builds, the compiler and the
// formatter read, and the Python classes copy in and out. Every position is a byte offset
// into the complete template source; lines and columns are 1-based (lines split at LF).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "util/source_token.h"  // LineCol, Token, Comment
#include "util/thin_list.h"

namespace nuvra::template_parser {

// A value held behind a pointer, with value semantics (copies copy the value, == compares
// values). Keeps a large member that is often absent, or one form of a small variant, from
// widening every record that holds it. Null means absent where the member is optional.
template <class T>
class Boxed {
 public:
  Boxed() = default;
  Boxed(std::nullopt_t) noexcept {}
  Boxed(T value) : p_(std::make_unique<T>(std::move(value))) {}
  explicit Boxed(std::unique_ptr<T> value) noexcept : p_(std::move(value)) {}
  Boxed(std::optional<T> value) {
    if (value) p_ = std::make_unique<T>(std::move(*value));
  }
  Boxed(const Boxed& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return p_ != nullptr; }
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  void reset() { p_.reset(); }
  bool operator==(const Boxed& o) const {
    if (!p_ || !o.p_) return !p_ && !o.p_;
    return *p_ == *o.p_;
  }

 private:
  std::unique_ptr<T> p_;
};

struct Text {
  Token token;
  bool operator==(const Text&) const = default;
};

struct Expr {
  Token token;
  Token value;
  ThinList<Token> used_variables;
  ThinList<Comment> comments;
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
  ThinList<FillDataField> fields;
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
  ThinList<Comment> comments;
  ThinList<Token> used_variables;
  Boxed<FillDataPattern> fill_data_pattern;  // absent when null
  bool operator==(const HtmlAttr&) const = default;
};

struct HtmlStartTag {
  Token token;
  Token name;
  ThinList<HtmlAttr> attrs;
  ThinList<Comment> comments;
  bool is_self_closing = false;  // last: the tail padding after it can hold a node's flag
  bool operator==(const HtmlStartTag&) const = default;
};

struct HtmlEndTag {
  Token token;
  Token name;
  ThinList<Comment> comments;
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
  ThinList<TemplateElement> elements;
  ThinList<Comment> comments;
  ThinList<Token> used_variables;
  ThinList<StaticNamedSlot> slots;
  bool operator==(const Template&) const;
};

// Node::WithBody. The body lives behind a pointer because Template contains Nodes. It is
// shared only by the copies `sharing_body` makes (the compiler's rewritten nodes, which never
// change a body); an ordinary copy copies the body too.
struct NodeWithBody {
  // contains_fills lives in the start tag's tail padding.
  [[no_unique_address]] HtmlStartTag start_tag;
  bool contains_fills = false;
  HtmlEndTag end_tag;
  std::shared_ptr<Template> body;  // never null
  ThinList<Token> used_variables;
  ThinList<Token> introduced_variables;
  ThinList<Comment> comments;

  NodeWithBody();
  NodeWithBody(const NodeWithBody& other);
  NodeWithBody& operator=(const NodeWithBody& other);
  NodeWithBody(NodeWithBody&&) noexcept = default;
  NodeWithBody& operator=(NodeWithBody&&) noexcept = default;
  ~NodeWithBody();
  bool operator==(const NodeWithBody& other) const;
  // A copy of everything but the body, which the copy shares.
  NodeWithBody sharing_body() const;

 private:
  // A copy of every field but the body, which is `with_body`.
  NodeWithBody(const NodeWithBody& other, std::shared_ptr<Template> with_body);
};

struct NodeSelfClosing {
  // contains_fills lives in the start tag's tail padding.
  [[no_unique_address]] HtmlStartTag start_tag;
  bool contains_fills = false;
  ThinList<Token> used_variables;
  ThinList<Token> introduced_variables;
  ThinList<Comment> comments;
  bool operator==(const NodeSelfClosing&) const = default;
};

// One of the two node forms; only the active one is stored, behind a pointer and in its
// own size, so a self-closing node does not pay for a body form's room.
struct Node {
  enum class Kind : uint8_t { WithBody = 0, SelfClosing = 1 };

 private:
  // Declared before `kind`, which then sits in the variant's tail padding.
  [[no_unique_address]] std::variant<Boxed<NodeSelfClosing>, Boxed<NodeWithBody>> v_;

 public:
  Kind kind = Kind::SelfClosing;

  Node() : v_(Boxed<NodeSelfClosing>(NodeSelfClosing{})) {}
  explicit Node(NodeWithBody&& w) : v_(Boxed<NodeWithBody>(std::move(w))), kind(Kind::WithBody) {}
  explicit Node(NodeSelfClosing&& s) : v_(Boxed<NodeSelfClosing>(std::move(s))), kind(Kind::SelfClosing) {}
  // Takes a form built where it will live (never null).
  explicit Node(std::unique_ptr<NodeWithBody> w) noexcept : v_(Boxed<NodeWithBody>(std::move(w))), kind(Kind::WithBody) {}
  explicit Node(std::unique_ptr<NodeSelfClosing> s) noexcept
      : v_(Boxed<NodeSelfClosing>(std::move(s))), kind(Kind::SelfClosing) {}

  static Node make_with_body(NodeWithBody&& value) { return Node(std::move(value)); }
  static Node make_self_closing(NodeSelfClosing&& value) { return Node(std::move(value)); }
  // The active form; asking for the other one is a programming error.
  NodeWithBody& with_body() { return *std::get<Boxed<NodeWithBody>>(v_); }
  const NodeWithBody& with_body() const { return *std::get<Boxed<NodeWithBody>>(v_); }
  NodeSelfClosing& self_closing() { return *std::get<Boxed<NodeSelfClosing>>(v_); }
  const NodeSelfClosing& self_closing() const { return *std::get<Boxed<NodeSelfClosing>>(v_); }

  const HtmlStartTag& start_tag() const {
    return kind == Kind::WithBody ? with_body().start_tag : self_closing().start_tag;
  }
  HtmlStartTag& start_tag() { return kind == Kind::WithBody ? with_body().start_tag : self_closing().start_tag; }
  const ThinList<Token>& used_variables() const {
    return kind == Kind::WithBody ? with_body().used_variables : self_closing().used_variables;
  }
  const ThinList<Token>& introduced_variables() const {
    return kind == Kind::WithBody ? with_body().introduced_variables : self_closing().introduced_variables;
  }
  const ThinList<Comment>& comments() const {
    return kind == Kind::WithBody ? with_body().comments : self_closing().comments;
  }
  bool contains_fills() const {
    return kind == Kind::WithBody ? with_body().contains_fills : self_closing().contains_fills;
  }
  // A copy whose body (if any) is shared with this node: for a rewrite that leaves the body alone.
  Node sharing_body() const {
    return kind == Kind::WithBody ? Node(with_body().sharing_body()) : *this;
  }
  bool operator==(const Node& other) const = default;
};

struct TemplateElement {
  enum class Kind : uint8_t { Node = 0, Expr = 1, Text = 2 };

 private:
  // Texts (the most common element, and small) and nodes (a pointer to the form and a
  // kind) are held in place; expressions behind a pointer, so an element costs little
  // more than a text. Declared before `kind`, which then sits in the variant's tail
  // padding: an element takes no more room than a text and the variant's index.
  [[no_unique_address]] std::variant<template_parser::Text, template_parser::Node, Boxed<template_parser::Expr>> v_;

 public:
  Kind kind = Kind::Text;

  TemplateElement() = default;
  explicit TemplateElement(template_parser::Node&& n) noexcept : v_(std::move(n)), kind(Kind::Node) {}
  explicit TemplateElement(template_parser::Expr&& x) : v_(Boxed<template_parser::Expr>(std::move(x))), kind(Kind::Expr) {}
  explicit TemplateElement(template_parser::Text&& t) noexcept : v_(std::move(t)), kind(Kind::Text) {}

  static TemplateElement of(template_parser::Node&& n) { return TemplateElement(std::move(n)); }
  static TemplateElement of(template_parser::Expr&& x) { return TemplateElement(std::move(x)); }
  static TemplateElement of(template_parser::Text&& t) { return TemplateElement(std::move(t)); }
  // The active member; asking for another one is a programming error.
  template_parser::Node& node() { return std::get<template_parser::Node>(v_); }
  const template_parser::Node& node() const { return std::get<template_parser::Node>(v_); }
  template_parser::Expr& expr() { return *std::get<Boxed<template_parser::Expr>>(v_); }
  const template_parser::Expr& expr() const { return *std::get<Boxed<template_parser::Expr>>(v_); }
  template_parser::Text& text() { return std::get<template_parser::Text>(v_); }
  const template_parser::Text& text() const { return std::get<template_parser::Text>(v_); }
  bool operator==(const TemplateElement& other) const = default;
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

}  // namespace nuvra::template_parser
