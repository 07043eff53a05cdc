// Flattened binary-like chains and their layout.
#include "fexo_python_formatter/expression/binary_like.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_formatter/string/literal.h"
#include "fexo_python_trivia/tokenizer.h"
#include "util/internal_error.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::LineKind;
using python_parser::Expr;
using python_parser::ExprKind;

// Operand roles in a flattened chain. A Left entry is the first operand of some chain node, not
// only of the whole chain, so one chain can hold several Left entries. Middle entries are inner
// comparators or inner "and"/"or" values.
enum class EntryKind : uint8_t { Left, Middle, Right, Operator };
// Selects the table that `op` indexes: BINARY_TEXT/BINARY_PRECEDENCE, COMPARATOR_TEXT, or
// BOOL_TEXT.
enum class SymbolKind : uint8_t { Binary, Comparator, Bool };

// One slot of a flattened chain. Operands sit at even indices and operators at odd ones, so "a +
// b" becomes [Left a, Operator +, Right b].
struct ChainEntry {
  EntryKind kind = EntryKind::Left;
  const Expr* expression = nullptr;  // operands
  CommentSpan leading_comments;      // Left
  CommentSpan trailing_comments;     // Right and Operator
  SymbolKind symbol = SymbolKind::Binary;
  // Used as an index into the text and precedence tables, so it must stay within the table that
  // `symbol` selects.
  uint8_t op = 0;  // the operator value of the syntax tree

  bool is_operand() const { return kind != EntryKind::Operator; }
};

// Indexed by the numeric value of python_parser::Operator, so the entries must follow that enum's
// order; binary_operator_text and POW depend on this too.
constexpr std::string_view BINARY_TEXT[] = {"+", "-", "*", "@", "/", "%", "**", "<<", ">>", "|", "^", "&", "//"};
// Parallel to BINARY_TEXT. The chain splits first at the largest value, so a larger value binds
// more loosely: in "a + b * c", "+" (5) beats "*" (4) and the chain splits at "+".
constexpr uint8_t BINARY_PRECEDENCE[] = {5, 5, 4, 4, 4, 4, 2, 6, 6, 9, 8, 7, 4};
constexpr std::string_view COMPARATOR_TEXT[] = {"==", "!=", "<", "<=", ">", ">=", "is", "is not", "in", "not in"};
constexpr std::string_view BOOL_TEXT[] = {"and", "or"};
constexpr uint8_t POW = static_cast<uint8_t>(python_parser::Operator::Pow);

// The final return is reached only if `symbol` holds a value outside the enum.
std::string_view symbol_text(const ChainEntry& e) {
  switch (e.symbol) {
    case SymbolKind::Binary: return BINARY_TEXT[e.op];
    case SymbolKind::Comparator: return COMPARATOR_TEXT[e.op];
    case SymbolKind::Bool: return BOOL_TEXT[e.op];
  }
  return {};
}

// Comparators (10) and "and"/"or" (11) rank above every binary operator, so a mixed chain splits
// at them first.
uint8_t precedence(const ChainEntry& e) {
  switch (e.symbol) {
    case SymbolKind::Binary: return BINARY_PRECEDENCE[e.op];
    case SymbolKind::Comparator: return 10;
    case SymbolKind::Bool: return 11;
  }
  return 0;
}

// Renders comments as text for internal failure messages; it has no effect on the output.
std::string debug_comments(CommentSpan comments) {
  std::string out = "[";
  for (size_t i = 0; i < comments.size(); ++i) {
    const SourceComment& c = comments[i];
    if (i > 0) out += ", ";
    out += "SourceComment { range: " + std::to_string(c.range.start) + ".." + std::to_string(c.range.end) +
           ", line_position: " + (c.is_own_line() ? "OwnLine" : "EndOfLine") +
           ", formatted: " + (c.formatted ? "true" : "false") + " }";
  }
  return out + "]";
}

