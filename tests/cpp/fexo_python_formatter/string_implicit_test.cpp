// Decisions about implicit concatenations: multi-line test, joinability and the joined
// quote, and the text of a joined piece.
#include <gtest/gtest.h>

#include <string>

#include "fexo_python_formatter/string/implicit.h"
#include "python_parser/python_parser.h"

namespace nuvra::fexo_python {
namespace {

using python_parser::StringFlags;

// Builds the context every decision here reads. source is the whole expression text, because part
// ranges are byte offsets into it. minor defaults to 10, below the 12 at which several Joinability
// rows change their answer.
StringContext context_for(std::string_view source, QuoteStyle preference, uint8_t minor = 10) {
  StringContext context;
  context.source = source;
  context.quote_preference = preference;
  context.target_minor = minor;
  return context;
}

// Every part and interpolation "has comments".
StringComments all_commented() {
  StringComments comments;
  // Both callbacks ignore their arguments, the void* included, and answer true. The empty
  // StringComments{} used elsewhere lets 'a' 'b' join, but this one keeps the parts apart.
  comments.part_has_leading_or_trailing = [](const void*, const python_parser::StringPart&) { return true; };
  comments.contains_comments = [](const void*, const python_parser::InterpolationElement&) { return true; };
  return comments;
}

// The kind belongs to the whole concatenation, so 'a' f'{x}' is FString although its first part is
// plain. The last check ties ranges to the source: 'a' 'b' 'c' is 11 bytes, so its third part must
// end at byte 11.
TEST(StringImplicit, ExpressionParts) {
  struct Case {
    const char* source;
    StringPartKind kind;
    size_t size;
  } cases[] = {
      {"'a'", StringPartKind::String, 1},
      {"'a' 'b' 'c'", StringPartKind::String, 3},
      {"b'a' b'b'", StringPartKind::Bytes, 2},
      {"'a' f'{x}'", StringPartKind::FString, 2},
      {"t'{x}' t'y'", StringPartKind::TString, 2},
  };
  for (const Case& c : cases) {
    auto parsed = python_parser::parse_python_expression(c.source);
    ASSERT_TRUE(parsed.ok()) << c.source;
    auto parts = string_expression_parts(parsed->expr());
    ASSERT_TRUE(parts.has_value()) << c.source;
    EXPECT_EQ(parts->kind, c.kind) << c.source;
    ASSERT_EQ(parts->size(), c.size) << c.source;
    EXPECT_EQ(parts->is_implicit_concatenation(), c.size > 1) << c.source;
    EXPECT_EQ((*parts)[c.size - 1].range.end, std::string_view(c.source).size()) << c.source;
  }
  // A non-string expression gives no parts at all, not an empty list.
  auto number = python_parser::parse_python_expression("1");
  ASSERT_TRUE(number.ok());
  EXPECT_FALSE(string_expression_parts(number->expr()).has_value());
}

// Multi-line means a line break inside a triple-quoted part ('''a and b on two lines yes, '''ab'''
// no) or inside an interpolation, even of a single-quoted f-string such as f'{x and =}' split
// across lines. With every interpolation commented, any f-string holding one counts, including an
// interpolation nested in a specification as in f'{x:{y}}', while 'a' 'b' stays false.
TEST(StringImplicit, MultilineStrings) {
  struct Case {
    const char* source;
    bool expected;
    bool expected_with_comments;
  } cases[] = {
      {"'a' 'b'", false, false},
      {"'''a\nb''' 'c'", true, true},
      {"'''ab''' 'c'", false, false},
      {"f'''a\nb{x}'''", true, true},
      {"f'a{x}'", false, true},
      {"f'{x\n=}'", true, true},
      {"f'''{x:a\nb}'''", true, true},
      {"f'{x:{y}}'", false, true},
      {"t'a' t'''{x}\n'''", true, true},
  };
  for (const Case& c : cases) {
    auto parsed = python_parser::parse_python_expression(c.source);
    ASSERT_TRUE(parsed.ok()) << c.source;
    auto parts = string_expression_parts(parsed->expr());
    ASSERT_TRUE(parts.has_value()) << c.source;
    StringContext context = context_for(c.source, QuoteStyle::Preserve);
    EXPECT_EQ(is_multiline_string(*parts, context, StringComments{}), c.expected) << c.source;
    // Comments count inside interpolations only.
    EXPECT_EQ(is_multiline_string(*parts, context, all_commented()), c.expected_with_comments) << c.source;
  }
}

// Expected: the joined literal's prefix and quote, or "-" when the parts stay apart.
TEST(StringImplicit, Joinability) {
  constexpr QuoteStyle Single = QuoteStyle::Single;
  constexpr QuoteStyle Double = QuoteStyle::Double;
  constexpr QuoteStyle Preserve = QuoteStyle::Preserve;
  // Quote counts cover every part. In 'a"b"' "c'" there are two double quotes and one single, so
  // Double still yields '. In 'a\'' "b'" there are two single quotes and no double, so " wins
  // although Single is preferred.
  struct Case {
    const char* source;
    QuoteStyle preference;
    uint8_t minor;
    const char* expected;
  } cases[] = {
      {"'a'", Double, 10, "-"},
      {"'a' 'b'", Double, 10, "\""},
      {"\"a\" \"b\"", Single, 10, "'"},
      {"'a' \"b\"", Preserve, 10, "'"},
      // Quotes of all parts count together.
      {"'a\"b\"' \"c'\"", Double, 10, "'"},
      {"'a\\'' \"b'\"", Single, 10, "\""},
      {"b'a' B'b'", Double, 10, "b\""},
      {"u'a' 'b'", Double, 10, "\""},
      {"r'a' 'b'", Double, 10, "-"},
      {"'a' '''b'''", Double, 10, "-"},
      {"'a' f'{x}'", Double, 10, "f\""},
      {"t'{x}' t'y'", Single, 10, "t'"},
      // Debug text holding the other quote pins an f-string's quote (before 3.12).
      {"f'{x[\"a\"]=}' 'b'", Double, 10, "f'"},
      {"f'{x[\"a\"]=}' 'b'", Double, 12, "f\""},
      {"f'{x[\"a\"]=}' f\"{y['b']=}\"", Double, 10, "-"},
      {"f'{x[\"a\"]=}' f'{y=}'", Double, 10, "f'"},
      {"t'{x=:\"^3}' t\"{y=:'^3}\"", Double, 12, "-"},
      // So does a debug specification holding it, for every target: copied as written.
      {"'a' f'{x=:\"^3}'", Double, 10, "f'"},
      {"'a' f'{x=:\"^3}'", Double, 12, "f'"},
      {"'a' f'{x:\"^3}'", Double, 10, "f'"},
      // A short octal escape must not run into a following digit.
      {"'\\1' '2'", Double, 10, "-"},
      {"'\\12' '3'", Double, 10, "-"},
      {"b'\\1' b'7'", Double, 10, "-"},
      {"'\\1' 'a'", Double, 10, "\""},
      {"'\\1' '8'", Double, 10, "\""},
      {"'\\123' '4'", Double, 10, "\""},
      {"'\\\\1' '2'", Double, 10, "\""},
      {"'1' '2'", Double, 10, "\""},
      {"f'\\1' f'2{x}'", Double, 10, "-"},
      {"f'{x}' '2'", Double, 10, "f\""},
  };
  // In the octal rows, joining '\1' and '2' would read as '\12', a different character, so they
  // stay apart. '8' is no octal digit, '\123' already has three digits and '\\1' is an escaped
  // backslash, so those join.
  for (const Case& c : cases) {
    auto parsed = python_parser::parse_python_expression(c.source);
    ASSERT_TRUE(parsed.ok()) << c.source;
    auto parts = string_expression_parts(parsed->expr());
    ASSERT_TRUE(parts.has_value()) << c.source;
    StringContext context = context_for(c.source, c.preference, c.minor);
    // The empty StringComments{} reports no comments, so only the parts and the context decide.
    std::optional<JoinedString> joined = check_concatenation_joinable(*parts, context, StringComments{});
    std::string got = "-";
    // The prefix comes back canonical: b'a' B'b' gives b" with a lower-case b, and u'a' 'b' gives
    // no prefix at all.
    if (joined) got = std::string(string_prefix_text(joined->flags)) + std::string(string_quote_text(joined->flags));
    EXPECT_EQ(got, c.expected) << c.source << " minor " << int(c.minor);
    if (joined) {
      // A join never yields raw, triple-quoted or u-prefixed flags, matching the rows where r or
      // ''' parts stay apart.
      EXPECT_FALSE(joined->flags.is_raw() || joined->flags.is_triple_quoted() || joined->flags.has_u_prefix());
    }
  }
}

// The same two plain parts join with no comments and stay apart once each part reports a leading
// or trailing comment.
TEST(StringImplicit, CommentsOnPartsPreventJoining) {
  const std::string source = "'a' 'b'";
  auto parsed = python_parser::parse_python_expression(source);
  ASSERT_TRUE(parsed.ok());
  auto parts = string_expression_parts(parsed->expr());
  StringContext context = context_for(source, QuoteStyle::Double);
  EXPECT_TRUE(check_concatenation_joinable(*parts, context, StringComments{}).has_value());
  EXPECT_FALSE(check_concatenation_joinable(*parts, context, all_commented()).has_value());
}

// merged is the flag set of the joined literal, and interpolated says the text already comes from
// an f-string part. Plain text joined into an F literal has its braces doubled, while f-string
// text keeps them. Text joined into a single-quoted literal escapes ' and drops the backslash
// before ".
TEST(StringImplicit, JoinedPartBody) {
  constexpr uint16_t F = StringFlags::PREFIX_F;
  constexpr uint16_t D = StringFlags::DOUBLE_QUOTE;
  struct Case {
    const char* text;
    uint16_t merged;
    bool interpolated, trim_start, trim_end;
    const char* expected;
  } cases[] = {
      {"a{b}", F, false, false, false, "a{{b}}"},
      {"a{{b}}", F, true, false, false, "a{{b}}"},
      {"a{b}", D, false, false, false, "a{b}"},
      {"it's", 0, false, false, false, "it\\'s"},
      {"\\\"x\\\"", 0, false, false, false, "\"x\""},
      {" \t a b \xe2\x80\x83", D, false, true, true, "a b"},
      {"  a  ", D, false, true, false, "a  "},
      {"  a  ", D, false, false, true, "  a"},
      {"a", D, false, true, true, "a"},
      {"   ", D, false, true, true, ""},
  };
  for (const Case& c : cases) {
    // Trimming strips leading and trailing whitespace, the trailing non-ASCII bytes of the first
    // trim row included. All-blank text trims to the empty string.
    const BodyText body = joined_part_body(c.text, StringFlags{c.merged}, c.interpolated, c.trim_start, c.trim_end);
    EXPECT_EQ(body.text(), c.expected) << c.text;
    // A body is owned exactly when the rewrite changed the text. Unchanged text stays a view of
    // the input, as in the D row for a{b}.
    EXPECT_EQ(body.is_owned(), std::string_view(c.text) != c.expected) << c.text;
  }
}

}  // namespace
}  // namespace nuvra::fexo_python
