// The contract projection: which template changes it notices (equality), its two
// renderings, and its refusals of trees that disagree with their text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "template_formatter/projection.h"
#include "test_util.h"

namespace nuvra::template_formatter {
namespace {

using testing::parse_ok;

// Builds the projection or records a non-fatal failure with the error's display text and returns
// an empty document, so the calling test runs on; the value is moved out rather than copied.
DocumentProjection project(std::string_view text) {
  auto p = build_contract_projection(text);
  if (!p.ok()) {
    ADD_FAILURE() << text << ": " << p.error().display();
    return {};
  }
  return std::move(p).value();
}

// Gaps of the first element's body (or of the top level when there is no element), as
// E for Exact and S for Structural.
std::string gap_shape(const BodyProjection& body) {
  // One letter per gap, in order; a body with n items yields n + 1 letters.
  std::string out;
  for (const GapProjection& g : body.gaps) out += g.kind == GapProjection::Kind::Exact ? 'E' : 'S';
  return out;
}

// Only top-level items are searched, and a node without a body is passed over, so a void element
// never stands in for the first body.
const BodyProjection& first_body(const DocumentProjection& d) {
  for (const BodyItemProjection& item : d.body.items) {
    if (item.kind == BodyItemProjection::Kind::Node && item.node.body) return *item.node.body;
  }
  return d.body;
}

// Even an empty template has one gap, Exact with empty text, and no items.
TEST(Projection, EmptyTemplate) {
  DocumentProjection d = project("");
  EXPECT_EQ(compact_rendering(d), "DocumentProjection { body: BodyProjection { items: [], gaps: [Exact(\"\")] }, comments: [] }");
}

TEST(Projection, GapKinds) {
  struct Case {
    std::string source;
    std::string top, inner;  // gap shapes of the top level and of the first element's body
  } cases[] = {
      // A blank body keeps its white space, whatever its kind.
      {"<div>\n  </div>", "SS", "E"},
      {"<span>\n  </span>", "EE", "E"},
      {"<pre>\n  </pre>", "SS", "E"},
      // White space is free only between block-level neighbours in a body without inline content.
      {"<div>\n  <p>a</p>\n  <p>b</p>\n</div>", "SS", "SSS"},
      {"<div>\n  <p>a</p>\n  word\n  <p>b</p>\n</div>", "SS", "EEEE"},
      {"<div>\n  <p>a</p>\n  {{ x }}\n  <p>b</p>\n</div>", "SS", "EEEE"},
      {"<div>\n  <p>a</p>\n  <span>b</span>\n</div>", "SS", "EEE"},
      {"<script>\n  f()\n</script>", "SS", "EE"},
      {"<span>\n  <p>a</p>\n</span>", "EE", "EE"},
      {"<div>\n  <p>a</p>\n  <!-- c -->\n  <p>b</p>\n</div>", "SS", "SSSS"},
      // Chains: complete ones are block-level, an n-if alone is not.
      {"<div>\n  <p n-if=\"a\">x</p>\n  <p n-else>y</p>\n</div>", "SS", "SSS"},
      {"<div>\n  <p n-if=\"a\">x</p>\n  <p>y</p>\n</div>", "SS", "EEE"},
      {"<div>\n  <n-if cond=\"a\"><p>x</p></n-if>\n  <p>y</p>\n</div>", "SS", "EEE"},
      // The top level: edges next to a block item are free (they may lose their white
      // space), those next to an inline one are not.
      {"<div></div>", "SS", "E"},
      {"\n<div></div>\n", "SS", "E"},
      {"<div></div>\n\n<p></p>", "SSS", "E"},
      {"<b></b>", "EE", "E"},
  };
  // Worked example: in "<div>\n  <p>a</p>\n  <p>b</p>\n</div>" the div body has two items and so
  // three gaps, all Structural; adding the word between them makes four gaps, every one Exact,
  // because the body now holds inline content.
  for (const Case& c : cases) {
    DocumentProjection d = project(c.source);
    EXPECT_EQ(gap_shape(d.body), c.top) << c.source;
    EXPECT_EQ(gap_shape(first_body(d)), c.inner) << c.source;
  }
}

// The pre body keeps its one gap on each side of the div as Exact, yet the div inside it gets
// Structural gaps, so a body's kind comes from its own element alone.
TEST(Projection, BodyKindsAreNotInherited) {
  // The div is the only item of the pre body, which is why items[0] is checked below.
  DocumentProjection d = project("<pre><div>\n<p>a</p>\n</div></pre>");
  const BodyProjection& pre = first_body(d);
  ASSERT_EQ(pre.items.size(), 1u);
  ASSERT_TRUE(pre.items[0].node.body.has_value());
  EXPECT_EQ(gap_shape(*pre.items[0].node.body), "SS");
  EXPECT_EQ(gap_shape(pre), "EE");
}

TEST(Projection, Equality) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"<div>\n  <p>a</p>\n  <p>b</p>\n</div>", "<div><p>a</p><p>b</p></div>", true},
      {"<div>\n  <p>a</p>\n  word\n</div>", "<div><p>a</p>word</div>", false},
      {"<div></div>", "\n<div></div>", true},
      {"  <div></div>\n", "<div></div>", true},
      {"<div></div>\n", "<div></div>\n\n\n", true},
      {"<b></b>", "\n<b></b>", false},
      // Before a script or style end tag the spaces and tabs after the body's last line
      // ending are free; every other byte of a verbatim body counts.
      {"<style>\n  p {}\n    </style>", "<style>\n  p {}\n</style>", true},
      {"<script>\n  f(\n   )</script>", "<script>\n  f(\n)</script>", false},
      {"<pre>\n  a\n    </pre>", "<pre>\n  a\n</pre>", false},
      {"<div a=\"1\"   b>x</div  >", "<div a=\"1\" b>x</div  >", true},
      {"<div></div  >", "<div></div>", false},
      {"<a href='x'></a>", "<a href=\"x\"></a>", false},
      {"<a href=\"x\"></a>", "<a  href = \"x\" ></a>", true},
      {"<a HREF=\"x\"></a>", "<a href=\"x\"></a>", false},
      {"{{ a+b }}", "{{ a + b }}", true},
      {"{{ a+b }}", "{{\n  (\n    a\n    + b\n  )\n}}", true},
      {"{{ a+b }}", "{{ a+c }}", false},
      {"{{ x # note\n}}", "{{ x\n# note\n}}", false},
      {"<p n-for=\"x in items\"></p>", "<p n-for=\"x  in  items\"></p>", true},
      {"<p n-for=\"x in items\"></p>", "<p n-for=\"y in items\"></p>", false},
      {"<n-for each=\"x in items\"></n-for>", "<n-for each=\"x in  items\"></n-for>", true},
      {"<p n-if=\"a and b\"></p>", "<p n-if=\"a  and  b\"></p>", true},
      {"<n-c><n-fill name='x' data='{ a as b, **r }'></n-fill></n-c>",
       "<n-c><n-fill name='x' data='{a as b,**r}'></n-fill></n-c>", true},
      {"<n-c><n-fill name='x' data='{ a as b }'></n-fill></n-c>", "<n-c><n-fill name='x' data='{ a as c }'></n-fill></n-c>",
       false},
      // Fragments: white space inside a structural gap of the fragment is free, its frame is not.
      {"<p n-x=\"<><div><p>a</p></div></>\"></p>", "<p n-x=\"<><div>\n<p>a</p>\n</div></>\"></p>", true},
      {"<p n-x=\"<><b>a</b></>\"></p>", "<p n-x=\" <><b>a</b></>\"></p>", false},
      {"<p n-x=\"<>{# c #}<b>{{ y # d\n}}</b></>\"></p>", "<p  n-x=\"<>{# c #}<b>{{ y # d\n}}</b></>\"></p>", true},
      // Comments: sorted in the comment list, but their places still count.
      {"<div>{# a #}</div><p>{# b #}</p>", "<div>{# b #}</div><p>{# a #}</p>", false},
      {"<div>\n  {# a #}\n  <p>x</p>\n</div>", "<div>{# a #}<p>x</p></div>", true},
      // Text and kept gaps count without the spaces and tabs around line endings, but for
      // those that keep a "\r" apart from a "\n": two line endings, not one.
      {"<p>\n  a  \n\t b\n</p>", "<p>\na\nb\n</p>", true},
      {"<p>\n  a\r \n  b\n</p>", "<p>\na\r \nb\n</p>", true},
      {"<p>\n  a\r \n  b\n</p>", "<p>\n  a\r\n  b\n</p>", false},
      {"<div><b>a</b>\r\t\n<i>b</i></div>", "<div><b>a</b>\r\n<i>b</i></div>", false},
  };
  // When a case fails, both expanded renderings are printed so the first differing field can be
  // found.
  for (const Case& c : cases) {
    DocumentProjection a = project(c.a), b = project(c.b);
    EXPECT_EQ(a == b, c.equal) << c.a << "\n  vs\n" << c.b << "\n" << expanded_rendering(a) << "\n"
                              << expanded_rendering(b);
  }
}