// Describes one entry for internal failure messages. Operand kinds dereference `expression`, so it
// must not be null for them.
std::string debug_entry(const ChainEntry& e) {
  auto expr = [&] {
    return "Expr { kind: " + std::to_string(static_cast<int>(e.expression->kind)) + ", range: " +
           std::to_string(e.expression->range.start) + ".." + std::to_string(e.expression->range.end) + " }";
  };
  switch (e.kind) {
    case EntryKind::Left:
      return "Left { leading_comments: " + debug_comments(e.leading_comments) + ", expression: " + expr() + " }";
    case EntryKind::Middle:
      return "Middle { expression: " + expr() + " }";
    case EntryKind::Right:
      return "Right { expression: " + expr() + ", trailing_comments: " + debug_comments(e.trailing_comments) + " }";
    case EntryKind::Operator: {
      const char* name = e.symbol == SymbolKind::Binary ? "Binary" : e.symbol == SymbolKind::Comparator ? "Comparator" : "Bool";
      return "Operator { symbol: " + std::string(name) + "(" + std::string(symbol_text(e)) +
             "), trailing_comments: " + debug_comments(e.trailing_comments) + " }";
    }
  }
  return {};
}

// Entries with room for eight inline (a chain of three operators needs seven); longer
// chains move to the heap with a power-of-two capacity.
class FlatBinaryChain {
 public:
  // Moves to the heap ahead of time only when the inline array would overflow. A Compare or BoolOp
  // node calls this with its entry count before it pushes anything.
  void reserve(size_t extra) {
    if (size_ + extra > INLINE && heap_.capacity() < size_ + extra) grow(size_ + extra);
  }
  // Entries stay inline until the ninth push. Once the heap is in use, every later entry goes
  // there, because view() reads the heap whenever it is non-empty.
  void push(const ChainEntry& e) {
    if (size_ < INLINE && heap_.empty()) {
      inline_[size_++] = e;
      return;
    }
    // The first push past the inline array copies the inline entries over. For example, the ninth
    // push gives grow(9), which reserves 16 and copies the 8 inline entries.
    if (heap_.empty()) grow(size_ + 1);
    if (heap_.size() == heap_.capacity()) heap_.reserve(heap_.capacity() * 2);
    heap_.push_back(e);
    ++size_;
  }
  // Returns one contiguous view, whichever storage holds the entries; it stays valid only until
  // the next push.
  std::span<const ChainEntry> view() const {
    return heap_.empty() ? std::span<const ChainEntry>(inline_.data(), size_) : std::span<const ChainEntry>(heap_);
  }

 private:
  static constexpr size_t INLINE = 8;
  // Rounds the capacity up to a power of two from 8, so 9 gives 16 and 20 gives 32. Inline entries
  // are copied only when the heap is still empty.
  void grow(size_t needed) {
    size_t cap = INLINE;
    while (cap < needed) cap *= 2;
    if (heap_.empty()) {
      heap_.reserve(cap);
      heap_.assign(inline_.begin(), inline_.begin() + static_cast<std::ptrdiff_t>(size_));
    } else {
      heap_.reserve(cap);
    }
  }
  std::array<ChainEntry, INLINE> inline_{};
  std::vector<ChainEntry> heap_;
  size_t size_ = 0;
};

using Slice = std::span<const ChainEntry>;

// Turns a tree of unparenthesized BinOp, Compare and BoolOp nodes into one FlatBinaryChain,
// carrying the comments of the node each operand replaces.
struct Flattener {
  const PythonFormatContext& ctx;
  const CommentMap& comments;
  FlatBinaryChain& chain;

  // A chain node that had its own parentheses in the source stays a single operand, so "(a + b) *
  // c" flattens to three entries.
  bool flattenable(const Expr* e) const {
    return (e->kind == ExprKind::BinOp || e->kind == ExprKind::Compare || e->kind == ExprKind::BoolOp) &&
           !was_parenthesized_in_source(ctx, e);
  }

