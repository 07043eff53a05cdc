// Module and suite layout: the docstring of a suite, the empty lines between statements,
// the final line break of a module.
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/statement/clause.h"
#include "fexo_python_formatter/statement/statement.h"
#include "fexo_python_formatter/string/literal.h"
#include "fexo_python_formatter/suppressed.h"
#include "fexo_python_trivia/whitespace.h"
#include "util/internal_error.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;
using fexo_formatter::LineKind;
using python_parser::NodeKind;
using python_parser::StmtKind;

FormatResult line(LineKind kind, Formatter& f) { return f.write_element(FormatElement::line(kind)); }
// Writes count blank-line elements one after another, returning at the first failing write; a
// count of zero or less writes nothing.
FormatResult empty_lines(int count, Formatter& f) {
  for (int i = 0; i < count; ++i) NUVRA_TRY_VOID(line(LineKind::BlankLine, f));
  return {};
}

// Writes one line element of the given kind and passes on its result.
bool is_definition(const python_parser::Stmt* s) { return s->kind == StmtKind::FunctionDef || s->kind == StmtKind::ClassDef; }
bool is_import(const python_parser::Stmt* s) { return s->kind == StmtKind::Import || s->kind == StmtKind::ImportFrom; }
// Statements with a body of their own. After one of them, write_separation counts the source's
// lines before the next statement (its leading comments included) rather than after this one's
// end, since the end lies deep in the nested body.
bool is_compound(const python_parser::Stmt* s) {
  switch (s->kind) {
    case StmtKind::FunctionDef: case StmtKind::ClassDef: case StmtKind::For: case StmtKind::While:
    case StmtKind::If: case StmtKind::With: case StmtKind::Match: case StmtKind::Try:
      return true;
    default:
      return false;
  }
}

// True when any comment in the span stands on its own line; an empty span gives false.
bool has_own_line(CommentSpan comments) {
  for (const SourceComment& c : comments) {
    if (c.is_own_line()) return true;
  }
  return false;
}

// The body of a function or class definition; any other statement gives an empty span.
std::span<python_parser::Stmt* const> body_of(const python_parser::Stmt* s) {
  if (const auto* d = python_parser::as<python_parser::FunctionDef>(s)) return d->body;
  if (const auto* d = python_parser::as<python_parser::ClassDef>(s)) return d->body;
  return {};
}
// Only definitions can carry decorators; every other statement gives false.
bool has_decorators(const python_parser::Stmt* s) {
  if (const auto* d = python_parser::as<python_parser::FunctionDef>(s)) return !d->decorator_list.empty();
  if (const auto* d = python_parser::as<python_parser::ClassDef>(s)) return !d->decorator_list.empty();
  return false;
}

// An empty body gives a NodeRef with a null node, which ends the chain walks below since they stop
// on a null node.
NodeRef last_of(std::span<python_parser::Stmt* const> body) { return body.empty() ? NodeRef{} : python_parser::ref(body.back()); }

// The first definition ending s, stopping at the first node with an own-line trailing
// comment: that comment then ends s instead, also when it trails the definition itself
// (the definition wrote its own empty lines before it).
const python_parser::Stmt* ending_definition(const python_parser::Stmt* s, const CommentMap& map) {
  // The walk starts at s itself, so a definition s is returned unless its own trailing comments
  // hold an own-line one; for `if a:` whose body ends in `def g(): ...` it passes the If and
  // returns g.
  for (NodeRef n = python_parser::ref(s); n.node != nullptr; n = last_child_in_chain(n)) {
    if (has_own_line(map.trailing(n))) return nullptr;
    if (n.kind == NodeKind::FunctionDef || n.kind == NodeKind::ClassDef) return static_cast<const python_parser::Stmt*>(n.node);
  }
  return nullptr;
}

// Some class definition below s in its last-statement chain, before the first node with an
// own-line trailing comment. A class carrying one still counts: it wrote an empty line
// before its comment, which the next run would count as the source's.
bool chain_holds_class(const python_parser::Stmt* s, const CommentMap& map) {
  // Unlike ending_definition, s itself never counts as the class, but its own own-line trailing
  // comment still stops the search.
  NodeRef n = python_parser::ref(s);
  if (has_own_line(map.trailing(n))) return false;
  for (n = last_child_in_chain(n); n.node != nullptr; n = last_child_in_chain(n)) {
    if (n.kind == NodeKind::ClassDef) return true;
    if (has_own_line(map.trailing(n))) return false;
  }
  return false;
}