TEST(Projection, CommentsLandWhereTheyStand) {
  // A template comment stands in the start tag, one in the body, one in the end tag, and a Python
  // comment inside the n-if value.
  DocumentProjection d = project("<div {# s #} a=\"1\">{# b #}<p n-if=\"x # c\n\"></p></div {# e #}>");
  ASSERT_EQ(d.body.items.size(), 1u);
  const NodeProjection& div = d.body.items[0].node;
  // The comment before the attribute is kept in item_order ahead of it, so moving a comment past
  // an attribute changes the projection.
  EXPECT_EQ(div.start_tag.item_order,
            (std::vector<StartTagItem>{{StartTagItem::Kind::Comment, "{# s #}"}, {StartTagItem::Kind::Attr, "a"}}));
  ASSERT_TRUE(div.end_tag.has_value());
  EXPECT_EQ(div.end_tag->comments, std::vector<std::string>{"{# e #}"});
  // The end tag's source keeps the comment bytes as written.
  EXPECT_EQ(div.end_tag->source, "</div {# e #}>");
  ASSERT_EQ(div.body->items.size(), 2u);
  EXPECT_EQ(div.body->items[0].kind, BodyItemProjection::Kind::TemplateComment);
  EXPECT_EQ(div.body->items[0].text, "{# b #}");
  // The Python comment inside the attribute value belongs to the value only. The value is
  // read as the runtime reads it, so the parenthesis after the comment is the reading's.
  const StartTagProjection& p = div.body->items[1].node.start_tag;
  EXPECT_EQ(p.item_order, (std::vector<StartTagItem>{{StartTagItem::Kind::Attr, "n-if"}}));
  // A signature is the comment text, the token before it, whether it ends a code line, and the
  // token after it, each token as kind and text.
  EXPECT_EQ(p.attrs[0].value.comments, std::vector<std::string>{"c|Some(\"Name:x\")|true|Some(\"RParen:)\")"});
  // The document's list is sorted rather than kept in source order: {# s #} stands first in the
  // source but comes last among the template comments.
  std::vector<CommentProjection> expected = {{CommentKind::Template, "{# b #}"},
                                             {CommentKind::Template, "{# e #}"},
                                             {CommentKind::Template, "{# s #}"},
                                             {CommentKind::Python, "c"}};
  EXPECT_EQ(d.comments, expected);
}

