// The sandbox pipeline: wrap, parse, rewrite, then turn recorded names and "#" comments
// into tokens positioned in the caller's text.
#include <algorithm>
#include <cstring>
#include <optional>

#include "fexo_python_codegen/generator.h"
#include "python_safe_eval/safe_eval.h"
#include "python_safe_eval/transformer.h"
#include "util/ascii.h"
#include "util/line_index.h"
#include "util/utf8.h"

namespace nuvra::python_safe_eval {

namespace {

uint32_t saturating_sub(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }

// Line and column of offsets of one text asked in ascending order, each found by walking
// on from the one before: no line table, one pass over the text in all. A smaller offset
// starts over from the text's start.
struct ForwardPositions {
  std::string_view text;
  uint32_t offset = 0;
  LineColumn at_offset{};
  uint64_t bytes_walked = 0;

  LineColumn at(uint32_t target) {
    if (target > text.size()) target = static_cast<uint32_t>(text.size());
    if (target < offset) {
      offset = 0;
      at_offset = {};
    }
    at_offset = advance(at_offset, text.substr(offset, target - offset), LineBreak::any);
    bytes_walked += target - offset;
    offset = target;
    return at_offset;
  }
};

template_parser::Token make_token(std::string_view wrapped, ForwardPositions& positions, std::string_view text,
                       uint32_t start, uint32_t end, uint32_t prefix_len) {
  template_parser::Token token;
  token.content = start < end && end <= wrapped.size() ? std::string(wrapped.substr(start, end - start))
                                                       : std::string(text);
  token.start_index = saturating_sub(start, prefix_len);
  token.end_index = saturating_sub(end, prefix_len);
  python_parser::LineColumn lc = positions.at(start);
  // The wrapper's first line holds only "(", so the caller's line is one less.
  token.line_col = {lc.line - 1, lc.column};
  return token;
}

// Sorted by start, duplicates kept. The names are put in order before they are positioned,
// so the positions walk the text once.
std::vector<template_parser::Token> tokens_of(const std::vector<RecordedName>& names, std::string_view wrapped,
                                   uint32_t prefix_len, uint64_t& work) {
  auto before = [prefix_len](const RecordedName& a, const RecordedName& b) {
    return saturating_sub(a.start, prefix_len) < saturating_sub(b.start, prefix_len);
  };
  ForwardPositions positions{wrapped};
  std::vector<template_parser::Token> out;
  out.reserve(names.size());
  auto place = [&](const RecordedName& n) {
    out.push_back(make_token(wrapped, positions, n.name, n.start, n.end, prefix_len));
  };
  // Names are mostly met in text order already (comprehensions and lambdas aside).
  if (std::is_sorted(names.begin(), names.end(), before)) {
    for (const RecordedName& n : names) place(n);
  } else {
    std::vector<const RecordedName*> order;
    order.reserve(names.size());
    for (const RecordedName& n : names) order.push_back(&n);
    std::stable_sort(order.begin(), order.end(),
                     [&before](const RecordedName* a, const RecordedName* b) { return before(*a, *b); });
    for (const RecordedName* n : order) place(*n);
  }
  work += positions.bytes_walked;
  return out;
}

// Parses a decimal number; values beyond u32 count as 0.
uint32_t parse_u32(std::string_view digits) {
  uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return 0;
  }
  return static_cast<uint32_t>(value);
}

// A range of the wrapped text moved into the caller's text `unwrapped`. An end that lies
// inside a character of `unwrapped` is moved on past it, and a start inside one back to
// its first byte, so that no range ever cuts a character, whatever the error site gave.
// Offsets beyond `unwrapped` (in the wrapper's closing bytes) are only shifted.
ByteRange caller_range(uint32_t start, uint32_t end, std::string_view unwrapped, uint32_t prefix_len) {
  uint32_t s = saturating_sub(start, prefix_len);
  uint32_t e = saturating_sub(end, prefix_len);
  return {static_cast<uint32_t>(utf8::boundary_at_or_before(unwrapped, s)),
          static_cast<uint32_t>(utf8::boundary_at_or_after(unwrapped, e))};
}

}  // namespace

