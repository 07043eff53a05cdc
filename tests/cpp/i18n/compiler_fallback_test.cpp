// Fallback graph: cycle detection names the locale met twice on the current path; chains
// are the depth-first pre-order without repeats.
#include <gtest/gtest.h>

#include "i18n/compiler/fallback_graph.h"
#include "i18n_error_printer.h"

namespace nuvra::i18n {
namespace {

TEST(FallbackCycles, Table) {
  struct Row {
    FallbackMap fallbacks;
    std::string cycle_through;  // empty: no cycle
  };
  const Row rows[] = {
      {{}, ""},
      {{{"de", {"fr"}}, {"fr", {"it"}}, {"it", {"fr"}}}, "fr"},
      {{{"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d"}}}, ""},
      {{{"en", {"en"}}}, "en"},
      // Keys walked before the cycle's own keys do not fail.
      {{{"a", {"b"}}, {"x", {"y"}}, {"y", {"x"}}}, "x"},
      {{{"a", {"z"}}, {"m", {"n"}}, {"n", {"o"}}, {"o", {"m", "z"}}}, "m"},
  };
  for (const Row& row : rows) {
    auto checked = check_fallback_cycles(row.fallbacks);
    if (row.cycle_through.empty()) {
      EXPECT_TRUE(checked.ok()) << row.fallbacks.size();
    } else {
      ASSERT_FALSE(checked.ok());
      EXPECT_EQ(checked.error(), make_i18n_error("I18N_FALLBACK_CYCLE",
                                                 "fallback graph contains a cycle through " + row.cycle_through));
    }
  }
}

TEST(FallbackCycles, LongChainNeedsNoDeepRecursion) {
  FallbackMap fallbacks;
  for (int i = 0; i < 100000; ++i) fallbacks["l" + std::to_string(i)] = {"l" + std::to_string(i + 1)};
  EXPECT_TRUE(check_fallback_cycles(fallbacks).ok());
  fallbacks["l100000"] = {"l0"};
  EXPECT_FALSE(check_fallback_cycles(fallbacks).ok());
  std::vector<std::string> chain{"l0"};
  fallback_chain(fallbacks, "l0", chain);
  EXPECT_EQ(chain.size(), 100001u);
}

TEST(FallbackChain, Table) {
  struct Row {
    FallbackMap fallbacks;
    std::string locale;
    std::vector<std::string> chain;
  };
  const Row rows[] = {
      {{}, "de", {"de"}},
      {{{"de-CH", {"de", "fr"}}, {"de", {"en"}}, {"fr", {"en"}}}, "de-CH", {"de-CH", "de", "en", "fr"}},
      {{{"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d"}}}, "a", {"a", "b", "d", "c"}},
      // A listed locale without an entry of its own contributes only itself.
      {{{"a", {"x", "b"}}, {"b", {"c"}}}, "a", {"a", "x", "b", "c"}},
      // Finite on a graph with a cycle.
      {{{"a", {"b"}}, {"b", {"a", "c"}}}, "a", {"a", "b", "c"}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> chain{row.locale};
    fallback_chain(row.fallbacks, row.locale, chain);
    EXPECT_EQ(chain, row.chain) << row.locale;
  }
}

}  // namespace
}  // namespace nuvra::i18n
