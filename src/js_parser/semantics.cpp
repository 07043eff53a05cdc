// Scope analysis in two steps: a walk over the tree creates scopes, declares every binding
// where the language puts it (var and top-level functions hoist to the function, let,
// const, class and block functions stay in their block) and records each identifier
// reference with the scope it occurs in; then each reference is looked up along its scope
// chain. Declaring everything first makes hoisted and later declarations visible to
// earlier uses, which is the resolution a reader expects (the temporal dead zone is a
// run-time matter and does not change which binding a name means).
#include <algorithm>
#include <functional>
#include <unordered_map>

#include "js_parser/js_parser.h"

namespace nuvra::js_parser {
namespace {

// What one scope knows about one name.
namespace binding_bits {
// Bits for one name in one scope add up in a single Binding. declare_lexical_in counts any nonzero
// set as a clash. declare_var is stopped only by Lexical or PatternCatch, plus Lexical in the var
// scope itself. So var may share a name with a parameter, a simple catch parameter or an earlier
// var.
constexpr uint8_t Lexical = 1;        // let, const, class, import, block function
constexpr uint8_t VarHere = 2;        // var or hoisted function declared in this var scope
// Set on each block scope a var passes on its way up. This leaves a bits-only entry there, so a
// later `let` of the same name in that block still counts as a clash.
constexpr uint8_t VarThrough = 4;     // a var of an inner block hoisted through this scope
constexpr uint8_t Parameter = 8;
constexpr uint8_t SimpleCatch = 16;   // catch (e)
constexpr uint8_t PatternCatch = 32;  // catch ({ e })
constexpr uint8_t Implicit = 64;      // the made-on-use `arguments`
constexpr uint8_t OwnName = 128;      // function or class expression name
}  // namespace binding_bits

// Key of bindings_: the same name in two scopes gives two entries, and equality needs both fields
// to match.
struct ScopeName {
  uint32_t scope;
  std::string_view name;
  bool operator==(const ScopeName&) const = default;
};

struct ScopeNameHash {
  size_t operator()(const ScopeName& k) const {
    // Multiplying the scope index by a large odd constant spreads neighbouring scope numbers
    // across the word. Without it, `x` in scope 3 and `x` in scope 4 would land on close hash
    // values.
    return std::hash<std::string_view>()(k.name) ^ (static_cast<size_t>(k.scope) * 0x9E3779B97F4A7C15ull);
  }
};

// symbol stays NO_INDEX for entries that only carry VarThrough, made by declare_var's operator[].
// lookup skips such entries, so a var seen through a block still resolves in its var scope.
struct Binding {
  uint32_t symbol = NO_INDEX;
  uint8_t bits = 0;
};

struct ExportName {
  std::string_view name;
  ByteRange range;
};

class Analyzer {
 public:
  // Both per-identifier tables are indexed by Node::id and start as NO_INDEX. Identifiers never
  // declared or referenced keep that value.
  Analyzer(const ParsedProgram& parsed, Semantics& out) : parsed_(parsed), out_(out) {
    out_.reference_of_identifier.assign(parsed.identifier_count, NO_INDEX);
    out_.symbol_of_identifier.assign(parsed.identifier_count, NO_INDEX);
    // Every reference and declaration is an identifier node, so the count bounds them.
    out_.references.reserve(parsed.identifier_count);
    out_.symbols.reserve(parsed.identifier_count / 2 + 16);
    bindings_.reserve(parsed.identifier_count / 2 + 16);
  }

  // Order matters: the module scope is created first, so it gets index 0, which check_exports
  // relies on. Every declaration is made before resolve runs, so a use before a hoisted or later
  // declaration still finds it. The final stable sort orders errors by start offset, and errors
  // with the same start keep the order they were found in.
  void run() {
    const Node* program = parsed_.program;
    current_ = new_scope(ScopeKind::Module, program);
    for (const Node* s : program->list) visit_statement(s);
    resolve();
    check_exports();
    std::stable_sort(out_.errors.begin(), out_.errors.end(),
                     [](const SyntaxError& a, const SyntaxError& b) { return a.range.start < b.range.start; });
  }

