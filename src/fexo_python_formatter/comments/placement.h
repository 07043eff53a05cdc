// Attaching comments to nodes: a source-order walk hands every comment, with the nodes
// around it, to place_comment, which pushes it into the map as a leading, dangling or
// trailing comment of one node.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "fexo_python_formatter/comments/map.h"
#include "fexo_python_formatter/context.h"

namespace nuvra::fexo_python {

// One comment with the nodes around it, as the walk found them.
struct CommentNeighbours {
  NodeRef enclosing;  // innermost node whose range holds the comment
  NodeRef preceding;  // last child of enclosing that ends before it (may be null)
  NodeRef following;  // first child of enclosing that starts after it (may be null)
  NodeRef parent;     // parent of enclosing (may be null)
  ByteRange range{};
  LinePosition line_position = LinePosition::OwnLine;
};

// OwnLine when only spaces, tabs and form feeds stand between the line start (or the text
// start) and offset.
LinePosition line_position_at(uint32_t offset, std::string_view source);

// Decides where one comment belongs and pushes it.
void place_comment(CommentMap& map, const CommentNeighbours& comment, std::string_view source,
                   const CommentRanges& ranges);

// Walks root (a Module or ExpressionRoot reference) in source order and places every
// comment of ranges. A comment range off the source's character boundaries is an internal
// failure.
void collect_comments(CommentMap& map, NodeRef root, std::string_view source, const CommentRanges& ranges);

}  // namespace nuvra::fexo_python
