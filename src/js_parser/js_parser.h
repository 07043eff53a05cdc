// JavaScript parser with scope resolution: reads one text as an ECMAScript module (strict
// code, import/export, top-level await) into an arena-allocated tree with UTF-8 byte spans,
// then resolves every identifier reference to a declared symbol or leaves it unresolved.
// Nodes are one tagged struct (`NodeKind` plus the slots a, b, c, d, list, whose meaning
// per kind is listed below and read through named accessors such as `callee()`);
// parenthesised expressions stay `ParenthesizedExpression` nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/arena.h"
#include "util/byte_range.h"

namespace nuvra::js_parser {

// ---------------------------------------------------------------------------------------
// Errors. Texts are for developers only; callers decide by `code` (or by "list is empty").

#define NUVRA_JS_ERRORS(X)                                                                \
  X(InvalidUtf8, "source is not valid UTF-8")                                             \
  X(SourceTooLarge, "source is larger than 4 GiB")                                        \
  X(TooDeeplyNested, "nesting too deep")                                                  \
  X(UnexpectedToken, "unexpected token")                                                  \
  X(UnexpectedEnd, "unexpected end of input")                                             \
  X(InvalidCharacter, "invalid character")                                                \
  X(UnterminatedString, "unterminated string literal")                                    \
  X(UnterminatedTemplate, "unterminated template literal")                                \
  X(UnterminatedRegExp, "unterminated regular expression literal")                        \
  X(UnterminatedComment, "unterminated comment")                                          \
  X(InvalidNumber, "invalid numeric literal")                                             \
  X(InvalidEscape, "invalid escape sequence")                                             \
  X(OctalInStrictMode, "octal literals and escapes are not allowed in strict mode")       \
  X(InvalidRegExpFlags, "invalid regular expression flags")                               \
  X(InvalidRegExp, "invalid regular expression")                                          \
  X(ReservedWord, "reserved word cannot be used as an identifier")                        \
  X(EscapedKeyword, "keywords cannot contain escape sequences")                           \
  X(InvalidAssignmentTarget, "invalid assignment target")                                 \
  X(InvalidDestructuringTarget, "invalid destructuring target")                           \
  X(InvalidBindingName, "eval and arguments cannot be bound or assigned in strict mode")  \
  X(InvalidArrowParameters, "invalid arrow function parameters")                          \
  X(ShorthandInitializer, "shorthand property initializer outside a destructuring pattern") \
  X(MissingInitializer, "missing initializer in destructuring or const declaration")      \
  X(LexicalDeclarationInStatement, "lexical declaration is not allowed here")             \
  X(FunctionInStatement, "function declaration is not allowed here")                      \
  X(InvalidForInOfLeft, "invalid left-hand side in for-in or for-of")                     \
  X(ForInOfInitializer, "for-in and for-of declarations may not have initializers")       \
  X(IllegalReturn, "return outside a function")                                           \
  X(IllegalBreak, "break outside a loop or switch")                                       \
  X(IllegalContinue, "continue outside a loop")                                           \
  X(UndefinedLabel, "undefined label")                                                    \
  X(DuplicateLabel, "label already declared")                                             \
  X(IllegalAwait, "await is only valid in async functions and at the module top level")   \
  X(IllegalYield, "yield is only valid in generator functions")                           \
  X(AwaitOrYieldInParameters, "await or yield expression in formal parameters")           \
  X(IllegalNewTarget, "new.target outside a function")                                    \
  X(IllegalSuper, "super is not allowed here")                                            \
  X(IllegalDelete, "delete of an unqualified identifier or private field")                \
  X(IllegalWith, "with statement in strict mode")                                         \
  X(DuplicateParameter, "duplicate parameter name")                                       \
  X(UseStrictNonSimple, "\"use strict\" in a function with non-simple parameters")        \
  X(DuplicateProto, "duplicate __proto__ property")                                       \
  X(DuplicateConstructor, "a class may only have one constructor")                        \
  X(InvalidConstructor, "constructor cannot be a getter, setter, generator or async")     \
  X(InvalidClassMember, "invalid class member name")                                      \
  X(DuplicatePrivateName, "private name already declared")                                \
  X(UndeclaredPrivateName, "private name is not declared in an enclosing class")          \
  X(InvalidAccessorParameters, "wrong number of getter or setter parameters")             \
  X(InvalidRestElement, "rest element must be last and have no initializer")              \
  X(InvalidOptionalChain, "invalid optional chain")                                       \
  X(MixedCoalesce, "?? cannot be mixed with && or || without parentheses")                \
  X(UnaryBeforeExponent, "unary operator before ** needs parentheses")                    \
  X(InvalidImportExport, "import and export may only appear at the module top level")     \
  X(InvalidModuleName, "module export name is not valid")                                 \
  X(DuplicateExport, "duplicate export name")                                             \
  X(UndefinedExport, "exported binding is not declared in the module")                    \
  X(Redeclaration, "identifier has already been declared")                                \
  X(LetInLexicalBinding, "let cannot be a lexically bound name")

enum class ErrorCode : uint8_t {
#define NUVRA_JS_ENUM(name, text) name,
  NUVRA_JS_ERRORS(NUVRA_JS_ENUM)
#undef NUVRA_JS_ENUM
};

// Fixed English text of a code; the view points to static storage.
std::string_view error_message(ErrorCode code);

struct SyntaxError {
  ErrorCode code;
  ByteRange range;  // into the parsed source; always within [0, source size]
  bool operator==(const SyntaxError&) const = default;
};

// ---------------------------------------------------------------------------------------
// Tree.

// Every node kind in number order; its name (node_kind_name) is the enumerator spelled out.
#define NUVRA_JS_NODE_KINDS(X)                                                              \
  /* Invalid stands in for a missing part; appears only in trees with syntax errors. */     \
  X(Invalid) X(Program)                                                                     \
  /* Statements and declarations. */                                                        \
  X(ExpressionStatement) X(BlockStatement) X(EmptyStatement) X(DebuggerStatement)           \
  X(VariableDeclaration) X(VariableDeclarator) X(FunctionDeclaration) X(ClassDeclaration)   \
  X(ReturnStatement) X(IfStatement) X(ForStatement) X(ForInStatement) X(ForOfStatement)     \
  X(WhileStatement) X(DoWhileStatement) X(BreakStatement) X(ContinueStatement)              \
  X(ThrowStatement) X(TryStatement) X(CatchClause) X(SwitchStatement) X(SwitchCase)         \
  X(LabeledStatement) X(ImportDeclaration) X(ImportSpecifier) X(ImportDefaultSpecifier)     \
  X(ImportNamespaceSpecifier) X(ImportAttributes) X(ImportAttribute)                        \
  X(ExportNamedDeclaration) X(ExportDefaultDeclaration) X(ExportAllDeclaration)             \
  X(ExportSpecifier)                                                                        \
  /* Identifiers: every kind carries `text` (the name, escapes decoded) and `id`. */        \
  X(IdentifierReference) X(BindingIdentifier) X(IdentifierName) X(LabelIdentifier)          \
  X(PrivateName)                                                                            \
  /* Expressions. */                                                                        \
  X(ThisExpression) X(Super) X(NullLiteral) X(BooleanLiteral) X(NumericLiteral)             \
  X(BigIntLiteral) X(StringLiteral) X(RegExpLiteral) X(TemplateLiteral) X(TemplateElement)  \
  X(TaggedTemplate) X(ArrayExpression) X(ObjectExpression) X(Property) X(SpreadElement)     \
  X(Elision) X(FunctionExpression) X(ArrowFunction) X(FunctionBody) X(ClassExpression)      \
  X(MethodDefinition) X(PropertyDefinition) X(StaticBlock) X(MemberExpression)              \
  X(CallExpression) X(NewExpression) X(ChainExpression) X(UnaryExpression)                  \
  X(UpdateExpression) X(BinaryExpression) X(LogicalExpression) X(ConditionalExpression)     \
  X(AssignmentExpression) X(SequenceExpression) X(YieldExpression) X(AwaitExpression)       \
  X(ParenthesizedExpression) X(MetaProperty) X(ImportExpression)                            \
  /* Binding and assignment patterns (`Property` serves inside ObjectPattern too). */       \
  X(ObjectPattern) X(ArrayPattern) X(AssignmentPattern) X(RestElement)

enum class NodeKind : uint8_t {
#define NUVRA_JS_NODE_KIND(name) name,
  NUVRA_JS_NODE_KINDS(NUVRA_JS_NODE_KIND)
#undef NUVRA_JS_NODE_KIND
};

enum class Operator : uint8_t {
  None,
  // Assignment.
  Assign, AddAssign, SubAssign, MulAssign, DivAssign, ModAssign, ExpAssign, ShlAssign,
  ShrAssign, UShrAssign, BitAndAssign, BitOrAssign, BitXorAssign, AndAssign, OrAssign,
  NullishAssign,
  // Binary.
  Equal, NotEqual, StrictEqual, StrictNotEqual, Less, LessEqual, Greater, GreaterEqual,
  Shl, Shr, UShr, Add, Sub, Mul, Div, Mod, Exp, BitOr, BitXor, BitAnd, In, Instanceof,
  // Logical.
  And, Or, Nullish,
  // Unary and update.
  Plus, Minus, Not, BitNot, Typeof, Void, Delete, Increment, Decrement,
};
// Name of a node kind ("CallExpression"); static storage.
std::string_view node_kind_name(NodeKind kind);

// Source spelling of an operator ("+=", "typeof", ...); static storage.
std::string_view operator_text(Operator op);

// `VariableDeclaration::op` is not an Operator; it holds a DeclarationKind.
enum class DeclarationKind : uint8_t { Var, Let, Const };
// `Property::op` (object literals) and `MethodDefinition::op` hold a PropertyKind.
enum class PropertyKind : uint8_t { Init, Method, Get, Set, Constructor };

namespace node_flags {
inline constexpr uint16_t Async = 1 << 0;           // functions, arrows, methods
inline constexpr uint16_t Generator = 1 << 1;       // functions, methods
inline constexpr uint16_t ExpressionBody = 1 << 2;  // ArrowFunction: b is an expression
inline constexpr uint16_t Computed = 1 << 3;        // Member `a[b]`; keys in brackets
inline constexpr uint16_t Shorthand = 1 << 4;       // Property `{ a }` / `{ a = 1 }`
inline constexpr uint16_t Static = 1 << 5;          // class members
inline constexpr uint16_t Optional = 1 << 6;        // this link of a chain is `?.`
inline constexpr uint16_t Prefix = 1 << 7;          // UpdateExpression `++a`
inline constexpr uint16_t Delegate = 1 << 8;        // `yield*`
inline constexpr uint16_t Await = 1 << 9;           // `for await`
inline constexpr uint16_t HasCooked = 1 << 10;      // TemplateElement has a cooked value
inline constexpr uint16_t Directive = 1 << 11;      // ExpressionStatement is a directive
inline constexpr uint16_t SimpleParameters = 1 << 12;  // functions: plain identifiers only
inline constexpr uint16_t Value = 1 << 13;          // BooleanLiteral `true`
inline constexpr uint16_t TrailingComma = 1 << 14;  // array/object literal ends with ','
inline constexpr uint16_t CoverInitializer = 1 << 15;  // Property `{ a = 1 }` (parser-internal)
}  // namespace node_flags

struct Node;
// A run of child pointers in the arena; never contains null.
struct NodeList {
  Node** items = nullptr;
  uint32_t size = 0;
  Node* const* begin() const { return items; }
  Node* const* end() const { return items + size; }
  Node* operator[](uint32_t i) const { return items[i]; }
  bool empty() const { return size == 0; }
};

// One tree node. Fields by kind ("?" marks a child that may be null; lists never hold null):
//   Program                list: statements
//   ExpressionStatement    a: expression (flag Directive for a directive prologue string)
//   BlockStatement         list: statements        FunctionBody   list: statements
//   VariableDeclaration    op: DeclarationKind, list: VariableDeclarator
//   VariableDeclarator     a: target (BindingIdentifier or pattern), b?: initializer
//   FunctionDeclaration, FunctionExpression
//                          a?: BindingIdentifier, list: parameters (patterns, RestElement),
//                          b: FunctionBody; flags Async, Generator, SimpleParameters
//   ArrowFunction          list: parameters, b: FunctionBody or expression (ExpressionBody)
//   ClassDeclaration, ClassExpression
//                          a?: BindingIdentifier, b?: superclass expression,
//                          list: MethodDefinition, PropertyDefinition, StaticBlock
//   MethodDefinition       a: key, b: FunctionExpression; op: PropertyKind; Static, Computed.
//                          A method's FunctionExpression (here and in object literals)
//                          spans from its parameter list's '(' to the end of its body.
//   PropertyDefinition     a: key, b?: initializer; Static, Computed
//   StaticBlock            list: statements
//   ReturnStatement, ThrowStatement      a?: argument (always present for throw)
//   IfStatement            a: test, b: consequent, c?: alternate
//   ForStatement           a?: init (VariableDeclaration or expression), b?: test,
//                          c?: update, d: body
//   ForInStatement, ForOfStatement
//                          a: left (VariableDeclaration or assignment target), b: right,
//                          d: body; ForOf flag Await for `for await`
//   WhileStatement, DoWhileStatement     a: test, d: body
//   BreakStatement, ContinueStatement    a?: LabelIdentifier
//   TryStatement           a: block, b?: CatchClause, c?: finalizer block
//   CatchClause            a?: parameter pattern, b: block
//   SwitchStatement        a: discriminant, list: SwitchCase
//   SwitchCase             a?: test (null for default), list: statements
//   LabeledStatement       a: LabelIdentifier, b: body
//   ImportDeclaration      a: source StringLiteral, b?: ImportAttributes, list: specifiers
//   ImportSpecifier        a: imported (IdentifierName or StringLiteral), b: BindingIdentifier
//   ImportDefaultSpecifier, ImportNamespaceSpecifier    b: BindingIdentifier
//   ImportAttributes       list: ImportAttribute (a: key, b: StringLiteral value)
//   ExportNamedDeclaration a?: declaration, list: ExportSpecifier, b?: source, c?: attributes
//   ExportSpecifier        a: local (IdentifierReference without `from`, otherwise
//                          IdentifierName or StringLiteral), b: exported name (an
//                          IdentifierName or StringLiteral; a separate node for `{ x }`,
//                          the same node as `a` for `{ "x" } from`)
//   ExportDefaultDeclaration  a: FunctionDeclaration, ClassDeclaration (a? id) or expression
//   ExportAllDeclaration   a?: exported name, b: source, c?: attributes
//   Identifier kinds       text: name; id: dense index among identifier nodes of the parse
//                          (PrivateName included), used by Semantics::symbol_of/reference_of
//   PrivateName            text: name without '#'
//   BooleanLiteral         flag Value when true
//   NumericLiteral         number: value; text: source spelling
//   BigIntLiteral          text: digits as written, without separators and without `n`
//   StringLiteral          text: value (escapes decoded; lone surrogates become U+FFFD)
//   RegExpLiteral          text: pattern between the slashes; see `regexp_flags`
//   TemplateLiteral        list: TemplateElement, expression, TemplateElement, ... (odd count)
//   TemplateElement        text: cooked value when flag HasCooked; range: the raw characters
//   TaggedTemplate         a: tag, b: TemplateLiteral
//   ArrayExpression        list: elements (Elision for holes, an empty range at its comma;
//                          SpreadElement)
//   ObjectExpression       list: Property, SpreadElement
//   Property               a: key, b: value; op: PropertyKind; Computed, Shorthand. Keys are
//                          IdentifierName, StringLiteral, NumericLiteral, BigIntLiteral,
//                          PrivateName (classes) or any expression when Computed. With
//                          Shorthand, a and b are distinct nodes over the same span; b is
//                          the IdentifierReference (expression) or BindingIdentifier (pattern),
//                          or an AssignmentPattern for `{ a = 1 }` in a pattern.
//   SpreadElement, RestElement    a: argument / target
//   MemberExpression       a: object, b: property (IdentifierName, PrivateName, or an
//                          expression when Computed); flag Optional for `?.`
//   CallExpression         a: callee, list: arguments; flag Optional for `f?.()`
//   NewExpression          a: callee, list: arguments
//   ChainExpression        a: the whole optional chain (outermost member or call)
//   UnaryExpression, UpdateExpression     op, a
//   BinaryExpression, LogicalExpression   op, a, b (`#x in o` has a PrivateName on the left)
//   ConditionalExpression  a: test, b: consequent, c: alternate
//   AssignmentExpression   op, a: target (IdentifierReference, member, pattern), b: value
//   SequenceExpression     list: expressions
//   YieldExpression        a?: argument; flag Delegate      AwaitExpression   a: argument
//   ParenthesizedExpression  a: the inner expression; the range includes the parentheses
//   MetaProperty           a: IdentifierName `new`/`import`, b: IdentifierName
//   ImportExpression       a: specifier, b?: options
//   ObjectPattern          list: Property (b is the value pattern), RestElement
//   ArrayPattern           list: Elision, patterns, RestElement
//   AssignmentPattern      a: target, b: default value
struct Node {
  NodeKind kind = NodeKind::Invalid;
  uint8_t op = 0;     // Operator, DeclarationKind or PropertyKind, by kind
  uint16_t flags = 0; // node_flags
  ByteRange range;    // half-open UTF-8 byte offsets into the source
  uint32_t id = 0;    // identifier kinds: index into the semantics' per-identifier tables
  std::string_view text;  // into the source, or into the tree's arena when decoded
  double number = 0;
  Node* a = nullptr;
  Node* b = nullptr;
  Node* c = nullptr;
  Node* d = nullptr;
  NodeList list;

