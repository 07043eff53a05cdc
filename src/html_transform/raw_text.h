// The raw-text elements: `script`, `style`, `textarea` and `title` hold text up to their own
// end tag, never markup (`if (a < b)` in a script, `<b>` in a title). The placeholder marker
// and the attribute transform's reader both end such a body here, so the two agree on it.
// Works on any code-unit width, like the void element lookup.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "html_transform/unit_search.h"
#include "html_transform/void_elements.h"

namespace nuvra::html_transform {

inline constexpr std::array<std::string_view, 4> RAW_TEXT_ELEMENTS = {"script", "style", "textarea", "title"};

// The lower-case raw-text element name that name[0..size) spells ignoring ASCII case, or
// the empty view when it names no raw-text element.
template <class Ch>
constexpr std::string_view raw_text_element(const Ch* name, size_t size) {
  if (size < 5 || size > 8) return {};  // "style" .. "textarea"
  for (std::string_view raw : RAW_TEXT_ELEMENTS)
    if (equals_ascii_fold(name, size, raw)) return raw;
  return {};
}

// Where the body of the raw-text element `lower` (as raw_text_element gives it) that starts
// at `from` ends: at the first `</` followed by the name in any case and then white space
// (tab, line feed, form feed, carriage return, space), '/', '>' or the end of the text.
// Returns n when no such end tag follows. Linear: each '<' costs at most the name's length,
// and the search never steps back.
template <class Ch>
size_t find_raw_text_end(const Ch* s, size_t from, size_t n, std::string_view lower) {
  while (true) {
    const size_t lt = find_unit(s, from, n, '<');
    if (lt == n) return n;
    const size_t after = lt + 2 + lower.size();
    if (after <= n && s[lt + 1] == static_cast<Ch>('/') && equals_ascii_fold(s + lt + 2, lower.size(), lower)) {
      if (after == n) return lt;
      const uint32_t c = static_cast<uint32_t>(s[after]);
      if (is_html_space(c) || c == '/' || c == '>') return lt;
    }
    from = lt + 1;
  }
}

}  // namespace nuvra::html_transform
