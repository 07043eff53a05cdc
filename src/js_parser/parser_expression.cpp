// Expressions: assignment, conditional, binary operators (an explicit operator stack, so
// long chains do not recurse), unary and postfix forms, member/call chains and primaries.
// Object and array literals and parenthesised lists are read as expressions first and
// turned into patterns in place (parser_cover.cpp) when a following `=` or `=>` shows they
// were patterns.
#include "js_parser/parser_internal.h"
#include "js_parser/regexp.h"

namespace nuvra::js_parser {
namespace {

Node* parse_unary(Parser& p, CoverErrors& cover, bool allow_private = false);
Node* parse_postfix(Parser& p, CoverErrors& cover);
Node* parse_primary(Parser& p, CoverErrors& cover);
Node* parse_call_tail(Parser& p, uint32_t start, Node* expr, bool allow_calls, CoverErrors* cover);

// Only an unparenthesised arrow has this kind, since `(x => y)` is a ParenthesizedExpression.
// Callers stop or report an error when they see one, because an arrow cannot be an operand, a
// callee or a test.
bool is_bare_arrow(const Node* n) { return n->kind == NodeKind::ArrowFunction; }

// Returns None for any token that is not an assignment operator; parse_assignment uses that to
// decide the expression has ended.
Operator assignment_operator(TokenKind k) {
  switch (k) {
    case TokenKind::Assign: return Operator::Assign;
    case TokenKind::PlusAssign: return Operator::AddAssign;
    case TokenKind::MinusAssign: return Operator::SubAssign;
    case TokenKind::StarAssign: return Operator::MulAssign;
    case TokenKind::SlashAssign: return Operator::DivAssign;
    case TokenKind::PercentAssign: return Operator::ModAssign;
    case TokenKind::StarStarAssign: return Operator::ExpAssign;
    case TokenKind::ShlAssign: return Operator::ShlAssign;
    case TokenKind::ShrAssign: return Operator::ShrAssign;
    case TokenKind::UShrAssign: return Operator::UShrAssign;
    case TokenKind::AmpAssign: return Operator::BitAndAssign;
    case TokenKind::PipeAssign: return Operator::BitOrAssign;
    case TokenKind::CaretAssign: return Operator::BitXorAssign;
    case TokenKind::AmpAmpAssign: return Operator::AndAssign;
    case TokenKind::PipePipeAssign: return Operator::OrAssign;
    case TokenKind::QuestionQuestionAssign: return Operator::NullishAssign;
    default: return Operator::None;
  }
}

// Binary operator at the cursor with its precedence (0: none). `??` sits below `||` so
// that mixing the two without parentheses shows up as an operand of the other kind.
Operator binary_operator(const Parser& p, int* prec) {
  switch (p.tok.kind) {
    case TokenKind::QuestionQuestion: *prec = 1; return Operator::Nullish;
    case TokenKind::PipePipe: *prec = 2; return Operator::Or;
    case TokenKind::AmpAmp: *prec = 3; return Operator::And;
    case TokenKind::Pipe: *prec = 4; return Operator::BitOr;
    case TokenKind::Caret: *prec = 5; return Operator::BitXor;
    case TokenKind::Amp: *prec = 6; return Operator::BitAnd;
    case TokenKind::Equal: *prec = 7; return Operator::Equal;
    case TokenKind::NotEqual: *prec = 7; return Operator::NotEqual;
    case TokenKind::StrictEqual: *prec = 7; return Operator::StrictEqual;
    case TokenKind::StrictNotEqual: *prec = 7; return Operator::StrictNotEqual;
    case TokenKind::Less: *prec = 8; return Operator::Less;
    case TokenKind::Greater: *prec = 8; return Operator::Greater;
    case TokenKind::LessEqual: *prec = 8; return Operator::LessEqual;
    case TokenKind::GreaterEqual: *prec = 8; return Operator::GreaterEqual;
    case TokenKind::Shl: *prec = 9; return Operator::Shl;
    case TokenKind::Shr: *prec = 9; return Operator::Shr;
    case TokenKind::UShr: *prec = 9; return Operator::UShr;
    case TokenKind::Plus: *prec = 10; return Operator::Add;
    case TokenKind::Minus: *prec = 10; return Operator::Sub;
    case TokenKind::Star: *prec = 11; return Operator::Mul;
    case TokenKind::Slash: *prec = 11; return Operator::Div;
    case TokenKind::Percent: *prec = 11; return Operator::Mod;
    case TokenKind::StarStar: *prec = 12; return Operator::Exp;
    case TokenKind::Name:
      if (p.tok.keyword == Keyword::Instanceof) { *prec = 8; return Operator::Instanceof; }
      // While no_in is set (a for-in head), `in` is not an operator, so `for (a in b)` stops
      // before `in`.
      if (p.tok.keyword == Keyword::In && !p.no_in) { *prec = 8; return Operator::In; }
      return Operator::None;
    default: return Operator::None;
  }
}

bool is_logical(Operator op) { return op == Operator::And || op == Operator::Or || op == Operator::Nullish; }

Node* combine(Parser& p, Operator op, Node* left, Node* right) {
  // The node spans from the start of the left operand to the end of the right one.
  Node* n = make(p, is_logical(op) ? NodeKind::LogicalExpression : NodeKind::BinaryExpression, left->range.start);
  n->op = static_cast<uint8_t>(op);
  n->left() = left;
  n->right() = right;
  n->range.end = right->range.end;
  auto is_kind = [](const Node* e, Operator o) {
    return e->kind == NodeKind::LogicalExpression && e->oper() == o;
  };
  if (op == Operator::Nullish) {
    if (is_kind(left, Operator::And) || is_kind(left, Operator::Or) || is_kind(right, Operator::And) ||
        is_kind(right, Operator::Or))
      early_error(p, ErrorCode::MixedCoalesce, n->range);
  } else if (op == Operator::And || op == Operator::Or) {
    if (is_kind(left, Operator::Nullish) || is_kind(right, Operator::Nullish))
      early_error(p, ErrorCode::MixedCoalesce, n->range);
  }
  // A private name may appear only as the left operand of `in`, as in `#x in obj`.
  if (right->kind == NodeKind::PrivateName || (left->kind == NodeKind::PrivateName && op != Operator::In))
    early_error(p, ErrorCode::UnexpectedToken, n->range);
  return n;
}

Node* parse_binary(Parser& p, CoverErrors& cover) {
  Node* left = parse_unary(p, cover, true);
  int prec = 0;
  Operator op = binary_operator(p, &prec);
  // With no operator following, the stacks stay untouched. A lone private name is reported here
  // because no `in` followed it.
  if (op == Operator::None || is_bare_arrow(left)) {
    if (left->kind == NodeKind::PrivateName) early_error(p, ErrorCode::UnexpectedToken, left->range);
    return left;
  }
  // An operator follows, so `left` is definitely an expression and its cover errors are final.
  check_cover(p, cover);
  // Shunting-yard over the parser's stacks; a long chain costs no recursion, but it still
  // counts against the nesting limit because the tree it builds is that deep. Nested
  // expressions (in an operand's parentheses, say) push above our marks and pop back.
  std::vector<Node*>& operands = p.operands;
  std::vector<PendingOperator>& ops = p.operators;
  // The marks keep this call's entries apart from those of an enclosing parse_binary that is still
  // running lower on the same stacks.
  const size_t operand_mark = operands.size();
  const size_t operator_mark = ops.size();
  operands.push_back(left);
  uint32_t count = 0;
  for (;;) {
    op = binary_operator(p, &prec);
    if (op == Operator::None || p.failed) break;
    // Reduces while the stacked operator binds tighter, or equally for left-associative operators.
    // `a - b - c` reduces `a - b` when the second `-` arrives. `**` never reduces at equal
    // precedence, so `a ** b ** c` becomes `a ** (b ** c)`.
    while (ops.size() > operator_mark &&
           (ops.back().prec > prec || (ops.back().prec == prec && op != Operator::Exp))) {
      Node* r = operands.back();
      operands.pop_back();
      operands.back() = combine(p, ops.back().op, operands.back(), r);
      ops.pop_back();
    }
    Node* l = operands.back();
    // `-a ** b` is rejected. In `a * -b ** c`, `*` is not reduced before `**`, so `l` is `-b` and
    // the error is reported.
    if (op == Operator::Exp && (l->kind == NodeKind::UnaryExpression || l->kind == NodeKind::AwaitExpression))
      early_error(p, ErrorCode::UnaryBeforeExponent, l->range);
    // `count` is the number of operators in this chain. Added to the current depth, it bounds how
    // deep the finished tree can be.
    if (++count + p.depth > p.max_depth) {
      fail(p, ErrorCode::TooDeeplyNested, p.tok.range);
      break;
    }
    ops.push_back({op, prec});
    advance(p);
    CoverErrors right_cover;
    // Each right operand gets its own cover record, which is checked at once because an operand
    // can never become a pattern.
    Node* right = parse_unary(p, right_cover, true);
    check_cover(p, right_cover);
    if (is_bare_arrow(right)) early_error(p, ErrorCode::UnexpectedToken, right->range);
    operands.push_back(right);
  }
  // Folds whatever is left from the top down. `a + b * c` ends with operands [a, b, c] and
  // operators [+, *], which gives `b * c` and then `a + (b * c)`.
  while (ops.size() > operator_mark && operands.size() >= operand_mark + 2) {
    Node* r = operands.back();
    operands.pop_back();
    operands.back() = combine(p, ops.back().op, operands.back(), r);
    ops.pop_back();
  }
  // The bottom operand above the mark is the whole expression. Resizing to the marks hands the
  // stacks back to the caller unchanged.
  Node* result = operands[operand_mark];
  operands.resize(operand_mark);
  ops.resize(operator_mark);
  return result;
}

Node* parse_conditional(Parser& p, CoverErrors& cover) {
  Node* test = parse_binary(p, cover);
  if (!at(p, TokenKind::Question) || is_bare_arrow(test)) return test;
  check_cover(p, cover);
  // A conditional cannot be a pattern, so the cover errors are reported here and then cleared.
  // This stops parse_assignment from reporting them a second time.
  cover = {};
  Node* n = make(p, NodeKind::ConditionalExpression, test->range.start);
  advance(p);
  n->test() = test;
  {
    // `in` is allowed in the consequent even inside a for-in head. The alternate is not scoped, so
    // it keeps the surrounding no_in.
    NoInScope scope(p, false);
    n->consequent() = parse_assignment(p);
  }
  expect(p, TokenKind::Colon);
  n->alternate() = parse_assignment(p);
  return finish(p, n);
}

// Decides whether `yield` has an operand. `in` and `instanceof` are excluded so that a following
// operator is not taken as the operand. Slash and `/=` are included because a regexp can start
// there.
bool starts_expression(const Token& t) {
  switch (t.kind) {
    case TokenKind::Name: return t.keyword != Keyword::In && t.keyword != Keyword::Instanceof;
    case TokenKind::Number: case TokenKind::BigInt: case TokenKind::String:
    case TokenKind::NoSubstitutionTemplate: case TokenKind::TemplateHead: case TokenKind::Slash:
    case TokenKind::SlashAssign: case TokenKind::LParen: case TokenKind::LBracket:
    case TokenKind::LBrace: case TokenKind::Plus: case TokenKind::Minus: case TokenKind::Bang:
    case TokenKind::Tilde: case TokenKind::PlusPlus: case TokenKind::MinusMinus:
    case TokenKind::PrivateName: case TokenKind::Less:
      return true;
    default: return false;
  }
}

Node* parse_yield(Parser& p) {
  Node* n = make(p, NodeKind::YieldExpression, p.tok.range.start);
  // Parameter defaults may not contain `yield`; this is reported here.
  if (p.ctx.in_parameters) early_error(p, ErrorCode::AwaitOrYieldInParameters, p.tok.range);
  advance(p);
  // parse_paren_or_arrow and parse_async_call_or_arrow compare this counter before and after a
  // list to find `yield` or `await` inside arrow parameters.
  ++p.await_yield_count;
  // A newline after `yield` ends it with no operand. `yield*` always parses an operand.
  if (!p.tok.newline_before) {
    if (at(p, TokenKind::Star)) {
      n->flags |= node_flags::Delegate;
      advance(p);
      n->argument() = parse_assignment(p);
    } else if (starts_expression(p.tok)) {
      n->argument() = parse_assignment(p);
    }
  }
  return finish(p, n);
}

void check_reference_name(Parser& p, const Token& t) {
  Keyword k = t.has_escape ? lookup_keyword(t.value) : t.keyword;
  if (is_reserved_word(k)) {
    early_error(p, t.has_escape ? ErrorCode::EscapedKeyword : ErrorCode::ReservedWord, t.range);
  } else if (k == Keyword::Arguments && p.ctx.in_class_init) {
    early_error(p, ErrorCode::UnexpectedToken, t.range);
  }
}

// Items are collected on p.scratch above `mark` and then moved into a list. `trailing_comma` is
// set only when a comma is directly followed by `)`. The cover record is passed through so that
// `async ({a = 1}) =>` can still become parameters.
NodeList parse_arguments(Parser& p, CoverErrors* cover, bool* trailing_comma = nullptr) {
  expect(p, TokenKind::LParen);
  NoInScope scope(p, false);
  size_t mark = p.scratch.size();
  while (!p.failed && !at(p, TokenKind::RParen)) {
    if (at(p, TokenKind::Ellipsis)) {
      Node* s = make(p, NodeKind::SpreadElement, p.tok.range.start);
      advance(p);
      s->argument() = parse_assignment(p, cover);
      p.scratch.push_back(finish(p, s));
    } else {
      p.scratch.push_back(parse_assignment(p, cover));
    }
    if (!eat(p, TokenKind::Comma)) break;
    if (trailing_comma && at(p, TokenKind::RParen)) *trailing_comma = true;
  }
  NodeList args = take_list(p, mark);
  expect(p, TokenKind::RParen);
  return args;
}

Node* parse_template(Parser& p, bool tagged) {
  Node* n = make(p, NodeKind::TemplateLiteral, p.tok.range.start);
  size_t mark = p.scratch.size();
  for (;;) {
    if (p.failed) break;
    const Token piece = p.tok;
    bool opens = piece.kind == TokenKind::TemplateHead || piece.kind == TokenKind::TemplateMiddle;
    // The element's range trims the opening backtick or `}` and the closing backtick or `${`. For
    // example, "`ab${" at 0..5 gives an element at 1..3, covering `ab`.
    Node* q = make(p, NodeKind::TemplateElement, piece.range.start + 1);
    q->range.end = piece.range.end - (opens ? 2 : 1);
    // An invalid escape is an error only in untagged templates. A tagged piece with one is kept
    // without HasCooked or text.
    if (piece.invalid_cooked) {
      if (!tagged) early_error(p, ErrorCode::InvalidEscape, q->range);
    } else {
      q->flags |= node_flags::HasCooked;
      q->text = piece.value;
    }
    p.scratch.push_back(q);
    advance(p);
    if (!opens) break;
    {
      NoInScope scope(p, false);
      p.scratch.push_back(parse_expression(p));
    }
    // After the substitution, the `}` was lexed as punctuation; rescanning from it reads the next
    // template piece.
    if (!at(p, TokenKind::RBrace)) {
      fail_here(p, ErrorCode::UnterminatedTemplate);
      break;
    }
    p.tok = rescan_template_continuation(p.lexer, p.tok);
    if (p.tok.kind == TokenKind::Error) fail(p, p.tok.error, p.tok.range);
  }
  n->list = take_list(p, mark);
  return finish(p, n);
}

Node* parse_array_literal(Parser& p, CoverErrors& cover) {
  Node* n = make(p, NodeKind::ArrayExpression, p.tok.range.start);
  advance(p);
  NoInScope scope(p, false);
  size_t mark = p.scratch.size();
  while (!p.failed && !at(p, TokenKind::RBracket)) {
    // A comma where an element should start is a hole. In `[a,,b]`, the comma after `a` is eaten
    // as the separator and the next comma becomes an Elision.
    if (at(p, TokenKind::Comma)) {
      Node* hole = make(p, NodeKind::Elision, p.tok.range.start);
      p.scratch.push_back(hole);
      advance(p);
      continue;
    }
    if (at(p, TokenKind::Ellipsis)) {
      Node* s = make(p, NodeKind::SpreadElement, p.tok.range.start);
      advance(p);
      s->argument() = parse_assignment(p, &cover);
      p.scratch.push_back(finish(p, s));
    } else {
      p.scratch.push_back(parse_assignment(p, &cover));
    }
    if (at(p, TokenKind::RBracket)) break;
    if (!expect(p, TokenKind::Comma)) break;
    // Set only when the separator comma is directly followed by `]`. `[a,]` sets the flag, but
    // `[a,,]` ends in a hole and does not. The flag is what rejects `[...a,] = b`.
    if (at(p, TokenKind::RBracket)) n->flags |= node_flags::TrailingComma;
  }
  n->list = take_list(p, mark);
  expect(p, TokenKind::RBracket);
  return finish(p, n);
}

bool is_proto_key(const Node* prop) {
  // Only `__proto__: x` and `"__proto__": x` count. Computed `["__proto__"]` and shorthand keys do
  // not.
  if (prop->has(node_flags::Computed) || prop->has(node_flags::Shorthand)) return false;
  const Node* k = prop->key();
  return (k->kind == NodeKind::IdentifierName || k->kind == NodeKind::StringLiteral) && k->text == "__proto__";
}

bool is_modifier_follower(TokenKind k) {
  // Decides whether `async`, `get` or `set` is a modifier or the key itself. In `{get: 1}`,
  // `{get() {}}`, `{get}` and `{get = 1}` it stays the key; in `{get x() {}}` it is a modifier.
  return k != TokenKind::Comma && k != TokenKind::Colon && k != TokenKind::LParen &&
         k != TokenKind::RBrace && k != TokenKind::Assign && k != TokenKind::End &&
         k != TokenKind::Error && k != TokenKind::Semicolon;
}

Node* parse_object_property(Parser& p, CoverErrors& cover, bool* has_proto) {
  Node* prop = make(p, NodeKind::Property, p.tok.range.start);
  Token first = p.tok;
  bool is_async = false, is_generator = false;
  PropertyKind kind = PropertyKind::Init;
  if (at(p, TokenKind::Name) && !p.tok.has_escape &&
      (p.tok.keyword == Keyword::Async || p.tok.keyword == Keyword::Get || p.tok.keyword == Keyword::Set)) {
    Token next = peek(p);
    if (is_modifier_follower(next.kind)) {
      if (p.tok.keyword == Keyword::Async) {
        // `async` followed by a newline before the key is a syntax error.
        if (next.newline_before) {
          fail(p, ErrorCode::UnexpectedToken, next.range);
          return prop;
        }
        is_async = true;
      } else {
        kind = p.tok.keyword == Keyword::Get ? PropertyKind::Get : PropertyKind::Set;
      }
      advance(p);
    }
  }
  if (at(p, TokenKind::Star)) {
    // A star after `get` or `set` is rejected.
    if (kind != PropertyKind::Init) fail_here(p, ErrorCode::UnexpectedToken);
    is_generator = true;
    advance(p);
  }
  prop->key() = parse_property_key(p, prop, false);
  if (at(p, TokenKind::LParen) || is_async || is_generator || kind != PropertyKind::Init) {
    if (kind == PropertyKind::Init) kind = PropertyKind::Method;
    prop->op = static_cast<uint8_t>(kind);
    prop->value() = parse_method(p, kind, is_async, is_generator, false, false);
    return finish(p, prop);
  }
  if (eat(p, TokenKind::Colon)) {
    prop->value() = parse_assignment(p, &cover);
    // A duplicate `__proto__` is only recorded, because `({__proto__: a, __proto__: b} = c)` is a
    // valid pattern. `has_proto` is shared by all properties of one object literal.
    if (is_proto_key(prop)) {
      if (*has_proto && cover.duplicate_proto == NO_POS) cover.duplicate_proto = prop->range.start;
      *has_proto = true;
    }
    return finish(p, prop);
  }
  // Shorthand `{ a }` or cover initializer `{ a = 1 }`.
  if (first.kind != TokenKind::Name || prop->has(node_flags::Computed)) {
    fail_here(p, ErrorCode::UnexpectedToken);
    return prop;
  }
  prop->flags |= node_flags::Shorthand;
  // A shorthand is a reference, so reserved words are checked on the original key token.
  check_reference_name(p, first);
  Node* value = make_identifier(p, NodeKind::IdentifierReference, first);
  if (at(p, TokenKind::Assign)) {
    Node* assign = make(p, NodeKind::AssignmentExpression, first.range.start);
    assign->op = static_cast<uint8_t>(Operator::Assign);
    advance(p);
    assign->target() = value;
    assign->value() = parse_assignment(p);
    value = finish(p, assign);
    prop->flags |= node_flags::CoverInitializer;
    // `{a = 1}` is legal only if the object later becomes a pattern. Only the first position is
    // recorded, for check_cover to report if it does not.
    if (cover.shorthand_init == NO_POS) cover.shorthand_init = first.range.start;
  }
  prop->value() = value;
  return finish(p, prop);
}

Node* parse_object_literal(Parser& p, CoverErrors& cover) {
  Node* n = make(p, NodeKind::ObjectExpression, p.tok.range.start);
  advance(p);
  NoInScope scope(p, false);
  size_t mark = p.scratch.size();
  bool has_proto = false;
  while (!p.failed && !at(p, TokenKind::RBrace)) {
    if (at(p, TokenKind::Ellipsis)) {
      Node* s = make(p, NodeKind::SpreadElement, p.tok.range.start);
      advance(p);
      s->argument() = parse_assignment(p, &cover);
      p.scratch.push_back(finish(p, s));
    } else {
      p.scratch.push_back(parse_object_property(p, cover, &has_proto));
    }
    // Without a comma the loop stops, and the expect below reports anything other than `}`.
    if (!eat(p, TokenKind::Comma)) break;
    // Set only for a comma directly before `}`; it is what rejects `{...a,} = b`.
    if (at(p, TokenKind::RBrace)) n->flags |= node_flags::TrailingComma;
  }
  n->list = take_list(p, mark);
  expect(p, TokenKind::RBrace);
  return finish(p, n);
}

// `(` at the cursor: a parenthesised expression or the parameters of an arrow function.
Node* parse_paren_or_arrow(Parser& p) {
  uint32_t start = p.tok.range.start;
  advance(p);
  size_t mark = p.scratch.size();
  // The counter is compared after `)`: any `yield` or `await` parsed inside the list makes it
  // invalid as arrow parameters.
  uint32_t awaits_before = p.await_yield_count;
  CoverErrors cover;
  bool arrow_only = false;  // empty list, rest element or trailing comma
  {
    NoInScope scope(p, false);
    // `()`, `(...a)` and `(a,)` can only be arrow parameters, so when no `=>` follows they are
    // errors.
    if (at(p, TokenKind::RParen)) arrow_only = true;
    while (!p.failed && !at(p, TokenKind::RParen)) {
      if (at(p, TokenKind::Ellipsis)) {
        arrow_only = true;
        Node* rest = make(p, NodeKind::RestElement, p.tok.range.start);
        advance(p);
        rest->target() = parse_binding_target(p);
        // A rest parameter cannot have a default. It must also be the last item, and the loop ends
        // after it.
        if (at(p, TokenKind::Assign)) early_error(p, ErrorCode::InvalidRestElement, p.tok.range);
        p.scratch.push_back(finish(p, rest));
        if (!at(p, TokenKind::RParen)) fail_here(p, ErrorCode::InvalidRestElement);
        break;
      }
      p.scratch.push_back(parse_assignment(p, &cover));
      if (!eat(p, TokenKind::Comma)) break;
      if (at(p, TokenKind::RParen)) arrow_only = true;
    }
  }
  expect(p, TokenKind::RParen);
  // The `=>` must be on the same line as `)`.
  if (at(p, TokenKind::Arrow) && !p.tok.newline_before) {
    NodeList params = take_list(p, mark);
    for (Node* param : params)
      if (param->kind != NodeKind::RestElement) to_binding(p, param);
    if (p.await_yield_count != awaits_before)
      early_error(p, ErrorCode::AwaitOrYieldInParameters, {start, p.prev_end});
    return parse_arrow_rest(p, start, params, false);
  }
  if (arrow_only) {
    fail_here(p, ErrorCode::UnexpectedToken);
    // The items were never taken, so they are dropped from scratch.
    p.scratch.resize(mark);
    return invalid(p);
  }
  // No `=>` followed, so the list stays an expression and its cover errors are final. `({a = 1})`
  // fails here.
  check_cover(p, cover);
  NodeList items = take_list(p, mark);
  Node* inner;
  // One item is wrapped as it is; several become a SequenceExpression inside the parentheses node.
  if (items.size == 1) {
    inner = items[0];
  } else if (items.size == 0) {
    inner = invalid(p);
  } else {
    inner = make(p, NodeKind::SequenceExpression, items[0]->range.start);
    inner->list = items;
    inner->range.end = items[items.size - 1]->range.end;
  }
  Node* paren = make(p, NodeKind::ParenthesizedExpression, start);
  paren->expression() = inner;
  return finish(p, paren);
}

// `async` at the cursor followed by `(`: a call of a function named async, or the
// parameters of an async arrow function.
Node* parse_async_call_or_arrow(Parser& p) {
  Token async_token = p.tok;
  uint32_t start = async_token.range.start;
  Node* callee = make_identifier(p, NodeKind::IdentifierReference, async_token);
  advance(p);
  uint32_t awaits_before = p.await_yield_count;
  CoverErrors cover;
  bool trailing_comma = false;
  NodeList args = parse_arguments(p, &cover, &trailing_comma);
  if (at(p, TokenKind::Arrow) && !p.tok.newline_before) {
    for (Node* arg : args) {
      if (arg->kind == NodeKind::SpreadElement) {
        arg->kind = NodeKind::RestElement;
        // A spread must be last, with no trailing comma: `async (...a,) => 0` is rejected.
        if (arg != args[args.size - 1] || trailing_comma) early_error(p, ErrorCode::InvalidRestElement, arg->range);
        to_binding(p, arg->argument());
      } else {
        to_binding(p, arg);
      }
    }
    if (p.await_yield_count != awaits_before)
      early_error(p, ErrorCode::AwaitOrYieldInParameters, {start, p.prev_end});
    return parse_arrow_rest(p, start, args, true);
  }
  // No `=>` followed, so this is an ordinary call of a function named `async`.
  check_cover(p, cover);
  Node* call = make(p, NodeKind::CallExpression, start);
  call->callee() = callee;
  call->list = args;
  return finish(p, call);
}

Node* make_literal(Parser& p, NodeKind kind) {
  Node* n = make(p, kind, p.tok.range.start);
  n->text = p.tok.value;
  n->number = p.tok.number;
  advance(p);
  return finish(p, n);
}

Node* parse_primary(Parser& p, CoverErrors& cover) {
  uint32_t start = p.tok.range.start;
  switch (p.tok.kind) {
    case TokenKind::Name: {
      switch (p.tok.keyword) {
        case Keyword::This: advance(p); return finish(p, make(p, NodeKind::ThisExpression, start));
        case Keyword::Null: advance(p); return finish(p, make(p, NodeKind::NullLiteral, start));
        case Keyword::True:
        case Keyword::False: {
          Node* n = make(p, NodeKind::BooleanLiteral, start);
          if (p.tok.keyword == Keyword::True) n->flags |= node_flags::Value;
          advance(p);
          return finish(p, n);
        }
        case Keyword::Function: return parse_function(p, start, false, FunctionKind::Expression);
        case Keyword::Class: return parse_class(p, FunctionKind::Expression);
        case Keyword::Async: {
          Token next = peek(p);
          // `async function` needs the two words on one line. `async (` goes to the call-or-arrow
          // path, and any other case falls through, treating `async` as an identifier.
          if (next.kind == TokenKind::Name && next.keyword == Keyword::Function && !next.newline_before) {
            advance(p);
            return parse_function(p, start, true, FunctionKind::Expression);
          }
          if (next.kind == TokenKind::LParen && !next.newline_before) return parse_async_call_or_arrow(p);
          break;
        }
        default: break;
      }
      check_reference_name(p, p.tok);
      Node* id = make_identifier(p, NodeKind::IdentifierReference, p.tok);
      advance(p);
      return id;
    }
    case TokenKind::Number: return make_literal(p, NodeKind::NumericLiteral);
    case TokenKind::BigInt: return make_literal(p, NodeKind::BigIntLiteral);
    case TokenKind::String: return make_literal(p, NodeKind::StringLiteral);
    case TokenKind::NoSubstitutionTemplate:
    case TokenKind::TemplateHead: return parse_template(p, false);
    case TokenKind::Slash:
    case TokenKind::SlashAssign: {
      // The lexer read the slash as division; rescanning reads a regexp instead. `/=` is included
      // because a regexp body can begin with `=`.
      p.tok = rescan_regexp(p.lexer, p.tok);
      if (p.tok.kind == TokenKind::Error) {
        fail(p, p.tok.error, p.tok.range);
        return invalid(p);
      }
      Node* regexp = make_literal(p, NodeKind::RegExpLiteral);
      if (!is_valid_regexp_pattern(regexp->text, regexp_flags(*regexp)))
        early_error(p, ErrorCode::InvalidRegExp, regexp->range);
      return regexp;
    }
    case TokenKind::LParen: return parse_paren_or_arrow(p);
    case TokenKind::LBracket: return parse_array_literal(p, cover);
    case TokenKind::LBrace: return parse_object_literal(p, cover);
    default: break;
  }
  fail_here(p, ErrorCode::UnexpectedToken);
  return invalid(p);
}

Node* parse_member_property(Parser& p, Node* member) {
  // After `.`, any name, reserved words included, is a property name.
  if (at(p, TokenKind::Name)) {
    Node* name = make_identifier(p, NodeKind::IdentifierName, p.tok);
    advance(p);
    return name;
  }
  if (at(p, TokenKind::PrivateName)) {
    Node* name = make_identifier(p, NodeKind::PrivateName, p.tok);
    advance(p);
    // A private name is noted so it can later be matched against a declared private name.
    note_private_reference(p, name);
    return name;
  }
  fail_here(p, ErrorCode::UnexpectedToken);
  return invalid(p);
}

// Extends `expr` with member, call and tagged-template links, each built on the one before. With
// `allow_calls` false (after `new`), `(` stops the chain and `?.` is an error. Once `?.` is seen,
// the whole chain is wrapped in one ChainExpression: `a?.b.c` gives Chain(Member(Member(a, b,
// optional), c)).
Node* parse_call_tail(Parser& p, uint32_t start, Node* expr, bool allow_calls, CoverErrors* cover) {
  bool in_chain = false;
  uint32_t links = 0;
  for (;;) {
    if (p.failed) break;
    Node* next = nullptr;
    switch (p.tok.kind) {
      case TokenKind::Dot: {
        advance(p);
        next = make(p, NodeKind::MemberExpression, start);
        next->object() = expr;
        next->property() = parse_member_property(p, next);
        break;
      }
      case TokenKind::QuestionDot: {
        if (!allow_calls) {
          fail_here(p, ErrorCode::InvalidOptionalChain);
          break;
        }
        in_chain = true;
        advance(p);
        if (at(p, TokenKind::LParen)) {
          next = make(p, NodeKind::CallExpression, start);
          next->callee() = expr;
          next->list = parse_arguments(p, nullptr);
        } else if (at(p, TokenKind::LBracket)) {
          advance(p);
          next = make(p, NodeKind::MemberExpression, start);
          next->flags |= node_flags::Computed;
          next->object() = expr;
          NoInScope scope(p, false);
          next->property() = parse_expression(p);
          expect(p, TokenKind::RBracket);
        } else if (at(p, TokenKind::NoSubstitutionTemplate) || at(p, TokenKind::TemplateHead)) {
          fail_here(p, ErrorCode::InvalidOptionalChain);
          break;
        } else {
          next = make(p, NodeKind::MemberExpression, start);
          next->object() = expr;
          next->property() = parse_member_property(p, next);
        }
        next->flags |= node_flags::Optional;
        break;
      }
      case TokenKind::LBracket: {
        advance(p);
        next = make(p, NodeKind::MemberExpression, start);
        next->flags |= node_flags::Computed;
        next->object() = expr;
        NoInScope scope(p, false);
        next->property() = parse_expression(p);
        expect(p, TokenKind::RBracket);
        break;
      }
      case TokenKind::LParen:
        if (!allow_calls) break;
        next = make(p, NodeKind::CallExpression, start);
        next->callee() = expr;
        next->list = parse_arguments(p, nullptr);
        break;
      case TokenKind::NoSubstitutionTemplate:
      case TokenKind::TemplateHead:
        // A tagged template anywhere inside an optional chain is an error.
        if (in_chain) {
          fail_here(p, ErrorCode::InvalidOptionalChain);
          break;
        }
        next = make(p, NodeKind::TaggedTemplate, start);
        next->tag() = expr;
        next->quasi() = parse_template(p, true);
        break;
      default: break;
    }
    if (!next) break;
    // The first link proves the primary is an expression. For example, in `[{a = 1}][0]` the
    // shorthand initializer is reported here.
    if (cover && links == 0) check_cover(p, *cover);
    expr = finish(p, next);
    // Each link deepens the tree by one, so the link count is added to the depth limit.
    if (++links + p.depth > p.max_depth) {
      fail(p, ErrorCode::TooDeeplyNested, p.tok.range);
      break;
    }
  }
  if (in_chain) {
    Node* chain = make(p, NodeKind::ChainExpression, start);
    chain->expression() = expr;
    chain->range.end = expr->range.end;
    expr = chain;
  }
  return expr;
}

// After `new` only a member expression may follow, and `super(...)` is a call, not a member.
Node* parse_super(Parser& p, bool in_new) {
  Node* n = make(p, NodeKind::Super, p.tok.range.start);
  advance(p);
  finish(p, n);
  // `new super()` and super calls where the context does not allow them are errors. A bare `super`
  // followed by neither `(`, `.` nor `[` is always an error.
  if (at(p, TokenKind::LParen)) {
    if (in_new || !p.ctx.allow_super_call) early_error(p, ErrorCode::IllegalSuper, n->range);
  } else if (at(p, TokenKind::Dot) || at(p, TokenKind::LBracket)) {
    if (!p.ctx.allow_super_property) early_error(p, ErrorCode::IllegalSuper, n->range);
  } else {
    early_error(p, ErrorCode::IllegalSuper, n->range);
  }
  return n;
}

Node* parse_import_call_or_meta(Parser& p, bool in_new) {
  uint32_t start = p.tok.range.start;
  Token import_token = p.tok;
  advance(p);
  // `import.meta` is checked before `in_new`, so `new import.meta` parses, while `new import(x)`
  // is rejected.
  if (at(p, TokenKind::Dot)) {
    Node* n = make(p, NodeKind::MetaProperty, start);
    n->meta() = make_identifier(p, NodeKind::IdentifierName, import_token);
    advance(p);
    if (!at_keyword(p, Keyword::Meta)) {
      fail_here(p, ErrorCode::UnexpectedToken);
      return n;
    }
    n->property() = make_identifier(p, NodeKind::IdentifierName, p.tok);
    advance(p);
    return finish(p, n);
  }
  if (in_new || !at(p, TokenKind::LParen)) {
    fail_here(p, ErrorCode::UnexpectedToken);
    return invalid(p);
  }
  Node* n = make(p, NodeKind::ImportExpression, start);
  advance(p);
  NoInScope scope(p, false);
  n->specifier() = parse_assignment(p);
  // The options argument is read only when a comma is followed by something other than `)`, so
  // `import(a,)` is accepted with no options.
  if (eat(p, TokenKind::Comma) && !at(p, TokenKind::RParen)) {
    n->options() = parse_assignment(p);
    eat(p, TokenKind::Comma);
  }
  expect(p, TokenKind::RParen);
  return finish(p, n);
}

Node* parse_new(Parser& p) {
  // Deep bounds the recursion of chains such as `new new new X`.
  Deep guard(p);
  if (!guard.ok) return invalid(p);
  uint32_t start = p.tok.range.start;
  Token new_token = p.tok;
  advance(p);
  if (at(p, TokenKind::Dot)) {
    Node* n = make(p, NodeKind::MetaProperty, start);
    n->meta() = make_identifier(p, NodeKind::IdentifierName, new_token);
    advance(p);
    if (!at_keyword(p, Keyword::Target)) {
      fail_here(p, ErrorCode::UnexpectedToken);
      return n;
    }
    n->property() = make_identifier(p, NodeKind::IdentifierName, p.tok);
    advance(p);
    if (!p.ctx.allow_new_target) early_error(p, ErrorCode::IllegalNewTarget, {start, p.prev_end});
    return finish(p, n);
  }
  uint32_t callee_start = p.tok.range.start;
  Node* callee;
  if (at_keyword(p, Keyword::New)) {
    // A nested `new` takes the first argument list: in `new new X()()`, the inner `new` gets the
    // first `()`.
    callee = parse_new(p);
  } else if (at_keyword(p, Keyword::Super)) {
    callee = parse_super(p, true);
  } else if (at_keyword(p, Keyword::Import)) {
    callee = parse_import_call_or_meta(p, true);
  } else {
    CoverErrors cover;
    callee = parse_primary(p, cover);
    check_cover(p, cover);
  }
  if (is_bare_arrow(callee)) early_error(p, ErrorCode::UnexpectedToken, callee->range);
  // No calls are allowed here, so in `new a.b.c(x)` the callee is `a.b.c` and `(x)` belongs to
  // `new`. With no `(`, as in `new X`, the argument list stays empty.
  callee = parse_call_tail(p, callee_start, callee, false, nullptr);
  Node* n = make(p, NodeKind::NewExpression, start);
  n->callee() = callee;
  if (at(p, TokenKind::LParen)) n->list = parse_arguments(p, nullptr);
  return finish(p, n);
}

Node* parse_postfix(Parser& p, CoverErrors& cover) {
  // The start is taken before the primary, so every link's range starts where the whole expression
  // starts.
  uint32_t start = p.tok.range.start;
  Node* expr;
  if (at_keyword(p, Keyword::New)) {
    expr = parse_new(p);
  } else if (at_keyword(p, Keyword::Super)) {
    expr = parse_super(p, false);
  } else if (at_keyword(p, Keyword::Import)) {
    expr = parse_import_call_or_meta(p, false);
  } else {
    expr = parse_primary(p, cover);
  }
  // A bare arrow ends here, so `x => y` is never used as a callee or an object.
  if (is_bare_arrow(expr)) return expr;
  return parse_call_tail(p, start, expr, true, &cover);
}

void check_update_target(Parser& p, const Node* target) {
  if (!is_simple_target(target)) {
    early_error(p, ErrorCode::InvalidAssignmentTarget, target->range);
    return;
  }
  const Node* inner = skip_parentheses(target);
  if (inner->kind == NodeKind::IdentifierReference && is_eval_or_arguments(inner->text))
    early_error(p, ErrorCode::InvalidBindingName, inner->range);
}

Operator unary_operator(const Parser& p) {
  switch (p.tok.kind) {
    case TokenKind::Plus: return Operator::Plus;
    case TokenKind::Minus: return Operator::Minus;
    case TokenKind::Bang: return Operator::Not;
    case TokenKind::Tilde: return Operator::BitNot;
    case TokenKind::Name:
      if (p.tok.keyword == Keyword::Typeof) return Operator::Typeof;
      if (p.tok.keyword == Keyword::Void) return Operator::Void;
      if (p.tok.keyword == Keyword::Delete) return Operator::Delete;
      return Operator::None;
    default: return Operator::None;
  }
}

bool is_private_member(const Node* n) {
  // Sees through parentheses and a ChainExpression, so both `delete this.#x` and `delete this?.#x`
  // are caught.
  n = skip_parentheses(n);
  if (n->kind == NodeKind::ChainExpression) n = n->expression();
  return n->kind == NodeKind::MemberExpression && n->property() && n->property()->kind == NodeKind::PrivateName;
}

Node* parse_unary(Parser& p, CoverErrors& cover, bool allow_private) {
  Deep guard(p);
  if (!guard.ok) return invalid(p);
  uint32_t start = p.tok.range.start;
  Operator op = unary_operator(p);
  if (op != Operator::None) {
    Node* n = make(p, NodeKind::UnaryExpression, start);
    n->op = static_cast<uint8_t>(op);
    advance(p);
    CoverErrors inner;
    // The operand gets its own cover record and no private-name permission, so `!#x in o` is
    // reported.
    n->argument() = parse_unary(p, inner);
    check_cover(p, inner);
    if (is_bare_arrow(n->argument())) early_error(p, ErrorCode::UnexpectedToken, n->argument()->range);
    // `delete x` and `delete (x)` are rejected, as is deleting a private member.
    if (op == Operator::Delete &&
        (skip_parentheses(n->argument())->kind == NodeKind::IdentifierReference || is_private_member(n->argument())))
      early_error(p, ErrorCode::IllegalDelete, n->argument()->range);
    return finish(p, n);
  }
  if (at(p, TokenKind::PlusPlus) || at(p, TokenKind::MinusMinus)) {
    Node* n = make(p, NodeKind::UpdateExpression, start);
    n->op = static_cast<uint8_t>(at(p, TokenKind::PlusPlus) ? Operator::Increment : Operator::Decrement);
    n->flags |= node_flags::Prefix;
    advance(p);
    CoverErrors inner;
    n->argument() = parse_unary(p, inner);
    check_cover(p, inner);
    check_update_target(p, n->argument());
    return finish(p, n);
  }
  if (at_keyword(p, Keyword::Await)) {
    // `await` where it is not allowed stops the parse at once, rather than being recorded as an
    // early error.
    if (!p.ctx.allow_await) {
      fail(p, ErrorCode::IllegalAwait, p.tok.range);
      return invalid(p);
    }
    if (p.ctx.in_parameters) early_error(p, ErrorCode::AwaitOrYieldInParameters, p.tok.range);
    Node* n = make(p, NodeKind::AwaitExpression, start);
    advance(p);
    ++p.await_yield_count;
    CoverErrors inner;
    n->argument() = parse_unary(p, inner);
    check_cover(p, inner);
    if (is_bare_arrow(n->argument())) early_error(p, ErrorCode::UnexpectedToken, n->argument()->range);
    return finish(p, n);
  }
  if (at(p, TokenKind::PrivateName)) {
    Node* name = make_identifier(p, NodeKind::PrivateName, p.tok);
    advance(p);
    note_private_reference(p, name);
    // A bare private name is valid only as the left operand of an allowed `in`, as in `#x in obj`.
    if (!allow_private || !at_keyword(p, Keyword::In) || p.no_in) early_error(p, ErrorCode::UnexpectedToken, name->range);
    return name;
  }
  Node* expr = parse_postfix(p, cover);
  // A postfix `++` or `--` must be on the same line, so `a\n++b` parses as `a` followed by `++b`.
  if ((at(p, TokenKind::PlusPlus) || at(p, TokenKind::MinusMinus)) && !p.tok.newline_before && !is_bare_arrow(expr)) {
    check_cover(p, cover);
    Node* n = make(p, NodeKind::UpdateExpression, start);
    n->op = static_cast<uint8_t>(at(p, TokenKind::PlusPlus) ? Operator::Increment : Operator::Decrement);
    n->argument() = expr;
    check_update_target(p, expr);
    advance(p);
    return finish(p, n);
  }
  return expr;
}

}  // namespace

Node* parse_expression(Parser& p, CoverErrors* cover) {
  Node* first = parse_assignment(p, cover);
  if (!at(p, TokenKind::Comma)) return first;
  Node* seq = make(p, NodeKind::SequenceExpression, first->range.start);
  size_t mark = p.scratch.size();
  // All elements share the caller's cover record, so a pattern error in any element reaches the
  // caller.
  p.scratch.push_back(first);
  while (!p.failed && eat(p, TokenKind::Comma)) p.scratch.push_back(parse_assignment(p, cover));
  seq->list = take_list(p, mark);
  return finish(p, seq);
}

Node* parse_assignment(Parser& p, CoverErrors* outer) {
  Deep guard(p);
  if (!guard.ok) return invalid(p);
  uint32_t start = p.tok.range.start;
  // `yield` is parsed as an operator only inside generators.
  if (at_keyword(p, Keyword::Yield) && p.ctx.is_generator) return parse_yield(p);
  if (at(p, TokenKind::Name)) {
    Token next = peek(p);
    // `x => ...` and `async x => ...`
    if (next.kind == TokenKind::Arrow && !next.newline_before) {
      size_t mark = p.scratch.size();
      p.scratch.push_back(parse_binding_identifier(p));
      return parse_arrow_rest(p, start, take_list(p, mark), false);
    }
    // `async x => ...`: once `async` is followed by a name on the same line (not `function`), an
    // arrow is required.
    if (at_keyword(p, Keyword::Async) && !p.tok.has_escape && next.kind == TokenKind::Name &&
        !next.newline_before && next.keyword != Keyword::Function) {
      advance(p);
      size_t mark = p.scratch.size();
      p.scratch.push_back(parse_binding_identifier(p));
      NodeList params = take_list(p, mark);
      if (!at(p, TokenKind::Arrow) || p.tok.newline_before) {
        fail_here(p, ErrorCode::UnexpectedToken);
        return invalid(p);
      }
      return parse_arrow_rest(p, start, params, true);
    }
  }
  CoverErrors local;
  // With no outer record, a local one is used and checked before returning. The collected record
  // is set aside so the left side's errors can be told apart from earlier ones.
  CoverErrors& cover = outer ? *outer : local;
  CoverErrors saved = cover;
  cover = {};
  Node* lhs = parse_conditional(p, cover);
  Operator op = assignment_operator(p.tok.kind);
  if (op == Operator::None || is_bare_arrow(lhs)) {
    // Merges the two records: each field keeps this expression's position if it has one, or else
    // the earlier one.
    if (cover.shorthand_init == NO_POS) cover.shorthand_init = saved.shorthand_init;
    if (cover.duplicate_proto == NO_POS) cover.duplicate_proto = saved.duplicate_proto;
    if (!outer) check_cover(p, cover);
    return lhs;
  }
  // Only plain `=` with an object or array literal on the left destructures. `[a] += 1` and `({a})
  // = b` take the else path and fail as non-simple targets.
  if (op == Operator::Assign &&
      (lhs->kind == NodeKind::ObjectExpression || lhs->kind == NodeKind::ArrayExpression)) {
    to_assignment_target(p, lhs, true);
  } else {
    check_cover(p, cover);
    if (!is_simple_target(lhs)) {
      early_error(p, ErrorCode::InvalidAssignmentTarget, lhs->range);
    } else {
      const Node* inner = skip_parentheses(lhs);
      if (inner->kind == NodeKind::IdentifierReference && is_eval_or_arguments(inner->text))
        early_error(p, ErrorCode::InvalidBindingName, inner->range);
    }
  }
  // The left side's cover errors were consumed by the conversion and are dropped. In `[{a = 1} =
  // b]`, the shorthand initializer does not leak to the outer array.
  cover = saved;
  Node* n = make(p, NodeKind::AssignmentExpression, start);
  n->op = static_cast<uint8_t>(op);
  n->target() = lhs;
  advance(p);
  // The right side recurses, which makes assignment right-associative: `a = b = c` assigns `b = c`
  // first.
  n->value() = parse_assignment(p);
  return finish(p, n);
}

Node* parse_lhs_expression(Parser& p) {
  // `class A extends class B extends ...` recurses through several frames per level.
  Deep guard(p, 2);
  if (!guard.ok) return invalid(p);
  // Its cover errors are checked and a bare arrow is rejected, because nothing here can turn the
  // result into a pattern.
  CoverErrors cover;
  Node* e = parse_postfix(p, cover);
  check_cover(p, cover);
  if (is_bare_arrow(e)) early_error(p, ErrorCode::UnexpectedToken, e->range);
  return e;
}

}  // namespace nuvra::js_parser
