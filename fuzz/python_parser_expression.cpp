// Fuzzes expression mode over arbitrary bytes, bare and in the sandbox's "(\n...\n)"
// wrapper: no crash; tokens are sorted and disjoint; error and node ranges lie inside the input;
// each node lies inside its parent; parsing is deterministic.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "python_parser/python_parser.h"

using namespace nuvra::python_parser;

namespace {
struct Check {
  uint32_t size;
  std::vector<nuvra::ByteRange> parents;
};
WalkAction enter(void* c, NodeRef n) {
  auto& k = *static_cast<Check*>(c);
  nuvra::ByteRange r = n.range();
  if (r.start > r.end || r.end > k.size) std::abort();
  if (!k.parents.empty() && !k.parents.back().contains(r)) std::abort();
  k.parents.push_back(r);
  return WalkAction::Traverse;
}
void leave(void* c, NodeRef) { static_cast<Check*>(c)->parents.pop_back(); }

void run(const std::string& text) {
  TokenList tokens = tokenize(text);
  uint32_t last = 0;
  for (const Token& t : tokens.tokens) {
    if (t.range.start < last || t.range.end < t.range.start || t.range.end > text.size()) std::abort();
    last = t.range.end;
  }
  auto r = parse_python_expression(text);
  if (!r) {
    if (r.error().range.start > r.error().range.end || r.error().range.end > text.size()) std::abort();
    if (render_error(r.error()).find(" at byte range ") == std::string::npos) std::abort();
    return;
  }
  Check check{static_cast<uint32_t>(text.size()), {}};
  walk_source_order(ref(r->expr()), SourceOrderVisitor{&check, enter, leave});
  auto again = parse_python_expression(text);
  if (!again || debug_render(ref(again->expr())) != debug_render(ref(r->expr()))) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  run(text);
  run("(\n" + text + "\n)");
  return 0;
}
