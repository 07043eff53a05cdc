// Statement dispatch: the frame every statement shares (comments, source-map markers) and
// the writer of each kind's own tokens.
#include "fexo_python_formatter/statement/statement.h"

#include "fexo_formatter/source_code.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/statement/clause.h"
#include "fexo_python_formatter/statement/stmt_assign.h"
#include "fexo_python_formatter/statement/stmt_def.h"
#include "fexo_python_formatter/verbatim.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;
using python_parser::StmtKind;

// The statement's own tokens. Later statement layouts hook in here by kind.
FormatResult format_statement_fields(const python_parser::Stmt* stmt, Formatter& f) {
  // Each case casts the node to its concrete type and writes only that statement's own tokens. The
  // comments and source-map markers around them come from format_statement, so a new layout added
  // here needs none of its own.
  switch (stmt->kind) {
    case StmtKind::Expr:
      return format_expression_statement(python_parser::as<python_parser::ExprStmt>(stmt), f);
    case StmtKind::Assert:
      return format_assert_statement(python_parser::as<python_parser::Assert>(stmt), f);
    case StmtKind::Import:
      return format_import(python_parser::as<python_parser::Import>(stmt), f);
    case StmtKind::ImportFrom:
      return format_import_from(python_parser::as<python_parser::ImportFrom>(stmt), f);
    case StmtKind::Global:
      // Global and nonlocal have the same shape, so one writer serves both and only the keyword
      // text differs.
      return format_name_list_statement("global", python_parser::as<python_parser::Global>(stmt)->names, python_parser::ref(stmt), f);
    case StmtKind::Nonlocal:
      return format_name_list_statement("nonlocal", python_parser::as<python_parser::Nonlocal>(stmt)->names, python_parser::ref(stmt), f);
    case StmtKind::If:
      return format_if_statement(python_parser::as<python_parser::If>(stmt), f);
    case StmtKind::While:
      return format_while_statement(python_parser::as<python_parser::While>(stmt), f);
    case StmtKind::For:
      return format_for_statement(python_parser::as<python_parser::For>(stmt), f);
    case StmtKind::Raise:
      return format_raise_statement(python_parser::as<python_parser::Raise>(stmt), f);
    case StmtKind::Try:
      return format_try_statement(python_parser::as<python_parser::Try>(stmt), f);
    case StmtKind::With:
      return format_with_statement(python_parser::as<python_parser::With>(stmt), f);
    case StmtKind::Assign:
      return format_assignment(python_parser::as<python_parser::Assign>(stmt), f);
    case StmtKind::AugAssign:
      return format_augmented_assignment(python_parser::as<python_parser::AugAssign>(stmt), f);
    case StmtKind::AnnAssign:
      return format_annotated_assignment(python_parser::as<python_parser::AnnAssign>(stmt), f);
    case StmtKind::TypeAlias:
      return format_type_alias(python_parser::as<python_parser::TypeAlias>(stmt), f);
    case StmtKind::Return:
      return format_return_statement(python_parser::as<python_parser::Return>(stmt), f);
    case StmtKind::Delete:
      return format_delete_statement(python_parser::as<python_parser::Delete>(stmt), f);
    case StmtKind::Match:
      return format_match_statement(python_parser::as<python_parser::Match>(stmt), f);
    case StmtKind::Pass:
      return write_static("pass", f);
    case StmtKind::Break:
      return write_static("break", f);
    case StmtKind::Continue:
      return write_static("continue", f);
    case StmtKind::FunctionDef:
      return format_function_definition(python_parser::as<python_parser::FunctionDef>(stmt), f);
    case StmtKind::ClassDef:
      return format_class_definition(python_parser::as<python_parser::ClassDef>(stmt), f);
    // The escape command is copied as one slice of the source from the statement's start to its
    // end. Its display width is measured with the configured indent width, so the printer can tell
    // whether the line still fits.
    case StmtKind::IpyEscapeCommand: {
      const PythonFormatContext& ctx = context_of(f);
      fexo_formatter::SourceCodeSlice slice =
          fexo_formatter::source_code_slice(fexo_formatter::SourceCode{ctx.source}, stmt->range.start, stmt->range.end);
      std::string_view text = fexo_formatter::source_slice_text(slice, fexo_formatter::SourceCode{ctx.source});
      return f.write_element(
          FormatElement::source_code_slice(slice, fexo_formatter::measure_text_width(text, ctx.options.indent_width)));
    }
    // Any kind without a case here, or any kind added later, is copied as the source has it.
    default:
      return format_verbatim_node(python_parser::ref(stmt), f);
  }
}

}  // namespace

FormatResult write_source_offset(uint32_t offset, Formatter& f) {
  // Without a source map no marker is written, and the call still succeeds.
  if (!context_of(f).options.source_map) return {};
  // Adjacent identical markers are collapsed. For example, an if statement ending at offset 120
  // whose last body statement also ends at 120 writes its end marker right after the inner one's,
  // and that second marker is skipped. Anything written in between, such as a trailing comment,
  // keeps both.
  auto written = f.elements();
  if (!written.empty() && written.back().kind() == fexo_formatter::ElementKind::SourceOffset &&
      written.back().offset() == offset) {
    return {};
  }
  return f.write_element(FormatElement::source_offset(offset));
}

FormatResult format_statement(const python_parser::Stmt* stmt, Formatter& f) {
  // The order matters. The markers sit inside the comments, so the recorded offsets map to the
  // statement's own tokens and not to the comments around it.
  NodeRef node = python_parser::ref(stmt);
  NUVRA_TRY_VOID(format_leading_comments(node, f));
  NUVRA_TRY_VOID(write_source_offset(stmt->range.start, f));
  NUVRA_TRY_VOID(format_statement_fields(stmt, f));
  NUVRA_TRY_VOID(write_source_offset(stmt->range.end, f));
  return format_trailing_comments(node, f);
}

}  // namespace nuvra::fexo_python
