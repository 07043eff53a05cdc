// Module mode: every statement of current Python and type parameter lists, by recursive
// descent over the expression parser's cursor (patterns: pattern_parser.cpp). A compound
// statement ends at the last significant token of its last body (a trailing ";" included,
// as CPython); a nested block counts one level of the shared depth guard. Soft keywords
// are decided by position; a "match" header and a parenthesized "with" header are tried
// first and reparsed the other way if they do not fit (one header's worth of retry).
#include "python_parser/statement_parser.h"

namespace nuvra::python_parser {

// Turns a statement-level error code into its message; any value the switch does not list falls
// back to "invalid syntax".
static std::string_view stmt_error_text(StmtError code) {
  switch (code) {
    case StmtError::ExpectedIndentedBlock: return "expected an indented block";
    case StmtError::InvalidDeleteTarget: return "cannot delete this expression";
    case StmtError::AnnotatedTuple: return "only a single target can be annotated";
    case StmtError::InvalidPattern: return "invalid pattern";
    case StmtError::WildcardAsTarget: return "cannot use '_' as a target";
    case StmtError::PositionalPatternAfterKeyword: return "positional patterns follow keyword patterns";
    case StmtError::MixedExcept: return "cannot have both 'except' and 'except*' on the same 'try'";
    case StmtError::ExpectedExceptOrFinally: return "expected 'except' or 'finally' block";
    case StmtError::ExpectedDefinition: return "expected a function or class definition after decorators";
    case StmtError::EmptyTypeParams: return "type parameter list cannot be empty";
    case StmtError::ExpectedImport: return "expected 'import'";
    case StmtError::TrailingCommaWithoutParens:
      return "trailing comma not allowed without surrounding parentheses";
    case StmtError::ExceptTypesNeedParens:
      return "multiple exception types must be parenthesized when using 'as'";
    case StmtError::ExpectedCase: return "expected 'case' block";
    case StmtError::ExpectedLParen: return "expected '('";
  }
  return "invalid syntax";
}

namespace {

// Comments and non-logical newlines, which peek_nth skips when it looks ahead.
bool is_trivia(TokenKind k) { return k == TokenKind::Comment || k == TokenKind::NonLogicalNewline; }

// Sets `op` and returns true for the thirteen augmented-assignment tokens; for any other token it
// leaves `op` untouched and returns false.
bool augmented_operator(TokenKind k, Operator& op) {
  switch (k) {
    case TokenKind::PlusEqual: op = Operator::Add; return true;
    case TokenKind::MinusEqual: op = Operator::Sub; return true;
    case TokenKind::StarEqual: op = Operator::Mult; return true;
    case TokenKind::AtEqual: op = Operator::MatMult; return true;
    case TokenKind::SlashEqual: op = Operator::Div; return true;
    case TokenKind::PercentEqual: op = Operator::Mod; return true;
    case TokenKind::DoubleStarEqual: op = Operator::Pow; return true;
    case TokenKind::LeftShiftEqual: op = Operator::LShift; return true;
    case TokenKind::RightShiftEqual: op = Operator::RShift; return true;
    case TokenKind::VbarEqual: op = Operator::BitOr; return true;
    case TokenKind::CircumflexEqual: op = Operator::BitXor; return true;
    case TokenKind::AmperEqual: op = Operator::BitAnd; return true;
    case TokenKind::DoubleSlashEqual: op = Operator::FloorDiv; return true;
    default: return false;
  }
}

// The only targets allowed for annotated and augmented assignment: unlike plain "=", tuples, lists
// and starred expressions are not accepted.
bool is_single_target(const Expr* e) {
  return e->kind == ExprKind::Name || e->kind == ExprKind::Attribute || e->kind == ExprKind::Subscript;
}

// "del" takes names, attributes, subscripts and (possibly empty) tuples/lists of them.
bool is_deletable(const Expr* e) {
  switch (e->kind) {
    case ExprKind::Name:
    case ExprKind::Attribute:
    case ExprKind::Subscript:
      return true;
    case ExprKind::Tuple:
      for (const Expr* x : static_cast<const Tuple*>(e)->elts) {
        if (!is_deletable(x)) return false;
      }
      return true;
    case ExprKind::List:
      for (const Expr* x : static_cast<const List*>(e)->elts) {
        if (!is_deletable(x)) return false;
      }
      return true;
    default:
      return false;
  }
}

// Recursively marks the target and any tuple or list elements as Del; other kinds are left alone,
// and callers run is_deletable first.
void set_del_context(Expr* e) {
  switch (e->kind) {
    case ExprKind::Name: static_cast<Name*>(e)->ctx = ExprContext::Del; break;
    case ExprKind::Attribute: static_cast<Attribute*>(e)->ctx = ExprContext::Del; break;
    case ExprKind::Subscript: static_cast<Subscript*>(e)->ctx = ExprContext::Del; break;
    case ExprKind::Tuple:
      static_cast<Tuple*>(e)->ctx = ExprContext::Del;
      for (Expr* x : static_cast<Tuple*>(e)->elts) set_del_context(x);
      break;
    case ExprKind::List:
      static_cast<List*>(e)->ctx = ExprContext::Del;
      for (Expr* x : static_cast<List*>(e)->elts) set_del_context(x);
      break;
    default:
      break;
  }
}

}  // namespace

StatementParser::StatementParser(std::string_view source, const TokenList& tokens, Arena& arena)
    : ExpressionParser(source, tokens, arena) {}

// Rewinds the cursor, the end of the previous token and the scratch stack to the mark, and clears
// any error from the abandoned attempt so the retry starts clean. Arena nodes the attempt
// allocated are not rolled back.
void StatementParser::reset(const Mark& m) {
  pos_ = m.pos;
  prev_end_ = m.prev_end;
  scratch_.resize(m.scratch);
  error_.reset();
}

// n = 0 is the current token; each step moves one token on and then past any trivia. It never
// moves beyond the last token, so a look past the end returns that final token. With tokens
// "match", Comment, "x", peek_nth(1) is "x".
const Token& StatementParser::peek_nth(size_t n) const {
  size_t p = pos_;
  while (n > 0 && p + 1 < toks_.size()) {
    ++p;
    while (p + 1 < toks_.size() && is_trivia(toks_[p].kind)) ++p;
    --n;
  }
  return toks_[p];
}

// Compares the exact source bytes of a Name token, so a soft keyword is recognised only when
// written exactly as `word`.
bool StatementParser::at_soft_keyword(std::string_view word) const {
  return peek() == TokenKind::Name && src_.substr(cur().range.start, cur().range.size()) == word;
}

Identifier StatementParser::identifier(const Token& t) {
  Identifier id;
  id.range = t.range;
  id.id = identifier_text(t.range);
  return id;
}

// Keeps the first error recorded: failures raised later while callers unwind do not overwrite it.
// Returning nullptr lets callers write "return fail_statement(...)".
std::nullptr_t StatementParser::fail_statement(StmtError code, ByteRange range) {
  if (!error_) error_ = SyntaxError{std::string(stmt_error_text(code)), range};
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Module, statements and blocks.

Module* StatementParser::parse_module_input() {
  // Parses statements until end of file; the first failure returns null, leaving the error set.
  // The module's range is always the whole source.
  std::vector<Stmt*> body;
  while (peek() != TokenKind::EndOfFile) {
    if (!parse_statement(body)) return nullptr;
  }
  Module* m = arena_.make<Module>();
  m->range = {0, static_cast<uint32_t>(src_.size())};
  m->body = arena_.copy(body);
  return m;
}

bool StatementParser::parse_statement(std::vector<Stmt*>& out) {
  const Token& t = cur();
  Stmt* s = nullptr;
  switch (t.kind) {
    case TokenKind::Newline:  // an empty logical line (a lone continuation, say)
      bump();
      return true;
    case TokenKind::Indent:
      fail_here(SyntaxErrorCode::UnexpectedIndent);
      return false;
    case TokenKind::At: s = parse_decorated(); break;
    case TokenKind::Def: s = parse_function_def(t.range.start, {}); break;
    case TokenKind::Class: s = parse_class_def(t.range.start, {}); break;
    case TokenKind::If: s = parse_if(); break;
    case TokenKind::While: s = parse_while(); break;
    case TokenKind::For: s = parse_for(t.range.start, false); break;
    case TokenKind::With: s = parse_with(t.range.start, false); break;
    case TokenKind::Try: s = parse_try(); break;
    case TokenKind::Async: {
      // The token after "async" decides the statement; for "def", parse_function_def consumes
      // "async" itself, while for "for"/"with" it is consumed here and `start` still points at
      // "async", so the statement's range includes it.
      TokenKind next = peek_nth(1).kind;
      if (next == TokenKind::Def) {
        s = parse_function_def(t.range.start, {});
      } else if (next == TokenKind::For || next == TokenKind::With) {
        bump();
        s = next == TokenKind::For ? parse_for(t.range.start, true) : parse_with(t.range.start, true);
      } else {
        // Any other token after "async" is rejected, and the error is placed on that token rather
        // than on "async".
        bump();
        fail_here(SyntaxErrorCode::InvalidSyntax);
      }
      break;
    }
    case TokenKind::Name:
      // A match statement is tried only when the next token could begin a subject: "match x:" is
      // tried, "match = 1" goes straight to simple statements, and "match(x)" is tried, fails
      // before committing and is reparsed.
      if (at_soft_keyword("match") && starts_expression(peek_nth(1).kind)) {
        Mark m = mark();
        bool committed = false;
        s = parse_match(committed);
        if (s != nullptr) break;
        // Once committed, the header has fitted as a match statement, so the error stands and no
        // reparse happens.
        if (committed) return false;
        reset(m);  // not a match statement: "match(x)", "match = 1", ...
      }
      return parse_simple_statements(out);
    default:
      return parse_simple_statements(out);
  }
  if (s == nullptr) return false;
  out.push_back(s);
  return true;
}

bool StatementParser::parse_simple_statements(std::vector<Stmt*>& out) {
  for (;;) {
    Stmt* s = parse_simple_statement();
    if (s == nullptr) return false;
    out.push_back(s);
    // "a; b" yields two statements; a trailing ";" before the end of the line stops the loop
    // without asking for another statement.
    if (!eat(TokenKind::Semi)) break;
    if (peek() == TokenKind::Newline || peek() == TokenKind::EndOfFile) break;
  }
  // Records where the last statement ended, a trailing ";" included; parse_block reads this to end
  // compound statements.
  line_end_ = prev_end_;
  if (peek() == TokenKind::EndOfFile) return true;
  if (eat(TokenKind::Newline)) return true;
  // Anything left on the line is an error; a stray indent gets its own message.
  fail_here(peek() == TokenKind::Indent ? SyntaxErrorCode::UnexpectedIndent : SyntaxErrorCode::InvalidSyntax);
  return false;
}

// Parses ":" and then either an indented suite or simple statements on the same line, returning
// the body and the end offset of its last significant token. Each call counts one level of the
// depth guard, so deeply nested blocks fail with TooDeep.
bool StatementParser::parse_block(std::span<Stmt*>& out, uint32_t& end) {
  // Blocks never sit inside expressions, so the guard's depth here counts blocks.
  DepthGuard guard(*this);
  if (depth_ > MAX_NESTING_DEPTH) {
    fail_here(SyntaxErrorCode::TooDeep);
    return false;
  }
  if (!eat(TokenKind::Colon)) {
    fail_here(SyntaxErrorCode::ExpectedColon);
    return false;
  }
  std::vector<Stmt*> body;
  if (peek() == TokenKind::Newline) {
    bump();
    if (peek() != TokenKind::Indent) {
      fail_statement(StmtError::ExpectedIndentedBlock, cur().range);
      return false;
    }
    bump();
    while (peek() != TokenKind::Dedent && peek() != TokenKind::EndOfFile) {
      if (!parse_statement(body)) return false;
    }
    // No Dedent is required when the file ends inside the block.
    eat(TokenKind::Dedent);
  } else if (!parse_simple_statements(body)) {
    return false;
  }
  // Reached only when an Indent is followed directly by a Dedent or the end of file, since the
  // same-line branch always yields at least one statement or fails.
  if (body.empty()) {
    fail_statement(StmtError::ExpectedIndentedBlock, cur().range);
    return false;
  }
  out = arena_.copy(body);
  // As CPython: a body ends at its last significant token, a trailing ";" included.
  end = line_end_;
  return true;
}

// ---------------------------------------------------------------------------------------
// Simple statements.

Stmt* StatementParser::parse_simple_statement() {
  const Token& t = cur();
  uint32_t start = t.range.start;
  switch (t.kind) {
    case TokenKind::Pass: bump(); return new_node<Pass>(arena_, t.range);
    case TokenKind::Break: bump(); return new_node<Break>(arena_, t.range);
    case TokenKind::Continue: bump(); return new_node<Continue>(arena_, t.range);
    case TokenKind::Return: {
      bump();
      Return* r = new_node<Return>(arena_, t.range);
      // The value is optional: a bare "return" keeps the keyword's range, and the range grows to
      // cover a value only when one is parsed.
      if (starts_expression(peek())) {
        r->value = parse_star_expressions(/*allow_named=*/false);
        if (r->value == nullptr) return nullptr;
        r->range.end = prev_end_;
      }
      return r;
    }
    case TokenKind::Raise: {
      bump();
      Raise* r = new_node<Raise>(arena_, t.range);
      if (starts_expression(peek())) {
        r->exc = parse_expression();
        if (r->exc == nullptr) return nullptr;
        // "from" is checked only after an exception, so "raise from x" never reaches it.
        if (eat(TokenKind::From)) {
          r->cause = parse_expression();
          if (r->cause == nullptr) return nullptr;
        }
        r->range.end = prev_end_;
      }
      return r;
    }
    case TokenKind::Global:
    case TokenKind::Nonlocal: {
      bump();
      std::vector<Identifier> names;
      // At least one name is required, so "global" alone fails with ExpectedName; each comma
      // demands another name.
      do {
        if (peek() != TokenKind::Name) return fail_here(SyntaxErrorCode::ExpectedName);
        names.push_back(identifier(bump()));
      } while (eat(TokenKind::Comma));
      if (t.kind == TokenKind::Global) {
        Global* g = new_node<Global>(arena_, {start, prev_end_});
        g->names = arena_.copy(names);
        return g;
      }
      Nonlocal* n = new_node<Nonlocal>(arena_, {start, prev_end_});
      n->names = arena_.copy(names);
      return n;
    }
    case TokenKind::Del: {
      bump();
      Expr* e = parse_star_expressions(/*allow_named=*/false);
      if (e == nullptr) return nullptr;
      // For a tuple, the error points at the last element that cannot be deleted, since the loop
      // keeps overwriting `bad`: in "del a, 1, f()" it is f().
      if (!is_deletable(e)) {
        const Expr* bad = e;
        if (auto* tup = as<Tuple>(e)) {
          for (const Expr* x : tup->elts) {
            if (!is_deletable(x)) bad = x;
          }
        }
        return fail_statement(StmtError::InvalidDeleteTarget, bad->range);
      }
      set_del_context(e);
      Delete* d = new_node<Delete>(arena_, {start, prev_end_});
      // "del a, b" deletes two targets (CPython's list), "del (a, b)" one tuple.
      auto* tup = as<Tuple>(e);
      d->targets = tup != nullptr && !tup->parenthesized ? tup->elts : arena_.copy(std::vector<Expr*>{e});
      return d;
    }
    case TokenKind::Assert: {
      bump();
      // The range is set only once all parts are parsed, because the end depends on whether a
      // message follows.
      Assert* a = new_node<Assert>(arena_, {});
      a->test = parse_expression();
      if (a->test == nullptr) return nullptr;
      if (eat(TokenKind::Comma)) {
        a->msg = parse_expression();
        if (a->msg == nullptr) return nullptr;
      }
      a->range = {start, prev_end_};
      return a;
    }
    case TokenKind::Import: return parse_import(start, false);
    case TokenKind::From: return parse_from_import(start, false);
    case TokenKind::Name: {
      const Token& next = peek_nth(1);
      // "type" begins an alias only when followed by a name and then "=" or "["; "type = 1" and
      // "type(x)" fall through to expression statements.
      if (at_soft_keyword("type") && next.kind == TokenKind::Name) {
        TokenKind after = peek_nth(2).kind;
        if (after == TokenKind::Equal || after == TokenKind::LSqb) return parse_type_alias();
      }
      if (at_soft_keyword("lazy") && (next.kind == TokenKind::Import || next.kind == TokenKind::From)) {
        // "lazy" is consumed here while `start` still points at it, so the import statement's
        // range includes the soft keyword.
        bump();
        return next.kind == TokenKind::Import ? parse_import(start, true) : parse_from_import(start, true);
      }
      return parse_expression_statement();
    }
    default:
      return parse_expression_statement();
  }
}

// Expression statements and the three assignment forms, told apart by the token after
// the first expression.
Stmt* StatementParser::parse_expression_statement() {
  uint32_t start = cur().range.start;
  // Right-hand sides may be a yield expression, so "x = yield y" parses; the first expression is
  // read the same way.
  auto rhs = [&]() -> Expr* {
    return peek() == TokenKind::Yield ? parse_yield() : parse_star_expressions(/*allow_named=*/false);
  };
  if (!starts_expression(peek())) return fail_here(SyntaxErrorCode::InvalidSyntax);
  Expr* first = rhs();
  if (first == nullptr) return nullptr;
  Operator op{};
  if (peek() == TokenKind::Colon) {
    if (!is_single_target(first)) {
      // A tuple target gets its own message; other unsuitable targets get the generic
      // invalid-target error.
      if (first->kind == ExprKind::Tuple) return fail_statement(StmtError::AnnotatedTuple, first->range);
      return fail(SyntaxErrorCode::InvalidTarget, first->range);
    }
    bump();
    set_store_context(first);
    AnnAssign* a = new_node<AnnAssign>(arena_, {});
    a->target = first;
    // "(x): int" is not simple: the name was parenthesized.
    a->simple = first->kind == ExprKind::Name && first->range.start == start;
    a->annotation = parse_expression();
    if (a->annotation == nullptr) return nullptr;
    if (eat(TokenKind::Equal)) {
      a->value = rhs();
      if (a->value == nullptr) return nullptr;
    }
    a->range = {start, prev_end_};
    return a;
  }
  if (peek() == TokenKind::Equal) {
    std::vector<Expr*> targets;
    Expr* value = first;
    // Each value followed by "=" becomes a target and the last one is the value: "a = b = 1" gives
    // targets [a, b] and value 1. Every target is checked and set to Store before the next "=" is
    // consumed.
    while (peek() == TokenKind::Equal) {
      if (!is_assignable(value)) return fail(SyntaxErrorCode::InvalidTarget, value->range);
      set_store_context(value);
      targets.push_back(value);
      bump();
      value = rhs();
      if (value == nullptr) return nullptr;
    }
    Assign* a = new_node<Assign>(arena_, {start, prev_end_});
    a->targets = arena_.copy(targets);
    a->value = value;
    return a;
  }
  if (augmented_operator(peek(), op)) {
    // Augmented assignment takes only a single name, attribute or subscript: "a, b += 1" fails
    // with InvalidTarget.
    if (!is_single_target(first)) return fail(SyntaxErrorCode::InvalidTarget, first->range);
    bump();
    set_store_context(first);
    AugAssign* a = new_node<AugAssign>(arena_, {});
    a->target = first;
    a->op = op;
    a->value = rhs();
    if (a->value == nullptr) return nullptr;
    a->range = {start, prev_end_};
    return a;
  }
  // The statement covers the brackets around a parenthesized expression ("(y)"), whose
  // own range stays the inner one.
  ExprStmt* s = new_node<ExprStmt>(arena_, {start, prev_end_});
  s->value = first;
  return s;
}

// A dotted module name "a.b.c" as one identifier; its id joins the parts with "." even
// when the source has blanks or a continuation between them.
bool StatementParser::parse_dotted_name(Identifier& out) {
  if (peek() != TokenKind::Name) {
    fail_here(SyntaxErrorCode::ExpectedName);
    return false;
  }
  const Token& first = bump();
  out = identifier(first);
  if (peek() != TokenKind::Dot) return true;
  std::string joined(out.id);
  while (eat(TokenKind::Dot)) {
    if (peek() != TokenKind::Name) {
      fail_here(SyntaxErrorCode::ExpectedName);
      return false;
    }
    const Token& part = bump();
    joined += '.';
    joined += identifier_text(part.range);
  }
  out.range.end = prev_end_;
  std::string_view written = src_.substr(out.range.start, out.range.size());
  // The source slice is reused when it already reads as the joined name; "a . b" differs from
  // "a.b", so the joined text is interned in the arena.
  out.id = written == joined ? written : arena_.intern(joined);
  return true;
}

Stmt* StatementParser::parse_import(uint32_t start, bool is_lazy) {
  bump();  // "import"
  std::vector<Alias> names;
  do {
    Alias a{};
    if (!parse_dotted_name(a.name)) return nullptr;
    a.range = a.name.range;
    if (eat(TokenKind::As)) {
      if (peek() != TokenKind::Name) return fail_here(SyntaxErrorCode::ExpectedName);
      a.asname = arena_.make<Identifier>(identifier(bump()));
      a.range.end = prev_end_;
    }
    names.push_back(a);
  } while (eat(TokenKind::Comma));
  Import* i = new_node<Import>(arena_, {start, prev_end_});
  i->names = arena_.copy(names);
  i->is_lazy = is_lazy;
  return i;
}

Stmt* StatementParser::parse_from_import(uint32_t start, bool is_lazy) {
  bump();  // "from"
  ImportFrom* f = new_node<ImportFrom>(arena_, {});
  f->is_lazy = is_lazy;
  for (;;) {
    // Each "." adds one level and each "..." token adds three, since three dots arrive as one
    // Ellipsis token; ".... m" counts four.
    if (eat(TokenKind::Dot)) {
      f->level += 1;
    } else if (eat(TokenKind::Ellipsis)) {
      f->level += 3;
    } else {
      break;
    }
  }
  // A module name is parsed when a name follows, and is required when there are no dots, so "from
  // import x" fails with ExpectedName.
  if (peek() == TokenKind::Name || f->level == 0) {
    f->module = arena_.make<Identifier>();
    if (!parse_dotted_name(*f->module)) return nullptr;
  }
  if (!eat(TokenKind::Import)) return fail_statement(StmtError::ExpectedImport, cur().range);
  std::vector<Alias> names;
  // "import *" becomes a single alias whose name is "*" with the star's range.
  if (peek() == TokenKind::Star) {
    const Token& star = bump();
    Alias a{};
    a.range = star.range;
    a.name.range = star.range;
    a.name.id = "*";
    names.push_back(a);
  } else {
    const Token* open = peek() == TokenKind::LParen ? &bump() : nullptr;
    for (;;) {
      if (peek() != TokenKind::Name) return fail_here(SyntaxErrorCode::ExpectedName);
      Alias a{};
      a.name = identifier(bump());
      a.range = a.name.range;
      if (eat(TokenKind::As)) {
        if (peek() != TokenKind::Name) return fail_here(SyntaxErrorCode::ExpectedName);
        a.asname = arena_.make<Identifier>(identifier(bump()));
        a.range.end = prev_end_;
      }
      names.push_back(a);
      if (peek() != TokenKind::Comma) break;
      const Token& comma = bump();
      // Inside parentheses a trailing comma is allowed: "from m import (a, b,)" ends at the ")".
      if (open != nullptr && peek() == TokenKind::RParen) break;
      // Without parentheses a comma must be followed by another name; "from m import a," is
      // rejected at the comma.
      if (open == nullptr && (peek() == TokenKind::Newline || peek() == TokenKind::EndOfFile ||
                              peek() == TokenKind::Semi)) {
        return fail_statement(StmtError::TrailingCommaWithoutParens, comma.range);
      }
    }
    if (open != nullptr && !expect_closing(TokenKind::RParen, *open)) return nullptr;
  }
  f->names = arena_.copy(names);
  f->range = {start, prev_end_};
  return f;
}

Stmt* StatementParser::parse_type_alias() {
  // The caller has already checked that "type" is followed by a name and then "=" or "[", so both
  // tokens are consumed without checks.
  const Token& kw = bump();  // "type"
  const Token& name_tok = bump();
  Name* name = new_node<Name>(arena_, name_tok.range);
  name->id = identifier_text(name_tok.range);
  name->ctx = ExprContext::Store;
  TypeAlias* t = new_node<TypeAlias>(arena_, {});
  t->name = name;
  if (peek() == TokenKind::LSqb) {
    t->type_params = parse_type_params();
    if (t->type_params == nullptr) return nullptr;
  }
  if (!eat(TokenKind::Equal)) return fail_here(SyntaxErrorCode::InvalidSyntax);
  t->value = parse_expression();
  if (t->value == nullptr) return nullptr;
  t->range = {kw.range.start, prev_end_};
  return t;
}

// ---------------------------------------------------------------------------------------
// Definitions.

Stmt* StatementParser::parse_decorated() {
  uint32_t start = cur().range.start;
  std::vector<Decorator> decorators;
  while (peek() == TokenKind::At) {
    const Token& at = bump();
    Decorator d{};
    d.expression = parse_named_expression();
    if (d.expression == nullptr) return nullptr;
    d.range = {at.range.start, prev_end_};
    decorators.push_back(d);
    // Each decorator must end its own line; the definition is then required, and anything else
    // fails with ExpectedDefinition.
    if (!eat(TokenKind::Newline)) return fail_here(SyntaxErrorCode::InvalidSyntax);
  }
  std::span<Decorator> list = arena_.copy(decorators);
  // An "async" decorated function is told apart by looking one token past "async".
  if (peek() == TokenKind::Def || (peek() == TokenKind::Async && peek_nth(1).kind == TokenKind::Def)) {
    return parse_function_def(start, list);
  }
  if (peek() == TokenKind::Class) return parse_class_def(start, list);
  return fail_statement(StmtError::ExpectedDefinition, cur().range);
}

Stmt* StatementParser::parse_function_def(uint32_t start, std::span<Decorator> decorators) {
  FunctionDef* f = new_node<FunctionDef>(arena_, {});
  f->decorator_list = decorators;
  // "async" is optional here: parse_statement and parse_decorated reach this both with and without
  // it, and `start` already covers it.
  f->is_async = eat(TokenKind::Async);
  bump();  // "def"
  if (peek() != TokenKind::Name) return fail_here(SyntaxErrorCode::ExpectedName);
  f->name = identifier(bump());
  if (peek() == TokenKind::LSqb) {
    f->type_params = parse_type_params();
    if (f->type_params == nullptr) return nullptr;
  }
  if (peek() != TokenKind::LParen) return fail_statement(StmtError::ExpectedLParen, cur().range);
  const Token& open = bump();
  f->parameters = parse_parameters(/*allow_annotations=*/true, TokenKind::RParen);
  if (f->parameters == nullptr || !expect_closing(TokenKind::RParen, open)) return nullptr;
  // The parameters' range is widened to include both parentheses.
  f->parameters->range = {open.range.start, prev_end_};
  if (eat(TokenKind::RArrow)) {
    f->returns = parse_expression();
    if (f->returns == nullptr) return nullptr;
  }
  uint32_t end = 0;
  if (!parse_block(f->body, end)) return nullptr;
  f->range = {start, end};
  return f;
}

Stmt* StatementParser::parse_class_def(uint32_t start, std::span<Decorator> decorators) {
  ClassDef* c = new_node<ClassDef>(arena_, {});
  c->decorator_list = decorators;
  bump();  // "class"
  if (peek() != TokenKind::Name) return fail_here(SyntaxErrorCode::ExpectedName);
  c->name = identifier(bump());
  if (peek() == TokenKind::LSqb) {
    c->type_params = parse_type_params();
    if (c->type_params == nullptr) return nullptr;
  }
  if (peek() == TokenKind::LParen) {
    c->arguments = arena_.make<Arguments>();
    if (!parse_call_arguments(*c->arguments)) return nullptr;
    // Class bases are not call arguments: a generator there needs its own parentheses.
    for (const Expr* base : c->arguments->args) {
      auto* g = as<Generator>(base);
      if (g != nullptr && !g->parenthesized) {
        const Comprehension* clause = g->generators[0];
        uint32_t keyword = clause->range.start;
        // The error covers just the "for" keyword of the generator's first clause, three bytes, or
        // five for "async"; in "class C(x for x in y):" it points at the "for".
        return fail(SyntaxErrorCode::InvalidSyntax, {keyword, keyword + (clause->is_async ? 5u : 3u)});
      }
    }
  }
  uint32_t end = 0;
  if (!parse_block(c->body, end)) return nullptr;
  c->range = {start, end};
  return c;
}

// "[" T, T: bound, T = default, *Ts, **P "]" (PEP 695 and 696).
TypeParams* StatementParser::parse_type_params() {
  const Token& open = bump();
  std::vector<TypeParam*> list;
  while (peek() != TokenKind::RSqb) {
    const Token& t = cur();
    if (t.kind == TokenKind::Star || t.kind == TokenKind::DoubleStar) {
      bump();
      if (peek() != TokenKind::Name) return fail_here(SyntaxErrorCode::ExpectedName);
      Identifier name = identifier(bump());
      Expr* default_value = nullptr;
      if (eat(TokenKind::Equal)) {
        // Only a TypeVarTuple's default may be starred ("*Ts = *tuple[int]").
        default_value = t.kind == TokenKind::Star && peek() == TokenKind::Star ? parse_star_expression()
                                                                                : parse_expression();
        if (default_value == nullptr) return nullptr;
      }
      if (t.kind == TokenKind::Star) {
        TypeVarTuple* v = new_node<TypeVarTuple>(arena_, {t.range.start, prev_end_});
        v->name = name;
        v->default_value = default_value;
        list.push_back(v);
      } else {
        ParamSpec* p = new_node<ParamSpec>(arena_, {t.range.start, prev_end_});
        p->name = name;
        p->default_value = default_value;
        list.push_back(p);
      }
    } else if (t.kind == TokenKind::Name) {
      TypeVar* v = new_node<TypeVar>(arena_, {});
      v->name = identifier(bump());
      if (eat(TokenKind::Colon)) {
        v->bound = parse_expression();
        if (v->bound == nullptr) return nullptr;
      }
      if (eat(TokenKind::Equal)) {
        v->default_value = parse_expression();
        if (v->default_value == nullptr) return nullptr;
      }
      v->range = {t.range.start, prev_end_};
      list.push_back(v);
    } else {
      return fail_here(SyntaxErrorCode::ExpectedName);
    }
    // A trailing comma is allowed: "[T,]" ends the loop at "]" with one parameter.
    if (!eat(TokenKind::Comma)) break;
  }
  // "[]" is rejected, with a range from "[" to the end of the current token.
  if (list.empty()) return fail_statement(StmtError::EmptyTypeParams, {open.range.start, cur().range.end});
  if (!expect_closing(TokenKind::RSqb, open)) return nullptr;
  TypeParams* tp = arena_.make<TypeParams>();
  tp->range = {open.range.start, prev_end_};
  tp->type_params = arena_.copy(list);
  return tp;
}

// ---------------------------------------------------------------------------------------
// Compound statements.

Stmt* StatementParser::parse_if() {
  const Token& kw = bump();
  If* s = new_node<If>(arena_, {});
  s->test = parse_named_expression();
  uint32_t end = 0;
  if (s->test == nullptr || !parse_block(s->body, end)) return nullptr;
  std::vector<ElifElseClause> clauses;
  // Each "elif" or "else" block updates `end`, so the If statement ends with its last clause;
  // "else" always ends the chain.
  while (peek() == TokenKind::Elif || peek() == TokenKind::Else) {
    const Token& clause_kw = bump();
    ElifElseClause c{};
    if (clause_kw.kind == TokenKind::Elif) {
      c.test = parse_named_expression();
      if (c.test == nullptr) return nullptr;
    }
    if (!parse_block(c.body, end)) return nullptr;
    c.range = {clause_kw.range.start, end};
    clauses.push_back(c);
    if (clause_kw.kind == TokenKind::Else) break;
  }
  s->elif_else_clauses = arena_.copy(clauses);
  s->range = {kw.range.start, end};
  return s;
}

Stmt* StatementParser::parse_while() {
  const Token& kw = bump();
  While* s = new_node<While>(arena_, {});
  s->test = parse_named_expression();
  uint32_t end = 0;
  if (s->test == nullptr || !parse_block(s->body, end)) return nullptr;
  // The else block, when present, moves `end` to its own last token.
  if (eat(TokenKind::Else) && !parse_block(s->orelse, end)) return nullptr;
  s->range = {kw.range.start, end};
  return s;
}

Stmt* StatementParser::parse_for(uint32_t start, bool is_async) {
  bump();  // "for"
  For* s = new_node<For>(arena_, {});
  s->is_async = is_async;
  s->target = parse_target_list();
  if (s->target == nullptr) return nullptr;
  if (!eat(TokenKind::In)) return fail_here(SyntaxErrorCode::ExpectedIn);
  s->iter = parse_star_expressions(/*allow_named=*/false);
  uint32_t end = 0;
  if (s->iter == nullptr || !parse_block(s->body, end)) return nullptr;
  if (eat(TokenKind::Else) && !parse_block(s->orelse, end)) return nullptr;
  s->range = {start, end};
  return s;
}

bool StatementParser::parse_with_items(std::vector<WithItem>& items, bool parenthesized) {
  for (;;) {
    WithItem item{};
    uint32_t start = cur().range.start;
    item.context_expr = parse_expression();
    if (item.context_expr == nullptr) return false;
    if (eat(TokenKind::As)) {
      // The target is read at bitwise-or level rather than as a full expression, and a starred
      // target is accepted.
      Expr* target = peek() == TokenKind::Star ? parse_star_expression() : parse_bitwise_or();
      if (target == nullptr) return false;
      if (!is_assignable(target)) {
        fail(SyntaxErrorCode::InvalidTarget, target->range);
        return false;
      }
      set_store_context(target);
      item.optional_vars = target;
    }
    item.range = {start, prev_end_};
    items.push_back(item);
    if (!eat(TokenKind::Comma)) return true;
    // In the parenthesized form a trailing comma before ")" ends the list.
    if (parenthesized && peek() == TokenKind::RParen) return true;
  }
}

Stmt* StatementParser::parse_with(uint32_t start, bool is_async) {
  bump();  // "with"
  With* s = new_node<With>(arena_, {});
  s->is_async = is_async;
  std::vector<WithItem> items;
  bool done = false;
  if (peek() == TokenKind::LParen) {
    // "with (a as b, c):" lists items in parentheses; "with (a, b) as c:" or
    // "with (a).b:" start with a parenthesized expression. Try the first reading.
    Mark m = mark();
    bump();
    // The first reading succeeds only if the items, ")" and ":" all line up; in "with (a, b) as
    // c:" the token after ")" is "as", so the cursor rewinds and "(a, b)" is parsed as one context
    // expression.
    done = parse_with_items(items, true) && eat(TokenKind::RParen) && peek() == TokenKind::Colon;
    if (!done) {
      reset(m);
      items.clear();
    }
  }
  if (!done && !parse_with_items(items, false)) return nullptr;
  s->items = arena_.copy(items);
  uint32_t end = 0;
  if (!parse_block(s->body, end)) return nullptr;
  s->range = {start, end};
  return s;
}

Stmt* StatementParser::parse_try() {
  const Token& kw = bump();
  Try* s = new_node<Try>(arena_, {});
  uint32_t end = 0;
  if (!parse_block(s->body, end)) return nullptr;
  std::vector<ExceptHandler*> handlers;
  // -1 until the first handler, then 0 for "except" or 1 for "except*"; every later handler must
  // match it.
  int star = -1;  // unknown until the first handler
  while (peek() == TokenKind::Except) {
    const Token& except_kw = bump();
    bool is_star = eat(TokenKind::Star);
    if (star != -1 && star != static_cast<int>(is_star)) {
      return fail_statement(StmtError::MixedExcept, except_kw.range);
    }
    star = is_star;
    ExceptHandler* h = new_node<ExceptHandler>(arena_, {});
    if (peek() != TokenKind::Colon) {
      uint32_t type_start = cur().range.start;
      h->type = parse_expression();
      if (h->type == nullptr) return nullptr;
      if (peek() == TokenKind::Comma) {
        // "except A, B:" (current Python) is a tuple of types without parentheses.
        std::vector<Expr*> elts{h->type};
        while (eat(TokenKind::Comma)) {
          Expr* e = parse_expression();
          if (e == nullptr) return nullptr;
          elts.push_back(e);
        }
        Tuple* t = new_node<Tuple>(arena_, {type_start, prev_end_});
        t->elts = arena_.copy(elts);
        h->type = t;
        // "except A, B as e:" is rejected: with "as", several types need parentheses.
        if (peek() == TokenKind::As) return fail_statement(StmtError::ExceptTypesNeedParens, t->range);
      }
      if (eat(TokenKind::As)) {
        if (peek() != TokenKind::Name) return fail_here(SyntaxErrorCode::ExpectedName);
        h->name = arena_.make<Identifier>(identifier(bump()));
      }
    } else if (is_star) {
      return fail_here(SyntaxErrorCode::ExpectedExpression);
    }
    if (!parse_block(h->body, end)) return nullptr;
    h->range = {except_kw.range.start, end};
    handlers.push_back(h);
  }
  // "else" is taken only after at least one handler; otherwise it is left unconsumed for the
  // caller.
  if (!handlers.empty() && eat(TokenKind::Else) && !parse_block(s->orelse, end)) return nullptr;
  if (eat(TokenKind::Finally) && !parse_block(s->finalbody, end)) return nullptr;
  // A try needs at least one handler or a finally block.
  if (handlers.empty() && s->finalbody.empty()) {
    return fail_statement(StmtError::ExpectedExceptOrFinally, cur().range);
  }
  s->handlers = arena_.copy(handlers);
  s->is_star = star == 1;
  s->range = {kw.range.start, end};
  return s;
}

// "match" subject ":" NEWLINE INDENT case+ DEDENT. `committed` is set once the header
// fits; before that a null result means "not a match statement" and the caller reparses.
Stmt* StatementParser::parse_match(bool& committed) {
  const Token& kw = bump();
  Expr* subject = parse_star_expressions(/*allow_named=*/true);
  // Before committing, any misfit returns null with no error of its own; the caller's reset then
  // clears whatever error the subject parse recorded.
  if (subject == nullptr || !eat(TokenKind::Colon) || peek() != TokenKind::Newline) return nullptr;
  committed = true;
  bump();
  if (peek() != TokenKind::Indent) return fail_statement(StmtError::ExpectedIndentedBlock, cur().range);
  bump();
  Match* s = new_node<Match>(arena_, {});
  s->subject = subject;
  std::vector<MatchCase> cases;
  uint32_t end = 0;
  while (peek() != TokenKind::Dedent && peek() != TokenKind::EndOfFile) {
    // Every entry of the indented block must start with the soft keyword "case"; anything else
    // fails with ExpectedCase.
    if (!at_soft_keyword("case")) return fail_statement(StmtError::ExpectedCase, cur().range);
    const Token& case_kw = bump();
    MatchCase c{};
    c.pattern = parse_patterns();
    if (c.pattern == nullptr) return nullptr;
    if (eat(TokenKind::If)) {
      c.guard = parse_named_expression();
      if (c.guard == nullptr) return nullptr;
    }
    if (!parse_block(c.body, end)) return nullptr;
    c.range = {case_kw.range.start, end};
    cases.push_back(c);
  }
  // As with blocks, the end of file may close the case list without a Dedent.
  eat(TokenKind::Dedent);
  s->cases = arena_.copy(cases);
  s->range = {kw.range.start, end};
  return s;
}

}  // namespace nuvra::python_parser
