// How deep the brackets of a source nest, so that the parentheses a formatting run adds
// keep its output within the parser's nesting limit. Depths are counted over the token
// list: an opening bracket counts itself; f-string replacement fields count as brackets,
// which only errs on the side of adding fewer parentheses.
#pragma once

#include <cstdint>
#include <vector>

#include "python_parser/python_parser.h"

namespace nuvra::fexo_python {

class BracketDepths {
 public:
  // `tokens` must outlive the object.
  explicit BracketDepths(const python_parser::TokenList& tokens);

  // The deepest nesting anywhere in the source.
  uint32_t deepest() const { return deepest_; }
  // The deepest nesting of the tokens lying in `range` (byte offsets into the source), or
  // that around the range's start when no token lies in it. For a source far from the
  // limit, deepest(), which bounds it, without a search.
  uint32_t deepest_in(ByteRange range) const;

 private:
  const python_parser::TokenList* tokens_;
  uint32_t deepest_ = 0;
  // Only for a source that comes near the limit: per-token depths as the leaves (from
  // index leaves_) of a tree whose inner node i holds the larger of nodes 2i and 2i+1.
  std::vector<uint8_t> tree_;
  size_t leaves_ = 0;
};

}  // namespace nuvra::fexo_python
