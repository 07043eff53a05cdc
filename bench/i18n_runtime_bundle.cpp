// Resolution speed of the run-time bundle: a plain message with two text arguments, as the
// catalog compiler emits it, formatted repeatedly; prints calls per second (best of five
// runs). Built by scripts/bench; run build-bench/bench/bench_i18n_runtime_bundle.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "fluent/bundle.h"
#include "i18n/runtime/runtime_bundle.h"

int main() {
  using namespace nuvra;
  fluent::Bundle bundle("en", fluent::BundleOptions{false});
  if (!i18n::build_runtime_bundle(bundle, *i18n::parse_locale("en"), i18n::FormatRegistrySpec{}, {}).ok()) return 1;
  (void)bundle.add_resource(
      fluent::parse_owned("m = Hello, { NUVRA_TEXT($name) }! You have { NUVRA_TEXT($what) } waiting.\n"));
  const fluent::Pattern& pattern = bundle.find_message("m")->value;
  std::vector<fluent::NamedValue> args = {{"name", fluent::Value::string("Ann")},
                                          {"what", fluent::Value::string("three new messages")}};
  const int calls = 200000;
  double best = 1e30;
  size_t bytes = 0;
  for (int run = 0; run < 5; ++run) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
      std::vector<fluent::FormatError> errors;
      bytes += fluent::format_pattern(bundle, pattern, args, errors).size();
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("plain 2-argument message: %.0f calls/s (%zu bytes)\n", calls / best, bytes / (5 * calls));
  return 0;
}
