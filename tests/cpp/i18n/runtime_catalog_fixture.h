// Hand-written compile results for the loader and resolution tests: a small catalog whose
// digests are recomputed after each change, so a test alters exactly what it means to.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "i18n/formats/artifact_loader.h"
#include "i18n/formats/compile_result.h"
#include "i18n/formats/format_registry.h"
#include "i18n_error_printer.h"

namespace nuvra::i18n::testing {

// One output entry served from `bundle_locale` by the message `internal_id`, with the
// parameters `params` (name, type name).
inline ManifestEntry output_entry(std::string bundle_locale, std::string internal_id,
                                  std::initializer_list<std::pair<const char*, const char*>> params = {}) {
  ManifestEntry e;
  e.owner = "app";
  e.owner_source_locale = "en-US";
  e.definition_path = "app/en-US.ftl";
  e.definition_start = 0;
  e.definition_end = 8;
  e.definition_line = 1;
  e.definition_column = 1;
  e.bundle_locale = std::move(bundle_locale);
  e.internal_id = std::move(internal_id);
  for (const auto& [name, type_name] : params) {
    e.contract[name] = type_name;
    e.interface[name] = ParameterMetadata{type_name, true, {}};
  }
  e.selected_layer = "base";
  e.selected_path = "app/" + e.bundle_locale + ".ftl";
  return e;
}

// Digests recomputed from the values: formats_revision, then revision.
inline void sign(CompileResult& result) {
  auto checked = check_format_registry(result.formats);
  ASSERT_TRUE(checked.ok());
  result.formats_revision = checked.value().formats_revision;
  auto revision = compile_result_revision(result);
  ASSERT_TRUE(revision.ok());
  result.revision = revision.value();
}

inline std::string written(const CompileResult& result) {
  auto text = write_compile_result_json(result);
  EXPECT_TRUE(text.ok());
  return text ? std::move(text).value() : std::string();
}

inline std::string signed_text(CompileResult result) {
  sign(result);
  return written(result);
}

inline LoadedArtifact load_ok(const std::string& text) {
  auto loaded = load_compiled_artifact(text);
  EXPECT_TRUE(loaded.ok()) << (loaded ? std::string() : i18n_error_diagnostic_json(loaded.error()));
  return loaded ? std::move(loaded).value() : LoadedArtifact{};
}

}  // namespace nuvra::i18n::testing
