// Loading a compile result back into the form every run-time request reads: the text is
// read again, both digests are recomputed, every manifest entry is checked against the
// bundle texts and its own parameter interface, and one run-time Fluent bundle is built
// per bundle locale. Only a text that passes every check yields a LoadedArtifact.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "fluent/bundle.h"
#include "i18n/formats/compile_result.h"
#include "i18n/formats/i18n_error.h"
#include "i18n/runtime/runtime_bundle.h"

namespace nuvra::i18n {

// Immutable once loaded; owned by the compiled catalog.
struct LoadedArtifact {
  std::string revision;
  // The artifacts' texts in bundle-locale order joined by one LF, so a Slot marker can be
  // tested against every compiled text with one search.
  std::string joined_bundle_text;
  std::string formats_revision;
  FormatRegistrySpec formats;
  Manifest manifest;
  Artifacts artifacts;
  std::map<std::string, fluent::Bundle, std::less<>> runtime_bundles;
};

// The steps run in a fixed order and the first failure is returned: I18N_ARTIFACT_JSON,
// I18N_ARTIFACT_VERSION, I18N_COMPILER_VERSION, the registry's own errors,
// I18N_FORMAT_REVISION, I18N_ARTIFACT_REVISION, then per requested locale the canonical
// check and per output I18N_ARTIFACT_MANIFEST (missing bundle), I18N_ARTIFACT_INTERFACE,
// I18N_ARTIFACT_MANIFEST (ownership); then per bundle I18N_ARTIFACT_LOCALE,
// I18N_PLURAL_DATA, I18N_ARTIFACT_SOURCE, I18N_ARTIFACT_CONFLICT; last the internal
// messages (I18N_ARTIFACT_MANIFEST). `number_format` is handed to every bundle's NUMBER.
I18nResult<LoadedArtifact> load_compiled_artifact(std::string_view text, NumberFormatHook number_format = {});

}  // namespace nuvra::i18n
