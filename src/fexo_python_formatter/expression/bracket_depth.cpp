// Bracket depths over the token list: one pass for the deepest nesting, and a tree of
// maxima over the per-token depths for range queries when the source comes near the limit.
#include "fexo_python_formatter/expression/bracket_depth.h"

#include <algorithm>

namespace nuvra::fexo_python {
namespace {

using python_parser::TokenKind;

bool opens(TokenKind kind) { return kind == TokenKind::LParen || kind == TokenKind::LSqb || kind == TokenKind::LBrace; }
bool closes(TokenKind kind) { return kind == TokenKind::RParen || kind == TokenKind::RSqb || kind == TokenKind::RBrace; }

// A source nesting less deep is answered with its deepest nesting: the formatter would
// have to add as many pairs again for that to matter.
constexpr uint32_t NEAR_LIMIT = python_parser::MAX_NESTING_DEPTH / 2;

}  // namespace

BracketDepths::BracketDepths(const python_parser::TokenList& tokens) : tokens_(&tokens) {
  const std::vector<python_parser::Token>& list = tokens.tokens;
  uint32_t depth = 0;
  for (const python_parser::Token& t : list) {
    if (opens(t.kind)) deepest_ = std::max(deepest_, ++depth);
    if (closes(t.kind) && depth > 0) --depth;
  }
  if (deepest_ < NEAR_LIMIT) return;
  leaves_ = std::max<size_t>(list.size(), 1);
  tree_.assign(2 * leaves_, 0);
  depth = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (opens(list[i].kind)) ++depth;
    tree_[leaves_ + i] = static_cast<uint8_t>(std::min<uint32_t>(depth, UINT8_MAX));
    if (closes(list[i].kind) && depth > 0) --depth;
  }
  for (size_t i = leaves_; i-- > 1;) tree_[i] = std::max(tree_[2 * i], tree_[2 * i + 1]);
}

uint32_t BracketDepths::deepest_in(ByteRange range) const {
  if (tree_.empty()) return deepest_;
  // Tokens from the first that ends after range.start up to the last that starts before
  // range.end.
  const std::vector<python_parser::Token>& list = tokens_->tokens;
  const size_t first = tokens_->index_at(range.start);
  auto after = std::lower_bound(list.begin() + static_cast<ptrdiff_t>(first), list.end(), range.end,
                                [](const python_parser::Token& t, uint32_t end) { return t.range.start < end; });
  size_t last = static_cast<size_t>(after - list.begin());
  if (last <= first) last = std::min(first + 1, list.size());
  uint8_t best = 0;
  for (size_t lo = first + leaves_, hi = last + leaves_; lo < hi; lo /= 2, hi /= 2) {
    if (lo & 1) best = std::max(best, tree_[lo++]);
    if (hi & 1) best = std::max(best, tree_[--hi]);
  }
  return best;
}

}  // namespace nuvra::fexo_python