 private:
  const ParsedProgram& parsed_;
  Semantics& out_;
  uint32_t current_ = NO_INDEX;
  std::unordered_map<ScopeName, Binding, ScopeNameHash> bindings_;
  // Per scope: one bit per declared name (by hash), so a lookup walking a deep scope chain
  // touches the hash table only where the name may be declared.
  std::vector<uint64_t> name_filter_;
  // Every exported name, including `default`, kept for the duplicate check.
  std::vector<ExportName> exported_;
  // Indices into out_.references for the locals of `export { x }`. They can only be checked after
  // resolve.
  std::vector<uint32_t> export_references_;

  // The parent is whatever scope is current. The first call sees current_ == NO_INDEX, so the
  // module scope has no parent, and that is what ends every lookup walk.
  uint32_t new_scope(ScopeKind kind, const Node* node) {
    out_.scopes.push_back({kind, current_, node});
    name_filter_.push_back(0);
    return static_cast<uint32_t>(out_.scopes.size() - 1);
  }

  // Runs `body` inside a new scope and returns to the current one afterwards.
  template <class F>
  void in_scope(ScopeKind kind, const Node* node, F&& body) {
    // current_ is restored even when body declared nothing, so sibling statements go back to the
    // outer scope.
    uint32_t saved = current_;
    current_ = new_scope(kind, node);
    body();
    current_ = saved;
  }

  // FunctionBody counts as a var scope. In a function with non-simple parameters, `var` therefore
  // stops at the body scope and does not reach the parameter scope.
  bool is_var_scope(uint32_t scope) const {
    switch (out_.scopes[scope].kind) {
      case ScopeKind::Module:
      case ScopeKind::Function:
      case ScopeKind::Arrow:
      case ScopeKind::FunctionBody:
      case ScopeKind::StaticBlock: return true;
      default: return false;
    }
  }

  // Errors are only collected; the walk goes on, so one program can report several of them.
  void error(ErrorCode code, ByteRange range) { out_.errors.push_back({code, range}); }

  // Picks one of 64 bits from the low six bits of the name's hash. Different names may share a
  // bit, which costs only an extra hash lookup. A declared name is never missed, because
  // new_symbol sets the bit for every symbol.
  static uint64_t name_bit(std::string_view name) {
    return uint64_t{1} << (std::hash<std::string_view>()(name) & 63);
  }

  // A null id stands for the implicit `arguments`, which has no node of its own.
  uint32_t new_symbol(const Node* id, SymbolKind kind, uint32_t scope) {
    std::string_view name = id ? id->text : std::string_view("arguments");
    out_.symbols.push_back({name, kind, scope, id, {}});
    name_filter_[scope] |= name_bit(name);
    return static_cast<uint32_t>(out_.symbols.size() - 1);
  }

  // The bounds check skips identifiers whose id lies outside the table sized from
  // identifier_count.
  void bind_identifier(const Node* id, uint32_t symbol) {
    if (id->id < out_.symbol_of_identifier.size()) out_.symbol_of_identifier[id->id] = symbol;
  }

  void declare_lexical(const Node* id, SymbolKind kind) { declare_lexical_in(current_, id, kind, binding_bits::Lexical); }

  // operator[] creates the entry, so any earlier bits for this name in this scope, VarThrough
  // included, make a clash. Example: `function f(a = 1) { let a; }` puts `let a` in the
  // FunctionBody scope, where nothing is declared yet. The parent lookup finds the Parameter bit
  // and reports Redeclaration.
  void declare_lexical_in(uint32_t scope, const Node* id, SymbolKind kind, uint8_t bits) {
    Binding& b = bindings_[{scope, id->text}];
    bool clash = b.bits != 0;
    // A body with non-simple parameters is a scope of its own, but its lexical names may
    // still not repeat a parameter.
    if (!clash && out_.scopes[scope].kind == ScopeKind::FunctionBody && (bits & binding_bits::Lexical)) {
      auto it = bindings_.find({out_.scopes[scope].parent, id->text});
      clash = it != bindings_.end() && (it->second.bits & binding_bits::Parameter);
    }
    // If the clashing entry already has a symbol, the new identifier is bound to that symbol and
    // no second one is made. If the entry held only VarThrough bits, as in `{ var x; let x; }`,
    // the error is reported and a new symbol is still created.
    if (clash) {
      error(ErrorCode::Redeclaration, id->range);
      if (b.symbol != NO_INDEX) {
        bind_identifier(id, b.symbol);
        return;
      }
    }
    b.symbol = new_symbol(id, kind, scope);
    b.bits |= bits;
    bind_identifier(id, b.symbol);
  }