// Where s ends once its trailing comments are included: the end of the last one, or the
// statement's own end when it has none.
uint32_t end_with_trailing(const python_parser::Stmt* s, const CommentMap& map) {
  CommentSpan trailing = map.trailing(python_parser::ref(s));
  return trailing.empty() ? s->range.end : trailing.back().range.end;
}
// Where s starts once its leading comments are included: the start of the first one, or the
// statement's own start.
uint32_t start_with_leading(const python_parser::Stmt* s, const CommentMap& map) {
  CommentSpan leading = map.leading(python_parser::ref(s));
  return leading.empty() ? s->range.start : leading.front().range.start;
}

// Separation where a definition follows p, or ends p. Outside stub sources this is two empty lines
// at top level and one when nested. In stub sources it is at most one empty line, and a plain
// break is used between consecutive stub functions, or between undecorated stub classes, when no
// comments stand between them.
FormatResult write_definition_separation(const python_parser::Stmt* p, const python_parser::Stmt* next, bool top_level,
                                         Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  const CommentMap& map = *ctx.comments;
  const bool p_stub = is_stub_body(body_of(p), map);
  const bool p_class = p->kind == StmtKind::ClassDef;
  const bool f_function = next->kind == StmtKind::FunctionDef;
  const bool f_class = next->kind == StmtKind::ClassDef;
  CommentSpan p_trailing = map.trailing(python_parser::ref(p));
  if (ctx.options.source_kind != PythonSourceKind::Stub) {
    // Consecutive functions, the first with a stub body, with at most one line break after it in
    // the source and no own-line comment trailing it.
    if (f_function && p->kind == StmtKind::FunctionDef && p_stub &&
        lines_after_end_of_line_trivia(p->range.end, ctx.source) <= 1 && !has_own_line(p_trailing)) {
      // The stub clause already ended its line, and a break at the start of a line prints
      // nothing; a statement written as the source had it still gets its break.
      return line(LineKind::AlwaysBreak, f);
    }
    return empty_lines(top_level ? 2 : 1, f);
  }
  // In a stub source, comments on either side always separate. Otherwise only a stub class
  // followed by an undecorated stub class, or a stub function followed by a function, may stay
  // together.
  const bool separated = !p_trailing.empty() || !map.leading(python_parser::ref(next)).empty() ||
                         !((p_class && p_stub && f_class && is_stub_body(body_of(next), map) && !has_decorators(next)) ||
                           (p->kind == StmtKind::FunctionDef && p_stub && f_function));
  // Class spacing asks for an empty line whatever the source held: below a decorated stub class or
  // one followed by a function, below a class without own-line trailing comments, or below a
  // statement whose chain ends in a class.
  bool class_spacing;
  if (p_class && p_stub) {
    class_spacing = has_decorators(p) || f_function ||
                    (f_class && (!is_stub_body(body_of(next), map) || has_decorators(next)));
  } else if (p_class) {
    class_spacing = !has_own_line(p_trailing);
  } else {
    class_spacing = chain_holds_class(p, map);
  }
  // At top level in a stub source, `def f(): ...` followed by `def g(): ...` gives separated false
  // and, with f's body holding no class, class_spacing false, so only a break is written. When
  // nested, separation also needs two or more source line breaks after p.
  bool empty_line = top_level ? separated || class_spacing
                              : (separated && lines_after_end_of_line_trivia(p->range.end, ctx.source) >= 2) ||
                                    class_spacing;
  return line(empty_line ? LineKind::BlankLine : LineKind::AlwaysBreak, f);
}

