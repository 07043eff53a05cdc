// Match-statement patterns for module mode: every pattern kind of the case grammar, with
// "_" and soft keywords decided by position. Literal values parse as CPython's parser
// takes them (f- and t-strings included; its compiler is what refuses those); nesting
// goes through the shared depth guard.
#include "python_parser/statement_parser.h"

namespace nuvra::python_parser {

// The pattern of a case: an open sequence "a, *b" or one pattern.
Pattern* StatementParser::parse_patterns() {
  // A lone pattern is returned unwrapped. A comma makes an open sequence ending at the last token
  // read: "case a, *b:" gives a MatchSequence of a and a MatchStar b. A star on its own, outside a
  // sequence, is an error.
  uint32_t start = cur().range.start;
  Pattern* first = parse_maybe_star_pattern();
  if (first == nullptr) return nullptr;
  if (peek() != TokenKind::Comma) {
    if (first->kind == PatternKind::MatchStar) return fail_statement(StmtError::InvalidPattern, first->range);
    return first;
  }
  std::vector<Pattern*> list{first};
  while (eat(TokenKind::Comma)) {
    // A trailing comma is allowed: the loop stops before ':' or a guard's 'if', so "case a,:" is a
    // one-element sequence.
    if (peek() == TokenKind::Colon || peek() == TokenKind::If) break;
    Pattern* p = parse_maybe_star_pattern();
    if (p == nullptr) return nullptr;
    list.push_back(p);
  }
  MatchSequence* s = new_node<MatchSequence>(arena_, {start, prev_end_});
  s->patterns = arena_.copy(list);
  return s;
}

Pattern* StatementParser::parse_maybe_star_pattern() {
  // A star pattern binds one name. For '_' the name stays null, which makes the MatchStar a
  // wildcard.
  if (peek() != TokenKind::Star) return parse_pattern();
  const Token& star = bump();
  if (peek() != TokenKind::Name) return fail_here(SyntaxErrorCode::ExpectedName);
  const Token& name = bump();
  MatchStar* s = new_node<MatchStar>(arena_, {star.range.start, name.range.end});
  if (src_.substr(name.range.start, name.range.size()) != "_") {
    s->name = arena_.make<Identifier>(identifier(name));
  }
  return s;
}

Pattern* StatementParser::parse_pattern() {
  uint32_t start = cur().range.start;
  Pattern* p = parse_or_pattern();
  // 'as' binds the whole or-pattern to its left: "a | b as c" gives MatchAs(pattern=MatchOr,
  // name=c). Binding to '_' is refused.
  if (p == nullptr || !eat(TokenKind::As)) return p;
  if (peek() != TokenKind::Name) return fail_here(SyntaxErrorCode::ExpectedName);
  const Token& name = bump();
  if (src_.substr(name.range.start, name.range.size()) == "_") {
    return fail_statement(StmtError::WildcardAsTarget, name.range);
  }
  MatchAs* a = new_node<MatchAs>(arena_, {start, name.range.end});
  a->pattern = p;
  a->name = arena_.make<Identifier>(identifier(name));
  return a;
}

Pattern* StatementParser::parse_or_pattern() {
  uint32_t start = cur().range.start;
  Pattern* first = parse_closed_pattern();
  // Without '|' the closed pattern is returned as it is, so a MatchOr built here has at least two
  // alternatives.
  if (first == nullptr || peek() != TokenKind::Vbar) return first;
  std::vector<Pattern*> list{first};
  while (eat(TokenKind::Vbar)) {
    Pattern* p = parse_closed_pattern();
    if (p == nullptr) return nullptr;
    list.push_back(p);
  }
  MatchOr* o = new_node<MatchOr>(arena_, {start, prev_end_});
  o->patterns = arena_.copy(list);
  return o;
}

Pattern* StatementParser::parse_closed_pattern() {
  // Every closed pattern takes one level of the shared depth guard. Nesting through groups,
  // sequences, mappings and class arguments all comes back here, so it stays bounded.
  DepthGuard guard(*this);
  if (!guard.ok()) return fail_here(SyntaxErrorCode::TooDeep);
  const Token& t = cur();
  switch (t.kind) {
    case TokenKind::Minus:
    case TokenKind::Int:
    case TokenKind::Float:
    case TokenKind::Complex:
    case TokenKind::String:
    case TokenKind::FStringStart:
    case TokenKind::TStringStart: {
      Expr* v = parse_literal_expr();
      if (v == nullptr) return nullptr;
      MatchValue* m = new_node<MatchValue>(arena_, v->range);
      m->value = v;
      return m;
    }
    case TokenKind::None:
    case TokenKind::True:
    case TokenKind::False: {
      bump();
      MatchSingleton* m = new_node<MatchSingleton>(arena_, t.range);
      m->value = t.kind == TokenKind::None ? Singleton::None : t.kind == TokenKind::True ? Singleton::True : Singleton::False;
      return m;
    }
    case TokenKind::Name: {
      // One token of lookahead decides a name. Unless '.' or '(' follows, it is a capture, and '_'
      // is a wildcard: a MatchAs with neither name nor pattern. "Color.RED" becomes a value
      // pattern and "Point(x=1)" a class pattern.
      TokenKind next = peek_nth(1).kind;
      if (next != TokenKind::Dot && next != TokenKind::LParen) {
        bump();
        MatchAs* a = new_node<MatchAs>(arena_, t.range);
        if (src_.substr(t.range.start, t.range.size()) != "_") a->name = arena_.make<Identifier>(identifier(t));
        return a;
      }
      Expr* e = parse_name_or_attr();
      if (e == nullptr) return nullptr;
      if (peek() == TokenKind::LParen) return parse_class_pattern(e);
      MatchValue* m = new_node<MatchValue>(arena_, e->range);
      m->value = e;
      return m;
    }
    case TokenKind::LParen: {
      // "()" is an empty sequence, "(p, ...)" continues as a sequence, and "(p)" alone is a group.
      bump();
      if (peek() == TokenKind::RParen) {
        bump();
        return new_node<MatchSequence>(arena_, {t.range.start, prev_end_});
      }
      Pattern* p = parse_maybe_star_pattern();
      if (p == nullptr) return nullptr;
      if (peek() == TokenKind::Comma) return parse_sequence_rest(t, TokenKind::RParen, p);
      if (!expect_closing(TokenKind::RParen, t)) return nullptr;
      // A group "(p)" is the inner pattern, its range without the parentheses.
      if (p->kind == PatternKind::MatchStar) return fail_statement(StmtError::InvalidPattern, p->range);
      return p;
    }
    case TokenKind::LSqb:
      bump();
      // Square brackets always make a sequence, even with one element or none.
      return parse_sequence_rest(t, TokenKind::RSqb, nullptr);
    case TokenKind::LBrace:
      return parse_mapping_pattern();
    default:
      return fail_statement(StmtError::InvalidPattern, t.range);
  }
}

// The rest of "[...]" or "(p, ...)" after `first` (null when nothing was read yet).
Pattern* StatementParser::parse_sequence_rest(const Token& open, TokenKind close, Pattern* first) {
  // When `first` is given, the caller stopped at a comma, so one must be eaten here. Patterns then
  // follow, separated by commas, until the closer, and a trailing comma is allowed. The range runs
  // from the opener through the closer.
  std::vector<Pattern*> list;
  if (first != nullptr) {
    list.push_back(first);
    if (!eat(TokenKind::Comma)) return fail_here(SyntaxErrorCode::InvalidSyntax);
  }
  while (peek() != close) {
    Pattern* p = parse_maybe_star_pattern();
    if (p == nullptr) return nullptr;
    list.push_back(p);
    if (!eat(TokenKind::Comma)) break;
  }
  if (!expect_closing(close, open)) return nullptr;
  MatchSequence* s = new_node<MatchSequence>(arena_, {open.range.start, prev_end_});
  s->patterns = arena_.copy(list);
  return s;
}

Pattern* StatementParser::parse_mapping_pattern() {
  const Token& open = bump();
  std::vector<Expr*> keys;
  std::vector<Pattern*> patterns;
  Identifier* rest = nullptr;
  while (peek() != TokenKind::RBrace) {
    // "**rest" must be the last entry; any entry after it fails, as in "{**r, 1: x}".
    if (rest != nullptr) return fail_statement(StmtError::InvalidPattern, cur().range);
    if (eat(TokenKind::DoubleStar)) {
      if (peek() != TokenKind::Name) return fail_here(SyntaxErrorCode::ExpectedName);
      const Token& name = bump();
      if (src_.substr(name.range.start, name.range.size()) == "_") {
        return fail_statement(StmtError::InvalidPattern, name.range);
      }
      rest = arena_.make<Identifier>(identifier(name));
    } else {
      Expr* key = nullptr;
      if (peek() == TokenKind::Name) {
        key = parse_name_or_attr();
        // A bare name would be a capture; keys are literals or dotted values.
        if (key != nullptr && key->kind == ExprKind::Name) {
          return fail_statement(StmtError::InvalidPattern, key->range);
        }
      } else if (peek() == TokenKind::None || peek() == TokenKind::True || peek() == TokenKind::False) {
        // None, True and False are parsed as atoms, because parse_literal_expr would refuse them
        // as non-numbers.
        key = parse_atom();
      } else {
        key = parse_literal_expr();
      }
      if (key == nullptr) return nullptr;
      if (!eat(TokenKind::Colon)) return fail_here(SyntaxErrorCode::ExpectedColon);
      Pattern* p = parse_pattern();
      if (p == nullptr) return nullptr;
      keys.push_back(key);
      patterns.push_back(p);
    }
    if (!eat(TokenKind::Comma)) break;
  }
  if (!expect_closing(TokenKind::RBrace, open)) return nullptr;
  MatchMapping* m = new_node<MatchMapping>(arena_, {open.range.start, prev_end_});
  m->keys = arena_.copy(keys);
  m->patterns = arena_.copy(patterns);
  m->rest = rest;
  return m;
}

Pattern* StatementParser::parse_class_pattern(Expr* cls) {
  const Token& open = bump();
  std::vector<Pattern*> patterns;
  std::vector<PatternKeyword> keywords;
  while (peek() != TokenKind::RParen) {
    // Two tokens of lookahead tell "name=pattern" keywords from positional patterns. Once a
    // keyword has been seen, a positional pattern fails.
    if (peek() == TokenKind::Name && peek_nth(1).kind == TokenKind::Equal) {
      PatternKeyword k{};
      k.attr = identifier(bump());
      bump();  // '='
      k.pattern = parse_pattern();
      if (k.pattern == nullptr) return nullptr;
      k.range = {k.attr.range.start, prev_end_};
      keywords.push_back(k);
    } else {
      if (!keywords.empty()) return fail_statement(StmtError::PositionalPatternAfterKeyword, cur().range);
      Pattern* p = parse_pattern();
      if (p == nullptr) return nullptr;
      patterns.push_back(p);
    }
    if (!eat(TokenKind::Comma)) break;
  }
  if (!expect_closing(TokenKind::RParen, open)) return nullptr;
  MatchClass* c = new_node<MatchClass>(arena_, {cls->range.start, prev_end_});
  c->cls = cls;
  // The arguments range spans the parentheses, while the node itself starts at the class
  // expression.
  c->arguments.range = {open.range.start, prev_end_};
  c->arguments.patterns = arena_.copy(patterns);
  c->arguments.keywords = arena_.copy(keywords);
  return c;
}

// A literal in a pattern: strings, signed numbers and
// "real +/- imaginary" complex literals.
Expr* StatementParser::parse_literal_expr() {
  TokenKind k = peek();
  if (k == TokenKind::String || k == TokenKind::FStringStart || k == TokenKind::TStringStart) {
    // f- and t-strings parse here as in CPython; its compiler is what refuses them.
    return parse_atom();
  }
  uint32_t start = cur().range.start;
  // A number may be followed by '+' or '-' and an imaginary literal: "-1 + 2j" becomes
  // BinOp(UnaryOp(-, 1), Add, 2j).
  Expr* left = parse_signed_number();
  if (left == nullptr) return nullptr;
  if (peek() != TokenKind::Plus && peek() != TokenKind::Minus) return left;
  // The check looks through a leading minus to the number's kind, so a complex real part such as
  // in "1j + 2j" fails here.
  const Expr* real = left->kind == ExprKind::UnaryOp ? static_cast<const UnaryOp*>(left)->operand : left;
  if (static_cast<const NumberExpr*>(real)->number_kind == NumberKind::Complex) {
    return fail_statement(StmtError::InvalidPattern, cur().range);
  }
  Operator op = bump().kind == TokenKind::Plus ? Operator::Add : Operator::Sub;
  // The right side must be a bare imaginary literal: "1 + -2j" and "1 + 2" both fail.
  if (peek() != TokenKind::Complex) return fail_statement(StmtError::InvalidPattern, cur().range);
  Expr* right = parse_atom();
  if (right == nullptr) return nullptr;
  BinOp* b = new_node<BinOp>(arena_, {start, prev_end_});
  b->left = left;
  b->op = op;
  b->right = right;
  return b;
}

Expr* StatementParser::parse_signed_number() {
  const Token& t = cur();
  // Only a single minus is taken, and only before a number: "-x" and "--1" fail as invalid
  // patterns.
  if (t.kind == TokenKind::Minus) {
    bump();
    TokenKind k = peek();
    if (k != TokenKind::Int && k != TokenKind::Float && k != TokenKind::Complex) {
      return fail_statement(StmtError::InvalidPattern, cur().range);
    }
    Expr* n = parse_atom();
    if (n == nullptr) return nullptr;
    UnaryOp* u = new_node<UnaryOp>(arena_, {t.range.start, prev_end_});
    u->op = UnaryOpKind::USub;
    u->operand = n;
    return u;
  }
  if (t.kind != TokenKind::Int && t.kind != TokenKind::Float && t.kind != TokenKind::Complex) {
    return fail_statement(StmtError::InvalidPattern, t.range);
  }
  return parse_atom();
}

// "a" or "a.b.c" (a value pattern or a class pattern's class), Load context.
Expr* StatementParser::parse_name_or_attr() {
  const Token& first = bump();
  // The name and each attribute are built left to right, and every Attribute's range starts at the
  // first name. "a.b.c" gives Attribute(Attribute(Name a, b), c), with ranges 0..3 and 0..5.
  Name* n = new_node<Name>(arena_, first.range);
  n->id = identifier_text(first.range);
  Expr* e = n;
  while (eat(TokenKind::Dot)) {
    if (peek() != TokenKind::Name) return fail_here(SyntaxErrorCode::ExpectedName);
    const Token& name = bump();
    Attribute* a = new_node<Attribute>(arena_, {first.range.start, name.range.end});
    a->value = e;
    a->attr = identifier(name);
    e = a;
  }
  return e;
}

}  // namespace nuvra::python_parser