  // var declarations and functions at the top of a function body: hoisted to the nearest
  // var scope, clashing with lexical names of every scope on the way.
  void declare_var(const Node* id, SymbolKind kind) {
    // Walks outward from the current scope to the nearest var scope, checking each block on the
    // way. `catch (e) { var e; }` passes, because SimpleCatch is not checked here. `catch ({ e })
    // { var e; }` stops on PatternCatch.
    uint32_t scope = current_;
    for (;;) {
      if (is_var_scope(scope)) break;
      Binding& b = bindings_[{scope, id->text}];
      if (b.bits & (binding_bits::Lexical | binding_bits::PatternCatch)) {
        error(ErrorCode::Redeclaration, id->range);
        if (b.symbol != NO_INDEX) bind_identifier(id, b.symbol);
        return;
      }
      b.bits |= binding_bits::VarThrough;
      scope = out_.scopes[scope].parent;
    }
    Binding& b = bindings_[{scope, id->text}];
    // In the var scope only a lexical name clashes. A parameter or an earlier var of the same name
    // is reused through b.symbol.
    if (b.bits & binding_bits::Lexical) {
      error(ErrorCode::Redeclaration, id->range);
      if (b.symbol != NO_INDEX) bind_identifier(id, b.symbol);
      return;
    }
    // Repeated declarations share one symbol. `var f; function f() {}` turns the Var symbol into a
    // Function. The opposite order leaves it a Function.
    if (b.symbol == NO_INDEX) b.symbol = new_symbol(id, kind, scope);
    else if (kind == SymbolKind::Function && out_.symbols[b.symbol].kind == SymbolKind::Var)
      out_.symbols[b.symbol].kind = SymbolKind::Function;
    b.bits |= binding_bits::VarHere;
    bind_identifier(id, b.symbol);
  }

  // Parameters go to the current Function or Arrow scope through declare_lexical_in. Any second
  // parameter with the same name therefore reports Redeclaration.
  void declare(const Node* id, SymbolKind kind) {
    switch (kind) {
      case SymbolKind::Var: declare_var(id, kind); break;
      case SymbolKind::Parameter: declare_lexical_in(current_, id, kind, binding_bits::Parameter); break;
      default: declare_lexical(id, kind); break;
    }
  }

  // Only IdentifierReference nodes make references. Each records current_ as the scope where its
  // lookup will later start.
  void add_reference(const Node* id, uint8_t flags) {
    if (id->kind != NodeKind::IdentifierReference) return;
    uint32_t index = static_cast<uint32_t>(out_.references.size());
    out_.references.push_back({id, NO_INDEX, current_, flags});
    if (id->id < out_.reference_of_identifier.size()) out_.reference_of_identifier[id->id] = index;
  }

  // --- bindings -----------------------------------------------------------------------

  // Declares the names a binding pattern binds; default values and computed keys inside
  // it are ordinary expressions of the current scope.
  void visit_binding(const Node* n, SymbolKind kind) {
    // Kinds other than patterns and binding identifiers, such as an invalid node, are walked as
    // plain expressions. This way their references are still recorded.
    if (!n) return;
    switch (n->kind) {
      case NodeKind::BindingIdentifier: declare(n, kind); break;
      case NodeKind::AssignmentPattern:
        visit_binding(n->target(), kind);
        visit_expression(n->default_value());
        break;
      case NodeKind::RestElement: visit_binding(n->target(), kind); break;
      case NodeKind::ArrayPattern:
        for (const Node* item : n->list) visit_binding(item, kind);
        break;
      case NodeKind::ObjectPattern:
        for (const Node* item : n->list) {
          if (item->kind == NodeKind::Property) {
            if (item->has(node_flags::Computed)) visit_expression(item->key());
            visit_binding(item->value(), kind);
          } else {
            visit_binding(item, kind);
          }
        }
        break;
      default: visit_expression(n); break;
    }
  }