// The empty lines between two statements of a suite.
FormatResult write_separation(const python_parser::Stmt* p, const python_parser::Stmt* next, bool top_level, bool docstring,
                              Formatter& f) {
  // The cases are tried in order, so a definition involved on either side wins over the import and
  // compound rules below.
  const PythonFormatContext& ctx = context_of(f);
  const CommentMap& map = *ctx.comments;
  const bool stub = ctx.options.source_kind == PythonSourceKind::Stub;
  if (is_definition(next) || ending_definition(p, map) != nullptr) {
    return write_definition_separation(p, next, top_level, f);
  }
  // A run of imports without leading comments between them falls through and keeps the source's
  // spacing; the end of the run gets an empty line.
  if (is_import(p) && (!is_import(next) || !map.leading(python_parser::ref(next)).empty())) {
    if (!top_level) return empty_lines(1, f);
    // Counted after p's trailing comments. Three or more line breaks give two empty lines outside
    // stub sources; any fewer give one. When nested, one is always written, even if the source had
    // none.
    uint32_t n = lines_after(end_with_trailing(p, map), ctx.source);
    return empty_lines(n >= 3 && !stub ? 2 : 1, f);
  }
  if (is_compound(p)) {
    uint32_t n = lines_before(start_with_leading(next, map), ctx.source);
    if (n <= 1) return line(LineKind::AlwaysBreak, f);
    return empty_lines(n >= 3 && top_level && !stub ? 2 : 1, f);
  }
  // A module or class docstring is always followed by exactly one empty line, whatever the source
  // held.
  if (docstring) return empty_lines(1, f);
  // General case: one line break or fewer keeps the statements on adjacent lines. Otherwise one
  // empty line, or two at top level outside stub sources when the source had three or more.
  uint32_t n = lines_after(end_with_trailing(p, map), ctx.source);
  if (n <= 1) return line(LineKind::AlwaysBreak, f);
  return empty_lines(n >= 3 && top_level && !stub ? 2 : 1, f);
}

// After the last statement of a body followed by another clause: an empty line below a
// definition that ends the body, where the layout asks for one.
FormatResult write_end_of_body(const python_parser::Stmt* last, Formatter& f) {
  // Called only for SuiteKind::Other suites, after their last statement.
  const PythonFormatContext& ctx = context_of(f);
  const CommentMap& map = *ctx.comments;
  // No definition ends the body, or an own-line comment cuts the chain first, so nothing is
  // written.
  const python_parser::Stmt* d = ending_definition(last, map);
  if (d == nullptr) return {};
  uint32_t end = d->range.end;
  // The chain down to d has no own-line trailing comment, so any one found here lies inside d. The
  // measured end then moves to that comment's end.
  for (NodeRef n = python_parser::ref(last); n.node != nullptr; n = last_child_in_chain(n)) {
    CommentSpan trailing = map.trailing(n);
    if (has_own_line(trailing)) {
      end = trailing.back().range.end;
      break;
    }
  }
  // When the source already has more than one line break after that end, nothing is written here.
  if (lines_after_end_of_line_trivia(end, ctx.source) > 1) return {};
  // Otherwise an empty line is written only in preview mode, or below a class in a stub source.
  if (ctx.options.preview ||
      (d->kind == StmtKind::ClassDef && ctx.options.source_kind == PythonSourceKind::Stub)) {
    return empty_lines(1, f);
  }
  return {};
}

// True when any comment in the span passes is_off_comment for this source.
bool has_off_comment(CommentSpan comments, std::string_view source) {
  for (const SourceComment& c : comments) {
    if (is_off_comment(c, source)) return true;
  }
  return false;
}

// What a suppressed-region writer handled: the last statement it wrote, and whether it
// was a skipped line (which may still be a docstring).
struct Suppressed {
  // The last statement the writer consumed; it becomes the preceding statement when the next
  // separation is chosen.
  const python_parser::Stmt* last = nullptr;
  // Set only for a skip-comment range; format_suite then classifies that statement again as a
  // possible docstring.
  bool skipped_line = false;
};

