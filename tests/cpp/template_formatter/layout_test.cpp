// Element-name classes, control keywords, script languages, fragment values, span checks,
// end-tag directives and the edge classes of body items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "template_formatter/comments.h"
#include "template_formatter/layout.h"
#include "template_formatter/source.h"
#include "template_formatter/suppression.h"
#include "test_util.h"

namespace nuvra::template_formatter {
namespace {

using testing::first_node;
using testing::parse_ok;

// HTML names compare without regard to case ("DIV", "Script", "PlainText" all classify), but the
// n- names match only in lower case: "N-IF" and "N-RAW" drop to InlineBody instead of their
// lower-case classes.
TEST(Layout, ElementLayoutClass) {
  struct Case {
    const char* name;
    BodyKind kind;
  } cases[] = {
      {"DIV", BodyKind::BlockBody},        {"div", BodyKind::BlockBody},        {"n-if", BodyKind::BlockBody},
      {"N-IF", BodyKind::InlineBody},      {"n-fill", BodyKind::BlockBody},     {"PRE", BodyKind::VerbatimBody},
      {"Script", BodyKind::VerbatimBody},  {"style", BodyKind::VerbatimBody},   {"textarea", BodyKind::VerbatimBody},
      {"n-raw", BodyKind::VerbatimBody},   {"N-RAW", BodyKind::InlineBody},     {"title", BodyKind::InlineBody},
      {"SELECT", BodyKind::BlockBody},     {"optgroup", BodyKind::BlockBody},   {"option", BodyKind::InlineBody},
      {"h6", BodyKind::BlockBody},         {"search", BodyKind::BlockBody},     {"span", BodyKind::InlineBody},
      {"xmp", BodyKind::VerbatimBody},     {"LISTING", BodyKind::VerbatimBody}, {"PlainText", BodyKind::VerbatimBody},
  };
  // Streaming the name into the failure message identifies which row of the table failed.
  for (const Case& c : cases) EXPECT_EQ(element_layout_class(c.name), c.kind) << c.name;
}

// Only the five lower-case chain keywords map to a ControlKeyword. n-fill is treated elsewhere as
// a control tag, yet it has no keyword here, and upper-case spellings get None.
TEST(Layout, MatchControlTag) {
  EXPECT_EQ(match_control_tag("n-if"), ControlKeyword::If);
  EXPECT_EQ(match_control_tag("n-elif"), ControlKeyword::Elif);
  EXPECT_EQ(match_control_tag("n-else"), ControlKeyword::Else);
  EXPECT_EQ(match_control_tag("n-for"), ControlKeyword::For);
  EXPECT_EQ(match_control_tag("n-empty"), ControlKeyword::Empty);
  EXPECT_EQ(match_control_tag("n-fill"), ControlKeyword::None);
  EXPECT_EQ(match_control_tag("N-IF"), ControlKeyword::None);
}

// The table pins how the type attribute is read. It is trimmed and compared without case, and an
// empty or valueless type falls back to the element's default. Any attribute keyed n-type, n-Type
// or n-bind makes the language Unsupported, while n-typed and data-type are ignored. A language
// attribute counts only when no type is present. It is read as "text/" plus its untrimmed value,
// so " javascript" is Unsupported. Style ignores language altogether.
TEST(Layout, ClassifyScriptLanguage) {
  using K = ScriptElementKind;
  using L = ScriptLanguage;
  struct Case {
    std::string source;
    ScriptLanguageResult expected;
  } cases[] = {
      {"<script></script>", {K::Script, L::JavaScript}},
      {"<SCRIPT type=\"  Text/JavaScript \"></SCRIPT>", {K::Script, L::JavaScript}},
      {"<script type=\"module\"></script>", {K::Script, L::JavaScript}},
      {"<script TYPE=\"text/livescript\"></script>", {K::Script, L::JavaScript}},
      {"<script type=\"text/babel\"></script>", {K::Script, L::Unsupported}},
      {"<script type=\"\"></script>", {K::Script, L::JavaScript}},
      {"<script type></script>", {K::Script, L::JavaScript}},
      {"<style></style>", {K::Style, L::Css}},
      {"<style type=\"TEXT/CSS\"></style>", {K::Style, L::Css}},
      {"<style type=\"text/less\"></style>", {K::Style, L::Unsupported}},
      {"<style type=\"text/javascript\"></style>", {K::Style, L::Unsupported}},
      {"<style type=\" \t\"></style>", {K::Style, L::Css}},
      // A type given when the page renders: a client-side template is no script to format.
      {"<script n-type=\"'text/x-template'\"></script>", {K::Script, L::Unsupported}},
      {"<script n-Type=\"'module'\"></script>", {K::Script, L::Unsupported}},
      {"<style n-type=\"kind\"></style>", {K::Style, L::Unsupported}},
      {"<script n-bind=\"attrs\"></script>", {K::Script, L::Unsupported}},
      {"<script n-typed=\"x\" data-type=\"y\"></script>", {K::Script, L::JavaScript}},
      // Without a type, a script's type is "text/" + its language, untrimmed.
      {"<script language=\"vbscript\"></script>", {K::Script, L::Unsupported}},
      {"<script LANGUAGE=\"JavaScript1.5\"></script>", {K::Script, L::JavaScript}},
      {"<script language=\"\"></script>", {K::Script, L::JavaScript}},
      {"<script language></script>", {K::Script, L::JavaScript}},
      {"<script language=\" javascript\"></script>", {K::Script, L::Unsupported}},
      {"<script language=\"module\"></script>", {K::Script, L::Unsupported}},
      {"<script n-language=\"'javascript'\"></script>", {K::Script, L::Unsupported}},
      {"<script type=\"\" language=\"vbscript\"></script>", {K::Script, L::JavaScript}},
      {"<script type=\"text/x-other\" language=\"javascript\"></script>", {K::Script, L::Unsupported}},
      {"<style language=\"vbscript\"></style>", {K::Style, L::Css}},
  };
  for (const Case& c : cases) {
    // Each source is parsed so the start tag and its attributes come from the real parser rather
    // than being built by hand.
    template_parser::Template t = parse_ok(c.source);
    const template_parser::HtmlStartTag& tag = first_node(t).start_tag();
    EXPECT_EQ(classify_script_language(tag.name.content, tag.attrs), c.expected) << c.source;
  }
  // An element that is neither script nor style is classed Other, and only the element field is
  // checked for it.
  EXPECT_EQ(classify_script_language("div", {}).element, K::Other);

  // A dynamic type attribute makes the body's language unknowable.
  template_parser::HtmlAttr dynamic;
  // The parser cannot produce an Expression-kind attribute from these sources, so this one is
  // assembled directly to reach the dynamic-type branch.
  dynamic.key.content = "type";
  dynamic.kind = template_parser::HtmlAttrKind::Expression;
  dynamic.inner_value = template_parser::Token{"kind", 0, 4, {}};
  std::vector<template_parser::HtmlAttr> attrs = {dynamic};
  EXPECT_EQ(classify_script_language("script", attrs), (ScriptLanguageResult{K::Script, L::Unsupported}));

  // Two type attributes (the parser refuses them, a tree built by hand need not).
  template_parser::HtmlAttr module;
  // The key "Type" is mixed case. The single-attribute check below yields JavaScript, which shows
  // the key match ignores case and that the duplicate alone turns the result Unsupported.
  module.key.content = "Type";
  module.inner_value = template_parser::Token{"module", 0, 6, {}};
  std::vector<template_parser::HtmlAttr> twice = {module, module};
  EXPECT_EQ(classify_script_language("script", twice), (ScriptLanguageResult{K::Script, L::Unsupported}));
  EXPECT_EQ(classify_script_language("script", std::span(twice).first(1)),
            (ScriptLanguageResult{K::Script, L::JavaScript}));
}

TEST(Layout, SplitFragmentValue) {
  struct Case {
    std::string value, body;
    uint32_t offset;
    bool fragment;
  } cases[] = {
      {"<></>", "", 2, true},
      {" \n<><b>x</b></>\t", "<b>x</b>", 4, true},
      {"<>", "<>", 0, false},
      {"<>x</", "<>x</", 0, false},
      {"<b>x</b>", "<b>x</b>", 0, false},
      // The parser's trim: Unicode White_Space, vertical tab included.
      {"\v<></>", "", 3, true},
      {"\u00a0<>x</>\u3000", "x", 4, true},
      {"\u200b<>x</>", "\u200b<>x</>", 0, false},  // a zero-width space is not White_Space
  };
  for (const Case& c : cases) {
    FragmentValue f = split_fragment_value(c.value);
    EXPECT_EQ(f.body, c.body) << c.value;
    EXPECT_EQ(f.offset, c.offset) << c.value;
    EXPECT_EQ(f.is_fragment, c.fragment) << c.value;
  }
}

TEST(Layout, ErrorBuilders) {
  // The verbatim error keeps the given range and is an Invariant. The nested-template error wraps
  // the parser message behind a fixed prefix, is a Verification error and carries no range.
  FormatError verbatim = verbatim_body_error({3, 9});
  EXPECT_EQ(verbatim.message, "verbatim body is not valid UTF-8 source");
  EXPECT_EQ(verbatim.kind, FormatErrorKind::Invariant);
  EXPECT_EQ(verbatim.range, (ByteRange{3, 9}));
  template_parser::TemplateParseError parse_error;
  parse_error.message = "bad";
  FormatError nested = nested_template_error(parse_error);
  EXPECT_EQ(nested.message, "nested template parsed in the outer document but not in the formatter: Parse error: bad");
  EXPECT_EQ(nested.kind, FormatErrorKind::Verification);
  EXPECT_FALSE(nested.range.has_value());
}

TEST(SpanCheck, TokenMustHoldItsTextInTemplateAndDocument) {
  // The nested template starts at byte 8 of doc, right after `<a x="<>`, hence base 8. The good
  // token's bytes 3..5 are the two-byte é in nested and bytes 11..13 in doc, so it matches in
  // both.
  std::string doc = "<a x=\"<><b>\xC3\xA9</b></>\">";
  std::string nested = "<b>\xC3\xA9</b>";
  uint32_t base = 8;
  template_parser::Token good{"\xC3\xA9", 3, 5, {}};
  EXPECT_TRUE(check_span_matches_token(doc, nested, good, base, "text").ok());
  struct Case {
    const char* name;
    template_parser::Token token;
    uint32_t base;
  } cases[] = {
      {"reversed", {"", 5, 3, {}}, base},
      {"inside a character", {"\xA9", 4, 5, {}}, base},
      {"other bytes", {"b>", 3, 5, {}}, base},
      {"length differs", {"\xC3\xA9<", 3, 5, {}}, base},
      {"wrong base", good, base + 1},
  };
  // Each bad token fails in its own way. Reversed has start after end, 4..5 begins mid-character,
  // "b>" is not the bytes at 3..5, the text is longer than its span, and base 9 moves the document
  // slice. Whatever the fault, the reported range is base plus the token's own start and end, and
  // the label passed in begins the message.
  for (const Case& c : cases) {
    auto r = check_span_matches_token(doc, nested, c.token, c.base, "attribute inner value");
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().message, "attribute inner value span does not match its source content") << c.name;
    EXPECT_EQ(r.error().kind, FormatErrorKind::Invariant);
    EXPECT_EQ(r.error().range, (ByteRange{c.base + c.token.start_index, c.base + c.token.end_index})) << c.name;
  }
}

// In src, items 3..8 (b="1"), 9..16 (the comment) and 17..18 (d) are separated only by a space, a
// space, a newline and, before the delimiter at 19, another space. That makes the "valid" row
// pass.
TEST(SpanCheck, TagPieces) {
  //                0         1
  //                01234 5678901234 5 6789
  std::string src = "<a b=\"1\" {# c #}\nd >";
  // Test pieces are all Verbatim and carry only a byte range.
  auto item = [](uint32_t s, uint32_t e) { return TagPiece{TagPiece::Kind::Verbatim, {s, e}, {}, {}}; };
  ByteRange tag{0, 20}, name{1, 2}, delim{19, 20};
  struct Case {
    const char* label;
    std::string source;
    ByteRange tag, name, delimiter;
    std::vector<TagPiece> items;
    const char* error;
    ByteRange range;
  } cases[] = {
      {"valid", src, tag, name, delim, {item(3, 8), item(9, 16), item(17, 18)}, nullptr, {}},
      {"name outside", src, tag, {1, 21}, delim, {}, "start tag child span lies outside its tag", tag},
      {"delimiter outside", src, tag, name, {19, 21}, {}, "start tag child span lies outside its tag", tag},
      {"out of order", src, tag, name, delim, {item(3, 8), item(9, 16), item(3, 8)}, "start tag items overlap or are out of order",
       {3, 8}},
      {"past delimiter", src, tag, name, delim, {item(17, 20)}, "start tag items overlap or are out of order", {17, 20}},
      {"gap text", src, tag, name, delim, {item(9, 16)}, "start tag item gap contains non-whitespace source", {2, 9}},
      {"delimiter gap text", src, tag, name, delim, {item(3, 8)},
       "start tag delimiter gap contains non-whitespace source", {8, 19}},
      {"vertical tab", "<a b\vc>", {0, 7}, name, {6, 7}, {item(3, 4), item(5, 6)},
       "start tag item gap contains non-whitespace source", {4, 5}},
  };
  // The rows show which range each error blames. A child outside the tag blames the whole tag, and
  // an overlapping or out-of-order item blames that item. A gap with text blames the gap, so 2..9
  // holds b="1" and 8..19 holds the comment and d. The lone \v gap at 4..5 is rejected, so unlike
  // the fragment trim, a vertical tab does not count as gap whitespace.
  for (const Case& c : cases) {
    auto r = check_start_tag_items(c.source, c.tag, c.name, c.delimiter, c.items);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.ok()) << c.label;
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.label;
    EXPECT_EQ(r.error().message, c.error) << c.label;
    EXPECT_EQ(r.error().range, c.range) << c.label;
    EXPECT_EQ(r.error().kind, FormatErrorKind::Invariant);
  }
}