  bool has(uint16_t flag) const { return (flags & flag) != 0; }
  Operator oper() const { return static_cast<Operator>(op); }

  // The children by the names of the table above, to read (const) or to set. Most name
  // one slot whatever the kind; test, init, body, local, source, attributes and exported
  // pick theirs by kind.
  Node*& expression() { return a; }       // ExpressionStatement, Parenthesized, Chain
  Node* expression() const { return a; }
  Node*& argument() { return a; }         // Return, Throw, Spread, Rest, Unary, Update, Yield, Await
  Node* argument() const { return a; }
  Node*& target() { return a; }           // VariableDeclarator, Assignment, AssignmentPattern
  Node* target() const { return a; }
  Node*& value() { return b; }            // Property, members, ImportAttribute, Assignment
  Node* value() const { return b; }
  Node*& default_value() { return b; }    // AssignmentPattern
  Node* default_value() const { return b; }
  Node*& callee() { return a; }           // Call, New
  Node* callee() const { return a; }
  Node*& object() { return a; }           // Member
  Node* object() const { return a; }
  Node*& property() { return b; }         // Member, MetaProperty
  Node* property() const { return b; }
  Node*& key() { return a; }              // Property, members, ImportAttribute
  Node* key() const { return a; }
  Node*& left() { return a; }             // Binary, Logical, ForIn, ForOf
  Node* left() const { return a; }
  Node*& right() { return b; }
  Node* right() const { return b; }
  Node*& consequent() { return b; }       // If, Conditional
  Node* consequent() const { return b; }
  Node*& alternate() { return c; }
  Node* alternate() const { return c; }
  Node*& update() { return c; }           // For
  Node* update() const { return c; }
  Node*& binding() { return a; }          // function and class names, the catch parameter
  Node* binding() const { return a; }
  Node*& superclass() { return b; }
  Node* superclass() const { return b; }
  Node*& tag() { return a; }              // TaggedTemplate
  Node* tag() const { return a; }
  Node*& quasi() { return b; }
  Node* quasi() const { return b; }
  Node*& block() { return a; }            // Try
  Node* block() const { return a; }
  Node*& handler() { return b; }
  Node* handler() const { return b; }
  Node*& finalizer() { return c; }
  Node* finalizer() const { return c; }
  Node*& discriminant() { return a; }     // Switch
  Node* discriminant() const { return a; }
  Node*& label() { return a; }            // Labeled, Break, Continue
  Node* label() const { return a; }
  Node*& declaration() { return a; }      // ExportNamed, ExportDefault
  Node* declaration() const { return a; }
  Node*& imported() { return a; }         // ImportSpecifier
  Node* imported() const { return a; }
  Node*& specifier() { return a; }        // ImportExpression
  Node* specifier() const { return a; }
  Node*& options() { return b; }
  Node* options() const { return b; }
  Node*& meta() { return a; }             // MetaProperty
  Node* meta() const { return a; }
  Node*& test() { return kind == NodeKind::ForStatement ? b : a; }
  Node* test() const { return kind == NodeKind::ForStatement ? b : a; }
  Node*& init() { return kind == NodeKind::ForStatement ? a : b; }  // For, VariableDeclarator
  Node* init() const { return kind == NodeKind::ForStatement ? a : b; }
  Node*& body() { return is_loop() ? d : b; }  // loops; functions, arrows, Labeled, CatchClause
  Node* body() const { return is_loop() ? d : b; }
  // ExportSpecifier: its a; the import specifiers: the BindingIdentifier in b.
  Node*& local() { return kind == NodeKind::ExportSpecifier ? a : b; }
  Node* local() const { return kind == NodeKind::ExportSpecifier ? a : b; }
  Node*& source() { return kind == NodeKind::ImportDeclaration ? a : b; }
  Node* source() const { return kind == NodeKind::ImportDeclaration ? a : b; }
  Node*& attributes() { return kind == NodeKind::ImportDeclaration ? b : c; }
  Node* attributes() const { return kind == NodeKind::ImportDeclaration ? b : c; }
  Node*& exported() { return kind == NodeKind::ExportAllDeclaration ? a : b; }  // ExportAll, ExportSpecifier
  Node* exported() const { return kind == NodeKind::ExportAllDeclaration ? a : b; }

