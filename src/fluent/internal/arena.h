// A Resource's lists and nodes in the shared bump arena (util/arena.h). List, not span, is
// the tree's array type (it may name an incomplete type), so these adapt the arena's
// copies to it. Only trivially destructible types go in, so nothing is ever destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "fluent/fluent.h"
#include "util/arena.h"

namespace nuvra::fluent::internal {

// Copies items [first, first + count) into the arena; the list stays valid for its life.
template <class T>
List<T> copy_list(Arena& arena, const T* items, size_t count) {
  std::span<T> copy = arena.copy(std::span<const T>(items, count));
  return {copy.data(), static_cast<uint32_t>(copy.size())};
}

template <class T>
const T* make_node(Arena& arena, const T& item) {
  return arena.make<T>(item);
}

}  // namespace nuvra::fluent::internal
