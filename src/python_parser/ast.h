// The Python syntax tree: one plain struct per node kind, allocated in the parse's Arena.
// Every node derives from Node (its half-open byte range into the parsed text, u32
// offsets); an expression, statement, pattern, type parameter, string part or f-string
// element also carries its kind tag, and `as<T>` is the checked downcast. Field names are
// those of CPython's `ast` module; where we need more (implicit-concatenation parts, string
// flags, call-argument and parameter nodes, elif/else clauses) the extra nodes carry the
// formatter's NodeKind numbers. Nodes never own memory: lists are spans into the arena,
// texts are views of the source or arena-interned strings.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "python_parser/arena.h"
#include "util/byte_range.h"

namespace nuvra::python_parser {

// ---------------------------------------------------------------------------------------
// Kind numbering.

// Every node kind in number order: X(enumerator, name). The numbering is fixed (the
// comment map's key, a walk's node reference): an expression's NodeKind is its ExprKind + 27,
// a statement's its StmtKind + 2, a pattern's its PatternKind + 63, a type parameter's its
// TypeParamKind + 71.
#define NUVRA_PYTHON_NODE_KINDS(X) \
  X(Module, "Module") \
  X(ExpressionRoot, "ExpressionRoot") \
  X(FunctionDef, "FunctionDef") \
  X(ClassDef, "ClassDef") \
  X(Return, "Return") \
  X(Delete, "Delete") \
  X(TypeAlias, "TypeAlias") \
  X(Assign, "Assign") \
  X(AugAssign, "AugAssign") \
  X(AnnAssign, "AnnAssign") \
  X(For, "For") \
  X(While, "While") \
  X(If, "If") \
  X(With, "With") \
  X(Match, "Match") \
  X(Raise, "Raise") \
  X(Try, "Try") \
  X(Assert, "Assert") \
  X(Import, "Import") \
  X(ImportFrom, "ImportFrom") \
  X(Global, "Global") \
  X(Nonlocal, "Nonlocal") \
  X(ExprStmt, "Expr") \
  X(Pass, "Pass") \
  X(Break, "Break") \
  X(Continue, "Continue") \
  X(IpyEscapeStmt, "IpyEscapeStmt") \
  X(BoolOp, "BoolOp") \
  X(NamedExpr, "NamedExpr") \
  X(BinOp, "BinOp") \
  X(UnaryOp, "UnaryOp") \
  X(Lambda, "Lambda") \
  X(IfExp, "IfExp") \
  X(Dict, "Dict") \
  X(Set, "Set") \
  X(ListComp, "ListComp") \
  X(SetComp, "SetComp") \
  X(DictComp, "DictComp") \
  X(Generator, "Generator") \
  X(Await, "Await") \
  X(Yield, "Yield") \
  X(YieldFrom, "YieldFrom") \
  X(Compare, "Compare") \
  X(Call, "Call") \
  X(FString, "FString") \
  X(TString, "TString") \
  X(StringLiteral, "StringLiteral") \
  X(BytesLiteral, "BytesLiteral") \
  X(NumberLiteral, "NumberLiteral") \
  X(BooleanLiteral, "BooleanLiteral") \
  X(NoneLiteral, "NoneLiteral") \
  X(EllipsisLiteral, "EllipsisLiteral") \
  X(Attribute, "Attribute") \
  X(Subscript, "Subscript") \
  X(Starred, "Starred") \
  X(Name, "Name") \
  X(List, "List") \
  X(Tuple, "Tuple") \
  X(Slice, "Slice") \
  X(IpyEscapeExpr, "IpyEscapeExpr") \
  X(ExceptHandler, "ExceptHandler") \
  X(InterpolationElement, "InterpolationElement") \
  X(LiteralElement, "LiteralElement") \
  X(MatchValue, "MatchValue") \
  X(MatchSingleton, "MatchSingleton") \
  X(MatchSequence, "MatchSequence") \
  X(MatchMapping, "MatchMapping") \
  X(MatchClass, "MatchClass") \
  X(MatchStar, "MatchStar") \
  X(MatchAs, "MatchAs") \
  X(MatchOr, "MatchOr") \
  X(TypeVar, "TypeVar") \
  X(TypeVarTuple, "TypeVarTuple") \
  X(ParamSpec, "ParamSpec") \
  X(FormatSpec, "FormatSpec") \
  X(PatternArguments, "PatternArguments") \
  X(PatternKeyword, "PatternKeyword") \
  X(Comprehension, "Comprehension") \
  X(Arguments, "Arguments") \
  X(Parameters, "Parameters") \
  X(Parameter, "Parameter") \
  X(ParameterWithDefault, "ParameterWithDefault") \
  X(Keyword, "Keyword") \
  X(Alias, "Alias") \
  X(WithItem, "WithItem") \
  X(MatchCase, "MatchCase") \
  X(Decorator, "Decorator") \
  X(ElifElseClause, "ElifElseClause") \
  X(TypeParams, "TypeParams") \
  X(FStringPart, "FStringPart") \
  X(TStringPart, "TStringPart") \
  X(StringPart, "StringPart") \
  X(BytesPart, "BytesPart") \
  X(Identifier, "Identifier") \
  X(None, "None")  // no node

enum class NodeKind : uint32_t {
#define NUVRA_NODE_KIND_ENUMERATOR(id, name) id,
  NUVRA_PYTHON_NODE_KINDS(NUVRA_NODE_KIND_ENUMERATOR)
#undef NUVRA_NODE_KIND_ENUMERATOR
};
static_assert(static_cast<uint32_t>(NodeKind::FunctionDef) == 2 && static_cast<uint32_t>(NodeKind::BoolOp) == 27 &&
              static_cast<uint32_t>(NodeKind::IpyEscapeExpr) == 59 && static_cast<uint32_t>(NodeKind::MatchValue) == 63 &&
              static_cast<uint32_t>(NodeKind::TypeVar) == 71 && static_cast<uint32_t>(NodeKind::Identifier) == 93 &&
              static_cast<uint32_t>(NodeKind::None) == 94,
              "the numbering is fixed");

// Expression kinds, numbered 0 to 32 (the sandbox's and the generator's numbering).
enum class ExprKind : uint8_t {
  BoolOp, NamedExpr, BinOp, UnaryOp, Lambda, IfExp, Dict, Set, ListComp, SetComp, DictComp,
  Generator, Await, Yield, YieldFrom, Compare, Call, FString, TString, StringLiteral,
  BytesLiteral, NumberLiteral, BooleanLiteral, NoneLiteral, EllipsisLiteral, Attribute,
  Subscript, Starred, Name, List, Tuple, Slice, IpyEscapeCommand,
};
inline constexpr int EXPR_KIND_COUNT = 33;

enum class StmtKind : uint8_t {
  FunctionDef, ClassDef, Return, Delete, TypeAlias, Assign, AugAssign, AnnAssign, For, While,
  If, With, Match, Raise, Try, Assert, Import, ImportFrom, Global, Nonlocal, Expr, Pass,
  Break, Continue, IpyEscapeCommand,
};

enum class PatternKind : uint8_t {
  MatchValue, MatchSingleton, MatchSequence, MatchMapping, MatchClass, MatchStar, MatchAs,
  MatchOr,
};

enum class TypeParamKind : uint8_t { TypeVar, TypeVarTuple, ParamSpec };

// ---------------------------------------------------------------------------------------
// Operators (CPython's order, so the numbers match `ast`'s operator classes).

enum class BoolOpKind : uint8_t { And, Or };
// 0 Add, 1 Sub, 2 Mult, 3 MatMult, 4 Div, 5 Mod, 6 Pow, 7 LShift, 8 RShift, 9 BitOr,
// 10 BitXor, 11 BitAnd, 12 FloorDiv.
enum class Operator : uint8_t {
  Add, Sub, Mult, MatMult, Div, Mod, Pow, LShift, RShift, BitOr, BitXor, BitAnd, FloorDiv,
};
// 0 "~", 1 "not", 2 "+", 3 "-".
enum class UnaryOpKind : uint8_t { Invert, Not, UAdd, USub };
enum class CmpOp : uint8_t { Eq, NotEq, Lt, LtE, Gt, GtE, Is, IsNot, In, NotIn };
enum class ExprContext : uint8_t { Load, Store, Del };

// Texts as written: " + " style spacing is the printer's business.
std::string_view operator_text(Operator op);      // "+", "**", ...
std::string_view unary_op_text(UnaryOpKind op);   // "~", "not", "+", "-"
std::string_view cmp_op_text(CmpOp op);           // "==", "is not", "not in", ...
std::string_view bool_op_text(BoolOpKind op);     // "and", "or"

// ---------------------------------------------------------------------------------------
// Base nodes.

struct Node {
  ByteRange range{};
};

// NodeKind::Identifier: a name in a position that is not an expression (attribute names,
// parameter names, keyword names, aliases, ...). `id` is NFKC-normalised like CPython's;
// the text as written is the source slice at `range`.
struct Identifier : Node {
  std::string_view id;
};

struct Expr : Node {
  ExprKind kind{};
};

struct Stmt : Node {
  StmtKind kind{};
};

struct Pattern : Node {
  PatternKind kind{};
};

struct TypeParam : Node {
  TypeParamKind kind{};
};

// Checked downcasts: null when the tag does not match.
template <class T, class B>
T* as(B* node) {
  return node != nullptr && node->kind == T::KIND ? static_cast<T*>(node) : nullptr;
}
template <class T, class B>
const T* as(const B* node) {
  return node != nullptr && node->kind == T::KIND ? static_cast<const T*>(node) : nullptr;
}

// Allocates a node of type T in the arena with its tag and range set and every other field
// empty. The way the parser and the tree rewriters make nodes.
template <class T>
T* new_node(Arena& arena, ByteRange range) {
  T* node = arena.make<T>();
  node->range = range;
  if constexpr (requires { T::KIND; }) node->kind = T::KIND;
  return node;
}

// ---------------------------------------------------------------------------------------
// Strings.

// The flags of one string, bytes, f-string or t-string part as written.
struct StringFlags {
  enum : uint16_t {
    DOUBLE_QUOTE = 1 << 0,  // delimited by '"' (else "'")
    TRIPLE = 1 << 1,
    PREFIX_U = 1 << 2,
    PREFIX_B = 1 << 3,
    PREFIX_F = 1 << 4,
    PREFIX_T = 1 << 5,
    RAW_LOWER = 1 << 6,  // prefix "r"
    RAW_UPPER = 1 << 7,  // prefix "R" (kept apart: formatters preserve the case)
  };
  uint16_t bits = 0;

