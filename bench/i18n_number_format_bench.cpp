// format_number against a raw ICU LocalizedNumberFormatter built once per locale, on the
// same values; both keep their formatters warm. Prints nanoseconds per call of each and
// their ratio, best of several runs. The raw formatter drops written zeros (1.50 -> 1.5),
// which format_number keeps through its per-shape formatters.
#include <unicode/numberformatter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "i18n/format/number_format.h"
#include "i18n/format/number_input_parser.h"

namespace {

// Runs `calls` calls per pass for `runs` passes and keeps the lowest average; for example, 64000
// calls taking 3.2 ms give 50 ns per call.
template <class F>
double best_ns_per_call(int runs, int calls, F&& run) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < calls; ++c) run(c);
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, ns / calls);
  }
  return best;
}

}  // namespace

int main() {
  using namespace nuvra::i18n;
  const std::vector<std::string> locales = {"en", "de", "ar", "hi"};
  const std::vector<std::string> values = {"1234567.891", "1.50", "-42", "0.001", "+5", "98765.4321", "007", "3"};
  ProfileMap<NumberProfile> profiles;
  profiles["plain"] = {};

  // Built in the order of `locales`, so raw[l] is the ICU formatter for locales[l], matching the
  // index that `ours` uses.
  std::vector<icu::number::LocalizedNumberFormatter> raw;
  for (const std::string& locale : locales) {
    UErrorCode status = U_ZERO_ERROR;
    raw.push_back(icu::number::NumberFormatter::withLocale(icu::Locale::forLanguageTag(locale, status)));
  }
  NumberFormatterCache cache;
  // 4 locales times 8 values times 2000 gives 64000 calls per pass, a whole number of cycles
  // through every locale and value pair.
  const int calls = static_cast<int>(locales.size() * values.size()) * 2000;
  size_t sink = 0;
  auto ours = [&](int c) {
    // The locale changes on each call and the value every fourth call, so c = 0..3 format
    // values[0] in each locale and c = 4 moves to values[1]; each of the 32 pairs is formatted
    // 2000 times per pass.
    size_t l = static_cast<size_t>(c) % locales.size(), v = static_cast<size_t>(c / 4) % values.size();
    auto text = format_number_with_profile(cache, profiles, locales[l], "plain", values[v]);
    if (!text) std::fprintf(stderr, "%s\n", text.error().message.c_str()), std::exit(1);
    sink += text->size();
  };
  auto icu_only = [&](int c) {
    size_t l = static_cast<size_t>(c) % locales.size(), v = static_cast<size_t>(c / 4) % values.size();
    UErrorCode status = U_ZERO_ERROR;
    std::string text;
    raw[l].formatDecimal(values[v], status).toString(status).toUTF8String(text);
    sink += text.size();
  };
  auto parse = [&](int c) {
    // Only "en" is used here, and the value index follows c directly.
    auto json = parse_number_json(cache, profiles, "en", "plain", values[static_cast<size_t>(c) % values.size()]);
    sink += json ? json->size() : 0;
  };
  // Warms only locale "en" with the first value; other cache entries are filled during the first
  // timed pass, which the best-of-seven rule leaves out.
  ours(0), icu_only(0);  // warm both
  double a = best_ns_per_call(7, calls, ours);
  double b = best_ns_per_call(7, calls, icu_only);
  double p = best_ns_per_call(7, calls, parse);
  std::printf("format_number %.0f ns/call\n", a);
  std::printf("icu_cached_formatDecimal %.0f ns/call\n", b);
  std::printf("ratio %.2f\n", a / b);
  std::printf("parse_number_json %.0f ns/call\n", p);
  // Exits with 1 only when every output was empty, so the formatted text is used and the calls are
  // kept.
  return sink == 0;
}
