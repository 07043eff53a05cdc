// Module mode's public entry and the queries the formatter asks of a parsed module: the
// set of parenthesized ranges from the token list, token and comment lookups by range,
// and the body queries (last child in a body, first node of an alternate body). The
// statement grammar itself is statement_parser.cpp.
#include <algorithm>

#include "python_parser/statement_parser.h"
#include "util/utf8.h"

namespace nuvra::python_parser {

// Checks run in an order that reports the earliest error in the text. An encoding or size failure
// returns first, because the token list then stops early. A null byte wins only when no lexical
// error starts before it. Then come the parse and the depth check. The parenthesized ranges are
// built only for a tree that passed all of these.
Result<ParsedModule, SyntaxError> parse_python_module(std::string_view source) {
  ParsedModule out;
  out.arena = std::make_unique<Arena>();
  out.tokens = tokenize(source);
  // Only invalid UTF-8 or an oversized text returns before parsing. Other lexical errors wait, so
  // that a parse error earlier in the text can be reported instead.
  if (out.tokens.error && (source.size() >= UINT32_MAX || !utf8::is_valid(source))) {
    return unexpected(*out.tokens.error);
  }
  // CPython refuses a null byte anywhere, inside comments and strings too, where the
  // tokenizer lets it pass.
  if (size_t nul = source.find('\0'); nul != std::string_view::npos &&
                                       (!out.tokens.error || out.tokens.error->range.start > nul)) {
    // The error covers just the null byte: a null at offset 7 gives the range 7..8.
    uint32_t at = static_cast<uint32_t>(nul);
    return unexpected(SyntaxError{std::string(error_text(SyntaxErrorCode::NullByte)), {at, at + 1}});
  }
  StatementParser parser(source, out.tokens, *out.arena);
  Module* m = parser.parse_module_input();
  const std::optional<SyntaxError>& lex_error = out.tokens.error;
  // When a tree was built, any lexical error is returned. When none was, the earlier of the two
  // wins, and a tie goes to the lexical error. For example, a lexical error at 12 and a parse
  // error at 5 report the parse error.
  if (lex_error && (m == nullptr ? lex_error->range.start <= parser.error()->range.start : true)) {
    return unexpected(*lex_error);
  }
  if (m == nullptr) return unexpected(*parser.error());
  out.root = m;
  // Chains fold iteratively, so a tree can be deeper than the recursion the parse used.
  NodeRef deepest;
  // tree_depth reports the deepest node through `deepest`, and that node's range becomes the
  // error's range.
  if (tree_depth(NodeRef{NodeKind::Module, m}, &deepest) > MAX_TREE_DEPTH) {
    return unexpected(SyntaxError{std::string(error_text(SyntaxErrorCode::TooDeep)), deepest.range()});
  }
  out.parenthesized_ranges = collect_parenthesized_ranges(out.tokens);
  return out;
}

// ---------------------------------------------------------------------------------------
// Tokens.

std::vector<ByteRange> collect_parenthesized_ranges(const TokenList& tokens) {
  // One open bracket: its kind, and the indices of the first and last significant tokens seen
  // directly inside it, SIZE_MAX until one is seen.
  struct Open {
    TokenKind kind;
    size_t first_inside = SIZE_MAX;  // index of the first significant token inside
    size_t last_inside = SIZE_MAX;
  };
  std::vector<Open> stack;
  std::vector<ByteRange> out;
  // Every significant token is inside each open bracket; only the innermost one needs
  // updating, because a bracket's whole range counts as a token of its parent when it
  // closes.
  auto note = [&](size_t i) {
    if (stack.empty()) return;
    Open& top = stack.back();
    if (top.first_inside == SIZE_MAX) top.first_inside = i;
    top.last_inside = i;
  };
  const std::vector<Token>& toks = tokens.tokens;
  for (size_t i = 0; i < toks.size(); ++i) {
    TokenKind k = toks[i].kind;
    switch (k) {
      // Layout tokens and comments are skipped, so they never become the first or last token of a
      // range.
      case TokenKind::Comment:
      case TokenKind::NonLogicalNewline:
      case TokenKind::Newline:
      case TokenKind::Indent:
      case TokenKind::Dedent:
      case TokenKind::EndOfFile:
        break;
      case TokenKind::LParen:
      case TokenKind::LSqb:
      case TokenKind::LBrace:
        // The opening bracket counts as content of the enclosing bracket before its own entry is
        // pushed.
        note(i);
        stack.push_back({k});
        break;
      case TokenKind::RParen:
      case TokenKind::RSqb:
      case TokenKind::RBrace: {
        TokenKind open = k == TokenKind::RParen ? TokenKind::LParen : k == TokenKind::RSqb ? TokenKind::LSqb : TokenKind::LBrace;
        // A closer that does not match the innermost opener, such as ']' while '(' is open, leaves
        // the stack alone and counts as content.
        if (stack.empty() || stack.back().kind != open) {
          note(i);  // unmatched: an ordinary token
          break;
        }
        Open closed = stack.back();
        stack.pop_back();
        // Only non-empty parentheses give a range. For "f( a, b )" it runs from a's start to b's
        // end, so the spaces inside the parentheses are excluded. Brackets still open when the
        // tokens end give nothing.
        if (open == TokenKind::LParen && closed.first_inside != SIZE_MAX) {
          out.push_back({toks[closed.first_inside].range.start, toks[closed.last_inside].range.end});
        }
        // Noting the closer in the parent extends the parent's last_inside over the whole pair.
        note(i);
        break;
      }
      default:
        note(i);
        break;
    }
  }
  // The sorted order without repeats is what the binary search in is_parenthesized_range relies
  // on.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool is_parenthesized_range(std::span<const ByteRange> sorted_ranges, ByteRange range) {
  return std::binary_search(sorted_ranges.begin(), sorted_ranges.end(), range);
}

std::span<const Token> tokens_in_range(const TokenList& tokens, ByteRange range) {
  const std::vector<Token>& toks = tokens.tokens;
  // Binary search finds the first token starting at or after range.start; token starts are in text
  // order. The walk then goes forward while each token ends within the range, and it never takes
  // EndOfFile.
  auto first = std::lower_bound(toks.begin(), toks.end(), range.start,
                                [](const Token& t, uint32_t offset) { return t.range.start < offset; });
  auto last = first;
  while (last != toks.end() && last->range.end <= range.end && last->kind != TokenKind::EndOfFile) {
    // Zero-width tokens at range.end (a Dedent, the final Newline) lie outside.
    if (last->range.start == range.end && range.end > range.start) break;
    ++last;
  }
  return {first, last};
}

std::span<const ByteRange> comments_in_range(const TokenList& tokens, ByteRange range) {
  const std::vector<ByteRange>& c = tokens.comments;
  // The same search over comment starts. A comment that starts inside the range but runs past
  // range.end stops the walk, which also excludes any later comment.
  auto first = std::lower_bound(c.begin(), c.end(), range.start,
                                [](const ByteRange& r, uint32_t offset) { return r.start < offset; });
  auto last = first;
  while (last != c.end() && last->end <= range.end) ++last;
  return {first, last};
}

// ---------------------------------------------------------------------------------------
// Body queries.

namespace {

// A null NodeRef for an empty body, else a reference to its last statement.
NodeRef last_of(std::span<Stmt* const> body) { return body.empty() ? NodeRef{} : ref(body.back()); }

}  // namespace

NodeRef last_child_in_body(NodeRef node) {
  if (!node) return {};
  switch (node.kind) {
    case NodeKind::FunctionDef: return last_of(static_cast<const FunctionDef*>(node.node)->body);
    case NodeKind::ClassDef: return last_of(static_cast<const ClassDef*>(node.node)->body);
    case NodeKind::With: return last_of(static_cast<const With*>(node.node)->body);
    case NodeKind::ExceptHandler: return last_of(static_cast<const ExceptHandler*>(node.node)->body);
    case NodeKind::MatchCase: return last_of(static_cast<const MatchCase*>(node.node)->body);
    case NodeKind::ElifElseClause: return last_of(static_cast<const ElifElseClause*>(node.node)->body);
    case NodeKind::If: {
      auto* s = static_cast<const If*>(node.node);
      // An If with clauses ends in its last elif/else body: "if a: x / else: y" gives y.
      return s->elif_else_clauses.empty() ? last_of(s->body) : last_of(s->elif_else_clauses.back().body);
    }
    case NodeKind::For: {
      auto* s = static_cast<const For*>(node.node);
      return s->orelse.empty() ? last_of(s->body) : last_of(s->orelse);
    }
    case NodeKind::While: {
      auto* s = static_cast<const While*>(node.node);
      return s->orelse.empty() ? last_of(s->body) : last_of(s->orelse);
    }
    case NodeKind::Match: {
      auto* s = static_cast<const Match*>(node.node);
      // Cases are held by value, so the NodeRef takes the element's address; handlers below are
      // stored as pointers and are passed as they are.
      return s->cases.empty() ? NodeRef{} : NodeRef{NodeKind::MatchCase, &s->cases.back()};
    }
    case NodeKind::Try: {
      auto* s = static_cast<const Try*>(node.node);
      // Blocks are checked starting from the one written last: finally, else, handlers, then the
      // try body.
      if (!s->finalbody.empty()) return last_of(s->finalbody);
      if (!s->orelse.empty()) return last_of(s->orelse);
      if (!s->handlers.empty()) return NodeRef{NodeKind::ExceptHandler, s->handlers.back()};
      return last_of(s->body);
    }
    default:
      return {};
  }
}

bool is_first_in_alternate_body(NodeRef node, NodeRef enclosing) {
  if (!node || !enclosing) return false;
  // Matching is by NodeRef equality, so `node` must have the same kind and pointer that ref()
  // gives for the statement.
  auto first_is = [&](std::span<Stmt* const> body) { return !body.empty() && ref(body.front()) == node; };
  switch (enclosing.kind) {
    case NodeKind::For: return first_is(static_cast<const For*>(enclosing.node)->orelse);
    case NodeKind::While: return first_is(static_cast<const While*>(enclosing.node)->orelse);
    case NodeKind::Try: {
      auto* s = static_cast<const Try*>(enclosing.node);
      // Only the first handler itself counts, not the first statement inside it.
      if (!s->handlers.empty() && NodeRef{NodeKind::ExceptHandler, s->handlers.front()} == node) return true;
      return first_is(s->orelse) || first_is(s->finalbody);
    }
    case NodeKind::If: {
      auto* s = static_cast<const If*>(enclosing.node);
      return !s->elif_else_clauses.empty() && NodeRef{NodeKind::ElifElseClause, &s->elif_else_clauses.front()} == node;
    }
    default:
      return false;
  }
}

bool has_line_break(std::string_view source, ByteRange range) {
  // The end is clamped to the text size; a start at or past the end runs the loop zero times.
  size_t end = std::min<size_t>(range.end, source.size());
  for (size_t i = range.start; i < end; ++i) {
    if (source[i] == '\n' || source[i] == '\r') return true;
  }
  return false;
}

}  // namespace nuvra::python_parser
