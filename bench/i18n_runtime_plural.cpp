// A plural message with an exact variant and a formatted number, resolved through the
// run-time bundle (the compiled text the catalog compiler emits for it, NUMBER through a
// warm formatter cache) beside ICU's own MessageFormat doing the same job on the same
// counts, both producing UTF-8. Prints calls per second of each and their ratio (ours over
// ICU's; above 1 is faster), best of several runs. Each side gets the count as it would in
// use: ours as a string argument (every wire type reaches the bundle as text), ICU's as an
// int64 Formattable. Our NUMBER isolates its text with FSI/PDI, which ICU does not; the
// words are otherwise the same (printed first).
#include <unicode/msgfmt.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fluent/bundle.h"
#include "i18n/format/number_format.h"
#include "i18n/runtime/message_resolution.h"
#include "i18n/runtime/runtime_bundle.h"
#include "util/sha256.h"

namespace {

// Best calls per second of each of `a` and `b`, their runs interleaved so that a change of
// machine load hits both alike.
template <class A, class B>
std::pair<double, double> best_calls_per_second(int runs, int calls, A&& a, B&& b) {
  double best_a = 1e30, best_b = 1e30;
  auto time = [calls](auto& run) {
    auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < calls; ++c) run(c);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (int r = 0; r < runs; ++r) {
    best_a = std::min(best_a, time(a));
    best_b = std::min(best_b, time(b));
  }
  return {calls / best_a, calls / best_b};
}

// The authored message, as both sides see it:
//   emails = { $count ->
//       [0] No mail
//       [one] One mail
//      *[other] { NUMBER($count, profile: "plain") } mails
//   }
std::string compiled_message() {
  std::string exact = "exact-" + nuvra::sha256_hex("0");
  return "emails = { NUVRA_PLURAL($count, exact: \"0:" + exact + "\") ->\n    [" + exact +
         "] No mail\n    [one] One mail\n    *[other] { NUMBER($count, profile: \"plain\") } mails\n }\n";
}

}  // namespace

int main() {
  using namespace nuvra;
  const std::vector<std::string> counts = {"0", "1", "2", "7", "42", "1234", "98765", "1000000"};
  const char* locale = "en";

  i18n::FormatRegistrySpec registry;
  registry.number["plain"] = {};
  i18n::NumberFormatterCache cache;
  fluent::Bundle bundle(locale, fluent::BundleOptions{false});
  if (!i18n::build_runtime_bundle(bundle, *i18n::parse_locale(locale), registry, i18n::number_format_hook(cache)).ok())
    return 1;
  if (!bundle.add_resource(fluent::parse_owned(compiled_message())).empty()) return 1;
  const fluent::Pattern& pattern = bundle.find_message("emails")->value;

  UErrorCode status = U_ZERO_ERROR;
  icu::MessageFormat icu_format(
      icu::UnicodeString::fromUTF8("{count, plural, =0 {No mail} one {One mail} other {# mails}}"),
      icu::Locale::forLanguageTag(locale, status), status);
  if (U_FAILURE(status)) return std::fprintf(stderr, "MessageFormat: %s\n", u_errorName(status)), 1;
  const icu::UnicodeString names[] = {"count"};
  std::vector<icu::Formattable> icu_counts;
  for (const std::string& c : counts) icu_counts.emplace_back(static_cast<int64_t>(std::stoll(c)));

  size_t bytes = 0;
  auto ours = [&](int c) {
    fluent::NamedValue args[] = {{"count", fluent::Value::string(counts[static_cast<size_t>(c) % counts.size()])}};
    std::vector<fluent::FormatError> errors;
    std::string text = fluent::format_pattern(bundle, pattern, args, errors);
    if (!errors.empty()) std::fprintf(stderr, "format error\n"), std::exit(1);
    bytes += text.size();
  };
  auto icu_only = [&](int c) {
    UErrorCode s = U_ZERO_ERROR;
    icu::UnicodeString out;
    icu_format.format(names, &icu_counts[static_cast<size_t>(c) % icu_counts.size()], 1, out, s);
    if (U_FAILURE(s)) std::fprintf(stderr, "MessageFormat: %s\n", u_errorName(s)), std::exit(1);
    std::string text;
    out.toUTF8String(text);
    bytes += text.size();
  };

  // Show what each side writes, then time them.
  for (size_t i = 0; i < counts.size(); i += 3) {
    fluent::NamedValue args[] = {{"count", fluent::Value::string(counts[i])}};
    std::vector<fluent::FormatError> errors;
    std::string a = fluent::format_pattern(bundle, pattern, args, errors), b;
    UErrorCode s = U_ZERO_ERROR;
    icu::UnicodeString out;
    icu_format.format(names, &icu_counts[i], 1, out, s);
    out.toUTF8String(b);
    std::string shown;  // without the isolation marks
    for (size_t k = 0; k < a.size(); ++k) {
      std::string_view rest = std::string_view(a).substr(k);
      if (rest.starts_with(fluent::FSI) || rest.starts_with(fluent::PDI)) k += 2;
      else shown += a[k];
    }
    std::printf("count %-8s ours \"%s\"  icu \"%s\"\n", counts[i].c_str(), shown.c_str(), b.c_str());
  }
  const int calls = 100000;
  auto [a, b] = best_calls_per_second(9, calls, ours, icu_only);
  std::printf("runtime bundle (NUVRA_PLURAL + NUMBER)  %10.0f calls/s\n", a);
  std::printf("icu::MessageFormat (plural + #)         %10.0f calls/s\n", b);
  std::printf("ratio ours/icu %.2f\n", a / b);
  return bytes == 0;
}
