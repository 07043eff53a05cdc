// The rewrite table. Children are visited before their parent is rewritten; scopes are a
// stack of name sets (comprehension variables and lambda parameters) that only lambdas
// and comprehensions push. The last refusal met in traversal order is the one reported,
// except an unsupported comprehension target, which ends the walk at once.
#include "python_safe_eval/transformer.h"

#include <algorithm>

#include "python_parser/python_parser.h"

namespace nuvra::sandbox {

using namespace nuvra::python;

namespace {

// Names that the rewritten code uses for the sandbox itself. Binding one of them inside
// the expression (a lambda parameter or a comprehension target) would shadow the helper in
// that scope, so such expressions are refused.
constexpr std::string_view kReservedNames[] = {"context",   "source", "variable", "call",     "attribute",    "subscript",
                                               "slice",     "assign", "format",   "template", "interpolation"};

bool is_reserved(std::string_view name) {
  return std::find(std::begin(kReservedNames), std::end(kReservedNames), name) != std::end(kReservedNames);
}

using NameSet = std::vector<std::string_view>;

bool contains(const NameSet& set, std::string_view name) { return std::find(set.begin(), set.end(), name) != set.end(); }

class Transformer {
 public:
  Transformer(Arena& arena, std::string_view wrapped, uint32_t prefix_len)
      : arena_(arena), wrapped_(wrapped), prefix_len_(prefix_len) {}

  Expr* visit(Expr* e);
  TransformOutcome finish() {
    if (fatal_) outcome_.error = fatal_;
    return std::move(outcome_);
  }

 private:
  Arena& arena_;
  std::string_view wrapped_;
  uint32_t prefix_len_;
  TransformOutcome outcome_;
  std::optional<std::string> fatal_;
  NameSet comprehension_variables_;
  NameSet lambda_parameters_;
  // Extra names that count only for the ":=" rebind test (the first iterable of a
  // comprehension is evaluated outside it but may not rebind its variables).
  NameSet rebind_only_;

  void set_error(std::string message) { outcome_.error = std::move(message); }
  uint32_t shift(uint32_t offset) const { return offset > prefix_len_ ? offset - prefix_len_ : 0; }
  ByteRange helper_range(const Node* n) const { return {shift(n->range.start), shift(n->range.end)}; }

  // Node builders; every node gets the range it is given.
  Name* name_expr(std::string_view id, ByteRange range) {
    auto* n = new_node<Name>(arena_, range);
    n->id = id;
    n->ctx = ExprContext::Load;
    return n;
  }
  NumberExpr* int_literal(uint32_t value, ByteRange range) {
    auto* n = new_node<NumberExpr>(arena_, range);
    n->number_kind = NumberKind::Int;
    n->fits_u64 = true;
    n->int_value = value;
    return n;
  }
  StringExpr* string_literal(std::string_view text, ByteRange range) {
    auto* part = arena_.make<StringLiteral>();
    part->range = range;
    part->kind = StringPartKind::String;
    part->value = arena_.intern(text);
    auto* s = new_node<StringExpr>(arena_, range);
    StringLiteral* parts[] = {part};
    s->parts = arena_.copy(std::span<StringLiteral* const>(parts));
    s->value = part->value;
    return s;
  }
  NoneExpr* none_literal(ByteRange range) { return new_node<NoneExpr>(arena_, range); }
  Tuple* tuple_of(std::vector<Expr*> elts, ByteRange range) {
    auto* t = new_node<Tuple>(arena_, range);
    t->elts = arena_.copy(elts);
    t->ctx = ExprContext::Load;
    return t;
  }
  Call* call_with(Expr* callee, std::vector<Expr*> args, std::span<Keyword> keywords, ByteRange range) {
    auto* c = new_node<Call>(arena_, range);
    c->func = callee;
    c->arguments.range = range;
    c->arguments.args = arena_.copy(args);
    c->arguments.keywords = keywords;
    return c;
  }
  // helper(context, source, (start, end), args..., keywords...)
  Call* helper_call(std::string_view helper, std::vector<Expr*> args, std::span<Keyword> keywords, ByteRange range) {
    std::vector<Expr*> all = {name_expr("context", range), name_expr("source", range),
                              tuple_of({int_literal(range.start, range), int_literal(range.end, range)}, range)};
    all.insert(all.end(), args.begin(), args.end());
    return call_with(name_expr(helper, range), std::move(all), keywords, range);
  }