// The statement (and those a writer consumes after it) through the suppressed-region
// writers when a suppression comment asks for it; nothing when it is formatted normally.
Result<std::optional<Suppressed>, fexo_formatter::LayoutError> format_if_suppressed(const python_parser::Stmt* stmt,
                                                                         SuiteChildKind child,
                                                                         StatementSequence& sequence, Formatter& f) {
  // The three writers are tried in order: a skip-comment range, then an off comment leading the
  // statement, then an off comment trailing it. Each writer may consume later statements by
  // advancing sequence.
  const PythonFormatContext& ctx = context_of(f);
  const CommentMap& map = *ctx.comments;
  // Only the statements not yet taken from the sequence are offered to the skip-range search.
  std::span<python_parser::Stmt* const> following = sequence.statements.subspan(sequence.next);
  if (std::optional<ByteRange> range = find_skip_comment_range(stmt, following, map, ctx.source)) {
    NUVRA_TRY(const python_parser::Stmt* last, format_verbatim_statements(stmt, sequence, *range, f));
    return std::optional<Suppressed>(Suppressed{last, true});
  }
  if (has_off_comment(map.leading(python_parser::ref(stmt)), ctx.source)) {
    NUVRA_TRY(const python_parser::Stmt* last, format_suppressed_statements_leading(stmt, child, sequence, f));
    return std::optional<Suppressed>(Suppressed{last, false});
  }
  if (has_off_comment(map.trailing(python_parser::ref(stmt)), ctx.source)) {
    NUVRA_TRY(const python_parser::Stmt* last, format_suppressed_statements_trailing(stmt, child, sequence, f));
    return std::optional<Suppressed>(Suppressed{last, false});
  }
  // An empty optional tells the caller to format the statement normally.
  return std::optional<Suppressed>();
}

}  // namespace

// One step down the last-statement chain, into the clause that ends last. For and while go to else
// when present. If goes to its last elif/else clause. Try prefers finally, then else, then the
// last handler, then the body. Match and try yield a case or handler node, which the next step
// descends into; other kinds and empty bodies end the chain.
NodeRef last_child_in_chain(NodeRef node) {
  const python_parser::Node* n = node.node;
  switch (node.kind) {
    case NodeKind::FunctionDef: return last_of(static_cast<const python_parser::FunctionDef*>(n)->body);
    case NodeKind::ClassDef: return last_of(static_cast<const python_parser::ClassDef*>(n)->body);
    case NodeKind::With: return last_of(static_cast<const python_parser::With*>(n)->body);
    case NodeKind::For: {
      const auto* s = static_cast<const python_parser::For*>(n);
      return last_of(s->orelse.empty() ? s->body : s->orelse);
    }
    case NodeKind::While: {
      const auto* s = static_cast<const python_parser::While*>(n);
      return last_of(s->orelse.empty() ? s->body : s->orelse);
    }
    case NodeKind::If: {
      const auto* s = static_cast<const python_parser::If*>(n);
      return last_of(s->elif_else_clauses.empty() ? s->body : s->elif_else_clauses.back().body);
    }
    case NodeKind::Match: {
      const auto* s = static_cast<const python_parser::Match*>(n);
      if (s->cases.empty()) return {};
      return NodeRef{NodeKind::MatchCase, &s->cases.back()};
    }
    case NodeKind::MatchCase: return last_of(static_cast<const python_parser::MatchCase*>(n)->body);
    case NodeKind::Try: {
      const auto* s = static_cast<const python_parser::Try*>(n);
      if (!s->finalbody.empty()) return last_of(s->finalbody);
      if (!s->orelse.empty()) return last_of(s->orelse);
      if (!s->handlers.empty()) return NodeRef{NodeKind::ExceptHandler, s->handlers.back()};
      return last_of(s->body);
    }
    case NodeKind::ExceptHandler: return last_of(static_cast<const python_parser::ExceptHandler*>(n)->body);
    default: return {};
  }
}

// Chooses between an ordinary statement and a docstring of the given suite kind.
SuiteChildKind classify_suite_child(const python_parser::Stmt* stmt, SuiteKind kind, PythonSourceKind source_kind,
                                    const CommentMap& comments) {
  // At top level, notebook sources never have a module docstring.
  if (kind == SuiteKind::TopLevel && source_kind == PythonSourceKind::Notebook) return SuiteChildKind::Ordinary;
  const auto* e = python_parser::as<python_parser::ExprStmt>(stmt);
  if (e == nullptr) return SuiteChildKind::Ordinary;
  const auto* s = python_parser::as<python_parser::StringExpr>(e->value);
  if (s == nullptr) return SuiteChildKind::Ordinary;
  // An implicitly concatenated string with a comment on any part stays an ordinary statement.
  if (s->parts.size() > 1) {
    for (const python_parser::StringLiteral* part : s->parts) {
      if (comments.has(python_parser::ref(part))) return SuiteChildKind::Ordinary;
    }
  }
  // The suite kind is converted by value into the child kind.
  return static_cast<SuiteChildKind>(kind);
}

