// Expression printing with the precedence table: a child is printed at a level, and wraps
// itself in parentheses exactly when its own precedence is below that level.
#include "fexo_python_codegen/generator.h"

#include "fexo_python_codegen/literals_internal.h"

namespace nuvra::fexo_python_codegen {

using namespace nuvra::python_parser;
using namespace std::string_view_literals;

namespace {

// The left operand is printed at p and the right at p + 1, so an equal-precedence child on the
// right gets parentheses. For example, a - (b - c) prints its right child at 48; Sub is 47, and 47
// < 48 wraps it. An operator outside the switch falls back to 49.
uint8_t binary_precedence(Operator op) {
  switch (op) {
    case Operator::BitOr: return 39;
    case Operator::BitXor: return 41;
    case Operator::BitAnd: return 43;
    case Operator::LShift:
    case Operator::RShift: return 45;
    case Operator::Add:
    case Operator::Sub: return 47;
    case Operator::Mult:
    case Operator::MatMult:
    case Operator::Div:
    case Operator::Mod:
    case Operator::FloorDiv: return 49;
    case Operator::Pow: return 55;
  }
  return 49;
}

// Not sits below the comparisons at 37, so "not a == b" needs no parentheses. The other unary
// operators sit at 53, above every binary operator except Pow.
uint8_t unary_precedence(UnaryOpKind op) { return op == UnaryOpKind::Not ? 35 : 53; }

std::string_view unary_text(UnaryOpKind op) {
  switch (op) {
    case UnaryOpKind::Invert: return "~";
    case UnaryOpKind::Not: return "not ";
    case UnaryOpKind::UAdd: return "+";
    case UnaryOpKind::USub: return "-";
  }
  return "";
}

// The printer's output: most pieces are a few bytes, and gathering them here costs less
// than appending each to the generator's string. `text()` hands over what was gathered
// and is the string itself, for writers that append to it directly.
class Output {
 public:
  explicit Output(std::string& text) : text_(text) {}
  // Each byte goes into the 256-byte pending array. The array is written to the string only when
  // it is full, so appending a single character costs no string growth.
  Output& operator+=(char c) {
    if (size_ == sizeof pending_) flush();
    pending_[size_++] = c;
    return *this;
  }
  Output& operator+=(std::string_view s) {
    // When the piece does not fit in the space left, the gathered bytes go out first so output
    // order is kept. A piece larger than the whole array is then appended straight to the string
    // instead of being copied through it.
    if (s.size() > sizeof pending_ - size_) {
      flush();
      if (s.size() > sizeof pending_) {
        text_.append(s);
        return *this;
      }
    }
    for (char c : s) pending_[size_++] = c;
    return *this;
  }
  std::string& text() {
    // Flushing before handing out the string means any direct append lands after everything
    // gathered so far.
    flush();
    return text_;
  }

 private:
  void flush() {
    text_.append(pending_, size_);
    size_ = 0;
  }

  std::string& text_;
  char pending_[256];
  size_t size_ = 0;
};

class Printer {
 public:
  explicit Printer(PythonSourceGenerator& gen) : gen_(gen), out_(gen.buffer) {}
  // Everything printed is in the generator's buffer after this.
  void finish() { out_.text(); }
  // Names, integers that fit 64 bits and one-part strings, the most common leaves (every
  // sandbox call has all three), print without entering the big switch.
  void expr(const Expr* e, uint8_t level) {
    // These leaves open no brackets, so returning early also skips the depth bookkeeping below.
    // write_int is given out_.text(), which flushes first.
    switch (e->kind) {
      case ExprKind::Name: out_ += as<Name>(e)->id; return;
      case ExprKind::NumberLiteral:
        if (const auto* n = as<NumberExpr>(e); n->number_kind == NumberKind::Int && n->fits_u64) {
          write_int(out_.text(), n->int_value);
          return;
        }
        break;
      case ExprKind::StringLiteral:
        if (const auto* s = as<StringExpr>(e); s->parts.size() == 1) {
          write_string_literal(out_.text(), s->parts[0]->value, s->parts[0]->flags);
          return;
        }
        break;
      default: break;
    }
    // Setting peak_ to the current depth makes peak_ - entry the deepest nesting reached inside e
    // alone. For example, if three brackets are open on entry and the subtree reaches six, 6 - 3 =
    // 3 is the count compared with the limit. Taking the max with outer_peak afterwards gives the
    // enclosing node its peak back, including this subtree.
    const uint32_t entry = depth_, outer_peak = peak_;
    peak_ = depth_;
    node(e, level);
    // The first node to finish with more brackets nested inside it than the limit is
    // the smallest one that passes it.
    if (gen_.bracket_limit != 0 && gen_.too_deep == nullptr && peak_ - entry > gen_.bracket_limit) gen_.too_deep = e;
    gen_.deepest_brackets = std::max(gen_.deepest_brackets, peak_);
    peak_ = std::max(outer_peak, peak_);
  }