  // Assignment targets: identifiers are written, member objects read.
  void visit_target(const Node* n, uint8_t flags) {
    // flags applies only at this level. Every element nested in a pattern is a pure write,
    // whatever the outer operator was. Parentheses pass flags through unchanged.
    if (!n) return;
    switch (n->kind) {
      case NodeKind::IdentifierReference: add_reference(n, flags); break;
      case NodeKind::ParenthesizedExpression: visit_target(n->expression(), flags); break;
      case NodeKind::AssignmentPattern:
        visit_target(n->target(), reference_flags::Write);
        visit_expression(n->default_value());
        break;
      case NodeKind::RestElement: visit_target(n->target(), reference_flags::Write); break;
      case NodeKind::ArrayPattern:
        for (const Node* item : n->list) visit_target(item, reference_flags::Write);
        break;
      case NodeKind::ObjectPattern:
        for (const Node* item : n->list) {
          if (item->kind == NodeKind::Property) {
            if (item->has(node_flags::Computed)) visit_expression(item->key());
            visit_target(item->value(), reference_flags::Write);
          } else {
            visit_target(item, reference_flags::Write);
          }
        }
        break;
      case NodeKind::VariableDeclaration: visit_statement(n); break;
      default: visit_expression(n); break;
    }
  }

  // --- functions and classes ----------------------------------------------------------

  void visit_function(const Node* fn) {
    // Scopes stack as follows: an optional FunctionName scope, then the Function or Arrow scope
    // with the parameters, then a FunctionBody scope only when the parameters are not simple.
    // Parameter defaults are visited in the parameter scope, so they see the parameters and not
    // the body's lexical names. A concise arrow body is a single expression.
    auto body = [&] {
      in_scope(fn->kind == NodeKind::ArrowFunction ? ScopeKind::Arrow : ScopeKind::Function, fn, [&] {
        for (const Node* param : fn->list) visit_binding(param, SymbolKind::Parameter);
        const Node* b = fn->body();
        if (!b) return;
        if (b->kind != NodeKind::FunctionBody) {
          visit_expression(b);
        } else if (fn->has(node_flags::SimpleParameters)) {
          for (const Node* s : b->list) visit_statement(s);
        } else {
          in_scope(ScopeKind::FunctionBody, b, [&] {
            for (const Node* s : b->list) visit_statement(s);
          });
        }
      });
    };
    // The expression's own name sits in a scope of its own. A parameter or `var` of the same name
    // inside the function therefore shadows it and does not clash with it.
    if (fn->kind == NodeKind::FunctionExpression && fn->binding()) {
      in_scope(ScopeKind::FunctionName, fn, [&] {
        declare_lexical_in(current_, fn->binding(), SymbolKind::FunctionName, binding_bits::OwnName);
        body();
      });
    } else {
      body();
    }
  }

  // The class name and the superclass expression share the Class scope, so `class C extends f(C)
  // {}` resolves C to the class itself. Non-computed keys are names, not references. Method and
  // field values are walked as expressions inside the Class scope. Each static block gets its own
  // var scope.
  void visit_class(const Node* cls) {
    in_scope(ScopeKind::Class, cls, [&] {
      if (cls->kind == NodeKind::ClassExpression && cls->binding())
        declare_lexical_in(current_, cls->binding(), SymbolKind::ClassName, binding_bits::OwnName);
      visit_expression(cls->superclass());
      for (const Node* m : cls->list) {
        switch (m->kind) {
          case NodeKind::MethodDefinition:
          case NodeKind::PropertyDefinition:
            if (m->has(node_flags::Computed)) visit_expression(m->key());
            visit_expression(m->value());
            break;
          case NodeKind::StaticBlock:
            in_scope(ScopeKind::StaticBlock, m, [&] {
              for (const Node* s : m->list) visit_statement(s);
            });
            break;
          default: break;
        }
      }
    });
  }

