// The expression parser's state, shared inside the folder so that the statement parser
// can build on it: a cursor over the significant tokens (comments and non-logical line
// breaks are skipped), the arena, a scratch stack for lists and the depth guard.
#pragma once

#include <cstring>
#include <optional>
#include <type_traits>
#include <span>
#include <string_view>
#include <vector>

#include "python_parser/python_parser.h"
#include "python_parser/python_parser_internal.h"

namespace nuvra::python_parser {

// A list the parser builds in its arena while it learns its length: a full block is
// copied into one twice its size and left behind, so a list costs no heap allocation and
// at most its own size again in spare arena bytes. As a stack (push, then resize back to a
// mark) it serves the lists of nested constructs one after another. `span()` views the
// arena and stays valid for the arena's life, but only until the next push.
template <class T>
class ArenaList {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  explicit ArenaList(Arena& arena) : arena_(&arena) {}

  void push_back(const T& value) {
    if (size_ == capacity_) grow();
    data_[size_++] = value;
  }
  void resize(size_t size) {
    while (size_ < size) push_back(T{});
    size_ = size;
  }
  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() const { return data_; }
  T& back() const { return data_[size_ - 1]; }
  T* begin() const { return data_; }
  T* end() const { return data_ + size_; }
  std::span<T> span() const { return size_ == 0 ? std::span<T>() : std::span<T>(data_, size_); }

 private:
  void grow() {
    size_t capacity = capacity_ == 0 ? 8 : capacity_ * 2;
    T* grown = static_cast<T*>(arena_->allocate(sizeof(T) * capacity, alignof(T)));
    if (size_ > 0) std::memcpy(static_cast<void*>(grown), data_, sizeof(T) * size_);
    data_ = grown;
    capacity_ = capacity;
  }

  Arena* arena_;
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

class ExpressionParser {
 public:
  ExpressionParser(std::string_view source, const TokenList& tokens, Arena& arena);

  // Expression mode: the whole token list as one expression; null on error.
  Expr* parse_expression_input();

  // Grammar entry points (CPython's rule names); each returns null after an error.
  Expr* parse_star_expressions(bool allow_named);  // "a, *b" as a tuple
  Expr* parse_star_expression();
  Expr* parse_star_named_expression();
  Expr* parse_named_expression();
  Expr* parse_expression();
  Expr* parse_disjunction();
  Expr* parse_conjunction();
  Expr* parse_inversion();
  Expr* parse_comparison();
  Expr* parse_bitwise_or();
  Expr* parse_factor();
  Expr* parse_power();
  Expr* parse_await_primary();
  Expr* parse_primary();
  Expr* parse_atom();
  Expr* parse_yield();
  Expr* parse_target_list();
  Parameters* parse_parameters(bool allow_annotations, TokenKind terminator);
  bool parse_call_arguments(Arguments& out);  // at "("

  const std::optional<SyntaxError>& error() const { return error_; }
  bool failed() const { return error_.has_value(); }

  // Cursor.
  const Token& cur() const { return toks_[pos_]; }
  TokenKind peek() const { return toks_[pos_].kind; }
  const Token& peek_next() const;
  const Token& bump();
  bool eat(TokenKind kind);
  uint32_t prev_end() const { return prev_end_; }

  std::nullptr_t fail(SyntaxErrorCode code, ByteRange range);
  std::nullptr_t fail_here(SyntaxErrorCode code);

  static bool is_assignable(const Expr* e);
  static void set_store_context(Expr* e);
  static bool starts_expression(TokenKind kind);

 private:
  friend class StatementParser;  // module mode builds on the cursor and the arena

  // Input-driven recursion levels allowed in all. The tokenizer stops brackets at
  // MAX_NESTING_DEPTH, and one bracket level costs two or three guard levels, so the
  // bound leaves room for the deepest bracket nesting plus operator chains inside it;
  // each level is a handful of small frames.
  static constexpr uint32_t MAX_RECURSION_DEPTH = 1000;

  // Counts one level of input-driven recursion for its scope.
  struct DepthGuard {
    explicit DepthGuard(ExpressionParser& p) : parser(p) { ++parser.depth_; }
    ~DepthGuard() { --parser.depth_; }
    bool ok() const { return parser.depth_ <= MAX_RECURSION_DEPTH; }
    ExpressionParser& parser;
  };

  void skip_trivia();
  bool expect_closing(TokenKind close, const Token& open);
  std::span<Expr*> take_exprs(size_t mark);
  std::string_view identifier_text(ByteRange range);

  // The operand parser is a template argument so that the chain calls it directly.
  template <Expr* (ExpressionParser::*operand)()>
  Expr* parse_bool_chain(TokenKind op_token, BoolOpKind op);
  bool comparison_operator(CmpOp& op);
  Expr* parse_binary(int min_precedence);
  Expr* parse_parenthesized();
  Expr* parse_list_display();
  Expr* parse_brace_display();
  Expr* parse_set_rest(const Token& open, Expr* first);
  bool parse_display_elements(Expr* first, TokenKind close, const Token& open, std::span<Expr*>& out);
  bool parse_comprehension_clauses(std::span<Comprehension*>& out);
  Expr* parse_slices();
  Expr* parse_slice_item();
  Expr* parse_lambda();
  Parameter* parse_parameter_into(Parameter& p, bool allow_annotations, bool star_annotation);
  Expr* parse_strings();
  InterpolatedString* parse_interpolated_string();
  bool parse_elements(StringFlags flags, bool in_spec, ArenaList<InterpolatedElement*>& out);
  InterpolationElement* parse_interpolation(StringFlags flags);

  std::string_view src_;
  bool src_is_ascii_;  // then every identifier is its own normal form
  const std::vector<Token>& toks_;
  Arena& arena_;
  size_t pos_ = 0;
  uint32_t prev_end_ = 0;
  uint32_t depth_ = 0;
  std::optional<SyntaxError> error_;
  ArenaList<Expr*> scratch_{arena_};
};

}  // namespace nuvra::python_parser
