// The compile pipeline. Each numbered step is one function below, run in order by
// compile_catalogs; request-level errors carry no position.
#include "i18n/compiler/compile_driver.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <tuple>

#include "i18n/locale.h"
#include "i18n/compiler/link_units.h"
#include "i18n/compiler/param_typing.h"
#include "i18n/compiler/pattern_compiler.h"
#include "i18n/compiler/slot_placement.h"
#include "i18n/compiler/translation_checks.h"
#include "i18n/locale_internal.h"
#include "util/free_pages.h"
#include "util/utf8.h"

namespace nuvra::i18n {

namespace {

using LocaleSet = std::set<std::string, std::less<>>;

// A source-map operation as the pattern compiler recorded it, with the line it belongs to;
// its generated range is still relative to the compiled pattern. The texts are views, as
// there are many operations to few outputs and lines: `output` is one of the compile's
// operation texts, `internal_id` and `bundle_locale` view the stored line and its bundle's
// key, and from place_operations on the artifact and its key.
struct RecordedOperation {
  static constexpr size_t NO_LINE = SIZE_MAX;
  const std::string* output = nullptr;
  std::string_view internal_id;
  std::string_view bundle_locale;
  size_t line = NO_LINE;  // where its line starts in the artifact
  SourceMapOperation operation;
  uint32_t catalog = 0;
};

auto plain_error(std::string code, std::string message) {
  return nuvra::unexpected(make_i18n_error(std::move(code), std::move(message)));
}

// A compiled line "ID = pattern\n" ordered by its ID, the text before " = ": the line is its
// own key. An ID holds no " = ", so it compares with a line as that line's ID.
std::string_view line_id(std::string_view line) { return line.substr(0, line.find(" = ")); }
struct LineOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return line_id(a) < line_id(b); }
};

// Everything one compile builds up; released when the call returns.
struct CompileState {
  CompileRequest request;
  LocaleSet declared_locales;
  std::vector<CheckedCatalog> linked;
  std::vector<CheckedCatalog> catalogs;  // linked, then authored in processing order; moved into the graph
  CompileStats stats;
  FormatRegistrySpec formats;
  std::string formats_revision;
  CatalogGraph graph;
  std::vector<CompilerDiagnostic> warnings;
  std::vector<PublicOutput> outputs;
  TextMap<std::set<std::string, LineOrder>> bundle_lines;  // bundle locale to its lines, by ID
  Artifacts artifacts;
  Manifest manifest;
  // Recorded while outputs compile; in blocks, so that the list is never copied to grow
  // and never holds more than a block unused.
  std::deque<RecordedOperation> operations;
  std::set<std::string, std::less<>> operation_texts;  // what operations view that lives nowhere else
  // The patterns already compiled into their bundle: messages' by their position in the
  // definition index, terms' as (catalog, pattern). A message or term reached from many
  // outputs compiles to the same line with the same operations each time (an operation
  // repeated is dropped from the source maps, and its format check gives what the first
  // gave), so only its first compilation is done. A catalog serves only bundles of its
  // own locale, so the catalog tells the bundle.
  std::vector<bool> compiled_messages;
  std::set<std::pair<size_t, const fluent::Pattern*>> compiled_terms;
  std::vector<SourceMapEntry> source_maps;
};

// 1.
I18nResult<void> check_schema_version(const CompileRequest& request) {
  if (request.schema_version == COMPILE_REQUEST_SCHEMA_VERSION) return {};
  return plain_error("I18N_SCHEMA_VERSION", "expected schema_version " + std::to_string(COMPILE_REQUEST_SCHEMA_VERSION) +
                                                ", got " + std::to_string(request.schema_version));
}

// 2.
I18nResult<void> check_active_locales_present(const CompileRequest& request) {
  if (!request.active_locales.empty()) return {};
  return plain_error("I18N_NO_ACTIVE_LOCALES", "active_locales must not be empty");
}

