// Facts of `$component` initialisers: one walk over the whole program finds the calls of
// the undeclared global `$component`; each initialiser contributes its span (which bounds
// the free references reported), the properties its first parameter destructures, and
// the direct synchronous writes to the destructured `scope` variable in its own body.
#include <algorithm>
#include <string>

#include "browser_analysis/analysis_internal.h"
#include "browser_analysis/browser_analysis.h"
#include "util/internal_error.h"

namespace nuvra::browser_analysis {

namespace {

using js_parser::Node;
using js_parser::NodeKind;
using js_parser::NO_INDEX;
using js_parser::Semantics;

// One destructured property of an initialiser's first parameter before its references are
// gathered: `key` is the static property name, `local` the bound identifier's text, `symbol` the
// resolved symbol that finish_binding_facts uses to list every reference, and `span` the binding
// identifier's range.
struct RawBindingFact {
  std::string key;
  std::string local;
  uint32_t symbol;
  ByteRange span;
};

// The binding of the `scope` property. The name allows a cheap text test, and the symbol rejects
// any other declaration that is spelled the same.
struct ScopeVariable {
  std::string_view name;
  uint32_t symbol;
};

// Calls `f` on every direct child, each node once (an export specifier `{ "x" } from`
// uses one node as both its local and exported name).
template <class F>
void for_each_child(const Node& node, F&& f) {
  if (node.a) f(*node.a);
  if (node.b && node.b != node.a) f(*node.b);
  if (node.c) f(*node.c);
  if (node.d) f(*node.d);
  for (const Node* child : node.list) f(*child);
}

bool is_function(const Node& node) {
  return node.kind == NodeKind::ArrowFunction || node.kind == NodeKind::FunctionExpression ||
         node.kind == NodeKind::FunctionDeclaration;
}

// The binding identifier a pattern reduces to once `= default` parts are removed, if any.
const Node* plain_binding(const Node* pattern) {
  while (pattern && pattern->kind == NodeKind::AssignmentPattern) pattern = pattern->target();
  // Nested patterns such as `{ x: { y } }` or `{ x: [y] }` give nullptr, so such properties
  // produce no fact and are never taken as the scope variable.
  return pattern && pattern->kind == NodeKind::BindingIdentifier ? pattern : nullptr;
}

// The object pattern of a function's first parameter; a default for the whole parameter
// (`({ scope } = {}) =>`) is not part of it.
const Node* first_parameter_pattern(const Node& function) {
  if (function.list.empty()) return nullptr;
  const Node* first = function.list[0];
  // Only the whole-parameter default is removed; for `({ scope } = {}) =>` the ObjectPattern
  // itself is returned.
  if (first->kind == NodeKind::AssignmentPattern) first = first->target();
  return first && first->kind == NodeKind::ObjectPattern ? first : nullptr;
}

uint32_t symbol_of(const Semantics& sem, const Node& identifier) {
  // Checks the id before sem.symbol_of indexes its table with it.
  ensure(identifier.id < sem.symbol_of_identifier.size(), "identifier id out of range");
  return sem.symbol_of(identifier);
}

// The scope variable spelled and resolved as such; a shadowing declaration is another symbol.
bool is_scope_reference(const Semantics& sem, const Node* node, const ScopeVariable& scope) {
  // `(scope).x` and `scope.x` name the same object, so parentheses are removed before the test.
  node = js_parser::skip_parentheses(node);
  return node && node->kind == NodeKind::IdentifierReference && node->text == scope.name &&
         symbol_of(sem, *node) == scope.symbol;
}

// Name and span of a member key that names a property statically: `.x`, `['x']`, `[`x`]`.
std::optional<std::pair<std::string, ByteRange>> member_key(const Node& member) {
  const Node* key = member.property();
  // A non-computed key is `.x` or `.#x`; only the first names a property statically.
  if (!member.has(js_parser::node_flags::Computed)) {
    if (key->kind != NodeKind::IdentifierName) return std::nullopt;  // #private
    return std::pair{std::string(key->text), key->range};
  }
  // A computed key counts only when it is a string or template literal; `scope[0]` and `scope[k]`
  // are rejected. A template with substitutions also fails inside static_property_key_name.
  if (key->kind != NodeKind::StringLiteral && key->kind != NodeKind::TemplateLiteral) return std::nullopt;
  std::optional<std::string> name = static_property_key_name(*key);
  if (!name) return std::nullopt;
  return std::pair{std::move(*name), key->range};
}

// Direct writes in one initialiser body; never enters nested functions, whose code does
// not run synchronously with the initialiser.
struct ScopeWriteCollector {
  const Semantics& sem;
  ScopeVariable scope;
  // Start offset of the earliest plain assignment to the scope variable itself. Writes whose key
  // lies at or after it go to a replacement object, and record_function drops them.
  std::optional<uint32_t> cut_off;
  // Member writes in visiting order, unsorted and possibly duplicated; analyze_component_js sorts
  // and deduplicates them later.
  std::vector<ScopeWrite> writes;

