// State shared by the parser's files: the token cursor, the syntactic context of the
// function being parsed, labels, private-name bookkeeping and the cover-grammar record.
// A grammar error stops the parse: the cursor turns into End so every loop winds down and
// missing parts become Invalid nodes.
#pragma once

#include <string_view>
#include <vector>

#include "js_parser/js_parser.h"
#include "js_parser/lexer.h"

namespace nuvra::js_parser {

inline constexpr uint32_t NO_POS = UINT32_MAX;

// What an expression parsed as a possible pattern left undecided: errors that hold for an
// expression but vanish if it turns out to be a destructuring target or arrow parameters.
struct CoverErrors {
  uint32_t shorthand_init = NO_POS;   // `{ a = 1 }`
  uint32_t duplicate_proto = NO_POS;  // `{ __proto__: a, __proto__: b }`
};

// Syntactic context of the innermost function (or the module top level).
struct FunctionContext {
  bool is_function = false;  // inside any function body, arrows included (return allowed)
  bool is_async = false;
  bool is_generator = false;
  bool allow_await = true;   // module top level or async function
  bool allow_super_property = false;
  bool allow_super_call = false;
  bool allow_new_target = false;
  bool in_class_init = false;  // field initializer or static block: no `arguments`
  bool in_parameters = false;
  uint32_t label_floor = 0;    // labels below belong to enclosing functions
  uint32_t loop_depth = 0;
  uint32_t breakable_depth = 0;
};

struct Label {
  std::string_view name;
  bool is_loop;
};

struct PrivateDeclaration {
  std::string_view name;
  uint8_t kind;  // 0 plain, 1 getter, 2 setter
  bool is_static;
  ByteRange range;
};

struct ClassFrame {
  uint32_t declarations_start;
  uint32_t references_start;
};

struct PendingOperator {
  Operator op;
  int prec;
};

struct Parser {
  ParsedProgram& out;
  Lexer lexer;
  Token tok;
  uint32_t prev_end = 0;  // end of the last consumed token
  bool failed = false;
  uint32_t depth = 0;
  uint32_t max_depth = 0;
  bool no_in = false;  // `in` is not an operator (for-statement heads)
  uint32_t await_yield_count = 0;  // await/yield expressions seen so far
  FunctionContext ctx;
  std::vector<Label> labels;
  std::vector<Node*> scratch;  // list building stack; see take_list
  // Operand and operator stacks of binary expressions, shared by nested ones (each works
  // above the marks it found).
  std::vector<Node*> operands;
  std::vector<PendingOperator> operators;
  // The token after the current one, scanned from lexer position `peeked_from`.
  Token peeked;
  uint32_t peeked_from = UINT32_MAX;
  std::vector<PrivateDeclaration> private_declarations;
  std::vector<Node*> private_references;
  std::vector<ClassFrame> classes;

  explicit Parser(ParsedProgram& program) : out(program) {}
};

// --- cursor and node helpers (parser.cpp) ---
void advance(Parser& p);
Token peek(Parser& p);
bool at(const Parser& p, TokenKind kind);
bool at_keyword(const Parser& p, Keyword keyword);
bool eat(Parser& p, TokenKind kind);
bool expect(Parser& p, TokenKind kind);
void consume_semicolon(Parser& p);
// Fatal grammar error: recorded once, then the parse winds down.
void fail(Parser& p, ErrorCode code, ByteRange range);
void fail_here(Parser& p, ErrorCode code);
// Early error that does not stop the parse.
void early_error(Parser& p, ErrorCode code, ByteRange range);
Node* make(Parser& p, NodeKind kind, uint32_t start);
Node* finish(Parser& p, Node* node);
Node* invalid(Parser& p);
Node* make_identifier(Parser& p, NodeKind kind, const Token& token);
NodeList take_list(Parser& p, size_t mark);
bool is_eval_or_arguments(std::string_view name);

// Nesting guard: counts one level; past the limit it fails the parse.
struct Deep {
  Parser& p;
  bool ok;
  explicit Deep(Parser& parser, uint32_t levels = 1) : p(parser), ok(true), levels_(levels) {
    p.depth += levels;
    if (p.depth > p.max_depth) {
      fail(p, ErrorCode::TooDeeplyNested, p.tok.range);
      ok = false;
    }
  }
  ~Deep() { p.depth -= levels_; }
  Deep(const Deep&) = delete;
  Deep& operator=(const Deep&) = delete;

 private:
  uint32_t levels_;
};

struct NoInScope {
  Parser& p;
  bool saved;
  NoInScope(Parser& parser, bool no_in) : p(parser), saved(parser.no_in) { p.no_in = no_in; }
  ~NoInScope() { p.no_in = saved; }
};

// --- statements (parser.cpp) ---
Node* parse_statement(Parser& p, uint32_t label_chain = 0);
Node* parse_statement_list_item(Parser& p);
Node* parse_block(Parser& p);
// Parses `{ directives statements }` into a FunctionBody; sets *has_use_strict.
Node* parse_function_body(Parser& p, bool* has_use_strict);

// --- expressions (parser_expression.cpp) ---
Node* parse_expression(Parser& p, CoverErrors* cover = nullptr);
Node* parse_assignment(Parser& p, CoverErrors* cover = nullptr);
Node* parse_lhs_expression(Parser& p);  // class heritage
void check_cover(Parser& p, const CoverErrors& cover);
// Reinterprets an expression as an assignment target (identifiers stay references).
bool to_assignment_target(Parser& p, Node* node, bool is_destructuring);
// Reinterprets an expression as a binding pattern (arrow parameters).
bool to_binding(Parser& p, Node* node);
bool is_simple_target(const Node* node);

// --- functions, classes, patterns (parser_function.cpp) ---
Node* parse_binding_identifier(Parser& p);
Node* parse_binding_target(Parser& p);   // identifier or pattern
Node* parse_binding_element(Parser& p);  // target with optional default
Node* parse_property_key(Parser& p, Node* owner, bool allow_private);
enum class FunctionKind : uint8_t { Declaration, Expression, DefaultExport };
Node* parse_function(Parser& p, uint32_t start, bool is_async, FunctionKind kind);
Node* parse_class(Parser& p, FunctionKind kind);
// Method value from `(` on; `kind` is a PropertyKind.
Node* parse_method(Parser& p, PropertyKind kind, bool is_async, bool is_generator,
                   bool is_class_member, bool is_derived_constructor);
// Arrow function after its parameters; `params` already converted to bindings.
Node* parse_arrow_rest(Parser& p, uint32_t start, NodeList params, bool is_async);
// Records a use of `#name` for the check at the end of the class.
void note_private_reference(Parser& p, Node* name);
void check_params_simple(Node* function);

}  // namespace nuvra::js_parser
