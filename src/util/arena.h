// Bump arena that owns the nodes, lists and interned strings of one parse. Everything in it is
// trivially destructible and is freed at once when the arena goes; pointers into it stay
// valid (chunks never move) until then. A caller may lend it a first block (on its stack),
// so that a small parse takes nothing from the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace nuvra {

class Arena {
 public:
  Arena() = default;
  // Allocates from `first_block` until it is full. The block is not owned; it must be
  // aligned as alignas(std::max_align_t) and outlive the arena and everything allocated in it.
  explicit Arena(std::span<std::byte> first_block)
      : block_(first_block.data()), capacity_(first_block.size()), total_(first_block.size()) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  Arena(Arena&& other) noexcept { *this = std::move(other); }
  Arena& operator=(Arena&& other) noexcept {
    if (this != &other) {
      chunks_ = std::move(other.chunks_);
      other.chunks_.clear();
      block_ = std::exchange(other.block_, nullptr);
      capacity_ = std::exchange(other.capacity_, 0);
      used_ = std::exchange(other.used_, 0);
      total_ = std::exchange(other.total_, 0);
    }
    return *this;
  }

  // Uninitialised, suitably aligned storage; never null (throws std::bad_alloc).
  void* allocate(size_t size, size_t align) {
    size_t offset = (used_ + align - 1) & ~(align - 1);
    if (block_ == nullptr || offset + size > capacity_) {
      grow(size + align);
      offset = (used_ + align - 1) & ~(align - 1);
    }
    used_ = offset + size;
    return block_ + offset;
  }

  // Constructs a T in the arena. T must be trivially destructible: the arena never runs
  // destructors.
  template <class T, class... Args>
  T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    return new (allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
  }

  // Copies a list into the arena; the span stays valid for the arena's life.
  template <class T>
  std::span<T> copy(std::span<const T> items) {
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>);
    if (items.empty()) return {};
    T* out = static_cast<T*>(allocate(sizeof(T) * items.size(), alignof(T)));
    std::memcpy(static_cast<void*>(out), items.data(), sizeof(T) * items.size());
    return {out, items.size()};
  }
  template <class T>
  std::span<T> copy(const std::vector<T>& items) {
    return copy(std::span<const T>(items.data(), items.size()));
  }

  // Copies text into the arena; the view stays valid for the arena's life.
  std::string_view intern(std::string_view text) {
    if (text.empty()) return {};
    char* out = static_cast<char*>(allocate(text.size(), 1));
    std::memcpy(out, text.data(), text.size());
    return {out, text.size()};
  }

  size_t bytes_used() const { return total_; }

 private:
  void grow(size_t at_least) {
    size_t size = capacity_ < 2048 ? 4096 : capacity_ * 2;
    if (size > (size_t{1} << 18)) size = size_t{1} << 18;
    if (size < at_least) size = at_least;
    // Plain new: the chunk needs no zeroing.
    chunks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[size]));
    block_ = chunks_.back().get();
    capacity_ = size;
    used_ = 0;
    total_ += size;
  }

  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::byte* block_ = nullptr;  // the block being filled: the lent one or chunks_.back()
  size_t capacity_ = 0;
  size_t used_ = 0;
  size_t total_ = 0;
};

}  // namespace nuvra
