// Loading a compile result into the form every run-time request reads: both digests are
// recomputed, every manifest entry is checked against the bundle texts and its own
// parameter interface, the result is moved into compact tables (catalog_tables.h) and one
// run-time Fluent bundle is built per bundle locale over the tables' one copy of the
// bundle texts. Only a result that passes every check yields a LoadedArtifact.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fluent/bundle.h"
#include "i18n/formats/catalog_tables.h"
#include "i18n/formats/compile_result.h"
#include "i18n/formats/i18n_error.h"
#include "i18n/runtime/runtime_bundle.h"
#include "i18n/runtime/slot_marker_windows.h"

namespace nuvra::i18n {

// Immutable once loaded; owned by the compiled catalog. Every text lives once in `texts`;
// the tables, the bundle texts and the run-time bundles view it, so it is declared first
// and outlives them.
struct LoadedArtifact {
  std::unique_ptr<const TextStore> texts;
  std::string revision;
  // The Slot marker windows of every bundle text, found once at load: a drawn marker must
  // be none of them.
  MarkerWindows bundle_marker_windows;
  std::string formats_revision;
  FormatRegistrySpec formats;
  ManifestTable manifest;
  BundleTexts artifacts;
  std::map<std::string, fluent::Bundle, std::less<>> runtime_bundles;
  // For each output row of `manifest` (ManifestTable::index), the message it formats in its
  // bundle, found once at load instead of on every call.
  std::vector<const fluent::Entry*> output_messages;
  // Kept only so that the result can be written again (write_loaded_result_json).
  SourceMapTable source_maps;
  DiagnosticTable diagnostics;
  CompileStats stats;
};

// The steps run in a fixed order and the first failure is returned: I18N_ARTIFACT_JSON,
// I18N_ARTIFACT_VERSION, I18N_COMPILER_VERSION, the registry's own errors,
// I18N_FORMAT_REVISION, I18N_ARTIFACT_REVISION, then per requested locale the canonical
// check and per output I18N_ARTIFACT_MANIFEST (missing bundle), I18N_ARTIFACT_INTERFACE,
// I18N_ARTIFACT_MANIFEST (ownership); then per bundle I18N_ARTIFACT_LOCALE,
// I18N_PLURAL_DATA, I18N_ARTIFACT_SOURCE, I18N_ARTIFACT_CONFLICT; last the internal
// messages (I18N_ARTIFACT_MANIFEST). `number_format` is handed to every bundle's NUMBER.
I18nResult<LoadedArtifact> load_compiled_artifact(std::string_view text, NumberFormatHook number_format = {});

// A result just compiled, loaded without a round trip through its text: first
// I18N_INTERNAL_JSON when its written text would reach 4 GiB (as writing it would fail),
// then every step of load_compiled_artifact after reading, in the same order. The result's
// memory is released before the bundles are built.
I18nResult<LoadedArtifact> load_compile_result(CompileResult result, NumberFormatHook number_format = {});

// The loaded result written as write_compile_result_json writes a CompileResult: for a
// catalog loaded by load_compile_result, the very text that writing its result gives.
json::Result<std::string> write_loaded_result_json(const LoadedArtifact& artifact);

}  // namespace nuvra::i18n