  bool is_double_quoted() const { return bits & DOUBLE_QUOTE; }
  bool is_triple_quoted() const { return bits & TRIPLE; }
  bool has_u_prefix() const { return bits & PREFIX_U; }
  bool is_bytes() const { return bits & PREFIX_B; }
  bool is_fstring() const { return bits & PREFIX_F; }
  bool is_tstring() const { return bits & PREFIX_T; }
  bool is_raw() const { return bits & (RAW_LOWER | RAW_UPPER); }
  bool is_raw_upper() const { return bits & RAW_UPPER; }
  char quote_char() const { return is_double_quoted() ? '"' : '\''; }
  uint32_t quote_len() const { return is_triple_quoted() ? 3 : 1; }
  bool operator==(const StringFlags&) const = default;
};

enum class StringPartKind : uint8_t { String, Bytes, FString, TString };

// One part of an implicitly concatenated string expression, from its prefix to its
// closing quote.
struct StringPart : Node {
  StringPartKind kind{};
  StringFlags flags{};
};

// NodeKind::StringPart. `value` is decoded (escapes resolved; a raw part's text as
// written). Lone surrogates from "\ud800"-style escapes are kept, encoded like UTF-8
// (WTF-8), so the value is not always valid UTF-8.
struct StringLiteral : StringPart {
  static constexpr StringPartKind KIND = StringPartKind::String;
  std::string_view value;
};

// NodeKind::BytesPart. `value` holds the decoded bytes.
struct BytesLiteral : StringPart {
  static constexpr StringPartKind KIND = StringPartKind::Bytes;
  std::string_view value;
};

enum class ElementKind : uint8_t { Interpolation, Literal };

// One element of an f-string or t-string body, or of a format specification.
struct InterpolatedElement : Node {
  ElementKind kind{};
};

// NodeKind::LiteralElement: literal text. `value` is decoded: "{{" stands as "{", escapes
// are resolved unless the part is raw. The range is the text as written.
struct LiteralElement : InterpolatedElement {
  static constexpr ElementKind KIND = ElementKind::Literal;
  std::string_view value;
};

// NodeKind::FormatSpec: the text after ":" in a replacement field, up to its "}".
struct FormatSpec : Node {
  std::span<InterpolatedElement*> elements;
};

enum class Conversion : uint8_t { None, Str, Repr, Ascii };  // !s !r !a
char conversion_char(Conversion c);                          // 0, 's', 'r', 'a'

// The text around the expression of a self-documenting field "{ x = }": `leading` is
// what stands between "{" and the expression (" "), `trailing` what follows it up to and
// including "=" and the spaces after it (" = "). Views into the source.
struct DebugText {
  std::string_view leading;
  std::string_view trailing;
};

// NodeKind::InterpolationElement: a replacement field, its braces included.
struct InterpolationElement : InterpolatedElement {
  static constexpr ElementKind KIND = ElementKind::Interpolation;
  Expr* expression = nullptr;
  const DebugText* debug_text = nullptr;  // set for "{x=}"
  Conversion conversion = Conversion::None;
  FormatSpec* format_spec = nullptr;
};

// NodeKind::FStringPart or TStringPart (by `kind`): one f"..." or t"..." part.
struct InterpolatedString : StringPart {
  std::span<InterpolatedElement*> elements;
};

// ---------------------------------------------------------------------------------------
// Helper nodes of expressions.

// NodeKind::Keyword: `arg=value`, or `**value` when `arg` is null. The range starts at
// the name or at "**".
struct Keyword : Node {
  Identifier* arg = nullptr;
  Expr* value = nullptr;
};

// NodeKind::Arguments: a call's argument list, "(" to ")". Positional arguments (starred
// ones included) and keywords are kept apart as in CPython; `f(k=1, *a)` has the starred
// argument in `args` although it follows the keyword (see arguments_in_source_order).
struct Arguments : Node {
  std::span<Expr*> args;
  std::span<Keyword> keywords;
};

// NodeKind::Parameter: a name with an optional annotation; for "*args" and "**kw" the
// range is the name's (the stars are outside), as in CPython.
struct Parameter : Node {
  Identifier name;
  Expr* annotation = nullptr;
};

// NodeKind::ParameterWithDefault: a parameter with its optional default.
struct ParameterWithDefault : Node {
  Parameter parameter;
  Expr* default_value = nullptr;
};

// NodeKind::Parameters: from the first to the last token of the list (a def's list
// includes its parentheses, a lambda's has none). CPython's `arguments`, with each
// default kept beside its parameter.
struct Parameters : Node {
  std::span<ParameterWithDefault> posonlyargs;
  std::span<ParameterWithDefault> args;
  Parameter* vararg = nullptr;
  std::span<ParameterWithDefault> kwonlyargs;
  Parameter* kwarg = nullptr;
  bool empty() const {
    return posonlyargs.empty() && args.empty() && vararg == nullptr && kwonlyargs.empty() &&
           kwarg == nullptr;
  }
};

// NodeKind::Comprehension: one "for ... in ... if ..." clause, from "for" (or "async").
struct Comprehension : Node {
  Expr* target = nullptr;
  Expr* iter = nullptr;
  std::span<Expr*> ifs;
  bool is_async = false;
};

// A dict display entry; `key` is null for "**value".
struct DictItem {
  Expr* key = nullptr;
  Expr* value = nullptr;
};

// ---------------------------------------------------------------------------------------
// Expressions (ExprKind order).

struct BoolOp : Expr {
  static constexpr ExprKind KIND = ExprKind::BoolOp;
  BoolOpKind op{};
  std::span<Expr*> values;  // two or more; "a and b and c" is one node
};

struct NamedExpr : Expr {
  static constexpr ExprKind KIND = ExprKind::NamedExpr;
  Expr* target = nullptr;  // any expression parses here; later stages restrict it
  Expr* value = nullptr;
};

struct BinOp : Expr {
  static constexpr ExprKind KIND = ExprKind::BinOp;
  Expr* left = nullptr;
  Operator op{};
  Expr* right = nullptr;
};

struct UnaryOp : Expr {
  static constexpr ExprKind KIND = ExprKind::UnaryOp;
  UnaryOpKind op{};
  Expr* operand = nullptr;
};

struct Lambda : Expr {
  static constexpr ExprKind KIND = ExprKind::Lambda;
  Parameters* parameters = nullptr;  // null for "lambda: body"
  Expr* body = nullptr;
};

struct IfExp : Expr {
  static constexpr ExprKind KIND = ExprKind::IfExp;
  Expr* test = nullptr;
  Expr* body = nullptr;
  Expr* orelse = nullptr;
};

struct Dict : Expr {
  static constexpr ExprKind KIND = ExprKind::Dict;
  std::span<DictItem> items;
};

struct Set : Expr {
  static constexpr ExprKind KIND = ExprKind::Set;
  std::span<Expr*> elts;
};

struct ListComp : Expr {
  static constexpr ExprKind KIND = ExprKind::ListComp;
  Expr* elt = nullptr;
  std::span<Comprehension*> generators;
};

struct SetComp : Expr {
  static constexpr ExprKind KIND = ExprKind::SetComp;
  Expr* elt = nullptr;
  std::span<Comprehension*> generators;
};

struct DictComp : Expr {
  static constexpr ExprKind KIND = ExprKind::DictComp;
  Expr* key = nullptr;  // null for the unpacking form "{**d for d in ds}"
  Expr* value = nullptr;
  std::span<Comprehension*> generators;
};

// As CPython: a generator that is the sole argument of a call ("f(x for x in y)") takes
// the call's parentheses as its range, with `parenthesized` false.
struct Generator : Expr {
  static constexpr ExprKind KIND = ExprKind::Generator;
  Expr* elt = nullptr;
  std::span<Comprehension*> generators;
  bool parenthesized = false;
};

struct Await : Expr {
  static constexpr ExprKind KIND = ExprKind::Await;
  Expr* value = nullptr;
};

struct Yield : Expr {
  static constexpr ExprKind KIND = ExprKind::Yield;
  Expr* value = nullptr;  // may be null
};

struct YieldFrom : Expr {
  static constexpr ExprKind KIND = ExprKind::YieldFrom;
  Expr* value = nullptr;
};

struct Compare : Expr {
  static constexpr ExprKind KIND = ExprKind::Compare;
  Expr* left = nullptr;
  std::span<CmpOp> ops;
  std::span<Expr*> comparators;  // same length as ops
};

struct Call : Expr {
  static constexpr ExprKind KIND = ExprKind::Call;
  Expr* func = nullptr;
  Arguments arguments;
};

// An f-string, possibly implicitly concatenated with plain strings: parts are
// StringLiteral or InterpolatedString (kind FString).
struct FStringExpr : Expr {
  static constexpr ExprKind KIND = ExprKind::FString;
  std::span<StringPart*> parts;
};

// A t-string or an implicit concatenation of t-strings (mixing with other strings is a
// syntax error).
struct TStringExpr : Expr {
  static constexpr ExprKind KIND = ExprKind::TString;
  std::span<InterpolatedString*> parts;
};

struct StringExpr : Expr {
  static constexpr ExprKind KIND = ExprKind::StringLiteral;
  std::span<StringLiteral*> parts;  // one or more
  std::string_view value;          // the parts' values joined
};

struct BytesExpr : Expr {
  static constexpr ExprKind KIND = ExprKind::BytesLiteral;
  std::span<BytesLiteral*> parts;
  std::string_view value;
};

enum class NumberKind : uint8_t { Int, Float, Complex };

struct NumberExpr : Expr {
  static constexpr ExprKind KIND = ExprKind::NumberLiteral;
  NumberKind number_kind{};
  // Int: `fits_u64` tells whether `int_value` holds the value; otherwise only `text`
  // (the literal as written) does.
  bool fits_u64 = false;
  uint64_t int_value = 0;
  double float_value = 0;  // Float: the value (inf when it overflows)
  double imag = 0;         // Complex: the imaginary part (the real part is 0)
  std::string_view text;   // the literal as written
};

struct BooleanExpr : Expr {
  static constexpr ExprKind KIND = ExprKind::BooleanLiteral;
  bool value = false;
};

struct NoneExpr : Expr {
  static constexpr ExprKind KIND = ExprKind::NoneLiteral;
};

struct EllipsisExpr : Expr {
  static constexpr ExprKind KIND = ExprKind::EllipsisLiteral;
};

struct Attribute : Expr {
  static constexpr ExprKind KIND = ExprKind::Attribute;
  Expr* value = nullptr;
  Identifier attr;
  ExprContext ctx{};
};

struct Subscript : Expr {
  static constexpr ExprKind KIND = ExprKind::Subscript;
  Expr* value = nullptr;
  Expr* slice = nullptr;  // a Slice, a Tuple of slices/expressions, or any expression
  ExprContext ctx{};
};

struct Starred : Expr {
  static constexpr ExprKind KIND = ExprKind::Starred;
  Expr* value = nullptr;
  ExprContext ctx{};
};

struct Name : Expr {
  static constexpr ExprKind KIND = ExprKind::Name;
  std::string_view id;  // NFKC-normalised, as CPython
  ExprContext ctx{};
};

struct List : Expr {
  static constexpr ExprKind KIND = ExprKind::List;
  std::span<Expr*> elts;
  ExprContext ctx{};
};

// An unparenthesized tuple runs from its first element to its last token (a trailing
// comma included); a parenthesized one includes the parentheses.
struct Tuple : Expr {
  static constexpr ExprKind KIND = ExprKind::Tuple;
  std::span<Expr*> elts;
  ExprContext ctx{};
  bool parenthesized = false;
};

// Inside brackets only; the range excludes the brackets.
struct Slice : Expr {
  static constexpr ExprKind KIND = ExprKind::Slice;
  Expr* lower = nullptr;
  Expr* upper = nullptr;
  Expr* step = nullptr;
};

// Escape commands exist only in notebook sources; the parser never makes them (the kind is
// here so the numbering and the tree are complete).
enum class IpyEscapeKind : uint8_t { Shell, ShCap, Help, Help2, Magic, Magic2, Quote, Quote2, Paren };
struct IpyEscapeExpr : Expr {
  static constexpr ExprKind KIND = ExprKind::IpyEscapeCommand;
  IpyEscapeKind escape_kind{};
  std::string_view value;
};

// ---------------------------------------------------------------------------------------
// Statements and their helper nodes (filled by module mode).

struct Decorator : Node {  // from "@" to the end of the expression
  Expr* expression = nullptr;
};

struct TypeVar : TypeParam {
  static constexpr TypeParamKind KIND = TypeParamKind::TypeVar;
  Identifier name;
  Expr* bound = nullptr;
  Expr* default_value = nullptr;
};
struct TypeVarTuple : TypeParam {
  static constexpr TypeParamKind KIND = TypeParamKind::TypeVarTuple;
  Identifier name;
  Expr* default_value = nullptr;
};
struct ParamSpec : TypeParam {
  static constexpr TypeParamKind KIND = TypeParamKind::ParamSpec;
  Identifier name;
  Expr* default_value = nullptr;
};

struct TypeParams : Node {  // "[" to "]"
  std::span<TypeParam*> type_params;
};

struct ElifElseClause : Node {  // from "elif"/"else" to the end of its body
  Expr* test = nullptr;         // null for "else"
  std::span<Stmt*> body;
};

struct ExceptHandler : Node {  // from "except" to the end of its body
  Expr* type = nullptr;
  Identifier* name = nullptr;
  std::span<Stmt*> body;
};

struct Alias : Node {
  Identifier name;  // dotted for "import a.b"
  Identifier* asname = nullptr;
};

struct WithItem : Node {
  Expr* context_expr = nullptr;
  Expr* optional_vars = nullptr;
};

struct MatchCase : Node {  // from "case" to the end of its body
  Pattern* pattern = nullptr;
  Expr* guard = nullptr;
  std::span<Stmt*> body;
};

struct PatternKeyword : Node {
  Identifier attr;
  Pattern* pattern = nullptr;
};

struct PatternArguments : Node {  // "(" to ")"
  std::span<Pattern*> patterns;
  std::span<PatternKeyword> keywords;
};

struct FunctionDef : Stmt {  // from the first decorator's "@"
  static constexpr StmtKind KIND = StmtKind::FunctionDef;
  bool is_async = false;
  std::span<Decorator> decorator_list;
  Identifier name;
  TypeParams* type_params = nullptr;
  Parameters* parameters = nullptr;  // "(" to ")"
  Expr* returns = nullptr;
  std::span<Stmt*> body;
};

struct ClassDef : Stmt {
  static constexpr StmtKind KIND = StmtKind::ClassDef;
  std::span<Decorator> decorator_list;
  Identifier name;
  TypeParams* type_params = nullptr;
  Arguments* arguments = nullptr;  // null without parentheses
  std::span<Stmt*> body;
};

struct Return : Stmt {
  static constexpr StmtKind KIND = StmtKind::Return;
  Expr* value = nullptr;
};

struct Delete : Stmt {
  static constexpr StmtKind KIND = StmtKind::Delete;
  std::span<Expr*> targets;
};

struct TypeAlias : Stmt {
  static constexpr StmtKind KIND = StmtKind::TypeAlias;
  Expr* name = nullptr;
  TypeParams* type_params = nullptr;
  Expr* value = nullptr;
};

struct Assign : Stmt {
  static constexpr StmtKind KIND = StmtKind::Assign;
  std::span<Expr*> targets;
  Expr* value = nullptr;
};

struct AugAssign : Stmt {
  static constexpr StmtKind KIND = StmtKind::AugAssign;
  Expr* target = nullptr;
  Operator op{};
  Expr* value = nullptr;
};

struct AnnAssign : Stmt {
  static constexpr StmtKind KIND = StmtKind::AnnAssign;
  Expr* target = nullptr;
  Expr* annotation = nullptr;
  Expr* value = nullptr;
  bool simple = false;
};

struct For : Stmt {
  static constexpr StmtKind KIND = StmtKind::For;
  bool is_async = false;
  Expr* target = nullptr;
  Expr* iter = nullptr;
  std::span<Stmt*> body;
  std::span<Stmt*> orelse;
};

struct While : Stmt {
  static constexpr StmtKind KIND = StmtKind::While;
  Expr* test = nullptr;
  std::span<Stmt*> body;
  std::span<Stmt*> orelse;
};

struct If : Stmt {
  static constexpr StmtKind KIND = StmtKind::If;
  Expr* test = nullptr;
  std::span<Stmt*> body;
  std::span<ElifElseClause> elif_else_clauses;
};

struct With : Stmt {
  static constexpr StmtKind KIND = StmtKind::With;
  bool is_async = false;
  std::span<WithItem> items;
  std::span<Stmt*> body;
};

struct Match : Stmt {
  static constexpr StmtKind KIND = StmtKind::Match;
  Expr* subject = nullptr;
  std::span<MatchCase> cases;
};

struct Raise : Stmt {
  static constexpr StmtKind KIND = StmtKind::Raise;
  Expr* exc = nullptr;
  Expr* cause = nullptr;
};

struct Try : Stmt {
  static constexpr StmtKind KIND = StmtKind::Try;
  std::span<Stmt*> body;
  std::span<ExceptHandler*> handlers;
  std::span<Stmt*> orelse;
  std::span<Stmt*> finalbody;
  bool is_star = false;
};

struct Assert : Stmt {
  static constexpr StmtKind KIND = StmtKind::Assert;
  Expr* test = nullptr;
  Expr* msg = nullptr;
};

struct Import : Stmt {
  static constexpr StmtKind KIND = StmtKind::Import;
  std::span<Alias> names;
  bool is_lazy = false;  // "lazy import ..."
};

struct ImportFrom : Stmt {
  static constexpr StmtKind KIND = StmtKind::ImportFrom;
  Identifier* module = nullptr;
  std::span<Alias> names;
  uint32_t level = 0;
  bool is_lazy = false;
};

struct Global : Stmt {
  static constexpr StmtKind KIND = StmtKind::Global;
  std::span<Identifier> names;
};

struct Nonlocal : Stmt {
  static constexpr StmtKind KIND = StmtKind::Nonlocal;
  std::span<Identifier> names;
};

struct ExprStmt : Stmt {
  static constexpr StmtKind KIND = StmtKind::Expr;
  Expr* value = nullptr;
};

struct Pass : Stmt {
  static constexpr StmtKind KIND = StmtKind::Pass;
};
struct Break : Stmt {
  static constexpr StmtKind KIND = StmtKind::Break;
};
struct Continue : Stmt {
  static constexpr StmtKind KIND = StmtKind::Continue;
};

struct IpyEscapeStmt : Stmt {
  static constexpr StmtKind KIND = StmtKind::IpyEscapeCommand;
  IpyEscapeKind escape_kind{};
  std::string_view value;
};

// Patterns.
struct MatchValue : Pattern {
  static constexpr PatternKind KIND = PatternKind::MatchValue;
  Expr* value = nullptr;
};
enum class Singleton : uint8_t { None, True, False };
struct MatchSingleton : Pattern {
  static constexpr PatternKind KIND = PatternKind::MatchSingleton;
  Singleton value{};
};
struct MatchSequence : Pattern {
  static constexpr PatternKind KIND = PatternKind::MatchSequence;
  std::span<Pattern*> patterns;
};
struct MatchMapping : Pattern {
  static constexpr PatternKind KIND = PatternKind::MatchMapping;
  std::span<Expr*> keys;
  std::span<Pattern*> patterns;
  Identifier* rest = nullptr;
};
struct MatchClass : Pattern {
  static constexpr PatternKind KIND = PatternKind::MatchClass;
  Expr* cls = nullptr;
  PatternArguments arguments;
};
struct MatchStar : Pattern {
  static constexpr PatternKind KIND = PatternKind::MatchStar;
  Identifier* name = nullptr;  // null for "*_"
};
struct MatchAs : Pattern {
  static constexpr PatternKind KIND = PatternKind::MatchAs;
  Pattern* pattern = nullptr;
  Identifier* name = nullptr;  // null for "_"
};
struct MatchOr : Pattern {
  static constexpr PatternKind KIND = PatternKind::MatchOr;
  std::span<Pattern*> patterns;
};

// Roots.
struct Module : Node {  // the whole text
  std::span<Stmt*> body;
};
struct ExpressionRoot : Node {  // the whole text; `body` is the one expression
  Expr* body = nullptr;
};

// ---------------------------------------------------------------------------------------
// Node references and kind tables.

// (kind, identity): the identity is the node's address, stable for the arena's life.
struct NodeRef {
  NodeKind kind = NodeKind::None;
  const Node* node = nullptr;
  bool operator==(const NodeRef&) const = default;
  explicit operator bool() const { return node != nullptr; }
  ByteRange range() const { return node != nullptr ? node->range : ByteRange{}; }
};

NodeKind node_kind(ExprKind kind);         // table: kind + 27
NodeKind node_kind(StmtKind kind);         // kind + 2
NodeKind node_kind(PatternKind kind);      // kind + 63
NodeKind node_kind(TypeParamKind kind);    // kind + 71
NodeKind node_kind(StringPartKind kind);   // 91, 92, 89, 90
NodeKind node_kind(ElementKind kind);      // 61, 62
// The expression kind's number 0 to 32 (the sandbox's "Discriminant(N)").
inline uint32_t expr_kind_number(ExprKind kind) { return static_cast<uint32_t>(kind); }

NodeRef ref(const Expr* e);
NodeRef ref(const Stmt* s);
NodeRef ref(const Pattern* p);
NodeRef ref(const TypeParam* t);
NodeRef ref(const StringPart* p);
NodeRef ref(const InterpolatedElement* e);

// Stable names ("BinOp", "FStringPart", ...) for dumps and messages.
std::string_view node_kind_name(NodeKind kind);
std::string_view expr_kind_name(ExprKind kind);

// ---------------------------------------------------------------------------------------
// Source-order walk.

enum class WalkAction : uint8_t { Traverse, SkipChildren };

// A visitor is a table of two operations and a context. `enter` runs before a node's
// children and may skip them; `leave` runs after them (also for a skipped node).
struct SourceOrderVisitor {
  void* context = nullptr;
  WalkAction (*enter)(void* context, NodeRef node) = nullptr;
  void (*leave)(void* context, NodeRef node) = nullptr;
};

// Calls enter/leave around `root` and every node below it, children in source order:
// call arguments merged by position (see arguments_in_source_order), dict keys before
// their values, a conditional's body before its test, each parameter before its default,
// string parts with their elements and format specs, a comprehension's element before its
// clauses; statements as laid out (decorators, type parameters, parameters, returns, body;
// test, body, elif/else clauses; ...). Identifiers (NodeKind 93) are not visited.
// Iterative: any depth is safe.
void walk_source_order(NodeRef root, const SourceOrderVisitor& visitor);

// Appends a node's direct children to `out`, in the walk's order.
void children_in_source_order(NodeRef node, std::vector<NodeRef>& out);

// Trees the parser returns are at most this many nodes deep (root to leaf, every node
// kind counted); deeper input, a long "a + b + c ..." chain included, is a syntax error.
// Recursive consumers (printers, rewriters) may rely on it.
inline constexpr uint32_t MAX_TREE_DEPTH = 1000;

// The number of nodes on the longest root-to-leaf path (1 for a leaf), and optionally the
// node at its end. Iterative.
uint32_t tree_depth(NodeRef root, NodeRef* deepest = nullptr);

// A call's positional and keyword arguments merged by start offset (ties: positional
// first), as NodeRefs (Keyword nodes for keywords).
void arguments_in_source_order(const Arguments& arguments, std::vector<NodeRef>& out);

}  // namespace nuvra::python_parser
