// Module, suite and statement writers.
#include "fexo_python_formatter/statement/statement.h"

#include "fexo_formatter/source_code.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/verbatim.h"
#include "fexo_python_trivia/whitespace.h"

namespace nuvra::fexo_python {
namespace {

using fexo::FormatElement;
using fexo::FormatResult;
using fexo::Formatter;
using fexo::LineKind;
using python::StmtKind;

FormatResult line(LineKind kind, Formatter& f) { return f.write_element(FormatElement::line(kind)); }

FormatResult write_source_offset(uint32_t offset, Formatter& f) {
  if (!context_of(f).options.source_map) return {};
  auto written = f.elements();
  if (!written.empty() && written.back().kind() == fexo::ElementKind::SourceOffset &&
      written.back().offset() == offset) {
    return {};
  }
  return f.write_element(FormatElement::source_offset(offset));
}

// The separation between two statements from the line breaks after the first (and its
// trailing comments) in the source.
FormatResult write_statement_separation(const python::Stmt* preceding, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  uint32_t end = preceding->range.end;
  CommentSpan trailing = ctx.comments->trailing(python::ref(preceding));
  if (!trailing.empty()) end = trailing.back().range.end;
  uint32_t n = lines_after(end, ctx.source);
  if (n <= 1) return line(LineKind::AlwaysBreak, f);
  NUVRA_TRY_VOID(line(LineKind::BlankLine, f));
  if (n >= 3 && ctx.nesting_level.kind == NestingKind::TopLevel && ctx.options.source_kind != PythonSourceKind::Stub) {
    return line(LineKind::BlankLine, f);
  }
  return {};
}

// The statement's own tokens. Later statement layouts hook in here by kind.
FormatResult format_statement_fields(const python::Stmt* stmt, Formatter& f) {
  switch (stmt->kind) {
    case StmtKind::Expr:
      return format_expression(python::as<python::ExprStmt>(stmt)->value, Parentheses::Preserve, f);
    case StmtKind::Pass:
      return f.write_element(FormatElement::static_text("pass"));
    case StmtKind::Break:
      return f.write_element(FormatElement::static_text("break"));
    case StmtKind::Continue:
      return f.write_element(FormatElement::static_text("continue"));
    default:
      return format_verbatim_node(python::ref(stmt), f);
  }
}

}  // namespace

FormatResult format_statement(const python::Stmt* stmt, Formatter& f) {
  NodeRef node = python::ref(stmt);
  NUVRA_TRY_VOID(format_leading_comments(node, f));
  NUVRA_TRY_VOID(write_source_offset(stmt->range.start, f));
  NUVRA_TRY_VOID(format_statement_fields(stmt, f));
  NUVRA_TRY_VOID(write_source_offset(stmt->range.end, f));
  return format_trailing_comments(node, f);
}

FormatResult format_suite(SuiteKind kind, std::span<python::Stmt* const> statements, Formatter& f) {
  if (statements.empty()) return {};
  ScopedContext scope(f);
  PythonFormatContext& ctx = scope.context();
  if (kind == SuiteKind::TopLevel) {
    ctx.nesting_level = NestingLevel{NestingKind::TopLevel, uint8_t(statements.size() == 1 ? 0 : 1), {}};
  } else {
    ctx.nesting_level = NestingLevel{NestingKind::CompoundStatement, 1, {}};
  }
  if (ctx.indent_level < UINT16_MAX) ++ctx.indent_level;
  NUVRA_TRY_VOID(format_statement(statements[0], f));
  for (size_t i = 1; i < statements.size(); ++i) {
    if (kind == SuiteKind::TopLevel && i + 1 == statements.size()) ctx.nesting_level.top_level_position = 0;
    NUVRA_TRY_VOID(write_statement_separation(statements[i - 1], f));
    NUVRA_TRY_VOID(format_statement(statements[i], f));
  }
  return {};
}

FormatResult format_module(const python::Module* module, Formatter& f) {
  NodeRef node{python::NodeKind::Module, module};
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
    if (comments.leading.empty() && comments.dangling.empty() && lines_after(module->range.start, ctx.source) != 0) {
      NUVRA_TRY_VOID(line(LineKind::BlankLine, f));
    }
  }
  NUVRA_TRY_VOID(write_source_offset(module->range.end, f));
  return format_trailing_comments(comments.trailing, f);
}

FormatResult format_expression_root(const python::ExpressionRoot* root, Formatter& f) {
  NodeRef node{python::NodeKind::ExpressionRoot, root};
  NUVRA_TRY_VOID(format_leading_comments(node, f));
  NUVRA_TRY_VOID(format_expression(root->body, Parentheses::Preserve, f));
  NUVRA_TRY_VOID(format_dangling_comments(node, f));
  return format_trailing_comments(node, f);
}

}  // namespace nuvra::fexo_python
