// Comment collection: enter/leave callbacks over the parser's source-order walk keep a
// stack of open nodes and the last node left; each pending comment is handed over when
// the walk passes it. Subtrees that hold no pending comment are skipped.
#include "fexo_python_formatter/comments/placement.h"

#include <algorithm>
#include <optional>

#include "fexo_formatter/source_code.h"
#include "fexo_python_formatter/comments/placement_internal.h"
#include "fexo_python_trivia/whitespace.h"
#include "util/internal_error.h"

namespace nuvra::fexo_python {

LinePosition line_position_at(uint32_t offset, std::string_view source) {
  for (size_t i = offset; i > 0; --i) {
    char c = source[i - 1];
    if (c == ' ' || c == '\t' || c == '\f') continue;
    return c == '\n' || c == '\r' ? LinePosition::OwnLine : LinePosition::EndOfLine;
  }
  return LinePosition::OwnLine;
}

namespace placement {

SimpleToken first_significant(std::string_view source, ByteRange range) {
  TriviaTokenizer tokens(source, range);
  for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
    if (!is_trivia(t.kind)) return t;
  }
  return SimpleToken::none();
}

bool range_has_token(std::string_view source, ByteRange range, TriviaTokenKind kind) {
  TriviaTokenizer tokens(source, range);
  for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
    if (t.kind == kind) return true;
  }
  return false;
}

SimpleToken first_skipping_rparens(std::string_view source, ByteRange range, const char* message) {
  TriviaTokenizer tokens(source, range);
  for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
    if (!is_trivia(t.kind) && t.kind != TriviaTokenKind::RParen) return t;
  }
  internal_failure(message);
}

uint32_t empty_line_count(std::string_view source, ByteRange range) {
  TriviaTokenizer tokens(source, range);
  uint32_t run = 0, longest = 0;
  for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
    if (t.kind == TriviaTokenKind::Newline) {
      longest = std::max(longest, ++run);
    } else if (t.kind == TriviaTokenKind::Comment) {
      run = 0;
    } else if (t.kind != TriviaTokenKind::Whitespace) {
      break;
    }
  }
  return longest > 0 ? longest - 1 : 0;
}

}  // namespace placement

namespace {

using namespace placement;
using Decision = PlacementDecision;
using K = TriviaTokenKind;

bool is_statement(NodeRef n) {
  auto k = static_cast<uint32_t>(n.kind);
  return n && k >= 2 && k <= 26;
}

bool is_clause_or_handler(NodeRef n) {
  return n.kind == NodeKind::ExceptHandler || n.kind == NodeKind::ElifElseClause;
}

// Bytes of blanks before a node on its line; none when text precedes it.
std::optional<uint32_t> node_indentation(NodeRef node, std::string_view source) {
  std::optional<std::string_view> indent = indentation_at_offset(node.range().start, source);
  if (!indent) return std::nullopt;
  return static_cast<uint32_t>(indent->size());
}

// The smallest indentation of the own-line comments from the line after preceding's end
// up to the comment's end; 0 when there is none.
uint32_t next_line_start(uint32_t offset, std::string_view source);

uint32_t comment_indentation_after(NodeRef preceding, ByteRange comment, std::string_view source) {
  const uint32_t start = next_line_start(preceding.range().end, source);
  if (start >= comment.end) return 0;
  std::optional<uint32_t> smallest;
  TriviaTokenizer tokens(source, ByteRange{start, comment.end});
  for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
    if (t.kind != TriviaTokenKind::Comment) continue;
    if (std::optional<std::string_view> indent = indentation_at_offset(t.range.start, source)) {
      auto width = static_cast<uint32_t>(indent->size());
      smallest = smallest ? std::min(*smallest, width) : width;
    }
  }
  return smallest.value_or(0);
}

NodeRef deepest_last_child(NodeRef node) {
  for (NodeRef child = python_parser::last_child_in_body(node); child; child = python_parser::last_child_in_body(child)) node = child;
  return node;
}

