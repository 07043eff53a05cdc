// Comment collection: enter/leave callbacks over the parser's source-order walk keep a
// stack of open nodes and the last node left; each pending comment is handed over when
// the walk passes it. Subtrees that hold no pending comment are skipped.
#include "fexo_python_formatter/comments/placement.h"

#include "fexo_formatter/source_code.h"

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

void place_comment(CommentMap& map, const CommentNeighbours& n, std::string_view source, const CommentRanges& ranges) {
  SourceComment comment{n.range, false, n.line_position};
  // The default rule: own-line comments lean to the following node, end-of-line comments
  // to the preceding one.
  if (n.line_position == LinePosition::OwnLine) {
    if (n.following) return map.push_leading(n.following, comment);
    if (n.preceding) return map.push_trailing(n.preceding, comment);
  } else {
    if (n.preceding) return map.push_trailing(n.preceding, comment);
    if (n.following) return map.push_leading(n.following, comment);
  }
  map.push_dangling(n.enclosing, comment);
}

void collect_comments(CommentMap& map, NodeRef root, std::string_view source, const CommentRanges& ranges) {
  Collector c{&map, source, &ranges, 0, NodeRef{}, {}};
  python::walk_source_order(root, python::SourceOrderVisitor{&c, enter, leave});
}

}  // namespace nuvra::fexo_python
