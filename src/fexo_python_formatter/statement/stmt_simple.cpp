// The simple statements that need no layout beyond a few tokens: expression statements,
// assert, imports, global and nonlocal.
#include "fexo_formatter/builders.h"
#include "fexo_formatter/source_code.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_formatter/statement/statement.h"
#include "fexo_python_trivia/tokenizer.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::Condition;
using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;
using fexo_formatter::LayoutMode;
using fexo_formatter::LineKind;
using fexo_formatter::TagKind;

// Copies the source text in range as a slice element, with its width measured by
// measure_text_width using the configured indent_width.
FormatResult write_slice(ByteRange range, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  fexo_formatter::SourceCodeSlice slice = fexo_formatter::source_code_slice(fexo_formatter::SourceCode{ctx.source}, range.start, range.end);
  std::string_view text = fexo_formatter::source_slice_text(slice, fexo_formatter::SourceCode{ctx.source});
  return f.write_element(FormatElement::source_code_slice(slice, fexo_formatter::measure_text_width(text, ctx.options.indent_width)));
}

// Text that only shows when the enclosing group breaks.
FormatResult if_expanded(std::string_view literal, Formatter& f) {
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_conditional_content(Condition{{}, LayoutMode::Expanded})));
  NUVRA_TRY_VOID(write_static(literal, f));
  return f.write_element(FormatElement::end(TagKind::ConditionalContent));
}

// The operators whose chains read well split across lines without parentheses of their own
// in the source: such a statement gets optional parentheses that appear only when it breaks.
bool is_optionally_parenthesized_operator(const python_parser::Expr* value) {
  // Only a BinOp with Add, Sub, LShift, RShift, BitOr or BitXor qualifies. Mult, any other
  // operator and any non-binary expression return false.
  const auto* binary = python_parser::as<python_parser::BinOp>(value);
  if (binary == nullptr) return false;
  switch (binary->op) {
    case python_parser::Operator::Add: case python_parser::Operator::Sub: case python_parser::Operator::LShift:
    case python_parser::Operator::RShift: case python_parser::Operator::BitOr: case python_parser::Operator::BitXor:
      return true;
    default:
      return false;
  }
}

// Wraps an identifier as a NodeRef so the comment map can be asked for its comments.
NodeRef identifier_ref(const python_parser::Identifier* id) { return NodeRef{python_parser::NodeKind::Identifier, id}; }

bool has_own_line(CommentSpan comments) {
  for (const SourceComment& c : comments) {
    if (c.is_own_line()) return true;
  }
  return false;
}

// The names of a "from ... import", comma separated, with a trailing comma when the
// list breaks; a comma after the last name in the source makes it break.
FormatResult format_from_import_names(const python_parser::ImportFrom* stmt, Formatter& f) {
  // Names are joined by a comma and a SpaceOrBreak line, so they are separated by a space when
  // flat and by a line break when the group breaks.
  for (size_t i = 0; i < stmt->names.size(); ++i) {
    if (i > 0) {
      NUVRA_TRY_VOID(write_static(",", f));
      NUVRA_TRY_VOID(f.write_element(FormatElement::line(LineKind::SpaceOrBreak)));
    }
    NUVRA_TRY_VOID(format_import_alias(&stmt->names[i], f));
  }
  const PythonFormatContext& ctx = context_of(f);
  // The source's trailing comma is looked for only when trailing_comma_mode is 0. The comma counts
  // only if it lies within the statement's range, and then expand_enclosing forces the surrounding
  // group to break.
  if (!stmt->names.empty() && ctx.options.trailing_comma_mode == 0) {
    SimpleToken next = first_non_trivia_token(stmt->names.back().range.end, ctx.source);
    if (next.kind == TriviaTokenKind::Comma && next.range.end <= stmt->range.end) {
      NUVRA_TRY_VOID(f.write_element(FormatElement::expand_enclosing()));
    }
  }
  // The trailing comma is always emitted as conditional text, so it appears only in the expanded
  // layout.
  return if_expanded(",", f);
}

}  // namespace

FormatResult format_expression_statement(const python_parser::ExprStmt* stmt, Formatter& f) {
  // The listed operators get parentheses that can be added when the line breaks; every other
  // expression keeps its source parentheses through Preserve.
  if (is_optionally_parenthesized_operator(stmt->value)) {
    NUVRA_TRY_VOID(format_with_optional_parentheses(python_parser::ref(stmt), stmt->value, ParenthesizeMode::Optional, f));
  } else {
    NUVRA_TRY_VOID(format_expression(stmt->value, Parentheses::Preserve, f));
  }
  return write_notebook_semicolon(stmt->range.end, f);
}