// 3. A unit is used only once it has passed every check, so a failing unit leaves nothing
// of itself behind (the compile ends anyway).
I18nResult<void> load_link_units(CompileState& state) {
  for (const LinkUnitInput& input : state.request.link_units) {
    NUVRA_TRY(LinkedUnit unit, load_link_unit_input(input));
    std::move(unit.packages.begin(), unit.packages.end(), std::back_inserter(state.request.packages));
    std::move(unit.catalogs.begin(), unit.catalogs.end(), std::back_inserter(state.linked));
  }
  return {};
}

// 4.
I18nResult<void> check_active_locales(CompileState& state) {
  LocaleSet seen;
  for (const std::string& locale : state.request.active_locales) {
    NUVRA_TRY_VOID(check_compile_locale(locale, "active_locales"));
    if (!seen.insert(locale).second)
      return plain_error("I18N_ACTIVE_LOCALE_DUPLICATE", "active locale " + locale + " is declared more than once");
    state.declared_locales.insert(locale);
  }
  return {};
}

// check_compile_locale, except for a locale already declared: that one has passed it, and
// the outcome depends on the text alone, so many catalogs of one locale cost one check.
template <class Label>
I18nResult<void> check_undeclared_locale(const CompileState& state, const std::string& locale, Label label) {
  if (state.declared_locales.contains(locale)) return {};
  return check_compile_locale(locale, label());
}

// 5.
I18nResult<void> check_package_locales(CompileState& state) {
  for (const PackageSpec& package : state.request.packages) {
    NUVRA_TRY_VOID(check_undeclared_locale(state, package.source_locale,
                                           [&] { return "package " + package.name + " source_locale"; }));
    state.declared_locales.insert(package.source_locale);
  }
  return {};
}

// 6.
I18nResult<void> check_catalog_locales(CompileState& state) {
  for (const CatalogSpec& catalog : state.request.catalogs) {
    NUVRA_TRY_VOID(
        check_undeclared_locale(state, catalog.locale, [&] { return "catalog " + catalog.path + " locale"; }));
    state.declared_locales.insert(catalog.locale);
  }
  for (const CheckedCatalog& catalog : state.linked) {
    NUVRA_TRY_VOID(
        check_undeclared_locale(state, catalog.locale, [&] { return "catalog " + catalog.path + " locale"; }));
    state.declared_locales.insert(catalog.locale);
  }
  return {};
}

// 7. Cycles are the graph step's.
I18nResult<void> check_fallbacks(const CompileState& state) {
  auto undeclared = [](const std::string& locale) {
    return plain_error("I18N_FALLBACK_UNKNOWN_LOCALE", "fallback graph names undeclared locale " + locale);
  };
  for (const auto& [key, list] : state.request.fallbacks) {
    NUVRA_TRY_VOID(check_undeclared_locale(state, key, [] { return std::string("fallback locale"); }));
    if (!state.declared_locales.contains(key)) return undeclared(key);
    const std::string label = "fallbacks[" + key + "]";
    std::set<std::string_view, std::less<>> listed;
    for (const std::string& value : list) {
      NUVRA_TRY_VOID(check_undeclared_locale(state, value, [&] { return label; }));
      if (!state.declared_locales.contains(value)) return undeclared(value);
      if (!listed.insert(value).second)
        return plain_error("I18N_FALLBACK_DUPLICATE", "fallback " + value + " is repeated for " + key);
    }
  }
  return {};
}

// 8.
I18nResult<void> check_formats(CompileState& state) {
  NUVRA_TRY(CheckedFormatRegistry checked, check_format_registry(state.request.formats));
  state.formats = std::move(checked.registry);
  state.formats_revision = std::move(checked.formats_revision);
  return {};
}

// 9.
I18nResult<void> analyse_authored_catalogs(CompileState& state, CatalogCache& cache) {
  NUVRA_TRY(std::vector<CheckedCatalog> authored, run_catalog_cache_step(cache, state.request.catalogs, state.stats));
  state.catalogs = std::move(state.linked);
  state.catalogs.reserve(state.catalogs.size() + authored.size());
  std::move(authored.begin(), authored.end(), std::back_inserter(state.catalogs));
  return {};
}

// 10.
I18nResult<void> run_graph_checks(CompileState& state) {
  NUVRA_TRY(state.graph, check_catalog_graph(state.request, std::move(state.catalogs)));
  return {};
}

