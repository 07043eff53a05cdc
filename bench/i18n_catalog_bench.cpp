// The native floors under the compiled catalog's Python methods, driven by
// i18n_catalog_bench.py: a cached ICU number formatter (built once for "en", formatDecimal
// then UTF-8) and format_number_with_profile with a warm formatter cache, on the values
// given as arguments; and resolve_message_output of the message "greeting" in "en" with
// the arguments of --args, from the compile result in --artifact (the one the Python side
// compiled) or, without it, from a hand-written one holding the text the compiler emits for
//   greeting = Hello, { $name }! You have { $what } waiting.
// Prints "name calls/s" lines, best of several runs.
//
// usage: bench_i18n_catalog_bench [--artifact FILE] --args JSON VALUE...
#include <unicode/numberformatter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "i18n/format/number_format.h"
#include "i18n/formats/artifact_loader.h"
#include "i18n/formats/compile_result.h"
#include "i18n/runtime/message_resolution.h"

namespace {

using namespace nuvra::i18n;

template <class F>
double best_calls_per_second(int runs, int calls, F&& run) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < calls; ++c) run(c);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return calls / best;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_i18n_catalog_bench: %s\n", what.c_str());
  std::exit(1);
}

std::string hand_written_artifact() {
  CompileResult r;
  r.artifacts["en"] = "m_greeting = Hello, { NUVRA_TEXT($name) }! You have { NUVRA_TEXT($what) } waiting.\n";
  ManifestEntry e;
  e.owner = "app";
  e.owner_source_locale = "en";
  e.definition_path = "app/en.ftl";
  e.definition_end = 8;
  e.definition_line = 1;
  e.definition_column = 1;
  e.bundle_locale = "en";
  e.internal_id = "m_greeting";
  for (const char* name : {"name", "what"}) {
    e.contract[name] = "str";
    e.interface[name] = ParameterMetadata{"str", true, {}};
  }
  e.selected_layer = "base";
  e.selected_path = "app/en.ftl";
  r.manifest["en"]["greeting"] = std::move(e);
  r.formats.number["plain"] = {};
  auto checked = check_format_registry(r.formats);
  if (!checked) fail("format registry: " + checked.error().message);
  r.formats_revision = checked->formats_revision;
  auto revision = compile_result_revision(r);
  if (!revision) fail("revision");
  r.revision = *revision;
  auto text = write_compile_result_json(r);
  if (!text) fail("writing the compile result");
  return std::move(text).value();
}

}  // namespace

int main(int argc, char** argv) {
  std::string artifact_path, args_json;
  std::vector<std::string> values;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--artifact" || arg == "--args") && i + 1 < argc)
      (arg == "--args" ? args_json : artifact_path) = argv[++i];
    else
      values.push_back(arg);
  }
  if (values.empty() || args_json.empty()) fail("usage: bench_i18n_catalog_bench [--artifact FILE] --args JSON VALUE...");

  std::string artifact_text;
  if (artifact_path.empty()) {
    artifact_text = hand_written_artifact();
  } else {
    std::ifstream in(artifact_path, std::ios::binary);
    artifact_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  NumberFormatterCache message_numbers;
  auto loaded = load_compiled_artifact(artifact_text, number_format_hook(message_numbers));
  if (!loaded) fail("loading the compile result: " + loaded.error().message);
  const LoadedArtifact& catalog = *loaded;

  UErrorCode status = U_ZERO_ERROR;
  icu::number::LocalizedNumberFormatter raw =
      icu::number::NumberFormatter::withLocale(icu::Locale::forLanguageTag("en", status));
  if (U_FAILURE(status)) fail(u_errorName(status));
  NumberFormatterCache cache;
  ProfileMap<NumberProfile> profiles;
  profiles["plain"] = {};

  const size_t n = values.size();
  size_t sink = 0;
  auto icu_cached = [&](int c) {
    UErrorCode s = U_ZERO_ERROR;
    std::string text;
    raw.formatDecimal(values[static_cast<size_t>(c) % n], s).toString(s).toUTF8String(text);
    if (U_FAILURE(s)) fail(u_errorName(s));
    sink += text.size();
  };
  auto ours = [&](int c) {
    auto text = format_number_with_profile(cache, profiles, "en", "plain", values[static_cast<size_t>(c) % n]);
    if (!text) fail(text.error().message);
    sink += text->size();
  };
  auto resolve = [&](int) {
    auto result = resolve_message_output(catalog, "en", "greeting", args_json, std::nullopt);
    if (!result) fail(result.error().message);
    sink += result->text.size();
  };
  icu_cached(0), ours(0), resolve(0);  // warm every cache
  const int calls = 200000;
  std::printf("icu_cached_formatDecimal %.0f\n", best_calls_per_second(5, calls, icu_cached));
  std::printf("format_number_with_profile %.0f\n", best_calls_per_second(5, calls, ours));
  std::printf("resolve_message_output %.0f\n", best_calls_per_second(5, calls, resolve));
  return sink == 0;
}
