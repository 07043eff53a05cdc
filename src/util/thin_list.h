// A list that costs one pointer when empty: size, capacity and items share one heap block,
// and an empty list holds no block at all. For record fields that are almost always empty
// or short (a tree holds many of them), where std::vector's three pointers and its spare
// capacity would be most of the record. Offers the part of std::vector's interface that
// such fields are read and built with.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace nuvra {

// Items sit in one heap block, right after an 8-byte Header that holds size and capacity. h_ is
// null when there is no block, and size, capacity and data check for that before reading the
// header.
template <class T>
class ThinList {
 public:
  using value_type = T;
  using size_type = size_t;
  using difference_type = ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<T*>;
  using const_reverse_iterator = std::reverse_iterator<const T*>;

  ThinList() noexcept = default;
  ThinList(std::initializer_list<T> items) { append(items.begin(), items.end()); }
  ThinList(const std::vector<T>& items) { append(items.begin(), items.end()); }
  // Moves each element across one at a time; the vector keeps its moved-from elements.
  ThinList(std::vector<T>&& items) {
    reserve(items.size());
    for (T& item : items) emplace_back(std::move(item));
  }
  template <class It, class = typename std::iterator_traits<It>::iterator_category>
  ThinList(It first, It last) {
    append(first, last);
  }
  ThinList(const ThinList& o) { append(o.begin(), o.end()); }
  // Takes the block itself, so the source is left empty with no block.
  ThinList(ThinList&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  ThinList& operator=(const ThinList& o) {
    if (this != &o) {
      // The copy is made before anything changes, so a throwing copy leaves this list as it was;
      // the old block dies with `copy`.
      ThinList copy(o);
      swap(copy);
    }
    return *this;
  }
  ThinList& operator=(ThinList&& o) noexcept {
    ThinList moved(std::move(o));
    swap(moved);
    return *this;
  }
  ThinList& operator=(std::initializer_list<T> items) { return *this = ThinList(items); }
  ~ThinList() { release(); }

  size_t size() const { return h_ ? h_->size : 0; }
  bool empty() const { return size() == 0; }
  size_t capacity() const { return h_ ? h_->capacity : 0; }
  T* data() { return h_ ? items(h_) : nullptr; }
  const T* data() const { return h_ ? items(h_) : nullptr; }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  const T* cbegin() const { return begin(); }
  const T* cend() const { return end(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[size() - 1]; }
  const T& back() const { return data()[size() - 1]; }

  void reserve(size_t n) {
    if (n > capacity()) regrow(n);
  }
  // Drops spare capacity: a finished list keeps only what it holds.
  void shrink_to_fit() {
    if (!h_ || h_->size == h_->capacity) return;
    if (h_->size == 0)
      release();
    else
      regrow(h_->size);
  }
  void clear() {
    if (!h_) return;
    std::destroy_n(items(h_), h_->size);
    h_->size = 0;
  }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    size_t n = size();
    if (n == capacity()) {
      // The new item is made before the old ones move: `args` may refer to one of them.
      Header* grown = allocate(n ? 2 * n : 1);
      T* slot;
      try {
        slot = ::new (static_cast<void*>(items(grown) + n)) T(std::forward<Args>(args)...);
      } catch (...) {
        deallocate(grown);
        throw;
      }
      // The old items fill slots [0, n) beside the new one at n; replace gives the block size n,
      // and the next line counts the new item.
      move_items_to(grown);
      replace(grown);
      h_->size = static_cast<uint32_t>(n + 1);
      return *slot;
    }
    T* slot = ::new (static_cast<void*>(items(h_) + n)) T(std::forward<Args>(args)...);
    h_->size = static_cast<uint32_t>(n + 1);
    return *slot;
  }
  void push_back(const T& v) { emplace_back(v); }
  void push_back(T&& v) { emplace_back(std::move(v)); }
  void pop_back() {
    // Needs a non-empty list, because h_ is used without a check.
    std::destroy_at(items(h_) + h_->size - 1);
    --h_->size;
  }
  void resize(size_t n) {
    while (size() > n) pop_back();
    // Reserving first means growing to n takes at most one reallocation.
    reserve(n);
    while (size() < n) emplace_back();
  }

  T* insert(const T* pos, const T& v) { return insert(pos, &v, &v + 1); }
  T* insert(const T* pos, T&& v) {
    size_t at = static_cast<size_t>(pos - begin());
    emplace_back(std::move(v));
    // The item is appended and then rotated into place: inserting x at 1 into [a, b, c] gives [a,
    // b, c, x] and then [a, x, b, c].
    std::rotate(begin() + at, end() - 1, end());
    return begin() + at;
  }
  template <class It, class = typename std::iterator_traits<It>::iterator_category>
  T* insert(const T* pos, It first, It last) {
    // The index is taken before appending because appending may reallocate and leave pos dangling.
    size_t at = static_cast<size_t>(pos - begin());
    size_t old = size();
    append(first, last);
    std::rotate(begin() + at, begin() + old, end());
    return begin() + at;
  }
  T* erase(const T* pos) { return erase(pos, pos + 1); }
  T* erase(const T* first, const T* last) {
    // Turns the const pointers into mutable ones through their offsets from begin().
    T* f = begin() + (first - begin());
    T* l = begin() + (last - begin());
    // The tail is move-assigned over the erased run and the surplus slots at the end are
    // destroyed: erasing [1, 3) from 5 items moves items 3 and 4 to slots 1 and 2, destroys slots
    // 3 and 4, and leaves size 3.
    T* kept_end = std::move(l, end(), f);
    size_t removed = static_cast<size_t>(end() - kept_end);
    std::destroy(kept_end, end());
    // With no block the range can only be empty, so nothing was removed.
    if (h_) h_->size -= static_cast<uint32_t>(removed);
    return f;
  }

  void swap(ThinList& o) noexcept { std::swap(h_, o.h_); }

  std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

  friend bool operator==(const ThinList& a, const ThinList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  struct Header {
    uint32_t size;
    uint32_t capacity;
  };
  static_assert(sizeof(Header) == 8);

  // Items start at byte 8 of the block.
  static T* items(Header* h) { return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(h) + sizeof(Header)); }
  static const T* items(const Header* h) {
    return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(h) + sizeof(Header));
  }
  static Header* allocate(size_t capacity) {
    // Items at byte 8 are aligned only for types that need 8 bytes or less, which this check
    // requires.
    static_assert(alignof(T) <= alignof(Header) * 2, "items follow the 8-byte header");
    // Raw storage: the capacity slots stay unconstructed until emplace_back builds them.
    void* block = ::operator new(sizeof(Header) + capacity * sizeof(T));
    return ::new (block) Header{0, static_cast<uint32_t>(capacity)};
  }
  static void deallocate(Header* h) { ::operator delete(static_cast<void*>(h)); }

