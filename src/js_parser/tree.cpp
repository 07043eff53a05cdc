// The tree's storage and fixed texts: the bump arena, error messages and operator
// spellings, each a table indexed by its enum.
#include <algorithm>
#include <array>
#include <cstring>

#include "js_parser/js_parser.h"

namespace nuvra::js {

std::string_view error_message(ErrorCode code) {
  static constexpr std::string_view TEXTS[] = {
#define NUVRA_JS_TEXT(name, text) text,
      NUVRA_JS_ERRORS(NUVRA_JS_TEXT)
#undef NUVRA_JS_TEXT
  };
  return TEXTS[static_cast<size_t>(code)];
}

std::string_view node_kind_name(NodeKind kind) {
  static constexpr std::string_view NAMES[] = {
      "Invalid",
      "Program",
      "ExpressionStatement",
      "BlockStatement",
      "EmptyStatement",
      "DebuggerStatement",
      "VariableDeclaration",
      "VariableDeclarator",
      "FunctionDeclaration",
      "ClassDeclaration",
      "ReturnStatement",
      "IfStatement",
      "ForStatement",
      "ForInStatement",
      "ForOfStatement",
      "WhileStatement",
      "DoWhileStatement",
      "BreakStatement",
      "ContinueStatement",
      "ThrowStatement",
      "TryStatement",
      "CatchClause",
      "SwitchStatement",
      "SwitchCase",
      "LabeledStatement",
      "ImportDeclaration",
      "ImportSpecifier",
      "ImportDefaultSpecifier",
      "ImportNamespaceSpecifier",
      "ImportAttributes",
      "ImportAttribute",
      "ExportNamedDeclaration",
      "ExportDefaultDeclaration",
      "ExportAllDeclaration",
      "ExportSpecifier",
      "IdentifierReference",
      "BindingIdentifier",
      "IdentifierName",
      "LabelIdentifier",
      "PrivateName",
      "ThisExpression",
      "Super",
      "NullLiteral",
      "BooleanLiteral",
      "NumericLiteral",
      "BigIntLiteral",
      "StringLiteral",
      "RegExpLiteral",
      "TemplateLiteral",
      "TemplateElement",
      "TaggedTemplate",
      "ArrayExpression",
      "ObjectExpression",
      "Property",
      "SpreadElement",
      "Elision",
      "FunctionExpression",
      "ArrowFunction",
      "FunctionBody",
      "ClassExpression",
      "MethodDefinition",
      "PropertyDefinition",
      "StaticBlock",
      "MemberExpression",
      "CallExpression",
      "NewExpression",
      "ChainExpression",
      "UnaryExpression",
      "UpdateExpression",
      "BinaryExpression",
      "LogicalExpression",
      "ConditionalExpression",
      "AssignmentExpression",
      "SequenceExpression",
      "YieldExpression",
      "AwaitExpression",
      "ParenthesizedExpression",
      "MetaProperty",
      "ImportExpression",
      "ObjectPattern",
      "ArrayPattern",
      "AssignmentPattern",
      "RestElement",
  };
  static_assert(std::size(NAMES) == static_cast<size_t>(NodeKind::RestElement) + 1);
  return NAMES[static_cast<size_t>(kind)];
}

std::string_view operator_text(Operator op) {
  static constexpr std::string_view TEXTS[] = {
      "",   "=",   "+=",  "-=",  "*=",  "/=",     "%=",         "**=", "<<=", ">>=",
      ">>>=", "&=", "|=", "^=",  "&&=", "||=",    "?\?=",        "==",  "!=",  "===",
      "!==", "<",  "<=",  ">",   ">=",  "<<",     ">>",         ">>>", "+",   "-",
      "*",   "/",  "%",   "**",  "|",   "^",      "&",          "in",  "instanceof",
      "&&",  "||", "??",  "+",   "-",   "!",      "~",          "typeof", "void", "delete",
      "++",  "--",
  };
  static_assert(std::size(TEXTS) == static_cast<size_t>(Operator::Decrement) + 1);
  return TEXTS[static_cast<size_t>(op)];
}

}  // namespace nuvra::js