// Writes a docstring with its comments; source offsets are written on both sides of the string.
FormatResult format_docstring_statement(const python_parser::Stmt* stmt, SuiteKind kind, Formatter& f) {
  const auto* e = python_parser::as<python_parser::ExprStmt>(stmt);
  ensure(e != nullptr && e->value->kind == python_parser::ExprKind::StringLiteral, "docstring statement without a string");
  const CommentMap& map = comments_of(f);
  LeadingDanglingTrailing comments = map.leading_dangling_trailing(python_parser::ref(stmt));
  NUVRA_TRY_VOID(format_leading_comments(comments.leading, f));
  NUVRA_TRY_VOID(write_source_offset(stmt->range.start, f));
  NUVRA_TRY_VOID(format_string_literal_expression(python_parser::as<python_parser::StringExpr>(e->value),
                                                  StringLiteralKind::Docstring, f));
  NUVRA_TRY_VOID(write_source_offset(stmt->range.end, f));
  CommentSpan trailing = comments.trailing;
  // Example: `"""Doc."""  # a` followed on the next line by `# b` gives own = 1. "# a" stays on
  // the docstring's line, one empty line is written, then "# b".
  if (kind == SuiteKind::Class) {
    // A comment directly below a class docstring moves one line down; the end-of-line
    // comments before it stay on the docstring's line, so they are written first.
    size_t own = 0;
    while (own < trailing.size() && !trailing[own].is_own_line()) ++own;
    // Only when the first own-line comment stands at most one line break below; one already
    // further down keeps its place.
    if (own < trailing.size() && lines_before(trailing[own].range.start, context_of(f).source) <= 1) {
      NUVRA_TRY_VOID(format_trailing_comments(trailing.first(own), f));
      NUVRA_TRY_VOID(empty_lines(1, f));
      trailing = trailing.subspan(own);
    }
  }
  return format_trailing_comments(trailing, f);
}