// 11.
I18nResult<void> apply_param_type_policy(CompileState& state) {
  NUVRA_TRY(state.warnings, check_param_types(state.graph));
  return {};
}

// 12.
void list_public_outputs(CompileState& state) { state.outputs = collect_public_outputs(state.graph); }

// 13. One output of one requested locale: its source interface and contract, the locale
// that serves it, the translation's interface and Slots, then every message and term of
// its locale graph compiled into bundle lines, and its manifest entry.
TextMap<std::string> contract_of(const Interface& interface) {
  TextMap<std::string> contract;
  for (const auto& [name, metadata] : interface) contract.emplace(name, metadata.type_name);
  return contract;
}

I18nResult<void> check_translation_interface(const CatalogGraph& graph, const PublicOutput& output,
                                             const TextMap<std::string>& contract, const LocaleGraph& locale_graph) {
  for (const auto& [reached, catalog] : locale_graph.outputs) {
    ReferenceStack stack;
    NUVRA_TRY(const Interface* interface, output_interface(graph, reached, stack));
    for (const auto& [name, metadata] : *interface) {
      auto expected = contract.find(name);
      if (expected == contract.end()) {
        return plain_error("I18N_TRANSLATION_REFERENCE_ARGUMENT_ADDED",
                           "translation graph for " + output_name(output) + " introduces $" + name +
                               " through public reference " + output_name(reached));
      }
      if (expected->second != metadata.type_name) {
        return plain_error("I18N_TRANSLATION_REFERENCE_TYPE_CONFLICT",
                           "translation graph for " + output_name(output) + " needs $" + name + " as " +
                               metadata.type_name + ", but its source interface declares " + expected->second);
      }
    }
  }
  return {};
}

// Stores one compiled line under its ID (an identical line is kept once) and records its
// operations.
I18nResult<void> store_line(CompileState& state, const std::string& locale, const std::string& id,
                            CompiledFragment fragment, std::string output, size_t catalog,
                            const std::string& collision_message) {
  // Sized exactly: the lines are held until the artifacts are assembled.
  std::string line;
  line.reserve(id.size() + 3 + fragment.text.size() + 1);
  line.append(id).append(" = ").append(fragment.text).push_back('\n');
  auto& [bundle_locale, lines] = *state.bundle_lines.try_emplace(locale).first;
  auto stored = lines.find(std::string_view(id));
  if (stored == lines.end()) {
    stored = lines.insert(std::move(line)).first;
  } else if (*stored != line) {
    return plain_error("I18N_INTERNAL_ID_COLLISION", collision_message);
  }
  if (fragment.operations.empty()) return {};
  const std::string* interned_output = &*state.operation_texts.insert(std::move(output)).first;
  const std::string_view stored_id = std::string_view(*stored).substr(0, id.size());
  for (SourceMapOperation& operation : fragment.operations) {
    state.operations.push_back({interned_output, stored_id, bundle_locale, RecordedOperation::NO_LINE,
                                std::move(operation), static_cast<uint32_t>(catalog)});
  }
  return {};
}