  // --- statements ---------------------------------------------------------------------

  void visit_declaration(const Node* decl) {
    // The node's op field holds the DeclarationKind. Any kind other than Var or Let is declared as
    // Const.
    auto kind = static_cast<DeclarationKind>(decl->op);
    SymbolKind sk = kind == DeclarationKind::Var   ? SymbolKind::Var
                    : kind == DeclarationKind::Let ? SymbolKind::Let
                                                   : SymbolKind::Const;
    for (const Node* d : decl->list) {
      visit_binding(d->target(), sk);
      visit_expression(d->init());
    }
  }

  // True only for let/const-style declarations. These are the ones that need a For scope of their
  // own.
  bool is_lexical_declaration(const Node* n) const {
    return n && n->kind == NodeKind::VariableDeclaration && static_cast<DeclarationKind>(n->op) != DeclarationKind::Var;
  }

  // Function declarations hoist only when they sit directly in a function-like scope. At module
  // top level and in blocks they are lexical. A module-level `var g; function g() {}` therefore
  // reports Redeclaration.
  void visit_function_declaration(const Node* fn) {
    if (fn->binding()) {
      ScopeKind k = out_.scopes[current_].kind;
      bool hoisted = k == ScopeKind::Function || k == ScopeKind::Arrow || k == ScopeKind::FunctionBody ||
                     k == ScopeKind::StaticBlock;
      if (hoisted) declare_var(fn->binding(), SymbolKind::Function);
      else declare_lexical(fn->binding(), SymbolKind::Function);
    }
    visit_function(fn);
  }

  void visit_statement(const Node* n) {
    if (!n) return;
    switch (n->kind) {
      case NodeKind::VariableDeclaration: visit_declaration(n); break;
      case NodeKind::FunctionDeclaration: visit_function_declaration(n); break;
      case NodeKind::ClassDeclaration:
        if (n->binding()) declare_lexical(n->binding(), SymbolKind::Class);
        visit_class(n);
        break;
      case NodeKind::BlockStatement:
        in_scope(ScopeKind::Block, n, [&] {
          for (const Node* s : n->list) visit_statement(s);
        });
        break;
      // A let/const head gets a For scope, so `for (let i;;)` keeps i out of the enclosing block.
      // A var head or an expression head is visited in the current scope.
      case NodeKind::ForStatement:
        if (is_lexical_declaration(n->init())) {
          in_scope(ScopeKind::For, n, [&] { visit_for_parts(n); });
        } else {
          visit_for_parts(n);
        }
        break;
      case NodeKind::ForInStatement:
      case NodeKind::ForOfStatement:
        if (is_lexical_declaration(n->left())) {
          in_scope(ScopeKind::For, n, [&] { visit_for_in_parts(n); });
        } else {
          visit_for_in_parts(n);
        }
        break;
      // The discriminant is outside the Switch scope. All cases share that one scope, so `let x`
      // in two cases clashes.
      case NodeKind::SwitchStatement:
        visit_expression(n->discriminant());
        in_scope(ScopeKind::Switch, n, [&] {
          for (const Node* c : n->list) {
            visit_expression(c->test());
            for (const Node* s : c->list) visit_statement(s);
          }
        });
        break;
      // The try block and the finalizer are ordinary statements. Only the handler opens a Catch
      // scope.
      case NodeKind::TryStatement:
        visit_statement(n->block());
        if (const Node* c = n->handler()) {
          in_scope(ScopeKind::Catch, c, [&] {
            if (const Node* param = c->binding()) {
              if (param->kind == NodeKind::BindingIdentifier) {
                declare_lexical_in(current_, param, SymbolKind::CatchParameter, binding_bits::SimpleCatch);
              } else {
                catch_pattern(param);
              }
            }
            // The catch block shares the parameter's scope, so `catch (e) { let e; }` clashes.
            if (const Node* block = c->body())
              for (const Node* s : block->list) visit_statement(s);
          });
        }
        visit_statement(n->finalizer());
        break;
      // Labels are not bindings; only the body is walked.
      case NodeKind::LabeledStatement: visit_statement(n->body()); break;
      case NodeKind::IfStatement:
        visit_expression(n->test());
        visit_statement(n->consequent());
        visit_statement(n->alternate());
        break;
      case NodeKind::WhileStatement:
        visit_expression(n->test());
        visit_statement(n->body());
        break;
      case NodeKind::DoWhileStatement:
        visit_statement(n->body());
        visit_expression(n->test());
        break;
      case NodeKind::ExpressionStatement:
      case NodeKind::ReturnStatement:
      case NodeKind::ThrowStatement: visit_expression(n->argument()); break;
      // Only specifiers whose local is a BindingIdentifier are declared, in the current (module)
      // scope.
      case NodeKind::ImportDeclaration:
        for (const Node* s : n->list)
          if (s->local() && s->local()->kind == NodeKind::BindingIdentifier) declare_lexical(s->local(), SymbolKind::Import);
        break;
      case NodeKind::ExportNamedDeclaration: visit_export_named(n); break;
      // The name `default` is recorded with the first six bytes of the statement as its range. A
      // named default function or class is also declared like a normal declaration.
      case NodeKind::ExportDefaultDeclaration: {
        exported_.push_back({"default", {n->range.start, n->range.start + 6}});
        const Node* d = n->declaration();
        if (d->kind == NodeKind::FunctionDeclaration) visit_function_declaration(d);
        else if (d->kind == NodeKind::ClassDeclaration) visit_statement(d);
        else visit_expression(d);
        break;
      }
      // Only `export * as name` adds a name. A plain `export *` exports nothing checkable here.
      case NodeKind::ExportAllDeclaration:
        if (const Node* name = n->exported()) exported_.push_back({name->text, name->range});
        break;
      default: break;  // empty, debugger, break, continue, invalid
    }
  }