  void visit(const Node& node) {
    // The initialiser itself is never passed here (record_function visits its body), so this stops
    // only at functions nested inside it.
    if (is_function(node)) return;
    if (node.kind == NodeKind::AssignmentExpression) visit_assignment_expression(node);
    if (node.kind == NodeKind::CallExpression) visit_call_expression(node);
    // Children are visited after the node's own checks, so `scope.a = scope.b = 1` records both
    // writes.
    for_each_child(node, [this](const Node& child) { visit(child); });
  }

  void visit_assignment_expression(const Node& assignment) {
    if (assignment.oper() != js_parser::Operator::Assign) return;
    // Parentheses around the target do not change what is assigned: `(scope) = {}`
    // replaces the scope variable just as `scope = {}` does.
    const Node* target = js_parser::skip_parentheses(assignment.target());
    if (target->kind == NodeKind::IdentifierReference) {
      // The cut-off is positional, not flow-based: with `scope = {}` at offsets 40 and 90 it is
      // 40, even if the first assignment sits in a branch that never runs.
      if (is_scope_reference(sem, target, scope))
        cut_off = std::min(cut_off.value_or(UINT32_MAX), assignment.range.start);
      return;
    }
    // Only a direct member of the scope variable is recorded; `scope.a.b = 1` has `scope.a` as its
    // object and is skipped.
    if (target->kind != NodeKind::MemberExpression || !is_scope_reference(sem, target->object(), scope)) return;
    if (auto key = member_key(*target))
      writes.push_back({std::move(key->first), key->second.start, key->second.end, assignment.value()->range.start,
                        assignment.value()->range.end});
  }

  void visit_call_expression(const Node& call) {
    // Matches `Object.assign(scope, { ... })`; only the second argument is read, and any later
    // source objects are ignored.
    if (!is_object_assign_on_scope(call)) return;
    record_object_assign_writes(*call.list[1]);
  }

  bool is_object_assign_on_scope(const Node& call) const {
    const Node* callee = js_parser::skip_parentheses(call.callee());
    while (callee->kind == NodeKind::ChainExpression) callee = js_parser::skip_parentheses(callee->expression());
    if (callee->kind != NodeKind::MemberExpression || callee->property()->kind == NodeKind::PrivateName) return false;
    const Node* object = js_parser::skip_parentheses(callee->object());
    // `Object` is matched by spelling alone; its resolution is not looked up.
    if (object->kind != NodeKind::IdentifierReference || object->text != "Object") return false;
    auto key = member_key(*callee);
    if (!key || key->first != "assign") return false;
    // At least two arguments are needed, and a spread first argument, as in
    // `Object.assign(...args)`, cannot be tied to the scope variable.
    if (call.list.size < 2 || call.list[0]->kind == NodeKind::SpreadElement) return false;
    return is_scope_reference(sem, call.list[0], scope) && call.list[1]->kind == NodeKind::ObjectExpression;
  }

  void record_object_assign_writes(const Node& object) {
    for (const Node* property : object.list) {
      if (property->kind != NodeKind::Property) continue;  // spread
      std::optional<std::string> name = static_property_key_name(*property->key());
      // Computed keys without a static name, such as `[k]: 1`, are skipped.
      if (!name) continue;
      writes.push_back({std::move(*name), property->key()->range.start, property->key()->range.end,
                        property->value()->range.start, property->value()->range.end});
    }
  }
};

// Accumulates facts across every `$component` initialiser in the program; analyze_component_js
// sorts and finishes them afterwards.
struct ComponentScopeVisitor {
  const Semantics& sem;
  std::vector<ByteRange> initializer_spans;
  std::vector<RawBindingFact> binding_facts;
  std::vector<ScopeWrite> scope_writes;

