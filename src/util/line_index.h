// Line starts of a text, for turning byte offsets into 1-based (line, column) only when
// reporting. Columns are counted in code points unless a caller says otherwise.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace nuvra {

struct LineIndex {
  std::vector<uint32_t> line_starts;  // byte offset of each line start; [0] == 0

  // Lines end at "\n"; "\r\n" counts once and a lone "\r" is a line end too.
  static LineIndex build(std::string_view text);
  // 0-based line containing offset.
  uint32_t line_of(uint32_t offset) const;
};

}  // namespace nuvra
