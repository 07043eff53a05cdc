// Comment presence: a source-order walk with a lookup per node and per identifier (the
// walk does not visit identifiers, but placement may attach comments to them).
#include "fexo_python_formatter/comments/presence.h"

#include "fexo_python_formatter/comments/identifiers.h"

namespace nuvra::fexo_python {
namespace {

using namespace python_parser;

struct Query {
  const CommentMap* map;
  bool found = false;
};

WalkAction enter(void* context, NodeRef node) {
  auto& q = *static_cast<Query*>(context);
  if (q.found) return WalkAction::SkipChildren;
  q.found = q.map->has(node);
  for_each_identifier(node, [&](NodeRef id) { q.found = q.found || q.map->has(id); });
  return q.found ? WalkAction::SkipChildren : WalkAction::Traverse;
}

void leave(void*, NodeRef) {}

}  // namespace

bool node_contains_comments(const CommentMap& comments, NodeRef node) {
  if (comments.empty()) return false;
  if (comments.has(node)) return true;
  Query q{&comments};
  walk_source_order(node, SourceOrderVisitor{&q, enter, leave});
  return q.found;
}

}  // namespace nuvra::fexo_python