// The scans the stages make around one comment. A run of comments between the same two
// siblings asks the same questions over growing or shrinking stretches of one gap, which
// scanned afresh per comment is quadratic in the run's length; so the gap is tokenized
// once (from the preceding node's end to the following node's start, or to the enclosing
// node's end) and the answers are read from prefix and suffix tables. Tokens of a scan
// from the gap's start coincide with those of a scan from any comment boundary inside it;
// when a comment is not found as a token of the gap (a bogus stretch swallowed it), the
// scans run directly.
class GapScan {
 public:
  void build(std::string_view source, ByteRange gap, uint32_t indent_from) {
    gap_ = gap;
    indent_from_ = indent_from;
    tokens_.clear();
    TriviaTokenizer tokens(source, gap);
    for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) tokens_.push_back(t);
    const size_t n = tokens_.size();
    // Prefix tables: first LParen/As/Class/Def event, first significant token, indentation.
    first_open_event_ = first_significant_ = n;
    prefix_indent_.assign(n + 1, UINT32_MAX);
    for (size_t i = 0; i < n; ++i) {
      const SimpleToken& t = tokens_[i];
      if (first_open_event_ == n && (t.kind == K::LParen || is_stop(t.kind))) first_open_event_ = i;
      if (first_significant_ == n && !is_trivia(t.kind)) first_significant_ = i;
      uint32_t indent = UINT32_MAX;
      if (t.kind == K::Comment && t.range.start >= indent_from) {
        if (auto text = indentation_at_offset(t.range.start, source)) indent = static_cast<uint32_t>(text->size());
      }
      prefix_indent_[i + 1] = std::min(prefix_indent_[i], indent);
    }
    // Suffix tables: next RParen/As/Class/Def event, next significant token, empty lines.
    next_close_event_.assign(n + 1, n);
    next_significant_.assign(n + 1, n);
    run_.assign(n + 1, 0);
    best_.assign(n + 1, 0);
    for (size_t i = n; i-- > 0;) {
      const SimpleToken& t = tokens_[i];
      next_close_event_[i] = (t.kind == K::RParen || is_stop(t.kind)) ? i : next_close_event_[i + 1];
      next_significant_[i] = !is_trivia(t.kind) ? i : next_significant_[i + 1];
      if (t.kind == K::Newline) {
        run_[i] = run_[i + 1] + 1;
        best_[i] = std::max(run_[i], best_[i + 1]);
      } else if (t.kind == K::Whitespace) {
        run_[i] = run_[i + 1];
        best_[i] = best_[i + 1];
      } else if (t.kind == K::Comment) {
        run_[i] = 0;
        best_[i] = best_[i + 1];
      } else {
        run_[i] = 0;
        best_[i] = 0;
      }
    }
  }

  bool matches(ByteRange gap, uint32_t indent_from) const { return gap_ == gap && indent_from_ == indent_from && built_; }
  void mark_built() { built_ = true; }

  // Index of the comment's token in the gap, or none.
  std::optional<size_t> find(ByteRange comment) const {
    auto it = std::lower_bound(tokens_.begin(), tokens_.end(), comment.start,
                               [](const SimpleToken& t, uint32_t start) { return t.range.start < start; });
    if (it == tokens_.end() || it->kind != K::Comment || it->range != comment) return std::nullopt;
    return static_cast<size_t>(it - tokens_.begin());
  }

  // [gap start, comment k): an LParen before any As/Class/Def.
  bool lparen_before(size_t k) const { return first_open_event_ < k && tokens_[first_open_event_].kind == K::LParen; }
  bool significant_before(size_t k) const { return first_significant_ < k; }
  // (comment k, gap end): an RParen before any As/Class/Def; a significant token.
  bool rparen_after(size_t k) const {
    size_t e = next_close_event_[k + 1];
    return e < tokens_.size() && tokens_[e].kind == K::RParen;
  }
  bool significant_after(size_t k) const { return next_significant_[k + 1] < tokens_.size(); }
  uint32_t empty_lines_after(size_t k) const { return best_[k + 1] > 0 ? best_[k + 1] - 1 : 0; }
  // The smallest own-line indentation of the comments from the indentation start through k.
  uint32_t indentation_through(size_t k) const {
    uint32_t smallest = prefix_indent_[k + 1];
    return smallest == UINT32_MAX ? 0 : smallest;
  }

 private:
  static bool is_stop(K kind) { return kind == K::As || kind == K::Class || kind == K::Def; }

  ByteRange gap_{};
  uint32_t indent_from_ = 0;
  bool built_ = false;
  std::vector<SimpleToken> tokens_;
  size_t first_open_event_ = 0, first_significant_ = 0;
  std::vector<uint32_t> prefix_indent_;
  std::vector<size_t> next_close_event_, next_significant_;
  std::vector<uint32_t> run_, best_;
};

