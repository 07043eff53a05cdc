// The tree's storage and fixed texts: the bump arena, error messages and operator
// spellings, each a table indexed by its enum.
#include <algorithm>
#include <array>
#include <cstring>

#include "js_parser/js_parser.h"

namespace nuvra::js_parser {

// Builds its table by expanding the error list macro so that each entry keeps only its text, so
// entry n is the text of the n-th listed error and the code's numeric value picks it.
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
#define NUVRA_JS_NODE_KIND_NAME(name) #name,
      NUVRA_JS_NODE_KINDS(NUVRA_JS_NODE_KIND_NAME)
#undef NUVRA_JS_NODE_KIND_NAME
  };
  // Fails the build if the name count differs from RestElement's value plus one, which ties the
  // table to a kind list that ends at RestElement.
  static_assert(std::size(NAMES) == static_cast<size_t>(NodeKind::RestElement) + 1);
  return NAMES[static_cast<size_t>(kind)];
}

std::string_view operator_text(Operator op) {
  // Spellings in Operator order, so "+" and "-" appear twice, once for each of their enum entries;
  // "?\?=" is escaped so it cannot be read as a trigraph.
  static constexpr std::string_view TEXTS[] = {
      "",   "=",   "+=",  "-=",  "*=",  "/=",     "%=",         "**=", "<<=", ">>=",
      ">>>=", "&=", "|=", "^=",  "&&=", "||=",    "?\?=",        "==",  "!=",  "===",
      "!==", "<",  "<=",  ">",   ">=",  "<<",     ">>",         ">>>", "+",   "-",
      "*",   "/",  "%",   "**",  "|",   "^",      "&",          "in",  "instanceof",
      "&&",  "||", "??",  "+",   "-",   "!",      "~",          "typeof", "void", "delete",
      "++",  "--",
  };
  // Ties the table length to Decrement being the last operator.
  static_assert(std::size(TEXTS) == static_cast<size_t>(Operator::Decrement) + 1);
  return TEXTS[static_cast<size_t>(op)];
}

}  // namespace nuvra::js_parser
