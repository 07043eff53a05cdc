// match statements: the header, then each case clause as an indented block of its own,
// with the comments and empty lines that stood above it.
#include "fexo_formatter/builders.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_formatter/pattern/pattern.h"
#include "fexo_python_formatter/statement/clause.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using python_parser::NodeKind;

}  // namespace

// Writes one case: its leading comments, then the clause with the case header, body and colon
// comments, then its trailing comments. last marks the final case's suite as Last.
FormatResult format_case_clause(const python_parser::MatchCase* clause, bool last, Formatter& f) {
  NodeRef node{NodeKind::MatchCase, clause};
  LeadingDanglingTrailing comments = comments_of(f).leading_dangling_trailing(node);
  NUVRA_TRY_VOID(format_leading_comments(comments.leading, f));
  NUVRA_TRY_VOID(write_source_offset(clause->range.start, f));
  auto header = [&](Formatter& out) -> FormatResult {
    NUVRA_TRY_VOID(write_static("case", out));
    NUVRA_TRY_VOID(space(out));
    NUVRA_TRY_VOID(format_pattern(clause->pattern, node, out));
    return format_case_guard(node, clause->guard, out);
  };
  Clause c{ClauseKind::Case, node, std::nullopt, header, comments.dangling, clause->body,
           last ? SuiteKind::Last : SuiteKind::Other};
  NUVRA_TRY_VOID(format_clause_with_body(c, f));
  NUVRA_TRY_VOID(write_source_offset(clause->range.end, f));
  return format_trailing_comments(comments.trailing, f);
}

FormatResult format_match_statement(const python_parser::Match* stmt, Formatter& f) {
  NodeRef node = python_parser::ref(stmt);
  auto header = [&](Formatter& out) -> FormatResult {
    NUVRA_TRY_VOID(write_static("match", out));
    NUVRA_TRY_VOID(space(out));
    return format_with_optional_parentheses(node, stmt->subject, ParenthesizeMode::BestFitWhenBreaking, out);
  };
  // The cases are no body of the header's own: they are written below as blocks.
  Clause match{ClauseKind::Match, node, std::nullopt, header, comments_of(f).dangling(node), {}, SuiteKind::Last};
  // Only the header and its colon comments are written here, since the Clause body is empty.
  NUVRA_TRY_VOID(format_clause_header(match, f));
  // With no cases, only the header is written.
  if (stmt->cases.empty()) return {};
  ScopedContext scope(f);
  // The cases are formatted as a compound statement one level deep.
  scope.context().nesting_level = NestingLevel{NestingKind::CompoundStatement, 1, fexo_formatter::GroupId{}};
  const size_t count = stmt->cases.size();
  for (size_t i = 0; i < count; ++i) {
    const python_parser::MatchCase* clause = &stmt->cases[i];
    // last is true only for the final case, so only its suite is Last.
    const bool last = i + 1 == count;
    auto block = [&](Formatter& out) -> FormatResult {
      // For each case after the first, its leading comments go through
      // format_alternate_branch_comments with the previous case's last statement, or null if that
      // body is empty. format_case_clause then writes them as leading comments.
      if (i > 0) {
        std::span<python_parser::Stmt* const> previous = stmt->cases[i - 1].body;
        CommentSpan leading = comments_of(out).leading(NodeRef{NodeKind::MatchCase, clause});
        NUVRA_TRY_VOID(format_alternate_branch_comments(
            AlternateBranch{leading, previous.empty() ? nullptr : previous.back()}, out));
      }
      return format_case_clause(clause, last, out);
    };
    // Each case is written as its own indented block in Block mode.
    NUVRA_TRY_VOID(fexo_formatter::write_block_indent(f, block, fexo_formatter::BlockIndentMode::Block));
  }
  return {};
}

}  // namespace nuvra::fexo_python
