// Expression-language backends. The Python backend validates through the sandbox and
// reads loop clauses as the "for" part of a generator expression; the others refuse.
#include <cstddef>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "python_safe_eval/safe_eval.h"
#include "template_parser/language.h"
#include "util/utf8.h"

namespace nuvra::template_parser {

namespace {

// Length of the prefix "(None for " that python_for_loop_variables_parsed writes before the clause
// text. Every position the parser reports in that wrapped text is moved back by this amount to
// land in the caller's `each` text.
constexpr uint32_t kForPrefix = 10;  // "(None for "

// Clamps at zero, so a position that falls inside the prefix maps to 0 instead of wrapping around:
// 7 minus 10 gives 0.
uint32_t saturating_sub(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }

// The message is a template argument, so each language gets its own function with the plain
// signature a backend needs. The function ignores its input and always fails with that message.
template <const char* Message>
Result<ExpressionAnalysis, std::string> refuse_parse(std::string_view) {
  return unexpected(std::string(Message));
}
template <const char* Message>
Result<ForLoopVariables, std::string> refuse_loop(std::string_view) {
  return unexpected(std::string(Message));
}

constexpr char kPhpParse[] = "PHP expression parsing is not yet implemented";
constexpr char kPhpLoop[] = "PHP foreach loop variable extraction is not yet implemented";
constexpr char kJsParse[] = "JavaScript/TypeScript expression parsing is not yet implemented";
constexpr char kJsLoop[] = "JavaScript for-loop variable extraction is not yet implemented";
constexpr char kGoParse[] =
    "Go expression parsing is not yet implemented. Expressions use Expr or CEL-Go syntax, not raw Go code.";
constexpr char kGoLoop[] =
    "Go for-loop variable extraction is not yet implemented. Expressions use Expr or CEL-Go syntax, not raw Go code.";
constexpr char kRustParse[] =
    "Rust expression parsing is not yet implemented. Expressions use CEL-Rust, fasteval, or evalexpr syntax, not raw "
    "Rust code.";
constexpr char kRustLoop[] =
    "Rust for-loop variable extraction is not yet implemented. Expressions use CEL-Rust, fasteval, or evalexpr "
    "syntax, not raw Rust code.";

// Only Python has working backends. Each of the other four refuses both calls with its own fixed
// message.
const ExpressionLanguage kPython{python_parse_expression, python_for_loop_variables};
const ExpressionLanguage kPhp{refuse_parse<kPhpParse>, refuse_loop<kPhpLoop>};
const ExpressionLanguage kJs{refuse_parse<kJsParse>, refuse_loop<kJsLoop>};
const ExpressionLanguage kGo{refuse_parse<kGoParse>, refuse_loop<kGoLoop>};
const ExpressionLanguage kRust{refuse_parse<kRustParse>, refuse_loop<kRustLoop>};

// line_column_of_offset for many offsets of `each`: ascending offsets cost one pass over
// the text; a smaller offset starts over from its line.
struct EachPositions {
  // `lines` is declared before `cursor`, so it is built first. That order matters because the
  // cursor is given the finished line table along with the text.
  EachPositions(std::string_view text) : lines(LineIndex::build(text, LineBreak::newline)), cursor(lines, text) {}
  // A copy would keep a cursor that points at the original object's line table.
  EachPositions(const EachPositions&) = delete;  // the cursor refers to the line table
  LineIndex lines;
  LineCursor cursor;

