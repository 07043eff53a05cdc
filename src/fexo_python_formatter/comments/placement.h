// Attaching comments to nodes: a source-order walk hands every comment, with the nodes
// around it, to place_comment, which pushes it into the map as a leading, dangling or
// trailing comment of one node.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fexo_python_formatter/comments/map.h"
#include "fexo_formatter/format_element.h"
#include "fexo_python_formatter/context.h"
#include "util/result.h"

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

// What placement decided for one comment: Default means no rule has claimed it yet.
struct PlacementDecision {
  enum class Kind : uint8_t { Default, Leading, Trailing, Dangling };
  Kind kind = Kind::Default;
  NodeRef node;

  static PlacementDecision none() { return {}; }
  static PlacementDecision leading(NodeRef n) { return {Kind::Leading, n}; }
  static PlacementDecision trailing(NodeRef n) { return {Kind::Trailing, n}; }
  static PlacementDecision dangling(NodeRef n) { return {Kind::Dangling, n}; }
  bool decided() const { return kind != Kind::Default; }
  bool operator==(const PlacementDecision&) const = default;
};

// The decision of place_comment, without pushing it.
PlacementDecision decide_comment_placement(const CommentNeighbours& comment, std::string_view source,
                                           const CommentRanges& ranges);

// The rule of the enclosing node's kind (Default when it does not decide).
PlacementDecision place_by_enclosing_kind(const CommentNeighbours& comment, std::string_view source,
                                          const CommentRanges& ranges);

// The "/" after positional-only parameters and a bare "*" before keyword-only ones.
// Placement and the parameter formatter both ask which side of the separator a comment
// starts on; the two questions live here so that they cannot answer differently.
struct ParameterSeparator {
  uint32_t preceding_end = 0;
  ByteRange token{};
  uint32_t following_start = 0;
  bool operator==(const ParameterSeparator&) const = default;
  // Between the parameter before and the token.
  bool is_before(uint32_t start) const { return preceding_end < start && start < token.start; }
  // Between the token and what follows; "*# c" is as much after the token as "* # c".
  bool is_after(uint32_t start) const { return token.end <= start && start < following_start; }
};
struct ParameterSeparators {
  std::optional<ParameterSeparator> slash, star;
};
// A missing token is an internal failure ("The function definition can't end here").
ParameterSeparators find_parameter_separators(std::string_view source, const python_parser::Parameters& parameters);

// The first colon of a slice and its optional second one, or a SyntaxError.
struct SliceColons {
  ByteRange first{};
  std::optional<ByteRange> second;
};
Result<SliceColons, fexo_formatter::LayoutError> find_slice_colons(std::string_view source, const python_parser::Slice& slice);

// How a sequence pattern is bracketed: 0 "[...]", 1 "(...)", 2 none.
enum class SequencePatternKind : uint8_t { List = 0, Tuple = 1, None = 2 };
SequencePatternKind sequence_pattern_brackets(const python_parser::MatchSequence& pattern, std::string_view source);

// The first statement (or case) of one of enclosing's bodies is node.
bool is_first_in_body(NodeRef node, NodeRef enclosing);

// Decides where one comment belongs and pushes it.
void place_comment(CommentMap& map, const CommentNeighbours& comment, std::string_view source,
                   const CommentRanges& ranges);

// Walks root (a Module or ExpressionRoot reference) in source order and places every
// comment of ranges. A comment range off the source's character boundaries is an internal
// failure.
void collect_comments(CommentMap& map, NodeRef root, std::string_view source, const CommentRanges& ranges);

}  // namespace nuvra::fexo_python
