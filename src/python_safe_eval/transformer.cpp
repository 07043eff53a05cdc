// The rewrite table. Children are visited before their parent is rewritten; scopes are
// stacks of names (comprehension variables and lambda parameters) that only lambdas and
// comprehensions push and pop. The last refusal met in traversal order is the one
// reported, except an unsupported comprehension target, which ends the walk at once.
// New nodes and their argument lists go straight into the parse's arena; the few lists
// built piecewise (format texts and items) use stacks kept for the whole walk, each
// visit popping what it pushed, so a rewrite allocates nothing per node. A check (no
// rewrite) walks the same way, records the same names and refusals, and builds nothing.
#include "python_safe_eval/transformer.h"

#include <algorithm>
#include <unordered_map>

#include "python_parser/python_parser.h"

namespace nuvra::python_safe_eval {

using namespace nuvra::python_parser;

namespace {

// Names that the rewritten code uses for the sandbox itself. Binding one of them inside
// the expression (a lambda parameter or a comprehension target) would shadow the helper in
// that scope, so such expressions are refused.
constexpr std::string_view kReservedNames[] = {"context",   "source", "variable", "call",     "attribute",    "subscript",
                                               "slice",     "assign", "format",   "template", "interpolation"};

bool is_reserved(std::string_view name) {
  return std::find(std::begin(kReservedNames), std::end(kReservedNames), name) != std::end(kReservedNames);
}

struct ScopedName {
  std::string_view id;
  ByteRange range;  // wrapped-text offsets
};
using NameStack = std::vector<ScopedName>;

// The names bound around the node being visited, innermost last, with a membership test.
// A few names are scanned; past a handful a count per name answers, so that many names
// bound and used (a lambda of many parameters) cost linear time in all.
class NameScope {
 public:
  void push_back(const ScopedName& name) {
    names_.push_back(name);
    if (indexed_) {
      ++counts_[name.id];
    } else if (names_.size() > kScanLimit) {
      indexed_ = true;
      for (const ScopedName& n : names_) ++counts_[n.id];
    }
  }
  // Drops the names bound since the scope had `size` names.
  void resize(size_t size) {
    for (size_t i = size; indexed_ && i < names_.size(); ++i) {
      auto it = counts_.find(names_[i].id);
      if (--it->second == 0) counts_.erase(it);
    }
    names_.resize(size);
  }
  size_t size() const { return names_.size(); }
  const ScopedName& operator[](size_t i) const { return names_[i]; }
  bool contains(std::string_view id) const {
    if (indexed_) return counts_.find(id) != counts_.end();
    return std::any_of(names_.begin(), names_.end(), [id](const ScopedName& n) { return n.id == id; });
  }

