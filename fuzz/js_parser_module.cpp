// Fuzz target for the JavaScript parser and scope analysis: any bytes parse without a
// crash, every node and error range lies inside the input (and, on a clean parse, inside
// its parent), and every reference points at an identifier reference and a symbol that exist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "js_parser/js_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  using namespace nuvra::js_parser;
  std::string_view source(reinterpret_cast<const char*>(data), size);
  ParsedProgram parsed = parse_javascript_program(source);
  for (const SyntaxError& e : parsed.errors)
    if (e.range.start > e.range.end || e.range.end > size) std::abort();
  std::vector<const Node*> stack{parsed.program};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->range.start > n->range.end || n->range.end > size) std::abort();
    // Error recovery may leave placeholder nodes anywhere, so nesting is checked on clean parses.
    auto push = [&](const Node* child) {
      if (parsed.errors.empty() && !n->range.contains(child->range)) std::abort();
      stack.push_back(child);
    };
    for (const Node* child : {n->a, n->b, n->c, n->d})
      if (child) push(child);
    for (const Node* child : n->list) push(child);
  }
  Semantics sem = build_javascript_semantics(parsed);
  for (const Reference& r : sem.references)
    if (r.identifier->kind != NodeKind::IdentifierReference || (r.symbol != NO_INDEX && r.symbol >= sem.symbols.size()))
      std::abort();
  for (const SyntaxError& e : sem.errors)
    if (e.range.start > e.range.end || e.range.end > size) std::abort();
  return 0;
}