// The start of the line after the one holding offset (the source end on the last line).
uint32_t next_line_start(uint32_t offset, std::string_view source) {
  size_t start = offset;
  while (start < source.size() && source[start] != '\n' && source[start] != '\r') ++start;
  if (start < source.size()) start += (source[start] == '\r' && start + 1 < source.size() && source[start + 1] == '\n') ? 2 : 1;
  return static_cast<uint32_t>(start);
}

// The gap questions of one comment, answered from the memo when it holds the comment.
struct Scans {
  std::string_view source;
  const CommentNeighbours& n;
  const GapScan* gap = nullptr;
  std::optional<size_t> k;  // the comment's index in the gap

  bool meets_before_stop(ByteRange range, K wanted) const {
    TriviaTokenizer tokens(source, range);
    for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
      if (t.kind == K::As || t.kind == K::Class || t.kind == K::Def) break;
      if (t.kind == wanted) return true;
    }
    return false;
  }
  // Needs a preceding node.
  bool lparen_before() const {
    if (k) return gap->lparen_before(*k);
    return meets_before_stop(ByteRange{n.preceding.range().end, n.range.start}, K::LParen);
  }
  bool significant_before() const {
    if (k) return gap->significant_before(*k);
    return static_cast<bool>(first_significant(source, ByteRange{n.preceding.range().end, n.range.start}));
  }
  uint32_t indentation() const {
    if (k) return gap->indentation_through(*k);
    return comment_indentation_after(n.preceding, n.range, source);
  }
  // Need a following node (and the memo only with a preceding one).
  bool rparen_after() const {
    if (k) return gap->rparen_after(*k);
    return meets_before_stop(ByteRange{n.range.end, n.following.range().start}, K::RParen);
  }
  bool significant_after() const {
    if (k) return gap->significant_after(*k);
    return static_cast<bool>(first_significant(source, ByteRange{n.range.end, n.following.range().start}));
  }
  uint32_t empty_lines_after() const {
    if (k) return gap->empty_lines_after(*k);
    return empty_line_count(source, ByteRange{n.range.end, n.following.range().start});
  }
};

Decision parenthesized_neighbour(const CommentNeighbours& n, const Scans& scans) {
  if (!n.preceding || !n.following) return Decision::none();
  if (scans.lparen_before()) return Decision::leading(n.following);
  if (scans.rparen_after()) return Decision::trailing(n.preceding);
  return Decision::none();
}

Decision end_of_line_around_body(const CommentNeighbours& n, const Scans& scans) {
  if (n.following && is_first_in_body(n.following, n.enclosing) && !scans.significant_after()) {
    return Decision::dangling(n.enclosing);
  }
  if (n.preceding && python_parser::last_child_in_body(n.preceding)) return Decision::trailing(deepest_last_child(n.preceding));
  return Decision::none();
}

