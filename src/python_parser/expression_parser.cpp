// Recursive-descent parser for Python expressions over the token list. Binary operators
// use precedence climbing; every recursion that the input can drive (brackets, unary
// chains, lambdas, conditionals, f-string fields) goes through a depth guard, so deep
// input ends in a "too deeply nested" error. The first error stops the parse: each
// function returns null once `error_` is set, and callers pass the null up.
#include "python_parser/expression_parser.h"

#include <algorithm>

#include "util/ascii.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::python_parser {

namespace {

// The cursor skips comments and non-logical newlines, so no grammar function ever sees them.
bool is_trivia(TokenKind k) { return k == TokenKind::Comment || k == TokenKind::NonLogicalNewline; }

// Sets `op` and returns a level from 1 ("|") to 6 ("*", "/", "//", "%", "@"), or returns 0 and
// leaves `op` unset for any other token. "**" is not here; parse_power handles it.
int binary_precedence(TokenKind k, Operator& op) {
  switch (k) {
    case TokenKind::Vbar: op = Operator::BitOr; return 1;
    case TokenKind::CircumFlex: op = Operator::BitXor; return 2;
    case TokenKind::Amper: op = Operator::BitAnd; return 3;
    case TokenKind::LeftShift: op = Operator::LShift; return 4;
    case TokenKind::RightShift: op = Operator::RShift; return 4;
    case TokenKind::Plus: op = Operator::Add; return 5;
    case TokenKind::Minus: op = Operator::Sub; return 5;
    case TokenKind::Star: op = Operator::Mult; return 6;
    case TokenKind::Slash: op = Operator::Div; return 6;
    case TokenKind::DoubleSlash: op = Operator::FloorDiv; return 6;
    case TokenKind::Percent: op = Operator::Mod; return 6;
    case TokenKind::At: op = Operator::MatMult; return 6;
    default: return 0;
  }
}

// Tokens that parse_atom turns into a node by consuming just that one token. An f-string start is
// not one of them, since its node spans many tokens.
bool is_single_token_atom(TokenKind k) {
  switch (k) {
    case TokenKind::Name: case TokenKind::Int: case TokenKind::Float: case TokenKind::Complex:
    case TokenKind::String: case TokenKind::True: case TokenKind::False: case TokenKind::None:
      return true;
    default:
      return false;
  }
}

// Tokens that no operator, trailer, conditional, ":=" or string concatenation takes.
bool ends_expression(TokenKind k) {
  // Newline and end of file are included, so the last atom of an input also takes the fast path in
  // parse_expression.
  switch (k) {
    case TokenKind::Comma: case TokenKind::RParen: case TokenKind::RSqb: case TokenKind::RBrace:
    case TokenKind::Colon: case TokenKind::Newline: case TokenKind::EndOfFile:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Whether the source is ASCII is checked once here, so identifier_text can skip its byte scan for
// ASCII sources. skip_trivia puts the cursor on the first significant token before any parse.
ExpressionParser::ExpressionParser(std::string_view source, const TokenList& tokens, Arena& arena)
    : src_(source), src_is_ascii_(ascii::is_ascii(source)), toks_(tokens.tokens), arena_(arena) {
  skip_trivia();
}

// ---------------------------------------------------------------------------------------
// Token cursor.

void ExpressionParser::skip_trivia() {
  while (pos_ + 1 < toks_.size() && is_trivia(toks_[pos_].kind)) ++pos_;
}

// Returns the consumed token and records its end in prev_end_, which most nodes use as their range
// end. The cursor never moves past the last token, so bumping at the end leaves it there and peek
// keeps returning that token.
const Token& ExpressionParser::bump() {
  const Token& t = toks_[pos_];
  prev_end_ = t.range.end;
  if (pos_ + 1 < toks_.size()) ++pos_;
  skip_trivia();
  return t;
}

// Looks one significant token ahead without moving the cursor, clamped to the last token.
const Token& ExpressionParser::peek_next() const {
  size_t p = pos_ + 1;
  while (p + 1 < toks_.size() && is_trivia(toks_[p].kind)) ++p;
  return toks_[std::min(p, toks_.size() - 1)];
}

bool ExpressionParser::eat(TokenKind kind) {
  if (peek() != kind) return false;
  bump();
  return true;
}

// Keeps only the first error; later calls return null without overwriting it. Returning nullptr_t
// lets any pointer-returning parse function write "return fail(...)".
std::nullptr_t ExpressionParser::fail(SyntaxErrorCode code, ByteRange range) {
  if (!error_) error_ = SyntaxError{std::string(error_text(code)), range};
  return nullptr;
}

// An Unknown token is always reported as InvalidSyntax whatever code was asked for, and an
// unexpected end of input becomes ExpectedExpression.
std::nullptr_t ExpressionParser::fail_here(SyntaxErrorCode code) {
  const Token& t = cur();
  if (t.kind == TokenKind::Unknown) return fail(SyntaxErrorCode::InvalidSyntax, t.range);
  if (t.kind == TokenKind::EndOfFile && code == SyntaxErrorCode::UnexpectedToken) {
    return fail(SyntaxErrorCode::ExpectedExpression, t.range);
  }
  return fail(code, t.range);
}

// The error is chosen by what stands where the closer should be. In "(a" the line ends, giving
// UnclosedBracket at the "(". In "(a]" it is UnmatchedBracket at the "]". In "(a b" it is the
// expected-closer error at "b".
bool ExpressionParser::expect_closing(TokenKind close, const Token& open) {
  if (eat(close)) return true;
  // An error set further down is kept as it is.
  if (failed()) return false;
  TokenKind k = peek();
  if (k == TokenKind::EndOfFile || k == TokenKind::Newline) {
    fail(SyntaxErrorCode::UnclosedBracket, open.range);
    return false;
  }
  if (k == TokenKind::RParen || k == TokenKind::RSqb || k == TokenKind::RBrace) {
    fail(SyntaxErrorCode::UnmatchedBracket, cur().range);
    return false;
  }
  fail_here(close == TokenKind::RParen ? SyntaxErrorCode::ExpectedRParen
            : close == TokenKind::RSqb ? SyntaxErrorCode::ExpectedRSqb
                                       : SyntaxErrorCode::ExpectedRBrace);
  return false;
}

// scratch_ is one stack shared by every list being built. A builder records the size as `mark`,
// pushes its elements and then takes them here into the arena and truncates. A nested list pushes
// above its parent's entries and is gone again before the parent pushes more, so each run stays
// contiguous. For this reason every failure path resizes back to its mark.
std::span<Expr*> ExpressionParser::take_exprs(size_t mark) {
  std::span<Expr*> out = arena_.copy(std::span<Expr* const>(scratch_.data() + mark, scratch_.size() - mark));
  scratch_.resize(mark);
  return out;
}

// Decides whether a comma ends a list or another element follows. Yield is included, but
// parse_star_expressions and parse_yield stop before it.
bool ExpressionParser::starts_expression(TokenKind k) {
  switch (k) {
    case TokenKind::Name: case TokenKind::Int: case TokenKind::Float: case TokenKind::Complex:
    case TokenKind::String: case TokenKind::FStringStart: case TokenKind::TStringStart:
    case TokenKind::LParen: case TokenKind::LSqb: case TokenKind::LBrace: case TokenKind::Ellipsis:
    case TokenKind::Plus: case TokenKind::Minus: case TokenKind::Tilde: case TokenKind::Star:
    case TokenKind::Not: case TokenKind::Lambda: case TokenKind::Await: case TokenKind::None:
    case TokenKind::True: case TokenKind::False: case TokenKind::Yield:
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------
// Entry points.

Expr* ExpressionParser::parse_expression_input() {
  while (peek() == TokenKind::Indent) bump();
  // With named expressions off, "x := 1" parses "x" and leaves ":=", which then fails below as
  // TrailingInput.
  Expr* e = parse_star_expressions(/*allow_named=*/false);
  if (e == nullptr) return nullptr;
  // The eval grammar's top level takes no starred expression ("*a, b" needs parentheses).
  if (e->kind == ExprKind::Starred) return fail(SyntaxErrorCode::StarredNotAllowed, e->range);
  // Only an unparenthesized top-level tuple is checked, so "(*a, b)" is accepted.
  if (auto* t = as<Tuple>(e); t != nullptr && !t->parenthesized) {
    for (const Expr* x : t->elts) {
      if (x->kind == ExprKind::Starred) return fail(SyntaxErrorCode::StarredNotAllowed, x->range);
    }
  }
  // Trailing newlines and dedents are consumed. The first newline that has text is remembered, so
  // "a\nb" is reported as a line break at the newline rather than trailing input at "b";
  // zero-width newlines are not recorded.
  const Token* line_break = nullptr;
  while (peek() == TokenKind::Newline || peek() == TokenKind::Dedent) {
    if (peek() == TokenKind::Newline && cur().range.end > cur().range.start && line_break == nullptr) {
      line_break = &cur();
    }
    bump();
  }
  // Input remains after the expression. A recorded line break wins, then an indent, then an
  // Unknown token, and otherwise TrailingInput at the current token.
  if (peek() != TokenKind::EndOfFile) {
    if (line_break != nullptr) return fail(SyntaxErrorCode::LineBreak, line_break->range);
    if (peek() == TokenKind::Indent) return fail_here(SyntaxErrorCode::UnexpectedIndent);
    if (peek() == TokenKind::Unknown) return fail_here(SyntaxErrorCode::InvalidSyntax);
    return fail_here(SyntaxErrorCode::TrailingInput);
  }
  return e;
}

// star_expressions: one star_expression, or a comma list of them as an unparenthesized
// tuple running from the first element to the last token (trailing comma included).
Expr* ExpressionParser::parse_star_expressions(bool allow_named) {
  // Taken before the first element is parsed, so the tuple starts where that element starts.
  uint32_t start = cur().range.start;
  Expr* first = allow_named ? parse_star_named_expression() : parse_star_expression();
  if (first == nullptr) return nullptr;
  // A lone "*a" parses here as in CPython ("(yield *a)"); the places that refuse it check.
  if (peek() != TokenKind::Comma) return first;
  size_t mark = scratch_.size();
  scratch_.push_back(first);
  while (eat(TokenKind::Comma)) {
    // A comma followed by nothing that starts an expression is a trailing one: "a, b," stops there
    // and the tuple ends at that comma via prev_end_. "yield" after a comma is left for the caller
    // to report.
    if (!starts_expression(peek()) || peek() == TokenKind::Yield) break;
    Expr* e = allow_named ? parse_star_named_expression() : parse_star_expression();
    if (e == nullptr) {
      scratch_.resize(mark);
      return nullptr;
    }
    scratch_.push_back(e);
  }
  Tuple* t = new_node<Tuple>(arena_, {start, prev_end_});
  t->elts = take_exprs(mark);
  return t;
}

// The operand of "*" is parsed at the "|" level, so in "*a if b else c" the "if" is left over for
// the caller.
Expr* ExpressionParser::parse_star_expression() {
  if (peek() == TokenKind::Star) {
    const Token& star = bump();
    Expr* v = parse_bitwise_or();
    if (v == nullptr) return nullptr;
    Starred* s = new_node<Starred>(arena_, {star.range.start, prev_end_});
    s->value = v;
    return s;
  }
  return parse_expression();
}

Expr* ExpressionParser::parse_star_named_expression() {
  if (peek() == TokenKind::Star) return parse_star_expression();
  return parse_named_expression();
}

// The value is a plain expression, so in "x := y := 1" the second ":=" is left for the caller.
Expr* ExpressionParser::parse_named_expression() {
  uint32_t start = cur().range.start;
  Expr* e = parse_expression();
  if (e == nullptr || peek() != TokenKind::ColonEqual) return e;
  bump();
  Expr* value = parse_expression();
  if (value == nullptr) return nullptr;
  // Any target parses; the sandbox and the compiler refuse what is not a plain name.
  set_store_context(e);
  NamedExpr* n = new_node<NamedExpr>(arena_, {start, prev_end_});
  n->target = e;
  n->value = value;
  return n;
}

// The guard lives for the whole call, so each conditional, lambda body or bracket that comes back
// here adds a level. When it reports the limit, the parse fails with TooDeep at the current token.
Expr* ExpressionParser::parse_expression() {
  DepthGuard guard(*this);
  if (!guard.ok()) return fail_here(SyntaxErrorCode::TooDeep);
  if (peek() == TokenKind::Lambda) return parse_lambda();
  // A one-token atom before a token that ends an expression ("f(a, 1)", "[x]", "{k: v}"):
  // no level between here and the atom would take anything after it, so the atom is all.
  if (is_single_token_atom(peek()) && ends_expression(peek_next().kind)) return parse_atom();
  uint32_t start = cur().range.start;
  Expr* body = parse_disjunction();
  // The body is parsed before "if" is seen. The test is a disjunction, and the else branch
  // recurses here, so "a if b else c if d else e" nests to the right.
  if (body == nullptr || peek() != TokenKind::If) return body;
  bump();
  Expr* test = parse_disjunction();
  if (test == nullptr) return nullptr;
  if (!eat(TokenKind::Else)) return fail_here(SyntaxErrorCode::ExpectedElse);
  Expr* orelse = parse_expression();
  if (orelse == nullptr) return nullptr;
  IfExp* e = new_node<IfExp>(arena_, {start, prev_end_});
  e->test = test;
  e->body = body;
  e->orelse = orelse;
  return e;
}

// `operand` is the next tighter level. "a or b or c" becomes one BoolOp with three values, not
// nested ones, and in "a or b and c" the "and" chain is a single operand of the "or".
template <Expr* (ExpressionParser::*operand)()>
Expr* ExpressionParser::parse_bool_chain(TokenKind op_token, BoolOpKind op) {
  uint32_t start = cur().range.start;
  Expr* first = (this->*operand)();
  if (first == nullptr || peek() != op_token) return first;
  size_t mark = scratch_.size();
  scratch_.push_back(first);
  while (eat(op_token)) {
    Expr* e = (this->*operand)();
    if (e == nullptr) {
      scratch_.resize(mark);
      return nullptr;
    }
    scratch_.push_back(e);
  }
  BoolOp* b = new_node<BoolOp>(arena_, {start, prev_end_});
  b->op = op;
  b->values = take_exprs(mark);
  return b;
}

Expr* ExpressionParser::parse_disjunction() {
  return parse_bool_chain<&ExpressionParser::parse_conjunction>(TokenKind::Or, BoolOpKind::Or);
}

Expr* ExpressionParser::parse_conjunction() {
  return parse_bool_chain<&ExpressionParser::parse_inversion>(TokenKind::And, BoolOpKind::And);
}

// Each "not" recurses under its own guard, so a long "not not ... x" ends in TooDeep instead of
// overflowing the stack.
Expr* ExpressionParser::parse_inversion() {
  if (peek() != TokenKind::Not) return parse_comparison();
  DepthGuard guard(*this);
  if (!guard.ok()) return fail_here(SyntaxErrorCode::TooDeep);
  const Token& op = bump();
  Expr* operand = parse_inversion();
  if (operand == nullptr) return nullptr;
  UnaryOp* u = new_node<UnaryOp>(arena_, {op.range.start, prev_end_});
  u->op = UnaryOpKind::Not;
  u->operand = operand;
  return u;
}

// Consumes tokens only when it returns true; on false, `op` is left as it was. "is not" and "not
// in" are each read as one operator. A "not" that is not followed by "in" stays unconsumed, so "a
// not b" stops at "not".
bool ExpressionParser::comparison_operator(CmpOp& op) {
  switch (peek()) {
    case TokenKind::EqEqual: op = CmpOp::Eq; break;
    case TokenKind::NotEqual: op = CmpOp::NotEq; break;
    case TokenKind::Less: op = CmpOp::Lt; break;
    case TokenKind::LessEqual: op = CmpOp::LtE; break;
    case TokenKind::Greater: op = CmpOp::Gt; break;
    case TokenKind::GreaterEqual: op = CmpOp::GtE; break;
    case TokenKind::In: op = CmpOp::In; break;
    case TokenKind::Is:
      bump();
      op = eat(TokenKind::Not) ? CmpOp::IsNot : CmpOp::Is;
      return true;
    case TokenKind::Not:
      if (peek_next().kind != TokenKind::In) return false;
      bump();
      bump();
      op = CmpOp::NotIn;
      return true;
    default:
      return false;
  }
  bump();
  return true;
}

// "a < b < c" gives one Compare with left "a", ops [Lt, Lt] and comparators [b, c]. The left
// operand is kept out of scratch_, so only the right operands are taken.
Expr* ExpressionParser::parse_comparison() {
  uint32_t start = cur().range.start;
  Expr* left = parse_bitwise_or();
  if (left == nullptr) return nullptr;
  CmpOp op{};
  if (!comparison_operator(op)) return left;
  ArenaList<CmpOp> ops{arena_};
  size_t mark = scratch_.size();
  do {
    ops.push_back(op);
    Expr* right = parse_bitwise_or();
    if (right == nullptr) {
      scratch_.resize(mark);
      return nullptr;
    }
    scratch_.push_back(right);
  } while (comparison_operator(op));
  Compare* c = new_node<Compare>(arena_, {start, prev_end_});
  c->left = left;
  c->ops = ops.span();
  c->comparators = take_exprs(mark);
  return c;
}

Expr* ExpressionParser::parse_bitwise_or() { return parse_binary(1); }

// Precedence climbing over the left-associative binary operators ("|" lowest, then "^",
// "&", shifts, "+"/"-", "*"-like): the loop folds equal levels to the left and recurses
// only for tighter right operands, so recursion depth is bounded by the level count.
Expr* ExpressionParser::parse_binary(int min_precedence) {
  uint32_t start = cur().range.start;
  Expr* left = parse_factor();
  if (left == nullptr) return nullptr;
  while (true) {
    Operator op{};
    int prec = binary_precedence(peek(), op);
    if (prec == 0 || prec < min_precedence) return left;
    bump();
    // At level 6 the right operand is a single factor, so every "*"-like operator folds in this
    // loop. Below 6, the right side takes only tighter levels. Trace "a - b * c - d": the right of
    // the first "-" is "b * c" (the inner call stops at the second "-"). That gives "a - b*c", and
    // then "- d" folds onto it.
    Expr* right = prec == 6 ? parse_factor() : parse_binary(prec + 1);
    if (right == nullptr) return nullptr;
    // Every node folded by this call starts at the first operand's start.
    BinOp* b = new_node<BinOp>(arena_, {start, prev_end_});
    b->left = left;
    b->op = op;
    b->right = right;
    left = b;
  }
}

// The operand is itself a factor, so "-x ** 2" parses as -(x ** 2), and "- - x" nests one UnaryOp
// per sign.
Expr* ExpressionParser::parse_factor() {
  UnaryOpKind op{};
  switch (peek()) {
    case TokenKind::Plus: op = UnaryOpKind::UAdd; break;
    case TokenKind::Minus: op = UnaryOpKind::USub; break;
    case TokenKind::Tilde: op = UnaryOpKind::Invert; break;
    default: return parse_power();
  }
  DepthGuard guard(*this);
  if (!guard.ok()) return fail_here(SyntaxErrorCode::TooDeep);
  const Token& t = bump();
  Expr* operand = parse_factor();
  if (operand == nullptr) return nullptr;
  UnaryOp* u = new_node<UnaryOp>(arena_, {t.range.start, prev_end_});
  u->op = op;
  u->operand = operand;
  return u;
}

Expr* ExpressionParser::parse_power() {
  uint32_t start = cur().range.start;
  Expr* base = parse_await_primary();
  if (base == nullptr || peek() != TokenKind::DoubleStar) return base;
  DepthGuard guard(*this);  // "a ** b ** c ..." recurses to the right
  if (!guard.ok()) return fail_here(SyntaxErrorCode::TooDeep);
  bump();
  // The exponent is a factor, so "2 ** -1" is accepted and "a ** b ** c" groups as a ** (b ** c)
  // through parse_factor back into parse_power.
  Expr* exponent = parse_factor();
  if (exponent == nullptr) return nullptr;
  BinOp* b = new_node<BinOp>(arena_, {start, prev_end_});
  b->left = base;
  b->op = Operator::Pow;
  b->right = exponent;
  return b;
}

// The operand is a whole primary with its trailers, so "await a.b()" awaits the call.
Expr* ExpressionParser::parse_await_primary() {
  if (peek() != TokenKind::Await) return parse_primary();
  DepthGuard guard(*this);
  if (!guard.ok()) return fail_here(SyntaxErrorCode::TooDeep);
  const Token& t = bump();
  Expr* value = parse_primary();
  if (value == nullptr) return nullptr;
  Await* a = new_node<Await>(arena_, {t.range.start, prev_end_});
  a->value = value;
  return a;
}

// atom followed by ".name", "(args)" and "[slices]" trailers, folded left to right.
Expr* ExpressionParser::parse_primary() {
  // As CPython, a trailer's node starts at the atom's first token, a "(" included.
  uint32_t start = cur().range.start;
  // Trailers keep folding until a token that is not ".", "(" or "["; an error inside one returns
  // null at once.
  Expr* e = parse_atom();
  while (e != nullptr) {
    switch (peek()) {
      case TokenKind::Dot: {
        bump();
        // "a." followed by anything but a name fails with ExpectedName at that token.
        if (peek() != TokenKind::Name) return fail_here(SyntaxErrorCode::ExpectedName);
        const Token& name = bump();
        Attribute* a = new_node<Attribute>(arena_, {start, name.range.end});
        a->value = e;
        a->attr.range = name.range;
        a->attr.id = identifier_text(name.range);
        e = a;
        break;
      }
      case TokenKind::LParen: {
        Call* c = new_node<Call>(arena_, {});
        c->func = e;
        if (!parse_call_arguments(c->arguments)) return nullptr;
        // The call ends where its argument list ends, at the ")".
        c->range = {start, c->arguments.range.end};
        e = c;
        break;
      }
      case TokenKind::LSqb: {
        const Token& open = bump();
        Expr* slice = parse_slices();
        if (slice == nullptr || !expect_closing(TokenKind::RSqb, open)) return nullptr;
        Subscript* s = new_node<Subscript>(arena_, {start, prev_end_});
        s->value = e;
        s->slice = slice;
        e = s;
        break;
      }
      default:
        return e;
    }
  }
  return e;
}

// Returns a view of the source when the source is ASCII or the name is unchanged by NFKC.
// Otherwise the normalised text is interned in the arena so the id lives as long as the tree;
// "ﬁle" and "file" then get the same id.
std::string_view ExpressionParser::identifier_text(ByteRange range) {
  std::string_view text = src_.substr(range.start, range.size());
  if (src_is_ascii_) return text;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      // CPython compares identifiers after NFKC; keep its normalised form as the id.
      std::string normal = unicode::nfkc(text);
      return normal == text ? text : arena_.intern(normal);
    }
  }
  return text;
}

// The Token reference stays valid across bump, which moves only the cursor. Star, "**" and "yield"
// where an atom is expected get their own errors, as in "a + *b".
Expr* ExpressionParser::parse_atom() {
  const Token& t = cur();
  switch (t.kind) {
    case TokenKind::Name: {
      bump();
      Name* n = new_node<Name>(arena_, t.range);
      n->id = identifier_text(t.range);
      return n;
    }
    case TokenKind::True:
    case TokenKind::False: {
      bump();
      BooleanExpr* b = new_node<BooleanExpr>(arena_, t.range);
      b->value = t.kind == TokenKind::True;
      return b;
    }
    case TokenKind::None:
      bump();
      return new_node<NoneExpr>(arena_, t.range);
    case TokenKind::Ellipsis:
      bump();
      return new_node<EllipsisExpr>(arena_, t.range);
    case TokenKind::Int:
    case TokenKind::Float:
    case TokenKind::Complex: {
      bump();
      NumberExpr* n = new_node<NumberExpr>(arena_, t.range);
      n->text = src_.substr(t.range.start, t.range.size());
      // The raw text is kept, and decode_number fills in the value that comparison_form and later
      // stages read.
      decode_number(*n, t.kind);
      return n;
    }
    case TokenKind::String:
    case TokenKind::FStringStart:
    case TokenKind::TStringStart:
      return parse_strings();
    case TokenKind::LParen:
      return parse_parenthesized();
    case TokenKind::LSqb:
      return parse_list_display();
    case TokenKind::LBrace:
      return parse_brace_display();
    case TokenKind::Star:
      return fail_here(SyntaxErrorCode::StarredNotAllowed);
    case TokenKind::DoubleStar:
      return fail_here(SyntaxErrorCode::DoubleStarNotAllowed);
    case TokenKind::Yield:
      return fail_here(SyntaxErrorCode::YieldNotHere);
    case TokenKind::EndOfFile:
    case TokenKind::Newline:
      return fail_here(SyntaxErrorCode::ExpectedExpression);
    case TokenKind::RParen:
    case TokenKind::RSqb:
    case TokenKind::RBrace:
      return fail_here(SyntaxErrorCode::ExpectedExpression);
    default:
      return fail_here(SyntaxErrorCode::InvalidSyntax);
  }
}

// "(" ... ")": an empty tuple, a parenthesized yield, a generator, a tuple, or a
// parenthesized expression (whose range stays the inner expression's).
Expr* ExpressionParser::parse_parenthesized() {
  DepthGuard guard(*this);
  if (!guard.ok()) return fail_here(SyntaxErrorCode::TooDeep);
  const Token& open = bump();
  if (peek() == TokenKind::RParen) {
    const Token& close = bump();
    Tuple* t = new_node<Tuple>(arena_, {open.range.start, close.range.end});
    t->parenthesized = true;
    return t;
  }
  if (peek() == TokenKind::Yield) {
    Expr* y = parse_yield();
    if (y == nullptr || !expect_closing(TokenKind::RParen, open)) return nullptr;
    return y;
  }
  Expr* first = parse_star_named_expression();
  if (first == nullptr) return nullptr;
  if (peek() == TokenKind::For || peek() == TokenKind::Async) {
    Generator* g = new_node<Generator>(arena_, {});
    g->elt = first;
    if (!parse_comprehension_clauses(g->generators) || !expect_closing(TokenKind::RParen, open)) return nullptr;
    g->range = {open.range.start, prev_end_};
    g->parenthesized = true;
    return g;
  }
  if (peek() == TokenKind::Comma) {
    std::span<Expr*> elts;
    // "(a,)" reaches here, and parse_display_elements takes the trailing comma.
    if (!parse_display_elements(first, TokenKind::RParen, open, elts)) return nullptr;
    Tuple* t = new_node<Tuple>(arena_, {open.range.start, prev_end_});
    t->elts = elts;
    t->parenthesized = true;
    return t;
  }
  if (!expect_closing(TokenKind::RParen, open)) return nullptr;
  if (first->kind == ExprKind::Starred) return fail(SyntaxErrorCode::StarredNotAllowed, first->range);
  return first;
}

// "yield from" takes exactly one expression. A bare "yield" keeps the keyword's range. Otherwise
// the value is a star_expressions list, so "yield a, b" yields a tuple and the range grows to its
// end.
Expr* ExpressionParser::parse_yield() {
  const Token& kw = bump();
  if (eat(TokenKind::From)) {
    Expr* v = parse_expression();
    if (v == nullptr) return nullptr;
    YieldFrom* y = new_node<YieldFrom>(arena_, {kw.range.start, prev_end_});
    y->value = v;
    return y;
  }
  Yield* y = new_node<Yield>(arena_, kw.range);
  if (starts_expression(peek()) && peek() != TokenKind::Yield) {
    Expr* v = parse_star_expressions(/*allow_named=*/false);
    if (v == nullptr) return nullptr;
    y->value = v;
    y->range.end = prev_end_;
  }
  return y;
}

// "[]" is an empty list. A "for" or "async" after the first element makes a comprehension, and
// otherwise the remaining elements follow.
Expr* ExpressionParser::parse_list_display() {
  DepthGuard guard(*this);
  if (!guard.ok()) return fail_here(SyntaxErrorCode::TooDeep);
  const Token& open = bump();
  if (peek() == TokenKind::RSqb) {
    const Token& close = bump();
    return new_node<List>(arena_, {open.range.start, close.range.end});
  }
  Expr* first = parse_star_named_expression();
  if (first == nullptr) return nullptr;
  if (peek() == TokenKind::For || peek() == TokenKind::Async) {
    ListComp* c = new_node<ListComp>(arena_, {});
    c->elt = first;
    if (!parse_comprehension_clauses(c->generators) || !expect_closing(TokenKind::RSqb, open)) return nullptr;
    c->range = {open.range.start, prev_end_};
    return c;
  }
  std::span<Expr*> elts;
  if (!parse_display_elements(first, TokenKind::RSqb, open, elts)) return nullptr;
  List* l = new_node<List>(arena_, {open.range.start, prev_end_});
  l->elts = elts;
  return l;
}

// "{" ... "}": dict or set display, or one of their comprehensions ("{**d for d in ds}"
// included).
Expr* ExpressionParser::parse_brace_display() {
  DepthGuard guard(*this);
  if (!guard.ok()) return fail_here(SyntaxErrorCode::TooDeep);
  const Token& open = bump();
  if (peek() == TokenKind::RBrace) {
    const Token& close = bump();
    return new_node<Dict>(arena_, {open.range.start, close.range.end});
  }
  DictItem first{};
  if (eat(TokenKind::DoubleStar)) {
    first.value = parse_bitwise_or();
    if (first.value == nullptr) return nullptr;
  } else {
    Expr* e = parse_star_named_expression();
    if (e == nullptr) return nullptr;
    if (peek() != TokenKind::Colon) return parse_set_rest(open, e);
    if (e->kind == ExprKind::Starred) return fail(SyntaxErrorCode::StarredNotAllowed, e->range);
    bump();
    first.key = e;
    first.value = parse_expression();
    if (first.value == nullptr) return nullptr;
  }
  if (peek() == TokenKind::For || peek() == TokenKind::Async) {
    DictComp* c = new_node<DictComp>(arena_, {});
    c->key = first.key;
    c->value = first.value;
    if (!parse_comprehension_clauses(c->generators) || !expect_closing(TokenKind::RBrace, open)) return nullptr;
    c->range = {open.range.start, prev_end_};
    return c;
  }
  ArenaList<DictItem> items{arena_};
  items.push_back(first);
  while (eat(TokenKind::Comma)) {
    // A comma just before "}" is a trailing one.
    if (peek() == TokenKind::RBrace) break;
    DictItem item{};
    if (eat(TokenKind::DoubleStar)) {
      item.value = parse_bitwise_or();
      if (item.value == nullptr) return nullptr;
    } else {
      // Later keys are plain expressions, so "{a: 1, *b}" fails when the atom parser meets the
      // "*".
      item.key = parse_expression();
      if (item.key == nullptr) return nullptr;
      if (!eat(TokenKind::Colon)) return fail_here(SyntaxErrorCode::ExpectedColon);
      item.value = parse_expression();
      if (item.value == nullptr) return nullptr;
    }
    items.push_back(item);
  }
  if (!expect_closing(TokenKind::RBrace, open)) return nullptr;
  Dict* d = new_node<Dict>(arena_, {open.range.start, prev_end_});
  d->items = items.span();
  return d;
}

// The rest of a bracketed display after its first element: ", element" up to `close`
// (a trailing comma allowed). On success `out` holds every element, first included.
bool ExpressionParser::parse_display_elements(Expr* first, TokenKind close, const Token& open,
                                              std::span<Expr*>& out) {
  // On any failure the shared scratch stack is cut back to `mark` before returning false.
  size_t mark = scratch_.size();
  scratch_.push_back(first);
  while (eat(TokenKind::Comma)) {
    if (peek() == close) break;
    Expr* e = parse_star_named_expression();
    if (e == nullptr) {
      scratch_.resize(mark);
      return false;
    }
    scratch_.push_back(e);
  }
  if (!expect_closing(close, open)) {
    scratch_.resize(mark);
    return false;
  }
  out = take_exprs(mark);
  return true;
}

// `first` is already parsed and is not followed by ":".
Expr* ExpressionParser::parse_set_rest(const Token& open, Expr* first) {
  if (peek() == TokenKind::For || peek() == TokenKind::Async) {
    SetComp* c = new_node<SetComp>(arena_, {});
    c->elt = first;
    if (!parse_comprehension_clauses(c->generators) || !expect_closing(TokenKind::RBrace, open)) return nullptr;
    c->range = {open.range.start, prev_end_};
    return c;
  }
  std::span<Expr*> elts;
  if (!parse_display_elements(first, TokenKind::RBrace, open, elts)) return nullptr;
  Set* s = new_node<Set>(arena_, {open.range.start, prev_end_});
  s->elts = elts;
  return s;
}

// ---------------------------------------------------------------------------------------
// Comprehensions and targets.

bool ExpressionParser::parse_comprehension_clauses(std::span<Comprehension*>& out) {
  // Each "for" or "async for" adds one clause, so "for x in a for y in b" gives two. The iterable
  // and the filters are disjunctions, so in "x for x in a if b else c" the "if" starts a filter
  // and the "else" is left over as an error.
  ArenaList<Comprehension*> clauses{arena_};
  while (peek() == TokenKind::For || peek() == TokenKind::Async) {
    uint32_t start = cur().range.start;
    // "async" must be followed by "for"; a clause's range starts at whichever of the two came
    // first.
    bool is_async = eat(TokenKind::Async);
    if (!eat(TokenKind::For)) {
      fail_here(SyntaxErrorCode::InvalidSyntax);
      return false;
    }
    Expr* target = parse_target_list();
    if (target == nullptr) return false;
    if (!eat(TokenKind::In)) {
      fail_here(SyntaxErrorCode::ExpectedIn);
      return false;
    }
    Expr* iter = parse_disjunction();
    if (iter == nullptr) return false;
    size_t mark = scratch_.size();
    while (eat(TokenKind::If)) {
      Expr* cond = parse_disjunction();
      if (cond == nullptr) {
        scratch_.resize(mark);
        return false;
      }
      scratch_.push_back(cond);
    }
    Comprehension* c = new_node<Comprehension>(arena_, {start, prev_end_});
    c->target = target;
    c->iter = iter;
    c->ifs = take_exprs(mark);
    c->is_async = is_async;
    clauses.push_back(c);
  }
  out = clauses.span();
  return true;
}

// star_targets of a "for": operands at the "|" level (so that "in" is not consumed),
// optionally starred, comma-separated into an unparenthesized tuple.
Expr* ExpressionParser::parse_target_list() {
  uint32_t start = cur().range.start;
  auto one = [&]() -> Expr* {
    if (peek() == TokenKind::Star) {
      const Token& star = bump();
      Expr* v = parse_bitwise_or();
      if (v == nullptr) return nullptr;
      Starred* s = new_node<Starred>(arena_, {star.range.start, prev_end_});
      s->value = v;
      return s;
    }
    return parse_bitwise_or();
  };
  Expr* first = one();
  if (first == nullptr) return nullptr;
  Expr* result = first;
  if (peek() == TokenKind::Comma) {
    size_t mark = scratch_.size();
    scratch_.push_back(first);
    while (eat(TokenKind::Comma)) {
      if (peek() == TokenKind::In) break;
      Expr* e = one();
      if (e == nullptr) {
        scratch_.resize(mark);
        return nullptr;
      }
      scratch_.push_back(e);
    }
    Tuple* t = new_node<Tuple>(arena_, {start, prev_end_});
    t->elts = take_exprs(mark);
    result = t;
  }
  if (!is_assignable(result)) return fail(SyntaxErrorCode::InvalidTarget, result->range);
  set_store_context(result);
  return result;
}

// Names, attributes and subscripts can be assigned; starred items, tuples and lists are checked
// element by element. So "(a, [b, c])" passes and "f()" fails.
bool ExpressionParser::is_assignable(const Expr* e) {
  switch (e->kind) {
    case ExprKind::Name:
    case ExprKind::Attribute:
    case ExprKind::Subscript:
      return true;
    case ExprKind::Starred:
      return is_assignable(static_cast<const Starred*>(e)->value);
    case ExprKind::Tuple:
      for (const Expr* x : static_cast<const Tuple*>(e)->elts) {
        if (!is_assignable(x)) return false;
      }
      return true;
    case ExprKind::List:
      for (const Expr* x : static_cast<const List*>(e)->elts) {
        if (!is_assignable(x)) return false;
      }
      return true;
    default:
      return false;
  }
}

// Marks a target and, through starred items, tuples and lists, everything inside it. Other kinds
// are left as they are, which is why a named expression's target of any kind can be passed here.
void ExpressionParser::set_store_context(Expr* e) {
  switch (e->kind) {
    case ExprKind::Name: static_cast<Name*>(e)->ctx = ExprContext::Store; break;
    case ExprKind::Attribute: static_cast<Attribute*>(e)->ctx = ExprContext::Store; break;
    case ExprKind::Subscript: static_cast<Subscript*>(e)->ctx = ExprContext::Store; break;
    case ExprKind::Starred: {
      auto* s = static_cast<Starred*>(e);
      s->ctx = ExprContext::Store;
      set_store_context(s->value);
      break;
    }
    case ExprKind::Tuple: {
      auto* t = static_cast<Tuple*>(e);
      t->ctx = ExprContext::Store;
      for (Expr* x : t->elts) set_store_context(x);
      break;
    }
    case ExprKind::List: {
      auto* l = static_cast<List*>(e);
      l->ctx = ExprContext::Store;
      for (Expr* x : l->elts) set_store_context(x);
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------
// Calls and subscripts.

bool ExpressionParser::parse_call_arguments(Arguments& out) {
  DepthGuard guard(*this);
  if (!guard.ok()) {
    fail_here(SyntaxErrorCode::TooDeep);
    return false;
  }
  const Token& open = bump();
  size_t mark = scratch_.size();
  ArenaList<Keyword> keywords{arena_};
  bool seen_keyword = false, seen_double_star = false;
  // "return fail(...), bail();" records the error and returns bail's false, with scratch_
  // restored.
  auto bail = [&] {
    scratch_.resize(mark);
    return false;
  };
  while (peek() != TokenKind::RParen) {
    const Token& t = cur();
    if (t.kind == TokenKind::Star) {
      if (seen_double_star) return fail_here(SyntaxErrorCode::PositionalAfterKeywordUnpacking), bail();
      bump();
      Expr* v = parse_expression();
      if (v == nullptr) return bail();
      Starred* s = new_node<Starred>(arena_, {t.range.start, prev_end_});
      s->value = v;
      scratch_.push_back(s);
    } else if (t.kind == TokenKind::DoubleStar) {
      bump();
      Expr* v = parse_expression();
      if (v == nullptr) return bail();
      keywords.push_back(Keyword{{{t.range.start, prev_end_}}, nullptr, v});
      seen_double_star = true;
    } else if (t.kind == TokenKind::Name && peek_next().kind == TokenKind::Equal) {
      bump();
      bump();
      Expr* v = parse_expression();
      if (v == nullptr) return bail();
      Identifier* name = arena_.make<Identifier>();
      name->range = t.range;
      name->id = identifier_text(t.range);
      keywords.push_back(Keyword{{{t.range.start, prev_end_}}, name, v});
      seen_keyword = true;
    } else {
      Expr* e = parse_named_expression();
      if (e == nullptr) return bail();
      if (peek() == TokenKind::For || peek() == TokenKind::Async) {
        // A bare generator is allowed only as the sole argument; it takes the call's
        // parentheses as its range.
        bool sole = scratch_.size() == mark && keywords.empty();
        Generator* g = new_node<Generator>(arena_, {});
        g->elt = e;
        if (!parse_comprehension_clauses(g->generators)) return bail();
        if (!sole || peek() != TokenKind::RParen) {
          fail(SyntaxErrorCode::GeneratorNeedsParens, {e->range.start, prev_end_});
          return bail();
        }
        // The range already includes the ")", which expect_closing consumes below.
        g->range = {open.range.start, cur().range.end};
        e = g;
      }
      if (seen_double_star) return fail(SyntaxErrorCode::PositionalAfterKeywordUnpacking, e->range), bail();
      if (seen_keyword) return fail(SyntaxErrorCode::PositionalAfterKeyword, e->range), bail();
      scratch_.push_back(e);
    }
    if (!eat(TokenKind::Comma)) break;
  }
  if (!expect_closing(TokenKind::RParen, open)) return bail();
  // Repeated keyword names parse, as in CPython's parser; compiling them is what fails.
  out.range = {open.range.start, prev_end_};
  out.args = take_exprs(mark);
  out.keywords = keywords.span();
  return true;
}

// The inside of "[...]": one slice or expression, or a comma list of them as a tuple.
Expr* ExpressionParser::parse_slices() {
  uint32_t start = cur().range.start;
  Expr* first = parse_slice_item();
  if (first == nullptr || peek() != TokenKind::Comma) return first;
  size_t mark = scratch_.size();
  scratch_.push_back(first);
  while (eat(TokenKind::Comma)) {
    if (peek() == TokenKind::RSqb) break;
    Expr* e = parse_slice_item();
    if (e == nullptr) {
      scratch_.resize(mark);
      return nullptr;
    }
    scratch_.push_back(e);
  }
  Tuple* t = new_node<Tuple>(arena_, {start, prev_end_});
  t->elts = take_exprs(mark);
  return t;
}

// A slice starts at its lower bound, or at the ":" when that is absent. Each bound is left null
// when the next token ends it, so "a[:]" and "a[::]" have all three null. A leading "*" is taken
// as a starred item.
Expr* ExpressionParser::parse_slice_item() {
  uint32_t start = cur().range.start;
  Expr* lower = nullptr;
  if (peek() != TokenKind::Colon) {
    if (peek() == TokenKind::Star) return parse_star_expression();
    lower = parse_named_expression();
    if (lower == nullptr || peek() != TokenKind::Colon) return lower;
  }
  bump();  // ':'
  Slice* s = new_node<Slice>(arena_, {});
  s->lower = lower;
  auto at_end = [&] {
    TokenKind k = peek();
    return k == TokenKind::Colon || k == TokenKind::Comma || k == TokenKind::RSqb;
  };
  if (!at_end()) {
    s->upper = parse_expression();
    if (s->upper == nullptr) return nullptr;
  }
  if (eat(TokenKind::Colon)) {
    if (peek() != TokenKind::Comma && peek() != TokenKind::RSqb) {
      s->step = parse_expression();
      if (s->step == nullptr) return nullptr;
    }
  }
  s->range = {start, prev_end_};
  return s;
}

// ---------------------------------------------------------------------------------------
// Lambda and parameters.

Expr* ExpressionParser::parse_lambda() {
  // The range runs from the keyword to the body's end. "lambda: 0" has no parameter list at all.
  const Token& kw = bump();
  Lambda* l = new_node<Lambda>(arena_, {});
  if (peek() != TokenKind::Colon) {
    l->parameters = parse_parameters(/*allow_annotations=*/false, TokenKind::Colon);
    if (l->parameters == nullptr) return nullptr;
  }
  if (!eat(TokenKind::Colon)) return fail_here(SyntaxErrorCode::ExpectedColon);
  l->body = parse_expression();
  if (l->body == nullptr) return nullptr;
  l->range = {kw.range.start, prev_end_};
  return l;
}

// Fills a parameter owned by the caller and returns it, or null on error. `star_annotation` lets a
// "*args" annotation itself be starred, as in "*args: *Ts".
Parameter* ExpressionParser::parse_parameter_into(Parameter& p, bool allow_annotations, bool star_annotation) {
  if (peek() != TokenKind::Name) return fail_here(SyntaxErrorCode::ExpectedName);
  const Token& name = bump();
  p.name.range = name.range;
  p.name.id = identifier_text(name.range);
  p.range = name.range;
  if (allow_annotations && eat(TokenKind::Colon)) {
    p.annotation = star_annotation && peek() == TokenKind::Star ? parse_star_expression() : parse_expression();
    if (p.annotation == nullptr) return nullptr;
    p.range.end = prev_end_;
  }
  return &p;
}

// Parameters of a lambda (terminated by ":") or of a def (by ")"), CPython's rules for
// "/", "*", "**" and defaults. Duplicate names parse; later stages may refuse them.
Parameters* ExpressionParser::parse_parameters(bool allow_annotations, TokenKind terminator) {
  Parameters* ps = new_node<Parameters>(arena_, {cur().range.start, cur().range.start});
  ArenaList<ParameterWithDefault> positional{arena_}, kwonly{arena_};
  bool seen_slash = false, seen_star = false, seen_default = false, bare_star = false;
  // The range ends at the last parameter or marker, not at a trailing comma. An empty list keeps a
  // zero-width range at its start.
  uint32_t last_end = cur().range.start;
  while (peek() != terminator) {
    const Token& t = cur();
    if (ps->kwarg != nullptr) return fail_here(SyntaxErrorCode::InvalidParameters);
    if (t.kind == TokenKind::Slash) {
      if (seen_slash || seen_star || positional.empty()) return fail_here(SyntaxErrorCode::InvalidParameters);
      bump();
      seen_slash = true;
      ps->posonlyargs = positional.span();
      positional = ArenaList<ParameterWithDefault>(arena_);
      last_end = t.range.end;
    } else if (t.kind == TokenKind::Star) {
      if (seen_star) return fail_here(SyntaxErrorCode::InvalidParameters);
      bump();
      seen_star = true;
      last_end = t.range.end;
      if (peek() == TokenKind::Name) {
        ps->vararg = arena_.make<Parameter>();
        if (parse_parameter_into(*ps->vararg, allow_annotations, /*star_annotation=*/true) == nullptr) return nullptr;
        last_end = prev_end_;
      } else {
        bare_star = true;
      }
    } else if (t.kind == TokenKind::DoubleStar) {
      bump();
      ps->kwarg = arena_.make<Parameter>();
      if (parse_parameter_into(*ps->kwarg, allow_annotations, false) == nullptr) return nullptr;
      last_end = prev_end_;
    } else if (t.kind == TokenKind::Name) {
      ParameterWithDefault p{};
      if (parse_parameter_into(p.parameter, allow_annotations, false) == nullptr) return nullptr;
      p.range = p.parameter.range;
      if (eat(TokenKind::Equal)) {
        p.default_value = parse_expression();
        if (p.default_value == nullptr) return nullptr;
        p.range.end = prev_end_;
        if (!seen_star) seen_default = true;
      } else if (seen_default && !seen_star) {
        return fail(SyntaxErrorCode::DefaultAfterNonDefault, p.range);
      }
      (seen_star ? kwonly : positional).push_back(p);
      last_end = prev_end_;
    } else {
      return fail_here(SyntaxErrorCode::InvalidParameters);
    }
    if (!eat(TokenKind::Comma)) break;
  }
  // A bare "*" needs at least one keyword-only name after it, so "lambda *: 0" fails here, at the
  // token after the list.
  if (bare_star && kwonly.empty()) return fail(SyntaxErrorCode::NamedAfterBareStar, cur().range);
  ps->args = positional.span();
  ps->kwonlyargs = kwonly.span();
  ps->range.end = last_end;
  return ps;
}

// ---------------------------------------------------------------------------------------

Result<ExpressionRoot*, SyntaxError> parse_python_expression_into(std::string_view source, Arena& arena,
                                                                  TokenList& tokens) {
  // When lexing failed and the source is too long for 32-bit offsets or is not valid UTF-8, the
  // lexer's error is returned without parsing.
  tokenize_into(source, tokens);
  if (tokens.error && (source.size() >= UINT32_MAX || !utf8::is_valid(source))) {
    return unexpected(*tokens.error);
  }
  ExpressionParser parser(source, tokens, arena);
  Expr* e = parser.parse_expression_input();
  const std::optional<SyntaxError>& lex_error = tokens.error;
  // Otherwise both run, and the earlier error is reported. The lexer's error wins when the parse
  // succeeded or failed at the same position or later; the parser's wins only when it is strictly
  // earlier.
  if (lex_error && (e == nullptr ? lex_error->range.start <= parser.error()->range.start : true)) {
    return unexpected(*lex_error);
  }
  if (e == nullptr) return unexpected(*parser.error());
  auto* root = arena.make<ExpressionRoot>();
  root->range = {0, static_cast<uint32_t>(source.size())};
  root->body = e;
  // Chains fold iteratively, so a tree can be deeper than the recursion the parse used.
  // But along any path from the root, nodes that share all their tokens with their child
  // come at most a few in a row (a call and its arguments; a lambda's parameter list, a
  // parameter with its default and the parameter), so a text of few tokens cannot make a
  // tree deeper than the limit and only longer ones are measured.
  if (tokens.tokens.size() >= MAX_TREE_DEPTH / 8) {
    NodeRef deepest;
    // `deepest` receives the node at the deepest point, so the TooDeep error points there.
    if (tree_depth(NodeRef{NodeKind::ExpressionRoot, root}, &deepest) > MAX_TREE_DEPTH) {
      return unexpected(SyntaxError{std::string(error_text(SyntaxErrorCode::TooDeep)), deepest.range()});
    }
  }
  return root;
}

Result<ParsedExpression, SyntaxError> parse_python_expression(std::string_view source) {
  ParsedExpression out;
  // The arena is held through a unique_ptr, so moving the ParsedExpression does not move the
  // arena, and node pointers into it stay valid.
  out.arena = std::make_unique<Arena>();
  NUVRA_TRY(out.root, parse_python_expression_into(source, *out.arena, out.tokens));
  return out;
}

}  // namespace nuvra::python_parser
