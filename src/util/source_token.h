// The positioned text records of template sources: a token (its text, byte span and 1-based
// line/column) and a comment. They sit below both the template parser and the expression
// sandbox, which reports the names and comments it finds as tokens, so neither reaches up
// into the other; the template tree (template_parser/ast.h) builds on them.
//
// A token's text either views the source the tree was parsed from (no copy per token) or
// owns a copy (in place up to 14 bytes, else on the heap). Every implicit construction or
// assignment owns; a view is made only by TokenText::view, over text its maker knows
// outlives the tree, and copies of a view are views.
#pragma once

#include <atomic>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace nuvra::template_parser {

class TokenText {
 public:
  using size_type = size_t;
  using const_iterator = const char*;
  using iterator = const char*;
  static constexpr size_t npos = std::string_view::npos;

  TokenText() = default;
  TokenText(std::string_view s) { assign_owned(s); }  // implicit, and owning: safe by default
  TokenText(const std::string& s) : TokenText(std::string_view(s)) {}
  TokenText(const char* s) : TokenText(std::string_view(s)) {}
  TokenText(const TokenText& o) {
    if (o.kind() == Kind::Heap || (o.kind() == Kind::View && owning_copies_.load(std::memory_order_relaxed) != 0))
      assign_owned(o);
    else
      std::memcpy(bytes_, o.bytes_, sizeof bytes_);  // a view, or inline bytes
  }
  TokenText(TokenText&& o) noexcept {
    std::memcpy(bytes_, o.bytes_, sizeof bytes_);
    std::memset(o.bytes_, 0, sizeof o.bytes_);
  }
  TokenText& operator=(const TokenText& o) {
    if (this != &o) {
      TokenText copy(o);
      swap(copy);
    }
    return *this;
  }
  TokenText& operator=(TokenText&& o) noexcept {
    TokenText moved(std::move(o));
    swap(moved);
    return *this;
  }
  TokenText& operator=(std::string_view s) { return *this = TokenText(s); }
  TokenText& operator=(const std::string& s) { return *this = TokenText(std::string_view(s)); }
  TokenText& operator=(const char* s) { return *this = TokenText(std::string_view(s)); }
  ~TokenText() {
    if (kind() == Kind::Heap) delete[] far_data();
  }

  // A view of `s`, which must outlive every copy of the result that stays a view.
  static TokenText view(std::string_view s) {
    TokenText t;
    if (s.data()) t.set_far(s.data(), static_cast<uint32_t>(s.size()), Kind::View);
    return t;
  }

  // Bytes [pos, pos + n) of this text: a view when this is a view (same lifetime), else an
  // owned copy (a view of owned bytes would die with this text).
  TokenText slice(size_t pos, size_t n = npos) const {
    std::string_view part = std::string_view(*this).substr(pos, n);
    return kind() == Kind::View ? view(part) : TokenText(part);
  }

  bool is_view() const { return kind() == Kind::View; }

  // While at least one of these lives (on any thread), copies of views own their bytes: for
  // values copied out of a tree into objects that do not keep its source alive.
  class OwningCopies {
   public:
    OwningCopies() { owning_copies_.fetch_add(1, std::memory_order_relaxed); }
    ~OwningCopies() { owning_copies_.fetch_sub(1, std::memory_order_relaxed); }
    OwningCopies(const OwningCopies&) = delete;
    OwningCopies& operator=(const OwningCopies&) = delete;
  };