// Walks down the last children in bodies of `preceding` for an own-line comment after it
// indented deeper than its own line: trailing of the child at the comment's indentation,
// of the deepest child when the comment is deeper still, of the last block entered when
// it is less indented than that block's body; none when it is less indented than the
// first child.
Decision trailing_in_body(NodeRef preceding, uint32_t indentation, std::string_view source) {
  NodeRef child = python_parser::last_child_in_body(preceding);
  NodeRef parent_block;
  while (child) {
    uint32_t child_indent = node_indentation(child, source).value_or(0);
    if (indentation < child_indent) return parent_block ? Decision::trailing(parent_block) : Decision::none();
    if (indentation == child_indent) return Decision::trailing(child);
    NodeRef next = python_parser::last_child_in_body(child);
    if (!next) return Decision::trailing(child);
    parent_block = child;
    child = next;
  }
  return Decision::none();
}

// The indentation of the line a body ends on, for a comment between that body and the
// next clause of `enclosing`: the last node's own, or, when code precedes it on its line,
// that line's when it is a line of the body ("x = 1; y = 2"); none on the clause header's
// line ("if a: y = 1"), where the body has no indentation of its own.
std::optional<uint32_t> body_line_indentation(NodeRef last, uint32_t header, std::string_view source) {
  if (std::optional<uint32_t> own = node_indentation(last, source)) return own;
  size_t start = last.range().start;
  while (start > 0 && source[start - 1] != '\n' && source[start - 1] != '\r') --start;
  const std::string_view rest = source.substr(start);
  const auto line = static_cast<uint32_t>(rest.size() - trim_python_whitespace_start(rest).size());
  if (line > header) return line;
  return std::nullopt;
}

// An own-line comment between a body and the next clause of `enclosing` (For and While:
// else; Try: a handler, else, finally; If: elif, else). At the indentation of the body's
// last line it trails that line; less indented, it goes before the clause; deeper, it
// stays in the body it follows, as one at the body's indentation does, never moving into
// the next clause's body or out to the clause's column.
Decision own_line_between_branches(const CommentNeighbours& n, uint32_t indentation, std::string_view source) {
  const uint32_t header = node_indentation(n.enclosing, source).value_or(0);
  const std::optional<uint32_t> body = body_line_indentation(n.preceding, header, source);
  auto before_clause = [&]() {
    return is_clause_or_handler(n.following) ? Decision::leading(n.following) : Decision::dangling(n.enclosing);
  };
  if (body && indentation == *body) {
    return is_clause_or_handler(n.preceding) ? Decision::dangling(n.enclosing) : Decision::trailing(n.preceding);
  }
  if (body ? indentation < *body : indentation <= header) return before_clause();
  if (Decision d = trailing_in_body(n.preceding, indentation, source); d.decided()) return d;
  // Deeper than a clause's keyword but less than its body: as less indented than the body.
  if (is_clause_or_handler(n.preceding)) return before_clause();
  return Decision::trailing(n.preceding);
}

Decision own_line_around_body(const CommentNeighbours& n, const Scans& scans) {
  if (!n.preceding) return Decision::none();
  const std::string_view source = scans.source;
  if (scans.significant_before()) return Decision::none();
  const uint32_t indentation = scans.indentation();
  if (n.following && python_parser::is_first_in_alternate_body(n.following, n.enclosing)) {
    return own_line_between_branches(n, indentation, source);
  }
  if (python_parser::last_child_in_body(n.preceding) && indentation != node_indentation(n.preceding, source).value_or(0)) {
    if (Decision d = trailing_in_body(n.preceding, indentation, source); d.decided()) return d;
  }
  if (n.following && is_statement(n.preceding) && is_statement(n.following)) {
    if (scans.empty_lines_after() == 0) {
      return Decision::leading(n.following);
    }
    return Decision::trailing(n.preceding);
  }
  return Decision::none();
}

Decision default_rule(const CommentNeighbours& n) {
  if (n.line_position == LinePosition::OwnLine) {
    if (n.following) return Decision::leading(n.following);
    if (n.preceding) return Decision::trailing(n.preceding);
  } else {
    if (n.preceding) return Decision::trailing(n.preceding);
    if (n.following) return Decision::leading(n.following);
  }
  return Decision::dangling(n.enclosing);
}

}  // namespace

