// Helpers for the parser tests: a compact canonical dump of a tree, and a one-line-per-
// reference summary of how names resolved.
#pragma once

#include <string>
#include <string_view>

#include "js_parser/js_parser.h"

namespace nuvra::js_parser::testing {

inline bool has_text(NodeKind k) {
  switch (k) {
    case NodeKind::IdentifierReference: case NodeKind::BindingIdentifier: case NodeKind::IdentifierName:
    case NodeKind::LabelIdentifier: case NodeKind::PrivateName: case NodeKind::StringLiteral:
    case NodeKind::NumericLiteral: case NodeKind::BigIntLiteral: case NodeKind::RegExpLiteral:
    case NodeKind::TemplateElement: return true;
    default: return false;
  }
}

inline bool has_operator(NodeKind k) {
  switch (k) {
    case NodeKind::UnaryExpression: case NodeKind::UpdateExpression: case NodeKind::BinaryExpression:
    case NodeKind::LogicalExpression: case NodeKind::AssignmentExpression: return true;
    default: return false;
  }
}

// "(Kind start:end 'text' op children...)" with children in the order a, b, c, d, list.
inline void dump(const Node* n, std::string& out) {
  if (!n) {
    out += "_";
    return;
  }
  out += "(";
  out += node_kind_name(n->kind);
  out += " " + std::to_string(n->range.start) + ":" + std::to_string(n->range.end);
  if (has_text(n->kind)) out += " '" + std::string(n->text) + "'";
  if (has_operator(n->kind)) out += " " + std::string(operator_text(n->oper()));
  for (const Node* child : {n->a, n->b, n->c, n->d}) {
    if (!child) continue;
    out += " ";
    dump(child, out);
  }
  for (const Node* child : n->list) {
    out += " ";
    dump(child, out);
  }
  out += ")";
}

inline std::string dump(const Node* n) {
  std::string out;
  dump(n, out);
  return out;
}

// One line per reference in source order: "name@start -> declared@start" or "name@start free".
inline std::string resolution(const ParsedProgram& parsed, const Semantics& sem) {
  std::string out;
  for (const Reference& r : sem.references) {
    out += std::string(r.identifier->text) + "@" + std::to_string(r.identifier->range.start);
    if (r.symbol == NO_INDEX) {
      out += " free";
    } else if (const Node* d = sem.symbols[r.symbol].declaration) {
      out += " -> " + std::to_string(d->range.start);
    } else {
      out += " -> implicit";
    }
    out += "\n";
  }
  return out;
}

}  // namespace nuvra::js_parser::testing