// The end tag belongs to the first top-level node, which must have a body.
const template_parser::HtmlEndTag& first_end_tag(const template_parser::Template& t) { return first_node(t).with_body().end_tag; }

TEST(EndTag, ProtectsItsBytesOnlyWhileFormattingIsOff) {
  // The end tag starts at byte 5, so its two spaces sit at 10..12. With base 100 they become
  // 110..112, and they are protected only when the third argument is false, that is while
  // formatting is off.
  template_parser::Template t = parse_ok("<div></div  >");
  std::vector<ProtectedRange> ranges;
  ASSERT_TRUE(protect_end_tag(first_end_tag(t), 100, true, ranges).ok());
  EXPECT_TRUE(ranges.empty());
  ASSERT_TRUE(protect_end_tag(first_end_tag(t), 100, false, ranges).ok());
  EXPECT_EQ(ranges, (std::vector<ProtectedRange>{{110, 112, 0}}));
}

TEST(EndTag, DirectivesSwitchTheStateInsideTheTag) {
  //                        0         1         2         3
  //                        0123456789012345678901234567890123456789
  template_parser::Template t = parse_ok("<div></div {# note #} {# fmt: on #} {# x #}>");
  std::vector<ProtectedRange> ranges;
  // Starting off, the space at 10, the note at 11..21 and the space at 21 are protected. The fmt:
  // on comment at 22..35 re-enables formatting, so nothing after it is added.
  ASSERT_TRUE(protect_end_tag(first_end_tag(t), 0, false, ranges).ok());
  // Off: the gap before the note and the note itself; the directive turns formatting on.
  EXPECT_EQ(ranges, (std::vector<ProtectedRange>{{10, 11, 0}, {11, 21, 0}, {21, 22, 0}}));

  // Starting on, the same fmt: on has nothing to close, and the error range is the directive's own
  // span, 22..35.
  auto on_while_on = protect_end_tag(first_end_tag(t), 0, true, ranges);
  ASSERT_FALSE(on_while_on.ok());
  EXPECT_EQ(on_while_on.error().kind, FormatErrorKind::Suppression);
  EXPECT_EQ(on_while_on.error().message, "'fmt: on' has no matching or inherited 'fmt: off' in this formatter scope");
  EXPECT_EQ(on_while_on.error().range, (ByteRange{22, 35}));

  // The fmt: off comment spans 11..25 and '>' follows at 25. Starting on, it switches formatting
  // off for the empty range 25..25. Starting already off, a second off is refused.
  template_parser::Template off = parse_ok("<div></div {# fmt: off #}>");
  ranges.clear();
  ASSERT_TRUE(protect_end_tag(first_end_tag(off), 0, true, ranges).ok());
  EXPECT_EQ(ranges, (std::vector<ProtectedRange>{{25, 25, 0}}));  // only the bytes after the directive
  auto nested_off = protect_end_tag(first_end_tag(off), 0, false, ranges);
  ASSERT_FALSE(nested_off.ok());
  EXPECT_EQ(nested_off.error().message, "nested 'fmt: off' directives are not allowed in an inherited disabled scope");

  template_parser::Template skip = parse_ok("<div></div {# fmt: skip #}>");
  // The skip comment spans 11..26 in the source. The reported 15..30 shows the base of 4 is added
  // to error ranges too.
  auto refused = protect_end_tag(first_end_tag(skip), 4, true, ranges);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "'fmt: skip' inside an end tag has no formatting target");
  EXPECT_EQ(refused.error().kind, FormatErrorKind::Suppression);
  EXPECT_EQ(format_error_code(refused.error().kind), "nuvra.format.suppression");
  EXPECT_EQ(refused.error().range, (ByteRange{15, 30}));
}

