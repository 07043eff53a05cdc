// Value semantics of the tree records: nodes keep their form behind a pointer and several
// flags share padding with their neighbours, so copies, moves and member assignments must
// still behave as for plain members.
#include <gtest/gtest.h>

#include <utility>

#include "template_parser/ast.h"

namespace nuvra::template_parser {
namespace {

Token token(const char* content, uint32_t start) {
  Token t;
  t.content = content;
  t.start_index = start;
  t.end_index = start + static_cast<uint32_t>(t.content.size());
  t.line_col = {1, start + 1};
  return t;
}

// The tag token is always "<x>" at offset 0, so tags built here differ only in name and
// self-closing flag.
HtmlStartTag start_tag(const char* name, bool self_closing) {
  HtmlStartTag tag;
  tag.token = token("<x>", 0);
  tag.name = token(name, 1);
  tag.is_self_closing = self_closing;
  return tag;
}

// Setting the fills flag and one body text makes equality checks depend on body contents and on
// the flag.
Node with_body(const char* name) {
  NodeWithBody w;
  w.start_tag = start_tag(name, false);
  w.contains_fills = true;
  w.end_tag.name = token(name, 9);
  w.body->elements.emplace_back(Text{token("hello", 3)});
  return Node::make_with_body(std::move(w));
}

Node self_closing(const char* name) {
  NodeSelfClosing s;
  s.start_tag = start_tag(name, true);
  s.contains_fills = true;
  return Node::make_self_closing(std::move(s));
}

// Writing the start tag must leave contains_fills untouched, and writing contains_fills must leave
// the tag's self-closing flag untouched.
TEST(TreeRecords, FlagsBesideTheStartTagSurviveItsAssignment) {
  NodeWithBody w;
  w.contains_fills = true;
  w.start_tag = start_tag("a", true);
  EXPECT_TRUE(w.contains_fills);
  EXPECT_TRUE(w.start_tag.is_self_closing);
  w.start_tag = start_tag("b", false);
  EXPECT_TRUE(w.contains_fills);
  EXPECT_FALSE(w.start_tag.is_self_closing);
  w.contains_fills = false;
  EXPECT_FALSE(w.start_tag.is_self_closing);
  EXPECT_EQ(w.start_tag.name.content, "b");

  NodeSelfClosing s;
  s.start_tag = start_tag("c", true);
  s.contains_fills = true;
  // Assigning a default tag clears is_self_closing but keeps the node's fills flag.
  s.start_tag = HtmlStartTag{};
  EXPECT_TRUE(s.contains_fills);
  EXPECT_FALSE(s.start_tag.is_self_closing);
}

TEST(TreeRecords, NodesAndElementsCopyMoveAndCompareByValue) {
  // A default Node is self-closing with a default start tag, and two defaults compare equal.
  EXPECT_EQ(Node().kind, Node::Kind::SelfClosing);
  EXPECT_EQ(Node().start_tag(), HtmlStartTag{});
  EXPECT_EQ(Node(), Node());

  for (Node original : {with_body("p"), self_closing("br")}) {
    const Node::Kind kind = original.kind;
    Node copy = original;
    EXPECT_EQ(copy, original);
    // Renaming the copy must not reach the original, so a copy is independent of its source.
    copy.start_tag().name.content = "changed";
    EXPECT_NE(copy, original);
    EXPECT_NE(original.start_tag().name.content, "changed");
    EXPECT_TRUE(original.contains_fills());

    TemplateElement element(std::move(copy));
    EXPECT_EQ(element.kind, TemplateElement::Kind::Node);
    EXPECT_EQ(element.node().kind, kind);
    EXPECT_EQ(element.node().start_tag().name.content, "changed");
    // The element copy must keep its node after the original element is overwritten with a text.
    TemplateElement element_copy = element;
    element = TemplateElement(Text{token("t", 0)});
    EXPECT_EQ(element.kind, TemplateElement::Kind::Text);
    EXPECT_EQ(element_copy.kind, TemplateElement::Kind::Node);
    EXPECT_EQ(element_copy.node().start_tag().name.content, "changed");

    Node assigned;
    assigned = original;
    EXPECT_EQ(assigned, original);
    EXPECT_EQ(assigned.kind, kind);
  }

  // A copy owns its body; sharing_body shares it.
  Node node = with_body("div");
  // A plain copy gets its own body pointer, while sharing_body points at the same body and still
  // compares equal.
  Node copy = node;
  Node shared = node.sharing_body();
  EXPECT_NE(copy.with_body().body, node.with_body().body);
  EXPECT_EQ(shared.with_body().body, node.with_body().body);
  EXPECT_EQ(shared, node);
  EXPECT_TRUE(shared.contains_fills());
}

}  // namespace
}  // namespace nuvra::template_parser