I18nResult<void> compile_locale_graph(CompileState& state, const PublicOutput& output, const LocaleGraph& locale_graph) {
  const std::vector<CheckedCatalog>& catalogs = state.graph.catalogs;
  const Definition* const indexed = state.graph.definitions.by_locale.data();
  for (const auto& [reached, k] : locale_graph.outputs) {
    const Definition* definition = output_definition_in(state.graph, reached, k);
    if (!definition)
      return plain_error("I18N_INTERNAL_GRAPH", "linked graph omitted public reference " + output_name(reached));
    if (state.compiled_messages[definition - indexed]) continue;
    state.compiled_messages[definition - indexed] = true;
    ReferenceStack stack;
    NUVRA_TRY(const Interface* interface, output_interface(state.graph, reached, stack));
    const TextMap<std::string> contract = contract_of(*interface);
    NUVRA_TRY(
        CompiledFragment fragment,
        compile_message_outputs(*definition->pattern, PatternContext{reached, k, locale_graph, catalogs, contract}));
    const std::string id = internal_message_id(locale_graph.locale, reached, catalogs[k]);
    NUVRA_TRY_VOID(store_line(state, locale_graph.locale, id, std::move(fragment), output_name(reached), k,
                              "internal ID " + id + " identifies different messages"));
  }
  // Terms hold no variables (refused earlier), so they compile against an empty contract.
  const TextMap<std::string> no_contract;
  for (const auto& [k, term] : locale_graph.terms) {
    const ParsedCatalog& parsed = *catalogs[k].parsed;
    auto entry = parsed.terms.find(term);
    if (entry == parsed.terms.end()) return plain_error("I18N_INTERNAL_GRAPH", "linked graph omitted private term -" + term);
    if (!state.compiled_terms.emplace(k, &entry->second->value).second) continue;
    // A term's errors and operations belong to the output whose graph needs it.
    NUVRA_TRY(CompiledFragment fragment, compile_message_outputs(entry->second->value,
                                                                 PatternContext{output, k, locale_graph, catalogs, no_contract}));
    const std::string id = internal_term_id(locale_graph.locale, term, catalogs[k]);
    NUVRA_TRY_VOID(store_line(state, locale_graph.locale, id, std::move(fragment), output_name(output), k,
                              "internal term ID " + id + " identifies different terms"));
  }
  return {};
}

I18nResult<ManifestEntry> manifest_entry(CompileState& state, const PublicOutput& output,
                                         const LocaleGraph& locale_graph, Interface interface,
                                         TextMap<std::string> contract) {
  NUVRA_TRY(const Definition* source, select_owner_source(state.graph, output));
  const CheckedCatalog& definition = state.graph.catalogs[source->catalog];
  const CheckedCatalog& selected = state.graph.catalogs[locale_graph.outputs.at(output)];
  const std::string& owner = state.graph.owners.at(output.message_id);
  const ByteRange range = source->identifier;
  const LineColumn position = catalog_position(definition, range.start);
  ManifestEntry entry;
  entry.owner = owner;
  entry.owner_source_locale = state.graph.packages.at(owner).source_locale;
  entry.definition_path = definition.path;
  entry.definition_start = range.start;
  entry.definition_end = range.end;
  entry.definition_line = position.line;
  entry.definition_column = position.column;
  entry.bundle_locale = locale_graph.locale;
  entry.internal_id = internal_message_id(locale_graph.locale, output, selected);
  entry.contract = std::move(contract);
  entry.interface = std::move(interface);
  entry.selected_layer = selected.layer;
  entry.selected_path = selected.path;
  return entry;
}

I18nResult<void> compile_public_output(CompileState& state, const std::string& locale, const PublicOutput& output,
                                       TextMap<ManifestEntry>& entries) {
  ReferenceStack stack;
  NUVRA_TRY(Interface interface, build_output_interface(state.graph, output, stack));
  TextMap<std::string> contract = contract_of(interface);
  NUVRA_TRY(LocaleGraph locale_graph, select_locale_graph(state.graph, locale, output));
  NUVRA_TRY_VOID(check_translation_interface(state.graph, output, contract, locale_graph));
  NUVRA_TRY_VOID(check_output_slots(state.graph, output, locale_graph, contract));
  NUVRA_TRY_VOID(compile_locale_graph(state, output, locale_graph));
  NUVRA_TRY(ManifestEntry entry, manifest_entry(state, output, locale_graph, std::move(interface), std::move(contract)));
  entries.insert_or_assign(output_name(output), std::move(entry));
  return {};
}

I18nResult<void> compile_locales_and_outputs(CompileState& state) {
  std::vector<std::string> locales = state.request.active_locales;
  std::sort(locales.begin(), locales.end());
  state.compiled_messages.resize(state.graph.definitions.by_locale.size());
  for (const std::string& locale : locales) {
    TextMap<ManifestEntry> outputs;
    for (const PublicOutput& output : state.outputs) {
      NUVRA_TRY_VOID(compile_public_output(state, locale, output, outputs));
      ++state.stats.linked_outputs;
    }
    state.manifest.insert_or_assign(locale, std::move(outputs));
  }
  return {};
}