  // Walks with a stack of its own: a long chain ("a + b + c ...", "a ** b ** c ...")
  // nests as deep as it is long. Steps are taken in the order a recursive walk would take
  // them: a node's left operand, its operator, its right operand.
  void node(const Expr* root, CommentSpan leading, CommentSpan trailing) {
    // A Node step expands one chain node. An Operand step either joins a nested chain or is pushed
    // as is. A Push step appends an operator.
    struct Step {
      enum class Kind : uint8_t { Node, Operand, Push } kind;
      ChainEntry entry;  // Operand and Push; for Node, `expression` and the two comment spans
    };
    std::vector<Step> steps;
    steps.push_back({Step::Kind::Node, ChainEntry{EntryKind::Left, root, leading, trailing}});
    // Steps come off the back of `steps`, so pushing one node's steps in reverse order makes them
    // run left to right.
    std::vector<Step> expanded;  // one node's steps in order, pushed reversed
    while (!steps.empty()) {
      Step step = std::move(steps.back());
      steps.pop_back();
      if (step.kind == Step::Kind::Push) {
        chain.push(step.entry);
        continue;
      }
      if (step.kind == Step::Kind::Operand) {
        const ChainEntry& e = step.entry;
        if (!flattenable(e.expression)) {
          chain.push(e);
          continue;
        }
        // An operand that is itself an unparenthesized chain joins this one, inheriting the
        // comments of the position it stands in.
        NodeRef r = python_parser::ref(e.expression);
        // A Left operand inherits the leading comments passed down for the whole node. Any other
        // position takes its comments from the map, and a Right operand likewise keeps the
        // trailing ones passed down. For "a + b * c", the nested "b * c" becomes [Left b, *, Right
        // c] with the map's leading comments of "b * c" on b.
        CommentSpan lead = e.kind == EntryKind::Left ? e.leading_comments : comments.leading(r);
        CommentSpan trail = e.kind == EntryKind::Right ? e.trailing_comments : comments.trailing(r);
        steps.push_back({Step::Kind::Node, ChainEntry{EntryKind::Left, e.expression, lead, trail}});
        continue;
      }
      expanded.clear();
      expand(step.entry.expression, step.entry.leading_comments, step.entry.trailing_comments, expanded);
      for (size_t i = expanded.size(); i-- > 0;) steps.push_back(std::move(expanded[i]));
    }
  }

  // The steps of one chain node, in order.
  template <class Step>
  void expand(const Expr* e, CommentSpan leading, CommentSpan trailing, std::vector<Step>& out) {
    auto operand = [&](ChainEntry entry) { out.push_back({Step::Kind::Operand, entry}); };
    auto push = [&](const ChainEntry& entry) { out.push_back({Step::Kind::Push, entry}); };
    // A node that is neither BinOp nor Compare is taken to be a BoolOp; flattenable admits only
    // these three kinds.
    if (const auto* bin = python_parser::as<python_parser::BinOp>(e)) {
      operand({EntryKind::Left, bin->left, leading, {}});
      // The binary operator carries the BinOp node's dangling comments as its trailing comments.
      // Comparators and "and"/"or" carry none.
      ChainEntry op{EntryKind::Operator, nullptr, {}, comments.dangling(python_parser::ref(e))};
      op.symbol = SymbolKind::Binary;
      op.op = static_cast<uint8_t>(bin->op);
      push(op);
      operand({EntryKind::Right, bin->right, {}, trailing});
    } else if (const auto* cmp = python_parser::as<python_parser::Compare>(e)) {
      // Each comparison operator needs the comparator to its right, so "a < b < c" has two of each
      // and flattens to five entries.
      if (cmp->ops.size() != cmp->comparators.size() || cmp->ops.empty()) {
        internal_failure("Compare expression with an unbalanced number of comparators and operations.");
      }
      chain.reserve(cmp->comparators.size() * 2 + 1);
      operand({EntryKind::Left, cmp->left, leading, {}});
      for (size_t i = 0; i < cmp->ops.size(); ++i) {
        ChainEntry op;
        op.kind = EntryKind::Operator;
        op.symbol = SymbolKind::Comparator;
        op.op = static_cast<uint8_t>(cmp->ops[i]);
        push(op);
        bool last = i + 1 == cmp->ops.size();
        operand({last ? EntryKind::Right : EntryKind::Middle, cmp->comparators[i], {}, last ? trailing : CommentSpan{}});
      }
    } else {
      const auto* b = python_parser::as<python_parser::BoolOp>(e);
      // n values need n operands and n - 1 operators, for example three values need five entries.
      chain.reserve(b->values.size() * 2 - 1);
      ChainEntry op;
      op.kind = EntryKind::Operator;
      op.symbol = SymbolKind::Bool;
      op.op = static_cast<uint8_t>(b->op);
      // The operator follows every value except the last; the break after the Right value keeps a
      // trailing operator off the chain.
      for (size_t i = 0; i < b->values.size(); ++i) {
        if (i == 0) {
          operand({EntryKind::Left, b->values[i], leading, {}});
        } else if (i + 1 == b->values.size()) {
          operand({EntryKind::Right, b->values[i], {}, trailing});
          break;
        } else {
          operand({EntryKind::Middle, b->values[i], {}, {}});
        }
        push(op);
      }
    }
  }
};

