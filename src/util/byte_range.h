// Half-open byte ranges into one source text. Offsets are u32: every text is checked
// against UINT32_MAX when it comes in.
#pragma once

#include <cstdint>

namespace nuvra {

struct ByteRange {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t size() const { return end - start; }
  bool empty() const { return start == end; }
  bool contains(uint32_t offset) const { return start <= offset && offset < end; }
  bool contains(ByteRange r) const { return start <= r.start && r.end <= end; }
  bool operator==(const ByteRange&) const = default;
  auto operator<=>(const ByteRange&) const = default;
};

}  // namespace nuvra
