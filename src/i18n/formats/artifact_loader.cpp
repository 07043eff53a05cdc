// Loading a read or compiled result: the two digests, the manifest checks, the tables, the
// bundles and the internal messages, in that order; and writing a loaded result again.
#include "i18n/formats/artifact_loader.h"

#include "i18n/locale.h"
#include "i18n/locale_internal.h"
#include "util/free_pages.h"

namespace nuvra::i18n {

namespace {

// Every refusal in this file goes through here, pairing an error code such as
// I18N_ARTIFACT_MANIFEST with its message.
I18nError fail(const char* code, std::string message) { return make_i18n_error(code, std::move(message)); }

// An empty string passes, so an empty subtag is refused by the length checks that go with each
// call, never by the class test.
bool all_of_class(std::string_view s, bool (*pred)(char)) {
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

// The bundle's language identifier grammar: language (2-3 or 5-8 letters), then an optional
// script (4 letters), region (2 letters or 3 digits) and variants (5-8 alphanumerics, or a
// digit and 3 alphanumerics). Returns the refusal text, empty on success.
std::string check_fluent_language_id(std::string_view text) {
  // Splits `text` at each '-', one subtag per call; `pos` marks the start of the next subtag.
  size_t pos = 0;
  auto next = [&]() {
    size_t cut = text.find('-', pos);
    std::string_view part = text.substr(pos, cut == std::string_view::npos ? std::string_view::npos : cut - pos);
    // At the last subtag `pos` becomes text.size() + 1, which ends the loop below. A trailing
    // hyphen leaves `pos` at text.size(), so one more, empty, subtag is read: "en-" is refused as
    // "Invalid subtag".
    pos = cut == std::string_view::npos ? text.size() + 1 : cut + 1;
    return part;
  };
  std::string_view language = next();
  // "en" and "ast" pass, while "engl" (4 letters) and "e" are refused.
  if (!((language.size() >= 2 && language.size() <= 3) || (language.size() >= 5 && language.size() <= 8)) ||
      !all_of_class(language, is_alpha))
    return "Parser error: The given language subtag is invalid";
  int stage = 0;  // 0: script next, 1: region next, 2: variants
  while (pos <= text.size()) {
    std::string_view part = next();
    // A script is taken only right after the language. "sr-Latn-RS" reads Latn as the script
    // (stage 1) and RS as the region (stage 2).
    if (stage == 0 && part.size() == 4 && all_of_class(part, is_alpha)) {
      stage = 1;
      continue;
    }
    // A region is accepted with or without a script before it, so "en-US" goes straight to stage
    // 2.
    if (stage <= 1 && ((part.size() == 2 && all_of_class(part, is_alpha)) ||
                       (part.size() == 3 && all_of_class(part, is_digit)))) {
      stage = 2;
      continue;
    }
    // Anything after the region, or in place of a script or region, must be a variant. Once stage
    // 2 is reached, a later region is no longer recognised: "de-1996-CH" takes 1996 as a variant,
    // then refuses CH.
    stage = 2;
    bool variant = all_of_class(part, is_alnum) &&
                   ((part.size() >= 5 && part.size() <= 8) || (part.size() == 4 && is_digit(part[0])));
    if (!variant) return "Parser error: Invalid subtag";
  }
  return {};
}

// The parse errors as "[first, second]"; an empty list gives "[]".
std::string describe_parse_errors(const std::vector<fluent::ParseError>& errors) {
  std::string out = "[";
  for (size_t i = 0; i < errors.size(); ++i) {
    if (i) out += ", ";
    out += fluent::describe(errors[i]);
  }
  out += "]";
  return out;
}

// For each locale, in this order: a canonical locale name, then per output the selected bundle's
// presence, a matching interface, and complete ownership fields. The first failure ends the check.
I18nResult<void> check_manifest(const Manifest& manifest, const Artifacts& artifacts) {
  for (const auto& [locale, outputs] : manifest) {
    NUVRA_TRY_VOID(check_canonical_locale(locale, "artifact manifest locale"));
    for (const auto& [output, entry] : outputs) {
      if (!artifacts.contains(entry.bundle_locale))
        return unexpected(fail("I18N_ARTIFACT_MANIFEST", "manifest output " + quote_text(output) +
                                                             " selects missing bundle " +
                                                             quote_text(entry.bundle_locale)));
      // The contract and the interface must list the same names with the same types in the same
      // order. The size test comes first, so the paired walk never runs `i` past the interface's
      // end.
      bool same = entry.contract.size() == entry.interface.size();
      auto i = entry.interface.begin();
      for (auto c = entry.contract.begin(); same && c != entry.contract.end(); ++c, ++i)
        same = c->first == i->first && c->second == i->second.type_name;
      if (!same)
        return unexpected(fail("I18N_ARTIFACT_INTERFACE",
                               "manifest output " + quote_text(output) + " has conflicting contract metadata"));
      // A definition range with start equal to end counts as empty and is refused, along with any
      // blank ownership or selection text.
      if (entry.owner.empty() || entry.owner_source_locale.empty() || entry.definition_path.empty() ||
          entry.definition_start >= entry.definition_end || entry.internal_id.empty() ||
          entry.selected_layer.empty() || entry.selected_path.empty())
        return unexpected(fail("I18N_ARTIFACT_MANIFEST",
                               "manifest output " + quote_text(output) + " has incomplete ownership metadata"));
    }
  }
  return {};
}

I18nResult<fluent::Bundle> build_bundle(std::string_view bundle_locale, std::string_view text,
                                        const FormatRegistrySpec& formats, NumberFormatHook number_format) {
  Result<Locale, LocaleParseError> parsed = parse_locale(bundle_locale);
  if (!parsed)
    return unexpected(fail("I18N_ARTIFACT_LOCALE", "invalid artifact locale " + quote_text(bundle_locale) + ": " +
                                                       std::string(locale_parse_error_text(parsed.error()))));
  std::string language_id;
  // The id is built from the parsed locale and then held to the bundle's grammar. So a locale that
  // parse_locale accepts is still refused here when its language id falls outside that grammar.
  append_language_id(language_id, parsed.value().id);
  std::string refusal = check_fluent_language_id(language_id);
  if (!refusal.empty())
    return unexpected(
        fail("I18N_ARTIFACT_LOCALE", "invalid Fluent locale " + quote_text(bundle_locale) + ": " + refusal));

  // With isolation off, the bundle adds no directional isolation marks around placeables.
  fluent::Bundle bundle(language_id, fluent::BundleOptions{.use_isolating = false});
  NUVRA_TRY_VOID(build_runtime_bundle(bundle, parsed.value(), formats, number_format));

  // The resource views the loaded artifact's one copy of the text.
  fluent::OwnedResource resource = fluent::parse_borrowed(text);
  if (!resource.resource.errors.empty())
    return unexpected(
        fail("I18N_ARTIFACT_SOURCE", "invalid linked artifact: " + describe_parse_errors(resource.resource.errors)));
  // Kept as long as the catalog; the list grew by doubling.
  resource.resource.entries.shrink_to_fit();
  // Functions share one table of identifiers with messages: a message may not take a
  // function's name.
  std::vector<fluent::FormatError> conflicts;
  // Name clashes with functions are gathered before the resource is added. They are reported
  // together with add_resource's own refusals, and on any conflict the bundle is dropped.
  for (const fluent::Entry& entry : resource.resource.entries)
    if (entry.kind == fluent::EntryKind::Message && bundle.find_function(entry.id.name.text))
      conflicts.push_back({fluent::FormatErrorKind::DuplicateMessage, std::string(entry.id.name.text)});
  std::vector<fluent::FormatError> refused = bundle.add_resource(std::move(resource));
  conflicts.insert(conflicts.end(), refused.begin(), refused.end());
  if (!conflicts.empty())
    return unexpected(fail("I18N_ARTIFACT_CONFLICT", "artifact resource conflict: " + fluent::describe_all(conflicts)));
  return bundle;
}

// The number of bytes write_compile_result_json would write for `result`, given the
// number its revision payload takes. The two share every member but the result's own
// schema_version, revision and stats, so they differ by as much as they do when the long
// members are empty.
uint64_t written_result_size(const CompileResult& result, uint64_t payload_bytes) {
  // The long members are written empty, and the revision payload is written with the same empty
  // content and the same formats. The difference between the two is then only what the result adds
  // around its payload.
  const Manifest no_manifest;
  const std::vector<SourceMapEntry> no_source_maps;
  const std::vector<CompilerDiagnostic> no_diagnostics;
  json::Result<std::string> whole = write_compile_result_json(
      ResultParts{result.schema_version, result.compiler_version, result.revision,
                  [](json::Writer& w) {
                    json::begin_object(w);
                    json::end_object(w);
                  },
                  [&](json::Writer& w, bool& f) { return write_result_manifest(w, f, no_manifest); },
                  [&](json::Writer& w, bool& f) { return write_result_source_maps(w, f, no_source_maps); },
                  result.stats, result.formats, result.formats_revision,
                  [&](json::Writer& w, bool& f) { return write_result_diagnostics(w, f, no_diagnostics); }});
  json::Result<std::string> payload =
      write_revision_payload(result.compiler_version, {}, {}, {}, {}, result.formats, result.formats_revision);
  // If either sample fails, the size falls back to the payload alone.
  if (!whole || !payload) return payload_bytes;  // the failure shows again where it belongs
  // For example, a payload of 5000 bytes, a whole sample of 900 and a payload sample of 700 give
  // 5000 + 900 - 700 = 5200.
  return payload_bytes + whole->size() - payload->size();
}

// Every step of `load_compiled_artifact` after reading, over a result that was read or
// compiled; `whole_text_limit` adds the check that its written text stays below 4 GiB.
I18nResult<LoadedArtifact> load_result(CompileResult result, NumberFormatHook number_format, bool whole_text_limit) {
  // The digest is taken first because its byte count feeds the size check. That check runs before
  // the version checks and only when the digest succeeded; a failed digest is reported further
  // down.
  uint64_t payload_bytes = 0;
  json::Result<std::string> revision =
      revision_payload_digest(result.compiler_version, result.artifacts, result.manifest, result.source_maps,
                              result.diagnostics, result.formats, result.formats_revision, &payload_bytes);
  if (whole_text_limit && revision) {
    json::Status size = json::output_size_status(written_result_size(result, payload_bytes));
    if (!size) return unexpected(internal_json_error(size.error()));
  }

  // Both versions must match the runtime exactly; there is no range of compatible versions.
  if (result.schema_version != COMPILE_RESULT_SCHEMA_VERSION)
    return unexpected(fail("I18N_ARTIFACT_VERSION", "expected compiled schema " +
                                                        std::to_string(COMPILE_RESULT_SCHEMA_VERSION) + ", got " +
                                                        std::to_string(result.schema_version)));
  if (result.compiler_version != COMPILER_VERSION)
    return unexpected(fail("I18N_COMPILER_VERSION", "artifact compiler version " +
                                                        quote_text(result.compiler_version) +
                                                        " does not match runtime version " + quote_text(COMPILER_VERSION)));

  // Registry errors are reported before any digest failure, so a bad registry is named as such
  // rather than as a revision mismatch.
  NUVRA_TRY(CheckedFormatRegistry checked, check_format_registry(result.formats));
  if (checked.formats_revision != result.formats_revision)
    return unexpected(fail("I18N_FORMAT_REVISION", "compiled format registry revision does not match its contents"));

  // The digest was taken over the stored registry and formats_revision, which the check
  // above found equal to the checked ones.
  if (!revision) return unexpected(internal_json_error(revision.error()));
  if (revision.value() != result.revision)
    return unexpected(fail("I18N_ARTIFACT_REVISION", "compiled artifact revision does not match its semantic contents"));

  NUVRA_TRY_VOID(check_manifest(result.manifest, result.artifacts));

  LoadedArtifact loaded;
  // The tables take over the result's texts; every later step reads `loaded`, not `result`.
  CatalogTables tables = build_catalog_tables(result);
  loaded.texts = std::move(tables.texts);
  loaded.revision = std::move(result.revision);
  // The windows are read from the joined bundle text, which the step above has just placed in
  // `loaded.texts`.
  add_marker_windows(loaded.texts->joined_bundle_text(), loaded.bundle_marker_windows);
  loaded.formats_revision = std::move(checked.formats_revision);
  loaded.formats = std::move(checked.registry);
  loaded.manifest = std::move(tables.manifest);
  loaded.artifacts = std::move(tables.artifacts);
  loaded.source_maps = std::move(tables.source_maps);
  loaded.diagnostics = std::move(tables.diagnostics);
  loaded.stats = result.stats;
  // Emptying the result frees its remaining members now, so release_free_pages below can hand
  // their pages back.
  result = CompileResult{};  // everything kept is in the tables now
  // The result's and the table builder's pages go back before the bundles are parsed.
  release_free_pages();

  // One bundle per artifact, keyed by its locale; the first bundle that fails ends the load.
  for (const auto& [bundle_locale, bundle_text] : loaded.artifacts) {
    NUVRA_TRY(fluent::Bundle bundle, build_bundle(bundle_locale, bundle_text, loaded.formats, number_format));
    loaded.runtime_bundles.emplace(bundle_locale, std::move(bundle));
  }

  const ManifestTable& manifest = loaded.manifest;
  // The messages are stored in the order of the manifest's locales and then their outputs, one per
  // output.
  loaded.output_messages.reserve(manifest.output_count());
  for (const ManifestTable::Locale& locale : manifest.locales())
    for (const ManifestTable::Output& output : manifest.outputs(locale)) {
      std::string_view internal_id = manifest.text(output.internal_id);
      // The find is not checked against end. check_manifest found each selected bundle among the
      // artifacts, and the loop above built a bundle for every loaded artifact.
      const fluent::Entry* message =
          loaded.runtime_bundles.find(manifest.text(output.bundle_locale))->second.find_message(internal_id);
      // A message that has only attributes and no value of its own is refused, just like an absent
      // one.
      if (!message || !message->has_value)
        return unexpected(fail("I18N_ARTIFACT_MANIFEST", "manifest output " + quote_text(manifest.text(output.key)) +
                                                             " for " + quote_text(manifest.text(locale.name)) +
                                                             " selects missing internal message " +
                                                             quote_text(internal_id)));
      loaded.output_messages.push_back(message);
    }
  return loaded;
}

}  // namespace

// JSON text is parsed first, and a parse failure is reported as I18N_ARTIFACT_JSON. This path
// skips the written-size check.
I18nResult<LoadedArtifact> load_compiled_artifact(std::string_view text, NumberFormatHook number_format) {
  json::Result<CompileResult> read = parse_compile_result(text);
  if (!read) return unexpected(fail("I18N_ARTIFACT_JSON", "invalid compiled artifact: " + read.error().display()));
  return load_result(std::move(read).value(), number_format, false);
}

// The only path that asks for the written-size check, for a result handed over in memory.
I18nResult<LoadedArtifact> load_compile_result(CompileResult result, NumberFormatHook number_format) {
  return load_result(std::move(result), number_format, true);
}

json::Result<std::string> write_loaded_result_json(const LoadedArtifact& a) {
  // Turns a writer of one value into a result member: it writes the key, then the value, and
  // returns the writer's status.
  auto member = [](std::string_view key, auto write) {
    return [key, write](json::Writer& w, bool& is_first) {
      json::write_key(w, is_first, key);
      write(w);
      return json::writer_status(w);
    };
  };
  auto manifest = member("manifest", [&](json::Writer& w) { write_manifest_json(w, a.manifest); });
  auto source_maps = member("source_maps", [&](json::Writer& w) { write_source_maps_json(w, a.source_maps); });
  auto diagnostics = member("diagnostics", [&](json::Writer& w) { write_diagnostics_json(w, a.diagnostics); });
  // The runtime's own schema and compiler versions are written. Loading refused any artifact whose
  // versions differed, so these are equal to the ones that were read.
  return write_compile_result_json(ResultParts{COMPILE_RESULT_SCHEMA_VERSION, COMPILER_VERSION, a.revision,
                                               [&](json::Writer& w) { write_artifacts_json(w, a.artifacts); },
                                               manifest, source_maps, a.stats, a.formats, a.formats_revision,
                                               diagnostics});
}

}  // namespace nuvra::i18n