  // Moves every item into `grown` (empty, with room) and leaves this list's items destroyed.
  void move_items_to(Header* grown) {
    if (!h_) return;
    T* from = items(h_);
    std::uninitialized_move_n(from, h_->size, items(grown));
    std::destroy_n(from, h_->size);
  }
  // Takes `grown` as the block; its size is the old one.
  void replace(Header* grown) {
    // allocate created the header with size 0; it takes the old size because the moved items now
    // sit in it.
    grown->size = h_ ? h_->size : 0;
    if (h_) deallocate(h_);
    h_ = grown;
  }
  void regrow(size_t capacity) {
    Header* grown = allocate(capacity);
    move_items_to(grown);
    replace(grown);
  }
  void release() {
    if (!h_) return;
    std::destroy_n(items(h_), h_->size);
    deallocate(h_);
    h_ = nullptr;
  }
  template <class It>
  void append(It first, It last) {
    if constexpr (std::is_same_v<It, T*> || std::is_same_v<It, const T*>) {
      // A range taken from this list would be freed by its own growth, so it is copied out first;
      // std::less orders pointers even from unrelated blocks.
      if (h_ && !std::less<const T*>()(first, begin()) && std::less<const T*>()(first, end())) {  // a range of this list: copy it first
        ThinList copy(first, last);
        append(copy.begin(), copy.end());
        return;
      }
    }
    // Forward ranges can be counted ahead of time, so a single regrow covers them, to at least
    // double the size: with size 3, capacity 4 and 2 new items it grows to max(5, 6) = 6. Input
    // ranges grow through emplace_back.
    if constexpr (std::is_base_of_v<std::forward_iterator_tag, typename std::iterator_traits<It>::iterator_category>) {
      size_t n = static_cast<size_t>(std::distance(first, last));
      if (size() + n > capacity()) regrow(std::max(size() + n, 2 * size()));
    }
    for (; first != last; ++first) emplace_back(*first);
  }

  Header* h_ = nullptr;
};

// As std::erase_if does for a vector.
template <class T, class Pred>
size_t erase_if(ThinList<T>& list, Pred pred) {
  // remove_if moves the kept items to the front; erase then destroys what is left behind them.
  T* kept_end = std::remove_if(list.begin(), list.end(), pred);
  size_t removed = static_cast<size_t>(list.end() - kept_end);
  list.erase(kept_end, list.end());
  return removed;
}

}  // namespace nuvra