std::string relocate_ranges(std::string_view message, std::string_view unwrapped, uint32_t prefix_len) {
  static constexpr std::string_view kLead = "byte range ";
  std::string out;
  size_t pos = 0;
  while (pos < message.size()) {
    size_t hit = message.find(kLead, pos);
    if (hit == std::string_view::npos) break;
    size_t a_begin = hit + kLead.size(), a_end = a_begin;
    while (a_end < message.size() && message[a_end] >= '0' && message[a_end] <= '9') ++a_end;
    bool dots = a_end > a_begin && message.substr(a_end, 2) == "..";
    size_t b_begin = a_end + 2, b_end = b_begin;
    while (dots && b_end < message.size() && message[b_end] >= '0' && message[b_end] <= '9') ++b_end;
    if (!dots || b_end == b_begin) {
      out.append(message.substr(pos, a_begin - pos));
      pos = a_begin;
      continue;
    }
    out.append(message.substr(pos, hit - pos));
    ByteRange r = caller_range(parse_u32(message.substr(a_begin, a_end - a_begin)),
                               parse_u32(message.substr(b_begin, b_end - b_begin)), unwrapped, prefix_len);
    uint32_t s = r.start, e = r.end;
    out += "byte range " + std::to_string(s) + ".." + std::to_string(e);
    if (s < e && e <= unwrapped.size()) {
      out += ": '";
      out.append(unwrapped.substr(s, e - s));
      out += "'";
    }
    pos = b_end;
  }
  out.append(message.substr(pos));
  return out;
}

namespace {

// A name spelled with characters that NFKC turns into a hard keyword ("not" in bold
// mathematical letters) is kept in its normalised form, which generated source would print
// as the keyword itself: such a name is refused as a parse error.
struct KeywordNameSearch {
  std::string_view wrapped;
  std::optional<python_parser::SyntaxError> found;

  void check(std::string_view id, ByteRange range) {
    if (found || range.end > wrapped.size() || wrapped.substr(range.start, range.size()) == id) return;
    python_parser::TokenList tokens = python_parser::tokenize(id);
    const python_parser::Token& first = tokens.tokens.front();
    if (!python_parser::is_keyword(first.kind) || first.range.size() != id.size()) return;
    found = python_parser::SyntaxError{"expected a name, found the keyword '" + std::string(id) + "' once normalized",
                                range};
  }

  static python_parser::WalkAction enter(void* context, python_parser::NodeRef ref) {
    auto& self = *static_cast<KeywordNameSearch*>(context);
    using python_parser::NodeKind;
    switch (ref.kind) {
      case NodeKind::Name: {
        const auto* n = static_cast<const python_parser::Name*>(ref.node);
        self.check(n->id, n->range);
        break;
      }
      case NodeKind::Attribute: {
        const auto* a = static_cast<const python_parser::Attribute*>(ref.node);
        self.check(a->attr.id, a->attr.range);
        break;
      }
      case NodeKind::Keyword: {
        const auto* k = static_cast<const python_parser::Keyword*>(ref.node);
        if (k->arg) self.check(k->arg->id, k->arg->range);
        break;
      }
      case NodeKind::Parameter: {
        const auto* p = static_cast<const python_parser::Parameter*>(ref.node);
        self.check(p->name.id, p->name.range);
        break;
      }
      default: break;
    }
    return self.found ? python_parser::WalkAction::SkipChildren : python_parser::WalkAction::Traverse;
  }
};

}  // namespace