TEST(Projection, ForClausesAndExpressions) {
  DocumentProjection d =
      project("<p n-for=\"x in items\"></p><n-for each=\"y in items\"></n-for>{{ w }}<p N-FOR=\"z in items\"></p>");
  // An n-for clause is projected as the generator "(None for <clause>\n)", and both the attribute
  // form and the n-for element's each attribute must match that projection.
  auto clause_x = project_python_parts("(None for x in items\n)", "n-for clause");
  auto clause_y = project_python_parts("(None for y in items\n)", "n-for clause");
  ASSERT_TRUE(clause_x.ok() && clause_y.ok());
  EXPECT_EQ(d.body.items[0].node.start_tag.attrs[0].value, *clause_x);
  EXPECT_EQ(d.body.items[1].node.start_tag.attrs[0].value, *clause_y);
  auto x = project_python_parts(" w ", "template expression");
  ASSERT_TRUE(x.ok());
  // An expression item stores the compact rendering of its Python projection as text, so it starts
  // with "Python { syntax: ".
  EXPECT_EQ(d.body.items[2].text, compact_rendering(*x));
  EXPECT_EQ(d.body.items[2].text.rfind("Python { syntax: \"", 0), 0u);
  // Names match exactly, as the parser matches them: "N-FOR" is a static attribute.
  const ProjectionSyntax& upper = d.body.items[3].node.start_tag.attrs[0].value;
  // Upper-case N-FOR is not the loop attribute; its value is kept as exact text.
  EXPECT_EQ(upper.kind, ProjectionSyntax::Kind::Exact);
  EXPECT_EQ(upper.text, "z in items");

  // "a +" has no right operand, so the Python projection fails, and the display names the label
  // and a byte range.
  auto bad = project_python_parts("a +", "template expression");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, ProjectionError::Kind::PythonFailed);
  EXPECT_EQ(bad.error().display().rfind("Python projection failed for template expression: ", 0), 0u);
  EXPECT_NE(bad.error().display().find(" at byte range "), std::string::npos);
}