FormatResult write_notebook_semicolon(uint32_t statement_end, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  // Only a notebook's top-level statement with top_level_position 0 keeps its semicolon;
  // everywhere else nothing is written.
  if (ctx.options.source_kind != PythonSourceKind::Notebook || ctx.nesting_level.kind != NestingKind::TopLevel ||
      ctx.nesting_level.top_level_position != 0) {
    return {};
  }
  TriviaTokenizer tokens = TriviaTokenizer::starting_at(statement_end, ctx.source);
  // Skips whitespace, line continuations and newlines after the statement, then lets the first
  // other token decide. A semicolon is written back, so "x ;" keeps its ";". Anything else, such
  // as a comment, ends the search with nothing written.
  for (SimpleToken t = tokens.next_token(); !t.is_none(); t = tokens.next_token()) {
    if (t.kind == TriviaTokenKind::Whitespace || t.kind == TriviaTokenKind::Continuation ||
        t.kind == TriviaTokenKind::Newline) {
      continue;
    }
    if (t.kind == TriviaTokenKind::Semi) return write_static(";", f);
    break;
  }
  return {};
}

FormatResult format_assert_statement(const python_parser::Assert* stmt, Formatter& f) {
  NUVRA_TRY_VOID(write_static("assert", f));
  NUVRA_TRY_VOID(space(f));
  const NodeRef parent = python_parser::ref(stmt);
  // The test uses BestFitWhenBreaking while the message uses WhenBreaking; the comma and message
  // are written only when a message exists.
  NUVRA_TRY_VOID(format_with_optional_parentheses(parent, stmt->test, ParenthesizeMode::BestFitWhenBreaking, f));
  if (stmt->msg == nullptr) return {};
  NUVRA_TRY_VOID(write_static(",", f));
  NUVRA_TRY_VOID(space(f));
  return format_with_optional_parentheses(parent, stmt->msg, ParenthesizeMode::WhenBreaking, f);
}

// Writes the alias's leading comments, the name, an optional "as" with its alias, then dangling
// and trailing comments. Comments inside the alias force line breaks because a comment runs to the
// end of its line.
FormatResult format_import_alias(const python_parser::Alias* alias, Formatter& f) {
  const CommentMap& map = comments_of(f);
  NodeRef node{python_parser::NodeKind::Alias, alias};
  LeadingDanglingTrailing own = map.leading_dangling_trailing(node);
  NUVRA_TRY_VOID(format_leading_comments(own.leading, f));
  NUVRA_TRY_VOID(format_identifier(alias->name.range, f));
  CommentSpan name_trailing = map.trailing(identifier_ref(&alias->name));
  // A comment after the name must end its line, so an AlwaysBreak follows it and any "as" starts
  // the next line; without such a comment, "as" gets a space.
  if (!name_trailing.empty()) {
    NUVRA_TRY_VOID(format_trailing_comments(name_trailing, f));
    NUVRA_TRY_VOID(f.write_element(FormatElement::line(LineKind::AlwaysBreak)));
  } else if (alias->asname != nullptr) {
    NUVRA_TRY_VOID(space(f));
  }
  if (alias->asname != nullptr) {
    NUVRA_TRY_VOID(write_static("as", f));
    CommentSpan as_leading = map.leading(identifier_ref(alias->asname));
    if (!as_leading.empty()) {
      // A comment between "as" and the name stays after "as".
      NUVRA_TRY_VOID(format_trailing_comments(as_leading, f));
      NUVRA_TRY_VOID(f.write_element(FormatElement::line(LineKind::AlwaysBreak)));
    } else {
      NUVRA_TRY_VOID(space(f));
    }
    // The alias name is copied from the source as it stands.
    NUVRA_TRY_VOID(write_slice(alias->asname->range, f));
  }
  if (!own.dangling.empty()) {
    NUVRA_TRY_VOID(format_trailing_comments(own.dangling, f));
    // After dangling comments, a break is needed only if one of them stands on its own line.
    if (has_own_line(own.dangling)) NUVRA_TRY_VOID(f.write_element(FormatElement::line(LineKind::AlwaysBreak)));
  }
  return format_trailing_comments(own.trailing, f);
}

