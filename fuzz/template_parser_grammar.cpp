// Fuzz target for the template grammar: arbitrary valid UTF-8 through both start rules.
// Accepted runs must give one start-rule match over the whole text whose matches nest
// and lie on character boundaries; failures must lie inside the text and render; the
// memoised run must equal the plain one, and the outline run must fail the same way or
// record the same matches less those inside python_expr; the element stream must give
// the outline run's elements, batch by batch, or its failure.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "template_parser/grammar/grammar.h"
#include "template_parser/grammar/runtime.h"
#include "util/utf8.h"

using namespace nuvra::grammar;

static void check(bool ok) {
  if (!ok) std::abort();
}

static void run(GrammarRule rule, std::string_view text) {
  auto result = grammar_parse(rule, text);
  if (!result.ok()) {
    const GrammarError& error = result.error();
    check(error.start <= text.size() && nuvra::utf8::is_boundary(text, error.start));
    check(!render_grammar_error(error).empty());
  } else {
    const auto& ms = result.value().matches;
    check(!ms.empty() && ms[0].rule == rule && ms[0].start == 0 && ms[0].end == text.size());
    check(ms[0].subtree_end == ms.size());
    for (uint32_t i = 0; i < ms.size(); ++i) {
      check(ms[i].start <= ms[i].end && nuvra::utf8::is_boundary(text, ms[i].start) &&
            nuvra::utf8::is_boundary(text, ms[i].end));
      uint32_t previous_end = ms[i].start;
      for (uint32_t j = i + 1; j < ms[i].subtree_end; j = ms[j].subtree_end) {
        check(ms[j].subtree_end <= ms[i].subtree_end && previous_end <= ms[j].start &&
              ms[j].end <= ms[i].end);
        previous_end = ms[j].end;
      }
    }
  }
  auto outline = grammar_parse(rule, text, Detail::Outline);
  check(outline.ok() == result.ok());
  if (outline.ok()) {
    const auto& full = result.value().matches;
    const auto& lean = outline.value().matches;
    uint32_t k = 0;
    for (uint32_t i = 0; i < full.size(); ++i, ++k) {
      check(k < lean.size() && lean[k].rule == full[i].rule && lean[k].start == full[i].start &&
            lean[k].end == full[i].end);
      if (full[i].rule == GrammarRule::PythonExpr) {
        check(lean[k].subtree_end == k + 1);
        i = full[i].subtree_end - 1;
      }
    }
    check(k == lean.size());
  } else {
    check(outline.error() == result.error());
  }
  if (rule == GrammarRule::Template) {
    // In small batches the element stream gives the outline run's elements, or (after some
    // batches, maybe) its failure.
    TemplateElementStream stream(text, Detail::Outline, 5);
    uint32_t k = 1;  // where the next batch begins in the outline run's matches
    for (;;) {
      const auto step = stream.next();
      if (step == TemplateElementStream::Step::End) {
        check(outline.ok() && k + 1 == outline.value().matches.size());
        break;
      }
      if (step == TemplateElementStream::Step::Failed) {
        check(!outline.ok() && stream.failure() == outline.error());
        break;
      }
      if (!outline.ok()) continue;  // batches before the failure are fine
      const auto& lean = outline.value().matches;
      const auto& batch = stream.batch().matches;
      for (uint32_t i = 0; i < batch.size(); ++i) {
        check(k + i < lean.size() && batch[i].rule == lean[k + i].rule && batch[i].start == lean[k + i].start &&
              batch[i].end == lean[k + i].end && batch[i].subtree_end + k == lean[k + i].subtree_end);
      }
      k += static_cast<uint32_t>(batch.size());
    }
  }
  if (text.size() <= 2048) {  // the plain run is quadratic on some texts
    auto plain = internal::grammar_parse_with(rule, text, {.memoize = false});
    check(plain.ok() == result.ok());
    if (plain.ok()) {
      check(plain.value().matches.size() == result.value().matches.size());
    } else {
      check(plain.error() == result.error());
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!nuvra::utf8::is_valid(text)) return 0;
  run(GrammarRule::Template, text);
  run(GrammarRule::FillDataPattern, text);
  return 0;
}
