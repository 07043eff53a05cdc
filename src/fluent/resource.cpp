// The Resource's arena and the one-line error descriptions. Error texts live in the
// X-macro table of fluent.h, next to the kinds; "{}" there takes the error's detail.
#include <algorithm>

#include "fluent/fluent.h"
#include "fluent/internal/arena.h"

namespace nuvra::fluent {

namespace internal {

void* Arena::allocate(size_t bytes, size_t align) {
  // Blocks start with an aligned address; padding is only ever needed inside a block.
  size_t pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  if (next_ == nullptr || pad + bytes > left_) {
    // Blocks double up to 1 MiB so a big catalog costs few allocations and a small one
    // little memory; an oversized request gets a block of its own size.
    block_size_ = std::min<size_t>(block_size_ * 2, size_t{1} << 20);
    size_t size = std::max(block_size_, bytes + alignof(std::max_align_t));
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));  // no zero fill
    next_ = blocks_.back().get();
    left_ = size;
    pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  }
  std::byte* result = next_ + pad;
  next_ = result + bytes;
  left_ -= pad + bytes;
  return result;
}

}  // namespace internal

Resource::Resource() : arena(std::make_unique<internal::Arena>()) {}
Resource::~Resource() = default;
Resource::Resource(Resource&&) noexcept = default;
Resource& Resource::operator=(Resource&&) noexcept = default;

namespace {

constexpr std::string_view ERROR_TEXTS[] = {
#define NUVRA_FLUENT_ERROR_TEXT(name, text) text,
    NUVRA_FLUENT_ERRORS(NUVRA_FLUENT_ERROR_TEXT)
#undef NUVRA_FLUENT_ERROR_TEXT
};

}  // namespace

std::string describe(const ParseError& error) {
  std::string_view text = ERROR_TEXTS[static_cast<size_t>(error.kind)];
  size_t hole = text.find("{}");
  if (hole == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + error.detail.size());
  out.append(text.substr(0, hole));
  // The detail is source text; a control character in it (a lone CR after a backslash,
  // say) is named instead, so the description stays one printable line.
  for (char c : error.detail) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char HEX[] = "0123456789ABCDEF";
      out += "U+00";
      out += HEX[byte >> 4];
      out += HEX[byte & 15];
    } else {
      out += c;
    }
  }
  out.append(text.substr(hole + 2));
  return out;
}

}  // namespace nuvra::fluent
