// Projection records: equality of hand-built records and the exact renderings.
#include <gtest/gtest.h>

#include <string>

#include "template_formatter/projection.h"

namespace nuvra::template_formatter {
namespace {

// A gap record is its kind followed by its text, so a Structural gap is built with an empty text
// and only an Exact gap carries bytes.
GapProjection exact(std::string text) { return {GapProjection::Kind::Exact, std::move(text)}; }
GapProjection structural() { return {GapProjection::Kind::Structural, {}}; }

// The middle member is left default-constructed; a Text item holds its content in the third
// member.
BodyItemProjection text_item(std::string text) { return {BodyItemProjection::Kind::Text, {}, std::move(text)}; }

// The fragment owns its document through a unique_ptr, so every ProjectionSyntax made here holds
// its own heap copy of the document, and the suffix is always the closing frame "</>".
ProjectionSyntax fragment(std::string prefix, DocumentProjection document) {
  ProjectionSyntax s;
  s.kind = ProjectionSyntax::Kind::Template;
  s.prefix = std::move(prefix);
  s.document = std::make_unique<DocumentProjection>(std::move(document));
  s.suffix = "</>";
  return s;
}

TEST(ProjectionRecords, Equality) {
  // One text item between two gaps: a body keeps one more gap than it has items, a gap before and
  // after each item.
  DocumentProjection a{{{text_item("x")}, {structural(), exact("")}}, {}};
  DocumentProjection b = a;
  EXPECT_EQ(a, b);
  // Only the first gap changes, from Structural to Exact with a line break, and that alone makes
  // the documents unequal.
  b.body.gaps[0] = exact("\n");
  EXPECT_NE(a, b);

  // A fragment value compares its document: a structural gap carries no text, a prefix does.
  ProjectionSyntax f1 = fragment("<>", a), f2 = fragment("<>", a), f3 = fragment(" <>", a);
  EXPECT_EQ(f1, f2);
  EXPECT_NE(f1, f3);
  ProjectionSyntax copy = f1;
  EXPECT_EQ(copy, f1);
  // The copy compares equal but points at another DocumentProjection, so copying a fragment value
  // copies its document rather than sharing it.
  EXPECT_NE(copy.document.get(), f1.document.get());  // deep copy

  AttrProjection single{"href", template_parser::HtmlAttrKind::Static, U'\'', {}};
  single.value.kind = ProjectionSyntax::Kind::Exact;
  single.value.text = "x";
  AttrProjection dbl = single;
  dbl.quote_char = U'"';
  // The two attributes differ only in their quote character.
  EXPECT_NE(single, dbl);

  // A default-constructed value is not an empty Exact value; it renders as "value: None", like the
  // q attribute below.
  ProjectionSyntax none, exact_empty;
  exact_empty.kind = ProjectionSyntax::Kind::Exact;
  EXPECT_NE(none, exact_empty);
}

TEST(ProjectionRecords, CompactRendering) {
  // The compact rendering lists every field in declaration order on one line, with strings quoted
  // and escaped.
  StartTagProjection bare{"p", {}, {}, false};
  EXPECT_EQ(compact_rendering(bare), "StartTagProjection { name: \"p\", attrs: [], item_order: [], is_self_closing: false }");

  // item_order keeps the order in which comments and attributes stood in the tag; an Attr entry
  // names its attribute by key.
  StartTagProjection tag{"a", {}, {{StartTagItem::Kind::Comment, "{# c #}"}, {StartTagItem::Kind::Attr, "b"}}, true};
  AttrProjection attr{"b", template_parser::HtmlAttrKind::Expression, U'"', {}};
  attr.value.kind = ProjectionSyntax::Kind::Python;
  attr.value.syntax = "S";
  attr.value.comments = {"c|None|false|None"};
  tag.attrs.push_back(attr);
  AttrProjection quote{"q", template_parser::HtmlAttrKind::Meta, U'\'', {}};
  // The q attribute keeps its default value, which renders as None, and its single quote renders
  // escaped as '\''.
  tag.attrs.push_back(quote);
  EXPECT_EQ(compact_rendering(tag),
            "StartTagProjection { name: \"a\", attrs: [AttrProjection { key: \"b\", kind: Expression, quote_char: "
            "Some('\"'), value: Python { syntax: \"S\", comments: [\"c|None|false|None\"] } }, AttrProjection { key: "
            "\"q\", kind: Meta, quote_char: Some('\\''), value: None }], item_order: [Comment(\"{# c #}\"), "
            "Attr(\"b\")], is_self_closing: true }");

  BodyItemProjection escapes = text_item("a\"\\\t\n\r" + std::string(1, '\0') + "\xCC\x81\xE2\x80\x8B'\xC3\xA9");
  EXPECT_EQ(compact_rendering(escapes), R"(Text("a\"\\\t\n\r\0\u{301}\u{200b}'é"))");

  DocumentProjection doc{{{}, {exact("")}}, {{CommentKind::Html, "<!-- c -->"}, {CommentKind::Python, "note"}}};
  EXPECT_EQ(compact_rendering(doc),
            "DocumentProjection { body: BodyProjection { items: [], gaps: [Exact(\"\")] }, comments: "
            "[CommentProjection { kind: Html, content: \"<!-- c -->\" }, CommentProjection { kind: Python, content: "
            "\"note\" }] }");
}

TEST(ProjectionRecords, ExpandedRendering) {
  StartTagProjection bare{"p", {}, {}, false};
  // The expanded rendering puts each field on its own line, indents four spaces per level and ends
  // every entry with a comma; absent optionals print as None.
  BodyItemProjection node_item{BodyItemProjection::Kind::Node, NodeProjection{bare, std::nullopt, std::nullopt}, {}};
  EXPECT_EQ(expanded_rendering(node_item), R"(Node(
    NodeProjection {
        start_tag: StartTagProjection {
            name: "p",
            attrs: [],
            item_order: [],
            is_self_closing: false,
        },
        end_tag: None,
        body: None,
    },
))");

  // An end tag keeps its whole source text and its comments, and the body here is a single
  // Structural gap with no items.
  NodeProjection with_end{bare, EndTagProjection{"p", "</p >", {"{# e #}"}}, BodyProjection{{}, {structural()}}};
  BodyItemProjection item{BodyItemProjection::Kind::Node, with_end, {}};
  std::string expanded = expanded_rendering(item);
  // Only a substring is checked, so the start-tag lines above it can change without breaking this
  // test.
  EXPECT_NE(expanded.find(R"(        end_tag: Some(
            EndTagProjection {
                name: "p",
                source: "</p >",
                comments: [
                    "{# e #}",
                ],
            },
        ),
        body: Some(
            BodyProjection {
                items: [],
                gaps: [
                    Structural,
                ],
            },
        ),)"),
            std::string::npos)
      << expanded;

  // A FillData value holds its field pairs; whole and rest are left unset and render as None.
  ProjectionSyntax fill;
  fill.kind = ProjectionSyntax::Kind::FillData;
  fill.fields = {{"a", "b"}};
  // No quote character is given, so the quote_char field is empty.
  AttrProjection data{"data", template_parser::HtmlAttrKind::Static, std::nullopt, fill};
  StartTagProjection tag{"n-fill", {data}, {{StartTagItem::Kind::Attr, "data"}}, false};
  EXPECT_NE(expanded_rendering(tag).find(R"(            value: FillData {
                whole: None,
                fields: [
                    (
                        "a",
                        "b",
                    ),
                ],
                rest: None,
            },)"),
            std::string::npos)
      << expanded_rendering(tag);
}

}  // namespace
}  // namespace nuvra::template_formatter