TEST(EndTag, CommentsAreAssociatedWithTheTag) {
  std::string src = "<div></div {# a #}>";
  // The comment map starts with the comment unassociated. Association with base 0 marks it
  // InEndTag, with the whole end tag 5..19 and the tag name's bytes 7..10.
  template_parser::Template t = parse_ok(src);
  auto map = build_comment_map(src, t.comments);
  ASSERT_TRUE(map.ok());
  ASSERT_EQ(map->size(), 1u);
  EXPECT_FALSE(map->begin()->second.associated);
  ASSERT_TRUE(associate_end_tag_comments(*map, first_end_tag(t), 0).ok());
  const PlanComment& c = map->begin()->second;
  EXPECT_TRUE(c.associated);
  EXPECT_EQ(c.association, (CommentAssociation{CommentPlacement::InEndTag, {5, 19}, ByteRange{7, 10}}));

  // The same tag seen at another base is not in the inventory.
  auto missing = associate_end_tag_comments(*map, first_end_tag(t), 1);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "formatter comment association did not match the parser inventory");
  EXPECT_EQ(missing.error().kind, FormatErrorKind::Verification);
}

// Edge classes as one letter each: B block, I inline, _ blank.
std::string classes_of(std::string_view source, std::optional<std::string_view> parent = std::nullopt) {
  // Top-level items are laid out under the optional parent name. Each item contributes its leading
  // then trailing letter, and items are separated by a space.
  template_parser::Template t = parse_ok(source);
  std::string out;
  for (const ItemClass& c : layout_node(t.elements, parent)) {
    auto letter = [](LayoutClass k) { return k == LayoutClass::Block ? 'B' : k == LayoutClass::Inline ? 'I' : '_'; };
    if (!out.empty()) out += ' ';
    out += letter(c.leading);
    out += letter(c.trailing);
  }
  return out;
}