  // The cursor moves to `target`. If that offset falls inside a multi-byte UTF-8 sequence, column
  // 1 is reported, the same as line_column_of_offset.
  LineCol at(uint32_t target) {
    LineColumn lc = cursor.at(target);
    if (!utf8::is_boundary(cursor.source, cursor.offset)) return {lc.line, 1};
    return {lc.line, lc.column};
  }
};

// Names bound by a loop target: names, tuples and starred names at any level.
Result<void, std::string> loop_targets(const python_parser::Expr* e, EachPositions& each, std::vector<Token>& out) {
  while (const auto* starred = python_parser::as<python_parser::Starred>(e)) e = starred->value;
  // Name positions are offsets in the wrapped text, so the prefix is subtracted. For "x in xs" the
  // wrapped text is "(None for x in xs\n)": x sits at 10..11 there and at 0..1 in `each`.
  if (const auto* name = python_parser::as<python_parser::Name>(e)) {
    Token t;
    t.content = std::string(name->id);
    t.start_index = saturating_sub(name->range.start, kForPrefix);
    t.end_index = saturating_sub(name->range.end, kForPrefix);
    t.line_col = each.at(t.start_index);
    out.push_back(std::move(t));
    return {};
  }
  // Tuples are walked element by element, and the first failing element ends the walk. Any other
  // target kind, such as an attribute or a subscript, is refused with its numeric kind.
  if (const auto* tuple = python_parser::as<python_parser::Tuple>(e)) {
    for (const python_parser::Expr* elt : tuple->elts) NUVRA_TRY_VOID(loop_targets(elt, each, out));
    return {};
  }
  return unexpected(
      "Invalid expression type in loop variable: expected variable name, tuple, or starred expression, but found: "
      "Discriminant(" +
      std::to_string(python_parser::expr_kind_number(e->kind)) + ")");
}

// Free names of one iterable or condition, mapped from its own slice into `each`.
Result<void, std::string> map_for_loop_ranges(const python_parser::Expr* e, std::string_view wrapped, EachPositions& each,
                                              const std::unordered_set<std::string>& bound, std::vector<Token>& out) {
  // The node's span must lie after the prefix and inside the wrapped text. Otherwise the shift
  // done below would underflow or read past the text.
  uint32_t start = e->range.start, end = e->range.end;
  if (start < kForPrefix || end > wrapped.size() || end < start)
    return unexpected(std::string("Internal error while mapping for-loop variable ranges."));
  // The slice is checked again on its own through the sandbox, so the names it yields have
  // positions relative to the slice start.
  NUVRA_TRY(ExpressionAnalysis analysis, python_parse_expression(wrapped.substr(start, end - start)));
  for (Token& t : analysis.used_variables) {
    // Names bound by this or an earlier clause are not free and are dropped. The test compares raw
    // text only.
    if (bound.count(std::string(t.content))) continue;
    // Slice position plus slice start gives the wrapped position; subtracting the prefix gives the
    // `each` position. For "x in xs", the iterable "xs" starts at 15, and its name at 0..2 in the
    // slice becomes 5..7.
    t.start_index = start + t.start_index - kForPrefix;
    t.end_index = start + t.end_index - kForPrefix;
    t.line_col = each.at(t.start_index);
    out.push_back(std::move(t));
  }
  return {};
}

// The commonest loop clause, "name in a.b" with blank space around its words, answered
// without the parser: its one loop variable is the name, its one used variable the first
// name of the chain. Other clauses (and keywords among the names) take the whole parse.
std::optional<ForLoopVariables> simple_for_loop(std::string_view each) {
  using python_safe_eval::skip_plain_blanks;
  // Keeps the same size limit as the wrapped text: `each` plus 12 bytes must fit in uint32.
  // Anything longer returns nullopt and is left to the full parse.
  if (each.size() > UINT32_MAX - kForPrefix - 2) return std::nullopt;
  size_t target_start = skip_plain_blanks(each, 0);
  std::optional<python_safe_eval::DottedName> target = python_safe_eval::dotted_name_at(each, target_start);
  // A target whose dotted name goes past its first part is not a plain name, so "a.b in xs" goes
  // to the parser.
  if (!target || target->end != target->first_end) return std::nullopt;
  size_t in_at = skip_plain_blanks(each, target->end);
  // At least one blank is needed between the target and "in".
  if (in_at == target->end || each.substr(in_at, 2) != "in") return std::nullopt;
  size_t iter_start = skip_plain_blanks(each, in_at + 2);
  // A blank is also required after "in". For "x inxs", "in" is found but nothing is skipped after
  // it, so the clause falls back to the parser.
  if (iter_start == in_at + 2) return std::nullopt;
  std::optional<python_safe_eval::DottedName> iter = python_safe_eval::dotted_name_at(each, iter_start);
  // The iterable must be a dotted name followed only by blanks up to the end of the text. Anything
  // else, such as a call, a subscript or a condition, falls back to the parser.
  if (!iter || skip_plain_blanks(each, iter->end) != each.size()) return std::nullopt;
  // Offsets are taken directly in `each`, with no prefix to remove. Line and column are counted
  // from the start of the text for each of the two tokens.
  auto token = [each](size_t start, size_t end) {
    Token t;
    t.content = std::string(each.substr(start, end - start));
    t.start_index = static_cast<uint32_t>(start);
    t.end_index = static_cast<uint32_t>(end);
    LineColumn lc = line_column(each, t.start_index, LineBreak::newline);
    t.line_col = {lc.line, lc.column};
    return t;
  };
  ForLoopVariables out;
  out.loop_variables.push_back(token(target_start, target->end));
  // Only the head of the chain is read from scope. For "x in a.b" the used variable is "a" at
  // 5..6.
  out.used_variables.push_back(token(iter_start, iter->first_end));
  return out;
}

}  // namespace

// Python and Unspecified, and any value not listed in the switch, fall through to Python. The
// result refers to a namespace-scope object, so callers can keep the reference.
const ExpressionLanguage& select_expression_language(TemplateLanguage language) {
  switch (language) {
    case TemplateLanguage::Php: return kPhp;
    case TemplateLanguage::JavaScript: return kJs;
    case TemplateLanguage::Go: return kGo;
    case TemplateLanguage::Rust: return kRust;
    case TemplateLanguage::Python:
    case TemplateLanguage::Unspecified: break;
  }
  return kPython;
}

// Only the checker's error message is kept on failure. On success, its used names, assigned names
// and comments are repackaged unchanged.
Result<ExpressionAnalysis, std::string> python_parse_expression(std::string_view code) {
  auto checked = python_safe_eval::check_safe_expression(code);
  if (!checked.ok()) return unexpected(std::move(checked.error().message));
  python_safe_eval::CheckedExpression& t = checked.value();
  return ExpressionAnalysis{std::move(t.used_variables), std::move(t.assigned_variables), std::move(t.comments)};
}

// The fast path handles the plain "name in a.b" form. Every other clause, and any text it
// declines, takes the full parse.
Result<ForLoopVariables, std::string> python_for_loop_variables(std::string_view each) {
  if (std::optional<ForLoopVariables> simple = simple_for_loop(each)) return std::move(*simple);
  return python_for_loop_variables_parsed(each);
}

Result<ForLoopVariables, std::string> python_for_loop_variables_parsed(std::string_view each) {
  // The tree lives only for the call: it starts in a block on the stack, beside its text.
  alignas(std::max_align_t) std::byte first_block[8192];
  python_parser::Arena arena{std::span<std::byte>(first_block)};
  // The extra 2 bytes hold "\n)". The newline keeps a trailing Python `#` comment in the clause
  // from swallowing the closing parenthesis.
  auto* text = static_cast<char*>(arena.allocate(each.size() + kForPrefix + 2, 1));
  std::memcpy(text, "(None for ", kForPrefix);
  std::memcpy(text + kForPrefix, each.data(), each.size());
  std::memcpy(text + kForPrefix + each.size(), "\n)", 2);
  std::string_view wrapped{text, each.size() + kForPrefix + 2};
  python_parser::TokenList tokens;
  auto clause = python_safe_eval::parse_expression_with_context_in(wrapped, each, kForPrefix, arena, tokens);
  if (!clause.ok()) return unexpected(std::move(clause.error().message));
  // The wrapped text is a generator expression only when the clause is one. For example, "x in y)
  // or (z" parses as an `or` of two parts and is refused here.
  const auto* generator = python_parser::as<python_parser::Generator>(clause.value()->body);
  if (!generator)
    return unexpected(std::string(
        "Tag '<n-for>' 'each' attribute must be a comprehension expression (e.g., 'target in iterable' or 'x in "
        "range(3) for y in range(2) if x > y')."));
  ForLoopVariables result;
  result.comments = python_safe_eval::scan_comments(wrapped, kForPrefix);
  // One position helper serves every clause, so offsets mostly ascend and cost one pass. A smaller
  // offset restarts from its line.
  EachPositions positions{each};
  // First pass: every clause's targets are collected in clause order, and each clause keeps its
  // own list for the scoping pass below.
  std::vector<std::vector<Token>> per_clause;
  for (const python_parser::Comprehension* c : generator->generators) {
    std::vector<Token> names;
    NUVRA_TRY_VOID(loop_targets(c->target, positions, names));
    if (names.empty())
      return unexpected(std::string(
          "Tag '<n-for>' 'each' attribute: each 'for ... in ...' clause must have at least one loop variable."));
    result.loop_variables.insert(result.loop_variables.end(), names.begin(), names.end());
    per_clause.push_back(std::move(names));
  }
  // Second pass: clause i's iterable is read before its own targets are bound, while its
  // conditions see them. For "x in xs for y in x if y" only "xs" is reported as used, but for "x
  // in x" the iterable x is reported.
  std::unordered_set<std::string> bound;
  for (size_t i = 0; i < generator->generators.size(); ++i) {
    const python_parser::Comprehension* c = generator->generators[i];
    NUVRA_TRY_VOID(map_for_loop_ranges(c->iter, wrapped, positions, bound, result.used_variables));
    for (const Token& t : per_clause[i]) bound.insert(std::string(t.content));
    for (const python_parser::Expr* cond : c->ifs)
      NUVRA_TRY_VOID(map_for_loop_ranges(cond, wrapped, positions, bound, result.used_variables));
  }
  return result;
}

// An offset past the end is clamped to the end of the text. An offset inside a UTF-8 sequence
// reports column 1.
LineCol line_column_of_offset(std::string_view text, uint32_t offset) {
  if (offset > text.size()) offset = static_cast<uint32_t>(text.size());
  LineColumn lc = line_column(text, offset, LineBreak::newline);
  if (!utf8::is_boundary(text, offset)) return {lc.line, 1};
  return {lc.line, lc.column};
}

}  // namespace nuvra::template_parser
