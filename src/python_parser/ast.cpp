// Kind tables of the syntax tree and the source-order walk. The walk is one switch per
// node family; children are visited in the order they appear in the source.
#include <algorithm>
#include <array>

#include "python_parser/ast.h"
#include "util/internal_error.h"

namespace nuvra::python_parser {

// Each text table is indexed by the enumerator's numeric value, so entry order follows the enum's
// declaration order; index 12 here gives "//".
std::string_view operator_text(Operator op) {
  static constexpr std::array<std::string_view, 13> TEXT = {"+", "-", "*", "@", "/", "%", "**",
                                                            "<<", ">>", "|", "^", "&", "//"};
  return TEXT[static_cast<size_t>(op)];
}

std::string_view unary_op_text(UnaryOpKind op) {
  static constexpr std::array<std::string_view, 4> TEXT = {"~", "not", "+", "-"};
  return TEXT[static_cast<size_t>(op)];
}

std::string_view cmp_op_text(CmpOp op) {
  static constexpr std::array<std::string_view, 10> TEXT = {"==", "!=", "<",  "<=",     ">",
                                                            ">=", "is", "is not", "in", "not in"};
  return TEXT[static_cast<size_t>(op)];
}

std::string_view bool_op_text(BoolOpKind op) { return op == BoolOpKind::And ? "and" : "or"; }

// Conversion::None maps to the zero character; the return after the switch covers values outside
// the four enumerators.
char conversion_char(Conversion c) {
  switch (c) {
    case Conversion::None: return 0;
    case Conversion::Str: return 's';
    case Conversion::Repr: return 'r';
    case Conversion::Ascii: return 'a';
  }
  return 0;
}

// Each family takes a contiguous run of NodeKind values from a fixed offset, the same runs
// ChildLister::children tests; ExprKind value 0 becomes NodeKind 27, StmtKind value 0 becomes
// NodeKind 2.
NodeKind node_kind(ExprKind kind) { return static_cast<NodeKind>(27 + static_cast<uint32_t>(kind)); }
NodeKind node_kind(StmtKind kind) { return static_cast<NodeKind>(2 + static_cast<uint32_t>(kind)); }
NodeKind node_kind(PatternKind kind) { return static_cast<NodeKind>(63 + static_cast<uint32_t>(kind)); }
NodeKind node_kind(TypeParamKind kind) { return static_cast<NodeKind>(71 + static_cast<uint32_t>(kind)); }
// String parts and interpolated elements map through a table or a test, not an offset.
NodeKind node_kind(StringPartKind kind) {
  static constexpr std::array<NodeKind, 4> TABLE = {NodeKind::StringPart, NodeKind::BytesPart,
                                                    NodeKind::FStringPart, NodeKind::TStringPart};
  return TABLE[static_cast<size_t>(kind)];
}
NodeKind node_kind(ElementKind kind) {
  return kind == ElementKind::Interpolation ? NodeKind::InterpolationElement : NodeKind::LiteralElement;
}

// A null node gives an empty NodeRef, which ChildLister::node drops, so absent optional children
// are left out of child lists.
NodeRef ref(const Expr* e) { return e ? NodeRef{node_kind(e->kind), e} : NodeRef{}; }
NodeRef ref(const Stmt* s) { return s ? NodeRef{node_kind(s->kind), s} : NodeRef{}; }
NodeRef ref(const Pattern* p) { return p ? NodeRef{node_kind(p->kind), p} : NodeRef{}; }
NodeRef ref(const TypeParam* t) { return t ? NodeRef{node_kind(t->kind), t} : NodeRef{}; }
NodeRef ref(const StringPart* p) { return p ? NodeRef{node_kind(p->kind), p} : NodeRef{}; }
NodeRef ref(const InterpolatedElement* e) { return e ? NodeRef{node_kind(e->kind), e} : NodeRef{}; }

namespace {

// Built from the same X-macro list as the node kinds, so position i holds the name of NodeKind i.
constexpr std::string_view NODE_KIND_NAMES[] = {
#define NUVRA_NODE_KIND_NAME(id, name) name,
    NUVRA_PYTHON_NODE_KINDS(NUVRA_NODE_KIND_NAME)
#undef NUVRA_NODE_KIND_NAME
};

}  // namespace

std::string_view node_kind_name(NodeKind kind) {
  size_t i = static_cast<size_t>(kind);
  // Values past the table give "?" instead of reading beyond it.
  return i < std::size(NODE_KIND_NAMES) ? NODE_KIND_NAMES[i] : "?";
}

std::string_view expr_kind_name(ExprKind kind) { return node_kind_name(node_kind(kind)); }

// Merges positional arguments and keywords, each already in order, by the start of their source
// ranges. For f(a, x=1, *b): a, then x=1, then *b, though args holds a and *b together. Keywords
// are referenced by the address of their stored element.
void arguments_in_source_order(const Arguments& arguments, std::vector<NodeRef>& out) {
  size_t a = 0, k = 0;
  while (a < arguments.args.size() || k < arguments.keywords.size()) {
    // Takes the positional argument when keywords are used up or when it starts no later than the
    // next keyword, so on a tie it comes first.
    bool take_arg = k >= arguments.keywords.size() ||
                    (a < arguments.args.size() &&
                     arguments.args[a]->range.start <= arguments.keywords[k].range.start);
    if (take_arg) {
      out.push_back(ref(arguments.args[a++]));
    } else {
      out.push_back(NodeRef{NodeKind::Keyword, &arguments.keywords[k++]});
    }
  }
}

// ---------------------------------------------------------------------------------------
// Walk.

namespace {

// Lists a node's direct children in source order; the walks drive it with explicit stacks.
class ChildLister {
 public:
  // Appends to the caller's vector without clearing it, which lets walk_source_order stack each
  // node's children after those already pending.
  explicit ChildLister(std::vector<NodeRef>& out) : out_(out) {}