// What only the outputs' compile looks up goes as soon as it is done, before the artifacts
// and source maps are built beside the manifest.
void release_output_lookups(CompileState& state) {
  state.graph.definitions = {};
  release_storage(state.graph.output_interfaces);
  release_storage(state.graph.term_interfaces);
  release_storage(state.graph.message_facts);
  release_storage(state.compiled_messages);
  release_storage(state.compiled_terms);
  release_storage(state.outputs);
  release_free_pages();
}

// 14.
void assemble_artifacts(CompileState& state) {
  for (const auto& [locale, lines] : state.bundle_lines) {
    size_t size = 0;
    for (const std::string& line : lines) size += line.size();
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) text += line;
    state.artifacts.emplace(locale, std::move(text));
  }
}

// 15. Operations shared by requested locales with one bundle are recorded once per
// locale and kept once.
struct SourceMapTexts {
  std::map<std::string, TextPositions, std::less<>> bundles;

  const TextPositions& bundle(std::string_view locale, std::string_view text) {
    auto found = bundles.find(locale);
    if (found == bundles.end()) found = bundles.emplace(locale, catalog_text_positions(text)).first;
    return found->second;
  }
};

// Each operation's line found in its artifact, and its views moved there, so that the lines
// can go: a line starts with its ID and " =", and no other line of the text starts that way.
void place_operations(CompileState& state) {
  // Where each line starts, by bundle locale and internal ID, in that order (the order of
  // the lines); the views point into the lines.
  struct LineOffset {
    std::string_view locale;
    std::string_view id;
    size_t offset = 0;
  };
  std::vector<LineOffset> offsets;
  size_t count = 0;
  for (const auto& [locale, lines] : state.bundle_lines) count += lines.size();
  offsets.reserve(count);
  for (const auto& [locale, lines] : state.bundle_lines) {
    size_t offset = 0;
    for (const std::string& line : lines) {
      offsets.push_back({locale, line_id(line), offset});
      offset += line.size();
    }
  }
  for (RecordedOperation& recorded : state.operations) {
    const auto key = std::pair(recorded.bundle_locale, recorded.internal_id);
    auto found = std::lower_bound(offsets.begin(), offsets.end(), key, [](const LineOffset& a, const auto& wanted) {
      return std::pair(a.locale, a.id) < wanted;
    });
    const auto& [artifact_locale, artifact] = *state.artifacts.find(recorded.bundle_locale);
    recorded.bundle_locale = artifact_locale;
    if (found == offsets.end() || found->locale != key.first || found->id != key.second) {
      recorded.internal_id = *state.operation_texts.emplace(recorded.internal_id).first;
      continue;
    }
    recorded.line = found->offset;
    recorded.internal_id = std::string_view(artifact).substr(found->offset, recorded.internal_id.size());
  }
  release_storage(state.bundle_lines);
}

I18nResult<SourceMapEntry> source_map_entry(CompileState& state, SourceMapTexts& texts,
                                             const RecordedOperation& recorded) {
  const std::string& bundle = state.artifacts.find(recorded.bundle_locale)->second;
  if (recorded.line == RecordedOperation::NO_LINE) {
    return plain_error("I18N_INTERNAL_SOURCE_MAP",
                       "generated entry " + std::string(recorded.internal_id) + " is missing");
  }
  const SourceMapOperation& operation = recorded.operation;
  const uint64_t base = recorded.line + recorded.internal_id.size() + 3;
  const uint64_t start = base + operation.generated_start;
  const uint64_t end = base + operation.generated_end;
  if (end < start || end > bundle.size() || !utf8::is_boundary(bundle, static_cast<uint32_t>(start)) ||
      !utf8::is_boundary(bundle, static_cast<uint32_t>(end))) {
    return plain_error("I18N_INTERNAL_SOURCE_MAP",
                       "generated operation range " + std::to_string(start) + ".." + std::to_string(end) + " is invalid");
  }
  const CheckedCatalog& catalog = state.graph.catalogs[recorded.catalog];
  const LineColumn authored = catalog_position(catalog, operation.authored_start);
  const LineColumn generated =
      text_position(texts.bundle(recorded.bundle_locale, bundle), bundle, static_cast<uint32_t>(start));
  SourceMapEntry entry;
  entry.output = *recorded.output;
  entry.internal_id = std::string(recorded.internal_id);
  entry.authored_path = catalog.path;
  entry.authored_start = operation.authored_start;
  entry.authored_end = operation.authored_end;
  entry.authored_line = authored.line;
  entry.authored_column = authored.column;
  entry.generated_locale = std::string(recorded.bundle_locale);
  entry.generated_start = static_cast<uint32_t>(start);
  entry.generated_end = static_cast<uint32_t>(end);
  entry.generated_line = generated.line;
  entry.generated_column = generated.column;
  entry.kind = std::string(operation.kind);
  entry.detail = operation.detail;
  return entry;
}

