// The formatting engine end to end, with an expression formatter that finds every Python
// expression already canonical: input -> output tables, each output a fixed point, and
// the refusals with their kinds, messages and ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "template_formatter/engine.h"
#include "test_util.h"
#include "util/unicode.h"

namespace nuvra::template_formatter {
namespace {

// A named input with its expected output; the name goes into SCOPED_TRACE so a failing row can be
// identified.
struct Case {
  const char* name;
  std::string input;
  std::string output;
};

std::string repeat(char c, size_t n) { return std::string(n, c); }

// A top-level start tag with three attributes whose one-line form is `width` characters.
std::string three_attribute_tag(size_t width) {
  // "<div" + 3 * (" k=\"" + value + "\"") + ">": 20 characters besides the values.
  std::string v = repeat('v', 26);
  // Lengths add up as 20 + 26 + 26 + (width - 72), so width 101 gives 29 w's. width must be at
  // least 72, or the unsigned subtraction wraps.
  return "<div a=\"" + v + "\" b=\"" + v + "\" c=\"" + repeat('w', width - 20 - 52) + "\">t</div>";
}

// Built once and shared by every test. It leaves each Python expression as it is, so any change in
// the output comes from the engine itself.
const ExpressionFormatter kIdentity = identity_expression_formatter();

// Checks the expected output, then formats that output again and requires it unchanged, so every
// table row also asserts idempotence.
void expect_formats(const Case& c) {
  SCOPED_TRACE(c.name);
  auto out = format_template_source(c.input, kIdentity);
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_EQ(*out, c.output);
  auto again = format_template_source(*out, kIdentity);
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(*again, *out) << "not a fixed point";
}

// Block bodies break at both edges and indent by two, inline bodies keep their spacing, and raw,
// script and preserve bodies pass through untouched. The first line ending in the source decides
// the kind of every line break the formatter inserts.
TEST(FormatTemplateSource, BodiesAndGaps) {
  const Case cases[] = {
      {"empty source", "", ""},
      {"canonical text unchanged", "<div>\n  <p>a</p>\n</div>\n", "<div>\n  <p>a</p>\n</div>\n"},
      {"block body breaks even empty edges", "<div><p>a</p></div>", "<div>\n  <p>a</p>\n</div>"},
      {"top-level neighbours break, edges do not", "<p>a</p><p>b</p>", "<p>a</p>\n<p>b</p>"},
      {"top-level children stand at column 0; edges keep only their line endings", " \t<p>a</p>  <p>b</p>\n  ",
       "<p>a</p>\n<p>b</p>\n"},
      {"inline body keeps its space", "<span><b>x</b> <i>y</i></span>", "<span><b>x</b> <i>y</i></span>"},
      {"preserve body untouched", "<pre>\n  a\n</pre>", "<pre>\n  a\n</pre>"},
      {"script body untouched", "<script>\n    let a  =  1;\n</script>", "<script>\n    let a  =  1;\n</script>"},
      {"nested block bodies indent by two", "<ul><li><div>a</div></li></ul>",
       "<ul>\n  <li>\n    <div>a</div>\n  </li>\n</ul>"},
      {"first CR LF decides every inserted break", "<div>\r\n<p>a</p></div>\n<p>b</p>",
       "<div>\r\n  <p>a</p>\r\n</div>\r\n<p>b</p>"},
      {"no line ending gives LF", "<ul><li>a</li></ul>", "<ul>\n  <li>a</li>\n</ul>"},
      {"doctype is a top-level block", "<!DOCTYPE html><html><body></body></html>",
       "<!DOCTYPE html>\n<html>\n  <body></body>\n</html>"},
      {"comment-only body gets no break", "<div>{# c #}</div>", "<div>{# c #}</div>"},
      {"trailing comment moves to its own line", "<p>a</p> {# c #}\n<p>b</p>", "<p>a</p>\n{# c #}\n<p>b</p>"},
      {"leading comment before a block", "<div>{# c #}\n<p>a</p></div>", "<div>\n  {# c #}\n  <p>a</p>\n</div>"},
      {"markup comment is kept", "<div><!-- m --><p>a</p></div>", "<div>\n  <!-- m -->\n  <p>a</p>\n</div>"},
      {"n-if with inline body stays inline", "<div><n-if cond=\"x\">a</n-if></div>",
       "<div><n-if cond=\"x\">a</n-if></div>"},
      {"n-if attribute without else is inline", "<div><p n-if=\"x\">a</p></div>", "<div><p n-if=\"x\">a</p></div>"},
      {"n-if attribute with else and block content", "<div><p n-if=\"x\">a</p><p n-else>b</p></div>",
       "<div>\n  <p n-if=\"x\">a</p>\n  <p n-else>b</p>\n</div>"},
      {"n-if chain with block bodies", "<n-if cond=\"x\"><p>a</p></n-if><n-else><p>b</p></n-else>",
       "<n-if cond=\"x\">\n  <p>a</p>\n</n-if>\n<n-else>\n  <p>b</p>\n</n-else>"},
  };
  // Each row runs through expect_formats, so each expected output is also checked as a fixed
  // point.
  for (const Case& c : cases) expect_formats(c);
}

// A body whose gaps keep their text still moves with its element: each line it already
// has begins at the indent of the element it begins in, + 2, or at that element's indent
// when it begins with the end tag. Only spaces and tabs next to line endings change.
TEST(FormatTemplateSource, KeptBodiesFollowTheirElement) {
  // Here the gaps already hold line breaks, so the engine re-indents the existing lines instead of
  // choosing where breaks go.
  const Case cases[] = {
      {"gaps of a body with inline items", "<div>\n<div>\n<p>a</p>\n<b>x</b>\n</div>\n</div>",
       "<div>\n  <div>\n    <p>a</p>\n    <b>x</b>\n  </div>\n</div>"},
      {"tabs become spaces, CR LF stays", "<div>\r\n\t<span>\r\n\t\t<b>x</b>\r\n\t</span>\r\n</div>",
       "<div>\r\n  <span>\r\n    <b>x</b>\r\n  </span>\r\n</div>"},
      {"text lines; trailing and blank-line white space goes", "<ul>\n<li>one  \n   \n\t two\n</li>\n</ul>",
       "<ul>\n  <li>one\n\n    two\n  </li>\n</ul>"},
      {"an element in the middle of a line has that line's indent",
       "<div>\n<span>a\n    b</span> <em>x\n  y</em>\n</div>",
       "<div>\n  <span>a\n    b</span> <em>x\n      y</em>\n</div>"},
      {"a form feed opens its line", "<p>\n<b>a</b>\n\f b\n</p>", "<p>\n  <b>a</b>\n  \f b\n</p>"},
      {"the top level keeps its lines", "<b>a</b>\n    <i>b</i>\n", "<b>a</b>\n    <i>b</i>\n"},
      {"a script or style end tag on a line of its own follows its start tag, the rest of the body stays",
       "<div>\n<b>a</b>\n    <script>\n  f(`\n    x`)\n\t </script>\n<style>\n p{}</style>\n</div>",
       "<div>\n  <b>a</b>\n  <script>\n  f(`\n    x`)\n  </script>\n  <style>\n p{}</style>\n</div>"},
      {"raw bodies, comments and attribute values keep their lines",
       "<p>\n <b>a</b>\n<pre>\n   x\n <i>y\n   z</i></pre>\n   <!-- c\n   d -->\n   {# e\n   f #}\n"
       "   <i n-x=\"<>a\n   <b>b</b></>\">t</i>\n</p>",
       "<p>\n  <b>a</b>\n  <pre>\n   x\n <i>y\n   z</i></pre>\n  <!-- c\n   d -->\n  {# e\n   f #}\n"
       "  <i\n    n-x=\"<>a\n   <b>b</b></>\"\n  >t</i>\n</p>"},
      {"protected ranges keep their lines (a skipped element moves whole)",
       "<p>\n <b>a</b>\n{# fmt: off #}\n      <b>b</b>\n{# fmt: on #}\n{# fmt: skip #}\n <i>c\n   d</i>\n</p>",
       "<p>\n  <b>a</b>\n  {# fmt: off #}\n      <b>b</b>\n{# fmt: on #}\n  {# fmt: skip #}\n  <i>c\n   d</i>\n</p>"},
  };
  // Each row runs through expect_formats, so each expected output is also checked as a fixed
  // point.
  for (const Case& c : cases) expect_formats(c);
}

// With the identity formatter only the wrapping of each expression changes: braces get single
// spaces, and attribute values and n-for clauses lose their outer white space. A value that spans
// lines gets the block form, with the value one level in and the closing braces at the token's own
// indent.
TEST(FormatTemplateSource, Expressions) {
  const Case cases[] = {
      {"spaces inside braces", "<p>{{a + b}}</p>", "<p>{{ a + b }}</p>"},
      {"top-level expression", "{{  f(a, b)  }}", "{{ f(a, b) }}"},
      {"multi-line token keeps the block form", "<div>\n  {{\n      a\n  }}\n</div>",
       "<div>\n  {{\n    a\n  }}\n</div>"},
      {"multi-line value keeps its lines", "{{ (a,\n        b) }}", "{{\n  (a,\n  b)\n}}"},
      {"multi-line value at a body start takes the parent's column", "<div>\n  <p>{{ f(\n    a) }}</p>\n</div>",
       "<div>\n  <p>{{\n    f(\n    a)\n  }}</p>\n</div>"},
      {"expression beside a block is inline", "<div><p>a</p>{{ x }}</div>", "<div><p>a</p>{{ x }}</div>"},
      {"n-for clause trimmed; a loop without n-empty is inline",
       "<ul><li n-for=\"  x in items \">{{ x }}</li></ul>", "<ul><li n-for=\"x in items\">{{ x }}</li></ul>"},
      {"each clause of an n-for tag", "<n-for each=\" s in ss \">{{ s }}</n-for>",
       "<n-for each=\"s in ss\">{{ s }}</n-for>"},
      {"expression attribute trimmed", "<p n-if=\" x \">a</p>", "<p n-if=\"x\">a</p>"},
      {"key attribute trimmed", "<p #n-key=\" k \">a</p>", "<p #n-key=\"k\">a</p>"},
      {"fill data pattern canonical", "<n-Card><n-fill name='a' data='{ a as a, b as c, **r }'>x</n-fill></n-Card>",
       "<n-Card><n-fill name='a' data='{a, b as c, **r}'>x</n-fill></n-Card>"},
  };
  for (const Case& c : cases) expect_formats(c);
}

// The width limit is 100 columns: three_attribute_tag(100) stays on one line and 101 wraps.
TEST(FormatTemplateSource, StartTags) {
  const std::string wide = three_attribute_tag(101);
  const std::string fits = three_attribute_tag(100);
  std::string wide_wrapped = wide;
  {
    // Each attribute on its own line at column 2, the delimiter at column 0.
    size_t b = wide_wrapped.find(" b=");
    size_t c = wide_wrapped.find(" c=");
    // ">t" marks the end of the start tag, so the last piece, ">t</div>", starts at column 0.
    size_t close = wide_wrapped.find(">t");
    wide_wrapped = "<div\n  " + wide.substr(5, b - 5) + "\n  " + wide.substr(b + 1, c - b - 1) + "\n  " +
                   wide.substr(c + 1, close - c - 1) + "\n" + wide.substr(close);
  }
  // The 47 v's plus a, = and two quotes make 51 characters. With two attributes, one over 50
  // forces the wrapped form, while a lone 51-character attribute still fits.
  const std::string long_value = repeat('v', 47);  // a="..." is 51 characters
  // An unquoted value keeps its space before />, because dropping the space would run "/" into the
  // value.
  const Case cases[] = {
      {"spaces around = and before >", "<div  class = \"a\"  >x</div>", "<div class=\"a\">x</div>"},
      {"space before /> of a bare tag goes", "<br />", "<br/>"},
      {"space before /> after a quoted value goes", "<img src=\"x\" />", "<img src=\"x\"/>"},
      {"space before /> after an unquoted value stays", "<img src=x />", "<img src=x />"},
      {"unquoted value gets its space back", "<img src=x\n  alt=y />", "<img src=x alt=y />"},
      {"101 columns wrap", wide, wide_wrapped},
      {"100 columns fit", fits, fits},
      {"two attributes, one over 50 characters", "<p a=\"" + long_value + "\" b=\"c\">x</p>",
       "<p\n  a=\"" + long_value + "\"\n  b=\"c\"\n>x</p>"},
      {"a single long attribute fits", "<p a=\"" + long_value + "\">x</p>", "<p a=\"" + long_value + "\">x</p>"},
      {"a multi-line value forces the wrapped form", "<p a=\"x\n y\" b=\"c\">x</p>",
       "<p\n  a=\"x\n y\"\n  b=\"c\"\n>x</p>"},
      {"wrapped inside an indented body", "<div><p a=\"" + long_value + "\" b=\"c\">x</p></div>",
       "<div>\n  <p\n    a=\"" + long_value + "\"\n    b=\"c\"\n  >x</p>\n</div>"},
      {"tag comments stay in order", "<div a=\"1\"   {# c #}  b=\"2\">x</div>", "<div a=\"1\" {# c #} b=\"2\">x</div>"},
      {"nested template in an attribute", "<c-x n-body=\"<><p>a</p><p>b</p></>\"></c-x>",
       "<c-x\n  n-body=\"<><p>a</p>\n    <p>b</p></>\"\n></c-x>"},
      // Measured from where it stands, wrapped from the indent of its line.
      {"a tag past column 100 in the middle of a line", "<p>" + repeat('w', 90) + " <b class=\"x\">t</b></p>",
       "<p>" + repeat('w', 90) + " <b\n  class=\"x\"\n>t</b></p>"},
      {"a tag ending at column 100 in the middle of a line", "<p>" + repeat('w', 83) + " <b class=\"x\">t</b></p>",
       "<p>" + repeat('w', 83) + " <b class=\"x\">t</b></p>"},
  };
  // Each row runs through expect_formats, so each expected output is also checked as a fixed
  // point.
  for (const Case& c : cases) expect_formats(c);
}

TEST(FormatTemplateSource, EmptyBodyCountsItsEndTag) {
  // 100 characters of tag; "</div>" takes it past 100 only when the body is empty.
  std::string tag = "<div a=\"" + repeat('x', 90) + "\">";
  // 8 bytes of "<div a=\"" + 90 x's + "\">" make exactly 100.
  ASSERT_EQ(tag.size(), 100u);
  expect_formats({"with content", tag + "t</div>", tag + "t</div>"});
  // With no body, "</div>" follows the tag directly and pushes the line to 106, which forces the
  // wrap; with body "t" the measure stops at the tag.
  expect_formats({"empty body", tag + "</div>",
                  "<div\n  a=\"" + repeat('x', 90) + "\"\n></div>"});
}

TEST(FormatTemplateSource, Suppression) {
  // fmt: off freezes everything after it up to fmt: on or the end of the body, including the end
  // tag. fmt: skip freezes only the next item, whether that is an element, text or an attribute.
  const Case cases[] = {
      {"fmt: off to the body end freezes the end tag", "<div>{# fmt: off #}<p   >a</p ></div >",
       "<div>\n  {# fmt: off #}<p   >a</p ></div >"},
      {"fmt: off and on", "<div>\n  {# fmt: off #}<p   >a</p>{# fmt: on #}<p   >b</p>\n</div>",
       "<div>\n  {# fmt: off #}<p   >a</p>{# fmt: on #}\n  <p>b</p>\n</div>"},
      {"fmt: skip protects the next element", "{# fmt: skip #}\n<div   class = \"a\"></div>\n<p  >b</p>",
       "{# fmt: skip #}\n<div   class = \"a\"></div>\n<p>b</p>"},
      {"a skipped only child still gets its edge breaks", "<div>{# fmt: skip #}<p  >x</p></div>",
       "<div>\n  {# fmt: skip #}<p  >x</p>\n</div>"},
      {"fmt: skip protects the next text", "<p>{# fmt: skip #}a  b</p>", "<p>{# fmt: skip #}a  b</p>"},
      {"fmt: skip in a start tag protects one attribute", "<div {# fmt: skip #} a = \"1\" b = \"2\">x</div>",
       "<div {# fmt: skip #} a = \"1\" b=\"2\">x</div>"},
      {"fmt: off inside a start tag", "<div {# fmt: off #} a = \"1\"   b = \"2\">x</div>",
       "<div {# fmt: off #} a = \"1\"   b = \"2\">x</div>"},
      {"expression inside fmt: off is not formatted", "{# fmt: off #}{{a  }}", "{# fmt: off #}{{a  }}"},
  };
  // Each row runs through expect_formats, so each expected output is also checked as a fixed
  // point.
  for (const Case& c : cases) expect_formats(c);
}

TEST(FormatTemplateSource, CommentsEverywhereSurvive) {
  // Template comments inside attribute values and inside raw elements' tags survive. A Python #
  // comment keeps its text, and only the line break after it is dropped.
  const Case cases[] = {
      {"template comment in a void element's attribute", "<img  n-x=\"<>{# c #}<b>x</b></>\"  >",
       "<img n-x=\"<>{# c #}<b>x</b></>\">"},
      {"comments in a raw element's tags", "<n-raw   {# c #} >{# x #}</n-raw {# e #}>",
       "<n-raw {# c #}>{# x #}</n-raw {# e #}>"},
      {"Python comment in an each clause", "<n-for each=\"x in items  # c\n\">{{ x }}</n-for>",
       "<n-for each=\"x in items  # c\">{{ x }}</n-for>"},
      {"Python comment in a void element's expression", "<img n-if=\"x  # c\n\">", "<img n-if=\"x  # c\">"},
  };
  // Each row runs through expect_formats, so each expected output is also checked as a fixed
  // point.
  for (const Case& c : cases) expect_formats(c);
}

struct ErrorCase {
  const char* name;
  std::string input;
  FormatErrorKind kind;
  std::string message;
  // Expected byte range of the refusal; nullopt for refusals that point at no source.
  std::optional<ByteRange> range;
};

// The default formatter is kIdentity; other tests pass in misbehaving ones. On an unexpected
// success the output is printed.
void expect_refusal(const ErrorCase& c, const ExpressionFormatter& formatter = kIdentity) {
  SCOPED_TRACE(c.name);
  auto out = format_template_source(c.input, formatter);
  ASSERT_FALSE(out.ok()) << *out;
  EXPECT_EQ(out.error().kind, c.kind);
  EXPECT_EQ(out.error().message, c.message);
  EXPECT_EQ(out.error().range, c.range);
}

// Each range covers the directive comment itself. For example, "<p>" takes bytes 0..3 and the
// 13-byte "{# fmt: on #}" runs from 3 to 16; "{# fmt: off #}<div>" puts the second 14-byte
// directive at 19..33.
TEST(FormatTemplateSource, Refusals) {
  const ErrorCase cases[] = {
      {"fmt: on while on", "<p>{# fmt: on #}</p>", FormatErrorKind::Suppression,
       "'fmt: on' has no matching or inherited 'fmt: off' in this formatter scope", ByteRange{3, 16}},
      {"fmt: off in a disabled scope", "{# fmt: off #}<div>{# fmt: off #}</div>", FormatErrorKind::Suppression,
       "nested 'fmt: off' directives are not allowed in an inherited disabled scope", ByteRange{19, 33}},
      {"fmt: skip before nothing", "<div>{# fmt: skip #} {# c #}\n</div>", FormatErrorKind::Suppression,
       "'fmt: skip' must be followed by a node, expression, or rendered text", ByteRange{5, 20}},
      {"fmt: skip last in a start tag", "<div a=\"1\" {# fmt: skip #}>x</div>", FormatErrorKind::Suppression,
       "'fmt: skip' inside a start tag must be followed by an attribute", ByteRange{11, 26}},
      {"fmt: skip in an end tag", "<div>x</div {# fmt: skip #}>", FormatErrorKind::Suppression,
       "'fmt: skip' inside an end tag has no formatting target", ByteRange{12, 27}},
  };
  for (const ErrorCase& c : cases) expect_refusal(c);
}

// Only syntax errors carry the parser's diagnostic, and the refusal's message is the diagnostic's
// own message.
TEST(FormatTemplateSource, SyntaxErrorCarriesTheDiagnostic) {
  auto out = format_template_source("<div>{{ </div>", kIdentity);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().kind, FormatErrorKind::Syntax);
  ASSERT_TRUE(out.error().diagnostic.has_value());
  EXPECT_EQ(out.error().message, out.error().diagnostic->message);
  EXPECT_EQ(format_error_code(out.error().kind), "nuvra.format.syntax");
}

using Formatted = FormatResult<std::optional<FormattedPython>>;

// Wraps text as a formatted expression with its second field left empty.
Formatted answer(std::string text) { return std::optional<FormattedPython>(FormattedPython{std::move(text), {}}); }

// Expression formatters that misbehave, to reach the engine's own refusals.
Formatted refuse(void*, std::string_view, uint32_t, std::string_view) {
  // Fails every call, whatever the input, with the Verification kind.
  return format_error(FormatErrorKind::Verification, "Python expression provider changed its wrapper structure");
}
Formatted grow(void*, std::string_view e, uint32_t, std::string_view) {
  // Adds one pair of parentheses per call, so "a" becomes "(a)", then "((a))", and the output
  // never settles.
  return answer("(" + std::string(unicode::trim_white_space(e)) + ")");
}
Formatted alternate(void* ctx, std::string_view e, uint32_t, std::string_view) {
  int& calls = *static_cast<int*>(ctx);
  // The counter behind ctx makes every second call append " + 0", so two runs over the same input
  // disagree.
  return answer(std::string(unicode::trim_white_space(e)) + (++calls % 2 == 0 ? " + 0" : ""));
}

TEST(FormatTemplateSource, ExpressionFormatterRefusalsStopTheRun) {
  ExpressionFormatter refusing = kIdentity;
  // Only format_expression is replaced; every other hook still comes from kIdentity.
  refusing.format_expression = refuse;
  // It names the expression it is about.
  expect_refusal({"provider refusal passed up", "<p>{{ 'text' }}</p>", FormatErrorKind::Verification,
                  "Python expression provider changed its wrapper structure", ByteRange{3, 15}},
                 refusing);
  // For an attribute the range is the value alone: x sits at byte 9 of "<p n-if=\"x\">", so 9..10.
  expect_refusal({"refused attribute value", "<p n-if=\"x\">a</p>", FormatErrorKind::Verification,
                  "Python expression provider changed its wrapper structure", ByteRange{9, 10}},
                 refusing);
  ExpressionFormatter refusing_clauses = kIdentity;
  refusing_clauses.format_for_clause = refuse;
  // The clause "x in y" starts at byte 13 after "<n-for each='" and is 6 bytes long, so 13..19.
  expect_refusal({"refused loop clause", "<n-for each='x in y'>a</n-for>", FormatErrorKind::Verification,
                  "Python expression provider changed its wrapper structure", ByteRange{13, 19}},
                 refusing_clauses);
  // Protected Python never reaches the expression formatter.
  const Case protected_cases[] = {
      {"skipped element", "{# fmt: skip #}\n<div><p n-if=\" x \">{{ a }}</p></div>",
       "{# fmt: skip #}\n<div><p n-if=\" x \">{{ a }}</p></div>"},
      {"skipped attribute", "<p {# fmt: skip #} n-if=\" x \">a</p>", "<p {# fmt: skip #} n-if=\" x \">a</p>"},
      {"disabled region", "{# fmt: off #}<p n-if=\" x \">{{a}}</p><p n-x=\"<>{{b}}</>\"></p>",
       "{# fmt: off #}<p n-if=\" x \">{{a}}</p><p n-x=\"<>{{b}}</>\"></p>"},
  };
  // These run with the refusing formatter and still succeed, which shows that no protected
  // expression reached it.
  for (const Case& c : protected_cases) {
    SCOPED_TRACE(c.name);
    auto out = format_template_source(c.input, refusing);
    ASSERT_TRUE(out.ok()) << out.error().message;
    EXPECT_EQ(*out, c.output);
  }
  ExpressionFormatter growing = kIdentity;
  growing.format_expression = grow;
  // One replacement edit in the first plan: the limit is 1 + 2.
  expect_refusal({"never settles", "{{ a }}", FormatErrorKind::Verification,
                  "formatter did not converge after 3 passes", std::nullopt},
                 growing);
  int calls = 0;
  ExpressionFormatter flaky = kIdentity;
  flaky.context = &calls;
  flaky.format_expression = alternate;
  // Each run alone settles, but a second plan built from the result disagrees with the first, and
  // the engine refuses.
  expect_refusal({"a second run differs", "{{ a }}", FormatErrorKind::Verification,
                  "formatted template does not match the deterministic structural edit plan", std::nullopt},
                 flaky);
  // The Verification kind reports under the "invariant" code, not under a code named after itself.
  EXPECT_EQ(format_error_code(FormatErrorKind::Verification), "nuvra.format.invariant");
}

// An expression formatter whose answer for every attribute value is fixed, to show how a
// new value is fitted back into its attribute.
Formatted fixed_answer(void* ctx, std::string_view, uint32_t, std::string_view) {
  // ctx points at a const char*; the caller's local answer must outlive the call.
  return answer(*static_cast<const char* const*>(ctx));
}

TEST(FormatTemplateSource, NewAttributeValuesMustReadBackTheSame) {
  struct ValueCase {
    const char* name;
    const char* answer;
    std::string input;
    std::string output;
  };
  // A new value is taken only if it reads back the same in its attribute. Double quotes fit inside
  // single quotes, but not inside double quotes, so the old value stays. Unquoted, "x" is
  // accepted, while a space or a slash keeps the original value.
  const ValueCase cases[] = {
      {"other quote is safe", "x + \"y\"", "<p n-if='x+\"y\"'>a</p>", "<p n-if='x + \"y\"'>a</p>"},
      {"own quote is not", "x + \"y\"", "<p n-if=\"x+'y'\">a</p>", "<p n-if=\"x+'y'\">a</p>"},
      {"unquoted value without space", "x", "<p n-if=(x)>a</p>", "<p n-if=x>a</p>"},
      {"unquoted value with space", "x + y", "<p n-if=x+y>a</p>", "<p n-if=x+y>a</p>"},
      {"unquoted value with a slash", "x/y", "<p n-if=(x/y)>a</p>", "<p n-if=(x/y)>a</p>"},
      // The conditional p is inline, so it stays on the div's line and is laid out from
      // that line's indent 0: its pieces at 2, its value lines at 4.
      {"more lines indent past the tag", "f(\n  a)", "<div><p n-if=\"f(a)\">a</p></div>",
       "<div><p\n  n-if=\"f(\n    a)\"\n>a</p></div>"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    const char* answer = c.answer;
    ExpressionFormatter fixed = kIdentity;
    // The context points at the loop-local answer, which stays alive for both format calls below.
    fixed.context = &answer;
    fixed.format_expression = fixed_answer;
    auto out = format_template_source(c.input, fixed);
    ASSERT_TRUE(out.ok()) << out.error().message;
    EXPECT_EQ(*out, c.output);
    // Formatting again with the same fixed formatter must keep the result, including the rows
    // where the new value was declined.
    auto again = format_template_source(*out, fixed);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(*again, *out) << "not a fixed point";
  }
}

TEST(BuildEditPlan, UnassociatedTemplateCommentIsRefused) {
  // A template comment listed inside a markup comment's text: no body owns it.
  std::string text = "<!-- {# x #} --><p>{# y #}</p>";
  template_parser::Template t = testing::parse_ok(text);
  template_parser::Comment stray;
  // The token spans bytes 5..12, inside the markup comment's text just after "<!-- ", and its
  // value is the 7..10 slice between the markers.
  stray.token = {"{# x #}", 5, 12, {}};
  stray.value = {" x ", 7, 10, {}};
  t.comments.push_back(stray);
  auto plan = build_edit_plan(text, t, kIdentity);
  ASSERT_FALSE(plan.ok());
  EXPECT_EQ(plan.error().kind, FormatErrorKind::Verification);
  // The message reports how many comments could not be placed; here only the added one, since the
  // real {# y #} has a body.
  EXPECT_EQ(plan.error().message, "formatter could not associate 1 template comment(s)");
}

// Trees that disagree with their text: the planner refuses rather than repairs.
TEST(BuildEditPlan, TreesThatDisagreeWithTheTextAreRefused) {
  // Elements: the first p at 0..8, text "x" at 8..9, the second p at 9..17.
  const std::string text = "<p>a</p>x<p>b</p>";
  template_parser::Template parsed = testing::parse_ok(text);
  ASSERT_EQ(parsed.elements.size(), 3u);
  struct Surgery {
    const char* name;
    void (*change)(template_parser::Template&);
    std::string message;
    ByteRange range;
  };
  const Surgery cases[] = {
      {"text item dropped", [](template_parser::Template& t) { t.elements.erase(t.elements.begin() + 1); },
       "body gap contains non-whitespace source", ByteRange{8, 9}},
      {"items overlap", [](template_parser::Template& t) { t.elements[1].text().token.end_index = 10; },
       "body items overlap or lie outside their body", ByteRange{9, 17}},
      {"text token disagrees", [](template_parser::Template& t) { t.elements[1].text().token.content = "y"; },
       "text span does not match its source content", ByteRange{8, 9}},
  };
  for (const Surgery& c : cases) {
    SCOPED_TRACE(c.name);
    // Each surgery works on a fresh copy, so changes never accumulate across cases.
    template_parser::Template t = parsed;
    c.change(t);
    auto plan = build_edit_plan(text, t, kIdentity);
    ASSERT_FALSE(plan.ok());
    // Trees that disagree with their text are Invariant errors, not Syntax or Verification.
    EXPECT_EQ(plan.error().kind, FormatErrorKind::Invariant);
    EXPECT_EQ(plan.error().message, c.message);
    EXPECT_EQ(plan.error().range, c.range);
  }
}

TEST(BuildEditPlan, ProtectedRangesMerge) {
  using V = std::vector<ProtectedRange>;
  // Input order does not matter, and touching ranges such as 0..5 and 5..9 join. The third field
  // is not simply the smaller value: {3,4,0} inside {0,9,1} keeps 1, while {3,9,0}, which shares
  // the end 9, gives 0.
  EXPECT_EQ(merge_protected_ranges(V{{5, 9, 0}, {0, 5, 1}}), (V{{0, 9, 0}}));
  EXPECT_EQ(merge_protected_ranges(V{{0, 9, 1}, {3, 9, 1}}), (V{{0, 9, 1}}));
  EXPECT_EQ(merge_protected_ranges(V{{0, 9, 1}, {3, 9, 0}}), (V{{0, 9, 0}}));
  // 10..12 stays separate, since it neither touches nor overlaps 0..9.
  EXPECT_EQ(merge_protected_ranges(V{{0, 9, 1}, {3, 4, 0}, {10, 12, 0}}), (V{{0, 9, 1}, {10, 12, 0}}));
}

TEST(BuildEditPlan, MergedRangesAreSearchedNotScanned) {
  const std::vector<ProtectedRange> merged{{0, 2, 0}, {4, 6, 1}, {8, 9, 0}, {12, 20, 0}};
  struct Near {
    uint32_t start, end;
    size_t first, count;
  };
  // A range that only touches the edit counts as near. For example, 6..8 picks both 4..6 and 8..9,
  // and 3..3 falls between ranges and gets an empty span at index 1.
  const Near cases[] = {{3, 3, 1, 0}, {2, 4, 0, 2}, {6, 6, 1, 1}, {6, 8, 1, 2}, {10, 11, 3, 0}, {0, 30, 0, 4}};
  for (const Near& c : cases) {
    std::span<const ProtectedRange> near = ranges_near(c.start, c.end, merged);
    EXPECT_EQ(near.size(), c.count) << c.start << ".." << c.end;
    if (c.count) {
      // The result is a subspan of merged itself, not a copy; the data pointer is checked only
      // when the span is non-empty.
      EXPECT_EQ(near.data(), merged.data() + c.first);
    }
    // Whatever the search leaves out touches nothing.
    EXPECT_EQ(edit_touches_any(c.start, c.end, near), edit_touches_any(c.start, c.end, merged));
  }
}

// Bodies are planned outside in, so their protected ranges and line breaks come out of
// order; the plan hands them to the pass merged and sorted.
TEST(BuildEditPlan, RangesAndLineBreaksComeBackInOrder) {
  // The nested divs and the fmt: off region after the first line give several protected ranges and
  // line breaks from bodies at different depths.
  std::string text = "<div><div><p>a</p><p>b</p></div></div>\n{# fmt: off #}<div> <p>a</p> </div> <i>b</i>\n";
  auto plan = build_edit_plan(text, testing::parse_ok(text), kIdentity);
  ASSERT_TRUE(plan.ok()) << plan.error().message;
  EXPECT_GT(plan->protected_ranges.size(), 1u);
  // Merging again changes nothing, so the plan's list is already merged and in order.
  EXPECT_EQ(plan->protected_ranges, merge_protected_ranges(plan->protected_ranges));
  EXPECT_GT(plan->line_breaks.size(), 1u);
  EXPECT_TRUE(std::is_sorted(plan->line_breaks.begin(), plan->line_breaks.end(),
                             [](const LineBreak& a, const LineBreak& b) { return a.start < b.start; }));
}

TEST(BuildEditPlan, RecordsVerbatimAndEmbeddedBodies) {
  std::string text = "<div><script>\n  a({{ x }})\n</script><style>p{}</style></div>";
  template_parser::Template t = testing::parse_ok(text);
  auto plan = build_edit_plan(text, t, kIdentity);
  ASSERT_TRUE(plan.ok()) << plan.error().message;
  // Script and style bodies are recorded in document order, each with its kind.
  ASSERT_EQ(plan->embedded_bodies.size(), 2u);
  EXPECT_EQ(plan->embedded_bodies[0].kind, ScriptElementKind::Script);
  // The {{ x }} in the script body marks it as containing an expression, while the style body has
  // none.
  EXPECT_TRUE(plan->embedded_bodies[0].contains_expression);
  EXPECT_EQ(plan->embedded_bodies[1].kind, ScriptElementKind::Style);
  EXPECT_FALSE(plan->embedded_bodies[1].contains_expression);
  // start and end bound the body text alone, without its tags.
  EXPECT_EQ(text.substr(plan->embedded_bodies[1].start, plan->embedded_bodies[1].end - plan->embedded_bodies[1].start),
            "p{}");
  EXPECT_EQ(plan->verbatim_bodies, (std::vector<std::string>{"\n  a({{ x }})\n", "p{}"}));
  // Expressions of verbatim bodies are left alone; the script end tag moves under its
  // start tag.
  const uint32_t end_tag = static_cast<uint32_t>(text.find("</script>"));
  // The single replacement is an empty range at the end tag's offset that inserts two spaces. The
  // script body ends with a line break, so the end tag starts its own line and moves to the div
  // body's indent.
  EXPECT_EQ(plan->replacements, (std::vector<SourceEdit>{{"  ", end_tag, end_tag}}));
}

TEST(CommentInventory, TemplateAndMarkupCommentsSorted) {
  std::string text = "<p>{# b #}<!-- a -->{{ x  # py\n }}{# a #}</p>";
  auto plan = build_edit_plan(text, testing::parse_ok(text), kIdentity);
  ASSERT_TRUE(plan.ok()) << plan.error().message;
  using E = std::pair<CommentKind, std::string>;
  // Template comments come before markup ones and are ordered by text, not position: {# a #} leads
  // though {# b #} comes first in the source. The Python "# py" comment inside {{ }} is not
  // listed.
  EXPECT_EQ(comment_inventory(*plan), (std::vector<E>{{CommentKind::Template, "{# a #}"},
                                                       {CommentKind::Template, "{# b #}"},
                                                       {CommentKind::Html, "<!-- a -->"}}));
}

TEST(ProtectedTexts, RefusesRangesOffBoundaries) {
  std::vector<ProtectedRange> ok{{0, 1, 0}, {1, 3, 0}};
  // Ranges that fall on character boundaries return their text in range order.
  EXPECT_EQ(protected_texts(ok, "a\xC3\xA9").value(), (std::vector<std::string>{"a", "\xC3\xA9"}));
  std::vector<ProtectedRange> bad{{0, 2, 0}};
  // 0..2 ends between the two bytes that 1..3 keeps together, so the texts are refused and the bad
  // range is reported.
  auto out = protected_texts(bad, "a\xC3\xA9");
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().message, "protected formatter range is not valid UTF-8 source");
  EXPECT_EQ(out.error().range, (ByteRange{0, 2}));
}

}  // namespace
}  // namespace nuvra::template_formatter
