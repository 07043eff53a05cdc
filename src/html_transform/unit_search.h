// Forward searches for ASCII delimiters over code units of 1, 2 or 4 bytes: the markup scans
// spend most of their time looking for '<', and inside tags for '>' and the quotes. Sixteen
// bytes are compared at a time with SSE2 where the target has it (always on x86-64), one
// unit at a time elsewhere; both give the same answer. Loads stay inside [from, n).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nuvra::html_transform {

// HTML white space: tab, line feed, form feed, carriage return, space; not vertical tab.
constexpr bool is_html_space(uint32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

namespace unit_search_detail {

template <class Ch, size_t K>
size_t find_scalar(const Ch* s, size_t from, size_t n, const std::array<char, K>& targets) {
  for (size_t i = from; i < n; ++i)
    for (char t : targets)
      if (s[i] == static_cast<Ch>(t)) return i;
  return n;
}

#if defined(__SSE2__)
template <class Ch>
__m128i broadcast(char c) {
  if constexpr (sizeof(Ch) == 1) return _mm_set1_epi8(c);
  else if constexpr (sizeof(Ch) == 2) return _mm_set1_epi16(static_cast<short>(c));
  else return _mm_set1_epi32(c);
}

template <class Ch>
__m128i equal_units(__m128i block, __m128i target) {
  if constexpr (sizeof(Ch) == 1) return _mm_cmpeq_epi8(block, target);
  else if constexpr (sizeof(Ch) == 2) return _mm_cmpeq_epi16(block, target);
  else return _mm_cmpeq_epi32(block, target);
}

// Byte mask of the units in block that equal one of the targets: a whole unit compares
// equal, so a wide unit such as U+3C3C never matches '<'.
template <class Ch, size_t K>
unsigned hit_mask(const Ch* at, const __m128i (&targets)[K]) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i hits = equal_units<Ch>(block, targets[0]);
  for (size_t k = 1; k < K; ++k) hits = _mm_or_si128(hits, equal_units<Ch>(block, targets[k]));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

// The searches are inlined into every caller: a call per delimiter cost as much as the
// search itself.
template <class Ch, size_t K>
[[gnu::always_inline]] inline size_t find_sse2(const Ch* s, size_t from, size_t n, const std::array<char, K>& chars) {
  constexpr size_t STEP = 16 / sizeof(Ch);
  __m128i targets[K];
  for (size_t k = 0; k < K; ++k) targets[k] = broadcast<Ch>(chars[k]);
  size_t i = from;
  // Two blocks a round: most hits in markup are tens of bytes apart.
  for (; n - i >= 2 * STEP; i += 2 * STEP) {
    unsigned first = hit_mask<Ch>(s + i, targets);
    unsigned second = hit_mask<Ch>(s + i + STEP, targets);
    if (first) return i + static_cast<size_t>(std::countr_zero(first)) / sizeof(Ch);
    if (second) return i + STEP + static_cast<size_t>(std::countr_zero(second)) / sizeof(Ch);
  }
  if (n - i >= STEP) {
    if (unsigned m = hit_mask<Ch>(s + i, targets)) return i + static_cast<size_t>(std::countr_zero(m)) / sizeof(Ch);
    i += STEP;
  }
  return find_scalar(s, i, n, chars);
}
#endif

}  // namespace unit_search_detail

// First unit at or after `from` equal to one of `targets` (ASCII), or n when none is.
template <class Ch, size_t K>
[[gnu::always_inline]] inline size_t find_first_of(const Ch* s, size_t from, size_t n,
                                                   const std::array<char, K>& targets) {
  static_assert(sizeof(Ch) == 1 || sizeof(Ch) == 2 || sizeof(Ch) == 4);
  static_assert(K >= 1 && K <= 4);
  if (from >= n) return n;
  // Inline rather than the C library's memchr: in markup the next hit is usually a few
  // dozen bytes on, where the call costs more than the search.
#if defined(__SSE2__)
  return unit_search_detail::find_sse2(s, from, n, targets);
#else
  return unit_search_detail::find_scalar(s, from, n, targets);
#endif
}

template <class Ch>
[[gnu::always_inline]] inline size_t find_unit(const Ch* s, size_t from, size_t n, char c) {
  return find_first_of(s, from, n, std::array<char, 1>{c});
}

}  // namespace nuvra::html_transform