  // All bound names are declared before the defaults are walked. A default such as `catch ({ a, b
  // = a })` is recorded in the Catch scope like any other reference.
  void catch_pattern(const Node* pattern) {
    // Declares a destructured catch parameter; var may not redeclare its names.
    std::vector<const Node*> names;
    collect_bound_names(pattern, names);
    for (const Node* id : names) declare_lexical_in(current_, id, SymbolKind::CatchParameter, binding_bits::PatternCatch);
    visit_pattern_expressions(pattern);
  }

  // Gathers only the declared identifiers of a pattern or declaration, without walking defaults or
  // computed keys. It serves destructured catch parameters and exported declarations.
  void collect_bound_names(const Node* n, std::vector<const Node*>& names) const {
    if (!n) return;
    switch (n->kind) {
      case NodeKind::BindingIdentifier: names.push_back(n); break;
      case NodeKind::AssignmentPattern:
      case NodeKind::RestElement: collect_bound_names(n->target(), names); break;
      case NodeKind::ArrayPattern:
        for (const Node* item : n->list) collect_bound_names(item, names);
        break;
      case NodeKind::ObjectPattern:
        for (const Node* item : n->list) collect_bound_names(item->kind == NodeKind::Property ? item->value() : item, names);
        break;
      case NodeKind::VariableDeclaration:
        for (const Node* d : n->list) collect_bound_names(d->target(), names);
        break;
      case NodeKind::FunctionDeclaration:
      case NodeKind::ClassDeclaration:
        if (n->binding()) names.push_back(n->binding());
        break;
      default: break;
    }
  }

  // The expression-only half of catch_pattern: defaults and computed keys, with no declarations.
  void visit_pattern_expressions(const Node* n) {
    if (!n) return;
    switch (n->kind) {
      case NodeKind::AssignmentPattern:
        visit_pattern_expressions(n->target());
        visit_expression(n->default_value());
        break;
      case NodeKind::RestElement: visit_pattern_expressions(n->target()); break;
      case NodeKind::ArrayPattern:
        for (const Node* item : n->list) visit_pattern_expressions(item);
        break;
      case NodeKind::ObjectPattern:
        for (const Node* item : n->list) {
          if (item->kind == NodeKind::Property) {
            if (item->has(node_flags::Computed)) visit_expression(item->key());
            visit_pattern_expressions(item->value());
          } else {
            visit_pattern_expressions(item);
          }
        }
        break;
      default: break;
    }
  }