 private:
  static constexpr size_t kScanLimit = 16;
  NameStack names_;
  std::unordered_map<std::string_view, uint32_t> counts_;  // by name, once indexed_
  bool indexed_ = false;
};

void append_doubling_braces(std::string& out, std::string_view text) {
  for (char c : text) {
    out += c;
    if (c == '{' || c == '}') out += c;
  }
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

class Transformer {
 public:
  Transformer(Arena& arena, std::string_view wrapped, uint32_t prefix_len, uint32_t source_size, bool record_names,
              bool rewrite)
      : arena_(arena),
        wrapped_(wrapped),
        prefix_len_(prefix_len),
        source_size_(source_size),
        record_names_(record_names),
        rewrite_(rewrite) {}

  Expr* visit(Expr* e);
  TransformOutcome finish() {
    if (fatal_) outcome_.error = std::move(fatal_);
    return std::move(outcome_);
  }

 private:
  Arena& arena_;
  std::string_view wrapped_;
  uint32_t prefix_len_;
  uint32_t source_size_;
  bool record_names_;
  bool rewrite_;  // false: the tree is left as it is
  TransformOutcome outcome_;
  std::optional<SandboxError> fatal_;
  NameScope comprehension_variables_;
  NameScope lambda_parameters_;
  // Extra names that count only for the ":=" rebind test (the first iterable of a
  // comprehension is evaluated outside it but may not rebind its variables).
  NameScope rebind_only_;
  NameStack bound_;          // targets of the comprehensions being entered
  std::string texts_;        // format and spec texts being built
  std::vector<Expr*> items_;  // format items, template items and nested spec values being built

  uint32_t shift(uint32_t offset) const { return offset > prefix_len_ ? offset - prefix_len_ : 0; }
  ByteRange helper_range(const Node* n) const { return {shift(n->range.start), shift(n->range.end)}; }

  void set_error(SandboxErrorKind kind, const Node* at, std::string_view detail = {}) {
    outcome_.error = error_at(kind, at->range, detail);
  }
  SandboxError error_at(SandboxErrorKind kind, ByteRange wrapped_range, std::string_view detail) const {
    // Clamped into the caller's text: a node may end in the wrapper's closing bytes.
    uint32_t s = std::min(shift(wrapped_range.start), source_size_);
    uint32_t e = std::min(shift(wrapped_range.end), source_size_);
    return sandbox_error(kind, {s, std::max(s, e)}, detail);
  }
  void record(std::vector<RecordedName>& names, std::string_view id, ByteRange range) {
    if (record_names_) names.push_back({id, range.start, range.end});
  }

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
  // `text` must outlive the arena's tree (a source view, a static text or an interned one).
  StringExpr* string_literal(std::string_view text, ByteRange range) {
    auto* part = arena_.make<StringLiteral>();
    part->range = range;
    part->kind = StringPartKind::String;
    part->value = text;
    auto* s = new_node<StringExpr>(arena_, range);
    s->parts = arena_.copy(std::span<StringLiteral* const>(&part, 1));
    s->value = part->value;
    return s;
  }
  NoneExpr* none_literal(ByteRange range) { return new_node<NoneExpr>(arena_, range); }
  // The arena list of `first` followed by `rest`.
  std::span<Expr*> list_of(std::initializer_list<Expr*> first, std::span<Expr* const> rest = {}) {
    size_t n = first.size() + rest.size();
    auto* out = static_cast<Expr**>(arena_.allocate(sizeof(Expr*) * n, alignof(Expr*)));
    std::copy(first.begin(), first.end(), out);
    std::copy(rest.begin(), rest.end(), out + first.size());
    return {out, n};
  }
  Tuple* tuple_of(std::span<Expr*> elts, ByteRange range) {
    auto* t = new_node<Tuple>(arena_, range);
    t->elts = elts;
    t->ctx = ExprContext::Load;
    return t;
  }
  Call* call_with(Expr* callee, std::span<Expr*> args, std::span<Keyword> keywords, ByteRange range) {
    auto* c = new_node<Call>(arena_, range);
    c->func = callee;
    c->arguments.range = range;
    c->arguments.args = args;
    c->arguments.keywords = keywords;
    return c;
  }
  // helper(context, source, (start, end), args..., rest..., keywords...), the range that of
  // `construct` in the caller's text. The new nodes lie at `at` in the wrapped text (by
  // default the construct's own range), as every node of the tree does: a link of a chain
  // is placed at its own part ("(...)", ".name", "[...]"), which is what a refusal of the
  // link names.
  Call* helper_call(std::string_view helper, std::initializer_list<Expr*> args, const Node* construct,
                    std::span<Expr* const> rest = {}, std::span<Keyword> keywords = {},
                    std::optional<ByteRange> at = std::nullopt) {
    const ByteRange where_range = helper_range(construct);
    const ByteRange range = at.value_or(construct->range);
    Tuple* where =
        tuple_of(list_of({int_literal(where_range.start, range), int_literal(where_range.end, range)}), range);
    size_t n = 3 + args.size() + rest.size();
    auto* all = static_cast<Expr**>(arena_.allocate(sizeof(Expr*) * n, alignof(Expr*)));
    all[0] = name_expr("context", range);
    all[1] = name_expr("source", range);
    all[2] = where;
    std::copy(args.begin(), args.end(), all + 3);
    std::copy(rest.begin(), rest.end(), all + 3 + args.size());
    return call_with(name_expr(helper, range), {all, n}, keywords, range);
  }
  // The items pushed on `items_` since `mark`, copied to the arena and popped.
  std::span<Expr* const> pushed_items(size_t mark) {
    return std::span<Expr* const>(items_.data() + mark, items_.size() - mark);
  }
  // The text appended to `texts_` since `mark`, interned and popped.
  std::string_view pop_text(size_t mark) {
    std::string_view text = arena_.intern(std::string_view(texts_).substr(mark));
    texts_.resize(mark);
    return text;
  }

  // The rewrites of the nodes that visit() handles itself. Kept out of line, as is every
  // other step that builds nodes: visit() recurses as deep as the expression nests, so
  // its frame must hold no more than the walk needs (helper calls take several KB of
  // stack in a sanitizer build).
  [[gnu::noinline]] Expr* rewrite_attribute(Attribute* a);
  [[gnu::noinline]] Expr* rewrite_subscript(Subscript* s);
  [[gnu::noinline]] Expr* rewrite_slice(Slice* s);
  [[gnu::noinline]] Expr* rewrite_call(Call* c);
  [[gnu::noinline]] void refuse_unsupported(Expr* e);
  [[gnu::noinline]] Expr* visit_name(Name* n);
  [[gnu::noinline]] Expr* visit_named_expr(NamedExpr* n);
  [[gnu::noinline]] Expr* visit_fstring(FStringExpr* f);
  [[gnu::noinline]] Expr* visit_tstring(TStringExpr* t);
  void check_fields(std::span<InterpolatedElement*> elements);
  [[gnu::noinline]] void visit_lambda(Lambda* l);
  // `value` is a dict comprehension's value, visited after `element` (its key).
  [[gnu::noinline]] void visit_comprehension(std::span<Comprehension*> generators, Expr** element, Expr** value = nullptr);
  bool collect_target_names(const Expr* target);
  // The conversion argument of a replacement field: None or 'a'/'r'/'s'.
  Expr* conversion_item_of(Conversion conversion, ByteRange r);
  // The spec argument: '' without a spec, 'text' without nested fields, and with nested
  // fields a tuple ('text', nested...) for f-strings or 'text'.format(nested...) for
  // t-strings (a plain method call, not a sandbox call). Literal braces of the spec text
  // are doubled, "{}" stands for each nested field.
  enum class SpecForm { Tuple, FormatCall };
  Expr* spec_item_of(InterpolationElement* field, ByteRange r, SpecForm form);
  void refuse_reserved(const ScopedName& name) {
    if (is_reserved(name.id)) outcome_.error = error_at(SandboxErrorKind::ReservedName, name.range, name.id);
  }
};

Expr* Transformer::visit(Expr* e) {
  if (fatal_ || e == nullptr) return e;
  switch (e->kind) {
    case ExprKind::Name: return visit_name(as<Name>(e));
    case ExprKind::Attribute: {
      auto* a = as<Attribute>(e);
      a->value = visit(a->value);
      return rewrite_ ? rewrite_attribute(a) : e;
    }
    case ExprKind::Subscript: {
      auto* s = as<Subscript>(e);
      s->value = visit(s->value);
      s->slice = visit(s->slice);
      return rewrite_ ? rewrite_subscript(s) : e;
    }
    case ExprKind::Slice: {
      auto* s = as<Slice>(e);
      s->lower = visit(s->lower);
      s->upper = visit(s->upper);
      s->step = visit(s->step);
      return rewrite_ ? rewrite_slice(s) : e;
    }
    case ExprKind::Call: {
      auto* c = as<Call>(e);
      c->func = visit(c->func);
      for (Expr*& arg : c->arguments.args) arg = visit(arg);
      for (Keyword& kw : c->arguments.keywords) kw.value = visit(kw.value);
      return rewrite_ ? rewrite_call(c) : e;
    }
    case ExprKind::NamedExpr: return visit_named_expr(as<NamedExpr>(e));
    case ExprKind::FString: return visit_fstring(as<FStringExpr>(e));
    case ExprKind::TString: return visit_tstring(as<TStringExpr>(e));
    case ExprKind::Lambda: visit_lambda(as<Lambda>(e)); return e;
    case ExprKind::ListComp: {
      auto* c = as<ListComp>(e);
      visit_comprehension(c->generators, &c->elt);
      return e;
    }
    case ExprKind::SetComp: {
      auto* c = as<SetComp>(e);
      visit_comprehension(c->generators, &c->elt);
      return e;
    }
    case ExprKind::Generator: {
      auto* c = as<Generator>(e);
      visit_comprehension(c->generators, &c->elt);
      return e;
    }
    case ExprKind::DictComp: {
      auto* c = as<DictComp>(e);
      visit_comprehension(c->generators, &c->key, &c->value);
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
  refuse_unsupported(e);
  return e;
}

Expr* Transformer::rewrite_attribute(Attribute* a) {
  return helper_call("attribute", {a->value, string_literal(a->attr.id, a->attr.range)}, a, {}, {},
                     ByteRange{a->value->range.end, a->range.end});
}

Expr* Transformer::rewrite_subscript(Subscript* s) {
  return helper_call("subscript", {s->value, s->slice}, s, {}, {}, ByteRange{s->value->range.end, s->range.end});
}

Expr* Transformer::rewrite_slice(Slice* s) {
  ByteRange r = s->range;
  return helper_call("slice",
                     {s->lower ? s->lower : none_literal(r), s->upper ? s->upper : none_literal(r),
                      s->step ? s->step : none_literal(r)},
                     s);
}

Expr* Transformer::rewrite_call(Call* c) {
  return helper_call("call", {c->func}, c, c->arguments.args, c->arguments.keywords, c->arguments.range);
}

void Transformer::refuse_unsupported(Expr* e) {
  set_error(SandboxErrorKind::UnsupportedExpression, e, debug_render(ref(e)));
}

Expr* Transformer::visit_name(Name* n) {
  if (comprehension_variables_.contains(n->id) || lambda_parameters_.contains(n->id)) return n;
  record(outcome_.referenced_names, n->id, n->range);
  if (!rewrite_) return n;
  return helper_call("variable", {string_literal(n->id, n->range)}, n);
}

Expr* Transformer::visit_named_expr(NamedExpr* n) {
  n->value = visit(n->value);
  const auto* target = as<Name>(n->target);
  if (!target) {
    set_error(SandboxErrorKind::NamedExpressionTarget, n->target);
    return n;
  }
  if (comprehension_variables_.contains(target->id) || rebind_only_.contains(target->id)) {
    set_error(SandboxErrorKind::RebindComprehensionVariable, target, target->id);
    return n;
  }
  if (lambda_parameters_.contains(target->id)) {
    set_error(SandboxErrorKind::RebindLambdaParameter, target, target->id);
    return n;
  }
  record(outcome_.assigned_names, target->id, target->range);
  if (!rewrite_) return n;
  return helper_call("assign", {string_literal(target->id, target->range), n->value}, n);
}

Expr* Transformer::conversion_item_of(Conversion conversion, ByteRange r) {
  if (conversion == Conversion::None) return none_literal(r);
  return string_literal(conversion_text(conversion), r);
}

Expr* Transformer::spec_item_of(InterpolationElement* field, ByteRange r, SpecForm form) {
  if (!field->format_spec) return string_literal("", r);
  size_t text_mark = texts_.size(), item_mark = items_.size();
  for (InterpolatedElement* el : field->format_spec->elements) {
    if (const auto* lit = as<LiteralElement>(el)) {
      append_doubling_braces(texts_, lit->value);
    } else if (auto* nested = as<InterpolationElement>(el)) {
      nested->expression = visit(nested->expression);
      texts_ += "{}";
      items_.push_back(nested->expression);
    }
  }
  StringExpr* text = string_literal(pop_text(text_mark), r);
  if (items_.size() == item_mark) return text;
  Expr* out;
  if (form == SpecForm::Tuple) {
    out = tuple_of(list_of({text}, pushed_items(item_mark)), r);
  } else {
    auto* attr = new_node<Attribute>(arena_, r);
    attr->value = text;
    attr->attr.id = "format";
    attr->attr.range = r;
    attr->ctx = ExprContext::Load;
    out = call_with(attr, list_of({}, pushed_items(item_mark)), {}, r);
  }
  items_.resize(item_mark);
  return out;
}

// What a rewrite of these fields visits, in its order: each field's expression, then the
// expressions of the fields in its spec (one level, as spec_item_of).
void Transformer::check_fields(std::span<InterpolatedElement*> elements) {
  for (InterpolatedElement* el : elements) {
    auto* field = as<InterpolationElement>(el);
    if (!field) continue;
    field->expression = visit(field->expression);
    if (!field->format_spec) continue;
    for (InterpolatedElement* spec_el : field->format_spec->elements)
      if (auto* nested = as<InterpolationElement>(spec_el)) nested->expression = visit(nested->expression);
  }
}

Expr* Transformer::visit_fstring(FStringExpr* f) {
  if (!rewrite_) {
    for (StringPart* part : f->parts)
      if (part->kind != StringPartKind::String) check_fields(static_cast<InterpolatedString*>(part)->elements);
    return f;
  }
  size_t text_mark = texts_.size(), item_mark = items_.size();
  for (StringPart* part : f->parts) {
    if (part->kind == StringPartKind::String) {
      // Literal braces are doubled so that "{}" are the format text's only fields.
      append_doubling_braces(texts_, static_cast<StringLiteral*>(part)->value);
      continue;
    }
    for (InterpolatedElement* el : static_cast<InterpolatedString*>(part)->elements) {
      if (const auto* lit = as<LiteralElement>(el)) {
        append_doubling_braces(texts_, lit->value);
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
          append_doubling_braces(texts_, std::string_view(begin, static_cast<size_t>(end - begin)));
        if (conversion == Conversion::None && field->format_spec == nullptr) conversion = Conversion::Repr;
      }
      ByteRange r = field->range;
      Expr* conversion_item = conversion_item_of(conversion, r);
      Expr* spec_item = spec_item_of(field, r, SpecForm::Tuple);
      texts_ += "{}";
      items_.push_back(tuple_of(list_of({field->expression, conversion_item, spec_item}), r));
    }
  }
  Expr* text = string_literal(pop_text(text_mark), f->range);
  Call* out = helper_call("format", {text}, f, pushed_items(item_mark));
  items_.resize(item_mark);
  return out;
}

Expr* Transformer::visit_tstring(TStringExpr* t) {
  if (!rewrite_) {
    for (InterpolatedString* part : t->parts) check_fields(part->elements);
    return t;
  }
  size_t item_mark = items_.size();
  for (InterpolatedString* part : t->parts) {
    for (InterpolatedElement* el : part->elements) {
      if (const auto* lit = as<LiteralElement>(el)) {
        items_.push_back(string_literal(lit->value, lit->range));
        continue;
      }
      auto* field = as<InterpolationElement>(el);
      if (!field) continue;
      field->expression = visit(field->expression);
      ByteRange r = field->range;
      Expr* conversion_item = conversion_item_of(field->conversion, r);
      Expr* spec_item = spec_item_of(field, r, SpecForm::FormatCall);
      items_.push_back(
          helper_call("interpolation", {field->expression, string_literal("", r), conversion_item, spec_item}, field));
    }
  }
  Call* out = helper_call("template", {}, t, pushed_items(item_mark));
  items_.resize(item_mark);
  return out;
}

void Transformer::visit_lambda(Lambda* l) {
  size_t mark = lambda_parameters_.size();
  if (Parameters* p = l->parameters) {
    for (auto* group : {&p->posonlyargs, &p->args, &p->kwonlyargs})
      for (ParameterWithDefault& param : *group) param.default_value = visit(param.default_value);
    // Bound only once the defaults, which are evaluated outside the lambda, are visited.
    auto bind = [this](const Parameter& param) { lambda_parameters_.push_back({param.name.id, param.name.range}); };
    for (auto* group : {&p->posonlyargs, &p->args})
      for (const ParameterWithDefault& param : *group) bind(param.parameter);
    for (const ParameterWithDefault& param : p->kwonlyargs) bind(param.parameter);
    if (p->vararg) bind(*p->vararg);
    if (p->kwarg) bind(*p->kwarg);
  }
  for (size_t i = mark; i < lambda_parameters_.size(); ++i) refuse_reserved(lambda_parameters_[i]);
  l->body = visit(l->body);
  lambda_parameters_.resize(mark);
}

bool Transformer::collect_target_names(const Expr* target) {
  if (const auto* n = as<Name>(target)) {
    bound_.push_back({n->id, n->range});
    return true;
  }
  if (const auto* t = as<Tuple>(target)) {
    for (const Expr* elt : t->elts)
      if (!collect_target_names(elt)) return false;
    return true;
  }
  fatal_ = error_at(SandboxErrorKind::UnsupportedComprehensionTarget, target->range, debug_render(ref(target)));
  return false;
}

void Transformer::visit_comprehension(std::span<Comprehension*> generators, Expr** element, Expr** value) {
  for (const Comprehension* c : generators) {
    if (c->is_async) {
      set_error(SandboxErrorKind::AsyncComprehension, c);
      return;
    }
  }
  size_t bound_mark = bound_.size();
  for (const Comprehension* c : generators) {
    if (!collect_target_names(c->target)) {
      bound_.resize(bound_mark);
      return;
    }
  }
  size_t bound_end = bound_.size();
  for (size_t i = bound_mark; i < bound_end; ++i) refuse_reserved(bound_[i]);
  // By index: visits below push on bound_ too (and pop what they push), which may move it.
  auto bind = [this, bound_mark, bound_end](NameScope& into) {
    for (size_t i = bound_mark; i < bound_end; ++i) into.push_back(bound_[i]);
  };

  size_t mark = comprehension_variables_.size();
  for (size_t i = 0; i < generators.size(); ++i) {
    Comprehension* c = generators[i];
    if (i == 0) {
      size_t rebind_mark = rebind_only_.size();
      bind(rebind_only_);
      c->iter = visit(c->iter);
      rebind_only_.resize(rebind_mark);
      bind(comprehension_variables_);
    } else {
      c->iter = visit(c->iter);
    }
    for (Expr*& cond : c->ifs) cond = visit(cond);
  }
  if (generators.empty()) bind(comprehension_variables_);
  *element = visit(*element);
  if (value) *value = visit(*value);
  comprehension_variables_.resize(mark);
  bound_.resize(bound_mark);
}

}  // namespace

TransformOutcome transform_expression(Arena& arena, Expr** root, std::string_view wrapped, uint32_t prefix_len,
                                      uint32_t source_size, bool record_names, bool rewrite) {
  Transformer t(arena, wrapped, prefix_len, source_size, record_names, rewrite);
  *root = t.visit(*root);
  return t.finish();
}

}  // namespace nuvra::python_safe_eval
