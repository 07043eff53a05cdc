// Where a Slot marker could already occur in a text: every marker-long window that starts
// as a marker does. A drawn marker occurs in the text exactly when it is one of them, so a
// draw is one lookup instead of a search of the text.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_set>

namespace nuvra::i18n {

inline constexpr std::string_view SLOT_MARKER_PREFIX = "__NUVRA_SLOT_";
inline constexpr size_t SLOT_MARKER_SIZE = 112;  // the prefix, 32 + 1 + 64 hex digits and "_", "__"

using MarkerWindows = std::unordered_set<std::string_view>;

// Adds the windows of `text`, which must outlive `windows`.
inline void add_marker_windows(std::string_view text, MarkerWindows& windows) {
  for (size_t at = text.find(SLOT_MARKER_PREFIX); at != std::string_view::npos;
       at = text.find(SLOT_MARKER_PREFIX, at + 1)) {
    if (text.size() - at >= SLOT_MARKER_SIZE) windows.insert(text.substr(at, SLOT_MARKER_SIZE));
  }
}

}  // namespace nuvra::i18n