 private:
  bool is_loop() const {
    return kind == NodeKind::ForStatement || kind == NodeKind::ForInStatement || kind == NodeKind::ForOfStatement ||
           kind == NodeKind::WhileStatement || kind == NodeKind::DoWhileStatement;
  }
};
static_assert(std::is_trivially_destructible_v<Node>);

// Flags of a RegExpLiteral ("gu", ...); points into the same text as the node's source.
inline std::string_view regexp_flags(const Node& regexp) {
  uint32_t flags_start = regexp.range.start + 2 + static_cast<uint32_t>(regexp.text.size());
  return {regexp.text.data() + regexp.text.size() + 1, regexp.range.end - flags_start};
}

// Strips any number of ParenthesizedExpression wrappers; null stays null.
inline const Node* skip_parentheses(const Node* node) {
  while (node && node->kind == NodeKind::ParenthesizedExpression) node = node->expression();
  return node;
}

// The bump arena owning a tree's nodes, lists and decoded strings. Chunks never move, so
// pointers stay valid when the owning ParsedProgram is moved.
using Arena = nuvra::Arena;

// ---------------------------------------------------------------------------------------
// Parsing.

struct ParseOptions {
  // Bound on syntactic nesting (statements, expressions, patterns, and the length of
  // left-leaning chains such as `a + b + c` or `a.b.c`). The tree's depth stays below
  // about twice this figure, so recursive walkers of the tree need no limit of their own.
  // Crossing it gives the error TooDeeplyNested. At the default, parsing and analysis
  // need well under 128 KiB of stack in an optimised build (sanitizer builds need more).
  uint32_t max_depth = 400;
};

// Result of one parse. Owns the arena; `program` and every view in the tree point into the
// arena or into the source text, which the caller keeps alive for as long as it uses the tree.
struct ParsedProgram {
  std::string_view source;
  Arena arena;
  Node* program = nullptr;      // never null; a Program node (partial when errors is not empty)
  uint32_t identifier_count = 0;  // identifier nodes carry ids 0 .. identifier_count-1
  // Empty when the text is a valid module as far as the parser checks. Parsing stops at
  // the first grammar error, so after one there is usually just one; early errors that do
  // not stop the parse (invalid targets, reserved names, ...) may add more.
  std::vector<SyntaxError> errors;
};

// Parses `source` as an ECMAScript module (strict mode, top-level await). Never throws for
// bad input; offsets in the tree and the errors are relative to the start of `source`.
// Time and memory are linear in the size of the text.
//
// Early errors checked besides the grammar: reserved words and escaped keywords as names,
// eval/arguments as bindings or targets, invalid assignment and destructuring targets,
// cover-grammar leftovers (`({ a = 1 })`, duplicate `__proto__`), arrow and rest
// parameters, missing initializers, lexical declarations and functions in statement
// position, for-in/of heads, return/break/continue/labels, await/yield placement
// (including in parameters), new.target, super, delete of names and private fields, with,
// legacy octal, "use strict" with non-simple parameters, class constructors, accessors,
// private names (declared, unique, `#x in o`), `?.` misuse, `??` mixed with `&&`/`||`,
// unary before `**`, import/export placement, and regular-expression flags and pattern
// syntax (groups, quantifiers, escapes, class ranges, group names; patterns with the `v`
// flag are not checked). Not checked either: the names in `\p{...}` property escapes, and
// well-formed Unicode of string module export names. `f() = 1` is rejected, as the
// language defines it.
ParsedProgram parse_javascript_program(std::string_view source, const ParseOptions& options = {});

// ---------------------------------------------------------------------------------------
// Scopes, symbols and references.

inline constexpr uint32_t NO_INDEX = UINT32_MAX;

enum class ScopeKind : uint8_t {
  Module,
  Function,      // function declaration, expression, method, accessor, constructor
  Arrow,
  FunctionBody,  // the body of a function with non-simple parameters (its own var scope)
  FunctionName,  // holds the name of a named function expression
  Class,         // class body; holds the name of a named class expression
  StaticBlock,
  Block,         // block statement
  Catch,         // catch parameter and the catch block's declarations
  For,           // head of a for / for-in / for-of with let or const
  Switch,
};

enum class SymbolKind : uint8_t {
  Var, Let, Const, Function, Class, Parameter, CatchParameter, Import,
  FunctionName,  // name of a named function expression, visible inside it only
  ClassName,     // name of a named class expression, visible inside it only
  Arguments,     // implicit `arguments` of a non-arrow function, made on first use
};

struct Scope {
  ScopeKind kind;
  uint32_t parent;   // NO_INDEX for the module scope (index 0)
  // Module: Program; Function, Arrow, FunctionName: the function node; FunctionBody: the
  // FunctionBody; Class: the class node; StaticBlock, Block: that node; Catch: the
  // CatchClause; For: the for/for-in/for-of statement; Switch: the SwitchStatement.
  const Node* node;
};

struct Symbol {
  std::string_view name;
  SymbolKind kind;
  uint32_t scope;
  const Node* declaration;          // the BindingIdentifier; null for Arguments
  std::vector<uint32_t> references;  // indices into Semantics::references, in source order
};

namespace reference_flags {
inline constexpr uint8_t Read = 1;
inline constexpr uint8_t Write = 2;  // assignment target, update operand, for-in/of left
}  // namespace reference_flags

struct Reference {
  const Node* identifier;  // an IdentifierReference node
  uint32_t symbol;         // NO_INDEX when unresolved
  uint32_t scope;          // the scope it occurs in
  uint8_t flags;           // reference_flags; `a += 1` is Read | Write
};

struct UnresolvedName {
  std::string_view name;
  std::vector<uint32_t> references;  // indices into Semantics::references, source order
};

struct Semantics {
  std::vector<Scope> scopes;        // [0] is the module scope; parents precede children
  std::vector<Symbol> symbols;
  std::vector<Reference> references;  // in source order
  // Unresolved references of the outermost scope grouped by name, ordered by each name's
  // first occurrence.
  std::vector<UnresolvedName> unresolved;
  std::vector<SyntaxError> errors;  // semantic (early) errors, in source order

