// Statements, declarations and module items of the recursive-descent parser, plus the
// cursor helpers the other parser files share. Labels and break/continue targets are
// checked here; declarations and their conflicts are left to the semantic pass.
#include <algorithm>

#include "js_parser/parser_internal.h"
#include "util/utf8.h"

namespace nuvra::js_parser {

// ---------------------------------------------------------------------------------------
// Cursor and node helpers.

void fail(Parser& p, ErrorCode code, ByteRange range) {
  // Only the first fatal error is recorded. Each later call still resets the cursor, so a cascade
  // of failures adds nothing to the error list.
  if (!p.failed) {
    p.out.errors.push_back({code, range});
    p.failed = true;
  }
  // Forcing the current token to End, with no keyword, stops every loop guarded by `!p.failed` or
  // by a check for a closing token. Any `at_keyword` test that follows is false.
  p.tok.kind = TokenKind::End;
  p.tok.keyword = Keyword::None;
  p.tok.range = {static_cast<uint32_t>(p.lexer.source.size()), static_cast<uint32_t>(p.lexer.source.size())};
  // Moving the lexer to the end of the source makes later `peek` or `next_token` calls also yield
  // End, so nothing past the failure point is scanned.
  p.lexer.pos = static_cast<uint32_t>(p.lexer.source.size());
}

// When the parser has already run out of tokens, the reported code becomes UnexpectedEnd. For
// example, `if (x` hits End at the expected ')' and reports UnexpectedEnd rather than
// UnexpectedToken.
void fail_here(Parser& p, ErrorCode code) {
  fail(p, p.tok.kind == TokenKind::End ? ErrorCode::UnexpectedEnd : code, p.tok.range);
}

// Records the error but keeps parsing. Once a fatal error has been recorded, early errors are
// dropped, so none found after the stopping point are reported.
void early_error(Parser& p, ErrorCode code, ByteRange range) {
  if (!p.failed) p.out.errors.push_back({code, range});
}

// After a failure this does nothing, so the token stays End and `prev_end` stays frozen. A lexer
// Error token is turned into a fatal parse error here.
void advance(Parser& p) {
  if (p.failed) return;
  // `prev_end` holds the end of the last consumed token. `finish` uses it as the end of the node
  // being built.
  p.prev_end = p.tok.range.end;
  p.tok = next_token(p.lexer);
  if (p.tok.kind == TokenKind::Error) fail(p, p.tok.error, p.tok.range);
}

// Looks one token past the current one without consuming it. `p.lexer.pos` already sits just after
// the current token, so that position is the cache key.
Token peek(Parser& p) {
  // Scanning is deterministic from a position, so one cached look-ahead serves the
  // several places that ask about the same token.
  uint32_t saved = p.lexer.pos;
  // A repeated question about the same position (for example, `at_async_function` called from two
  // places) reuses the cached token instead of scanning again.
  if (p.peeked_from == saved) return p.peeked;
  p.peeked = next_token(p.lexer);
  p.peeked_from = saved;
  // The lexer position is restored so the next `advance` scans the peeked token again as the real
  // next token.
  p.lexer.pos = saved;
  return p.peeked;
}

bool at(const Parser& p, TokenKind kind) { return p.tok.kind == kind; }

bool at_keyword(const Parser& p, Keyword keyword) {
  return p.tok.kind == TokenKind::Name && p.tok.keyword == keyword;
}

bool eat(Parser& p, TokenKind kind) {
  if (p.tok.kind != kind) return false;
  advance(p);
  return true;
}

// On a mismatch the parse stops through `fail_here`, which reports UnexpectedEnd if input ran out.
bool expect(Parser& p, TokenKind kind) {
  if (eat(p, kind)) return true;
  fail_here(p, ErrorCode::UnexpectedToken);
  return false;
}

// Automatic semicolon insertion: a missing ';' is accepted before '}', at end of input, or when a
// line terminator comes first. `a = 1\nb` passes because `b` has `newline_before`; `a = 1 b` fails
// at `b`.
void consume_semicolon(Parser& p) {
  if (eat(p, TokenKind::Semicolon)) return;
  if (at(p, TokenKind::RBrace) || at(p, TokenKind::End) || p.tok.newline_before) return;
  fail_here(p, ErrorCode::UnexpectedToken);
}

// The node starts with an empty range at `start`. Callers must pass it to `finish` after consuming
// its tokens to set the end.
Node* make(Parser& p, NodeKind kind, uint32_t start) {
  Node* n = p.out.arena.make<Node>();
  n->kind = kind;
  n->range = {start, start};
  return n;
}

Node* finish(Parser& p, Node* node) {
  // The end is clamped to the start so a node that consumed nothing never gets an inverted range.
  // For example, a node made at 10 while `prev_end` is 7 ends up as {10,10}.
  node->range.end = std::max(node->range.start, p.prev_end);
  return node;
}

// Empty placeholder at the current token. It is returned when a construct is abandoned, so callers
// still get a non-null node.
Node* invalid(Parser& p) {
  Node* n = make(p, NodeKind::Invalid, p.tok.range.start);
  return n;
}

// The range comes from the token itself rather than `prev_end`, so this works for a token that has
// not been consumed. The counter gives each identifier node a distinct number in creation order.
Node* make_identifier(Parser& p, NodeKind kind, const Token& token) {
  Node* n = make(p, kind, token.range.start);
  n->range.end = token.range.end;
  n->text = token.value;
  n->id = p.out.identifier_count++;
  return n;
}

// `p.scratch` is a shared stack. A list-building loop records `mark`, pushes its children, and
// then this copies everything above `mark` into the arena and truncates back. Nested lists work
// because an inner loop takes its own slice before the outer loop pushes again.
NodeList take_list(Parser& p, size_t mark) {
  NodeList list;
  size_t count = p.scratch.size() - mark;
  // With no items, no arena memory is allocated and the list stays default-constructed.
  if (count > 0) {
    list.items = static_cast<Node**>(p.out.arena.allocate(count * sizeof(Node*), alignof(Node*)));
    std::copy(p.scratch.begin() + static_cast<std::ptrdiff_t>(mark), p.scratch.end(), list.items);
    list.size = static_cast<uint32_t>(count);
  }
  p.scratch.resize(mark);
  return list;
}

bool is_eval_or_arguments(std::string_view name) { return name == "eval" || name == "arguments"; }

// ---------------------------------------------------------------------------------------
// Declarations.

namespace {

// `let` is always treated as a declaration here. Module code is strict, so `let` cannot start an
// expression.
bool starts_declaration_keyword(const Parser& p) {
  return at_keyword(p, Keyword::Function) || at_keyword(p, Keyword::Class) ||
         at_keyword(p, Keyword::Let) || at_keyword(p, Keyword::Const);
}

bool at_async_function(Parser& p) {
  if (!at_keyword(p, Keyword::Async)) return false;
  Token next = peek(p);
  // `async` followed by `function` on a later line is not an async function. In `async\nfunction
  // f(){}`, `async` is parsed as an expression statement ended by ASI.
  return next.kind == TokenKind::Name && next.keyword == Keyword::Function && !next.newline_before;
}

// `var`, `let` or `const` declarations; `in_for` allows a missing initializer (the caller
// checks the for-in/of rules) and turns off `in`.
Node* parse_variable_declaration(Parser& p, bool in_for) {
  Node* decl = make(p, NodeKind::VariableDeclaration, p.tok.range.start);
  // Anything that is not `var` or `let` maps to Const, so callers must only enter here at `var`,
  // `let` or `const`.
  DeclarationKind kind = at_keyword(p, Keyword::Var)   ? DeclarationKind::Var
                         : at_keyword(p, Keyword::Let) ? DeclarationKind::Let
                                                       : DeclarationKind::Const;
  decl->op = static_cast<uint8_t>(kind);
  advance(p);
  size_t mark = p.scratch.size();
  do {
    if (p.failed) break;
    Node* d = make(p, NodeKind::VariableDeclarator, p.tok.range.start);
    // In a `let` or `const` declaration, `let` cannot be the binding name, as in `let let = 1`.
    if (kind != DeclarationKind::Var && at_keyword(p, Keyword::Let))
      early_error(p, ErrorCode::LetInLexicalBinding, p.tok.range);
    d->target() = parse_binding_target(p);
    if (eat(p, TokenKind::Assign)) {
      // Inside a for head, `in` must not be read as an operator in the initializer, so that
      // `parse_for` can see it as the for-in keyword.
      NoInScope scope(p, in_for);
      d->init() = parse_assignment(p);
    } else if (!in_for && (kind == DeclarationKind::Const || d->target()->kind != NodeKind::BindingIdentifier)) {
      early_error(p, ErrorCode::MissingInitializer, d->target()->range);
    }
    p.scratch.push_back(finish(p, d));
  } while (eat(p, TokenKind::Comma));
  decl->list = take_list(p, mark);
  return finish(p, decl);
}

Node* parse_declaration_statement(Parser& p) {
  // Function and class declarations take no trailing semicolon. Only the variable path below calls
  // `consume_semicolon`.
  if (at_keyword(p, Keyword::Function)) return parse_function(p, p.tok.range.start, false, FunctionKind::Declaration);
  if (at_keyword(p, Keyword::Class)) return parse_class(p, FunctionKind::Declaration);
  if (at_async_function(p)) {
    // The start is taken at `async` so the function's range includes it. `async` is then consumed
    // and `parse_function` is told the function is async.
    uint32_t start = p.tok.range.start;
    advance(p);
    return parse_function(p, start, true, FunctionKind::Declaration);
  }
  Node* decl = parse_variable_declaration(p, false);
  consume_semicolon(p);
  return finish(p, decl);
}

// ---------------------------------------------------------------------------------------
// Statements.

void mark_loop_labels(Parser& p, uint32_t label_chain) {
  // `label_chain` counts the labels directly wrapping this loop; in `a: b: while (…)` it is 2. The
  // innermost entries of the label stack are marked as loops so that `continue a` is accepted. The
  // count is bounded by the stack size.
  for (uint32_t i = 0; i < label_chain && i < p.labels.size(); ++i) p.labels[p.labels.size() - 1 - i].is_loop = true;
}

// Body of a loop: counts as breakable and continuable.
Node* parse_loop_body(Parser& p) {
  // Both depths are restored after the body. A switch raises only `breakable_depth`, so `continue`
  // directly inside a switch is still rejected.
  ++p.ctx.loop_depth;
  ++p.ctx.breakable_depth;
  Node* body = parse_statement(p);
  --p.ctx.loop_depth;
  --p.ctx.breakable_depth;
  return body;
}

Node* parse_paren_expression(Parser& p) {
  expect(p, TokenKind::LParen);
  // `in` is allowed again inside parentheses, even when the enclosing context is a for head.
  NoInScope scope(p, false);
  Node* e = parse_expression(p);
  expect(p, TokenKind::RParen);
  return e;
}

Node* parse_if(Parser& p) {
  Node* n = make(p, NodeKind::IfStatement, p.tok.range.start);
  advance(p);
  n->test() = parse_paren_expression(p);
  n->consequent() = parse_statement(p);
  // A dangling `else` binds to the nearest `if`, because the inner `parse_statement` consumes it
  // first.
  if (at_keyword(p, Keyword::Else)) {
    advance(p);
    n->alternate() = parse_statement(p);
  }
  return finish(p, n);
}

Node* parse_for(Parser& p, uint32_t label_chain) {
  uint32_t start = p.tok.range.start;
  advance(p);
  bool is_await = false;
  if (at_keyword(p, Keyword::Await)) {
    // The error is an early one: the loop is still parsed as a for-await.
    if (!p.ctx.allow_await) early_error(p, ErrorCode::IllegalAwait, p.tok.range);
    is_await = true;
    advance(p);
  }
  expect(p, TokenKind::LParen);
  Node* init = nullptr;
  CoverErrors cover;
  bool is_declaration = false;
  // The first token is saved so the `for (async of …)` check can compare ranges later.
  Token first = p.tok;
  if (at(p, TokenKind::Semicolon)) {
    // no initializer
  } else if (at_keyword(p, Keyword::Var) || at_keyword(p, Keyword::Let) || at_keyword(p, Keyword::Const)) {
    init = parse_variable_declaration(p, true);
    is_declaration = true;
  } else {
    // The initializer may become an assignment target (for-in/of) or stay an expression. Cover
    // errors are therefore collected and only reported in the plain-for case.
    NoInScope scope(p, true);
    init = parse_expression(p, &cover);
  }
  bool is_of = at_keyword(p, Keyword::Of);
  if (init && (is_of || at_keyword(p, Keyword::In))) {
    Node* n = make(p, is_of ? NodeKind::ForOfStatement : NodeKind::ForInStatement, start);
    if (is_await) n->flags |= node_flags::Await;
    // `await` is allowed only with `of`; `for await (x in o)` is an early error.
    if (is_await && !is_of) early_error(p, ErrorCode::UnexpectedToken, p.tok.range);
    if (is_declaration) {
      // A declaration on the left of for-in/of must have exactly one declarator and no
      // initializer. `for (let a, b of xs)` gives InvalidForInOfLeft; `for (var x = 1 in o)` gives
      // ForInOfInitializer.
      if (init->list.size != 1) early_error(p, ErrorCode::InvalidForInOfLeft, init->range);
      else if (init->list[0]->init()) early_error(p, ErrorCode::ForInOfInitializer, init->list[0]->range);
    } else {
      // `for (async of x)` would read as an async arrow head.
      if (is_of && first.keyword == Keyword::Async && init->kind == NodeKind::IdentifierReference &&
          init->range == first.range)
        early_error(p, ErrorCode::InvalidForInOfLeft, init->range);
      to_assignment_target(p, init, true);
    }
    // Consumes the `in` or `of` keyword.
    advance(p);
    n->left() = init;
    {
      NoInScope scope(p, false);
      // The right side of for-of is an AssignmentExpression, so `for (x of a, b)` fails at the ','
      // when ')' is expected. For-in takes a full Expression.
      n->right() = is_of ? parse_assignment(p) : parse_expression(p);
    }
    expect(p, TokenKind::RParen);
    // Labels are marked before the body is parsed, so a `continue label` inside the body finds
    // them as loops.
    mark_loop_labels(p, label_chain);
    n->body() = parse_loop_body(p);
    return finish(p, n);
  }
  if (!is_declaration && init) check_cover(p, cover);
  if (is_declaration) {
    // Deferred initializer check for the plain-for case. For example, `for (const x; ;)` reports
    // MissingInitializer.
    for (Node* d : init->list) {
      bool is_const = static_cast<DeclarationKind>(init->op) == DeclarationKind::Const;
      if (!d->init() && (is_const || d->target()->kind != NodeKind::BindingIdentifier))
        early_error(p, ErrorCode::MissingInitializer, d->range);
    }
  }
  // Reached only when the loop is not for-of, so any `for await` here is an error spanning from
  // `for` to the current token.
  if (is_await) early_error(p, ErrorCode::UnexpectedToken, {start, p.tok.range.end});
  Node* n = make(p, NodeKind::ForStatement, start);
  n->init() = init;
  expect(p, TokenKind::Semicolon);
  // `in` is allowed again in the test and update clauses.
  NoInScope scope(p, false);
  if (!at(p, TokenKind::Semicolon)) n->test() = parse_expression(p);
  expect(p, TokenKind::Semicolon);
  if (!at(p, TokenKind::RParen)) n->update() = parse_expression(p);
  expect(p, TokenKind::RParen);
  mark_loop_labels(p, label_chain);
  n->body() = parse_loop_body(p);
  return finish(p, n);
}

Node* parse_jump(Parser& p, NodeKind kind) {
  Node* n = make(p, kind, p.tok.range.start);
  advance(p);
  bool is_break = kind == NodeKind::BreakStatement;
  // A label counts only when it is on the same line. `break\nfoo` is a bare `break` ended by ASI,
  // followed by a statement `foo`.
  if (at(p, TokenKind::Name) && !p.tok.newline_before) {
    Node* label = make_identifier(p, NodeKind::LabelIdentifier, p.tok);
    advance(p);
    n->label() = label;
    bool found = false;
    // Labels are searched from innermost outward, stopping at `label_floor`; entries below it are
    // not considered.
    for (uint32_t i = static_cast<uint32_t>(p.labels.size()); i > p.ctx.label_floor; --i) {
      const Label& l = p.labels[i - 1];
      if (l.name == label->text) {
        found = true;
        // `continue` may only target a loop label. In `a: { continue a; }` the label is found but
        // is not a loop.
        if (!is_break && !l.is_loop) early_error(p, ErrorCode::IllegalContinue, label->range);
        break;
      }
    }
    if (!found) early_error(p, ErrorCode::UndefinedLabel, label->range);
  } else if (is_break ? p.ctx.breakable_depth == 0 : p.ctx.loop_depth == 0) {
    early_error(p, is_break ? ErrorCode::IllegalBreak : ErrorCode::IllegalContinue, n->range);
  }
  // A labeled `continue` also needs some enclosing loop, checked through `loop_depth`
  // independently of the label search.
  if (n->label() && !is_break && p.ctx.loop_depth == 0) early_error(p, ErrorCode::IllegalContinue, n->label()->range);
  consume_semicolon(p);
  return finish(p, n);
}

Node* parse_switch(Parser& p) {
  Node* n = make(p, NodeKind::SwitchStatement, p.tok.range.start);
  advance(p);
  n->discriminant() = parse_paren_expression(p);
  expect(p, TokenKind::LBrace);
  size_t mark = p.scratch.size();
  bool has_default = false;
  // While the cases are parsed, `break` is legal and `continue` is not.
  ++p.ctx.breakable_depth;
  while (!p.failed && !at(p, TokenKind::RBrace)) {
    Node* c = make(p, NodeKind::SwitchCase, p.tok.range.start);
    if (at_keyword(p, Keyword::Case)) {
      advance(p);
      NoInScope scope(p, false);
      c->test() = parse_expression(p);
    } else if (at_keyword(p, Keyword::Default)) {
      // A second `default` is recorded as an early error, and its clause is still parsed.
      if (has_default) early_error(p, ErrorCode::UnexpectedToken, p.tok.range);
      has_default = true;
      advance(p);
    } else {
      fail_here(p, ErrorCode::UnexpectedToken);
      break;
    }
    expect(p, TokenKind::Colon);
    size_t body_mark = p.scratch.size();
    // Each clause takes statement list items until the next `case`, `default` or '}'. The items go
    // into their own nested slice of the scratch stack.
    while (!p.failed && !at(p, TokenKind::RBrace) && !at_keyword(p, Keyword::Case) && !at_keyword(p, Keyword::Default))
      p.scratch.push_back(parse_statement_list_item(p));
    c->list = take_list(p, body_mark);
    // The case node is finished after its body, so its range covers its statements.
    p.scratch.push_back(finish(p, c));
  }
  --p.ctx.breakable_depth;
  n->list = take_list(p, mark);
  expect(p, TokenKind::RBrace);
  return finish(p, n);
}

Node* parse_try(Parser& p) {
  Node* n = make(p, NodeKind::TryStatement, p.tok.range.start);
  advance(p);
  n->block() = parse_block(p);
  if (at_keyword(p, Keyword::Catch)) {
    Node* c = make(p, NodeKind::CatchClause, p.tok.range.start);
    advance(p);
    // The catch parameter is optional, as in `catch { }`.
    if (eat(p, TokenKind::LParen)) {
      c->binding() = parse_binding_target(p);
      expect(p, TokenKind::RParen);
    }
    c->body() = parse_block(p);
    n->handler() = finish(p, c);
  }
  if (at_keyword(p, Keyword::Finally)) {
    advance(p);
    n->finalizer() = parse_block(p);
  }
  // A try with neither catch nor finally is a fatal error at the token after the block.
  if (!n->handler() && !n->finalizer()) fail_here(p, ErrorCode::UnexpectedToken);
  return finish(p, n);
}

// Entered only when a Name is followed by ':', as checked with `peek` in `parse_statement`. That
// check is what makes the two unconditional `advance` calls below correct.
Node* parse_labeled(Parser& p, uint32_t label_chain) {
  Node* n = make(p, NodeKind::LabeledStatement, p.tok.range.start);
  Node* label = make_identifier(p, NodeKind::LabelIdentifier, p.tok);
  if (lookup_keyword(label->text) != Keyword::None && is_reserved_word(lookup_keyword(label->text)))
    early_error(p, ErrorCode::ReservedWord, label->range);
  advance(p);  // name
  advance(p);  // ':'
  n->label() = label;
  // A label may not repeat one that encloses it, as in `a: a: ;`. A sibling label with the same
  // name after the first one has been popped is fine.
  for (uint32_t i = static_cast<uint32_t>(p.labels.size()); i > p.ctx.label_floor; --i) {
    if (p.labels[i - 1].name == label->text) {
      early_error(p, ErrorCode::DuplicateLabel, label->range);
      break;
    }
  }
  // The label is pushed before the body and popped after it. `label_chain + 1` lets a loop
  // directly under this label (or a chain of labels) mark it as a loop label.
  p.labels.push_back({label->text, false});
  if (at_keyword(p, Keyword::Function)) early_error(p, ErrorCode::FunctionInStatement, p.tok.range);
  n->body() = parse_statement(p, label_chain + 1);
  p.labels.pop_back();
  return finish(p, n);
}

Node* parse_expression_statement(Parser& p) {
  Node* n = make(p, NodeKind::ExpressionStatement, p.tok.range.start);
  n->expression() = parse_expression(p);
  consume_semicolon(p);
  return finish(p, n);
}

}  // namespace

Node* parse_block(Parser& p) {
  // Nesting is limited by `Deep`. When the limit is exceeded, a placeholder is returned without
  // consuming anything.
  Deep guard(p);
  if (!guard.ok) return invalid(p);
  Node* n = make(p, NodeKind::BlockStatement, p.tok.range.start);
  expect(p, TokenKind::LBrace);
  size_t mark = p.scratch.size();
  while (!p.failed && !at(p, TokenKind::RBrace)) p.scratch.push_back(parse_statement_list_item(p));
  n->list = take_list(p, mark);
  expect(p, TokenKind::RBrace);
  return finish(p, n);
}

// `label_chain` is passed on only to loops and nested labels. Any other statement drops it, so in
// `a: { while (…) … }` the label `a` is not a loop label.
Node* parse_statement(Parser& p, uint32_t label_chain) {
  Deep guard(p);
  if (!guard.ok) return invalid(p);
  uint32_t start = p.tok.range.start;
  if (p.tok.kind == TokenKind::LBrace) return parse_block(p);
  if (eat(p, TokenKind::Semicolon)) return finish(p, make(p, NodeKind::EmptyStatement, start));
  if (p.tok.kind == TokenKind::Name) {
    switch (p.tok.keyword) {
      case Keyword::Var: {
        Node* decl = parse_variable_declaration(p, false);
        consume_semicolon(p);
        return finish(p, decl);
      }
      // Parsing continues as a declaration after the early error, so errors further on can still
      // be found.
      case Keyword::Let:
      case Keyword::Const:
      case Keyword::Class:
        // A lexical declaration or class needs a block of its own. (`let` is reserved in
        // strict code, so it never starts an expression.)
        early_error(p, ErrorCode::LexicalDeclarationInStatement, p.tok.range);
        return parse_declaration_statement(p);
      case Keyword::Function:
        early_error(p, ErrorCode::FunctionInStatement, p.tok.range);
        return parse_declaration_statement(p);
      case Keyword::If: return parse_if(p);
      case Keyword::For: return parse_for(p, label_chain);
      case Keyword::While: {
        Node* n = make(p, NodeKind::WhileStatement, start);
        advance(p);
        n->test() = parse_paren_expression(p);
        mark_loop_labels(p, label_chain);
        n->body() = parse_loop_body(p);
        return finish(p, n);
      }
      case Keyword::Do: {
        Node* n = make(p, NodeKind::DoWhileStatement, start);
        advance(p);
        mark_loop_labels(p, label_chain);
        n->body() = parse_loop_body(p);
        if (!at_keyword(p, Keyword::While)) {
          fail_here(p, ErrorCode::UnexpectedToken);
          return finish(p, n);
        }
        advance(p);
        n->test() = parse_paren_expression(p);
        // The semicolon after do-while is optional even without a line break, as in `do x(); while
        // (y) z()`.
        eat(p, TokenKind::Semicolon);  // always optional after do-while
        return finish(p, n);
      }
      case Keyword::Continue: return parse_jump(p, NodeKind::ContinueStatement);
      case Keyword::Break: return parse_jump(p, NodeKind::BreakStatement);
      case Keyword::Return: {
        Node* n = make(p, NodeKind::ReturnStatement, start);
        // Checked before `advance`, so the error covers the `return` keyword itself.
        if (!p.ctx.is_function) early_error(p, ErrorCode::IllegalReturn, p.tok.range);
        advance(p);
        // With a line break after `return`, the statement has no argument: `return\nx` returns
        // nothing, and `x` becomes the next statement.
        if (!at(p, TokenKind::Semicolon) && !at(p, TokenKind::RBrace) && !at(p, TokenKind::End) &&
            !p.tok.newline_before)
          n->argument() = parse_expression(p);
        consume_semicolon(p);
        return finish(p, n);
      }
      case Keyword::With:
        fail(p, ErrorCode::IllegalWith, p.tok.range);
        return invalid(p);
      case Keyword::Switch: return parse_switch(p);
      case Keyword::Throw: {
        Node* n = make(p, NodeKind::ThrowStatement, start);
        advance(p);
        // `throw` requires its expression on the same line. A line break after `throw` is fatal
        // instead of being taken as ASI.
        if (p.tok.newline_before) {
          fail_here(p, ErrorCode::UnexpectedToken);
          return finish(p, n);
        }
        n->argument() = parse_expression(p);
        consume_semicolon(p);
        return finish(p, n);
      }
      case Keyword::Try: return parse_try(p);
      case Keyword::Debugger: {
        advance(p);
        consume_semicolon(p);
        // The node is made after its tokens are consumed but from the saved `start`, so `finish`
        // still covers `debugger` and any semicolon.
        return finish(p, make(p, NodeKind::DebuggerStatement, start));
      }
      case Keyword::Import: {
        Token next = peek(p);
        // In statement position, `import` is allowed only as `import(…)` or `import.meta`.
        // Declarations are handled only at the top level.
        if (next.kind != TokenKind::LParen && next.kind != TokenKind::Dot) {
          fail(p, ErrorCode::InvalidImportExport, p.tok.range);
          return invalid(p);
        }
        return parse_expression_statement(p);
      }
      case Keyword::Export:
        fail(p, ErrorCode::InvalidImportExport, p.tok.range);
        return invalid(p);
      case Keyword::Async:
        if (at_async_function(p)) {
          early_error(p, ErrorCode::FunctionInStatement, p.tok.range);
          return parse_declaration_statement(p);
        }
        break;
      default: break;
    }
    // Any other Name followed by ':' starts a labeled statement; everything else is an expression
    // statement.
    if (peek(p).kind == TokenKind::Colon) return parse_labeled(p, label_chain);
  }
  return parse_expression_statement(p);
}

namespace {

// A module export name is a string or any Name, reserved words included. Such a name is kept as
// IdentifierName, so callers apply their own binding or reference rules.
Node* parse_module_export_name(Parser& p) {
  if (at(p, TokenKind::String)) {
    Node* s = make(p, NodeKind::StringLiteral, p.tok.range.start);
    s->text = p.tok.value;
    advance(p);
    return finish(p, s);
  }
  if (!at(p, TokenKind::Name)) {
    fail_here(p, ErrorCode::UnexpectedToken);
    return invalid(p);
  }
  Node* n = make_identifier(p, NodeKind::IdentifierName, p.tok);
  advance(p);
  return n;
}

// A string is required. Its decoded value is stored, not the quoted spelling.
Node* parse_module_source(Parser& p) {
  if (!at(p, TokenKind::String)) {
    fail_here(p, ErrorCode::UnexpectedToken);
    return invalid(p);
  }
  Node* s = make(p, NodeKind::StringLiteral, p.tok.range.start);
  s->text = p.tok.value;
  advance(p);
  return finish(p, s);
}

// `with { type: "json" }` after a module source (also the older `assert` spelling).
Node* parse_import_attributes(Parser& p) {
  bool is_with = at_keyword(p, Keyword::With);
  // `assert` is a plain Name, not a keyword. It is accepted only unescaped and on the same line as
  // the source.
  bool is_assert = at(p, TokenKind::Name) && !p.tok.has_escape && p.tok.value == "assert" && !p.tok.newline_before;
  // A null result means the item has no attributes.
  if (!is_with && !is_assert) return nullptr;
  Node* n = make(p, NodeKind::ImportAttributes, p.tok.range.start);
  advance(p);
  expect(p, TokenKind::LBrace);
  size_t mark = p.scratch.size();
  while (!p.failed && !at(p, TokenKind::RBrace)) {
    Node* attr = make(p, NodeKind::ImportAttribute, p.tok.range.start);
    attr->key() = parse_module_export_name(p);
    expect(p, TokenKind::Colon);
    attr->value() = parse_module_source(p);
    p.scratch.push_back(finish(p, attr));
    // A trailing comma is allowed: after a ',', the loop checks for '}' before reading another
    // key.
    if (!eat(p, TokenKind::Comma)) break;
  }
  n->list = take_list(p, mark);
  expect(p, TokenKind::RBrace);
  return finish(p, n);
}

Node* parse_import_binding(Parser& p) { return parse_binding_identifier(p); }

Node* parse_import(Parser& p) {
  Node* n = make(p, NodeKind::ImportDeclaration, p.tok.range.start);
  advance(p);  // import
  size_t mark = p.scratch.size();
  // `import "m"` only loads a module and binds nothing, so its list stays empty.
  if (at(p, TokenKind::String)) {
    n->source() = parse_module_source(p);
  } else {
    bool more = true;
    if (at(p, TokenKind::Name)) {
      Node* s = make(p, NodeKind::ImportDefaultSpecifier, p.tok.range.start);
      s->local() = parse_import_binding(p);
      p.scratch.push_back(finish(p, s));
      // With no ',' after the default binding, parsing goes straight to `from`, as in `import d
      // from "m"`.
      more = eat(p, TokenKind::Comma);
    }
    if (!more) {
      // `import d from "m"`
    } else if (at(p, TokenKind::Star)) {
      Node* s = make(p, NodeKind::ImportNamespaceSpecifier, p.tok.range.start);
      advance(p);
      // A missing `as` is fatal. The `advance` that follows then does nothing, because the parser
      // has already failed.
      if (!at_keyword(p, Keyword::As)) fail_here(p, ErrorCode::UnexpectedToken);
      advance(p);
      s->local() = parse_import_binding(p);
      p.scratch.push_back(finish(p, s));
    } else if (eat(p, TokenKind::LBrace)) {
      while (!p.failed && !at(p, TokenKind::RBrace)) {
        Node* s = make(p, NodeKind::ImportSpecifier, p.tok.range.start);
        Token name = p.tok;
        s->imported() = parse_module_export_name(p);
        if (at_keyword(p, Keyword::As)) {
          advance(p);
          s->local() = parse_import_binding(p);
        } else if (name.kind == TokenKind::Name) {
          // `{ a }` binds a local of the same name: a separate node over the same span.
          Node* local = make_identifier(p, NodeKind::BindingIdentifier, name);
          // The imported name was accepted as any Name, so binding rules are checked here for the
          // shorthand. `{ if }` gives ReservedWord, and `{ eval }` gives InvalidBindingName.
          Keyword k = lookup_keyword(local->text);
          if (is_reserved_word(k)) early_error(p, ErrorCode::ReservedWord, local->range);
          if (is_eval_or_arguments(local->text)) early_error(p, ErrorCode::InvalidBindingName, local->range);
          s->local() = local;
        } else {
          fail_here(p, ErrorCode::UnexpectedToken);
          s->local() = invalid(p);
        }
        p.scratch.push_back(finish(p, s));
        if (!eat(p, TokenKind::Comma)) break;
      }
      expect(p, TokenKind::RBrace);
    } else {
      fail_here(p, ErrorCode::UnexpectedToken);
    }
    if (!at_keyword(p, Keyword::From)) fail_here(p, ErrorCode::UnexpectedToken);
    advance(p);
    n->source() = parse_module_source(p);
  }
  n->list = take_list(p, mark);
  n->attributes() = parse_import_attributes(p);
  consume_semicolon(p);
  // After a failure the source can still be null, so a placeholder keeps `source()` non-null for
  // later passes.
  if (!n->source()) n->source() = invalid(p);
  return finish(p, n);
}

Node* parse_export(Parser& p) {
  uint32_t start = p.tok.range.start;
  advance(p);  // export
  if (at_keyword(p, Keyword::Default)) {
    Node* n = make(p, NodeKind::ExportDefaultDeclaration, start);
    advance(p);
    // `export default` followed by a function or class takes no semicolon. Any other expression is
    // a single AssignmentExpression followed by a semicolon.
    if (at_keyword(p, Keyword::Function)) {
      n->declaration() = parse_function(p, p.tok.range.start, false, FunctionKind::DefaultExport);
    } else if (at_async_function(p)) {
      uint32_t fstart = p.tok.range.start;
      advance(p);
      n->declaration() = parse_function(p, fstart, true, FunctionKind::DefaultExport);
    } else if (at_keyword(p, Keyword::Class)) {
      n->declaration() = parse_class(p, FunctionKind::DefaultExport);
    } else {
      n->declaration() = parse_assignment(p);
      consume_semicolon(p);
    }
    return finish(p, n);
  }
  if (at(p, TokenKind::Star)) {
    Node* n = make(p, NodeKind::ExportAllDeclaration, start);
    advance(p);
    // `export * from "m"` leaves `exported()` null; `export * as ns from "m"` sets it.
    if (at_keyword(p, Keyword::As)) {
      advance(p);
      n->exported() = parse_module_export_name(p);
    }
    if (!at_keyword(p, Keyword::From)) fail_here(p, ErrorCode::UnexpectedToken);
    advance(p);
    n->source() = parse_module_source(p);
    n->attributes() = parse_import_attributes(p);
    consume_semicolon(p);
    return finish(p, n);
  }
  Node* n = make(p, NodeKind::ExportNamedDeclaration, start);
  if (at(p, TokenKind::LBrace)) {
    advance(p);
    size_t mark = p.scratch.size();
    while (!p.failed && !at(p, TokenKind::RBrace)) {
      Node* s = make(p, NodeKind::ExportSpecifier, p.tok.range.start);
      Token local = p.tok;
      s->local() = parse_module_export_name(p);
      if (at_keyword(p, Keyword::As)) {
        advance(p);
        s->exported() = parse_module_export_name(p);
      } else if (local.kind == TokenKind::Name) {
        s->exported() = make_identifier(p, NodeKind::IdentifierName, local);
      } else {
        // Here the local and exported names share one node instead of two copies.
        s->exported() = s->local();  // `export { "x" } from "m"`: exported under the same string
      }
      p.scratch.push_back(finish(p, s));
      if (!eat(p, TokenKind::Comma)) break;
    }
    n->list = take_list(p, mark);
    expect(p, TokenKind::RBrace);
    if (at_keyword(p, Keyword::From)) {
      advance(p);
      n->source() = parse_module_source(p);
      n->attributes() = parse_import_attributes(p);
    } else {
      // Without `from`, the local names are references to bindings of this module.
      for (Node* s : n->list) {
        Node* local = s->local();
        if (local->kind != NodeKind::IdentifierName) {
          early_error(p, ErrorCode::InvalidModuleName, local->range);
          continue;
        }
        local->kind = NodeKind::IdentifierReference;
        if (is_reserved_word(lookup_keyword(local->text))) early_error(p, ErrorCode::ReservedWord, local->range);
      }
    }
    consume_semicolon(p);
    return finish(p, n);
  }
  // `var` is listed separately because `starts_declaration_keyword` does not cover it. For
  // variable declarations, `parse_declaration_statement` also consumes the semicolon.
  if (at_keyword(p, Keyword::Var) || starts_declaration_keyword(p) || at_async_function(p)) {
    n->declaration() = parse_declaration_statement(p);
    return finish(p, n);
  }
  fail_here(p, ErrorCode::UnexpectedToken);
  return finish(p, n);
}

}  // namespace

// Declarations are accepted here without the early errors that `parse_statement` adds in
// single-statement positions.
Node* parse_statement_list_item(Parser& p) {
  if (p.tok.kind == TokenKind::Name) {
    switch (p.tok.keyword) {
      case Keyword::Function:
      case Keyword::Class:
      case Keyword::Let:
      case Keyword::Const: return parse_declaration_statement(p);
      case Keyword::Async:
        if (at_async_function(p)) return parse_declaration_statement(p);
        break;
      default: break;
    }
  }
  return parse_statement(p);
}

Node* parse_function_body(Parser& p, bool* has_use_strict) {
  Deep guard(p);
  Node* n = make(p, NodeKind::FunctionBody, p.tok.range.start);
  // When nesting is too deep, an empty body is returned without consuming any tokens.
  if (!guard.ok) return n;
  expect(p, TokenKind::LBrace);
  size_t mark = p.scratch.size();
  bool in_prologue = true;
  *has_use_strict = false;
  while (!p.failed && !at(p, TokenKind::RBrace)) {
    Token first = p.tok;
    Node* s = parse_statement_list_item(p);
    if (in_prologue) {
      // A directive must be an expression statement that is only a string literal and that starts
      // with the string token. `("use strict")` starts with '(' and ends the prologue; `"a" + b`
      // is not a StringLiteral and also ends it.
      if (s->kind == NodeKind::ExpressionStatement && s->expression()->kind == NodeKind::StringLiteral &&
          first.kind == TokenKind::String) {
        s->flags |= node_flags::Directive;
        // The raw source is compared, not the decoded value, so a string that needs escapes to
        // spell `use strict` does not count.
        std::string_view raw = p.lexer.source.substr(first.range.start, first.range.size());
        if (raw == "'use strict'" || raw == "\"use strict\"") *has_use_strict = true;
      } else {
        in_prologue = false;
      }
    }
    p.scratch.push_back(s);
  }
  n->list = take_list(p, mark);
  expect(p, TokenKind::RBrace);
  return finish(p, n);
}

ParsedProgram parse_javascript_program(std::string_view source, const ParseOptions& options) {
  ParsedProgram out;
  out.source = source;
  // The program node is created before any check, so `out.program` is non-null even on the early
  // returns.
  Node* program = out.arena.make<Node>();
  program->kind = NodeKind::Program;
  out.program = program;
  // Ranges are stored as uint32_t, so a source of UINT32_MAX bytes or more is rejected before any
  // range is built.
  if (source.size() >= UINT32_MAX) {
    out.errors.push_back({ErrorCode::SourceTooLarge, {0, 0}});
    return out;
  }
  program->range = {0, static_cast<uint32_t>(source.size())};
  // UTF-8 is validated once up front. The error covers only the first bad byte, and nothing is
  // parsed after it.
  if (auto bad = utf8::first_invalid(source)) {
    uint32_t at_byte = static_cast<uint32_t>(*bad);
    out.errors.push_back({ErrorCode::InvalidUtf8, {at_byte, at_byte + 1}});
    return out;
  }
  Parser p(out);
  p.lexer.source = source;
  p.lexer.arena = &out.arena;
  p.max_depth = options.max_depth;
  p.ctx.allow_await = true;  // top-level await
  // The first token is scanned directly rather than through `advance`, so `prev_end` keeps its
  // initial value.
  p.tok = next_token(p.lexer);
  if (p.tok.kind == TokenKind::Error) fail(p, p.tok.error, p.tok.range);
  size_t mark = p.scratch.size();
  while (!p.failed && !at(p, TokenKind::End)) {
    Node* item;
    if (at_keyword(p, Keyword::Import)) {
      Token next = peek(p);
      // At the top level, `import(…)` and `import.meta` are expression statements; any other
      // `import` is a declaration.
      item = next.kind == TokenKind::LParen || next.kind == TokenKind::Dot ? parse_statement(p) : parse_import(p);
    } else if (at_keyword(p, Keyword::Export)) {
      item = parse_export(p);
    } else {
      item = parse_statement_list_item(p);
    }
    p.scratch.push_back(item);
  }
  program->list = take_list(p, mark);
  // Errors are reported in source order; early errors can be found after a later fatal one.
  std::stable_sort(out.errors.begin(), out.errors.end(),
                   [](const SyntaxError& a, const SyntaxError& b) { return a.range.start < b.range.start; });
  return out;
}

}  // namespace nuvra::js_parser
