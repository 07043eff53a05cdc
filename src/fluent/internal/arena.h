// Bump arena for one parse: nodes are copied in once, finished, and freed together with
// the Resource. Only trivially destructible types go in, so nothing is ever destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "fluent/fluent.h"

namespace nuvra::fluent::internal {

class Arena {
 public:
  // Copies items [first, last) into the arena; the list stays valid for the arena's life.
  template <class T>
  List<T> copy(const T* items, size_t count) {
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>);
    if (count == 0) return {};
    void* memory = allocate(sizeof(T) * count, alignof(T));
    std::memcpy(memory, items, sizeof(T) * count);
    return {static_cast<const T*>(memory), static_cast<uint32_t>(count)};
  }

  template <class T>
  const T* make(const T& item) {
    return copy(&item, 1).data;
  }

 private:
  void* allocate(size_t bytes, size_t align);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  size_t left_ = 0;
  size_t block_size_ = 4096;
};

}  // namespace nuvra::fluent::internal
