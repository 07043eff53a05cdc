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
namespace {

struct Collector {
  CommentMap* map;
  std::string_view source;
  const CommentRanges* ranges;
  size_t next = 0;  // the next pending comment
  NodeRef preceding;
  std::vector<NodeRef> parents;

  bool pending() const { return next < ranges->comments.size(); }
  ByteRange peek() const { return ranges->comments[next]; }

  void hand_over(NodeRef enclosing, NodeRef parent, NodeRef following) {
    ByteRange range = peek();
    ++next;
    // Checks the range lies on character boundaries inside the source.
    fexo::source_code_slice(fexo::SourceCode{source}, range.start, range.end);
    CommentNeighbours n{enclosing, preceding, following, parent, range, line_position_at(range.start, source)};
    place_comment(*map, n, source, *ranges);
  }
};

python::WalkAction enter(void* context, NodeRef node) {
  auto& c = *static_cast<Collector*>(context);
  ByteRange r = node.range();
  NodeRef enclosing = c.parents.empty() ? node : c.parents.back();
  NodeRef parent = c.parents.size() >= 2 ? c.parents[c.parents.size() - 2] : NodeRef{};
  while (c.pending() && c.peek().end <= r.start) c.hand_over(enclosing, parent, node);
  c.preceding = NodeRef{};
  c.parents.push_back(node);
  if (!c.pending() || c.peek().start >= r.end) return python::WalkAction::SkipChildren;
  return python::WalkAction::Traverse;
}

void leave(void* context, NodeRef node) {
  auto& c = *static_cast<Collector*>(context);
  if (!c.parents.empty()) c.parents.pop_back();
  NodeRef parent = c.parents.empty() ? NodeRef{} : c.parents.back();
  while (c.pending() && c.peek().start < node.range().end) c.hand_over(node, parent, NodeRef{});
  c.preceding = node;
}

}  // namespace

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
uint32_t comment_indentation_after(NodeRef preceding, ByteRange comment, std::string_view source) {
  size_t start = preceding.range().end;
  while (start < source.size() && source[start] != '\n' && source[start] != '\r') ++start;
  if (start < source.size()) start += (source[start] == '\r' && start + 1 < source.size() && source[start + 1] == '\n') ? 2 : 1;
  if (start >= comment.end) return 0;
  std::optional<uint32_t> smallest;
  TriviaTokenizer tokens(source, ByteRange{static_cast<uint32_t>(start), comment.end});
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
  for (NodeRef child = python::last_child_in_body(node); child; child = python::last_child_in_body(child)) node = child;
  return node;
}

Decision parenthesized_neighbour(const CommentNeighbours& n, std::string_view source) {
  if (!n.preceding || !n.following) return Decision::none();
  auto meets = [&](ByteRange range, TriviaTokenKind wanted) {
    TriviaTokenizer tokens(source, range);
    for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
      if (t.kind == TriviaTokenKind::As || t.kind == TriviaTokenKind::Class || t.kind == TriviaTokenKind::Def) break;
      if (t.kind == wanted) return true;
    }
    return false;
  };
  if (meets(ByteRange{n.preceding.range().end, n.range.start}, TriviaTokenKind::LParen)) {
    return Decision::leading(n.following);
  }
  if (meets(ByteRange{n.range.end, n.following.range().start}, TriviaTokenKind::RParen)) {
    return Decision::trailing(n.preceding);
  }
  return Decision::none();
}

Decision end_of_line_around_body(const CommentNeighbours& n, std::string_view source) {
  if (n.following && is_first_in_body(n.following, n.enclosing) &&
      !first_significant(source, ByteRange{n.range.end, n.following.range().start})) {
    return Decision::dangling(n.enclosing);
  }
  if (n.preceding && python::last_child_in_body(n.preceding)) return Decision::trailing(deepest_last_child(n.preceding));
  return Decision::none();
}

Decision own_line_around_body(const CommentNeighbours& n, std::string_view source) {
  if (!n.preceding) return Decision::none();
  if (first_significant(source, ByteRange{n.preceding.range().end, n.range.start})) return Decision::none();
  const uint32_t indentation = comment_indentation_after(n.preceding, n.range, source);
  if (n.following && python::is_first_in_alternate_body(n.following, n.enclosing)) {
    std::optional<uint32_t> preceding_indent = node_indentation(n.preceding, source);
    if (preceding_indent && indentation == *preceding_indent) {
      return is_clause_or_handler(n.preceding) ? Decision::dangling(n.enclosing) : Decision::trailing(n.preceding);
    }
    if (!preceding_indent || indentation < *preceding_indent) {
      return is_clause_or_handler(n.following) ? Decision::leading(n.following) : Decision::dangling(n.enclosing);
    }
  }
  if (python::last_child_in_body(n.preceding)) {
    if (indentation != node_indentation(n.preceding, source).value_or(0)) {
      NodeRef child = python::last_child_in_body(n.preceding);
      NodeRef parent_block;
      while (true) {
        uint32_t child_indent = node_indentation(child, source).value_or(0);
        if (indentation < child_indent) {
          if (parent_block) return Decision::trailing(parent_block);
          break;
        }
        if (indentation == child_indent) return Decision::trailing(child);
        NodeRef next = python::last_child_in_body(child);
        if (!next) return Decision::trailing(child);
        parent_block = child;
        child = next;
      }
    }
  }
  if (n.following && is_statement(n.preceding) && is_statement(n.following)) {
    if (empty_line_count(source, ByteRange{n.range.end, n.following.range().start}) == 0) {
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
  using namespace python;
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

PlacementDecision decide_comment_placement(const CommentNeighbours& n, std::string_view source,
                                           const CommentRanges& ranges) {
  Decision d;
  if (n.enclosing.kind != NodeKind::FString) d = parenthesized_neighbour(n, source);
  if (!d.decided() && n.line_position == LinePosition::EndOfLine) d = end_of_line_around_body(n, source);
  if (!d.decided() && n.line_position == LinePosition::OwnLine) d = own_line_around_body(n, source);
  if (!d.decided()) d = place_by_enclosing_kind(n, source, ranges);
  if (!d.decided()) d = default_rule(n);
  return d;
}

void place_comment(CommentMap& map, const CommentNeighbours& n, std::string_view source, const CommentRanges& ranges) {
  SourceComment comment{n.range, false, n.line_position};
  Decision d = decide_comment_placement(n, source, ranges);
  switch (d.kind) {
    case Decision::Kind::Leading: return map.push_leading(d.node, comment);
    case Decision::Kind::Trailing: return map.push_trailing(d.node, comment);
    case Decision::Kind::Dangling:
    case Decision::Kind::Default: return map.push_dangling(d.node, comment);
  }
}

void collect_comments(CommentMap& map, NodeRef root, std::string_view source, const CommentRanges& ranges) {
  Collector c{&map, source, &ranges, 0, NodeRef{}, {}};
  python::walk_source_order(root, python::SourceOrderVisitor{&c, enter, leave});
}

}  // namespace nuvra::fexo_python
