/*
 * Decides whether optional parentheses around an expression can be left out because the expression
 * can break inside brackets it already has. can_omit_optional_parentheses runs one recursive walk:
 * count_top_precedence_operators dispatches on the node kind and raises the loosest operator level
 * seen outside brackets through update_level, while scan_operand visits each operand in source
 * order and stops at source parentheses, which only mark that brackets were seen. The walk fills
 * one PrecedenceScan with the first and last parts, whether a leading token came first, and which
 * values the formatter will parenthesize itself. The final answer rests on how often the top
 * operator occurs and on the brackets of the last or first part.
 */
#include "fexo_python_formatter/expression/precedence.h"

#include "fexo_python_formatter/expression/expr_attribute.h"
#include "fexo_python_formatter/expression/expr_lambda.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/expression/parentheses.h"

namespace nuvra::fexo_python {
namespace {

using python_parser::ExprKind;

// By operator number: + - * @ / % ** << >> | ^ & //.
constexpr PrecedenceLevel OPERATOR_LEVELS[13] = {
    PrecedenceLevel::Additive,       PrecedenceLevel::Additive,       PrecedenceLevel::Multiplicative,
    PrecedenceLevel::Multiplicative, PrecedenceLevel::Multiplicative, PrecedenceLevel::Multiplicative,
    PrecedenceLevel::Power,          PrecedenceLevel::Shift,          PrecedenceLevel::Shift,
    PrecedenceLevel::BitwiseOr,      PrecedenceLevel::BitwiseXor,     PrecedenceLevel::BitwiseAnd,
    PrecedenceLevel::Multiplicative,
};

// Keeps only the loosest level. A looser level replaces both level and count, an equal one adds to
// the count, and a tighter one is ignored. For a + b * c the outer Additive stays with count 1 and
// the Multiplicative is dropped.
void update_level(PrecedenceScan& scan, PrecedenceLevel level, uint32_t count) {
  if (scan.top_level < level) {
    scan.top_level = level;
    scan.top_count = count;
  } else if (scan.top_level == level) {
    scan.top_count += count;
  }
}

// Marks a leading unary operator, star or keyword such as await, yield or lambda, but only when
// nothing came before it. After that the first part can no longer be a bracketed expression.
void first_is_token(PrecedenceScan& scan) {
  if (scan.first_kind == FirstPartKind::None) scan.first_kind = FirstPartKind::Token;
}

// Empty brackets do not count here, but source parentheses do, whatever they hold.
bool has_non_empty_brackets_or_parentheses(const python_parser::Expr* expr, const PythonFormatContext& ctx) {
  return own_brackets_kind(expr, *ctx.comments) == OwnBrackets::NonEmpty || was_parenthesized_in_source(ctx, expr);
}

// A value the formatter writes in parentheses of its own: it counts as written in them, as
// on the next run.
void scan_own_parenthesized(PrecedenceScan& scan, const python_parser::Expr* value) {
  scan.last = scan.last_own = value;
  scan.saw_brackets = true;
  // The value becomes first only if nothing came before it. Its own operators are never counted
  // because they sit inside those parentheses.
  if (scan.first_kind == FirstPartKind::None) {
    scan.first_kind = FirstPartKind::Expression;
    scan.first = scan.first_own = value;
  }
}

OwnBrackets non_empty_or_comments(bool non_empty, const python_parser::Expr* expr, const CommentMap& comments) {
  // Empty brackets that hold a dangling comment count as non-empty: {} with a comment inside
  // yields NonEmpty.
  if (non_empty || !comments.dangling(python_parser::ref(expr)).empty()) return OwnBrackets::NonEmpty;
  return OwnBrackets::Empty;
}

}  // namespace

// Comprehensions and subscripts always hold something, and literals and calls depend on their
// contents. Tuples and generators have brackets only when written parenthesized, and every other
// kind has none.
OwnBrackets own_brackets_kind(const python_parser::Expr* expr, const CommentMap& comments) {
  switch (expr->kind) {
    case ExprKind::ListComp: case ExprKind::SetComp: case ExprKind::DictComp: case ExprKind::Subscript:
      return OwnBrackets::NonEmpty;
    case ExprKind::Dict:
      return non_empty_or_comments(!python_parser::as<python_parser::Dict>(expr)->items.empty(), expr, comments);
    case ExprKind::Set:
      return non_empty_or_comments(!python_parser::as<python_parser::Set>(expr)->elts.empty(), expr, comments);
    case ExprKind::List:
      return non_empty_or_comments(!python_parser::as<python_parser::List>(expr)->elts.empty(), expr, comments);
    case ExprKind::Call: {
      // A comment between empty call parentheses belongs to the argument list.
      const auto* call = python_parser::as<python_parser::Call>(expr);
      const bool non_empty = !call->arguments.args.empty() || !call->arguments.keywords.empty() ||
                             !comments.dangling(NodeRef{NodeKind::Arguments, &call->arguments}).empty();
      return non_empty_or_comments(non_empty, expr, comments);
    }
    case ExprKind::Generator:
      return python_parser::as<python_parser::Generator>(expr)->parenthesized ? OwnBrackets::NonEmpty : OwnBrackets::None;
    case ExprKind::Tuple: {
      const auto* tuple = python_parser::as<python_parser::Tuple>(expr);
      if (!tuple->parenthesized) return OwnBrackets::None;
      return non_empty_or_comments(!tuple->elts.empty(), expr, comments);
    }
    default:
      return OwnBrackets::None;
  }
}

// Source parentheses stop the walk: the operand counts as bracketed, and the operators inside it
// are not counted. The first part is set only after recursing, so for a.b + c the first part is a,
// not a.b.
void scan_operand(PrecedenceScan& scan, const python_parser::Expr* expr) {
  scan.last = expr;
  if (was_parenthesized_in_source(*scan.context, expr)) {
    scan.saw_brackets = true;
  } else {
    count_top_precedence_operators(scan, expr);
  }
  if (scan.first_kind == FirstPartKind::None) {
    scan.first_kind = FirstPartKind::Expression;
    scan.first = expr;
  }
}

// The value after "await", "yield" or "yield from", or a lambda's body. Source parentheses
// that its writer drops count for nothing: the next run finds the value without them.
void scan_value_of(PrecedenceScan& scan, const python_parser::Expr* value, const python_parser::Expr* parent,
                   bool keeps_source_parentheses) {
  // Kept parentheses make the value count as bracketed. Dropped ones have its operators counted as
  // if bare, and first is left alone because every caller has already marked a leading token.
  if (was_parenthesized_in_source(*scan.context, value)) {
    if (keeps_source_parentheses) return scan_operand(scan, value);
    scan.last = value;
    return count_top_precedence_operators(scan, value);
  }
  // Without source parentheses, a value the formatter parenthesizes itself counts as written in
  // parentheses, and any other value is scanned as a plain operand.
  if (!value_gets_own_parentheses(value, python_parser::ref(parent), *scan.context)) return scan_operand(scan, value);
  scan_own_parenthesized(scan, value);
}

void count_top_precedence_operators(PrecedenceScan& scan, const python_parser::Expr* expr) {
  switch (expr->kind) {
    case ExprKind::BoolOp: {
      const auto* op = python_parser::as<python_parser::BoolOp>(expr);
      const uint32_t n = static_cast<uint32_t>(op->values.size());
      // Counts one operator fewer than values, so a and b and c counts 2. An empty list counts 0
      // instead of wrapping around.
      update_level(scan, PrecedenceLevel::BooleanOperation, n == 0 ? 0 : n - 1);
      for (const python_parser::Expr* value : op->values) scan_operand(scan, value);
      return;
    }
    case ExprKind::BinOp: {
      const auto* op = python_parser::as<python_parser::BinOp>(expr);
      // Indexes the table by operator number. In a + b + c the left operand is the BinOp a + b, so
      // the Additive count reaches 2.
      update_level(scan, OPERATOR_LEVELS[static_cast<size_t>(op->op)], 1);
      scan_operand(scan, op->left);
      scan_operand(scan, op->right);
      return;
    }
    case ExprKind::UnaryOp: {
      const auto* op = python_parser::as<python_parser::UnaryOp>(expr);
      // Only ~ raises a level; not, - and + add no level but still mark a leading token.
      if (op->op == python_parser::UnaryOpKind::Invert) update_level(scan, PrecedenceLevel::BitwiseInversion, 1);
      first_is_token(scan);
      // A power under a unary operator is written in parentheses, so it counts as a bracketed last
      // part and its inside is not scanned.
      if (is_power_under_unary(op->operand)) {
        scan.last = op->operand;
        scan.saw_brackets = true;
        return;
      }
      scan_operand(scan, op->operand);
      return;
    }
    case ExprKind::IfExp: {
      const auto* op = python_parser::as<python_parser::IfExp>(expr);
      // Counts 2, one each for the if and else keywords, and scans the operands in source order:
      // body, test, orelse.
      update_level(scan, PrecedenceLevel::Conditional, 2);
      scan_operand(scan, op->body);
      scan_operand(scan, op->test);
      scan_operand(scan, op->orelse);
      return;
    }
    case ExprKind::Compare: {
      const auto* op = python_parser::as<python_parser::Compare>(expr);
      // Counts one per operator, so a < b < c counts 2.
      update_level(scan, PrecedenceLevel::Comparison, static_cast<uint32_t>(op->ops.size()));
      scan_operand(scan, op->left);
      for (const python_parser::Expr* c : op->comparators) scan_operand(scan, c);
      return;
    }
    case ExprKind::NamedExpr: {
      const auto* op = python_parser::as<python_parser::NamedExpr>(expr);
      // The := adds no level; only its two operands are scanned.
      scan_operand(scan, op->target);
      scan_operand(scan, op->value);
      return;
    }
    case ExprKind::Lambda: {
      const auto* lambda = python_parser::as<python_parser::Lambda>(expr);
      first_is_token(scan);
      if (const python_parser::Parameters* p = lambda->parameters) {
        // Lambda parameters carry no annotations; the defaults in source order.
        for (const auto* list : {&p->posonlyargs, &p->args, &p->kwonlyargs}) {
          for (const python_parser::ParameterWithDefault& param : *list) {
            if (param.default_value != nullptr) scan_operand(scan, param.default_value);
          }
        }
      }
      // Comments after the colon put the body in parentheses, as written in the source.
      if (lambda_has_comments_after_colon(lambda, *scan.context->comments)) return scan_own_parenthesized(scan, lambda->body);
      scan_value_of(scan, lambda->body, expr, lambda_body_keeps_source_parentheses(lambda, *scan.context));
      return;
    }
    case ExprKind::Await: {
      first_is_token(scan);
      // Written with optional parentheses, which drop its source ones unless it gets
      // parentheses of its own. Asked only of source parentheses: scan_value_of asks it of
      // a value without them itself.
      const python_parser::Expr* value = python_parser::as<python_parser::Await>(expr)->value;
      // For await (x), where x gets no parentheses of its own, keeps is false and x is scanned as
      // if written bare.
      const bool keeps = was_parenthesized_in_source(*scan.context, value) &&
                         value_gets_own_parentheses(value, python_parser::ref(expr), *scan.context);
      scan_value_of(scan, value, expr, keeps);
      return;
    }
    case ExprKind::YieldFrom:
      first_is_token(scan);
      scan_value_of(scan, python_parser::as<python_parser::YieldFrom>(expr)->value, expr, true);
      return;
    case ExprKind::Starred:
      first_is_token(scan);
      scan_operand(scan, python_parser::as<python_parser::Starred>(expr)->value);
      return;
    case ExprKind::Yield:
      first_is_token(scan);
      if (const python_parser::Expr* value = python_parser::as<python_parser::Yield>(expr)->value) scan_value_of(scan, value, expr, true);
      return;
    // Literal and comprehension brackets count even when empty, and nothing inside them is
    // scanned.
    case ExprKind::Dict: case ExprKind::Set: case ExprKind::List:
    case ExprKind::ListComp: case ExprKind::SetComp: case ExprKind::DictComp:
      scan.saw_brackets = true;
      return;
    case ExprKind::Tuple: {
      const auto* tuple = python_parser::as<python_parser::Tuple>(expr);
      if (tuple->parenthesized) {
        scan.saw_brackets = true;
        return;
      }
      // An unparenthesized tuple adds no level for its commas; only its elements are scanned.
      for (const python_parser::Expr* e : tuple->elts) scan_operand(scan, e);
      return;
    }
    case ExprKind::Generator: {
      const auto* gen = python_parser::as<python_parser::Generator>(expr);
      if (gen->parenthesized) {
        scan.saw_brackets = true;
        return;
      }
      // Scans element, targets, iterables and conditions in source order, with no level for the
      // for, in or if keywords.
      scan_operand(scan, gen->elt);
      for (const python_parser::Comprehension* c : gen->generators) {
        scan_operand(scan, c->target);
        scan_operand(scan, c->iter);
        for (const python_parser::Expr* cond : c->ifs) scan_operand(scan, cond);
      }
      return;
    }
    case ExprKind::Call:
      // Notes the brackets and scans the callee first, then resets last to the whole call, so the
      // argument list ends the expression. The arguments themselves are not scanned.
      scan.saw_brackets = true;
      scan_operand(scan, python_parser::as<python_parser::Call>(expr)->func);
      scan.last = expr;
      return;
    case ExprKind::Subscript:
      // As for a call: the value is scanned, and the slice brackets then stand last without being
      // scanned.
      scan.saw_brackets = true;
      scan_operand(scan, python_parser::as<python_parser::Subscript>(expr)->value);
      scan.last = expr;
      return;
    case ExprKind::Attribute: {
      const python_parser::Expr* value = python_parser::as<python_parser::Attribute>(expr)->value;
      // The formatter puts a number in parentheses before the dot itself, so here that number
      // counts as own-parenthesized.
      if (number_needs_parentheses_before_dot(value) && !was_parenthesized_in_source(*scan.context, value)) {
        scan_own_parenthesized(scan, value);
        update_level(scan, PrecedenceLevel::Attribute, 1);
      } else {
        scan_operand(scan, value);
        // A dot counts as an Attribute operator only after a value with brackets, even empty ones,
        // or with source parentheses. In x().y().z both dots after calls count, top_count reaches
        // 2, and the answer is false.
        if (own_brackets_kind(value, *scan.context->comments) != OwnBrackets::None ||
            was_parenthesized_in_source(*scan.context, value)) {
          update_level(scan, PrecedenceLevel::Attribute, 1);
        }
      }
      // The attribute itself, not its value, ends the expression.
      scan.last = expr;
      return;
    }
    default:
      return;
  }
}

bool can_omit_optional_parentheses(const python_parser::Expr* expr, const PythonFormatContext& ctx) {
  PrecedenceScan scan;
  scan.context = &ctx;
  count_top_precedence_operators(scan, expr);
  // No brackets anywhere, or two or more top-level operators, rule out dropping the parentheses. A
  // lone attribute access, or no operator at all, allows it.
  if (!scan.saw_brackets || scan.top_count >= 2) return false;
  if (scan.top_level == PrecedenceLevel::None || scan.top_level == PrecedenceLevel::Attribute) return true;
  // A last operand that is a bare power can only be one under a unary operator, which
  // writes it in parentheses.
  if (scan.last != nullptr && scan.last->kind != ExprKind::Subscript &&
      (has_non_empty_brackets_or_parentheses(scan.last, ctx) || is_power_under_unary(scan.last) ||
       scan.last == scan.last_own)) {
    return true;
  }
  // Otherwise the first part must be an expression that is neither a token nor a subscript, with
  // non-empty brackets or parentheses of its own. For a + f(x) the last part already returned
  // true. For a + [] the empty list fails and a has no brackets, so the answer is false.
  return scan.first_kind == FirstPartKind::Expression && scan.first->kind != ExprKind::Subscript &&
         (has_non_empty_brackets_or_parentheses(scan.first, ctx) || scan.first == scan.first_own);
}

}  // namespace nuvra::fexo_python