std::vector<template_parser::Comment> scan_comments(std::string_view wrapped, uint32_t prefix_len) {
  std::vector<template_parser::Comment> comments;
  LineIndex lines;  // built at the first "#": most expressions have no comment
  bool has_lines = false;
  size_t n = wrapped.size(), i = 0;
  while (i < n) {
    char c = wrapped[i];
    if (c == '"' || c == '\'') {
      size_t quotes = 1;
      if (i + 2 < n && wrapped[i + 1] == c) {
        if (wrapped[i + 2] == c) {
          quotes = 3;
          i += 3;
        } else {
          i += 1;  // an empty string: its second quote closes it
        }
      } else {
        i += 1;
      }
      // Inside the string.
      while (i < n) {
        if (wrapped[i] == '\\' && i + 1 < n) {
          i += 2;
          continue;
        }
        if (wrapped[i] == c) {
          size_t run = 0;
          while (run < quotes && i + run < n && wrapped[i + run] == c) ++run;
          if (run == quotes) {
            i += run;
            break;
          }
        }
        ++i;
      }
      continue;
    }
    if (c == '#') {
      if (!has_lines) {
        lines = python_parser::build_line_index(wrapped);
        has_lines = true;
      }
      size_t h = i, z = i + 1;
      while (z < n && wrapped[z] != '\n' && wrapped[z] != '\r') ++z;
      auto h32 = static_cast<uint32_t>(h), z32 = static_cast<uint32_t>(z);
      template_parser::Comment comment;
      comment.token.content = std::string(wrapped.substr(h, z - h));
      comment.token.start_index = saturating_sub(h32, prefix_len);
      comment.token.end_index = saturating_sub(z32, prefix_len);
      python_parser::LineColumn at_hash = python_parser::line_column_at(lines, wrapped, h32);
      comment.token.line_col = {at_hash.line - 1, at_hash.column};
      comment.value.content = std::string(wrapped.substr(h + 1, z - h - 1));
      comment.value.start_index = saturating_sub(h32 + 1, prefix_len);
      comment.value.end_index = saturating_sub(z32, prefix_len);
      python_parser::LineColumn after_hash = python_parser::line_column_at(lines, wrapped, h32 + 1);
      comment.value.line_col = {after_hash.line - 1, after_hash.column};
      comments.push_back(std::move(comment));
      i = z;
      continue;
    }
    ++i;
  }
  return comments;
}

namespace {

// A range of the wrapped text in the caller's text `unwrapped`, clamped to it: it may
// reach into the wrapper's bytes.
ByteRange unwrapped_range(ByteRange wrapped, std::string_view unwrapped, uint32_t prefix_len) {
  auto size = static_cast<uint32_t>(std::min<size_t>(unwrapped.size(), UINT32_MAX));
  ByteRange r = caller_range(wrapped.start, wrapped.end, unwrapped, prefix_len);
  uint32_t s = std::min(r.start, size);
  uint32_t e = std::min(r.end, size);
  return {s, std::max(s, e)};
}

SandboxError parse_error(const python_parser::SyntaxError& error, std::string_view unwrapped, uint32_t prefix_len) {
  return sandbox_error(SandboxErrorKind::Parse, unwrapped_range(error.range, unwrapped, prefix_len),
                       relocate_ranges(python_parser::render_error(error), unwrapped, prefix_len));
}

// Parses `wrapped` into `arena` (see parse_expression_with_context).
Result<python_parser::ExpressionRoot*, SandboxError> parse_in(std::string_view wrapped, std::string_view unwrapped,
                                                       uint32_t prefix_len, python_parser::Arena& arena,
                                                       python_parser::TokenList& tokens) {
  auto parsed = python_parser::parse_python_expression_into(wrapped, arena, tokens);
  if (!parsed.ok()) return unexpected(parse_error(parsed.error(), unwrapped, prefix_len));
  // NFKC leaves ASCII as it is: only a text with other bytes can hold a name normalised
  // into a keyword.
  if (ascii::is_ascii(wrapped)) return parsed.value();
  KeywordNameSearch search{wrapped, std::nullopt};
  python_parser::walk_source_order(python_parser::ref(parsed.value()->body), {&search, &KeywordNameSearch::enter, nullptr});
  if (search.found) return unexpected(parse_error(*search.found, unwrapped, prefix_len));
  return parsed.value();
}

// wrap_source in the arena that will hold the tree viewing it.
std::string_view wrap_in(python_parser::Arena& arena, std::string_view source) {
  size_t size = kWrapOpen.size() + source.size() + kWrapClose.size();
  auto* out = static_cast<char*>(arena.allocate(size, 1));
  std::memcpy(out, kWrapOpen.data(), kWrapOpen.size());
  std::memcpy(out + kWrapOpen.size(), source.data(), source.size());
  std::memcpy(out + kWrapOpen.size() + source.size(), kWrapClose.data(), kWrapClose.size());
  return {out, size};
}

// The thread's token list, lent to one call at a time (neither caller is re-entered while
// it holds it); it keeps its storage between calls unless a huge text grew it.
struct ScratchTokens {
  static python_parser::TokenList& list() {
    thread_local python_parser::TokenList tokens;
    return tokens;
  }
  python_parser::TokenList& tokens = list();
  ScratchTokens() = default;
  ScratchTokens(const ScratchTokens&) = delete;
  ScratchTokens& operator=(const ScratchTokens&) = delete;
  ~ScratchTokens() {
    if (tokens.tokens.capacity() > 4096) tokens.tokens = {};
    if (tokens.comments.capacity() > 4096) tokens.comments = {};
  }
};

uint32_t clamped_size(std::string_view text) { return static_cast<uint32_t>(std::min<size_t>(text.size(), UINT32_MAX)); }

}  // namespace