// Comment text is stored without the "#" and surrounding spaces ("#  first " becomes "first"),
// while the quotes inside a comment's text are kept.
TEST(Projection, PythonCommentSignatures) {
  struct Case {
    std::string text;
    std::vector<std::string> signatures;
  } cases[] = {
      {"x # note", {"note|Some(\"Name:x\")|true|None"}},
      {"(x\n# own line\n)", {"own line|Some(\"Name:x\")|false|Some(\"RParen:)\")"}},
      {"[#  first \n1, # \"q\"\n]", {"first|Some(\"LSqb:[\")|true|Some(\"Int:1\")", "\"q\"|Some(\"Comma:,\")|true|Some(\"RSqb:]\")"}},
  };
  for (const Case& c : cases) {
    auto p = project_python_parts(c.text, "template expression");
    ASSERT_TRUE(p.ok()) << c.text;
    EXPECT_EQ(p->comments, c.signatures) << c.text;
  }
}

TEST(Projection, TemplateFragments) {
  // White space before "<>" joins the prefix and white space after "</>" joins the suffix; only
  // what lies between the frames is inner.
  FragmentParts parts = split_template_fragment(" \n<><b>a</b></>\t");
  EXPECT_EQ(parts.prefix, " \n<>");
  EXPECT_EQ(parts.inner, "<b>a</b>");
  EXPECT_EQ(parts.suffix, "</>\t");
  // U+2028, no-break space and vertical tab count as white space around the frames just as plain
  // spaces and line breaks do.
  FragmentParts wide = split_template_fragment("\u2028<>a</>\u00a0\v");
  EXPECT_EQ(wide.prefix, "\u2028<>");
  EXPECT_EQ(wide.inner, "a");
  EXPECT_EQ(wide.suffix, "</>\u00a0\v");
  // Without the frame the whole text is inner and prefix and suffix stay empty.
  FragmentParts plain = split_template_fragment("<b>a</b>");
  EXPECT_EQ(plain.prefix, "");
  EXPECT_EQ(plain.inner, "<b>a</b>");
  EXPECT_EQ(plain.suffix, "");

  // Both values become Template values: the framed one projects like an empty template, and the
  // unframed one like the same text parsed as a template of its own.
  DocumentProjection d = project("<p n-x=\"<></>\" n-y=\"<b>a</b>\"></p>");
  const std::vector<AttrProjection>& attrs = d.body.items[0].node.start_tag.attrs;
  ASSERT_EQ(attrs.size(), 2u);
  EXPECT_EQ(attrs[0].value.kind, ProjectionSyntax::Kind::Template);
  EXPECT_EQ(*attrs[0].value.document, project(""));
  EXPECT_EQ(attrs[1].value.kind, ProjectionSyntax::Kind::Template);
  EXPECT_EQ(attrs[1].value.prefix, "");
  EXPECT_EQ(*attrs[1].value.document, project("<b>a</b>"));
}

