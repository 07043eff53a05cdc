// Compile speed of the catalog compiler on a generated catalog: 2000 messages with a text
// parameter, a plural over an int, a NUMBER call and a reference to the previous message (chains of 10),
// in a source locale and a translation, for two requested locales; prints the best of five
// cold compiles and outputs per second. Built by scripts/bench; run
// build-bench/bench/bench_i18n_compile_catalogs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "i18n/compiler/compile_driver.h"

int main() {
  using namespace nuvra::i18n;
  const int messages = 2000;
  std::string en, de;
  for (int i = 0; i < messages; ++i) {
    const std::string id = "m" + std::to_string(i);
    const std::string previous = i % 10 == 0 ? "" : " { m" + std::to_string(i - 1) + " }";
    en += "# @param {str} $who\n# @param {int} $n\n" + id + " = Hello { $who }, { $n ->\n    [0] none\n   *[other] { NUMBER($n, profile: \"plain\") } items\n}" +
          previous + "\n";
    de += id + " = Hallo { $who }, { $n ->\n    [one] eins\n   *[other] { NUMBER($n, profile: \"plain\") } Dinge\n}" +
          previous + "\n";
  }
  CompileRequest request;
  request.schema_version = 1;
  request.active_locales = {"de", "en"};
  request.packages = {{"app", "en", {}}};
  request.formats.number["plain"] = {};
  request.catalogs = {{"app/en.ftl", "app", "base", 0, "en", en, MissingParamTypePolicy::Warning},
                      {"app/de.ftl", "app", "base", 0, "de", de, MissingParamTypePolicy::Warning}};
  double best = 1e30;
  size_t bytes = 0;
  for (int run = 0; run < 5; ++run) {
    CatalogCache cache;
    auto start = std::chrono::steady_clock::now();
    auto result = compile_catalogs(cache, request);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!result) {
      std::printf("compile failed: %s\n", result.error().message.c_str());
      return 1;
    }
    bytes = result->artifacts.at("de").size() + result->artifacts.at("en").size();
  }
  std::printf("2000 messages x 2 locales: %.1f ms per compile, %.0f outputs/s (%zu artifact bytes)\n", best * 1e3,
              2 * messages / best, bytes);
  return 0;
}
