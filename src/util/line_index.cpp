#include "util/line_index.h"

#include <algorithm>

namespace nuvra {

LineIndex LineIndex::build(std::string_view text) {
  LineIndex index;
  index.line_starts.push_back(0);
  for (uint32_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') {
      index.line_starts.push_back(i + 1);
    } else if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      index.line_starts.push_back(i + 1);
    }
  }
  return index;
}

uint32_t LineIndex::line_of(uint32_t offset) const {
  auto it = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
  return static_cast<uint32_t>(it - line_starts.begin()) - 1;
}

}  // namespace nuvra
