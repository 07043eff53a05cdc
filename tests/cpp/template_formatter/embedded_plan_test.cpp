/*
 * Exercises the two-step formatting of script and style bodies. prepare_embedded_format lays the
 * template out and turns each body into either a request for an outside formatter or a notice
 * saying why the body is left alone. finish_embedded_format splices the replies into the plan's
 * formatted text. A plan is bound to that text by its id, and each reply shown here carries that
 * id and a region id such as script-body-1. Finish lays the composition out once more and refuses
 * splices that would fail to parse or would change the outer layout, reporting them as
 * ProviderInvalid.
 */
#include "template_formatter/embedded_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "util/sha256.h"

namespace nuvra::template_formatter {
namespace {

using namespace std::string_literals;

// The id is "sha256:" followed by the hex digest of the domain string, a NUL byte and the text, in
// that order, so two texts never share the domain prefix as a collision point.
TEST(EmbeddedPlan, IdIsTheDigestOfDomainNulAndText) {
  // The s suffix keeps embedded NUL bytes, so the third text really starts with a NUL and the
  // domain literal really ends with one.
  for (std::string text : {""s, "<p>a</p>\n"s, "\0x\xC3\xA9"s}) {
    EXPECT_EQ(embedded_plan_id(text), "sha256:" + sha256_hex("nuvra-embedded-format-plan-v1\0"s + text)) << text;
  }
  Sha256 pieces;
  // update returns the hasher, so calls chain; an empty piece adds nothing, and the pieces hash as
  // their concatenation "abc".
  pieces.update("ab").update("").update("c");
  EXPECT_EQ(pieces.hex_digest(), sha256_hex("abc"));
}

// Traced cases: "a\nb" at indent 4 becomes a leading newline, each line prefixed by four spaces,
// then a final newline and two spaces for the end tag. Indent 3 leaves one space on that closing
// line, while indents 2 and 0 leave none. Lines are dedented by their common indent, as "  x {"
// shows. Blank lines stay empty, and a reply of white space alone gives an empty body.
TEST(EmbeddedPlan, ReplacementText) {
  struct Case {
    std::string reply;
    uint32_t indent;
    std::string newline;
    std::string expected;
  } cases[] = {
      {"a\nb", 4, "\n", "\n    a\n    b\n  "},
      {"\n  \n\t\n", 4, "\n", ""},                          // blank: the body becomes empty
      {"  x {\r\n    y\r\n  }\r\n", 2, "\r\n", "\r\n  x {\r\n    y\r\n  }\r\n"},  // dedented, CRLF kept
      {"a\n\nb", 3, "\r", "\r   a\r\r   b\r "},              // a blank line stays empty
      {"a\n  \t\n  b", 2, "\n", "\n  a\n\n    b\n"},         // white space alone is not kept
      {"a", 0, "\n", "\na\n"},
  };
  for (const Case& c : cases) {
    // The reply is streamed on failure so a broken case names its input.
    EXPECT_EQ(embedded_replacement_text(c.reply, c.indent, c.newline), c.expected) << c.reply;
  }
}

// Body outcomes by body index: a request's region id, or "id: code" of a notice.
std::vector<std::string> outcomes(const EmbeddedPlan& plan) {
  // Takes the number after the last '-', so "script-body-1" gives 1 and "style-body-12" gives 12.
  auto index = [](const std::string& id) { return std::stoi(id.substr(id.rfind('-') + 1)); };
  std::vector<std::pair<int, std::string>> all;
  for (const EmbeddedRequest& r : plan.requests) all.emplace_back(index(r.region_id), r.region_id);
  for (const EmbeddedNotice& n : plan.notices) all.emplace_back(index(n.region_id), n.region_id + ": " + n.code);
  // Sorting by body index interleaves requests and notices in document order, which is how the
  // expected lists are written.
  std::sort(all.begin(), all.end());
  std::vector<std::string> out;
  for (auto& entry : all) out.push_back(entry.second);
  return out;
}

// Scripts and styles share one numbering, so a style after a script is style-body-1. A blank
// script yields neither a request nor a notice, and plain markup yields nothing at all.
TEST(EmbeddedPlan, PrepareDecidesEveryBodyInOrder) {
  const ExpressionFormatter identity = identity_expression_formatter();
  struct Case {
    std::string source;
    std::vector<std::string> expected;
  } cases[] = {
      {"<p>x</p>\n", {}},
      {"<script>\n  \n</script>\n<style>a{}</style>\n", {"style-body-1"}},
      {"<script>let a = {{ x }};</script>\n<script>// {# c #}</script>\n",
       {"script-body-0: nuvra.format.embedded-interpolation-unsupported",
        "script-body-1: nuvra.format.embedded-interpolation-unsupported"}},
      {"<script type=\"text/x-other\">a()</script>\n",
       {"script-body-0: nuvra.format.embedded-language-unsupported"}},
      {"<script>let s = `a\nb`;</script>\n", {"script-body-0: nuvra.format.embedded-language-unsupported"}},
      {"<style>@CharSet \"x\";</style>\n<script>#!x\n</script>\n<script>\xEF\xBB\xBF" "a()</script>\n",
       {"style-body-0: nuvra.format.embedded-language-unsupported",
        "script-body-1: nuvra.format.embedded-language-unsupported",
        "script-body-2: nuvra.format.embedded-language-unsupported"}},
      {"<script n-type=\"'text/x-template'\"><div   class=\"a\">hi</div></script>\n",
       {"script-body-0: nuvra.format.embedded-language-unsupported"}},
      // A delimiter a reply may not carry: no reply could pass, not even the body itself.
      {"<script></script</script>\n<style>a{}</style</style>\n<script>x = \"<!--<script>\";</script>\n",
       {"script-body-0: nuvra.format.embedded-language-unsupported",
        "style-body-1: nuvra.format.embedded-language-unsupported",
        "script-body-2: nuvra.format.embedded-language-unsupported"}},
      // A formatted body spans lines, which would wrap a one-line start tag around it.
      {"<n-c n-x='<><script>f(1)</script></>'/>\n<script>g()</script>\n",
       {"script-body-0: nuvra.format.embedded-layout-unsupported", "script-body-1"}},
      {"<n-c n-x='<div><script>f(1)</script></div>'/>\n", {"script-body-0"}},       // wrapped already
      {"<pre><n-c n-x='<><script>f(1)</script></>' /></pre>\n", {"script-body-0"}},  // tag kept as written
      // Foreign content decodes character references: "&quot;" there is a quote.
      {"<svg><g><script>q = '&quot;';</script></g></svg>\n<Math><style>a{}</style></Math>\n<script>f()</script>\n",
       {"script-body-0: nuvra.format.embedded-language-unsupported",
        "style-body-1: nuvra.format.embedded-language-unsupported", "script-body-2"}},
  };
  for (const Case& c : cases) {
    auto plan = prepare_embedded_format(c.source, identity);
    // A body that gets a notice is not an error: the plan still succeeds and only records the
    // notice.
    ASSERT_TRUE(plan.ok()) << c.source << "\n" << plan.error().message;
    EXPECT_EQ(outcomes(*plan), c.expected) << c.source;
    auto formatted = format_template_source(c.source, identity);
    ASSERT_TRUE(formatted.ok());
    // Prepare's text must be exactly what plain formatting gives, and the id is taken over that
    // formatted text rather than over the input.
    EXPECT_EQ(plan->formatted_source, *formatted);
    EXPECT_EQ(plan->id, embedded_plan_id(*formatted));
  }
}

TEST(EmbeddedPlan, FinishRoundTrip) {
  const ExpressionFormatter identity = identity_expression_formatter();
  const std::string source = "<div>\n  <style>a { color: red }</style>\n  <script>f(1)</script>\n</div>\n";
  auto plan = prepare_embedded_format(source, identity);
  ASSERT_TRUE(plan.ok()) << plan.error().message;
  ASSERT_EQ(plan->requests.size(), 2u);
  // The style sits in a div at indent 2, so its body lines go at 2 + 2 = 4.
  EXPECT_EQ(plan->requests[0].indent, 4u);

  std::vector<EmbeddedResult> unchanged;
  // Fields in order: status, plan id, region id, then text, provider and a last field, all empty
  // here. An "unchanged" reply keeps the body as the plan has it.
  for (const EmbeddedRequest& r : plan->requests) unchanged.push_back({"unchanged", plan->id, r.region_id, {}, {}, {}});
  auto same = finish_embedded_format(*plan, unchanged, identity);
  ASSERT_TRUE(same.ok()) << same.error().message;
  EXPECT_EQ(same->text, plan->formatted_source);

  // The replies come in the opposite order to the bodies; finish matches them by region id.
  std::vector<EmbeddedResult> formatted = {
      {"formatted", plan->id, "script-body-1", "f(1);\n", "js", {}},
      {"formatted", plan->id, "style-body-0", "a {\n  color: red;\n}\n", "css", {}},
  };
  auto composed = finish_embedded_format(*plan, formatted, identity);
  ASSERT_TRUE(composed.ok()) << composed.error().message;
  EXPECT_EQ(composed->text,
            "<div>\n  <style>\n    a {\n      color: red;\n    }\n  </style>\n  <script>\n    f(1);\n  </script>\n</div>\n");
  // The providers come back as css then js, even though the js reply came first.
  EXPECT_EQ(composed->providers, (std::vector<std::string>{"css", "js"}));
  // The composed text must already be a fixed point of the outer formatter.
  auto again = format_template_source(composed->text, identity);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, composed->text);
}

// A plan made by hand whose text is not laid out comes back laid out: the composition is
// laid out once more as a whole.
TEST(EmbeddedPlan, FinishLaysTheCompositionOut) {
  const ExpressionFormatter identity = identity_expression_formatter();
  // Fields: id, formatted_source, requests, notices. The text is not laid out, and there are no
  // requests to splice.
  const EmbeddedPlan plan{"sha256:x", "<div>\n<p>a</p>\n</div>\n", {}, {}};
  auto out = finish_embedded_format(plan, {}, identity);
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_EQ(out->text, "<div>\n  <p>a</p>\n</div>\n");
}

// Plans made by hand: the checks that guard the splice itself, which a prepared plan
// never trips.
TEST(EmbeddedPlan, FinishRefusesWhatItCannotSpliceSafely) {
  const ExpressionFormatter identity = identity_expression_formatter();
  auto request = [](std::string id, uint32_t start, uint32_t end) {
    // Each request is a JavaScript script body covering source bytes start..end, at indent 2 with
    // LF line endings.
    return EmbeddedRequest{id, ScriptLanguage::JavaScript, ScriptElementKind::Script, "", "", {start, end}, 2, "\n"};
  };
  struct Case {
    const char* name;
    EmbeddedPlan plan;
    std::string message;
    std::optional<ByteRange> range;
  } cases[] = {
      // The reply lands in the first body, but its region id numbers the second.
      {"body numbered otherwise",
       {"sha256:x", "<script>a</script>\n<script>b</script>\n", {request("script-body-1", 8, 9)}, {}},
       "composed embedded output changed the stable outer Nuvra layout", std::nullopt},
      {"does not parse", {"sha256:x", "<div>{{ x </div>", {}, {}},
       "composed embedded output failed Nuvra validation: ", ByteRange{}},
      {"overlapping bodies",
       {"sha256:x", "<script>a</script>", {request("script-body-0", 8, 9), request("script-body-1", 8, 8)}, {}},
       "embedded replacement ranges overlap", std::nullopt},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EmbeddedResult> replies;
    // Every request gets the same "b()" reply, so each failure comes from the splice or from the
    // check that follows it, not from the reply's content.
    for (const EmbeddedRequest& r : c.plan.requests) replies.push_back({"formatted", c.plan.id, r.region_id, "b()", {}, {}});
    auto out = finish_embedded_format(c.plan, replies, identity);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().kind, FormatErrorKind::ProviderInvalid);
    // A diagnostic from the inner parse is never carried into the refusal.
    EXPECT_FALSE(out.error().diagnostic.has_value());
    // c.range only marks the parse case; the expected range is read from a fresh parse of the same
    // text.
    if (c.range) {
      // The inner parse error's message and range pass through; its diagnostic does not.
      auto inner = format_template_source(c.plan.formatted_source, identity);
      ASSERT_FALSE(inner.ok());
      // The inner message is appended after the fixed prefix, with nothing in between.
      EXPECT_EQ(out.error().message, c.message + inner.error().message);
      EXPECT_EQ(out.error().range, inner.error().range);
      EXPECT_TRUE(inner.error().range.has_value());
    } else {
      // The numbering and overlap checks fail with a fixed message and no range. The ranges 8..9
      // and 8..8 count as overlapping even though one of them is empty.
      EXPECT_EQ(out.error().message, c.message);
      EXPECT_EQ(out.error().range, std::nullopt);
    }
  }
}

}  // namespace
}  // namespace nuvra::template_formatter