// Removes every unary operator except "not" and every attribute access, then accepts only a name,
// a number, a boolean or None. So "-x.y" is simple, while "f(x)" and "not x" are not.
bool is_simple_power_operand(const Expr* e) {
  while (true) {
    if (const auto* u = python_parser::as<python_parser::UnaryOp>(e); u != nullptr && u->op != python_parser::UnaryOpKind::Not) {
      e = u->operand;
    } else if (const auto* a = python_parser::as<python_parser::Attribute>(e)) {
      e = a->value;
    } else {
      break;
    }
  }
  switch (e->kind) {
    case ExprKind::Name: case ExprKind::NumberLiteral: case ExprKind::BooleanLiteral: case ExprKind::NoneLiteral:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void expected_operand() { internal_failure("internal error: entered unreachable code: Expected an operand"); }

// Returns the largest precedence value in the slice, which belongs to the loosest-binding
// operator, where layout_binary_chain splits. An operator at an even index means the chain broke
// its alternation.
uint8_t lowest_chain_precedence(Slice s) {
  uint8_t p = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i].is_operand()) continue;
    if (i % 2 == 0) internal_failure("Operator indices must be odd positions");
    p = std::max(p, precedence(s[i]));
  }
  return p;
}

// For a Left entry, the carried comments decide. Otherwise the map decides, and for an operand
// parenthesized in the source only unformatted comments outside its parentheses count.
bool operand_has_unparenthesized_leading_comments(const ChainEntry& e, const Formatter& f) {
  if (e.kind == EntryKind::Left) return !e.leading_comments.empty();
  const PythonFormatContext& ctx = context_of(f);
  LeadingDanglingTrailing c = ctx.comments->leading_dangling_trailing(python_parser::ref(e.expression));
  if (!was_parenthesized_in_source(ctx, e.expression)) return !c.leading.empty();
  CommentSpan outside = comments_outside_parentheses(ctx, e.expression->range, c.leading, c.trailing).leading;
  return std::any_of(outside.begin(), outside.end(), [](const SourceComment& s) { return !s.formatted; });
}

// A parenthesized operand keeps one pair; format_in_own_parentheses leaves the comments
// before the outermost "(" and after the outermost ")" outside it, so one between the words
// of "not in" or "is not" stays outside while one between doubled parentheses goes inside.
FormatResult format_chain_operand(const ChainEntry& e, Formatter& f) {
  return format_expression(e.expression, Parentheses::Preserve, f);
}

FormatResult layout_binary_chain(Slice s, Formatter& f);

