// Fuzz target for the locale core: the input is parsed as a locale tag, canonicalised,
// checked as the compiler and the artifact loader check it, and taken through the run-time
// locale step, a number formatter and the plural rules of a run-time bundle. No input may
// crash or hand ICU more than it holds: a parsed tag writes back to itself, a canonical text
// is its own canonical form, and a tag ICU cannot hold whole is refused by every step with
// the same reason, while one it holds passes the run-time step.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fluent/bundle.h"
#include "i18n/format/number_format.h"
#include "i18n/locale.h"
#include "i18n/runtime/runtime_bundle.h"

using nuvra::Result;
using namespace nuvra::i18n;

namespace {

bool ends_with(const std::string& text, const std::string& suffix) { return text.ends_with(": " + suffix); }

void check_canonical(std::string_view text) {
  auto canonical = canonical_locale_text(text);
  if (!canonical) {
    if (canonical.error().message.empty()) std::abort();
    return;
  }
  auto again = canonical_locale_text(*canonical);
  if (!again || *again != *canonical) std::abort();
  if (!check_canonical_locale(*canonical, "l").ok()) std::abort();
  auto compile = check_compile_locale(*canonical, "l");
  if (!compile && compile.error().code != "I18N_LOCALE_INVALID") std::abort();
  if (!locale_direction(*canonical).ok()) std::abort();
}

// Every step refuses a tag whose canonical form ICU cannot hold, naming the same reason.
void check_capacity(std::string_view text, const Locale& parsed) {
  Result<void, std::string> fits = check_icu_capacity(canonicalize_locale(parsed));
  auto canonical = parse_and_canonicalize_locale(text);
  auto checked = check_canonical_locale(text, "l");
  if (fits.ok() != canonical.ok()) std::abort();
  if (!fits && (!ends_with(canonical.error().message, fits.error()) || checked.ok() ||
                checked.error().code != "I18N_LOCALE_INVALID" || !ends_with(checked.error().message, fits.error())))
    std::abort();
}

// The run-time steps judge the tag as given, not canonicalised.
void check_runtime(std::string_view text, const Locale& parsed) {
  Result<void, std::string> fits = check_icu_capacity(parsed);
  auto loaded = load_format_locale(text);
  if (!fits) {
    if (loaded.ok() || loaded.error().code != "I18N_FORMAT_LOCALE" || !ends_with(loaded.error().message, fits.error()))
      std::abort();
  } else if (!loaded) {
    std::abort();
  }
  static const ProfileMap<NumberProfile> profiles = {{"plain", NumberProfile{}}};
  NumberFormatterCache cache;
  auto formatted = format_number_with_profile(cache, profiles, text, "plain", "-1234.5");
  if (!formatted && !formatted.error().code.starts_with("I18N_")) std::abort();
  if (!fits && (formatted.ok() || formatted.error().code != "I18N_FORMAT_LOCALE")) std::abort();

  nuvra::fluent::Bundle bundle("en", nuvra::fluent::BundleOptions{false});
  auto built = build_runtime_bundle(bundle, parsed, FormatRegistrySpec{}, {});
  if (!fits && (built.ok() || built.error().code != "I18N_FORMAT_LOCALE")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check_canonical(text);
  auto parsed = parse_locale(text);
  if (!parsed) return 0;
  auto written = parse_locale(write_locale(*parsed));
  if (!written || !(*written == *parsed)) std::abort();
  check_capacity(text, *parsed);
  check_runtime(text, *parsed);
  return 0;
}
