/*
 * Turns byte offsets into 1-based line and column positions for reports. LineIndex::build records
 * every line start, with break_at deciding whether a "\r" ends a line. line_of binary-searches
 * those starts, and a column is one plus the UTF-8 lead bytes from the line start. LineCursor
 * keeps its previous answer so that ascending offsets on one line are counted on from it, while
 * TextPositions keeps a character count every CHUNK bytes so that each count scans fewer than
 * CHUNK bytes. scan, advance and line_column walk the bytes without any table.
 */
#include "util/line_index.h"

#include <algorithm>
#include <cstring>

namespace nuvra {

namespace {

// The length of the line break at text[i], 0 when there is none.
inline uint32_t break_at(std::string_view text, uint32_t i, LineBreak breaks) {
  char c = text[i];
  if (c == '\n') return 1;
  if (c != '\r' || breaks == LineBreak::newline) return 0;
  // A "\r" followed by "\n" is one break of 2 bytes, so callers skip the "\n"; a "\r" as the last
  // byte of the text is a break of 1.
  return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
}

}  // namespace

LineIndex LineIndex::build(std::string_view text, LineBreak breaks) {
  LineIndex index;
  if (breaks == LineBreak::newline) {
    // One counting pass (vectorised) sizes the table; the line feeds are then found with memchr.
    index.line_starts.reserve(1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    index.line_starts.push_back(0);
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* p = begin; p < end;) {
      const void* found = std::memchr(p, '\n', static_cast<size_t>(end - p));
      if (!found) break;
      p = static_cast<const char*>(found) + 1;
      index.line_starts.push_back(static_cast<uint32_t>(p - begin));
    }
    return index;
  }
  index.line_starts.push_back(0);
  for (uint32_t i = 0; i < text.size(); ++i) {
    if (uint32_t n = break_at(text, i, breaks)) {
      i += n - 1;
      index.line_starts.push_back(i + 1);
    }
  }
  return index;
}

uint32_t LineIndex::line_of(uint32_t offset) const {
  auto it = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
  return static_cast<uint32_t>(it - line_starts.begin()) - 1;
}

uint32_t characters_between(std::string_view text, uint32_t from, uint32_t to) {
  uint32_t count = 0;
  // A byte of the form 10xxxxxx continues a UTF-8 character; every other byte starts one.
  for (uint32_t i = from; i < to; ++i) count += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return count;
}

LineColumn LineIndex::at(std::string_view text, uint32_t offset) const {
  if (offset > text.size()) offset = static_cast<uint32_t>(text.size());
  uint32_t line = line_of(offset);
  return {line + 1, 1 + characters_between(text, line_starts[line], offset)};
}

TextPositions TextPositions::build(std::string_view text, LineBreak breaks) {
  TextPositions positions;
  positions.lines = LineIndex::build(text, breaks);
  const auto size = static_cast<uint32_t>(text.size());
  positions.characters_before.reserve(size / CHUNK + 1);
  uint32_t characters = 0;
  // Runs size / CHUNK + 1 times so that an offset equal to size still has an entry: for 512 bytes,
  // chunks 0, 1 and 2 are recorded and the last counts 0 bytes.
  for (uint32_t chunk = 0; chunk <= size / CHUNK; ++chunk) {
    positions.characters_before.push_back(characters);
    const uint32_t from = chunk * CHUNK;
    characters += characters_between(text, from, from + std::min(CHUNK, size - from));
  }
  return positions;
}

LineColumn TextPositions::at(std::string_view text, uint32_t offset) const {
  if (offset > text.size()) offset = static_cast<uint32_t>(text.size());
  auto characters_to = [&](uint32_t to) {
    const uint32_t chunk = to / CHUNK;
    return characters_before[chunk] + characters_between(text, chunk * CHUNK, to);
  };
  const uint32_t line = lines.line_of(offset);
  // Both counts come from their own checkpoints, so the column is their difference plus 1 however
  // long the line is.
  return {line + 1, 1 + characters_to(offset) - characters_to(lines.line_starts[line])};
}

LineColumn LineCursor::at(uint32_t target) {
  if (target > source.size()) target = static_cast<uint32_t>(source.size());
  uint32_t line = index.line_of(target);
  uint32_t from = index.line_starts[line];
  uint32_t column = 1;
  if (last.line == line + 1 && offset <= target) {  // the start state is offset 0 at 1:1
    from = offset;
    column = last.column;
  }
  bytes_counted += target - from;
  column += characters_between(source, from, target);
  offset = target;
  last = {line + 1, column};
  return last;
}

namespace {

// `at` moved over text[0, end); a break that reaches past `end` counts as characters.
LineColumn scan(LineColumn at, std::string_view text, uint32_t end, LineBreak breaks) {
  for (uint32_t i = 0; i < end; ++i) {
    uint32_t n = break_at(text, i, breaks);
    // A "\r" at end - 1 followed by "\n" at end would need 2 bytes past the scanned range, so it
    // counts as a character, as LineIndex::at does for an offset between the two.
    if (n && i + n <= end) {
      i += n - 1;
      ++at.line;
      at.column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++at.column;
    }
  }
  return at;
}

}  // namespace

LineColumn advance(LineColumn from, std::string_view skipped, LineBreak breaks) {
  return scan(from, skipped, static_cast<uint32_t>(skipped.size()), breaks);
}

LineColumn line_column(std::string_view text, uint32_t offset, LineBreak breaks) {
  if (offset > text.size()) offset = static_cast<uint32_t>(text.size());
  // {} is 1:1, the position before the first byte.
  return scan({}, text, offset, breaks);
}

}  // namespace nuvra