  void children(NodeRef n);

 private:
  // Every helper below goes through here, so an empty reference is never appended.
  void node(NodeRef n) {
    if (n) out_.push_back(n);
  }
  void expr(const Expr* e) { node(ref(e)); }
  // Spans of pointers are listed in order; null entries are dropped by node.
  void exprs(std::span<Expr* const> list) {
    for (const Expr* e : list) expr(e);
  }
  void body(std::span<Stmt* const> stmts) {
    for (const Stmt* s : stmts) node(ref(s));
  }
  void pattern(const Pattern* p) { node(ref(p)); }
  void patterns(std::span<Pattern* const> list) {
    for (const Pattern* p : list) pattern(p);
  }
  void parameter(const Parameter* p) {
    if (p != nullptr) node({NodeKind::Parameter, p});
  }
  void parameters(const Parameters* p) {
    if (p != nullptr) node({NodeKind::Parameters, p});
  }
  void type_params(const TypeParams* t) {
    if (t != nullptr) node({NodeKind::TypeParams, t});
  }
  void arguments(const Arguments* a) {
    if (a != nullptr) node({NodeKind::Arguments, a});
  }
  void comprehensions(std::span<Comprehension* const> list) {
    for (const Comprehension* c : list) node({NodeKind::Comprehension, c});
  }
  void elements(std::span<InterpolatedElement* const> list) {
    for (const InterpolatedElement* e : list) node(ref(e));
  }
  void decorators(std::span<const Decorator> list) {
    for (const Decorator& d : list) node({NodeKind::Decorator, &d});
  }

  void expr_children(const Expr* e);
  void stmt_children(const Stmt* s);
  void pattern_children(const Pattern* p);