FormatResult format_import(const python_parser::Import* stmt, Formatter& f) {
  if (stmt->is_lazy) {
    NUVRA_TRY_VOID(write_static("lazy", f));
    NUVRA_TRY_VOID(space(f));
  }
  NUVRA_TRY_VOID(write_static("import", f));
  NUVRA_TRY_VOID(space(f));
  // No group: an import stays on one line whatever its length.
  for (size_t i = 0; i < stmt->names.size(); ++i) {
    if (i > 0) {
      NUVRA_TRY_VOID(write_static(",", f));
      NUVRA_TRY_VOID(space(f));
    }
    NUVRA_TRY_VOID(format_import_alias(&stmt->names[i], f));
  }
  return {};
}

FormatResult format_import_from(const python_parser::ImportFrom* stmt, Formatter& f) {
  if (stmt->is_lazy) {
    NUVRA_TRY_VOID(write_static("lazy", f));
    NUVRA_TRY_VOID(space(f));
  }
  NUVRA_TRY_VOID(write_static("from", f));
  NUVRA_TRY_VOID(space(f));
  // Writes one dot per level for a relative import; a missing module leaves only the dots, as in
  // "from .. import x".
  for (uint32_t i = 0; i < stmt->level; ++i) NUVRA_TRY_VOID(write_static(".", f));
  if (stmt->module != nullptr) NUVRA_TRY_VOID(format_identifier(stmt->module->range, f));
  NUVRA_TRY_VOID(space(f));
  NUVRA_TRY_VOID(write_static("import", f));
  NUVRA_TRY_VOID(space(f));
  // A lone "*" name is written directly, with no group or parentheses.
  if (stmt->names.size() == 1 && stmt->names[0].name.id == "*") return write_static("*", f);
  auto names = [&](Formatter& out) { return format_from_import_names(stmt, out); };
  CommentSpan dangling = comments_of(f).dangling(python_parser::ref(stmt));
  // Dangling comments on the statement force the names into explicit parentheses through
  // format_in_parentheses.
  if (!dangling.empty()) return format_in_parentheses({"(", dangling, names, ")", false}, f);
  // Parentheses only when the names do not fit on the line.
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_group()));
  NUVRA_TRY_VOID(if_expanded("(", f));
  // The names sit in a soft block indent between parentheses that exist only in the expanded
  // layout.
  NUVRA_TRY_VOID(fexo_formatter::write_block_indent(f, names, fexo_formatter::BlockIndentMode::Soft));
  NUVRA_TRY_VOID(if_expanded(")", f));
  return f.write_element(FormatElement::end(TagKind::Group));
}

// With trailing comments on the statement, the names stay on one unbroken line. Otherwise they go
// in a group that, when expanded, breaks after the keyword and after each comma with a backslash
// continuation: "global \" then "a, \" then "b" on indented lines.
FormatResult format_name_list_statement(std::string_view keyword, std::span<const python_parser::Identifier> names,
                                        NodeRef stmt, Formatter& f) {
  NUVRA_TRY_VOID(write_static(keyword, f));
  NUVRA_TRY_VOID(space(f));
  if (!comments_of(f).trailing(stmt).empty()) {
    // Breaking the line would move the comment away from the statement.
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) {
        NUVRA_TRY_VOID(write_static(",", f));
        NUVRA_TRY_VOID(space(f));
      }
      NUVRA_TRY_VOID(write_slice(names[i].range, f));
    }
    return {};
  }
  auto list = [&](Formatter& out) -> FormatResult {
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) {
        NUVRA_TRY_VOID(write_static(",", out));
        NUVRA_TRY_VOID(space(out));
        // Each break after a comma is preceded by a conditional backslash, since a global or
        // nonlocal name list cannot be wrapped in parentheses.
        NUVRA_TRY_VOID(if_expanded("\\", out));
        NUVRA_TRY_VOID(out.write_element(FormatElement::line(LineKind::BreakOrNothing)));
      }
      NUVRA_TRY_VOID(write_slice(names[i].range, out));
    }
    return {};
  };
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_group()));
  // The first break comes right after the keyword, so the expanded form starts the names on the
  // next line.
  NUVRA_TRY_VOID(if_expanded("\\", f));
  NUVRA_TRY_VOID(f.write_element(FormatElement::line(LineKind::BreakOrNothing)));
  NUVRA_TRY_VOID(fexo_formatter::write_block_indent(f, list, fexo_formatter::BlockIndentMode::Soft));
  return f.write_element(FormatElement::end(TagKind::Group));
}

}  // namespace nuvra::fexo_python
