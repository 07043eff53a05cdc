// The raw-text elements: a browser reads their bodies as text, never markup (`if (a < b)` in
// a script, `<b>` in a title, `<p>` in an xmp or iframe). The placeholder marker and the
// attribute transform's reader both end such a body here, so the two agree on it. `plaintext`
// has no end tag: its body runs to the end of the text, `</plaintext>` included. Works on any
// code-unit width, like the void element lookup.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "html_transform/unit_search.h"
#include "html_transform/void_elements.h"

namespace nuvra::html_transform {

inline constexpr std::array<std::string_view, 9> RAW_TEXT_ELEMENTS = {
    "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"};

namespace raw_text_detail {

// Bit n is set when some raw-text name is n units long.
constexpr uint32_t SIZES = [] {
  uint32_t sizes = 0;
  for (std::string_view raw : RAW_TEXT_ELEMENTS) sizes |= uint32_t{1} << raw.size();
  return sizes;
}();
constexpr size_t MIN_SIZE = static_cast<size_t>(std::countr_zero(SIZES));       // "xmp"
constexpr size_t MAX_SIZE = static_cast<size_t>(31 - std::countl_zero(SIZES));  // "plaintext"

// By size and first letter (a-z), the index + 1 in RAW_TEXT_ELEMENTS of the name of that
// size that starts with that letter (0: none). No two names share both, so a lookup costs
// one comparison of names.
constexpr std::array<std::array<uint8_t, 26>, MAX_SIZE + 1> BY_SIZE_AND_LETTER = [] {
  std::array<std::array<uint8_t, 26>, MAX_SIZE + 1> table{};
  for (size_t i = 0; i < RAW_TEXT_ELEMENTS.size(); ++i) {
    const std::string_view raw = RAW_TEXT_ELEMENTS[i];
    uint8_t& slot = table[raw.size()][static_cast<size_t>(raw[0] - 'a')];
    if (slot != 0) throw "two raw-text names share their size and first letter";  // stops the compile
    slot = static_cast<uint8_t>(i + 1);
  }
  return table;
}();

// By first letter (a-z), the size of the shortest raw-text name that starts with it (more
// than MAX_SIZE: none).
constexpr std::array<uint8_t, 26> MIN_SIZE_BY_LETTER = [] {
  std::array<uint8_t, 26> table{};
  table.fill(MAX_SIZE + 1);
  for (std::string_view raw : RAW_TEXT_ELEMENTS) {
    uint8_t& min = table[static_cast<size_t>(raw[0] - 'a')];
    if (raw.size() < min) min = static_cast<uint8_t>(raw.size());
  }
  return table;
}();

// 0 for 'a' or 'A' .. 25 for 'z' or 'Z'; 26 or more for any other unit.
template <class Ch>
constexpr uint32_t letter_index(Ch c) {
  return (static_cast<uint32_t>(c) | 0x20) - 'a';
}

}  // namespace raw_text_detail

// Whether a name that starts with `first` and is at most `size` units long may name a
// raw-text element: one table lookup, for tag readers that know only a bound on the name's
// length before they find where it ends.
template <class Ch>
constexpr bool may_name_raw_text_element(Ch first, size_t size) {
  if (size < raw_text_detail::MIN_SIZE) return false;  // most names: a, p, li, td
  const uint32_t letter = raw_text_detail::letter_index(first);
  return letter < 26 && size >= raw_text_detail::MIN_SIZE_BY_LETTER[letter];
}

// The lower-case raw-text element name that name[0..size) spells ignoring ASCII case, or
// the empty view when it names no raw-text element.
template <class Ch>
constexpr std::string_view raw_text_element(const Ch* name, size_t size) {
  // The size alone rules out most names (a, p, li, td, span, code).
  if (size > raw_text_detail::MAX_SIZE || !((raw_text_detail::SIZES >> size) & 1)) return {};
  const uint32_t letter = raw_text_detail::letter_index(name[0]);
  const uint8_t index = letter < 26 ? raw_text_detail::BY_SIZE_AND_LETTER[size][letter] : 0;
  if (index == 0) return {};
  const std::string_view raw = RAW_TEXT_ELEMENTS[index - 1];
  return equals_ascii_fold(name, size, raw) ? raw : std::string_view{};
}

// Where the body of the raw-text element `lower` (as raw_text_element gives it) that starts
// at `from` ends: at the first `</` followed by the name in any case and then white space
// (tab, line feed, form feed, carriage return, space), '/', '>' or the end of the text.
// Returns n when no such end tag follows, and always for `plaintext`. Linear: each '<' costs
// at most the name's length, and the search never steps back.
template <class Ch>
size_t find_raw_text_end(const Ch* s, size_t from, size_t n, std::string_view lower) {
  if (lower == "plaintext") return n;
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