  void visit_for_parts(const Node* n) {
    if (const Node* init = n->init()) {
      if (init->kind == NodeKind::VariableDeclaration) visit_declaration(init);
      else visit_expression(init);
    }
    visit_expression(n->test());
    visit_expression(n->update());
    visit_statement(n->body());
  }

  // A declaration on the left declares. Any other left side is an assignment target written on
  // each iteration. The right side is visited after the head, so with a For scope it sees the
  // loop's own let.
  void visit_for_in_parts(const Node* n) {
    if (n->left() && n->left()->kind == NodeKind::VariableDeclaration) visit_declaration(n->left());
    else visit_target(n->left(), reference_flags::Write);
    visit_expression(n->right());
    visit_statement(n->body());
  }

  // An exported declaration is both declared and recorded under each bound name. Specifier locals
  // are references only when there is no `from` source. With a source, they name another module's
  // exports.
  void visit_export_named(const Node* n) {
    if (const Node* declaration = n->declaration()) {
      std::vector<const Node*> names;
      collect_bound_names(declaration, names);
      for (const Node* id : names) exported_.push_back({id->text, id->range});
      visit_statement(declaration);
      return;
    }
    for (const Node* s : n->list) {
      if (const Node* name = s->exported()) exported_.push_back({name->text, name->range});
      if (!n->source() && s->local() && s->local()->kind == NodeKind::IdentifierReference) {
        // The index is taken before add_reference appends. This is valid because the kind check
        // above makes sure add_reference does push.
        export_references_.push_back(static_cast<uint32_t>(out_.references.size()));
        add_reference(s->local(), reference_flags::Read);
      }
    }
  }

  // --- expressions --------------------------------------------------------------------

  void visit_expression(const Node* n) {
    if (!n) return;
    switch (n->kind) {
      case NodeKind::IdentifierReference: add_reference(n, reference_flags::Read); return;
      case NodeKind::AssignmentExpression:
        // Plain `=` only writes. A compound operator such as `+=` reads the target first.
        visit_target(n->target(), n->oper() == Operator::Assign ? reference_flags::Write
                                                                : reference_flags::Read | reference_flags::Write);
        visit_expression(n->value());
        return;
      case NodeKind::UpdateExpression:
        visit_target(n->argument(), reference_flags::Read | reference_flags::Write);
        return;
      // A non-computed property is a name, not a reference, so only computed keys are walked.
      case NodeKind::MemberExpression:
        visit_expression(n->object());
        if (n->has(node_flags::Computed)) visit_expression(n->property());
        return;
      case NodeKind::Property:
        if (n->has(node_flags::Computed)) visit_expression(n->key());
        visit_expression(n->value());
        return;
      case NodeKind::FunctionExpression:
      case NodeKind::ArrowFunction: visit_function(n); return;
      case NodeKind::FunctionDeclaration: visit_function_declaration(n); return;
      case NodeKind::ClassExpression: visit_class(n); return;
      case NodeKind::ClassDeclaration: visit_statement(n); return;
      case NodeKind::ObjectPattern:
      case NodeKind::ArrayPattern:
      // A pattern met in expression position is treated as a destructuring assignment target.
      case NodeKind::AssignmentPattern: visit_target(n, reference_flags::Write); return;
      // These kinds hold names or text, not references to bindings.
      case NodeKind::MetaProperty:
      case NodeKind::PrivateName:
      case NodeKind::IdentifierName:
      case NodeKind::LabelIdentifier:
      case NodeKind::BindingIdentifier:
      case NodeKind::TemplateElement: return;
      default: break;
    }
    // Every other kind is walked generically through its four child slots and its list. Children
    // that are absent are null and return at once.
    visit_expression(n->a);
    visit_expression(n->b);
    visit_expression(n->c);
    visit_expression(n->d);
    for (const Node* item : n->list) visit_expression(item);
  }

  // --- resolution ---------------------------------------------------------------------

