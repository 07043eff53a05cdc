// Helpers shared by the two analyses: one parser setup (module, early errors on) and the
// ordering of free references.
#pragma once

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "browser_analysis/browser_analysis.h"
#include "js_parser/js_parser.h"

namespace nuvra::browser_analysis::internal {

// A program that parsed and resolved without any error. Views point into the text given
// to `analyze_program`, which the caller keeps alive.
struct Analysed {
  js_parser::ParsedProgram parsed;
  js_parser::Semantics semantics;
};

// Parses `text` as a module and resolves it; nullopt on any syntax or semantic error.
inline std::optional<Analysed> analyze_program(std::string_view text) {
  std::optional<Analysed> out{Analysed{js_parser::parse_javascript_program(text), {}}};
  if (!out->parsed.errors.empty()) return std::nullopt;
  out->semantics = js_parser::build_javascript_semantics(out->parsed);
  if (!out->semantics.errors.empty()) return std::nullopt;
  return out;
}

// Start, then end, then name byte by byte (std::string compares as unsigned char).
inline bool free_reference_less(const FreeReference& x, const FreeReference& y) {
  if (x.start != y.start) return x.start < y.start;
  if (x.end != y.end) return x.end < y.end;
  return x.name < y.name;
}

inline void sort_free_references(std::vector<FreeReference>& refs) {
  std::sort(refs.begin(), refs.end(), free_reference_less);
}

}  // namespace nuvra::browser_analysis::internal