bool is_first_in_body(NodeRef node, NodeRef enclosing) {
  using namespace python_parser;
  auto first_of = [&](std::span<Stmt* const> body) { return !body.empty() && node == ref(body[0]); };
  const Node* e = enclosing.node;
  switch (enclosing.kind) {
    case NodeKind::FunctionDef: return first_of(static_cast<const FunctionDef*>(e)->body);
    case NodeKind::ClassDef: return first_of(static_cast<const ClassDef*>(e)->body);
    case NodeKind::With: return first_of(static_cast<const With*>(e)->body);
    case NodeKind::ExceptHandler: return first_of(static_cast<const ExceptHandler*>(e)->body);
    case NodeKind::MatchCase: return first_of(static_cast<const MatchCase*>(e)->body);
    case NodeKind::ElifElseClause: return first_of(static_cast<const ElifElseClause*>(e)->body);
    case NodeKind::If: return first_of(static_cast<const If*>(e)->body);
    case NodeKind::For: {
      const auto* s = static_cast<const For*>(e);
      return first_of(s->body) || first_of(s->orelse);
    }
    case NodeKind::While: {
      const auto* s = static_cast<const While*>(e);
      return first_of(s->body) || first_of(s->orelse);
    }
    case NodeKind::Try: {
      const auto* s = static_cast<const Try*>(e);
      return first_of(s->body) || first_of(s->orelse) || first_of(s->finalbody);
    }
    case NodeKind::Match: {
      const auto* s = static_cast<const Match*>(e);
      return !s->cases.empty() && node == NodeRef{NodeKind::MatchCase, &s->cases[0]};
    }
    default:
      return false;
  }
}

namespace {

PlacementDecision decide(const CommentNeighbours& n, const CommentRanges& ranges, const Scans& scans) {
  Decision d;
  if (n.enclosing.kind != NodeKind::FString) d = parenthesized_neighbour(n, scans);
  if (!d.decided() && n.line_position == LinePosition::EndOfLine) d = end_of_line_around_body(n, scans);
  if (!d.decided() && n.line_position == LinePosition::OwnLine) d = own_line_around_body(n, scans);
  if (!d.decided()) d = place_by_enclosing_kind(n, scans.source, ranges);
  if (!d.decided()) d = default_rule(n);
  return d;
}

// A comment that would trail the preceding node, or dangle on the enclosing one, leads the
// following node instead when that node already leads with an earlier comment of the same
// gap: trailing and dangling comments print before the following node's leading ones,
// which would swap the two ("a\n# one\n,  # two\nb", "a\n# one\n[  # two\n1]").
Decision keep_source_order(const CommentMap& map, const CommentNeighbours& n, Decision d) {
  const bool trails = d.kind == Decision::Kind::Trailing && d.node == n.preceding;
  const bool dangles = d.kind == Decision::Kind::Dangling && d.node == n.enclosing;
  if (!(trails || dangles) || !n.following) return d;
  CommentSpan leading = map.leading(n.following);
  const uint32_t gap_start = n.preceding ? n.preceding.range().end : n.enclosing.range().start;
  if (leading.empty() || leading.back().range.start < gap_start) return d;
  return Decision::leading(n.following);
}

void push(CommentMap& map, const CommentNeighbours& n, Decision d) {
  SourceComment comment{n.range, false, n.line_position};
  d = keep_source_order(map, n, d);
  switch (d.kind) {
    case Decision::Kind::Leading: return map.push_leading(d.node, comment);
    case Decision::Kind::Trailing: return map.push_trailing(d.node, comment);
    case Decision::Kind::Dangling:
    case Decision::Kind::Default: return map.push_dangling(d.node, comment);
  }
}

// Places one comment with the gap memo of its preceding node.
void place_with_memo(CommentMap& map, const CommentNeighbours& n, std::string_view source, const CommentRanges& ranges,
                     GapScan& gap) {
  Scans scans{source, n, nullptr, std::nullopt};
  if (n.preceding) {
    uint32_t gap_end = n.following ? n.following.range().start : n.enclosing.range().end;
    ByteRange range{n.preceding.range().end, std::max(gap_end, n.preceding.range().end)};
    uint32_t indent_from = next_line_start(n.preceding.range().end, source);
    if (!gap.matches(range, indent_from)) {
      gap.build(source, range, indent_from);
      gap.mark_built();
    }
    scans.gap = &gap;
    scans.k = gap.find(n.range);
    // The indentation table starts at the line after the preceding node; a comment
    // before that line start (on the preceding node's own line) answers 0 directly.
    if (scans.k && indent_from >= n.range.end) scans.k.reset();
  }
  push(map, n, decide(n, ranges, scans));
}

}  // namespace

