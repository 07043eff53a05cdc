// The block search against a one-unit-at-a-time loop: every start offset and length around
// the 16- and 32-byte block edges, in all three unit widths, with wide units whose low or
// high byte equals a target (they must never match).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "html_transform/unit_search.h"

namespace nuvra::html_transform {
namespace {

template <class Ch, size_t K>
size_t plain_find(const std::vector<Ch>& s, size_t from, size_t n, const std::array<char, K>& targets) {
  for (size_t i = from; i < n; ++i)
    for (char t : targets)
      if (s[i] == static_cast<Ch>(t)) return i;
  return n;
}

template <class Ch>
std::vector<Ch> random_units(std::mt19937& rng, size_t size, int hit_per_mille) {
  // Near misses: the target bytes in other positions of a wider unit.
  std::vector<Ch> fillers = {'a', ' ', '\n', 0, 0x7F};
  if constexpr (sizeof(Ch) >= 2) fillers.insert(fillers.end(), {0x3C3C, 0x013C, 0x3C00, 0x223E, 0x00E9});
  if constexpr (sizeof(Ch) == 4) fillers.insert(fillers.end(), {0x1003C, 0x3C000000u, 0x1F600});
  const char hits[] = {'<', '>', '"', '\'', '&'};
  std::vector<Ch> out(size);
  for (Ch& unit : out) {
    if (static_cast<int>(rng() % 1000) < hit_per_mille) unit = static_cast<Ch>(hits[rng() % 5]);
    else unit = fillers[rng() % fillers.size()];
  }
  return out;
}

template <class Ch>
void check_width() {
  std::mt19937 rng(7);
  for (int density : {0, 5, 60, 400}) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{33}, size_t{70}, size_t{300}}) {
      std::vector<Ch> s = random_units<Ch>(rng, size, density);
      for (size_t from = 0; from <= size; ++from) {
        for (size_t n : {size, size - (size - from) / 2}) {
          SCOPED_TRACE("width " + std::to_string(sizeof(Ch)) + " size " + std::to_string(size) + " from " +
                       std::to_string(from) + " n " + std::to_string(n) + " density " + std::to_string(density));
          std::array<char, 1> lt{'<'};
          std::array<char, 2> text_end{'<', '&'};
          std::array<char, 3> tag_end{'>', '"', '\''};
          ASSERT_EQ(find_first_of(s.data(), from, n, lt), plain_find(s, from, n, lt));
          ASSERT_EQ(find_unit(s.data(), from, n, '"'), plain_find(s, from, n, std::array<char, 1>{'"'}));
          ASSERT_EQ(find_first_of(s.data(), from, n, text_end), plain_find(s, from, n, text_end));
          ASSERT_EQ(find_first_of(s.data(), from, n, tag_end), plain_find(s, from, n, tag_end));
        }
      }
    }
  }
}

TEST(UnitSearch, AgreesWithAPlainLoop) {
  check_width<uint8_t>();
  check_width<uint16_t>();
  check_width<uint32_t>();
}

TEST(UnitSearch, FromPastTheEndFindsNothing) {
  const uint8_t text[] = {'<', '<'};
  EXPECT_EQ(find_unit(text, 2, 2, '<'), 2u);
  EXPECT_EQ(find_unit(text, 5, 2, '<'), 2u);
}

}  // namespace
}  // namespace nuvra::html_transform