 private:
  PythonSourceGenerator& gen_;
  Output out_;
  uint32_t depth_ = 0;  // brackets open at the end of the output
  uint32_t peak_ = 0;   // the most open at once since the current node began

  // Every bracket the printer writes goes through these, which keep the nesting count.
  void open(char bracket) {
    out_ += bracket;
    // depth_ counts brackets open at the end of the output, and peak_ only rises here. Every open
    // must be paired with a close, or later depth figures drift.
    if (++depth_ > peak_) peak_ = depth_;
  }
  void close(char bracket) {
    out_ += bracket;
    --depth_;
  }
  void open_if(bool wrap) {
    if (wrap) open('(');
  }
  void close_if(bool wrap) {
    if (wrap) close(')');
  }
  // An empty pair: "()" or "set()".
  void empty_pair(std::string_view name) {
    // A Set passes "set" because "{}" would read back as an empty dict. A Tuple passes an empty
    // name, which gives "()".
    out_ += name;
    open('(');
    close(')');
  }
  void node(const Expr* e, uint8_t level);
  void comprehension_clauses(std::span<Comprehension*> generators);
  void arguments(const Call& call);
  void parameters(const Parameters& p);
  void parameter(const Parameter& p) {
    out_ += p.name.id;
    if (p.annotation) {
      out_ += ": "sv;
      expr(p.annotation, 21);
    }
  }
  void parameter_with_default(const ParameterWithDefault& p) {
    parameter(p.parameter);
    if (p.default_value) {
      out_ += '=';
      expr(p.default_value, 21);
    }
  }
};

void Printer::comprehension_clauses(std::span<Comprehension*> generators) {
  for (const Comprehension* c : generators) {
    out_ += c->is_async ? " async for "sv : " for "sv;
    // The target is printed at 19, the level Tuple wraps above, so "for a, b in" keeps a bare
    // tuple. The iterator and each condition are printed at 29, which wraps lambdas and
    // conditional expressions (27) and bool operations of 31 or 33.
    expr(c->target, 19);
    out_ += " in "sv;
    expr(c->iter, 29);
    for (const Expr* cond : c->ifs) {
      out_ += " if "sv;
      expr(cond, 29);
    }
  }
}

void Printer::arguments(const Call& call) {
  const Arguments& a = call.arguments;
  // A lone generator argument borrows the call's own parentheses: f(x for x in y) instead of f((x
  // for x in y)).
  if (a.args.size() == 1 && a.keywords.empty()) {
    if (const auto* g = as<Generator>(a.args[0])) {
      expr(g->elt, 21);
      comprehension_clauses(g->generators);
      return;
    }
  }
  size_t i = 0, k = 0;
  bool first = true;
  auto sep = [&] {
    if (!first) out_ += ", "sv;
    first = false;
  };
  // Positional and keyword arguments are merged by source start offset to restore their written
  // order; on a tie the positional argument goes first. When the keywords run out, the remaining
  // positional arguments follow.
  while (i < a.args.size() || k < a.keywords.size()) {
    bool take_positional = k == a.keywords.size() ||
                           (i < a.args.size() && a.args[i]->range.start <= a.keywords[k].range.start);
    sep();
    if (take_positional) {
      expr(a.args[i++], 21);
    } else {
      const Keyword& kw = a.keywords[k++];
      // A keyword with no name is a **mapping unpack, printed at atom level so anything that is
      // not an atom gets parentheses.
      if (kw.arg) {
        out_ += kw.arg->id;
        out_ += '=';
        expr(kw.value, 21);
      } else {
        out_ += "**"sv;
        expr(kw.value, LEVEL_ATOM);
      }
    }
  }
}

void Printer::parameters(const Parameters& p) {
  bool first = true;
  auto sep = [&] {
    if (!first) out_ += ", "sv;
    first = false;
  };
  for (const auto& param : p.posonlyargs) {
    sep();
    parameter_with_default(param);
  }
  // The "/" marker follows the positional-only parameters, and the later separators are added by
  // sep as usual.
  if (!p.posonlyargs.empty()) out_ += ", /"sv;
  for (const auto& param : p.args) {
    sep();
    parameter_with_default(param);
  }
  // A bare "*" is written when there are keyword-only parameters but no *args, so the parameters
  // after it stay keyword-only.
  if (p.vararg || !p.kwonlyargs.empty()) {
    sep();
    out_ += '*';
    if (p.vararg) parameter(*p.vararg);
  }
  for (const auto& param : p.kwonlyargs) {
    sep();
    parameter_with_default(param);
  }
  if (p.kwarg) {
    sep();
    out_ += "**"sv;
    parameter(*p.kwarg);
  }
}

void Printer::node(const Expr* e, uint8_t level) {
  switch (e->kind) {
    case ExprKind::BoolOp: {
      const auto* b = as<BoolOp>(e);
      // Operands are printed at p + 1, so a nested bool operation of either kind is wrapped. For
      // example, an Or inside an And is printed at 34; Or is 31, and 31 < 34 gives "a and (b or
      // c)".
      uint8_t p = b->op == BoolOpKind::And ? 33 : 31;
      bool wrap = p < level;
      open_if(wrap);
      for (size_t i = 0; i < b->values.size(); ++i) {
        if (i) out_ += b->op == BoolOpKind::And ? " and "sv : " or "sv;
        expr(b->values[i], p + 1);
      }
      close_if(wrap);
      return;
    }
    case ExprKind::NamedExpr: {
      const auto* n = as<NamedExpr>(e);
      // A named expression wraps at any level above 1. Its target is printed at 1 and its value at
      // 2, so a nested := in the value is wrapped.
      bool wrap = 1 < level;
      open_if(wrap);
      expr(n->target, 1);
      out_ += " := "sv;
      expr(n->value, 2);
      close_if(wrap);
      return;
    }
    case ExprKind::BinOp: {
      const auto* b = as<BinOp>(e);
      uint8_t p = binary_precedence(b->op);
      // Pow is right-associative, so the levels swap. The left operand gets p + 1, so (2 ** 3) **
      // 4 keeps its parentheses, since 55 < 56. The right operand gets p, so 2 ** 3 ** 4 prints
      // bare.
      bool pow = b->op == Operator::Pow;
      bool wrap = p < level;
      open_if(wrap);
      expr(b->left, pow ? p + 1 : p);
      out_ += ' ';
      out_ += operator_text(b->op);
      out_ += ' ';
      expr(b->right, pow ? p : p + 1);
      close_if(wrap);
      return;
    }
    case ExprKind::UnaryOp: {
      const auto* u = as<UnaryOp>(e);
      uint8_t p = unary_precedence(u->op);
      bool wrap = p < level;
      open_if(wrap);
      out_ += unary_text(u->op);
      // The operand is printed at the operator's own level. So -x ** 2 prints bare, since Pow is
      // 55 and 55 >= 53, while (-x) ** 2 is wrapped because the Pow left side asks for 56.
      expr(u->operand, p);
      close_if(wrap);
      return;
    }
    case ExprKind::Lambda: {
      const auto* l = as<Lambda>(e);
      bool wrap = 27 < level;
      open_if(wrap);
      out_ += "lambda"sv;
      if (l->parameters && !l->parameters->empty()) {
        out_ += ' ';
        parameters(*l->parameters);
      }
      out_ += ": "sv;
      expr(l->body, 27);
      close_if(wrap);
      return;
    }
    case ExprKind::IfExp: {
      const auto* i = as<IfExp>(e);
      bool wrap = 27 < level;
      open_if(wrap);
      // The body and the test are printed at 28, so a conditional expression there is wrapped. The
      // else branch is printed at 27, so chains like "a if b else c if d else e" stay bare.
      expr(i->body, 28);
      out_ += " if "sv;
      expr(i->test, 28);
      out_ += " else "sv;
      expr(i->orelse, 27);
      close_if(wrap);
      return;
    }
    case ExprKind::Dict: {
      const auto* d = as<Dict>(e);
      open('{');
      for (size_t i = 0; i < d->items.size(); ++i) {
        if (i) out_ += ", "sv;
        const DictItem& item = d->items[i];
        if (item.key) {
          expr(item.key, 21);
          out_ += ": "sv;
          expr(item.value, 21);
        } else {
          out_ += "**"sv;
          // A key-less item is a ** unpack, and its value is printed at atom level.
          expr(item.value, LEVEL_ATOM);
        }
      }
      close('}');
      return;
    }
    case ExprKind::Set: {
      const auto* s = as<Set>(e);
      if (s->elts.empty()) {
        empty_pair("set");
        return;
      }
      open('{');
      for (size_t i = 0; i < s->elts.size(); ++i) {
        if (i) out_ += ", "sv;
        expr(s->elts[i], 21);
      }
      close('}');
      return;
    }
    case ExprKind::ListComp: {
      const auto* c = as<ListComp>(e);
      open('[');
      expr(c->elt, 27);
      comprehension_clauses(c->generators);
      close(']');
      return;
    }
    case ExprKind::SetComp: {
      const auto* c = as<SetComp>(e);
      open('{');
      expr(c->elt, 27);
      comprehension_clauses(c->generators);
      close('}');
      return;
    }
    case ExprKind::DictComp: {
      const auto* c = as<DictComp>(e);
      open('{');
      if (c->key) {
        expr(c->key, 27);
        out_ += ": "sv;
      } else {
        // A missing key is printed as a ** prefix before the value.
        out_ += "**"sv;
      }
      expr(c->value, 27);
      comprehension_clauses(c->generators);
      close('}');
      return;
    }
    case ExprKind::Generator: {
      const auto* g = as<Generator>(e);
      open('(');
      expr(g->elt, 27);
      comprehension_clauses(g->generators);
      close(')');
      return;
    }
    case ExprKind::Await: {
      // await takes the highest wrap level here, 57. Its operand is printed at atom level.
      bool wrap = 57 < level;
      open_if(wrap);
      out_ += "await "sv;
      expr(as<Await>(e)->value, LEVEL_ATOM);
      close_if(wrap);
      return;
    }
    case ExprKind::Yield: {
      const auto* y = as<Yield>(e);
      bool wrap = 7 < level;
      open_if(wrap);
      out_ += "yield"sv;
      if (y->value) {
        out_ += ' ';
        expr(y->value, 8);
      }
      close_if(wrap);
      return;
    }
    case ExprKind::YieldFrom: {
      bool wrap = 7 < level;
      open_if(wrap);
      out_ += "yield from "sv;
      expr(as<YieldFrom>(e)->value, LEVEL_ATOM);
      close_if(wrap);
      return;
    }
    case ExprKind::Compare: {
      const auto* c = as<Compare>(e);
      // Operands are printed at 38, one above Compare's own 37, so a nested comparison is wrapped
      // instead of reading as a chain. Only as many operator and operand pairs as both lists hold
      // are printed.
      bool wrap = 37 < level;
      open_if(wrap);
      expr(c->left, 38);
      size_t n = std::min(c->ops.size(), c->comparators.size());
      for (size_t i = 0; i < n; ++i) {
        out_ += ' ';
        out_ += cmp_op_text(c->ops[i]);
        out_ += ' ';
        expr(c->comparators[i], 38);
      }
      close_if(wrap);
      return;
    }
    case ExprKind::Call: {
      const auto* c = as<Call>(e);
      expr(c->func, LEVEL_ATOM);
      open('(');
      arguments(*c);
      close(')');
      return;
    }
    case ExprKind::FString:
    case ExprKind::TString:
    case ExprKind::StringLiteral:
    case ExprKind::BytesLiteral:
    case ExprKind::NumberLiteral:
      // Pending bytes are flushed into the generator's buffer before write_literal is handed the
      // generator, so the literal lands after them.
      out_.text();
      write_literal(gen_, e);
      return;
    case ExprKind::BooleanLiteral: out_ += as<BooleanExpr>(e)->value ? "True"sv : "False"sv; return;
    case ExprKind::NoneLiteral: out_ += "None"sv; return;
    case ExprKind::EllipsisLiteral: out_ += "..."sv; return;
    case ExprKind::Attribute: {
      const auto* a = as<Attribute>(e);
      const auto* number = as<NumberExpr>(a->value);
      // An integer literal directly before "." would read as a float, so "(1).real" is printed
      // instead of "1.real".
      if (number && number->number_kind == NumberKind::Int) {
        open('(');
        expr(a->value, LEVEL_NONE);
        close(')');
        out_ += '.';
      } else {
        expr(a->value, LEVEL_ATOM);
        out_ += '.';
      }
      out_ += a->attr.id;
      return;
    }
    case ExprKind::Subscript: {
      const auto* s = as<Subscript>(e);
      expr(s->value, LEVEL_ATOM);
      open('[');
      // The slice is printed at 13, so a tuple of indices such as x[a, b] stays bare, since Tuple
      // only wraps above 19.
      expr(s->slice, 13);
      close(']');
      return;
    }
    case ExprKind::Starred:
      out_ += '*';
      expr(as<Starred>(e)->value, LEVEL_ATOM);
      return;
    case ExprKind::Name: out_ += as<Name>(e)->id; return;
    case ExprKind::List: {
      const auto* l = as<List>(e);
      open('[');
      for (size_t i = 0; i < l->elts.size(); ++i) {
        if (i) out_ += ", "sv;
        expr(l->elts[i], 21);
      }
      close(']');
      return;
    }
    case ExprKind::Tuple: {
      const auto* t = as<Tuple>(e);
      if (t->elts.empty()) {
        empty_pair("");
        return;
      }
      bool wrap = 19 < level;
      open_if(wrap);
      for (size_t i = 0; i < t->elts.size(); ++i) {
        if (i) out_ += ", "sv;
        expr(t->elts[i], 21);
      }
      // A one-element tuple needs the trailing comma; without it, (x) is just x.
      if (t->elts.size() == 1) out_ += ',';
      close_if(wrap);
      return;
    }
    case ExprKind::Slice: {
      const auto* s = as<Slice>(e);
      if (s->lower) expr(s->lower, 13);
      out_ += ':';
      if (s->upper) expr(s->upper, 13);
      if (s->step) {
        out_ += ':';
        expr(s->step, 13);
      }
      return;
    }
    case ExprKind::IpyEscapeCommand: {
      static constexpr std::string_view kPrefixes[] = {"!", "!!", "?", "??", "%", "%%", ",", ";", "/"};
      const auto* i = as<IpyEscapeExpr>(e);
      // The table is indexed by the escape_kind value, so its entries must follow the enum's
      // order.
      out_ += kPrefixes[static_cast<size_t>(i->escape_kind)];
      out_ += i->value;
      return;
    }
  }
}

}  // namespace

void python_source_generate(PythonSourceGenerator& gen, const Expr* expr, uint8_t level) {
  Printer printer(gen);
  printer.expr(expr, level);
  // finish flushes the bytes still pending, so the buffer holds the complete text once this
  // returns.
  printer.finish();
}

std::string generate_expression(const Expr* expr) {
  PythonSourceGenerator gen;
  // The buffer is moved out, so the generator made here is left with an emptied string.
  python_source_generate(gen, expr, LEVEL_NONE);
  return std::move(gen.buffer);
}

}  // namespace nuvra::fexo_python_codegen