PlacementDecision decide_comment_placement(const CommentNeighbours& n, std::string_view source,
                                           const CommentRanges& ranges) {
  return decide(n, ranges, Scans{source, n, nullptr, std::nullopt});
}

void place_comment(CommentMap& map, const CommentNeighbours& n, std::string_view source, const CommentRanges& ranges) {
  push(map, n, decide_comment_placement(n, source, ranges));
}

namespace {

struct Collector {
  CommentMap* map;
  std::string_view source;
  const CommentRanges* ranges;
  size_t next = 0;  // the next pending comment
  NodeRef preceding;
  std::vector<NodeRef> parents;
  GapScan gap;

  bool pending() const { return next < ranges->comments.size(); }
  ByteRange peek() const { return ranges->comments[next]; }

  void hand_over(NodeRef enclosing, NodeRef parent, NodeRef following) {
    ByteRange range = peek();
    ++next;
    // Checks the range lies on character boundaries inside the source.
    fexo_formatter::source_code_slice(fexo_formatter::SourceCode{source}, range.start, range.end);
    CommentNeighbours n{enclosing, preceding, following, parent, range, line_position_at(range.start, source)};
    place_with_memo(*map, n, source, *ranges, gap);
  }
};

python_parser::WalkAction enter(void* context, NodeRef node) {
  auto& c = *static_cast<Collector*>(context);
  ByteRange r = node.range();
  NodeRef enclosing = c.parents.empty() ? node : c.parents.back();
  NodeRef parent = c.parents.size() >= 2 ? c.parents[c.parents.size() - 2] : NodeRef{};
  while (c.pending() && c.peek().end <= r.start) c.hand_over(enclosing, parent, node);
  c.preceding = NodeRef{};
  c.parents.push_back(node);
  if (!c.pending() || c.peek().start >= r.end) return python_parser::WalkAction::SkipChildren;
  return python_parser::WalkAction::Traverse;
}

void leave(void* context, NodeRef node) {
  auto& c = *static_cast<Collector*>(context);
  if (!c.parents.empty()) c.parents.pop_back();
  NodeRef parent = c.parents.empty() ? NodeRef{} : c.parents.back();
  while (c.pending() && c.peek().start < node.range().end) c.hand_over(node, parent, NodeRef{});
  c.preceding = node;
}

}  // namespace

void collect_comments(CommentMap& map, NodeRef root, std::string_view source, const CommentRanges& ranges) {
  Collector c{&map, source, &ranges, 0, NodeRef{}, {}, {}};
  const python_parser::SourceOrderVisitor visitor{&c, enter, leave};
  if (root.kind != NodeKind::Module) return python_parser::walk_source_order(root, visitor);
  // The module's statements: when no comment is pending before the last one ends, the
  // statements between the first and the last cannot receive one, so they are not walked.
  std::span<python_parser::Stmt* const> body = static_cast<const python_parser::Module*>(root.node)->body;
  if (enter(&c, root) == python_parser::WalkAction::Traverse && !body.empty()) {
    if (body.size() >= 2 && (!c.pending() || c.peek().start >= body.back()->range.end)) {
      python_parser::walk_source_order(python_parser::ref(body.front()), visitor);
      c.preceding = python_parser::ref(body.back());
    } else {
      for (const python_parser::Stmt* stmt : body) python_parser::walk_source_order(python_parser::ref(stmt), visitor);
    }
  }
  leave(&c, root);
}

}  // namespace nuvra::fexo_python