  std::vector<NodeRef>& out_;
};

// The three family ranges are tested first, so expression, statement and pattern kinds never reach
// the switch; any kind the switch does not list ends in internal_failure.
void ChildLister::children(NodeRef n) {
  uint32_t k = static_cast<uint32_t>(n.kind);
  if (k >= 27 && k <= 59) return expr_children(static_cast<const Expr*>(n.node));
  if (k >= 2 && k <= 26) return stmt_children(static_cast<const Stmt*>(n.node));
  if (k >= 63 && k <= 70) return pattern_children(static_cast<const Pattern*>(n.node));
  switch (n.kind) {
    case NodeKind::Module: return body(static_cast<const Module*>(n.node)->body);
    case NodeKind::ExpressionRoot: return expr(static_cast<const ExpressionRoot*>(n.node)->body);
    case NodeKind::ExceptHandler: {
      auto* h = static_cast<const ExceptHandler*>(n.node);
      expr(h->type);
      return body(h->body);
    }
    case NodeKind::InterpolationElement: {
      auto* f = static_cast<const InterpolationElement*>(n.node);
      expr(f->expression);
      // The format spec follows the expression as its own node, as in f"{x:>10}".
      if (f->format_spec != nullptr) node({NodeKind::FormatSpec, f->format_spec});
      return;
    }
    case NodeKind::LiteralElement: return;
    case NodeKind::TypeVar: {
      auto* t = static_cast<const TypeVar*>(n.node);
      expr(t->bound);
      return expr(t->default_value);
    }
    case NodeKind::TypeVarTuple: return expr(static_cast<const TypeVarTuple*>(n.node)->default_value);
    case NodeKind::ParamSpec: return expr(static_cast<const ParamSpec*>(n.node)->default_value);
    // A format spec lists its elements, which may hold further interpolations.
    case NodeKind::FormatSpec: return elements(static_cast<const FormatSpec*>(n.node)->elements);
    case NodeKind::PatternArguments: {
      auto* a = static_cast<const PatternArguments*>(n.node);
      patterns(a->patterns);
      // Positional patterns come before keyword patterns, as in the source.
      for (const PatternKeyword& kw : a->keywords) node({NodeKind::PatternKeyword, &kw});
      return;
    }
    case NodeKind::PatternKeyword: return pattern(static_cast<const PatternKeyword*>(n.node)->pattern);
    case NodeKind::Comprehension: {
      auto* c = static_cast<const Comprehension*>(n.node);
      expr(c->target);
      expr(c->iter);
      return exprs(c->ifs);
    }
    case NodeKind::Arguments: {
      // Argument order needs the merge, so it is built in a temporary vector and then passed
      // through node, which drops empty references.
      std::vector<NodeRef> ordered;
      arguments_in_source_order(*static_cast<const Arguments*>(n.node), ordered);
      for (NodeRef r : ordered) node(r);
      return;
    }
    case NodeKind::Parameters: {
      auto* p = static_cast<const Parameters*>(n.node);
      // Signature order: positional-only, positional, *args, keyword-only, **kwargs.
      for (const ParameterWithDefault& q : p->posonlyargs) node({NodeKind::ParameterWithDefault, &q});
      for (const ParameterWithDefault& q : p->args) node({NodeKind::ParameterWithDefault, &q});
      parameter(p->vararg);
      for (const ParameterWithDefault& q : p->kwonlyargs) node({NodeKind::ParameterWithDefault, &q});
      return parameter(p->kwarg);
    }
    case NodeKind::Parameter: return expr(static_cast<const Parameter*>(n.node)->annotation);
    case NodeKind::ParameterWithDefault: {
      auto* p = static_cast<const ParameterWithDefault*>(n.node);
      // The embedded parameter's address is never null, so it is listed before its default.
      parameter(&p->parameter);
      return expr(p->default_value);
    }
    case NodeKind::Keyword: return expr(static_cast<const Keyword*>(n.node)->value);
    case NodeKind::Alias: return;
    case NodeKind::WithItem: {
      auto* w = static_cast<const WithItem*>(n.node);
      expr(w->context_expr);
      return expr(w->optional_vars);
    }
    case NodeKind::MatchCase: {
      auto* c = static_cast<const MatchCase*>(n.node);
      pattern(c->pattern);
      expr(c->guard);
      return body(c->body);
    }
    case NodeKind::Decorator: return expr(static_cast<const Decorator*>(n.node)->expression);
    case NodeKind::ElifElseClause: {
      auto* c = static_cast<const ElifElseClause*>(n.node);
      expr(c->test);
      return body(c->body);
    }
    case NodeKind::TypeParams: {
      // Type parameters of mixed kinds are listed through ref, so each gets its own NodeKind.
      for (const TypeParam* t : static_cast<const TypeParams*>(n.node)->type_params) node(ref(t));
      return;
    }
    case NodeKind::FStringPart:
    case NodeKind::TStringPart:
      return elements(static_cast<const InterpolatedString*>(n.node)->elements);
    case NodeKind::StringPart:
    case NodeKind::BytesPart:
    case NodeKind::Identifier:
    case NodeKind::None:
      return;
    default:
      internal_failure("walk: unexpected node kind");
  }
}

void ChildLister::expr_children(const Expr* e) {
  switch (e->kind) {
    case ExprKind::BoolOp: return exprs(static_cast<const BoolOp*>(e)->values);
    case ExprKind::NamedExpr: {
      auto* n = static_cast<const NamedExpr*>(e);
      expr(n->target);
      return expr(n->value);
    }
    case ExprKind::BinOp: {
      auto* b = static_cast<const BinOp*>(e);
      expr(b->left);
      return expr(b->right);
    }
    case ExprKind::UnaryOp: return expr(static_cast<const UnaryOp*>(e)->operand);
    case ExprKind::Lambda: {
      auto* l = static_cast<const Lambda*>(e);
      parameters(l->parameters);
      return expr(l->body);
    }
    case ExprKind::IfExp: {
      // In `a if t else b` the body comes first in the source, so it is listed before the test.
      auto* i = static_cast<const IfExp*>(e);
      expr(i->body);
      expr(i->test);
      return expr(i->orelse);
    }
    case ExprKind::Dict:
      // Key and value alternate per item; a null key is skipped by expr, leaving only the value.
      for (const DictItem& item : static_cast<const Dict*>(e)->items) {
        expr(item.key);
        expr(item.value);
      }
      return;
    case ExprKind::Set: return exprs(static_cast<const Set*>(e)->elts);
    case ExprKind::ListComp: {
      auto* c = static_cast<const ListComp*>(e);
      // The element comes before its for clauses in the source, as in [x for x in y].
      expr(c->elt);
      return comprehensions(c->generators);
    }
    case ExprKind::SetComp: {
      auto* c = static_cast<const SetComp*>(e);
      expr(c->elt);
      return comprehensions(c->generators);
    }
    case ExprKind::DictComp: {
      auto* c = static_cast<const DictComp*>(e);
      expr(c->key);
      expr(c->value);
      return comprehensions(c->generators);
    }
    case ExprKind::Generator: {
      auto* c = static_cast<const Generator*>(e);
      expr(c->elt);
      return comprehensions(c->generators);
    }
    case ExprKind::Await: return expr(static_cast<const Await*>(e)->value);
    case ExprKind::Yield: return expr(static_cast<const Yield*>(e)->value);
    case ExprKind::YieldFrom: return expr(static_cast<const YieldFrom*>(e)->value);
    case ExprKind::Compare: {
      auto* c = static_cast<const Compare*>(e);
      expr(c->left);
      return exprs(c->comparators);
    }
    case ExprKind::Call: {
      auto* c = static_cast<const Call*>(e);
      expr(c->func);
      return arguments(&c->arguments);
    }
    case ExprKind::FString:
      // Each string family lists its parts through ref, which picks the part's NodeKind from its
      // kind.
      for (const StringPart* p : static_cast<const FStringExpr*>(e)->parts) node(ref(p));
      return;
    case ExprKind::TString:
      for (const StringPart* p : static_cast<const TStringExpr*>(e)->parts) node(ref(p));
      return;
    case ExprKind::StringLiteral:
      for (const StringPart* p : static_cast<const StringExpr*>(e)->parts) node(ref(p));
      return;
    case ExprKind::BytesLiteral:
      for (const StringPart* p : static_cast<const BytesExpr*>(e)->parts) node(ref(p));
      return;
    case ExprKind::Attribute: return expr(static_cast<const Attribute*>(e)->value);
    case ExprKind::Subscript: {
      auto* s = static_cast<const Subscript*>(e);
      expr(s->value);
      return expr(s->slice);
    }
    case ExprKind::Starred: return expr(static_cast<const Starred*>(e)->value);
    case ExprKind::List: return exprs(static_cast<const List*>(e)->elts);
    case ExprKind::Tuple: return exprs(static_cast<const Tuple*>(e)->elts);
    case ExprKind::Slice: {
      auto* s = static_cast<const Slice*>(e);
      expr(s->lower);
      expr(s->upper);
      return expr(s->step);
    }
    case ExprKind::NumberLiteral:
    case ExprKind::BooleanLiteral:
    case ExprKind::NoneLiteral:
    case ExprKind::EllipsisLiteral:
    case ExprKind::Name:
    case ExprKind::IpyEscapeCommand:
      return;
  }
}

void ChildLister::stmt_children(const Stmt* s) {
  switch (s->kind) {
    case StmtKind::FunctionDef: {
      auto* f = static_cast<const FunctionDef*>(s);
      // Decorators stand above the def line, then come type parameters, parameters, the return
      // annotation and the body, as written.
      decorators(f->decorator_list);
      type_params(f->type_params);
      parameters(f->parameters);
      expr(f->returns);
      return body(f->body);
    }
    case StmtKind::ClassDef: {
      auto* c = static_cast<const ClassDef*>(s);
      decorators(c->decorator_list);
      type_params(c->type_params);
      arguments(c->arguments);
      return body(c->body);
    }
    case StmtKind::Return: return expr(static_cast<const Return*>(s)->value);
    case StmtKind::Delete: return exprs(static_cast<const Delete*>(s)->targets);
    case StmtKind::TypeAlias: {
      // In `type X[T] = ...` the name comes before the type parameters and the value.
      auto* t = static_cast<const TypeAlias*>(s);
      expr(t->name);
      type_params(t->type_params);
      return expr(t->value);
    }
    case StmtKind::Assign: {
      auto* a = static_cast<const Assign*>(s);
      exprs(a->targets);
      return expr(a->value);
    }
    case StmtKind::AugAssign: {
      auto* a = static_cast<const AugAssign*>(s);
      expr(a->target);
      return expr(a->value);
    }
    case StmtKind::AnnAssign: {
      auto* a = static_cast<const AnnAssign*>(s);
      expr(a->target);
      expr(a->annotation);
      return expr(a->value);
    }
    case StmtKind::For: {
      auto* f = static_cast<const For*>(s);
      expr(f->target);
      expr(f->iter);
      body(f->body);
      // The loop's else body follows its main body.
      return body(f->orelse);
    }
    case StmtKind::While: {
      auto* w = static_cast<const While*>(s);
      expr(w->test);
      body(w->body);
      return body(w->orelse);
    }
    case StmtKind::If: {
      auto* i = static_cast<const If*>(s);
      expr(i->test);
      body(i->body);
      // Each elif or else clause is listed as its own node, which lists its test and body.
      for (const ElifElseClause& c : i->elif_else_clauses) node({NodeKind::ElifElseClause, &c});
      return;
    }
    case StmtKind::With: {
      auto* w = static_cast<const With*>(s);
      for (const WithItem& item : w->items) node({NodeKind::WithItem, &item});
      return body(w->body);
    }
    case StmtKind::Match: {
      auto* m = static_cast<const Match*>(s);
      expr(m->subject);
      // The subject comes before the cases; each case lists its pattern, guard and body.
      for (const MatchCase& c : m->cases) node({NodeKind::MatchCase, &c});
      return;
    }
    case StmtKind::Raise: {
      auto* r = static_cast<const Raise*>(s);
      expr(r->exc);
      return expr(r->cause);
    }
    case StmtKind::Try: {
      auto* t = static_cast<const Try*>(s);
      body(t->body);
      // Handlers sit between the try body and the else and finally bodies, as in the source.
      for (const ExceptHandler* h : t->handlers) node({NodeKind::ExceptHandler, h});
      body(t->orelse);
      return body(t->finalbody);
    }
    case StmtKind::Assert: {
      auto* a = static_cast<const Assert*>(s);
      expr(a->test);
      return expr(a->msg);
    }
    case StmtKind::Import:
      // Each imported name is a leaf Alias node.
      for (const Alias& a : static_cast<const Import*>(s)->names) node({NodeKind::Alias, &a});
      return;
    case StmtKind::ImportFrom:
      for (const Alias& a : static_cast<const ImportFrom*>(s)->names) node({NodeKind::Alias, &a});
      return;
    case StmtKind::Expr: return expr(static_cast<const ExprStmt*>(s)->value);
    case StmtKind::Global:
    case StmtKind::Nonlocal:
    case StmtKind::Pass:
    case StmtKind::Break:
    case StmtKind::Continue:
    case StmtKind::IpyEscapeCommand:
      return;
  }
}

void ChildLister::pattern_children(const Pattern* p) {
  switch (p->kind) {
    case PatternKind::MatchValue: return expr(static_cast<const MatchValue*>(p)->value);
    case PatternKind::MatchSingleton: return;
    case PatternKind::MatchSequence: return patterns(static_cast<const MatchSequence*>(p)->patterns);
    case PatternKind::MatchMapping: {
      auto* m = static_cast<const MatchMapping*>(p);
      // Key i is paired with pattern i; a pattern is listed only when patterns has an entry at
      // that index.
      for (size_t i = 0; i < m->keys.size(); ++i) {
        expr(m->keys[i]);
        if (i < m->patterns.size()) pattern(m->patterns[i]);
      }
      return;
    }
    case PatternKind::MatchClass: {
      auto* c = static_cast<const MatchClass*>(p);
      expr(c->cls);
      // arguments is a member, so its address is never null and it is listed even when it holds
      // nothing.
      return node({NodeKind::PatternArguments, &c->arguments});
    }
    case PatternKind::MatchStar: return;
    case PatternKind::MatchAs: return pattern(static_cast<const MatchAs*>(p)->pattern);
    case PatternKind::MatchOr: return patterns(static_cast<const MatchOr*>(p)->patterns);
  }
}

}  // namespace

void children_in_source_order(NodeRef node, std::vector<NodeRef>& out) {
  // An empty reference lists nothing; otherwise children are appended after whatever out already
  // holds.
  if (!node) return;
  ChildLister lister(out);
  lister.children(node);
}

// Iterative, so that no tree (however deep a rewriter made it) can exhaust the stack:
// `pending` holds the children not yet visited of every open node, each open node's run
// above its parent's.
void walk_source_order(NodeRef root, const SourceOrderVisitor& visitor) {
  if (!root) return;
  struct Frame {
    NodeRef node;
    size_t begin;  // its children in `pending`: [begin, end of pending) while on top
    // next is the index in pending of the next child to open.
    size_t next;
  };
  std::vector<NodeRef> pending;
  std::vector<Frame> stack;
  // enter decides whether children are listed, and every node is traversed when there is no enter
  // callback. A node that is not traversed still gets a frame, so leave is called for it too.
  auto open = [&](NodeRef n) {
    WalkAction action = visitor.enter != nullptr ? visitor.enter(visitor.context, n) : WalkAction::Traverse;
    size_t begin = pending.size();
    if (action == WalkAction::Traverse) children_in_source_order(n, pending);
    stack.push_back(Frame{n, begin, begin});
  };
  open(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    // For root R with children A and B: open(R) puts A and B at pending 0 and 1; A opens and its
    // children are appended from 2; when they are used up, pending shrinks back to 2 and A is
    // left; R's next is then 1, so B opens.
    if (top.next < pending.size()) {
      NodeRef child = pending[top.next++];
      // open may grow stack and move its frames, so top is not used after it; continue reads the
      // new back frame.
      open(child);
      continue;
    }
    NodeRef done = top.node;
    // Drops this node's run, so pending again ends where the parent's run ends.
    pending.resize(top.begin);
    stack.pop_back();
    // leave comes after all of a node's children, giving post-order.
    if (visitor.leave != nullptr) visitor.leave(visitor.context, done);
  }
}

// The root counts as depth 1 and an empty root gives 0. The search is depth-first with an explicit
// stack; children are pushed in source order and popped from the back, so the last child is
// explored first.
uint32_t tree_depth(NodeRef root, NodeRef* deepest) {
  if (!root) return 0;
  struct Item {
    NodeRef node;
    uint32_t depth;
  };
  std::vector<Item> todo{{root, 1}};
  std::vector<NodeRef> children;
  uint32_t max_depth = 0;
  while (!todo.empty()) {
    Item item = todo.back();
    todo.pop_back();
    // Because the test is strict, deepest is the first node reached at the greatest depth in this
    // visiting order; it is left unchanged when the root is empty.
    if (item.depth > max_depth) {
      max_depth = item.depth;
      if (deepest != nullptr) *deepest = item.node;
    }
    children.clear();
    children_in_source_order(item.node, children);
    for (NodeRef c : children) todo.push_back({c, item.depth + 1});
  }
  return max_depth;
}

}  // namespace nuvra::python_parser
