// Roots, suites and statements: the module's statements with the empty lines between them,
// an expression root, and the dispatch by statement kind with each statement's comments.
// Kinds without a layout of their own are written as the source has them.
#pragma once

#include <cstdint>
#include <span>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/comments/map.h"
#include "fexo_python_formatter/context.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// Numeric values are fixed.
enum class SuiteKind : uint8_t {
  Other = 0,     // a body followed by another clause of the same statement
  Last = 1,      // the last body of a compound statement
  TopLevel = 2,  // the module
  Function = 3,
  Class = 4,
};

// How a suite formats one of its statements: 0 to 4, the docstring of a suite of that
// kind; 5, an ordinary statement.
enum class SuiteChildKind : uint8_t {
  Other = 0, Last = 1, TopLevel = 2, Function = 3, Class = 4,
  Ordinary = 5,
};

fexo_formatter::FormatResult format_module(const python_parser::Module* module, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_expression_root(const python_parser::ExpressionRoot* root, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_suite(SuiteKind kind, std::span<python_parser::Stmt* const> statements, fexo_formatter::Formatter& f);
// One statement with its leading and trailing comments.
fexo_formatter::FormatResult format_statement(const python_parser::Stmt* stmt, fexo_formatter::Formatter& f);

// Whether stmt is the docstring of a suite of `kind`: an expression statement whose value
// is a plain string literal, single or a concatenation without comments on its parts (never
// at the top of a notebook). Parentheses and comments on the whole do not matter.
SuiteChildKind classify_suite_child(const python_parser::Stmt* stmt, SuiteKind kind, PythonSourceKind source_kind,
                                    const CommentMap& comments);
// A statement that passed the docstring test, written as a docstring (the value without the
// parentheses the source may have had).
fexo_formatter::FormatResult format_docstring_statement(const python_parser::Stmt* stmt, SuiteKind kind, fexo_formatter::Formatter& f);

// A notebook cell's last statement keeps the ";" that hides its value: written when the
// run formats notebook source, the module's last statement is being formatted and the
// first token after statement_end (past blanks, continuations and line breaks) is ";".
fexo_formatter::FormatResult write_notebook_semicolon(uint32_t statement_end, fexo_formatter::Formatter& f);

// The statement's own tokens, without its comments.
fexo_formatter::FormatResult format_expression_statement(const python_parser::ExprStmt* stmt, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_assert_statement(const python_parser::Assert* stmt, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_import(const python_parser::Import* stmt, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_import_from(const python_parser::ImportFrom* stmt, fexo_formatter::Formatter& f);
// "global" or "nonlocal" and its names.
fexo_formatter::FormatResult format_name_list_statement(std::string_view keyword, std::span<const python_parser::Identifier> names,
                                              NodeRef stmt, fexo_formatter::Formatter& f);
// One alias of an import with its own comments and those of its names.
fexo_formatter::FormatResult format_import_alias(const python_parser::Alias* alias, fexo_formatter::Formatter& f);

// The next node of a statement's last-statement chain: the last statement of the body
// that ends it (the else, finally or last elif/case/handler body where there is one), a
// match statement's last case or a try statement's last handler. None for other nodes.
NodeRef last_child_in_chain(NodeRef node);

// A SourceOffset marker when the run keeps a source map, unless the last element already
// is the same marker.
fexo_formatter::FormatResult write_source_offset(uint32_t offset, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
