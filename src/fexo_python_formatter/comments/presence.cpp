// Comment presence: a source-order walk with a lookup per node and per identifier (the
// walk does not visit identifiers, but placement may attach comments to them).
#include "fexo_python_formatter/comments/presence.h"

namespace nuvra::fexo_python {
namespace {

using namespace python;

struct Query {
  const CommentMap* map;
  bool found = false;

  void check(const Identifier* id) {
    if (!found && id != nullptr) found = map->has(NodeRef{NodeKind::Identifier, id});
  }
  template <class T>
  void check_all(std::span<T> ids) {
    for (const T& id : ids) check(&id);
  }

  // The identifiers a node holds directly.
  void check_identifiers(NodeRef node) {
    switch (node.kind) {
      case NodeKind::Attribute: return check(&static_cast<const python::Attribute*>(node.node)->attr);
      case NodeKind::Keyword: return check(static_cast<const Keyword*>(node.node)->arg);
      case NodeKind::Parameter: return check(&static_cast<const Parameter*>(node.node)->name);
      case NodeKind::Alias: {
        const auto* alias = static_cast<const Alias*>(node.node);
        check(&alias->name);
        return check(alias->asname);
      }
      case NodeKind::FunctionDef: return check(&static_cast<const FunctionDef*>(node.node)->name);
      case NodeKind::ClassDef: return check(&static_cast<const ClassDef*>(node.node)->name);
      case NodeKind::ImportFrom: return check(static_cast<const ImportFrom*>(node.node)->module);
      case NodeKind::Global: return check_all(static_cast<const Global*>(node.node)->names);
      case NodeKind::Nonlocal: return check_all(static_cast<const Nonlocal*>(node.node)->names);
      case NodeKind::ExceptHandler: return check(static_cast<const ExceptHandler*>(node.node)->name);
      case NodeKind::MatchStar: return check(static_cast<const MatchStar*>(node.node)->name);
      case NodeKind::MatchAs: return check(static_cast<const MatchAs*>(node.node)->name);
      case NodeKind::MatchMapping: return check(static_cast<const MatchMapping*>(node.node)->rest);
      case NodeKind::PatternKeyword: return check(&static_cast<const PatternKeyword*>(node.node)->attr);
      case NodeKind::TypeVar: return check(&static_cast<const TypeVar*>(node.node)->name);
      case NodeKind::TypeVarTuple: return check(&static_cast<const TypeVarTuple*>(node.node)->name);
      case NodeKind::ParamSpec: return check(&static_cast<const ParamSpec*>(node.node)->name);
      default: return;
    }
  }
};

WalkAction enter(void* context, NodeRef node) {
  auto& q = *static_cast<Query*>(context);
  if (q.found) return WalkAction::SkipChildren;
  q.found = q.map->has(node);
  q.check_identifiers(node);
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
