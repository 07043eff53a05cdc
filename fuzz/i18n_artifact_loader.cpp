// Fuzz target for the compiled-artifact loader: no input may crash it, every refusal
// carries one of the loader's codes and no position, and every accepted artifact keeps its
// invariants (a bundle and a valued message behind each manifest entry) and resolves each
// output without crashing. A mutated text rarely keeps its digests, so every text that
// reads as a compile result is also loaded once more with both digests recomputed, which
// takes the fuzzer past the digest checks into the manifest and bundle checks.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "i18n/formats/artifact_loader.h"
#include "i18n/formats/format_registry.h"
#include "util/sha256.h"
#include "i18n/runtime/message_resolution.h"

using namespace nuvra::i18n;

namespace {

bool is_loader_code(std::string_view code) {
  static constexpr std::string_view CODES[] = {
      "I18N_ARTIFACT_JSON",     "I18N_ARTIFACT_VERSION",    "I18N_COMPILER_VERSION",   "I18N_FORMAT_REVISION",
      "I18N_ARTIFACT_REVISION", "I18N_ARTIFACT_MANIFEST",   "I18N_ARTIFACT_INTERFACE", "I18N_ARTIFACT_LOCALE",
      "I18N_ARTIFACT_SOURCE",   "I18N_ARTIFACT_CONFLICT",   "I18N_FORMAT_PROFILE",     "I18N_FORMAT_PROFILE_NAME",
      "I18N_FORMAT_PROFILE_JSON", "I18N_LOCALE_INVALID",    "I18N_LOCALE_NONCANONICAL", "I18N_PLURAL_DATA",
      "I18N_INTERNAL_JSON"};
  for (std::string_view known : CODES)
    if (code == known) return true;
  return false;
}

void load_and_check(std::string_view text) {
  auto loaded = load_compiled_artifact(text);
  if (!loaded) {
    const I18nError& e = loaded.error();
    if (!is_loader_code(e.code) || e.message.empty() || e.path || e.start || !e.related.empty()) std::abort();
    return;
  }
  const LoadedArtifact& artifact = loaded.value();
  if (artifact.runtime_bundles.size() != artifact.artifacts.size()) std::abort();
  const ManifestTable& manifest = artifact.manifest;
  for (const ManifestTable::Locale& locale : manifest.locales())
    for (const ManifestTable::Output& entry : manifest.outputs(locale)) {
      auto bundle = artifact.runtime_bundles.find(manifest.text(entry.bundle_locale));
      if (bundle == artifact.runtime_bundles.end()) std::abort();
      const auto* message = bundle->second.find_message(manifest.text(entry.internal_id));
      if (!message || !message->has_value) std::abort();
      std::string_view output = manifest.text(entry.key);
      size_t dot = output.find('.');
      std::optional<std::string_view> attribute;
      if (dot != std::string::npos) attribute = output.substr(dot + 1);
      (void)resolve_message_output(artifact, manifest.text(locale.name), output.substr(0, dot), "{}", attribute);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  load_and_check(text);
  auto read = parse_compile_result(text);
  if (!read) return 0;
  CompileResult result = std::move(read).value();
  auto registry = check_format_registry(result.formats);
  if (registry) result.formats_revision = registry.value().formats_revision;
  auto revision = compile_result_revision(result);
  if (!revision) std::abort();  // a read result holds only UTF-8 texts
  result.revision = revision.value();
  auto resigned = write_compile_result_json(result);
  if (!resigned) std::abort();
  load_and_check(resigned.value());
  return 0;
}
