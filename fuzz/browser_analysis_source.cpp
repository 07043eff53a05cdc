// Fuzz target for the browser-expression and component-source analyses: any bytes, in
// either mode, never crash; a failed analysis reports nothing; every reported range lies
// inside the input, and free references and bindings slice the input to their names
// (unless written with escapes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "browser_analysis/browser_analysis.h"

namespace {
void check_span(std::string_view input, uint32_t start, uint32_t end, std::string_view name = {}) {
  if (start > end || end > input.size()) std::abort();
  // An identifier written with \u escapes reports its decoded name.
  std::string_view slice = input.substr(start, end - start);
  if (!name.empty() && slice.find('\\') == std::string_view::npos && slice != name) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return 0;
  using namespace nuvra::browser_analysis;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (BrowserExpressionMode mode : {BrowserExpressionMode::Expression, BrowserExpressionMode::Statement}) {
    BrowserAnalysis r = analyze_browser_source(input, mode);
    if (!r.ok && !r.free_references.empty()) std::abort();
    for (const FreeReference& f : r.free_references) check_span(input, f.start, f.end, f.name);
  }
  ComponentSourceFacts facts = analyze_component_js(input);
  if (!facts.ok && !(facts.free_references.empty() && facts.binding_facts.empty() && facts.scope_writes.empty()))
    std::abort();
  for (const FreeReference& f : facts.free_references) check_span(input, f.start, f.end, f.name);
  for (const BindingFact& b : facts.binding_facts) {
    check_span(input, b.start, b.end, b.local);
    for (auto [start, end] : b.references) check_span(input, start, end, b.local);
  }
  for (const ScopeWrite& w : facts.scope_writes) {
    check_span(input, w.key_start, w.key_end);
    check_span(input, w.value_start, w.value_end);
  }
  return 0;
}