// A single operand is written directly. A longer part gets its own group and is split again at its
// own loosest operators.
FormatResult format_part(Slice part, Formatter& f) {
  if (part.size() == 1) return format_chain_operand(part[0], f);
  return group_in_parentheses_only([&](Formatter& out) { return layout_binary_chain(part, out); }, f);
}

// Splits the slice at every operator with the loosest precedence and writes each part with the
// break, operator and spacing between them. For "a + b - c", both operators share value 5, giving
// parts [a], [b] and the rest [c].
FormatResult layout_binary_chain(Slice s, Formatter& f) {
  if (s.size() == 1 && s[0].is_operand()) return format_chain_operand(s[0], f);
  const PythonFormatContext& ctx = context_of(f);
  const NestingLevel level = ctx.nesting_level;
  const uint8_t p = lowest_chain_precedence(s);
  std::optional<size_t> last;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i].is_operand() || precedence(s[i]) != p) continue;
    if (i % 2 == 0) internal_failure("Operator indices must be odd positions");
    // `last` is the previous split operator, so each left part runs from just after it up to this
    // operator.
    const size_t start = last ? *last + 1 : 0;
    Slice left = s.subspan(start, i - start);
    Slice right = s.subspan(i + 1);
    // A "**" between two simple operands without source parentheses is written without spaces when
    // flat, so "x**2" stays "x**2". Any other operator gets a soft break and spaces around it.
    const bool is_pow = s[i].symbol == SymbolKind::Binary && s[i].op == POW && s[i - 1].is_operand() &&
                        i + 1 < s.size() && s[i + 1].is_operand() && is_simple_power_operand(s[i - 1].expression) &&
                        is_simple_power_operand(s[i + 1].expression) &&
                        !was_parenthesized_in_source(ctx, s[i - 1].expression) &&
                        !was_parenthesized_in_source(ctx, s[i + 1].expression);
    if (left.empty() || !left[0].is_operand()) expected_operand();
    // Comments attached to a boundary entry are written here, around its part, because
    // format_chain_operand writes only the expression.
    if (left[0].kind == EntryKind::Left) NUVRA_TRY_VOID(format_leading_comments(left[0].leading_comments, f));
    NUVRA_TRY_VOID(format_part(left, f));
    if (!left.back().is_operand()) expected_operand();
    if (left.back().kind == EntryKind::Right) NUVRA_TRY_VOID(format_trailing_comments(left.back().trailing_comments, f));
    // Inside an expression with optional parentheses, the break before a simple "**" appears only
    // when that enclosing group expands. Outside parentheses and groups, nothing is written there.
    const bool grouped = level.kind == NestingKind::Expression && level.group.is_present();
    if (is_pow) {
      if (level.kind == NestingKind::Parentheses) {
        NUVRA_TRY_VOID(write(FormatElement::line(LineKind::BreakOrNothing), f));
      } else if (grouped) {
        NUVRA_TRY_VOID(write(FormatElement::start_conditional_content({level.group, fexo_formatter::LayoutMode::Expanded}), f));
        NUVRA_TRY_VOID(write(FormatElement::line(LineKind::BreakOrNothing), f));
        NUVRA_TRY_VOID(write(FormatElement::end(fexo_formatter::TagKind::ConditionalContent), f));
      }
    } else {
      NUVRA_TRY_VOID(soft_line_break_in_parentheses_only(true, f));
    }
    NUVRA_TRY_VOID(write(FormatElement::static_text(symbol_text(s[i])), f));
    NUVRA_TRY_VOID(format_trailing_comments(s[i].trailing_comments, f));
    // A comment after the operator ends the line, so the right operand must start on a new one.
    if (!s[i].trailing_comments.empty()) {
      NUVRA_TRY_VOID(write(FormatElement::line(LineKind::AlwaysBreak), f));
    } else {
      if (right.empty() || !right[0].is_operand()) expected_operand();
      // Only the first entry of the right side matters here; later splits check their own operands
      // in later iterations.
      if (operand_has_unparenthesized_leading_comments(right[0], f)) {
        NUVRA_TRY_VOID(write(FormatElement::line(LineKind::AlwaysBreak), f));
      } else if (is_pow) {
        if (grouped || level.kind == NestingKind::Parentheses) {
          // The space follows the break before "**", which only the innermost group makes:
          // in a nested part of the chain that group may stay flat while the outer one breaks.
          NUVRA_TRY_VOID(write(FormatElement::start_conditional_content({{}, fexo_formatter::LayoutMode::Expanded}), f));
          NUVRA_TRY_VOID(write(FormatElement::space(), f));
          NUVRA_TRY_VOID(write(FormatElement::end(fexo_formatter::TagKind::ConditionalContent), f));
        }
      } else {
        NUVRA_TRY_VOID(write(FormatElement::space(), f));
      }
    }
    last = i;
  }
  // A slice of several entries must contain an operator with the value found above; reaching here
  // means the chain lost its alternation.
  if (!last) internal_failure("Expected an operator of the lowest precedence");
  // The entries after the last split form the final part, whose boundary comments are written like
  // those of the other parts.
  Slice rest = s.subspan(*last + 1);
  if (rest.empty() || !rest[0].is_operand()) expected_operand();
  if (rest[0].kind == EntryKind::Left) NUVRA_TRY_VOID(format_leading_comments(rest[0].leading_comments, f));
  return format_part(rest, f);
}

