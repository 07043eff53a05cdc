// Clauses of compound statements: a header from its keyword to its colon, the comments
// after the colon, and an indented body (or "..." on the header line for stubs). Every
// compound statement writes its clauses through here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/comments/map.h"
#include "fexo_python_formatter/statement/statement.h"
#include "python_parser/ast.h"
#include "util/byte_range.h"
#include "util/result.h"

namespace nuvra::fexo_python {

// Numeric values are fixed.
enum class ClauseKind : uint8_t {
  TryElse = 0,
  ForElse = 1,
  WhileElse = 2,
  Class = 3,
  Function = 4,
  If = 5,
  ElifElse = 6,
  Try = 7,
  Except = 8,
  Finally = 9,
  Match = 10,
  Case = 11,
  For = 12,
  While = 13,
  With = 14,
};

// A clause that follows another body of the same statement: the own-line comments above
// its keyword and the last statement of the body before it.
struct AlternateBranch {
  CommentSpan leading_comments;
  const python_parser::Stmt* last_statement = nullptr;
};

struct Clause {
  ClauseKind kind = ClauseKind::If;
  NodeRef node;  // the statement, elif/else clause, handler or case
  std::optional<AlternateBranch> alternate;
  fexo_formatter::FormatFn header;  // from the keyword (included) to the colon (excluded)
  CommentSpan colon_comments;
  std::span<python_parser::Stmt* const> body;
  SuiteKind suite_kind = SuiteKind::Last;
};

fexo_formatter::FormatResult format_clause_with_body(const Clause& clause, fexo_formatter::Formatter& f);
// The header alone (the body is not looked at).
fexo_formatter::FormatResult format_clause_header(const Clause& clause, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_alternate_branch_comments(const AlternateBranch& branch, fexo_formatter::Formatter& f);

Result<ByteRange, fexo_formatter::LayoutError> find_clause_keyword(ClauseKind kind, NodeRef node, std::string_view source);
// The keyword after offset, past trivia and at most one ";".
Result<ByteRange, fexo_formatter::LayoutError> find_keyword_after(uint32_t offset, std::string_view keyword,
                                                        std::string_view source);
// From the keyword's start to the colon's end.
Result<ByteRange, fexo_formatter::LayoutError> find_clause_header_range(ClauseKind kind, NodeRef node, std::string_view source);

// A clause kept on one line by a skip comment on its last statement, copied as written.
fexo_formatter::FormatResult write_verbatim_clause(const Clause& clause, const python_parser::Stmt* last, fexo_formatter::Formatter& f);
// A header whose colon carries a skip comment, copied as written.
fexo_formatter::FormatResult write_verbatim_clause_header(ClauseKind kind, NodeRef node, fexo_formatter::Formatter& f);

// "else", or "elif" and the test.
fexo_formatter::FormatResult format_elif_else_header(const python_parser::ElifElseClause* clause, fexo_formatter::Formatter& f);
// " if guard" of a case header; nothing without a guard.
fexo_formatter::FormatResult format_case_guard(NodeRef case_node, const python_parser::Expr* guard, fexo_formatter::Formatter& f);

// An end-of-line `fmt: skip` or `fmt: off` comment: the clause header it ends stays as
// written.
bool is_skip_comment(const SourceComment& c, std::string_view source);
// A body of exactly "..." with no comments on its own lines.
bool is_stub_body(std::span<python_parser::Stmt* const> body, const CommentMap& map);

}  // namespace nuvra::fexo_python

namespace nuvra::fexo_python {

// The compound statements' own tokens (their leading and trailing comments stay with
// format_statement).
fexo_formatter::FormatResult format_if_statement(const python_parser::If* stmt, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_while_statement(const python_parser::While* stmt, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_for_statement(const python_parser::For* stmt, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_with_statement(const python_parser::With* stmt, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_raise_statement(const python_parser::Raise* stmt, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_try_statement(const python_parser::Try* stmt, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_match_statement(const python_parser::Match* stmt, fexo_formatter::Formatter& f);
// One case clause with its own comments; `last`: the statement's final clause.
fexo_formatter::FormatResult format_case_clause(const python_parser::MatchCase* clause, bool last, fexo_formatter::Formatter& f);
// "except" or "except*" and the exception type with its bound name.
fexo_formatter::FormatResult format_except_handler_header(const python_parser::ExceptHandler* handler, bool star, fexo_formatter::Formatter& f);

// How format_with_item writes one item. Values are fixed.
enum class WithItemMode : uint8_t {
  ParenthesizedContext = 0,  // the only item; its context expression has parentheses of its own
  SingleWithoutTarget = 1,
  Joined = 2,                // no statement parentheses (targets before 3.9)
  InParentheses = 3,         // parentheses the statement writes or may write
};

// "with" or "async with" and the items, up to the colon.
fexo_formatter::FormatResult format_with_items(const python_parser::With* stmt, CommentSpan open_parenthesis_comments,
                                     fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_with_item(const python_parser::WithItem* item, WithItemMode mode, bool single, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_with_item_list(const python_parser::With* stmt, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
