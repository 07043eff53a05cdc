// Line starts of a text, for turning byte offsets into 1-based (line, column) only when
// reporting. Columns count characters (UTF-8 lead bytes). Which bytes end a line is the
// caller's choice: readers of different languages disagree on a lone "\r".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace nuvra {

enum class LineBreak : uint8_t {
  any,      // "\n", "\r\n" (once) and a lone "\r"
  newline,  // "\n" only; "\r" is an ordinary character
};

struct LineColumn {
  uint32_t line = 1;    // 1-based
  uint32_t column = 1;  // 1-based, in characters
  bool operator==(const LineColumn&) const = default;
};

struct LineIndex {
  std::vector<uint32_t> line_starts;  // byte offset of each line start; [0] == 0

  static LineIndex build(std::string_view text, LineBreak breaks = LineBreak::any);
  // 0-based line containing offset.
  uint32_t line_of(uint32_t offset) const;
  // Line and column of an offset (clamped to the text). An offset inside a multi-byte
  // character counts the characters that start before it.
  LineColumn at(std::string_view text, uint32_t offset) const;
};

// LineIndex::at for many offsets of one text: an offset at or after the previous one on
// the same line is counted on from it, so ascending offsets cost one pass in all.
struct LineCursor {
  LineCursor(const LineIndex& lines, std::string_view text) : index(lines), source(text) {}

  const LineIndex& index;
  std::string_view source;
  uint32_t offset = 0;  // of the previous answer
  LineColumn last;
  uint64_t bytes_counted = 0;  // the work done so far, for tests that it stays linear

  LineColumn at(uint32_t offset);
};

// LineIndex::at for any offsets of one text, in any order, in time independent of line
// length: beside the line starts it keeps the characters before every CHUNK-th byte, so a
// column is counted over at most CHUNK bytes from a checkpoint, never from the line start.
// For texts that get many positions on long lines (one line of 100k placeables).
struct TextPositions {
  static constexpr uint32_t CHUNK = 256;

  LineIndex lines;
  std::vector<uint32_t> characters_before;  // [i]: characters in text[0, i * CHUNK)

  static TextPositions build(std::string_view text, LineBreak breaks = LineBreak::any);
  bool empty() const { return lines.line_starts.empty(); }
  // As LineIndex::at (offset clamped); `text` is the one the table was built from.
  LineColumn at(std::string_view text, uint32_t offset) const;
};

// Characters (lead bytes) in text[from, to).
uint32_t characters_between(std::string_view text, uint32_t from, uint32_t to);

// The position reached from `from` after the bytes of `skipped`; no table, O(skipped).
// With LineBreak::any "\r\n" inside `skipped` is one break and a "\r" ending it is one.
LineColumn advance(LineColumn from, std::string_view skipped, LineBreak breaks);

// Line and column of one offset (clamped) without a table: O(offset). Agrees with
// LineIndex::build(text, breaks).at(text, offset).
LineColumn line_column(std::string_view text, uint32_t offset, LineBreak breaks);

}  // namespace nuvra