// Only implicitly concatenated strings (two or more parts) without source parentheses count,
// because their parts can be split across lines.
bool is_string_operand(const ChainEntry& e, const PythonFormatContext& ctx) {
  if (!e.is_operand()) return false;
  size_t parts = 0;
  if (const auto* s = python_parser::as<python_parser::StringExpr>(e.expression)) parts = s->parts.size();
  else if (const auto* b = python_parser::as<python_parser::BytesExpr>(e.expression)) parts = b->parts.size();
  else if (const auto* fs = python_parser::as<python_parser::FStringExpr>(e.expression)) parts = fs->parts.size();
  else if (const auto* ts = python_parser::as<python_parser::TStringExpr>(e.expression)) parts = ts->parts.size();
  // A single string or a parenthesized one is laid out as an ordinary operand.
  return parts >= 2 && !was_parenthesized_in_source(ctx, e.expression);
}

[[noreturn]] void expected_operator(const ChainEntry& e) {
  internal_failure("Expected operator but found operand " + debug_entry(e) + ".");
}

// Takes comments from the map for the string itself. Entry-carried comments are written by the
// caller, around this call.
FormatResult write_string_operand(const ChainEntry& e, Formatter& f) {
  const CommentMap& comments = comments_of(f);
  NodeRef r = python_parser::ref(e.expression);
  NUVRA_TRY_VOID(format_leading_comments(comments.leading(r), f));
  // Joined or one part per line as the enclosing group decides: the strings break first.
  std::optional<StringExpressionParts> parts = string_expression_parts(e.expression);
  if (!parts) internal_failure("a string operand is no string expression");
  NUVRA_TRY_VOID(format_implicit_concatenation(*parts, f));
  return format_trailing_comments(comments.trailing(r), f);
}

// Either source of trailing comments forces the operator after the string onto a new line.
bool string_has_trailing_comments(const ChainEntry& e, const Formatter& f) {
  if (e.kind == EntryKind::Right && !e.trailing_comments.empty()) return true;
  return !comments_of(f).trailing(python_parser::ref(e.expression)).empty();
}