  uint32_t lookup(uint32_t scope, std::string_view name) {
    // Walks outward from the reference's scope and returns the first symbol found. The filter bit
    // skips the hash lookup in scopes that cannot hold the name. The first non-arrow Function
    // scope on the way without its own `arguments` makes one; arrows pass through to it.
    // new_symbol sets the filter bit for that symbol, so later references in the same function
    // reuse it.
    const uint64_t bit = name_bit(name);
    for (uint32_t s = scope; s != NO_INDEX; s = out_.scopes[s].parent) {
      if (name_filter_[s] & bit) {
        auto it = bindings_.find({s, name});
        if (it != bindings_.end() && it->second.symbol != NO_INDEX) return it->second.symbol;
      }
      if (out_.scopes[s].kind == ScopeKind::Function && name == "arguments") {
        // Non-arrow functions have an implicit `arguments`; made on first use.
        Binding& b = bindings_[{s, name}];
        b.symbol = new_symbol(nullptr, SymbolKind::Arguments, s);
        b.bits |= binding_bits::Implicit;
        return b.symbol;
      }
    }
    return NO_INDEX;
  }

  // References are resolved in the order they were recorded. Unresolved names are grouped one
  // entry per name, in order of first use, and each entry lists every reference index.
  // symbol_of_identifier is set here for references too, including NO_INDEX when nothing matched.
  void resolve() {
    std::unordered_map<std::string_view, uint32_t> unresolved_index;
    for (uint32_t i = 0; i < out_.references.size(); ++i) {
      Reference& r = out_.references[i];
      r.symbol = lookup(r.scope, r.identifier->text);
      if (r.identifier->id < out_.symbol_of_identifier.size()) out_.symbol_of_identifier[r.identifier->id] = r.symbol;
      if (r.symbol != NO_INDEX) {
        out_.symbols[r.symbol].references.push_back(i);
        continue;
      }
      auto [it, inserted] = unresolved_index.try_emplace(r.identifier->text, static_cast<uint32_t>(out_.unresolved.size()));
      if (inserted) out_.unresolved.push_back({r.identifier->text, {}});
      out_.unresolved[it->second].references.push_back(i);
    }
  }

  // A local export must resolve to a symbol of scope 0, the module scope. A global or unknown name
  // is an UndefinedExport. For duplicates, a stable sort puts equal names next to each other and
  // each adjacent equal pair reports at the greater of the two ranges. Three exports of `a`
  // therefore give two errors.
  void check_exports() {
    for (uint32_t ref : export_references_) {
      const Reference& r = out_.references[ref];
      if (r.symbol == NO_INDEX || out_.symbols[r.symbol].scope != 0)
        error(ErrorCode::UndefinedExport, r.identifier->range);
    }
    std::stable_sort(exported_.begin(), exported_.end(),
                     [](const ExportName& a, const ExportName& b) { return a.name < b.name; });
    for (size_t i = 1; i < exported_.size(); ++i)
      if (exported_[i].name == exported_[i - 1].name)
        error(ErrorCode::DuplicateExport, std::max(exported_[i].range, exported_[i - 1].range));
  }
};

}  // namespace

// Only IdentifierReference and BindingIdentifier nodes have an entry. Any other kind, or an id
// past the table, gives NO_INDEX.
uint32_t Semantics::symbol_of(const Node& identifier) const {
  switch (identifier.kind) {
    case NodeKind::IdentifierReference:
    case NodeKind::BindingIdentifier:
      return identifier.id < symbol_of_identifier.size() ? symbol_of_identifier[identifier.id] : NO_INDEX;
    default: return NO_INDEX;
  }
}

// Only references are looked up here. A BindingIdentifier gives NO_INDEX even though it has a
// symbol.
uint32_t Semantics::reference_of(const Node& identifier) const {
  if (identifier.kind != NodeKind::IdentifierReference) return NO_INDEX;
  return identifier.id < reference_of_identifier.size() ? reference_of_identifier[identifier.id] : NO_INDEX;
}

// When parsing produced no program node, the result is an empty Semantics with no scopes, symbols
// or errors.
Semantics build_javascript_semantics(const ParsedProgram& parsed) {
  Semantics out;
  if (!parsed.program) return out;
  Analyzer analyzer(parsed, out);
  analyzer.run();
  return out;
}

}  // namespace nuvra::js_parser
