// The identifier nodes a syntax node holds directly (names of definitions, attributes,
// keywords, parameters, aliases, patterns, type parameters). The source-order walk does
// not visit them, but placement may attach comments to them, so every walk that looks for
// comments visits them through this.
#pragma once

#include "python_parser/ast.h"

namespace nuvra::fexo_python {

template <class F>
void for_each_identifier(python_parser::NodeRef node, F&& f) {
  using namespace python_parser;
  auto one = [&](const Identifier* id) {
    if (id != nullptr) f(NodeRef{NodeKind::Identifier, id});
  };
  const Node* n = node.node;
  switch (node.kind) {
    case NodeKind::Attribute: return one(&static_cast<const python_parser::Attribute*>(n)->attr);
    case NodeKind::Keyword: return one(static_cast<const Keyword*>(n)->arg);
    case NodeKind::Parameter: return one(&static_cast<const Parameter*>(n)->name);
    case NodeKind::Alias:
      one(&static_cast<const Alias*>(n)->name);
      return one(static_cast<const Alias*>(n)->asname);
    case NodeKind::FunctionDef: return one(&static_cast<const FunctionDef*>(n)->name);
    case NodeKind::ClassDef: return one(&static_cast<const ClassDef*>(n)->name);
    case NodeKind::ImportFrom: return one(static_cast<const ImportFrom*>(n)->module);
    case NodeKind::Global:
      for (const Identifier& id : static_cast<const Global*>(n)->names) one(&id);
      return;
    case NodeKind::Nonlocal:
      for (const Identifier& id : static_cast<const Nonlocal*>(n)->names) one(&id);
      return;
    case NodeKind::ExceptHandler: return one(static_cast<const ExceptHandler*>(n)->name);
    case NodeKind::MatchStar: return one(static_cast<const MatchStar*>(n)->name);
    case NodeKind::MatchAs: return one(static_cast<const MatchAs*>(n)->name);
    case NodeKind::MatchMapping: return one(static_cast<const MatchMapping*>(n)->rest);
    case NodeKind::PatternKeyword: return one(&static_cast<const PatternKeyword*>(n)->attr);
    case NodeKind::TypeVar: return one(&static_cast<const TypeVar*>(n)->name);
    case NodeKind::TypeVarTuple: return one(&static_cast<const TypeVarTuple*>(n)->name);
    case NodeKind::ParamSpec: return one(&static_cast<const ParamSpec*>(n)->name);
    default: return;
  }
}

}  // namespace nuvra::fexo_python