// Whitespace-only text and HTML comments come out as blank-then-Block, while non-blank text is
// inline. A doctype is block at top level but inline under div. An option is block only under a
// select parent, matched without case. A control chain is block only when it ends in an n-else or
// n-empty and every body is block. A lone n-if, an n-else with text, and an element carrying both
// n-if and n-for all leave their items inline.
TEST(LayoutNode, EdgeClasses) {
  struct Case {
    std::string source;
    std::optional<std::string_view> parent;
    std::string expected;
  } cases[] = {
      {"{{ x }}", std::nullopt, "II"},
      {"<p>a</p>\n  <span>b</span>", std::nullopt, "BB _B II"},
      {"<!-- c --> <!doctype html>", std::nullopt, "_B _B BB"},
      {"<!doctype html>", std::string_view("div"), "II"},
      {"<!-- a --> b <!-- c -->", std::nullopt, "_B II _B"},
      {"word", std::nullopt, "II"},
      {"<option>a</option>", std::string_view("select"), "BB"},
      {"<option>a</option>", std::string_view("SELECT"), "BB"},
      {"<optgroup></optgroup>", std::string_view("optgroup"), "II"},
      {"<option>a</option>", std::nullopt, "II"},
      // Control tags take their edges from their bodies; an n-if without n-else is inline.
      {"<n-if cond=\"x\"><p>a</p></n-if>", std::nullopt, "II"},
      {"<n-if cond=\"x\"><p>a</p></n-if><n-else><div>b</div></n-else>", std::nullopt, "BB BB"},
      {"<n-if cond=\"x\"><p>a</p></n-if>\n<n-else>text</n-else>", std::nullopt, "II _B II"},
      {"<n-for each=\"x in xs\"><p>a</p></n-for><n-empty><p>b</p></n-empty>", std::nullopt, "BB BB"},
      {"<n-if cond=\"x\"> </n-if>", std::nullopt, "II"},
      // Control attributes form chains too.
      {"<p n-if=\"a\">x</p>\n<p n-elif=\"b\">y</p>\n<p n-else>z</p>", std::nullopt, "BB _B BB _B BB"},
      {"<p n-if=\"a\">x</p>\n<p n-elif=\"b\">y</p>", std::nullopt, "II _B II"},
      {"<p n-for=\"x in xs\">x</p><p>y</p>", std::nullopt, "II BB"},
      {"<p n-if=\"a\" n-for=\"x in xs\">x</p><p n-else>z</p>", std::nullopt, "II II"},
  };
  for (const Case& c : cases) EXPECT_EQ(classes_of(c.source, c.parent), c.expected) << c.source;
}

TEST(LayoutNode, FillTakesItsEdgesFromItsBody) {
  // The n-c element wraps two n-fill children, the first with a block body and the second with
  // text.
  template_parser::Template t = parse_ok("<n-c><n-fill name='a'><p>x</p></n-fill><n-fill name='b'>y</n-fill></n-c>");
  const template_parser::Template& body = *first_node(t).with_body().body;
  // The fills are laid out as children of "n-c". Each counts as a control tag with keyword None,
  // and it takes its edges from its body, so `<p>` gives Block and "y" gives Inline.
  std::vector<ItemClass> classes = layout_node(body.elements, "n-c");
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_TRUE(classes[0].is_control_tag);
  EXPECT_EQ(classes[0].control, ControlKeyword::None);
  EXPECT_EQ(classes[0].leading, LayoutClass::Block);
  EXPECT_EQ(classes[0].trailing, LayoutClass::Block);
  EXPECT_EQ(classes[1].leading, LayoutClass::Inline);
}

}  // namespace
}  // namespace nuvra::template_formatter
