// Regions a user keeps as written: own-line "fmt: off" to "fmt: on" (or the end of the
// suite), and a line of simple statements ending in "fmt: skip". The suite hands such
// statements here; the writers consume them from its statement sequence and return the
// last one they handled.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/comments/map.h"
#include "fexo_python_formatter/statement/statement.h"
#include "python_parser/ast.h"
#include "util/result.h"

namespace nuvra::fexo_python {

// The statements of a suite, shared with the writers that consume some of them.
struct StatementSequence {
  std::span<python_parser::Stmt* const> statements;
  size_t next = 0;  // the first statement not yet handled

  const python_parser::Stmt* peek() const { return next < statements.size() ? statements[next] : nullptr; }
  const python_parser::Stmt* take() { return next < statements.size() ? statements[next++] : nullptr; }
};

// One stretch of comments as the scanner sees it.
struct SuppressionRun {
  enum class Kind : uint8_t { Starts, Resumes, AllSuppressed, AllFormatted };
  Kind kind = Kind::AllFormatted;
  // Starts: formatted comments before the off comment. Resumes: suppressed comments before
  // the on comment. AllSuppressed, AllFormatted: the comments.
  CommentSpan comments;
  const SourceComment* off = nullptr;  // Starts: the off comment; Resumes: a further one, if any
  const SourceComment* on = nullptr;   // Resumes
  CommentSpan formatted;               // Resumes: the comments after the on comment
};

struct SuppressionScanner {
  CommentSpan comments;  // still to scan, in source order
  std::string_view source;
  bool in_region = false;

  std::optional<SuppressionRun> next();
};

using StatementResult = Result<const python_parser::Stmt*, fexo_formatter::LayoutError>;

// A skipped line: the statements from `first` that end within range, as written.
StatementResult format_verbatim_statements(const python_parser::Stmt* first, StatementSequence& sequence, ByteRange range,
                                           fexo_formatter::Formatter& f);
// stmt has an own-line off comment among its leading (or trailing) comments.
StatementResult format_suppressed_statements_leading(const python_parser::Stmt* stmt, SuiteChildKind child,
                                                     StatementSequence& sequence, fexo_formatter::Formatter& f);
StatementResult format_suppressed_statements_trailing(const python_parser::Stmt* stmt, SuiteChildKind child,
                                                      StatementSequence& sequence, fexo_formatter::Formatter& f);

// The source range line by line, each line losing up to `indentation` leading blanks.
fexo_formatter::FormatResult write_verbatim_statement_range(ByteRange range, uint32_t indentation, fexo_formatter::Formatter& f);
// Spaces and tabs between the start of the statement's line and the statement.
uint32_t statement_indentation(const python_parser::Stmt* stmt, std::string_view source);
// A ";" directly after end (blanks, continuations and line breaks between).
std::optional<ByteRange> find_trailing_semicolon(uint32_t end, std::string_view source);

// Own-line comments that open or close a region.
bool is_off_comment(const SourceComment& comment, std::string_view source);
bool is_on_comment(const SourceComment& comment, std::string_view source);

}  // namespace nuvra::fexo_python