std::string wrap_source(std::string_view source) {
  std::string out;
  out.reserve(kWrapOpen.size() + source.size() + kWrapClose.size());
  out.append(kWrapOpen).append(source).append(kWrapClose);
  return out;
}

Result<python_parser::ParsedExpression, SandboxError> parse_expression_with_context(std::string_view wrapped,
                                                                              std::string_view unwrapped,
                                                                              uint32_t prefix_len) {
  python_parser::ParsedExpression out;
  out.arena = std::make_unique<python_parser::Arena>();
  NUVRA_TRY(out.root, parse_in(wrapped, unwrapped, prefix_len, *out.arena, out.tokens));
  return out;
}

Result<python_parser::ExpressionRoot*, SandboxError> parse_expression_with_context_in(
    std::string_view wrapped, std::string_view unwrapped, uint32_t prefix_len, python_parser::Arena& arena,
    python_parser::TokenList& tokens) {
  return parse_in(wrapped, unwrapped, prefix_len, arena, tokens);
}

Result<TransformedExpression, SandboxError> transform_safe_expression(std::string_view source) {
  TransformedExpression result;
  result.parsed.arena = std::make_unique<python_parser::Arena>();
  python_parser::Arena& arena = *result.parsed.arena;
  std::string_view wrapped = wrap_in(arena, source);
  NUVRA_TRY(result.parsed.root, parse_in(wrapped, source, kPrefixLen, arena, result.parsed.tokens));
  TransformOutcome outcome =
      transform_expression(arena, &result.parsed.root->body, wrapped, kPrefixLen, clamped_size(source), true);
  if (outcome.error) return unexpected(std::move(*outcome.error));
  result.used_variables = tokens_of(outcome.referenced_names, wrapped, kPrefixLen, result.position_work);
  result.assigned_variables = tokens_of(outcome.assigned_names, wrapped, kPrefixLen, result.position_work);
  result.comments = scan_comments(wrapped, kPrefixLen);
  return result;
}

