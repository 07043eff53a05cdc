// Functions, arrows, methods, classes and binding patterns. Each function body gets a fresh
// syntactic context (await/yield, super, new.target, labels, loops); private names used in
// a class are matched against its declarations when the class body ends, since a member
// may be used before it is declared.
#include <algorithm>

#include "js_parser/parser_internal.h"

namespace nuvra::js_parser {
namespace {

// Saves the context on entry and restores it when the function, method or arrow ends.
struct ContextScope {
  // The parser whose context is swapped, and a full copy of the context that was active before the
  // scope began.
  Parser& p;
  FunctionContext saved;
  // The whole outer context is copied into saved before being overwritten. label_floor is set to
  // the current label count, so labels declared outside the new body sit below the floor. The new
  // body also starts with zero loop and breakable depth, as if nothing enclosed it.
  explicit ContextScope(Parser& parser, const FunctionContext& next) : p(parser), saved(parser.ctx) {
    p.ctx = next;
    p.ctx.label_floor = static_cast<uint32_t>(p.labels.size());
    p.ctx.loop_depth = 0;
    p.ctx.breakable_depth = 0;
  }
  // Restoring on destruction means every early return from a parse function still puts back the
  // outer await, yield, super and label state.
  ~ContextScope() { p.ctx = saved; }
};

// Builds a fresh context for an ordinary function body. await is allowed only when the function
// itself is async, and new.target is always allowed. The super flags keep their defaults, so each
// caller must set them.
FunctionContext function_context(bool is_async, bool is_generator) {
  FunctionContext c;
  c.is_function = true;
  c.is_async = is_async;
  c.is_generator = is_generator;
  c.allow_await = is_async;
  c.allow_new_target = true;
  return c;
}

void parse_formal_parameters(Parser& p, Node* function) {
  expect(p, TokenKind::LParen);
  NoInScope scope(p, false);
  p.ctx.in_parameters = true;
  size_t mark = p.scratch.size();
  while (!p.failed && !at(p, TokenKind::RParen)) {
    if (at(p, TokenKind::Ellipsis)) {
      Node* rest = make(p, NodeKind::RestElement, p.tok.range.start);
      advance(p);
      rest->target() = parse_binding_target(p);
      // A default on a rest parameter, as in "(...a = 1)", is recorded as an early error, but
      // parsing carries on.
      if (at(p, TokenKind::Assign)) early_error(p, ErrorCode::InvalidRestElement, p.tok.range);
      p.scratch.push_back(finish(p, rest));
      // A rest parameter must be last; "(...a, b)" reaches this check on the comma and fails hard.
      if (!at(p, TokenKind::RParen)) fail_here(p, ErrorCode::InvalidRestElement);
      break;
    }
    p.scratch.push_back(parse_binding_element(p));
    if (!eat(p, TokenKind::Comma)) break;
  }
  function->list = take_list(p, mark);
  expect(p, TokenKind::RParen);
  p.ctx.in_parameters = false;
}

// check_params_simple runs before the body so the SimpleParameters flag is already set when the
// directive check below reads it. For example, "function f(a = 1) { 'use strict' }" gets
// UseStrictNonSimple.
void parse_body_checked(Parser& p, Node* function) {
  check_params_simple(function);
  bool use_strict = false;
  function->body() = parse_function_body(p, &use_strict);
  if (use_strict && !function->has(node_flags::SimpleParameters))
    early_error(p, ErrorCode::UseStrictNonSimple, function->body()->range);
}

// Only non-computed identifier and string keys yield text. Computed, numeric and private keys
// return an empty view, so "['constructor']" and "#constructor" never match the name checks in
// parse_class_member.
std::string_view static_key_text(const Node* member) {
  if (member->has(node_flags::Computed)) return {};
  const Node* k = member->key();
  if (k->kind == NodeKind::IdentifierName || k->kind == NodeKind::StringLiteral) return k->text;
  return {};
}

// kind is 0 for a plain member, 1 for a getter and 2 for a setter, which is how close_class
// recognises accessor pairs. A "#constructor" is reported but still recorded.
void declare_private(Parser& p, const Node* key, uint8_t kind, bool is_static) {
  if (key->kind != NodeKind::PrivateName) return;
  if (key->text == "constructor") early_error(p, ErrorCode::InvalidClassMember, key->range);
  p.private_declarations.push_back({key->text, kind, is_static, key->range});
}

// Checks the private names declared and used in the class that just ended.
void close_class(Parser& p) {
  // The frame is copied before the pop, because the declaration and reference start indices are
  // still needed after it is gone.
  ClassFrame frame = p.classes.back();
  p.classes.pop_back();
  auto decl_begin = p.private_declarations.begin() + frame.declarations_start;
  auto decl_end = p.private_declarations.end();
  // Only this class's declarations, from declarations_start onward, are sorted. stable_sort keeps
  // the source order within each name, so (run_end - 1) is the latest duplicate and the error
  // points at it.
  std::stable_sort(decl_begin, decl_end,
                   [](const PrivateDeclaration& a, const PrivateDeclaration& b) { return a.name < b.name; });
  for (auto it = decl_begin; it != decl_end;) {
    auto run_end = std::find_if(it, decl_end, [&](const PrivateDeclaration& d) { return d.name != it->name; });
    size_t n = static_cast<size_t>(run_end - it);
    // A name may appear twice only as a getter plus setter with the same staticness. "get #x(){}
    // set #x(v){}" passes. "#x; #x(){}" and "static get #x(){} set #x(v){}" both fail.
    bool accessor_pair = n == 2 && it[0].is_static == it[1].is_static &&
                         ((it[0].kind == 1 && it[1].kind == 2) || (it[0].kind == 2 && it[1].kind == 1));
    if (n > 1 && !accessor_pair) early_error(p, ErrorCode::DuplicatePrivateName, (run_end - 1)->range);
    it = run_end;
  }
  // Uses not declared here stay pending for the enclosing class.
  size_t keep = frame.references_start;
  // This compacts in place: references resolved here are dropped, and unresolved ones are shifted
  // down to index keep. The binary search relies on the sort above and compares by name only, so
  // the other fields of the probe do not matter.
  for (size_t i = frame.references_start; i < p.private_references.size(); ++i) {
    Node* ref = p.private_references[i];
    bool found = std::binary_search(decl_begin, decl_end, PrivateDeclaration{ref->text, 0, false, {}},
                                    [](const PrivateDeclaration& a, const PrivateDeclaration& b) {
                                      return a.name < b.name;
                                    });
    if (found) continue;
    // The frame has already been popped, so an empty stack means there is no enclosing class that
    // could still declare the name.
    if (p.classes.empty()) early_error(p, ErrorCode::UndeclaredPrivateName, ref->range);
    else p.private_references[keep++] = ref;
  }
  // Unresolved references keep their positions at or after the outer frame's references_start, so
  // the outer class's close_class will examine them.
  p.private_references.resize(keep);
  // This class's declarations are discarded, so an outer class never sees a nested class's private
  // names.
  p.private_declarations.resize(frame.declarations_start);
}

// Decides whether static, async, get or set is a modifier or is itself the member's name. In
// "static(){}", "get = 1" or "async;", the next token is on the excluded list, so the word becomes
// the key.
bool is_member_modifier_follower(const Token& t) {
  return t.kind != TokenKind::LParen && t.kind != TokenKind::Assign && t.kind != TokenKind::Semicolon &&
         t.kind != TokenKind::RBrace && t.kind != TokenKind::End && t.kind != TokenKind::Error;
}

// The caller has already consumed "static", and start is its position. The block gets a fresh
// context via ContextScope: await is disallowed, super properties and new.target are allowed, it
// is marked as class initialisation, and labels and loops are reset.
Node* parse_static_block(Parser& p, uint32_t start) {
  Node* n = make(p, NodeKind::StaticBlock, start);
  FunctionContext c;
  c.allow_await = false;
  c.allow_super_property = true;
  c.allow_new_target = true;
  c.in_class_init = true;
  ContextScope scope(p, c);
  NoInScope no_in(p, false);
  expect(p, TokenKind::LBrace);
  size_t mark = p.scratch.size();
  while (!p.failed && !at(p, TokenKind::RBrace)) p.scratch.push_back(parse_statement_list_item(p));
  n->list = take_list(p, mark);
  expect(p, TokenKind::RBrace);
  return finish(p, n);
}

// Modifiers are recognised in a fixed order: static, async, "*", then get/set. A modifier spelled
// with an escape is never treated as a modifier and falls through to be the key.
Node* parse_class_member(Parser& p, bool is_derived, bool* has_constructor) {
  uint32_t start = p.tok.range.start;
  bool is_static = false, is_async = false, is_generator = false;
  PropertyKind kind = PropertyKind::Method;
  bool is_accessor = false;
  if (at_keyword(p, Keyword::Static) && !p.tok.has_escape) {
    Token next = peek(p);
    if (next.kind == TokenKind::LBrace) {
      advance(p);
      return parse_static_block(p, start);
    }
    if (is_member_modifier_follower(next)) {
      is_static = true;
      advance(p);
    }
  }
  if (at_keyword(p, Keyword::Async) && !p.tok.has_escape) {
    Token next = peek(p);
    // A line break after async makes the word a field named async, so "async" on one line followed
    // by "foo(){}" on the next yields two members.
    if (is_member_modifier_follower(next) && !next.newline_before) {
      is_async = true;
      advance(p);
    }
  }
  if (at(p, TokenKind::Star)) {
    is_generator = true;
    advance(p);
  }
  // get/set are accessor modifiers only when there is no async or "*" before them. So "async
  // get(){}" is an async method named get.
  if (!is_async && !is_generator && at(p, TokenKind::Name) && !p.tok.has_escape &&
      (p.tok.keyword == Keyword::Get || p.tok.keyword == Keyword::Set)) {
    Token next = peek(p);
    if (is_member_modifier_follower(next)) {
      kind = p.tok.keyword == Keyword::Get ? PropertyKind::Get : PropertyKind::Set;
      is_accessor = true;
      advance(p);
    }
  }
  Node* member = make(p, NodeKind::MethodDefinition, start);
  if (is_static) member->flags |= node_flags::Static;
  member->key() = parse_property_key(p, member, true);
  std::string_view name = static_key_text(member);
  // Any modifier forces a method even without a following parenthesis, and parse_method then
  // parses the parameter list.
  bool is_method = at(p, TokenKind::LParen) || is_async || is_generator || is_accessor;
  if (is_method) {
    // Only a non-static member whose key is the identifier or string "constructor" counts. An
    // async, generator or accessor constructor is reported and keeps its kind. has_constructor is
    // set in both cases, so a later constructor is still reported as a duplicate.
    if (!is_static && name == "constructor" && member->key()->kind != NodeKind::PrivateName) {
      if (is_async || is_generator || is_accessor) early_error(p, ErrorCode::InvalidConstructor, member->key()->range);
      else kind = PropertyKind::Constructor;
      if (*has_constructor) early_error(p, ErrorCode::DuplicateConstructor, member->key()->range);
      *has_constructor = true;
    }
    if (is_static && name == "prototype") early_error(p, ErrorCode::InvalidClassMember, member->key()->range);
    member->op = static_cast<uint8_t>(kind);
    declare_private(p, member->key(), kind == PropertyKind::Get ? 1 : kind == PropertyKind::Set ? 2 : 0, is_static);
    // is_derived only matters for a real constructor, because parse_method enables super() solely
    // when kind is Constructor.
    member->value() = parse_method(p, kind, is_async, is_generator, true, is_derived);
    return finish(p, member);
  }
  // The node made as a MethodDefinition is re-tagged as a field. A field named constructor (static
  // or not), or a static field named prototype, is invalid.
  member->kind = NodeKind::PropertyDefinition;
  if (name == "constructor" || (is_static && name == "prototype"))
    early_error(p, ErrorCode::InvalidClassMember, member->key()->range);
  declare_private(p, member->key(), 0, is_static);
  if (eat(p, TokenKind::Assign)) {
    // Initialisers get their own fresh context: no await, super properties and new.target allowed,
    // and marked as class initialisation. The scope ends when this block closes, before
    // consume_semicolon.
    FunctionContext c;
    c.allow_await = false;
    c.allow_super_property = true;
    c.allow_new_target = true;
    c.in_class_init = true;
    ContextScope scope(p, c);
    NoInScope no_in(p, false);
    member->value() = parse_assignment(p);
  }
  consume_semicolon(p);
  return finish(p, member);
}

}  // namespace

// A list is simple only when every entry is a bare BindingIdentifier. An empty list counts as
// simple. Any pattern, default or rest clears the flag by leaving it unset.
void check_params_simple(Node* function) {
  for (const Node* param : function->list)
    if (param->kind != NodeKind::BindingIdentifier) return;
  function->flags |= node_flags::SimpleParameters;
}

// Outside any class, a private name is reported at once. Inside one, it is queued and resolved
// when the innermost class closes, or passed outward from there.
void note_private_reference(Parser& p, Node* name) {
  if (p.classes.empty()) {
    early_error(p, ErrorCode::UndeclaredPrivateName, name->range);
    return;
  }
  p.private_references.push_back(name);
}

Node* parse_binding_identifier(Parser& p) {
  if (!at(p, TokenKind::Name)) {
    fail_here(p, ErrorCode::UnexpectedToken);
    return invalid(p);
  }
  // An escaped name is looked up from its decoded value, so an escaped spelling of a reserved word
  // is reported as EscapedKeyword instead of ReservedWord. In both cases the identifier node is
  // still built.
  Keyword k = p.tok.has_escape ? lookup_keyword(p.tok.value) : p.tok.keyword;
  if (is_reserved_word(k))
    early_error(p, p.tok.has_escape ? ErrorCode::EscapedKeyword : ErrorCode::ReservedWord, p.tok.range);
  else if (is_eval_or_arguments(p.tok.value))
    early_error(p, ErrorCode::InvalidBindingName, p.tok.range);
  Node* id = make_identifier(p, NodeKind::BindingIdentifier, p.tok);
  advance(p);
  return id;
}

Node* parse_binding_element(Parser& p) {
  Node* target = parse_binding_target(p);
  if (!at(p, TokenKind::Assign)) return target;
  Node* n = make(p, NodeKind::AssignmentPattern, target->range.start);
  advance(p);
  n->target() = target;
  n->default_value() = parse_assignment(p);
  return finish(p, n);
}

Node* parse_binding_target(Parser& p) {
  // Deep limits recursion through nested patterns. Past the limit, an invalid node is returned
  // without consuming anything.
  Deep guard(p);
  if (!guard.ok) return invalid(p);
  if (at(p, TokenKind::Name)) return parse_binding_identifier(p);
  if (at(p, TokenKind::LBracket)) {
    Node* n = make(p, NodeKind::ArrayPattern, p.tok.range.start);
    advance(p);
    size_t mark = p.scratch.size();
    while (!p.failed && !at(p, TokenKind::RBracket)) {
      // Each bare comma becomes an Elision. "[a,,b]" yields a, Elision, b because the first comma
      // is taken by expect below and the second lands here.
      if (at(p, TokenKind::Comma)) {
        p.scratch.push_back(make(p, NodeKind::Elision, p.tok.range.start));
        advance(p);
        continue;
      }
      if (at(p, TokenKind::Ellipsis)) {
        Node* rest = make(p, NodeKind::RestElement, p.tok.range.start);
        advance(p);
        rest->target() = parse_binding_target(p);
        p.scratch.push_back(finish(p, rest));
        if (!at(p, TokenKind::RBracket)) fail_here(p, ErrorCode::InvalidRestElement);
        break;
      }
      p.scratch.push_back(parse_binding_element(p));
      // After an element there must be "]" or a comma. "[a b]" fails the expect and leaves the
      // loop. "[a,]" consumes the comma and then stops at "]" with no Elision.
      if (!at(p, TokenKind::RBracket) && !expect(p, TokenKind::Comma)) break;
    }
    n->list = take_list(p, mark);
    expect(p, TokenKind::RBracket);
    return finish(p, n);
  }
  if (at(p, TokenKind::LBrace)) {
    Node* n = make(p, NodeKind::ObjectPattern, p.tok.range.start);
    advance(p);
    size_t mark = p.scratch.size();
    while (!p.failed && !at(p, TokenKind::RBrace)) {
      if (at(p, TokenKind::Ellipsis)) {
        Node* rest = make(p, NodeKind::RestElement, p.tok.range.start);
        advance(p);
        rest->target() = parse_binding_identifier(p);
        p.scratch.push_back(finish(p, rest));
        if (!at(p, TokenKind::RBrace)) fail_here(p, ErrorCode::InvalidRestElement);
        break;
      }
      Node* prop = make(p, NodeKind::Property, p.tok.range.start);
      // The first token is kept because parse_property_key consumes it, and the shorthand branch
      // needs its spelling, range and escape state.
      Token first = p.tok;
      prop->key() = parse_property_key(p, prop, false);
      if (eat(p, TokenKind::Colon)) {
        prop->value() = parse_binding_element(p);
      } else if (first.kind == TokenKind::Name && !prop->has(node_flags::Computed)) {
        prop->flags |= node_flags::Shorthand;
        Keyword k = first.has_escape ? lookup_keyword(first.value) : first.keyword;
        if (is_reserved_word(k)) early_error(p, ErrorCode::ReservedWord, first.range);
        else if (is_eval_or_arguments(first.value)) early_error(p, ErrorCode::InvalidBindingName, first.range);
        Node* local = make_identifier(p, NodeKind::BindingIdentifier, first);
        if (at(p, TokenKind::Assign)) {
          Node* def = make(p, NodeKind::AssignmentPattern, first.range.start);
          advance(p);
          def->target() = local;
          def->default_value() = parse_assignment(p);
          local = finish(p, def);
        }
        prop->value() = local;
      } else {
        fail_here(p, ErrorCode::UnexpectedToken);
        prop->value() = invalid(p);
      }
      p.scratch.push_back(finish(p, prop));
      if (!eat(p, TokenKind::Comma)) break;
    }
    n->list = take_list(p, mark);
    expect(p, TokenKind::RBrace);
    return finish(p, n);
  }
  fail_here(p, ErrorCode::UnexpectedToken);
  return invalid(p);
}

// Keywords arrive as Name tokens carrying a keyword field, so words like get or static are
// accepted as keys. A computed key sets Computed on owner and returns the inner expression itself,
// with no wrapper node. Private names are accepted only when allow_private is true; otherwise they
// fall through to the failure.
Node* parse_property_key(Parser& p, Node* owner, bool allow_private) {
  uint32_t start = p.tok.range.start;
  switch (p.tok.kind) {
    case TokenKind::Name: {
      Node* n = make_identifier(p, NodeKind::IdentifierName, p.tok);
      advance(p);
      return n;
    }
    case TokenKind::String:
    case TokenKind::Number:
    case TokenKind::BigInt: {
      NodeKind kind = at(p, TokenKind::String)   ? NodeKind::StringLiteral
                      : at(p, TokenKind::Number) ? NodeKind::NumericLiteral
                                                 : NodeKind::BigIntLiteral;
      Node* n = make(p, kind, start);
      n->text = p.tok.value;
      n->number = p.tok.number;
      advance(p);
      return finish(p, n);
    }
    case TokenKind::LBracket: {
      advance(p);
      owner->flags |= node_flags::Computed;
      NoInScope scope(p, false);
      Node* e = parse_assignment(p);
      expect(p, TokenKind::RBracket);
      return e;
    }
    case TokenKind::PrivateName:
      if (allow_private) {
        Node* n = make_identifier(p, NodeKind::PrivateName, p.tok);
        advance(p);
        return n;
      }
      break;
    default: break;
  }
  fail_here(p, ErrorCode::UnexpectedToken);
  return invalid(p);
}

// The current token is "function"; start may be earlier, for example at a preceding async. The
// name is parsed before the function's own context is entered, so it is checked under the
// enclosing rules. A declaration without a name fails and returns before its parameters or body
// are parsed.
Node* parse_function(Parser& p, uint32_t start, bool is_async, FunctionKind kind) {
  Deep guard(p);
  if (!guard.ok) return invalid(p);
  Node* n = make(p, kind == FunctionKind::Expression ? NodeKind::FunctionExpression : NodeKind::FunctionDeclaration,
                 start);
  advance(p);  // function
  bool is_generator = eat(p, TokenKind::Star);
  if (is_async) n->flags |= node_flags::Async;
  if (is_generator) n->flags |= node_flags::Generator;
  if (at(p, TokenKind::Name)) {
    n->binding() = parse_binding_identifier(p);
  } else if (kind == FunctionKind::Declaration) {
    fail_here(p, ErrorCode::UnexpectedToken);
    return n;
  }
  ContextScope scope(p, function_context(is_async, is_generator));
  NoInScope no_in(p, false);
  parse_formal_parameters(p, n);
  parse_body_checked(p, n);
  return finish(p, n);
}

// The current token is expected to be "(", where the node starts. super property access is always
// allowed in a method, but super() is allowed only in a derived class's constructor.
Node* parse_method(Parser& p, PropertyKind kind, bool is_async, bool is_generator, bool is_class_member,
                   bool is_derived_constructor) {
  Deep guard(p);
  if (!guard.ok) return invalid(p);
  Node* n = make(p, NodeKind::FunctionExpression, p.tok.range.start);
  if (is_async) n->flags |= node_flags::Async;
  if (is_generator) n->flags |= node_flags::Generator;
  FunctionContext c = function_context(is_async, is_generator);
  c.allow_super_property = true;
  c.allow_super_call = is_class_member && kind == PropertyKind::Constructor && is_derived_constructor;
  ContextScope scope(p, c);
  NoInScope no_in(p, false);
  parse_formal_parameters(p, n);
  // A getter must have no parameters. A setter needs exactly one parameter that is not a rest, so
  // "set x(a, b)" and "set x(...a)" are both rejected. The error spans from "(" to the end of ")".
  if (kind == PropertyKind::Get && n->list.size != 0)
    early_error(p, ErrorCode::InvalidAccessorParameters, {n->range.start, p.prev_end});
  if (kind == PropertyKind::Set && (n->list.size != 1 || n->list[0]->kind == NodeKind::RestElement))
    early_error(p, ErrorCode::InvalidAccessorParameters, {n->range.start, p.prev_end});
  parse_body_checked(p, n);
  return finish(p, n);
}

// The caller has already parsed the parameters, and the current token is "=>". On deep nesting,
// the node keeps its params and returns before advancing.
Node* parse_arrow_rest(Parser& p, uint32_t start, NodeList params, bool is_async) {
  Deep guard(p);
  Node* n = make(p, NodeKind::ArrowFunction, start);
  n->list = params;
  if (!guard.ok) return n;
  if (is_async) n->flags |= node_flags::Async;
  advance(p);  // =>
  // Arrows keep the enclosing function's super, new.target and `arguments` rules.
  FunctionContext c = function_context(is_async, false);
  c.allow_super_property = p.ctx.allow_super_property;
  c.allow_super_call = p.ctx.allow_super_call;
  c.allow_new_target = p.ctx.allow_new_target;
  c.in_class_init = p.ctx.in_class_init;
  ContextScope scope(p, c);
  if (at(p, TokenKind::LBrace)) {
    NoInScope no_in(p, false);
    parse_body_checked(p, n);
  } else {
    // A concise body has no directive prologue, so only the simple-parameter flag is computed. The
    // body is parsed without a NoInScope of its own.
    check_params_simple(n);
    n->flags |= node_flags::ExpressionBody;
    n->body() = parse_assignment(p);
  }
  return finish(p, n);
}

Node* parse_class(Parser& p, FunctionKind kind) {
  Deep guard(p);
  if (!guard.ok) return invalid(p);
  Node* n = make(p, kind == FunctionKind::Expression ? NodeKind::ClassExpression : NodeKind::ClassDeclaration,
                 p.tok.range.start);
  advance(p);  // class
  // "extends" is excluded as a name so that "class extends B {}" parses as an anonymous class
  // expression.
  if (at(p, TokenKind::Name) && !at_keyword(p, Keyword::Extends)) {
    n->binding() = parse_binding_identifier(p);
  } else if (kind == FunctionKind::Declaration) {
    fail_here(p, ErrorCode::UnexpectedToken);
    return n;
  }
  if (at_keyword(p, Keyword::Extends)) {
    advance(p);
    // The heritage expression is parsed before this class's frame is pushed. Private names used in
    // it therefore belong to the enclosing class, or are reported if there is none.
    n->superclass() = parse_lhs_expression(p);
  }
  expect(p, TokenKind::LBrace);
  NoInScope no_in(p, false);
  // The frame records where this class's entries begin in the two shared vectors, and close_class
  // examines only entries from those indices on.
  p.classes.push_back({static_cast<uint32_t>(p.private_declarations.size()),
                       static_cast<uint32_t>(p.private_references.size())});
  size_t mark = p.scratch.size();
  bool has_constructor = false;
  while (!p.failed && !at(p, TokenKind::RBrace)) {
    // Stray semicolons between members are skipped. has_constructor is shared across all members
    // so a second constructor can be detected.
    if (eat(p, TokenKind::Semicolon)) continue;
    p.scratch.push_back(parse_class_member(p, n->superclass() != nullptr, &has_constructor));
  }
  n->list = take_list(p, mark);
  expect(p, TokenKind::RBrace);
  // close_class runs even when parsing failed partway, keeping the frame stack and the shared
  // vectors balanced.
  close_class(p);
  return finish(p, n);
}

}  // namespace nuvra::js_parser