// Implicitly concatenated strings break first; the operands between them stay grouped
// with their operators.
FormatResult layout_with_string_operands(Slice s, size_t first, Formatter& f) {
  // Each string operand stands alone, the operators and operands between two strings share one
  // group, and an outer group wraps everything. For "x + 'a' 'b' + y" the result is groups around
  // "x +" and "+ y" with the strings between them.
  const PythonFormatContext& ctx = context_of(f);
  NUVRA_TRY_VOID(write_group_start_in_parentheses_only(f));
  // When operands precede the first string, they get a group of their own, closed once the
  // operator before that string is written.
  if (first > 0) NUVRA_TRY_VOID(write_group_start_in_parentheses_only(f));
  std::optional<size_t> last;
  size_t last_string = first;
  // Only operand indices are visited; non-string operands are written later as part of the slices
  // between strings.
  for (size_t k = first; k < s.size(); k += 2) {
    if (!is_string_operand(s[k], ctx)) continue;
    last_string = k;
    if (k > 0) {
      const size_t l = k - 1;
      if (l % 2 == 0) internal_failure("Operator indices must be odd positions");
      if (s[l].is_operand()) expected_operator(s[l]);
      // The right operator of the previous string already wrote the space after it.
      const bool joined = last && *last == l;
      if (joined) {
        NUVRA_TRY_VOID(write_group_end_in_parentheses_only(f));
      } else {
        // The operands since the previous string's operator, or since the chain start, are written
        // ahead of this string's left operator, which closes their group.
        const size_t start = last ? *last + 1 : 0;
        Slice left = s.subspan(start, l - start);
        if (left.empty() || !left[0].is_operand() || !left.back().is_operand()) expected_operand();
        if (left[0].kind == EntryKind::Left) NUVRA_TRY_VOID(format_leading_comments(left[0].leading_comments, f));
        NUVRA_TRY_VOID(layout_binary_chain(left, f));
        if (left.back().kind == EntryKind::Right) NUVRA_TRY_VOID(format_trailing_comments(left.back().trailing_comments, f));
        NUVRA_TRY_VOID(soft_line_break_in_parentheses_only(true, f));
        NUVRA_TRY_VOID(write(FormatElement::static_text(symbol_text(s[l])), f));
        NUVRA_TRY_VOID(format_trailing_comments(s[l].trailing_comments, f));
        NUVRA_TRY_VOID(write_group_end_in_parentheses_only(f));
      }
      if (!joined) {
        // In the adjacent case, the space or break after the shared operator was already written,
        // so nothing is added here.
        const bool hard = operand_has_unparenthesized_leading_comments(s[k], f) || !s[l].trailing_comments.empty();
        NUVRA_TRY_VOID(write(hard ? FormatElement::line(LineKind::AlwaysBreak) : FormatElement::space(), f));
      }
      if (s[k].kind == EntryKind::Left) NUVRA_TRY_VOID(format_leading_comments(s[k].leading_comments, f));
      NUVRA_TRY_VOID(write_string_operand(s[k], f));
      if (s[k].kind == EntryKind::Right) NUVRA_TRY_VOID(format_trailing_comments(s[k].trailing_comments, f));
      // Flushes pending end-of-line comments so they stay next to the string they follow.
      NUVRA_TRY_VOID(write(FormatElement::line_suffix_flush(), f));
    } else {
      NUVRA_TRY_VOID(write_string_operand(s[k], f));
    }
    // The operator after a string opens a group that later strings or the closing code below must
    // close.
    const size_t r = k + 1;
    if (r >= s.size()) continue;
    if (s[r].is_operand()) expected_operator(s[r]);
    if (r + 1 >= s.size()) expected_operand();
    if (!s[r + 1].is_operand()) internal_failure("Expected operand but found operator " + debug_entry(s[r + 1]) + ".");
    NUVRA_TRY_VOID(write_group_start_in_parentheses_only(f));
    const bool h = operand_has_unparenthesized_leading_comments(s[r + 1], f);
    // A comment after the string ends its line, and this group does not hold the comment
    // to see that: the operator goes on the next line.
    if (string_has_trailing_comments(s[k], f)) {
      NUVRA_TRY_VOID(write(FormatElement::line(LineKind::AlwaysBreak), f));
    } else {
      // An operand with leading comments is already forced onto a new line after the operator, so
      // a space before the operator is enough.
      NUVRA_TRY_VOID(h ? write(FormatElement::space(), f) : soft_line_break_in_parentheses_only(true, f));
    }
    NUVRA_TRY_VOID(write(FormatElement::static_text(symbol_text(s[r])), f));
    NUVRA_TRY_VOID(format_trailing_comments(s[r].trailing_comments, f));
    // Leading comments before the operand's "(" are written ahead of it like any others
    // and need the line break too.
    const bool hard = !s[r].trailing_comments.empty() || h;
    // A break is forced after the operator when it carries comments or when the operand after it
    // has leading comments.
    NUVRA_TRY_VOID(write(hard ? FormatElement::line(LineKind::AlwaysBreak) : FormatElement::space(), f));
    last = r;
  }
  // Only the group opened after the last string is still open: a later string, adjacent
  // to that operator or not, has already written the operands before it and closed it.
  if (last && *last == last_string + 1) {
    // Writes the operands after the last string's right operator and closes the group that
    // operator opened.
    NUVRA_TRY_VOID(layout_binary_chain(s.subspan(*last + 1), f));
    NUVRA_TRY_VOID(write_group_end_in_parentheses_only(f));
  }
  // Closes the outer group opened first; starts and ends are balanced because each path above
  // pairs them.
  return write_group_end_in_parentheses_only(f);
}

}  // namespace