// An empty suite writes nothing. Context changes are made through scope.
FormatResult format_suite(SuiteKind kind, std::span<python_parser::Stmt* const> statements, Formatter& f) {
  if (statements.empty()) return {};
  ScopedContext scope(f);
  PythonFormatContext& ctx = scope.context();
  const bool top_level = kind == SuiteKind::TopLevel;
  if (top_level) {
    // Top-level position is 1 while further statements follow, and 0 for a single-statement
    // module. The loop below sets it to 0 when the last statement is taken.
    ctx.nesting_level = NestingLevel{NestingKind::TopLevel, uint8_t(statements.size() == 1 ? 0 : 1), {}};
  } else {
    ctx.nesting_level = NestingLevel{NestingKind::CompoundStatement, 1, {}};
  }
  // The indent level stops at UINT16_MAX instead of wrapping to zero.
  if (ctx.indent_level < UINT16_MAX) ++ctx.indent_level;
  const CommentMap& map = *ctx.comments;
  const python_parser::Stmt* first = statements[0];
  SuiteChildKind child = SuiteChildKind::Ordinary;
  // Docstrings are recognized only in top-level, function and class suites; other and last suites
  // only check for an opening definition.
  if (kind == SuiteKind::Other || kind == SuiteKind::Last) {
    // A definition opening the body of an if, loop, with, try or match gets an empty line.
    if (is_definition(first) && ctx.options.source_kind != PythonSourceKind::Stub && map.leading(python_parser::ref(first)).empty()) {
      NUVRA_TRY_VOID(empty_lines(1, f));
    }
  } else {
    child = classify_suite_child(first, kind, ctx.options.source_kind, map);
  }
  // The sequence starts at index 1, because the first statement is handled before the loop.
  StatementSequence sequence{statements, 1};
  const python_parser::Stmt* preceding = first;
  bool docstring = false;
  std::optional<Suppressed> suppressed;
  NUVRA_TRY(suppressed, format_if_suppressed(first, child, sequence, f));
  if (suppressed) {
    preceding = suppressed->last;
    // A skipped line may still be a module or class docstring, and then the next separation is the
    // docstring's single empty line.
    if (suppressed->skipped_line && (kind == SuiteKind::TopLevel || kind == SuiteKind::Class)) {
      docstring = classify_suite_child(preceding, kind, ctx.options.source_kind, map) != SuiteChildKind::Ordinary;
    }
  } else {
    // A function body whose first statement is not a docstring keeps one empty line above it when
    // the source had two or more line breaks before it, leading comments included.
    if (kind == SuiteKind::Function && child == SuiteChildKind::Ordinary &&
        lines_before(start_with_leading(first, map), ctx.source) >= 2) {
      NUVRA_TRY_VOID(empty_lines(1, f));
    }
    if (child == SuiteChildKind::Ordinary) {
      NUVRA_TRY_VOID(format_statement(first, f));
    } else {
      NUVRA_TRY_VOID(format_docstring_statement(first, kind, f));
    }
    // A function docstring is not flagged, so the statement after it gets ordinary separation.
    docstring = child != SuiteChildKind::Ordinary && (kind == SuiteKind::TopLevel || kind == SuiteKind::Class);
  }
  while (const python_parser::Stmt* next = sequence.take()) {
    if (top_level && sequence.next == statements.size()) ctx.nesting_level.top_level_position = 0;
    NUVRA_TRY_VOID(write_separation(preceding, next, top_level, docstring, f));
    // Statements after the first are never treated as docstrings.
    NUVRA_TRY(suppressed, format_if_suppressed(next, SuiteChildKind::Ordinary, sequence, f));
    if (suppressed) {
      preceding = suppressed->last;
    } else {
      NUVRA_TRY_VOID(format_statement(next, f));
      preceding = next;
    }
    docstring = false;
  }
  // Only SuiteKind::Other suites get the empty line below an ending definition.
  if (kind == SuiteKind::Other) NUVRA_TRY_VOID(write_end_of_body(statements.back(), f));
  return {};
}

// A non-empty module ends with one forced line break after its suite.
FormatResult format_module(const python_parser::Module* module, Formatter& f) {
  NodeRef node{NodeKind::Module, module};
  const PythonFormatContext& ctx = context_of(f);
  LeadingDanglingTrailing comments = ctx.comments->leading_dangling_trailing(node);
  NUVRA_TRY_VOID(format_leading_comments(comments.leading, f));
  NUVRA_TRY_VOID(write_source_offset(module->range.start, f));
  if (!module->body.empty()) {
    NUVRA_TRY_VOID(format_suite(SuiteKind::TopLevel, module->body, f));
    NUVRA_TRY_VOID(line(LineKind::AlwaysBreak, f));
  } else {
    // A module of comments only: they arrive as its dangling comments.
    NUVRA_TRY_VOID(format_leading_comments(comments.dangling, f));
    // With no comments at all, a blank line is written when lines_after reports any line break
    // after the module start.
    if (comments.leading.empty() && comments.dangling.empty() && lines_after(module->range.start, ctx.source) != 0) {
      NUVRA_TRY_VOID(line(LineKind::BlankLine, f));
    }
  }
  NUVRA_TRY_VOID(write_source_offset(module->range.end, f));
  return format_trailing_comments(comments.trailing, f);
}

// Writes a standalone expression between the root node's leading comments and its dangling and
// trailing ones; the expression's own parentheses are preserved.
FormatResult format_expression_root(const python_parser::ExpressionRoot* root, Formatter& f) {
  NodeRef node{NodeKind::ExpressionRoot, root};
  NUVRA_TRY_VOID(format_leading_comments(node, f));
  NUVRA_TRY_VOID(format_expression(root->body, Parentheses::Preserve, f));
  NUVRA_TRY_VOID(format_dangling_comments(node, f));
  return format_trailing_comments(node, f);
}

}  // namespace nuvra::fexo_python
