// Fuzzes module mode over arbitrary bytes: no crash; error ranges lie inside the input;
// every node lies inside its parent and the whole text; parenthesized ranges are sorted
// and inside the text; the body queries accept every node; parsing is deterministic.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "python_parser/python_parser.h"

using namespace nuvra::python_parser;

namespace {
struct Check {
  uint32_t size;
  std::vector<NodeRef> parents;
};
WalkAction enter(void* c, NodeRef n) {
  auto& k = *static_cast<Check*>(c);
  nuvra::ByteRange r = n.range();
  if (r.start > r.end || r.end > k.size) std::abort();
  if (!k.parents.empty() && !k.parents.back().range().contains(r)) std::abort();
  if (!k.parents.empty()) is_first_in_alternate_body(n, k.parents.back());
  if (NodeRef last = last_child_in_body(n); last && !r.contains(last.range())) std::abort();
  k.parents.push_back(n);
  return WalkAction::Traverse;
}
void leave(void* c, NodeRef) { static_cast<Check*>(c)->parents.pop_back(); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  auto r = parse_python_module(text);
  if (!r) {
    if (r.error().range.start > r.error().range.end || r.error().range.end > text.size()) std::abort();
    if (render_error(r.error()).find(" at byte range ") == std::string::npos) std::abort();
    return 0;
  }
  for (size_t i = 0; i < r->parenthesized_ranges.size(); ++i) {
    if (r->parenthesized_ranges[i].end > text.size()) std::abort();
    if (i > 0 && !(r->parenthesized_ranges[i - 1] < r->parenthesized_ranges[i])) std::abort();
  }
  Check check{static_cast<uint32_t>(text.size()), {}};
  walk_source_order(NodeRef{NodeKind::Module, r->root}, SourceOrderVisitor{&check, enter, leave});
  auto again = parse_python_module(text);
  if (!again || debug_render(NodeRef{NodeKind::Module, again->root}) != debug_render(NodeRef{NodeKind::Module, r->root})) {
    std::abort();
  }
  return 0;
}