  void visit_statement(const Node& node) {
    if (node.kind == NodeKind::CallExpression) visit_call_expression(node);
    // Descends into every node, nested functions included, so calls anywhere are found. An
    // initialiser inside another one adds a nested span, which outermost_spans later absorbs.
    for_each_child(node, [this](const Node& child) { visit_statement(child); });
  }

  void visit_call_expression(const Node& call) {
    const Node* callee = js_parser::skip_parentheses(call.callee());
    if (callee->kind != NodeKind::IdentifierReference || callee->text != "$component") return;
    const uint32_t reference = sem.reference_of(*callee);
    ensure(reference < sem.references.size(), "identifier reference without a reference");
    // A `$component` that resolves to a local declaration or import is a different function, so
    // only the unresolved global counts.
    if (sem.references[reference].symbol != NO_INDEX) return;
    if (call.list.empty() || call.list[0]->kind == NodeKind::SpreadElement) return;
    record_component_initializer(*call.list[0]);
  }

  // Accepts a function directly or an object literal's `init` property, recursively, so `{ init: {
  // init: () => {} } }` also reaches the function. Each property keyed `init` is followed.
  void record_component_initializer(const Node& expression) {
    const Node* node = js_parser::skip_parentheses(&expression);
    if (node->kind == NodeKind::ArrowFunction || node->kind == NodeKind::FunctionExpression) {
      record_function(*node);
    } else if (node->kind == NodeKind::ObjectExpression) {
      for (const Node* property : node->list) {
        if (property->kind != NodeKind::Property) continue;  // spread
        if (static_property_key_name(*property->key()) == "init") record_component_initializer(*property->value());
      }
    }
  }

  void record_function(const Node& function) {
    // The span is recorded before the parameters are examined, so an initialiser without a `{
    // scope }` parameter still bounds the free references.
    initializer_spans.push_back(function.range);
    collect_binding_facts(function);
    std::optional<ScopeVariable> scope = find_scope_binding(function);
    if (!scope) return;
    ScopeWriteCollector collector{sem, *scope, std::nullopt, {}};
    // An expression body (`({ scope }) => (scope.x = 1)`) is the expression itself; a block body
    // is visited one statement at a time.
    if (function.has(js_parser::node_flags::ExpressionBody)) {
      collector.visit(*function.body());
    } else {
      for (const Node* statement : function.body()->list) collector.visit(*statement);
    }
    for (ScopeWrite& write : collector.writes)
      if (!collector.cut_off || write.key_start < *collector.cut_off) scope_writes.push_back(std::move(write));
  }

  void collect_binding_facts(const Node& function) {
    const Node* pattern = first_parameter_pattern(function);
    if (!pattern) return;
    for (const Node* property : pattern->list) {
      // A rest element `...rest` has no key and is skipped.
      if (property->kind != NodeKind::Property) continue;  // rest element
      std::optional<std::string> key = static_property_key_name(*property->key());
      const Node* binding = plain_binding(property->value());
      // `{ scope: s = {} }` yields key `scope` and local `s`; computed keys without a static name
      // and nested patterns yield nothing.
      if (!key || !binding) continue;
      binding_facts.push_back({std::move(*key), std::string(binding->text), symbol_of(sem, *binding), binding->range});
    }
  }