  // Per identifier id: the reference made by an IdentifierReference (NO_INDEX otherwise).
  std::vector<uint32_t> reference_of_identifier;
  // Per identifier id: the symbol a BindingIdentifier declares, or that an
  // IdentifierReference resolves to (NO_INDEX when unresolved or not an identifier use).
  std::vector<uint32_t> symbol_of_identifier;

  // Symbol of an identifier node (see symbol_of_identifier); NO_INDEX for other nodes.
  uint32_t symbol_of(const Node& identifier) const;
  // Reference index of an IdentifierReference node; NO_INDEX for other nodes.
  uint32_t reference_of(const Node& identifier) const;
};

// Builds scopes, declares every binding (with hoisting) and resolves every reference.
// Resolution ignores the temporal dead zone: a use before `let x` in the same scope
// resolves to that `x`. A reference to `arguments` inside a non-arrow function resolves to
// that function's implicit Arguments symbol; at the top level it is unresolved.
// Reports redeclarations (including duplicate parameters and catch-parameter clashes),
// exports of undeclared names and duplicate export names as errors. Meant for a program
// without syntax errors; on a partial tree it still terminates and never throws for bad
// input. The result points into `parsed`, which must outlive it.
Semantics build_javascript_semantics(const ParsedProgram& parsed);

}  // namespace nuvra::js_parser
