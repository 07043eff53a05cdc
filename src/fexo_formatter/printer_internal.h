// Printer state shared by the printing walk (printer.cpp) and the fits measurer
// (printer_fits.cpp): frames, the queue of element slices, group modes and line state.
// Nothing here is visible outside this folder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "fexo_formatter/format_element.h"
#include "fexo_formatter/printer.h"

namespace nuvra::fexo_formatter::detail {

using Status = Result<void, DocumentError>;

enum class MeasureMode : uint8_t { FirstLine, AllLines, AllLinesAllowOverflow };

inline MeasureMode measure_mode_of(BestFittingMode mode) {
  return mode == BestFittingMode::AllLines ? MeasureMode::AllLines : MeasureMode::FirstLine;
}

// Level(n) when align is 0, else Align(n, align).
struct Indentation {
  uint16_t level = 0;
  uint8_t align = 0;

  bool is_zero() const { return level == 0 && align == 0; }
  uint32_t width(uint8_t indent_width) const { return uint32_t(level) * indent_width + align; }
  Indentation incremented(IndentStyle style) const {
    if (align == 0) return {sat_level(level + 1), 0};
    if (style == IndentStyle::Tabs) return {sat_level(level + 2), 0};
    return {sat_level(level + 1), align};
  }
  Indentation aligned(uint8_t count) const {
    if (align == 0) return {level, count};
    return {sat_level(level + 1), count};
  }
  Indentation dedented(DedentMode mode) const {
    if (mode == DedentMode::ToRoot) return {};
    if (align == 0) return {static_cast<uint16_t>(level == 0 ? 0 : level - 1), 0};
    return {level, 0};
  }
  // Levels saturate: the document cannot make the indentation wrap around to 0.
  static uint16_t sat_level(uint32_t level) { return level > UINT16_MAX ? UINT16_MAX : uint16_t(level); }
};

struct FrameArgs {
  Indentation indent;
  LayoutMode mode = LayoutMode::Expanded;
  MeasureMode measure = MeasureMode::FirstLine;

  FrameArgs with_mode(LayoutMode m) const {
    FrameArgs a = *this;
    a.mode = m;
    return a;
  }
};

struct PrintFrame {
  bool is_root = false;
  TagKind kind = TagKind::Indent;  // unused for the root frame
  FrameArgs args;
};

struct Slice {
  const FormatElement* cur;
  const FormatElement* end;
};

// A stack of element slices; the top slice's next element comes first.
class PrintQueue {
 public:
  void push(const FormatElement* begin, const FormatElement* end) { slices_.push_back({begin, end}); }
  void push(std::span<const FormatElement> elements) { push(elements.data(), elements.data() + elements.size()); }
  void push_one(const FormatElement* element) { push(element, element + 1); }
  void pop_slice() { slices_.pop_back(); }
  // Takes the next element, or nullptr when the queue is empty.
  const FormatElement* next() {
    while (!slices_.empty()) {
      Slice& top = slices_.back();
      if (top.cur != top.end) return top.cur++;
      slices_.pop_back();
    }
    return nullptr;
  }
  // The next element without taking it; a SharedElements element in front is replaced by
  // its list first, so the answer is never a SharedElements.
  const FormatElement* peek() {
    while (!slices_.empty()) {
      Slice& top = slices_.back();
      if (top.cur == top.end) {
        slices_.pop_back();
        continue;
      }
      if (top.cur->kind() == ElementKind::SharedElements) {
        const FormatElement* shared = top.cur++;
        push(shared->shared_elements());
        continue;
      }
      return top.cur;
    }
    return nullptr;
  }
  const std::vector<Slice>& slices() const { return slices_; }

 private:
  std::vector<Slice> slices_;
};

// Recorded layout of every decided group, indexed by GroupId. Ids come from a counter and
// are dense; far-out ids (a hand-built document) go to a map instead of a huge table.
class GroupModes {
 public:
  void record(GroupId id, LayoutMode mode);
  // UnknownGroupId when no mode was recorded for id.
  Result<LayoutMode, DocumentError> get(GroupId id) const;

 private:
  static constexpr uint32_t DENSE_LIMIT = 1u << 20;
  std::vector<uint8_t> dense_;  // 0 unknown, 1 Flat, 2 Expanded
  std::unordered_map<uint32_t, LayoutMode> sparse_;
};

struct LineSuffixEntry {
  const FormatElement* element = nullptr;  // nullptr: the entry holds args
  FrameArgs args;
};

struct Printer {
  PrintOptions options;
  SourceCode source;

  std::string out;
  std::vector<SourceMarker> markers;
  std::optional<uint32_t> pending_source;
  Indentation pending_indent;
  size_t line_start = 0;
  uint32_t line_width = 0;
  bool measured_group_fits = false;
  std::vector<LineSuffixEntry> line_suffixes;
  // A pending line suffix breaks the line (an own-line comment): suffixes written after it
  // print on its last line, not on this one, and reserve no width here.
  bool line_suffix_breaks = false;
  std::vector<ByteRange> verbatim_ranges;
  GroupModes group_modes;

  std::vector<PrintFrame> stack;
  PrintQueue queue;
  uint32_t entry_depth = 0;  // nesting of print_entry (fills, best-fitting choices)

  // Storage lent to each measurer and handed back, so measuring does not allocate.
  std::vector<Slice> measure_queue_storage;
  std::vector<PrintFrame> measure_stack_storage;

  const PrintFrame& top() const;
};

// Pop rule shared by printer and measurer: the top frame of kind K is removed; a Root
// frame stays (StartTagMissing); another kind is removed (StartEndTagMismatch).
DocumentError pop_error(const PrintFrame& top, TagKind kind);
// Error for an entry/fill/line suffix whose end tag never came.
DocumentError missing_end_error(const PrintFrame& top, TagKind kind);

// --- printer.cpp
Status print_element(Printer& p, const FormatElement& e);
Status print_entry(Printer& p, FrameArgs args, TagKind kind);

// --- printer_fits.cpp
Result<bool, DocumentError> fits_on_line(Printer& p);
Result<LayoutMode, DocumentError> flat_group_print_mode(Printer& p, TagKind kind, GroupId id, FrameArgs args);
Status print_best_fitting(Printer& p, const FormatElement& choice);
Status print_fill(Printer& p);

}  // namespace nuvra::fexo_formatter::detail