I18nResult<void> build_source_maps(CompileState& state) {
  place_operations(state);
  release_free_pages();  // the lines' pages, before the source maps take theirs
  auto key = [&](size_t i) {
    const RecordedOperation& recorded = state.operations[i];
    const SourceMapOperation& operation = recorded.operation;
    return std::tuple(recorded.internal_id, std::string_view(state.graph.catalogs[recorded.catalog].path),
                      recorded.bundle_locale, operation.kind, operation.authored_start, operation.authored_end,
                      operation.generated_start, operation.generated_end);
  };
  // First occurrences are found before any entry is made, so that the list is allocated
  // once at its final size (growing it would hold two copies at the compile's peak), and
  // by sorting indices, which takes less than a set of keys.
  std::vector<uint32_t> order(state.operations.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
  std::vector<bool> first(state.operations.size());
  size_t count = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    first[order[k]] = k == 0 || key(order[k - 1]) < key(order[k]);
    count += first[order[k]];
  }
  release_storage(order);
  state.source_maps.reserve(count);
  SourceMapTexts texts;
  for (size_t i = 0; i < state.operations.size(); ++i) {
    // Taken out of the list, so that its detail goes with this step rather than with the list.
    const RecordedOperation recorded = std::move(state.operations[i]);
    const SourceMapOperation& operation = recorded.operation;
    SourceMapEntry format_probe;
    format_probe.kind = std::string(operation.kind);
    format_probe.detail = operation.detail;
    NUVRA_TRY_VOID(check_operation_format(format_probe, state.formats));
    if (!first[i]) continue;
    NUVRA_TRY(SourceMapEntry entry, source_map_entry(state, texts, recorded));
    state.source_maps.push_back(std::move(entry));
  }
  release_storage(state.operations);
  // Sorted through their positions and then moved into place one cycle at a time, since
  // sorting the entries themselves stably would take a buffer of half of them at the
  // compile's peak.
  std::vector<SourceMapEntry>& maps = state.source_maps;
  std::vector<uint32_t> sorted(maps.size());
  for (size_t i = 0; i < sorted.size(); ++i) sorted[i] = static_cast<uint32_t>(i);
  std::stable_sort(sorted.begin(), sorted.end(), [&](uint32_t x, uint32_t y) {
    const SourceMapEntry& a = maps[x];
    const SourceMapEntry& b = maps[y];
    return std::tie(a.generated_locale, a.internal_id, a.authored_path, a.authored_start, a.generated_start) <
           std::tie(b.generated_locale, b.internal_id, b.authored_path, b.authored_start, b.generated_start);
  });
  for (size_t start = 0; start < sorted.size(); ++start) {
    if (sorted[start] == start) continue;
    // Position `at` takes the entry sorted[at]; follow the cycle back to `start`.
    SourceMapEntry first = std::move(maps[start]);
    size_t at = start;
    while (sorted[at] != start) {
      maps[at] = std::move(maps[sorted[at]]);
      size_t next = sorted[at];
      sorted[at] = static_cast<uint32_t>(at);
      at = next;
    }
    maps[at] = std::move(first);
    sorted[at] = static_cast<uint32_t>(at);
  }
  return {};
}