  std::optional<ScopeVariable> find_scope_binding(const Node& function) const {
    const Node* pattern = first_parameter_pattern(function);
    if (!pattern) return std::nullopt;
    for (const Node* property : pattern->list) {
      // A `scope` key whose value is a nested pattern is skipped, and the search goes on to any
      // later `scope` key.
      if (property->kind != NodeKind::Property || static_property_key_name(*property->key()) != "scope") continue;
      if (const Node* binding = plain_binding(property->value())) return ScopeVariable{binding->text, symbol_of(sem, *binding)};
    }
    return std::nullopt;
  }
};

bool scope_write_less(const ScopeWrite& x, const ScopeWrite& y) {
  // Orders writes by key span, then by name. The stable sort followed by std::unique removes
  // adjacent entries that ScopeWrite's equality finds the same.
  if (x.key_start != y.key_start) return x.key_start < y.key_start;
  if (x.key_end != y.key_end) return x.key_end < y.key_end;
  return x.name < y.name;
}

bool binding_fact_less(const BindingFact& x, const BindingFact& y) {
  if (x.start != y.start) return x.start < y.start;
  if (x.end != y.end) return x.end < y.end;
  return x.local < y.local;
}

// Consumes `raw`: its strings are moved into the returned facts.
std::vector<BindingFact> finish_binding_facts(const Semantics& sem, std::vector<RawBindingFact>& raw) {
  std::vector<BindingFact> facts;
  facts.reserve(raw.size());
  for (RawBindingFact& r : raw) {
    ensure(r.symbol < sem.symbols.size(), "binding without a symbol");
    BindingFact fact{std::move(r.key), std::move(r.local), r.span.start, r.span.end, {}};
    // Every reference of the binding's symbol, read or write, is listed by span.
    for (uint32_t index : sem.symbols[r.symbol].references) {
      ensure(index < sem.references.size(), "symbol reference index out of range");
      const ByteRange span = sem.references[index].identifier->range;
      fact.references.emplace_back(span.start, span.end);
    }
    std::sort(fact.references.begin(), fact.references.end());
    // The span list is sorted first so std::unique can drop repeated spans.
    fact.references.erase(std::unique(fact.references.begin(), fact.references.end()), fact.references.end());
    facts.push_back(std::move(fact));
  }
  // Sorting by (start, end, local) alone leaves equal facts adjacent only when every
  // other field agrees too; a final stable pass removes exact repeats.
  std::stable_sort(facts.begin(), facts.end(), binding_fact_less);
  facts.erase(std::unique(facts.begin(), facts.end()), facts.end());
  return facts;
}

// Outermost initialiser spans, sorted. Function spans nest or are disjoint, so a span
// inside a kept one adds nothing.
std::vector<ByteRange> outermost_spans(std::vector<ByteRange> spans) {
  std::sort(spans.begin(), spans.end());
  std::vector<ByteRange> out;
  for (const ByteRange& span : spans) {
    // This compares only against the last kept span, which is enough because spans nest or are
    // disjoint. For [10,50), [20,30), [60,80) it keeps [10,50) and [60,80).
    if (!out.empty() && out.back().contains(span)) continue;
    out.push_back(span);
  }
  return out;
}

bool inside_any(const std::vector<ByteRange>& outermost, ByteRange span) {
  // The last outermost span starting at or before `span.start` is the only candidate.
  auto it = std::upper_bound(outermost.begin(), outermost.end(), span.start,
                             [](uint32_t start, const ByteRange& r) { return start < r.start; });
  // With outermost [10,50) and [60,80), a reference at [65,70) finds [60,80) and is inside; one at
  // [55,58) finds [10,50), which does not contain it.
  return it != outermost.begin() && std::prev(it)->contains(span);
}

std::vector<FreeReference> free_references_inside(const Semantics& sem, const std::vector<ByteRange>& spans) {
  const std::vector<ByteRange> outermost = outermost_spans(spans);
  std::vector<FreeReference> refs;
  // A program with no initialiser reports no free references at all.
  if (outermost.empty()) return refs;
  for (const js_parser::UnresolvedName& group : sem.unresolved) {
    for (uint32_t index : group.references) {
      ensure(index < sem.references.size(), "unresolved reference index out of range");
      const ByteRange span = sem.references[index].identifier->range;
      // Empty spans are skipped; only references inside some initialiser are reported, with
      // absolute offsets.
      if (span.start < span.end && inside_any(outermost, span))
        refs.push_back({std::string(group.name), span.start, span.end});
    }
  }
  internal::sort_free_references(refs);
  // After sorting, exact repeats are adjacent and are removed.
  refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
  return refs;
}

}  // namespace

ComponentSourceFacts analyze_component_js(std::string_view source) {
  ComponentSourceFacts facts;
  std::optional<internal::Analysed> analysed = internal::analyze_program(source);
  // When the parse fails, the facts are returned with `ok` false and every list empty.
  if (!analysed) return facts;
  const Semantics& sem = analysed->semantics;

  ComponentScopeVisitor visitor{sem, {}, {}, {}};
  // Only the program's top-level statements are passed in; visit_statement descends from them.
  for (const Node* statement : analysed->parsed.program->list) visitor.visit_statement(*statement);

  std::stable_sort(visitor.scope_writes.begin(), visitor.scope_writes.end(), scope_write_less);
  visitor.scope_writes.erase(std::unique(visitor.scope_writes.begin(), visitor.scope_writes.end()),
                             visitor.scope_writes.end());
  facts.scope_writes = std::move(visitor.scope_writes);
  facts.binding_facts = finish_binding_facts(sem, visitor.binding_facts);
  facts.free_references = free_references_inside(sem, visitor.initializer_spans);
  facts.ok = true;
  return facts;
}

}  // namespace nuvra::browser_analysis
