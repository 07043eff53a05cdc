// Whether an expression can break inside brackets it already has, so that optional
// parentheses around it may be left out: one walk in source order finds the loosest
// operator level used outside brackets, how often it occurs, whether any bracketed or
// source-parenthesized part exists, and which parts stand first and last.
#pragma once

#include <cstdint>

#include "fexo_python_formatter/context.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// A larger value binds more loosely. Values are fixed.
enum class PrecedenceLevel : uint8_t {
  None = 0, Attribute, Power, BitwiseInversion, Multiplicative, Additive, Shift, BitwiseAnd,
  BitwiseXor, BitwiseOr, Comparison, BooleanOperation, Conditional,
};

enum class FirstPartKind : uint8_t { None, Token, Expression };

struct PrecedenceScan {
  FirstPartKind first_kind = FirstPartKind::None;
  const python_parser::Expr* first = nullptr;  // FirstPartKind::Expression only
  const python_parser::Expr* last = nullptr;
  PrecedenceLevel top_level = PrecedenceLevel::None;
  uint32_t top_count = 0;
  bool saw_brackets = false;
  // Values written in parentheses of their own (scan_value_of, a number before a ".")
  // when they became first or last: they count as parenthesized.
  const python_parser::Expr* first_own = nullptr;
  const python_parser::Expr* last_own = nullptr;
  const PythonFormatContext* context = nullptr;
};

// 0 empty brackets, 1 brackets holding something, 2 no brackets of its own.
enum class OwnBrackets : uint8_t { Empty = 0, NonEmpty = 1, None = 2 };

OwnBrackets own_brackets_kind(const python_parser::Expr* expr, const CommentMap& comments);

void count_top_precedence_operators(PrecedenceScan& scan, const python_parser::Expr* expr);
void scan_operand(PrecedenceScan& scan, const python_parser::Expr* expr);

bool can_omit_optional_parentheses(const python_parser::Expr* expr, const PythonFormatContext& ctx);

}  // namespace nuvra::fexo_python
