// The 14 HTML void element names, shared by the placeholder marker, the attribute
// transform, the template parser and the HTML_VOID_ELEMENTS constant. Lookups fold ASCII
// case only and work on any code-unit width, so callers can test a name in place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nuvra::html_transform {

inline constexpr std::array<std::string_view, 14> VOID_ELEMENTS = {
    "area", "base", "br", "col", "embed", "hr", "img",
    "input", "link", "meta", "param", "source", "track", "wbr"};

// True when the code units name[0..size) equal `lower` (all lower-case ASCII) after mapping
// A-Z to a-z; units outside ASCII never match.
template <class Ch>
constexpr bool equals_ascii_fold(const Ch* name, size_t size, std::string_view lower) {
  if (size != lower.size()) return false;
  for (size_t i = 0; i < size; ++i) {
    uint32_t c = static_cast<uint32_t>(name[i]);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c != static_cast<unsigned char>(lower[i])) return false;
  }
  return true;
}

template <class Ch>
constexpr bool is_void_element(const Ch* name, size_t size) {
  if (size < 2 || size > 6) return false;  // "br" .. "source"
  for (std::string_view v : VOID_ELEMENTS)
    if (equals_ascii_fold(name, size, v)) return true;
  return false;
}

constexpr bool is_void_element(std::string_view name) {
  return is_void_element(name.data(), name.size());
}

}  // namespace nuvra::html_transform
