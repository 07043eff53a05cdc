// Module mode: the statement grammar on top of the expression parser's cursor. Blocks are
// NEWLINE INDENT ... DEDENT runs from the tokenizer; soft keywords ("match", "case",
// "type", "_", "lazy") are Name tokens recognised by position, with a bounded retry of a
// statement header where the text could also be an expression statement.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "python_parser/expression_parser.h"

namespace nuvra::python_parser {

// Descriptions only statements produce (the expression parser's are in its own table).
enum class StmtError : uint8_t {
  ExpectedIndentedBlock,
  InvalidDeleteTarget,
  AnnotatedTuple,
  InvalidPattern,
  WildcardAsTarget,
  PositionalPatternAfterKeyword,
  MixedExcept,
  ExpectedExceptOrFinally,
  ExpectedDefinition,
  EmptyTypeParams,
  ExpectedImport,
  TrailingCommaWithoutParens,
  ExceptTypesNeedParens,
  ExpectedCase,
  ExpectedLParen,
};

class StatementParser : public ExpressionParser {
 public:
  StatementParser(std::string_view source, const TokenList& tokens, Arena& arena);

  // The whole token list as a module; null on error (error() says why).
  Module* parse_module_input();

 private:
  // Cursor state for a retry; only headers are retried, so the retry costs one header.
  struct Mark {
    size_t pos;
    uint32_t prev_end;
    size_t scratch;
  };
  Mark mark() const { return {pos_, prev_end_, scratch_.size()}; }
  void reset(const Mark& m);

  const Token& peek_nth(size_t n) const;  // the n-th significant token after the cursor
  bool at_soft_keyword(std::string_view word) const;
  Identifier identifier(const Token& t);
  std::nullptr_t fail_statement(StmtError code, ByteRange range);

  bool parse_statement(std::vector<Stmt*>& out);
  bool parse_simple_statements(std::vector<Stmt*>& out);
  Stmt* parse_simple_statement();
  // ":" and the suite after it; `end` gets the end of its last significant token.
  bool parse_block(std::span<Stmt*>& out, uint32_t& end);

  Stmt* parse_expression_statement();
  Stmt* parse_import(uint32_t start, bool is_lazy);
  Stmt* parse_from_import(uint32_t start, bool is_lazy);
  bool parse_dotted_name(Identifier& out);
  Stmt* parse_type_alias();
  Stmt* parse_decorated();
  Stmt* parse_function_def(uint32_t start, std::span<Decorator> decorators);
  Stmt* parse_class_def(uint32_t start, std::span<Decorator> decorators);
  TypeParams* parse_type_params();
  Stmt* parse_if();
  Stmt* parse_while();
  Stmt* parse_for(uint32_t start, bool is_async);
  Stmt* parse_with(uint32_t start, bool is_async);
  bool parse_with_items(std::vector<WithItem>& items, bool parenthesized);
  Stmt* parse_try();
  Stmt* parse_match(bool& committed);

  Pattern* parse_patterns();
  Pattern* parse_pattern();
  Pattern* parse_maybe_star_pattern();
  Pattern* parse_or_pattern();
  Pattern* parse_closed_pattern();
  Pattern* parse_sequence_rest(const Token& open, TokenKind close, Pattern* first);
  Pattern* parse_mapping_pattern();
  Pattern* parse_class_pattern(Expr* cls);
  Expr* parse_literal_expr();
  Expr* parse_signed_number();
  Expr* parse_name_or_attr();

  uint32_t line_end_ = 0;  // end of the last significant token of the last simple line
};

}  // namespace nuvra::python_parser