TEST(Projection, ExpandedRendering) {
  // The p is block-level, so both top-level gaps are Structural; the expression sits tight against
  // its tags, so its two gaps are Exact and empty.
  DocumentProjection d = project("<p class='a'>{{ x }}</p>\n");
  const char* expected = R"(DocumentProjection {
    body: BodyProjection {
        items: [
            Node(
                NodeProjection {
                    start_tag: StartTagProjection {
                        name: "p",
                        attrs: [
                            AttrProjection {
                                key: "class",
                                kind: Static,
                                quote_char: Some(
                                    '\'',
                                ),
                                value: Exact(
                                    "a",
                                ),
                            },
                        ],
                        item_order: [
                            Attr(
                                "class",
                            ),
                        ],
                        is_self_closing: false,
                    },
                    end_tag: Some(
                        EndTagProjection {
                            name: "p",
                            source: "</p>",
                            comments: [],
                        },
                    ),
                    body: Some(
                        BodyProjection {
                            items: [
                                Expr(
                                    "Python { syntax: \"Name(id=\\\"x\\\", ctx=Load)\", comments: [] }",
                                ),
                            ],
                            gaps: [
                                Exact(
                                    "",
                                ),
                                Exact(
                                    "",
                                ),
                            ],
                        },
                    ),
                },
            ),
        ],
        gaps: [
            Structural,
            Structural,
        ],
    },
    comments: [],
})";
  EXPECT_EQ(expanded_rendering(d), expected);

}