// Relies on the same ordering of BINARY_TEXT by operator value.
std::string_view binary_operator_text(python_parser::Operator op) { return BINARY_TEXT[static_cast<uint8_t>(op)]; }

// Reads the nesting level when called. The matching end call must run under the same nesting
// level, or the start and end tags will not match.
FormatResult write_group_start_in_parentheses_only(Formatter& f) {
  const NestingLevel& level = context_of(f).nesting_level;
  constexpr auto tail = fexo_formatter::TailComments::PassOn;  // as group_in_parentheses_only
  // Inside optional parentheses, the group applies only when the enclosing group expands. Inside
  // real parentheses it is an ordinary group, and anywhere else nothing is written.
  if (level.kind == NestingKind::Expression && level.group.is_present()) {
    return write(FormatElement::start_conditional_group({level.group, fexo_formatter::LayoutMode::Expanded},
                                                        fexo_formatter::GroupExpand::Auto, tail),
                 f);
  }
  if (level.kind == NestingKind::Parentheses) return write(FormatElement::start_group({}, fexo_formatter::GroupExpand::Auto, tail), f);
  return {};
}

// Closes what write_group_start_in_parentheses_only opened under the same nesting level.
FormatResult write_group_end_in_parentheses_only(Formatter& f) {
  const NestingLevel& level = context_of(f).nesting_level;
  if (level.kind == NestingKind::Expression && level.group.is_present()) {
    return write(FormatElement::end(fexo_formatter::TagKind::ConditionalGroup), f);
  }
  if (level.kind == NestingKind::Parentheses) return write(FormatElement::end(fexo_formatter::TagKind::Group), f);
  return {};
}

// Flattens the whole chain first, then picks the layout. "and"/"or" chains always take the plain
// layout; other chains switch to the string layout at their first qualifying string operand.
FormatResult format_binary_like(BinaryLikeKind kind, const Expr* node, Formatter& f) {
  PythonFormatContext& ctx = context_of(f);
  std::shared_ptr<const CommentMap> comments = ctx.comments;  // held for the call
  FlatBinaryChain chain;
  // The root node starts with no carried comments; comments of the expression itself are written
  // outside this call.
  Flattener{ctx, *comments, chain}.node(node, {}, {});
  Slice all = chain.view();
  if (kind != BinaryLikeKind::Bool) {
    for (size_t k = 0; k < all.size(); k += 2) {
      if (is_string_operand(all[k], ctx)) return layout_with_string_operands(all, k, f);
    }
  }
  // The top-level split is grouped only in parentheses or optional parentheses; elsewhere the
  // chain is written without a group.
  return group_in_parentheses_only([&](Formatter& out) { return layout_binary_chain(all, out); }, f);
}

}  // namespace nuvra::fexo_python