// 16.
I18nResult<std::string> compute_revision(const CompileState& state) {
  auto revision = revision_payload_digest(COMPILER_VERSION, state.artifacts, state.manifest, state.source_maps,
                                          state.warnings, state.formats, state.formats_revision);
  if (!revision) return nuvra::unexpected(make_i18n_error("I18N_INTERNAL_JSON", revision.error().display()));
  return std::move(revision).value();
}

}  // namespace

I18nResult<void> check_operation_format(const SourceMapEntry& operation, const FormatRegistrySpec& formats) {
  if (operation.kind == "datetime") {
    return plain_error("I18N_FORMAT_UNRATIFIED",
                       "DATETIME in Fluent messages is not available until time-zone conversion and browser parity "
                       "are checked");
  }
  if (operation.kind != "number") return {};
  if (!operation.detail) return plain_error("I18N_FORMAT_PROFILE", "number operation omitted its profile");
  if (formats.number.contains(*operation.detail)) return {};
  return plain_error("I18N_FORMAT_PROFILE_UNKNOWN", "unknown number format profile " + quote_text(*operation.detail));
}

std::vector<std::string> candidate_locales(const CatalogGraph& graph, const std::string& locale,
                                           const std::string& owner_source_locale) {
  std::vector<std::string> candidates{locale};
  fallback_chain(graph.fallbacks, locale, candidates);
  if (std::find(candidates.begin(), candidates.end(), owner_source_locale) == candidates.end())
    candidates.push_back(owner_source_locale);
  return candidates;
}

I18nResult<LocaleGraph> select_locale_graph(const CatalogGraph& graph, const std::string& locale,
                                            const PublicOutput& output) {
  auto owner = graph.owners.find(output.message_id);
  if (owner == graph.owners.end())
    return plain_error("I18N_UNKNOWN_PUBLIC_MESSAGE", "unknown message " + output.message_id);
  const std::string& source_locale = graph.packages.at(owner->second).source_locale;
  std::optional<I18nError> incomplete;
  for (const std::string& candidate : candidate_locales(graph, locale, source_locale)) {
    LocaleGraph locale_graph{candidate, {}, {}};
    std::vector<ReferenceEntry> stack;
    auto checked = check_translation_output(graph, candidate, output, locale_graph, stack);
    if (checked) return locale_graph;
    if (checked.error().code != "I18N_CANDIDATE_INCOMPLETE") return nuvra::unexpected(std::move(checked).error());
    incomplete = std::move(checked).error();
  }
  return nuvra::unexpected(std::move(*incomplete));
}

I18nResult<CompileResult> compile_catalogs(CatalogCache& cache, CompileRequest request) {
  CompileState state;
  state.request = std::move(request);
  NUVRA_TRY_VOID(check_schema_version(state.request));
  NUVRA_TRY_VOID(check_active_locales_present(state.request));
  NUVRA_TRY_VOID(load_link_units(state));
  NUVRA_TRY_VOID(check_active_locales(state));
  NUVRA_TRY_VOID(check_package_locales(state));
  NUVRA_TRY_VOID(check_catalog_locales(state));
  NUVRA_TRY_VOID(check_fallbacks(state));
  NUVRA_TRY_VOID(check_formats(state));
  NUVRA_TRY_VOID(analyse_authored_catalogs(state, cache));
  NUVRA_TRY_VOID(run_graph_checks(state));
  NUVRA_TRY_VOID(apply_param_type_policy(state));
  list_public_outputs(state);
  NUVRA_TRY_VOID(compile_locales_and_outputs(state));
  release_output_lookups(state);
  assemble_artifacts(state);
  NUVRA_TRY_VOID(build_source_maps(state));
  NUVRA_TRY(std::string revision, compute_revision(state));

  CompileResult result;
  result.revision = std::move(revision);
  result.artifacts = std::move(state.artifacts);
  result.manifest = std::move(state.manifest);
  result.source_maps = std::move(state.source_maps);
  result.stats = state.stats;
  result.formats = std::move(state.formats);
  result.formats_revision = std::move(state.formats_revision);
  result.diagnostics = std::move(state.warnings);
  return result;
}

}  // namespace nuvra::i18n
