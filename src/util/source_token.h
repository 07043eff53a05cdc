// The positioned text records of template sources: a token (its text, byte span and 1-based
// line/column) and a comment. They sit below both the template parser and the expression
// sandbox, which reports the names and comments it finds as tokens, so neither reaches up
// into the other; the template tree (template_parser/ast.h) builds on them.
#pragma once

#include <cstdint>
#include <string>

namespace nuvra::template_parser {

struct LineCol {
  uint32_t line = 0;
  uint32_t column = 0;
  bool operator==(const LineCol&) const = default;
};

struct Token {
  std::string content;
  uint32_t start_index = 0;
  uint32_t end_index = 0;
  LineCol line_col;
  bool operator==(const Token&) const = default;
};

struct Comment {
  Token token;
  Token value;
  bool operator==(const Comment&) const = default;
};

}  // namespace nuvra::template_parser