TEST(Projection, StringsRenderOnOneLine) {
  // Line breaks and tabs inside strings are escaped, so the compact form has no line break at all.
  DocumentProjection d = project("<pre>a\n\tb\"\\</pre>");
  std::string compact = compact_rendering(d);
  EXPECT_EQ(compact.find('\n'), std::string::npos);
  EXPECT_NE(compact.find(R"(Text("a\n\tb\"\\"))"), std::string::npos) << compact;
  std::string expanded = expanded_rendering(d);
  // In the expanded form the text string sits on its own line at its depth: nine levels of four
  // spaces, 36 in all.
  EXPECT_NE(expanded.find("Text(\n" + std::string(36, ' ') + R"("a\n\tb\"\\",)"), std::string::npos)
      << expanded;
}

TEST(Projection, FillDataRendering) {
  // A name alone, c, is recorded as the pair ("c", "c"), and "**r" becomes rest, while whole stays
  // None.
  DocumentProjection d = project("<n-c><n-fill name='x' data='{ a as b, c, **r }'></n-fill></n-c>");
  // attrs[0] is the name attribute; the data attribute is the second one.
  const AttrProjection& data = first_body(d).items[0].node.start_tag.attrs[1];
  EXPECT_EQ(compact_rendering(data.value),
            "FillData { whole: None, fields: [(\"a\", \"b\"), (\"c\", \"c\")], rest: Some(\"r\") }");
}

TEST(Projection, Refusals) {
  // The unclosed tag fails to parse, so the error is ParseFailed and not a projection mismatch.
  auto parse_failed = build_contract_projection("<div");
  ASSERT_FALSE(parse_failed.ok());
  EXPECT_EQ(parse_failed.error().kind, ProjectionError::Kind::ParseFailed);
  EXPECT_EQ(parse_failed.error().display().rfind(
                "Nuvra parse failed while building the formatter contract projection: Parse error: ", 0),
            0u);

  std::string src = "<p>a</p><p>b</p>";
  template_parser::Template t = parse_ok(src);
  // Both top-level elements are handed in with a body span of only 0..3, and the projection is
  // refused with a message naming byte 0 instead of being built.
  auto overlap = project_document(src, t.elements, 0, 3, BodyKind::TopLevelBody, std::nullopt, t.comments);
  ASSERT_FALSE(overlap.ok());
  EXPECT_EQ(overlap.error().display(), "body items overlap or are out of order at byte 0");

  // With no items to claim "ab", the one gap holds text that is not white space, so it is refused.
  auto gap = project_document("ab", {}, 0, 2, BodyKind::BlockBody, std::nullopt, {});
  ASSERT_FALSE(gap.ok());
  EXPECT_EQ(gap.error().display(), "unclaimed non-whitespace source in body gap 0..2");

  // The span ends after the first of é's two bytes, so it is refused before any gap is read.
  auto invalid = project_document("\xC3\xA9", {}, 0, 1, BodyKind::BlockBody, std::nullopt, {});
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error().display(), "invalid body span 0..1 for a 2-byte source");

  template_parser::Template tampered = parse_ok(src);
  // The source still holds "b" at bytes 11..12 ("<p>a</p><p>" is 11 bytes), so the changed token
  // content no longer matches its span and the tree is refused.
  tampered.elements[1].node().with_body().body->elements[0].text().token.content = "c";
  auto mismatch = project_document(src, tampered.elements, 0, 16, BodyKind::TopLevelBody, std::nullopt, tampered.comments);
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ(mismatch.error().display(), "text span 11..12 does not match its token content");

  // This error is built by hand; its display puts the two renderings on lines of their own after
  // the header.
  ProjectionError changed;
  changed.kind = ProjectionError::Kind::ProjectionChanged;
  changed.before = "A";
  changed.after = "B";
  EXPECT_EQ(changed.display(), "formatter contract projection changed\nbefore: A\nafter: B");
}

}  // namespace
}  // namespace nuvra::template_formatter

namespace nuvra::template_formatter {
namespace {

// Deep nesting (near the parser's bound) is projected and rendered without trouble, and
// comments deep inside are claimed by their own body only.
TEST(Projection, DeepNesting) {
  // Each level adds an n-if, a div and a comment inside the div, giving 250 comments at 250
  // depths.
  std::string src;
  for (int i = 0; i < 250; ++i) src += "<n-if cond=\"a\"><div>{# c #}";
  for (int i = 0; i < 250; ++i) src += "</div></n-if>";
  DocumentProjection d = project(src);
  ASSERT_EQ(d.body.items.size(), 1u);
  // Every comment appears once in the document's list, so no body claims a comment of a deeper
  // one.
  EXPECT_EQ(d.comments.size(), 250u);
  EXPECT_FALSE(compact_rendering(d).empty());
  const BodyProjection* body = &d.body;
  int comments = 0;
  // The walk descends through the last item of each body; only a div body starts with a comment,
  // since an n-if body starts with its div, so the count reaches 250 only when each comment sits
  // in its own div.
  while (!body->items.empty()) {
    const BodyItemProjection& last = body->items.back();
    if (body->items.front().kind == BodyItemProjection::Kind::TemplateComment) ++comments;
    if (last.kind != BodyItemProjection::Kind::Node) break;
    body = &*last.node.body;
  }
  EXPECT_EQ(comments, 250);
}

}  // namespace
}  // namespace nuvra::template_formatter