namespace {

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_part(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

}  // namespace

size_t skip_plain_blanks(std::string_view text, size_t from) {
  while (from < text.size() && (text[from] == ' ' || text[from] == '\t' || text[from] == '\n')) ++from;
  return from;
}

std::optional<DottedName> dotted_name_at(std::string_view text, size_t from) {
  constexpr int kMaxNames = 8;
  DottedName out{from, from};
  size_t i = from, n = text.size();
  for (int names = 0;; ++names) {
    if (names == kMaxNames || i == n || !is_name_start(text[i])) return std::nullopt;
    size_t start = i;
    while (i < n && is_name_part(text[i])) ++i;
    if (python_parser::keyword_or_name(text.substr(start, i - start)) != python_parser::TokenKind::Name)
      return std::nullopt;
    if (names == 0) out.first_end = i;
    if (i == n || text[i] != '.') break;
    ++i;
  }
  out.end = i;
  return out;
}

namespace {

// The commonest template expression, an ASCII name or a short chain of attribute reads
// ("row.title") with blank space around it, answered without the parser: its one
// variable is the first name. Anything else (a keyword among the names, other bytes,
// a long chain the parser measures for depth) is left to the whole pipeline.
std::optional<CheckedExpression> check_dotted_name(std::string_view source) {
  size_t n = source.size();
  if (n > UINT32_MAX - 2 * kPrefixLen) return std::nullopt;
  size_t first_start = skip_plain_blanks(source, 0);
  std::optional<DottedName> chain = dotted_name_at(source, first_start);
  if (!chain || skip_plain_blanks(source, chain->end) != n) return std::nullopt;
  size_t first_end = chain->first_end;
  template_parser::Token name;
  name.content = std::string(source.substr(first_start, first_end - first_start));
  name.start_index = static_cast<uint32_t>(first_start);
  name.end_index = static_cast<uint32_t>(first_end);
  // Only blank space comes before the name: its line is one past the line feeds there.
  uint32_t line = 1, column = 1;
  for (size_t j = 0; j < first_start; ++j) {
    if (source[j] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  name.line_col = {line, column};
  CheckedExpression out;
  out.used_variables.push_back(std::move(name));
  return out;
}

}  // namespace

Result<CheckedExpression, SandboxError> check_safe_expression(std::string_view source) {
  if (std::optional<CheckedExpression> simple = check_dotted_name(source)) return std::move(*simple);
  // Nothing outlives the call: the tree starts in a block on the stack, and the token list
  // keeps its storage from the thread's previous call.
  alignas(std::max_align_t) std::byte first_block[8192];
  python_parser::Arena arena{std::span<std::byte>(first_block)};
  ScratchTokens scratch;
  python_parser::TokenList& tokens = scratch.tokens;
  std::string_view wrapped = wrap_in(arena, source);
  NUVRA_TRY(python_parser::ExpressionRoot* root, parse_in(wrapped, source, kPrefixLen, arena, tokens));
  TransformOutcome outcome =
      transform_expression(arena, &root->body, wrapped, kPrefixLen, clamped_size(source), true, false);
  if (outcome.error) return unexpected(std::move(*outcome.error));
  CheckedExpression result;
  uint64_t work = 0;
  result.used_variables = tokens_of(outcome.referenced_names, wrapped, kPrefixLen, work);
  result.assigned_variables = tokens_of(outcome.assigned_names, wrapped, kPrefixLen, work);
  result.comments = scan_comments(wrapped, kPrefixLen);
  return result;
}

namespace {

// The refusal of rewritten text that nests brackets `depth` deep, more than Python's
// parser accepts, placed at the smallest construct that passes the limit (`node`, in the
// wrapped text: the link of a chain that does, or the display or call that does).
SandboxError too_many_brackets(const python_parser::Expr& node, uint32_t depth, std::string_view source) {
  const std::string detail = std::to_string(depth) + " deep, more than the " +
                             std::to_string(python_parser::MAX_NESTING_DEPTH) +
                             " Python accepts, at byte range " + std::to_string(node.range.start) + ".." +
                             std::to_string(node.range.end);
  return sandbox_error(SandboxErrorKind::TooManyBrackets, unwrapped_range(node.range, source, kPrefixLen),
                       relocate_ranges(detail, source, kPrefixLen));
}

}  // namespace

// Only the rewritten text is wanted here: no tokens, no comments, and nothing that outlives
// the call, so the tree starts in a block on the stack and the token list is the thread's.
Result<std::string, SandboxError> safe_eval_source(std::string_view source) {
  alignas(std::max_align_t) std::byte first_block[8192];
  python_parser::Arena arena{std::span<std::byte>(first_block)};
  std::string_view wrapped = wrap_in(arena, source);
  ScratchTokens scratch;
  python_parser::TokenList& tokens = scratch.tokens;
  NUVRA_TRY(python_parser::ExpressionRoot* root, parse_in(wrapped, source, kPrefixLen, arena, tokens));
  TransformOutcome outcome = transform_expression(arena, &root->body, wrapped, kPrefixLen, clamped_size(source), false);
  if (outcome.error) return unexpected(std::move(*outcome.error));
  const python_parser::Expr* expr = root->body;
  // A bare tuple with a starred element ("*a, b") is not an expression Python evaluates,
  // so the top level gets its parentheses in that case.
  uint8_t level = fexo_python_codegen::LEVEL_NONE;
  if (const auto* tuple = python_parser::as<python_parser::Tuple>(expr)) {
    for (const python_parser::Expr* elt : tuple->elts)
      if (elt->kind == python_parser::ExprKind::Starred) level = 20;
  }
  fexo_python_codegen::PythonSourceGenerator gen;
  // Every rewritten name or access grows by a helper call of some forty bytes.
  gen.buffer.reserve(64 + 8 * source.size());
  // Each link of a chain nests its value one helper call deeper, so text the parser took
  // can print as text that Python's own parser refuses.
  gen.bracket_limit = python_parser::MAX_NESTING_DEPTH;
  fexo_python_codegen::python_source_generate(gen, expr, level);
  if (gen.too_deep != nullptr) return unexpected(too_many_brackets(*gen.too_deep, gen.deepest_brackets, source));
  return std::move(gen.buffer);
}

}  // namespace nuvra::python_safe_eval
