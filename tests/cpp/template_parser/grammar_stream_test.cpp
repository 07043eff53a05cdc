// The element stream must hand over exactly the template_element matches of the whole-text
// run, in order, whatever the batch size, and fail exactly as the whole-text run does, also
// when the failure lies past batches already given.
#include <string>

#include "grammar_test_util.h"

namespace nuvra::grammar::testing {
namespace {

// What a stream gave: its elements dumped as the whole run's top level would be, or its
// failure as dump_result shows it.
struct Streamed {
  std::string batches;    // the elements of all batches, in order
  std::string failure;    // empty unless the stream failed
  std::string oversized;  // a batch that kept growing past its bound, if any
};

Streamed stream(std::string_view text, uint32_t batch_matches, Detail detail) {
  Streamed out;
  TemplateElementStream elements(text, detail, batch_matches);
  for (;;) {
    const auto step = elements.next();
    if (step == TemplateElementStream::Step::End) break;
    if (step == TemplateElementStream::Step::Failed) {
      out.failure = dump_result(unexpected(elements.failure()));
      EXPECT_EQ(elements.next(), TemplateElementStream::Step::Failed);
      return out;
    }
    const MatchTree& batch = elements.batch();
    EXPECT_EQ(tree_invariant_violation(batch, text), "");
    uint32_t before_last = 0;
    for (MatchView m : batch.top_level()) {
      EXPECT_EQ(m.rule(), GrammarRule::TemplateElement);
      if (!out.batches.empty()) out.batches += ' ';
      dump_match(m, out.batches, detail == Detail::Outline);
      before_last = m.index;
    }
    if (before_last >= batch_matches) out.oversized = std::to_string(before_last);
  }
  EXPECT_EQ(elements.next(), TemplateElementStream::Step::End);
  return out;
}

TEST(GrammarStream, BatchesHoldTheWholeRunsElements) {
  const std::string big_tag = "<div " + std::string(300, 'a') + " b='{{ x }}' {# c #}>";
  const std::vector<std::string> texts = {
      "",
      "a",
      "a{{x}}",
      "<p class='x'>Hello {{ user.name }}</p>{# note #}<br/>\n<!-- c --><!doctype html><?pi?>",
      "<script>if (a < b) {{ x }}</script><style>p{}</style><textarea>{# t #}</textarea>"
      "<title>{{ t }}</title><n-raw><b>{{ not }}</b></n-raw>tail",
      big_tag + "text" + big_tag + "</div>",
      "<p>{{ {'a': [1, {2: '}}'}]} }}</p>",
      // Failures: at the first element, after several, at the very end, and the brace limit.
      "{{",
      "<p>a</p><p>b</p><p>c {{ x",
      "<p>a</p><p>b</p><n-raw>x",
      "<p>a</p>" + std::string(40, 'x') + "<script>x</scrip",
      "<p>a</p><b>b</b>{{ " + std::string(130, '{') + " }}",
      "<p>a</p><p>b</p>{#",
  };
  for (const std::string& text : texts) {
    for (Detail detail : {Detail::Full, Detail::Outline}) {
      auto whole = grammar_parse(GrammarRule::Template, text, detail);
      std::string expected_elements;
      if (whole.ok()) {
        for (MatchView m : whole.value().root().children()) {
          if (m.rule() == GrammarRule::Eoi) continue;
          if (!expected_elements.empty()) expected_elements += ' ';
          dump_match(m, expected_elements, detail == Detail::Outline);
        }
      }
      for (uint32_t batch_matches : {1u, 2u, 7u, 1024u}) {
        SCOPED_TRACE(text.substr(0, 60) + " / batch " + std::to_string(batch_matches));
        Streamed got = stream(text, batch_matches, detail);
        if (whole.ok()) {
          EXPECT_EQ(got.failure, "");
          EXPECT_EQ(got.batches, expected_elements);
        } else {
          EXPECT_EQ(got.failure, dump_result(whole));
        }
        EXPECT_EQ(got.oversized, "");
      }
    }
  }
}

}  // namespace
}  // namespace nuvra::grammar::testing
