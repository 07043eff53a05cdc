// Cover grammars: object and array literals and parenthesised lists are parsed as
// expressions first; when a following `=`, `=>` or for-in/of head shows they were
// patterns, these functions turn the nodes into patterns in place (changing their kind)
// and report what the pattern grammar does not allow.
#include "js_parser/parser_internal.h"

namespace nuvra::js_parser {

// Reports the deferred cover errors once the caller knows the node stays an expression. Each field
// holds the first position seen, or NO_POS if there was none. Each error is reported as a
// zero-width range at that position: a shorthand initializer `{a = 1}`, or a second `__proto__: x`
// key.
void check_cover(Parser& p, const CoverErrors& cover) {
  if (cover.shorthand_init != NO_POS)
    early_error(p, ErrorCode::ShorthandInitializer, {cover.shorthand_init, cover.shorthand_init});
  if (cover.duplicate_proto != NO_POS)
    early_error(p, ErrorCode::DuplicateProto, {cover.duplicate_proto, cover.duplicate_proto});
}

// Looks through any number of parentheses, so `((a.b))` and `(x)` count as simple targets, while
// `(a, b)`, `[a]` and calls do not.
bool is_simple_target(const Node* node) {
  const Node* inner = skip_parentheses(node);
  return inner->kind == NodeKind::IdentifierReference || inner->kind == NodeKind::MemberExpression;
}

namespace {

// One element of a destructuring assignment: `target` or `target = default`.
bool element_to_target(Parser& p, Node* n) {
  // Only plain `=` becomes a default value. A compound form such as `a += 1` falls to the plain
  // call below, which rejects it as a target.
  if (n->kind == NodeKind::AssignmentExpression && n->oper() == Operator::Assign) {
    n->kind = NodeKind::AssignmentPattern;
    n->op = 0;
    // Only the left side turns into a pattern; the default value stays an expression.
    return to_assignment_target(p, n->target(), true);
  }
  return to_assignment_target(p, n, true);
}

}  // namespace

// Converts the node and its children in place and returns false if it reported any error. Every
// loop below writes `ok = f(...) && ok`, so the call runs before `ok` is read and each bad element
// gets its own error instead of stopping at the first. `is_destructuring` is false only for the
// argument of an object rest, where nested literals are not allowed.
bool to_assignment_target(Parser& p, Node* node, bool is_destructuring) {
  switch (node->kind) {
    case NodeKind::IdentifierReference:
      // `eval` and `arguments` may not be assigned to.
      if (is_eval_or_arguments(node->text)) {
        early_error(p, ErrorCode::InvalidBindingName, node->range);
        return false;
      }
      return true;
    case NodeKind::MemberExpression: return true;
    case NodeKind::ObjectPattern:
    case NodeKind::ArrayPattern: return true;  // converted already (`[{a} = b] = c`)
    // `(a) = b` and `(a.b) = c` are accepted. Parenthesised literals break out to the error below,
    // so `[({x})] = y` is rejected.
    case NodeKind::ParenthesizedExpression: {
      const Node* inner = skip_parentheses(node);
      if (inner->kind == NodeKind::MemberExpression) return true;
      if (inner->kind == NodeKind::IdentifierReference) {
        if (!is_eval_or_arguments(inner->text)) return true;
        early_error(p, ErrorCode::InvalidBindingName, inner->range);
        return false;
      }
      break;
    }
    case NodeKind::ObjectExpression: {
      // An object literal used as an object rest argument is not a target and gets
      // InvalidAssignmentTarget below.
      if (!is_destructuring) break;
      node->kind = NodeKind::ObjectPattern;
      bool ok = true;
      for (uint32_t i = 0; i < node->list.size; ++i) {
        Node* item = node->list[i];
        if (item->kind == NodeKind::SpreadElement) {
          item->kind = NodeKind::RestElement;
          // An object rest must be the last item, with no trailing comma after it, and its
          // argument must be simple. `{...a.b} = c` passes; `{...[x]} = c` and `{...a,} = c` fail.
          if (i + 1 != node->list.size || node->has(node_flags::TrailingComma) || !is_simple_target(item->argument())) {
            early_error(p, ErrorCode::InvalidRestElement, item->range);
            ok = false;
          } else {
            ok = to_assignment_target(p, item->argument(), false) && ok;
          }
        } else if (static_cast<PropertyKind>(item->op) != PropertyKind::Init) {
          early_error(p, ErrorCode::InvalidDestructuringTarget, item->range);
          ok = false;
        } else {
          // The target sits in the property's value. Shorthand `{a = 1}` keeps an
          // AssignmentExpression there, which element_to_target turns into a default.
          ok = element_to_target(p, item->value()) && ok;
        }
      }
      return ok;
    }
    case NodeKind::ArrayExpression: {
      if (!is_destructuring) break;
      node->kind = NodeKind::ArrayPattern;
      bool ok = true;
      for (uint32_t i = 0; i < node->list.size; ++i) {
        Node* item = node->list[i];
        // Holes such as the first slot of `[, a]` only skip a position.
        if (item->kind == NodeKind::Elision) continue;
        if (item->kind == NodeKind::SpreadElement) {
          item->kind = NodeKind::RestElement;
          // An array rest may be a nested pattern, unlike an object rest, but it may not have a
          // default: `[...a = 1] = b` fails.
          if (i + 1 != node->list.size || node->has(node_flags::TrailingComma) ||
              item->argument()->kind == NodeKind::AssignmentExpression) {
            early_error(p, ErrorCode::InvalidRestElement, item->range);
            ok = false;
          } else {
            ok = to_assignment_target(p, item->argument(), true) && ok;
          }
        } else {
          ok = element_to_target(p, item) && ok;
        }
      }
      return ok;
    }
    default: break;
  }
  // Any other kind, such as a call or a literal, cannot be written to.
  early_error(p, is_destructuring ? ErrorCode::InvalidDestructuringTarget : ErrorCode::InvalidAssignmentTarget,
              node->range);
  return false;
}

// Turns arrow parameters into bindings. Identifiers become BindingIdentifier and member
// expressions are rejected. Nodes that are already patterns are walked again so their elements
// still get checked.
bool to_binding(Parser& p, Node* node) {
  switch (node->kind) {
    case NodeKind::IdentifierReference:
      node->kind = NodeKind::BindingIdentifier;
      [[fallthrough]];
    case NodeKind::BindingIdentifier:
      if (is_eval_or_arguments(node->text)) {
        early_error(p, ErrorCode::InvalidBindingName, node->range);
        return false;
      }
      return true;
    case NodeKind::AssignmentExpression:
      // Only `x = 1` gives a parameter a default; `x += 1` breaks out to the error.
      if (node->oper() != Operator::Assign) break;
      node->kind = NodeKind::AssignmentPattern;
      node->op = 0;
      return to_binding(p, node->target());
    case NodeKind::AssignmentPattern: return to_binding(p, node->target());
    case NodeKind::ObjectExpression:
    case NodeKind::ObjectPattern: {
      // The trailing-comma flag is checked only for nodes converted from a literal here. A node
      // that was already an ObjectPattern skips that test.
      bool was_expression = node->kind == NodeKind::ObjectExpression;
      node->kind = NodeKind::ObjectPattern;
      bool ok = true;
      for (uint32_t i = 0; i < node->list.size; ++i) {
        Node* item = node->list[i];
        if (item->kind == NodeKind::SpreadElement || item->kind == NodeKind::RestElement) {
          item->kind = NodeKind::RestElement;
          NodeKind k = item->argument()->kind;
          // An object rest parameter must be a plain identifier: `({...a.b}) => 0` and `({...{x}})
          // => 0` are rejected.
          if (i + 1 != node->list.size || (was_expression && node->has(node_flags::TrailingComma)) ||
              (k != NodeKind::IdentifierReference && k != NodeKind::BindingIdentifier)) {
            early_error(p, ErrorCode::InvalidRestElement, item->range);
            ok = false;
          } else {
            ok = to_binding(p, item->argument()) && ok;
          }
        } else if (static_cast<PropertyKind>(item->op) != PropertyKind::Init) {
          early_error(p, ErrorCode::InvalidDestructuringTarget, item->range);
          ok = false;
        } else {
          ok = to_binding(p, item->value()) && ok;
        }
      }
      return ok;
    }
    case NodeKind::ArrayExpression:
    case NodeKind::ArrayPattern: {
      bool was_expression = node->kind == NodeKind::ArrayExpression;
      node->kind = NodeKind::ArrayPattern;
      bool ok = true;
      for (uint32_t i = 0; i < node->list.size; ++i) {
        Node* item = node->list[i];
        if (item->kind == NodeKind::Elision) continue;
        if (item->kind == NodeKind::SpreadElement || item->kind == NodeKind::RestElement) {
          item->kind = NodeKind::RestElement;
          // As with assignment, an array rest may be a nested pattern but may not have a default.
          if (i + 1 != node->list.size || (was_expression && node->has(node_flags::TrailingComma)) ||
              item->argument()->kind == NodeKind::AssignmentExpression) {
            early_error(p, ErrorCode::InvalidRestElement, item->range);
            ok = false;
          } else {
            ok = to_binding(p, item->argument()) && ok;
          }
        } else {
          ok = to_binding(p, item) && ok;
        }
      }
      return ok;
    }
    default: break;
  }
  // Member expressions, calls and every other kind cannot be parameters.
  early_error(p, ErrorCode::InvalidArrowParameters, node->range);
  return false;
}

}  // namespace nuvra::js_parser
