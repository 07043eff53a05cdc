// Recording, ordering and validating source edits; start-tag item texts; syntax refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "template_formatter/source.h"
#include "template_parser/parser.h"

namespace nuvra::template_formatter {
namespace {

// Each case pushes one edit into an empty list and checks whether it was kept. A push that is
// dropped still returns ok. The source is 22 bytes long: byte 3 is "a", bytes 4..8 are "</p>", and
// the two-byte é sits at 14..16.
TEST(SourceEdit, PushDropsNoOpsAndProtectedEdits) {
  std::string src = "<p>a</p>\n<div>\xC3\xA9</div>";
  // Both lists protect only byte 3. They differ only in the third field, and that field decides
  // whether an insertion at the range's end offset 4 is kept: it is kept with 1 and dropped with
  // 0.
  std::vector<ProtectedRange> skip = {{3, 4, 1}};
  std::vector<ProtectedRange> off = {{3, 4, 0}};
  struct Case {
    const char* name;
    const std::vector<ProtectedRange>* ranges;
    uint32_t start, end;
    std::string text;
    // False means the push succeeds but leaves the edit list empty. This covers an edit that
    // changes nothing, one that touches protected bytes, and an insertion at a refused range edge.
    bool recorded;
  } cases[] = {
      {"same bytes", &skip, 3, 4, "a", false},
      {"replaces protected byte", &skip, 3, 4, "b", false},
      {"overlaps protected range", &off, 2, 5, "", false},
      {"insertion at range start", &skip, 3, 3, "x", false},
      {"insertion at range end, skip flag", &skip, 4, 4, "x", true},
      {"insertion at range end, off flag", &off, 4, 4, "x", false},
      {"borders range from outside", &off, 4, 8, "</p >", true},
      {"end at source length", &off, 21, 22, "", true},
  };
  // A fresh vector per case means the size check sees only this case's push.
  for (const Case& c : cases) {
    std::vector<SourceEdit> edits;
    auto r = push_source_edit(src, *c.ranges, edits, c.start, c.end, c.text);
    // ASSERT ends the whole test at the first case whose push is refused, so later cases are not
    // run.
    ASSERT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(edits.size(), c.recorded ? 1u : 0u) << c.name;
    if (c.recorded) {
      // SourceEdit is built as text, start, end, and a kept edit must come back unchanged.
      EXPECT_EQ(edits[0], (SourceEdit{c.text, c.start, c.end})) << c.name;
    }
  }
}

// In this 13-byte source, é occupies bytes 5..7. The spans start inside é, end inside é, run
// backwards (7..5), and end past the source (5..99). All four get the same Invariant error.
TEST(SourceEdit, PushRefusesSpansOffBoundaries) {
  std::string src = "<div>\xC3\xA9</div>";
  for (ByteRange bad : {ByteRange{6, 7}, ByteRange{5, 6}, ByteRange{7, 5}, ByteRange{5, 99}}) {
    std::vector<SourceEdit> edits;
    // With no protected ranges, only the boundary check can refuse the span.
    auto r = push_source_edit(src, {}, edits, bad.start, bad.end, "x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "formatter source span is not on UTF-8 boundaries");
    EXPECT_EQ(r.error().kind, FormatErrorKind::Invariant);
    // The error's range repeats the refused span exactly, including the reversed one.
    EXPECT_EQ(r.error().range, bad);
  }
}

// Ties on start are broken by end, so the insertion 4..4 comes before the replacement 4..6. Equal
// edits "a" and "b" keep their input order. The edit "z" at 0..9 comes first even though it spans
// the others.
TEST(SourceEdit, SortIsStableByStartThenEnd) {
  std::vector<SourceEdit> edits = {{"c", 4, 6}, {"a", 4, 4}, {"b", 4, 4}, {"z", 0, 9}};
  sort_source_edits(edits);
  std::vector<SourceEdit> expected = {{"z", 0, 9}, {"a", 4, 4}, {"b", 4, 4}, {"c", 4, 6}};
  EXPECT_EQ(edits, expected);
}

// The source is ten digits followed by é at bytes 10..12, so 12 is the source length.
TEST(SourceEdit, Validate) {
  std::string src = "0123456789\xC3\xA9";
  struct Case {
    const char* name;
    std::vector<SourceEdit> edits;
    std::vector<ProtectedRange> ranges;
    const char* error;  // null: accepted
    // Ignored when error is null; {} there is only a filler.
    FormatErrorKind kind;
  } cases[] = {
      {"empty", {}, {}, nullptr, {}},
      {"insertion before replacement", {{"", 4, 4}, {"", 4, 6}}, {}, nullptr, {}},
      {"meeting edits", {{"", 1, 4}, {"", 4, 6}, {"x", 6, 6}, {"y", 6, 6}}, {}, nullptr, {}},
      {"overlap", {{"", 4, 6}, {"", 5, 7}}, {}, "formatter produced overlapping source edits",
       FormatErrorKind::Verification},
      {"protected", {{"", 2, 3}, {"x", 8, 9}}, {{7, 9, 1}}, "formatter edit intersects a protected suppression range",
       FormatErrorKind::Verification},
      {"insertion at end of off range", {{"x", 9, 9}}, {{7, 9, 0}},
       "formatter edit intersects a protected suppression range", FormatErrorKind::Verification},
      {"insertion at end of skip range", {{"x", 9, 9}}, {{7, 9, 1}}, nullptr, {}},
      {"inside a character", {{"", 10, 11}}, {}, "formatter source span is not on UTF-8 boundaries",
       FormatErrorKind::Invariant},
      {"end of source", {{"", 10, 12}}, {}, nullptr, {}},
  };
  for (const Case& c : cases) {
    auto r = validate_source_edits(src, c.edits, c.ranges);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.ok()) << c.name;
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().message, c.error) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name;
  }
  // The table has no range column, so this line checks separately that the boundary error carries
  // the offending span 10..11.
  auto bad = validate_source_edits(src, std::vector<SourceEdit>{{"", 10, 11}}, {});
  EXPECT_EQ(bad.error().range, (ByteRange{10, 11}));
}

// Source byte map: two spaces at 2..4, " = " at 5..8, the space before ">" at 11..12, é at 13..15,
// and "</p>" ends the 19-byte source.
TEST(SourceEdit, Apply) {
  std::string src = "<p  a = 'x' >\xC3\xA9</p>";
  struct Case {
    const char* name;
    std::vector<SourceEdit> edits;
    std::string expected;  // or the refusal's message
    bool ok;
  } cases[] = {
      {"no edits", {}, src, true},
      {"tighten a tag", {{" ", 2, 4}, {"=", 5, 8}, {"", 11, 12}}, "<p a='x'>\xC3\xA9</p>", true},
      {"insertions at one point keep their order", {{"1", 0, 0}, {"2", 0, 0}, {"!", 19, 19}}, "12" + src + "!", true},
      {"replace to the end", {{"", 13, 19}}, "<p  a = 'x' >", true},
      {"overlap", {{"", 2, 6}, {"", 4, 5}}, "formatter edit does not fall on UTF-8 source boundaries", false},
      {"start inside a character", {{"", 14, 15}}, "formatter edit does not fall on UTF-8 source boundaries", false},
      {"end inside a character", {{"", 13, 14}}, "formatter edit cursor does not fall on a UTF-8 source boundary", false},
      {"end past the source", {{"", 13, 40}}, "formatter edit cursor does not fall on a UTF-8 source boundary", false},
  };
  for (const Case& c : cases) {
    auto r = apply_source_edits(src, c.edits);
    ASSERT_EQ(r.ok(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(*r, c.expected) << c.name;
    } else {
      EXPECT_EQ(r.error().message, c.expected) << c.name;
      EXPECT_EQ(r.error().kind, FormatErrorKind::Invariant) << c.name;
    }
  }
  // For a cursor refusal the range is the empty span at the edit's end (14..14), not the edit's
  // own span 13..14.
  auto cursor = apply_source_edits(src, std::vector<SourceEdit>{{"", 13, 14}});
  EXPECT_EQ(cursor.error().range, (ByteRange{14, 14}));
}

TEST(SourceEdit, TagPieceTexts) {
  //                 0         1         2         3
  //                 0123456789012345678901234567890123456
  std::string src = "<a href = \"x\" hidden {# c #} b='y'>";
  // For an attribute, the first span is the value, the second the whole attribute and the third
  // the key. For example, href is key 3..7, value 10..13 and whole 3..13. Verbatim and comment
  // pieces use only their first span.
  std::vector<TagPiece> items = {
      {TagPiece::Kind::Attribute, {10, 13}, {3, 13}, {3, 7}},
      {TagPiece::Kind::Verbatim, {14, 20}, {}, {}},
      {TagPiece::Kind::Comment, {21, 28}, {}, {}},
      {TagPiece::Kind::Attribute, {31, 34}, {29, 34}, {29, 30}},
  };
  // With no protected ranges, an attribute is rebuilt as key, "=", value, dropping the spaces
  // around "=". Verbatim and comment pieces are copied as they stand.
  auto texts = start_tag_item_texts(src, {}, items);
  ASSERT_TRUE(texts.ok());
  EXPECT_EQ(*texts, (std::vector<std::string>{"href=\"x\"", "hidden", "{# c #}", "b='y'"}));

  // Protected bytes between key and value keep the attribute as written.
  std::vector<ProtectedRange> protect = {{8, 9, 0}};
  // Byte 8 is the "=" of href, so the attribute comes back as bytes 3..13 of the source.
  auto kept = start_tag_item_texts(src, protect, items);
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ((*kept)[0], "href = \"x\"");

  // In this source é is bytes 6..8. The piece's value span 5..7 ends inside it, and that span
  // becomes the error's range.
  std::string wide = "<a k=\"\xC3\xA9\">";
  std::vector<TagPiece> bad = {{TagPiece::Kind::Attribute, {5, 7}, {3, 9}, {3, 4}}};
  auto refused = start_tag_item_texts(wide, {}, bad);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "formatter source span is not on UTF-8 boundaries");
  EXPECT_EQ(refused.error().range, (ByteRange{5, 7}));
}

TEST(SourceEdit, SyntaxErrorFromParseError) {
  // The unclosed "{{" makes the parse fail, and the parse error carries a position.
  auto parsed = template_parser::parse_template_core("<div>{{ x </div>", template_parser::TemplateLanguage::Unspecified, nullptr);
  ASSERT_FALSE(parsed.ok());
  FormatError positioned = syntax_error_from_parse_error(parsed.error());
  EXPECT_EQ(positioned.kind, FormatErrorKind::Syntax);
  ASSERT_TRUE(positioned.diagnostic.has_value());
  EXPECT_EQ(positioned.message, positioned.diagnostic->message);
  // rfind with position 0 can only match at the start, so this checks that the message begins with
  // the "Parse error: " prefix.
  EXPECT_EQ(positioned.message.rfind("Parse error: ", 0), 0u);
  ASSERT_TRUE(positioned.range.has_value());
  EXPECT_EQ(positioned.range->start, *positioned.diagnostic->start_index);
  EXPECT_EQ(positioned.range->end, *positioned.diagnostic->end_index);

  // A default-built parse error has no position. The result still gets a prefixed message and a
  // diagnostic, but no range.
  template_parser::TemplateParseError bare;
  bare.kind = template_parser::TemplateParseError::Kind::Value;
  bare.message = "no position";
  FormatError unpositioned = syntax_error_from_parse_error(bare);
  EXPECT_EQ(unpositioned.message, "Parse error: no position");
  EXPECT_FALSE(unpositioned.range.has_value());
  ASSERT_TRUE(unpositioned.diagnostic.has_value());
  // A Value-kind parse error yields this diagnostic code.
  EXPECT_EQ(unpositioned.diagnostic->code, "nuvra.parse.value");
}

}  // namespace
}  // namespace nuvra::template_formatter