  Expr* visit_name(Name* n);
  Expr* visit_named_expr(NamedExpr* n);
  Expr* visit_fstring(FStringExpr* f);
  Expr* visit_tstring(TStringExpr* t);
  void visit_lambda(Lambda* l);
  void visit_comprehension(std::span<Comprehension*> generators, std::initializer_list<Expr**> elements);
  bool collect_target_names(const Expr* target, NameSet& out);
  // Spec of a replacement field: the spec text (literal braces doubled, "{}" per nested
  // field) and the rewritten nested expressions.
  std::string spec_text(const FormatSpec* spec, std::vector<Expr*>& nested);
  // The conversion argument of a replacement field: None or 'a'/'r'/'s'.
  Expr* conversion_item_of(Conversion conversion, ByteRange r);
  // The spec argument: '' without a spec, 'text' without nested fields, and with nested
  // fields a tuple ('text', nested...) for f-strings or 'text'.format(nested...) for
  // t-strings (a plain method call, not a sandbox call).
  enum class SpecForm { Tuple, FormatCall };
  Expr* spec_item_of(InterpolationElement* field, ByteRange r, SpecForm form);
  void refuse_reserved(std::string_view name) {
    if (is_reserved(name))
      set_error("Validation Error: '" + std::string(name) +
                "' is a name the sandbox reserves for itself and cannot be bound in an expression");
  }
};

void append_doubling_braces(std::string& out, std::string_view text) {
  for (char c : text) {
    out += c;
    if (c == '{' || c == '}') out += c;
  }
}

Expr* Transformer::visit(Expr* e) {
  if (fatal_ || e == nullptr) return e;
  switch (e->kind) {
    case ExprKind::Name: return visit_name(as<Name>(e));
    case ExprKind::Attribute: {
      auto* a = as<Attribute>(e);
      a->value = visit(a->value);
      return helper_call("attribute", {a->value, string_literal(a->attr.id, a->attr.range)}, {}, helper_range(a));
    }
    case ExprKind::Subscript: {
      auto* s = as<Subscript>(e);
      s->value = visit(s->value);
      s->slice = visit(s->slice);
      return helper_call("subscript", {s->value, s->slice}, {}, helper_range(s));
    }
    case ExprKind::Slice: {
      auto* s = as<Slice>(e);
      s->lower = visit(s->lower);
      s->upper = visit(s->upper);
      s->step = visit(s->step);
      ByteRange r = helper_range(s);
      return helper_call("slice",
                         {s->lower ? s->lower : none_literal(r), s->upper ? s->upper : none_literal(r),
                          s->step ? s->step : none_literal(r)},
                         {}, r);
    }
    case ExprKind::Call: {
      auto* c = as<Call>(e);
      c->func = visit(c->func);
      for (Expr*& arg : c->arguments.args) arg = visit(arg);
      for (Keyword& kw : c->arguments.keywords) kw.value = visit(kw.value);
      std::vector<Expr*> args = {c->func};
      args.insert(args.end(), c->arguments.args.begin(), c->arguments.args.end());
      return helper_call("call", std::move(args), c->arguments.keywords, helper_range(c));
    }
    case ExprKind::NamedExpr: return visit_named_expr(as<NamedExpr>(e));
    case ExprKind::FString: return visit_fstring(as<FStringExpr>(e));
    case ExprKind::TString: return visit_tstring(as<TStringExpr>(e));
    case ExprKind::Lambda: visit_lambda(as<Lambda>(e)); return e;
    case ExprKind::ListComp: {
      auto* c = as<ListComp>(e);
      visit_comprehension(c->generators, {&c->elt});
      return e;
    }
    case ExprKind::SetComp: {
      auto* c = as<SetComp>(e);
      visit_comprehension(c->generators, {&c->elt});
      return e;
    }
    case ExprKind::Generator: {
      auto* c = as<Generator>(e);
      visit_comprehension(c->generators, {&c->elt});
      return e;
    }
    case ExprKind::DictComp: {
      auto* c = as<DictComp>(e);
      visit_comprehension(c->generators, {&c->key, &c->value});
      return e;
    }
    case ExprKind::IfExp: {
      auto* i = as<IfExp>(e);
      i->test = visit(i->test);
      i->body = visit(i->body);
      i->orelse = visit(i->orelse);
      return e;
    }
    case ExprKind::BoolOp:
      for (Expr*& v : as<BoolOp>(e)->values) v = visit(v);
      return e;
    case ExprKind::BinOp: {
      auto* b = as<BinOp>(e);
      b->left = visit(b->left);
      b->right = visit(b->right);
      return e;
    }
    case ExprKind::UnaryOp: {
      auto* u = as<UnaryOp>(e);
      u->operand = visit(u->operand);
      return e;
    }
    case ExprKind::Compare: {
      auto* c = as<Compare>(e);
      c->left = visit(c->left);
      for (Expr*& v : c->comparators) v = visit(v);
      return e;
    }
    case ExprKind::Dict:
      for (DictItem& item : as<Dict>(e)->items) {
        item.key = visit(item.key);
        item.value = visit(item.value);
      }
      return e;
    case ExprKind::Set:
      for (Expr*& v : as<Set>(e)->elts) v = visit(v);
      return e;
    case ExprKind::List:
      for (Expr*& v : as<List>(e)->elts) v = visit(v);
      return e;
    case ExprKind::Tuple:
      for (Expr*& v : as<Tuple>(e)->elts) v = visit(v);
      return e;
    case ExprKind::Starred: {
      auto* s = as<Starred>(e);
      s->value = visit(s->value);
      return e;
    }
    case ExprKind::StringLiteral:
    case ExprKind::BytesLiteral:
    case ExprKind::NumberLiteral:
    case ExprKind::BooleanLiteral:
    case ExprKind::NoneLiteral:
    case ExprKind::EllipsisLiteral:
      return e;
    case ExprKind::Await:
    case ExprKind::Yield:
    case ExprKind::YieldFrom:
    case ExprKind::IpyEscapeCommand:
      break;
  }
  set_error("Validation Error: Unsupported expression: " + debug_render(ref(e)));
  return e;
}

Expr* Transformer::visit_name(Name* n) {
  if (contains(comprehension_variables_, n->id) || contains(lambda_parameters_, n->id)) return n;
  outcome_.referenced_names.push_back({n->id, n->range.start, n->range.end});
  return helper_call("variable", {string_literal(n->id, n->range)}, {}, helper_range(n));
}

Expr* Transformer::visit_named_expr(NamedExpr* n) {
  n->value = visit(n->value);
  const auto* target = as<Name>(n->target);
  if (!target) {
    set_error("Validation Error: Named expression target must be a simple variable name");
    return n;
  }
  if (contains(comprehension_variables_, target->id) || contains(rebind_only_, target->id)) {
    set_error("SyntaxError: assignment expression cannot rebind comprehension iteration variable '" +
              std::string(target->id) + "'");
    return n;
  }
  if (contains(lambda_parameters_, target->id)) {
    set_error("SyntaxError: assignment expression cannot rebind lambda parameter '" + std::string(target->id) + "'");
    return n;
  }
  outcome_.assigned_names.push_back({target->id, target->range.start, target->range.end});
  return helper_call("assign", {string_literal(target->id, target->range), n->value}, {}, helper_range(n));
}

std::string Transformer::spec_text(const FormatSpec* spec, std::vector<Expr*>& nested) {
  std::string text;
  for (InterpolatedElement* el : spec->elements) {
    if (const auto* lit = as<LiteralElement>(el)) {
      append_doubling_braces(text, lit->value);
    } else if (auto* field = as<InterpolationElement>(el)) {
      field->expression = visit(field->expression);
      text += "{}";
      nested.push_back(field->expression);
    }
  }
  return text;
}

std::string_view conversion_text(Conversion c) {
  switch (c) {
    case Conversion::Ascii: return "a";
    case Conversion::Repr: return "r";
    case Conversion::Str: return "s";
    case Conversion::None: return "";
  }
  return "";
}

Expr* Transformer::conversion_item_of(Conversion conversion, ByteRange r) {
  if (conversion == Conversion::None) return none_literal(r);
  return string_literal(conversion_text(conversion), r);
}

Expr* Transformer::spec_item_of(InterpolationElement* field, ByteRange r, SpecForm form) {
  if (!field->format_spec) return string_literal("", r);
  std::vector<Expr*> nested;
  std::string text = spec_text(field->format_spec, nested);
  if (nested.empty()) return string_literal(text, r);
  if (form == SpecForm::Tuple) {
    nested.insert(nested.begin(), string_literal(text, r));
    return tuple_of(std::move(nested), r);
  }
  auto* attr = new_node<Attribute>(arena_, r);
  attr->value = string_literal(text, r);
  attr->attr.id = "format";
  attr->attr.range = r;
  attr->ctx = ExprContext::Load;
  return call_with(attr, std::move(nested), {}, r);
}

Expr* Transformer::visit_fstring(FStringExpr* f) {
  std::string format_text;
  std::vector<Expr*> items;
  for (StringPart* part : f->parts) {
    if (part->kind == StringPartKind::String) {
      // Literal braces are doubled so that "{}" are the format text's only fields.
      append_doubling_braces(format_text, static_cast<StringLiteral*>(part)->value);
      continue;
    }
    for (InterpolatedElement* el : static_cast<InterpolatedString*>(part)->elements) {
      if (const auto* lit = as<LiteralElement>(el)) {
        append_doubling_braces(format_text, lit->value);
        continue;
      }
      auto* field = as<InterpolationElement>(el);
      if (!field) continue;
      field->expression = visit(field->expression);
      Conversion conversion = field->conversion;
      if (field->debug_text) {
        // "{x=}" shows its own text, as written, before the value, and uses repr() when
        // neither a conversion nor a spec is given.
        const char* begin = field->debug_text->leading.data();
        const char* end = field->debug_text->trailing.data() + field->debug_text->trailing.size();
        if (begin >= wrapped_.data() && end <= wrapped_.data() + wrapped_.size() && begin <= end)
          append_doubling_braces(format_text, std::string_view(begin, static_cast<size_t>(end - begin)));
        if (conversion == Conversion::None && field->format_spec == nullptr) conversion = Conversion::Repr;
      }
      ByteRange r = helper_range(field);
      Expr* conversion_item = conversion_item_of(conversion, r);
      Expr* spec_item = spec_item_of(field, r, SpecForm::Tuple);
      format_text += "{}";
      items.push_back(tuple_of({field->expression, conversion_item, spec_item}, r));
    }
  }
  ByteRange r = helper_range(f);
  items.insert(items.begin(), string_literal(format_text, r));
  return helper_call("format", std::move(items), {}, r);
}

Expr* Transformer::visit_tstring(TStringExpr* t) {
  std::vector<Expr*> items;
  for (InterpolatedString* part : t->parts) {
    for (InterpolatedElement* el : part->elements) {
      if (const auto* lit = as<LiteralElement>(el)) {
        items.push_back(string_literal(lit->value, helper_range(lit)));
        continue;
      }
      auto* field = as<InterpolationElement>(el);
      if (!field) continue;
      field->expression = visit(field->expression);
      ByteRange r = helper_range(field);
      Expr* conversion_item = conversion_item_of(field->conversion, r);
      Expr* spec_item = spec_item_of(field, r, SpecForm::FormatCall);
      items.push_back(helper_call(
          "interpolation", {field->expression, string_literal("", r), conversion_item, spec_item}, {}, r));
    }
  }
  return helper_call("template", std::move(items), {}, helper_range(t));
}

void Transformer::visit_lambda(Lambda* l) {
  NameSet names;
  if (Parameters* p = l->parameters) {
    for (auto* group : {&p->posonlyargs, &p->args, &p->kwonlyargs})
      for (ParameterWithDefault& param : *group) param.default_value = visit(param.default_value);
    for (auto* group : {&p->posonlyargs, &p->args})
      for (const ParameterWithDefault& param : *group) names.push_back(param.parameter.name.id);
    for (const ParameterWithDefault& param : p->kwonlyargs) names.push_back(param.parameter.name.id);
    if (p->vararg) names.push_back(p->vararg->name.id);
    if (p->kwarg) names.push_back(p->kwarg->name.id);
  }
  for (std::string_view name : names) refuse_reserved(name);
  size_t mark = lambda_parameters_.size();
  lambda_parameters_.insert(lambda_parameters_.end(), names.begin(), names.end());
  l->body = visit(l->body);
  lambda_parameters_.resize(mark);
}

bool Transformer::collect_target_names(const Expr* target, NameSet& out) {
  if (const auto* n = as<Name>(target)) {
    out.push_back(n->id);
    return true;
  }
  if (const auto* t = as<Tuple>(target)) {
    for (const Expr* elt : t->elts)
      if (!collect_target_names(elt, out)) return false;
    return true;
  }
  fatal_ = "Validation Error: Unsupported target type in comprehension: " + debug_render(ref(target));
  return false;
}

void Transformer::visit_comprehension(std::span<Comprehension*> generators, std::initializer_list<Expr**> elements) {
  for (const Comprehension* c : generators) {
    if (c->is_async) {
      set_error("Validation Error: Async comprehensions are not allowed for security reasons");
      return;
    }
  }
  NameSet bound;
  for (const Comprehension* c : generators)
    if (!collect_target_names(c->target, bound)) return;
  for (std::string_view name : bound) refuse_reserved(name);

  size_t mark = comprehension_variables_.size();
  for (size_t i = 0; i < generators.size(); ++i) {
    Comprehension* c = generators[i];
    if (i == 0) {
      size_t rebind_mark = rebind_only_.size();
      rebind_only_.insert(rebind_only_.end(), bound.begin(), bound.end());
      c->iter = visit(c->iter);
      rebind_only_.resize(rebind_mark);
      comprehension_variables_.insert(comprehension_variables_.end(), bound.begin(), bound.end());
    } else {
      c->iter = visit(c->iter);
    }
    for (Expr*& cond : c->ifs) cond = visit(cond);
  }
  if (generators.empty()) comprehension_variables_.insert(comprehension_variables_.end(), bound.begin(), bound.end());
  for (Expr** element : elements) *element = visit(*element);
  comprehension_variables_.resize(mark);
}

}  // namespace

TransformOutcome transform_expression(Arena& arena, Expr** root, std::string_view wrapped, uint32_t prefix_len) {
  Transformer t(arena, wrapped, prefix_len);
  *root = t.visit(*root);
  return t.finish();
}

}  // namespace nuvra::sandbox