  // The read side of std::string.
  const char* data() const { return kind() == Kind::Inline ? reinterpret_cast<const char*>(bytes_) : far_data(); }
  size_t size() const { return kind() == Kind::Inline ? bytes_[kInlineSizeAt] : far_size(); }
  size_t length() const { return size(); }
  bool empty() const { return size() == 0; }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size(); }
  char operator[](size_t i) const { return data()[i]; }
  char front() const { return data()[0]; }
  char back() const { return data()[size() - 1]; }
  operator std::string_view() const { return {data(), size()}; }  // reads wherever a string does
  std::string str() const { return std::string(data(), size()); }
  std::string substr(size_t pos, size_t n = npos) const { return std::string(std::string_view(*this).substr(pos, n)); }
  size_t find(std::string_view s, size_t pos = 0) const { return std::string_view(*this).find(s, pos); }
  size_t find(char c, size_t pos = 0) const { return std::string_view(*this).find(c, pos); }
  size_t rfind(std::string_view s, size_t pos = npos) const { return std::string_view(*this).rfind(s, pos); }
  size_t rfind(char c, size_t pos = npos) const { return std::string_view(*this).rfind(c, pos); }
  size_t find_first_of(std::string_view s, size_t pos = 0) const { return std::string_view(*this).find_first_of(s, pos); }
  size_t find_first_not_of(std::string_view s, size_t pos = 0) const {
    return std::string_view(*this).find_first_not_of(s, pos);
  }
  bool starts_with(std::string_view s) const { return std::string_view(*this).starts_with(s); }
  bool starts_with(char c) const { return std::string_view(*this).starts_with(c); }
  bool ends_with(std::string_view s) const { return std::string_view(*this).ends_with(s); }
  bool ends_with(char c) const { return std::string_view(*this).ends_with(c); }
  int compare(std::string_view s) const { return std::string_view(*this).compare(s); }
  int compare(size_t pos, size_t n, std::string_view s) const { return std::string_view(*this).compare(pos, n, s); }

  friend bool operator==(const TokenText& a, const TokenText& b) { return std::string_view(a) == std::string_view(b); }
  friend bool operator==(const TokenText& a, std::string_view b) { return std::string_view(a) == b; }
  friend bool operator==(const TokenText& a, const std::string& b) { return std::string_view(a) == b; }
  friend bool operator==(const TokenText& a, const char* b) { return std::string_view(a) == b; }
  friend std::strong_ordering operator<=>(const TokenText& a, const TokenText& b) {
    return std::string_view(a) <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const TokenText& a, std::string_view b) { return std::string_view(a) <=> b; }
  friend std::strong_ordering operator<=>(const TokenText& a, const std::string& b) {
    return std::string_view(a) <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const TokenText& a, const char* b) { return std::string_view(a) <=> b; }

  // Concatenation as with std::string (messages are built this way).
  friend std::string operator+(const TokenText& a, std::string_view b) { return concat(a, b); }
  friend std::string operator+(std::string_view a, const TokenText& b) { return concat(a, b); }
  friend std::string operator+(const TokenText& a, const std::string& b) { return concat(a, b); }
  friend std::string operator+(const std::string& a, const TokenText& b) { return concat(a, b); }
  friend std::string operator+(std::string&& a, const TokenText& b) { return std::move(a.append(b.data(), b.size())); }
  friend std::string operator+(const TokenText& a, const char* b) { return concat(a, b); }
  friend std::string operator+(const char* a, const TokenText& b) { return concat(a, b); }
  friend std::string operator+(const TokenText& a, const TokenText& b) { return concat(a, b); }
  friend std::string operator+(const TokenText& a, char b) { return concat(a, std::string_view(&b, 1)); }
  friend std::string operator+(char a, const TokenText& b) { return concat(std::string_view(&a, 1), b); }

 private:
  // The 16 bytes hold a pointer (bytes 0-7, never null) and a size (8-11), or up to kInline
  // bytes of owned text in place with their count at kInlineSizeAt; the last byte is the
  // kind. All zero is the empty text.
  enum class Kind : unsigned char { Inline = 0, View = 1, Heap = 2 };
  static constexpr size_t kInline = 14;
  static constexpr size_t kInlineSizeAt = 14;
  static constexpr size_t kKindAt = 15;

  static std::string concat(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a);
    out.append(b);
    return out;
  }
  Kind kind() const { return static_cast<Kind>(bytes_[kKindAt]); }
  const char* far_data() const {
    const char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  uint32_t far_size() const {
    uint32_t n;
    std::memcpy(&n, bytes_ + 8, sizeof n);
    return n;
  }
  // Only on an empty (all zero) text. The second word is stored whole: texts are moved as
  // two words right after they are made, and a word stored in pieces stalls that load.
  void set_far(const char* p, uint32_t n, Kind k) {
    std::memcpy(bytes_, &p, sizeof p);
    if constexpr (std::endian::native == std::endian::little) {
      uint64_t second = n | static_cast<uint64_t>(k) << (8 * (kKindAt - 8));
      std::memcpy(bytes_ + 8, &second, sizeof second);
    } else {
      std::memcpy(bytes_ + 8, &n, sizeof n);
      bytes_[kKindAt] = static_cast<unsigned char>(k);
    }
  }
  // Only on an empty (all zero) text.
  void assign_owned(std::string_view s) {
    if (s.size() <= kInline) {
      if (!s.empty()) std::memcpy(bytes_, s.data(), s.size());
      bytes_[kInlineSizeAt] = static_cast<unsigned char>(s.size());
      return;
    }
    char* block = new char[s.size()];
    std::memcpy(block, s.data(), s.size());
    set_far(block, static_cast<uint32_t>(s.size()), Kind::Heap);
  }
  void swap(TokenText& o) noexcept {
    unsigned char t[sizeof bytes_];
    std::memcpy(t, bytes_, sizeof t);
    std::memcpy(bytes_, o.bytes_, sizeof t);
    std::memcpy(o.bytes_, t, sizeof t);
  }

  static inline std::atomic<uint32_t> owning_copies_{0};

  alignas(8) unsigned char bytes_[16] = {};
};

struct LineCol {
  uint32_t line = 0;
  uint32_t column = 0;
  bool operator==(const LineCol&) const = default;
};

struct Token {
  TokenText content;
  uint32_t start_index = 0;
  uint32_t end_index = 0;
  LineCol line_col;
  bool operator==(const Token&) const = default;
};
static_assert(sizeof(Token) <= 32);

struct Comment {
  Token token;
  Token value;
  bool operator==(const Comment&) const = default;
};

}  // namespace nuvra::template_parser
