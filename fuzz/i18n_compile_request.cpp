// Fuzz target for the catalog compiler: the input is read as a compile request and
// compiled twice on one cache, and also analysed as one Fluent catalog source. No input
// may crash; every failure is a catalog error with an I18N_ code whose position, when it
// has one, is complete and ordered; an unchanged second compile reuses every catalog and
// gives the same revision; a result writes, reads back equal and keeps its revision, and
// every bundle text parses without a syntax error; every expression of an accepted source has a range; the graph
// checks, interfaces and translation checks over an accepted source end in a result or a
// catalog error.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fluent/fluent.h"
#include "i18n/compiler/compile_driver.h"
#include "i18n/compiler/output_interface.h"
#include "i18n/compiler/param_declarations.h"
#include "i18n/compiler/param_typing.h"
#include "i18n/compiler/pattern_compiler.h"
#include "i18n/compiler/source_ranges.h"
#include "util/sha256.h"
#include "util/utf8.h"

using namespace nuvra::i18n;

namespace {

void check_error(const I18nError& e) {
  if (!e.code.starts_with("I18N_") || e.message.empty()) std::abort();
  if (e.start.has_value() != e.path.has_value() || e.start.has_value() != e.end.has_value() ||
      e.start.has_value() != e.line.has_value() || e.start.has_value() != e.column.has_value())
    std::abort();
  if (e.start && (*e.start > *e.end || *e.line == 0 || *e.column == 0)) std::abort();
  if (i18n_error_diagnostic_json(e).empty()) std::abort();
}

void compile_request(std::string_view text) {
  auto request = parse_compile_request(text);
  if (!request) {
    check_error(make_i18n_error("I18N_REQUEST_JSON", "invalid compile request: " + request.error().display()));
    return;
  }
  CatalogCache cache;
  auto first = compile_catalogs(cache, *request);
  auto second = compile_catalogs(cache, *request);
  if (first.ok() != second.ok()) std::abort();
  if (!first) {
    check_error(first.error());
    check_error(second.error());
    return;
  }
  if (second->revision != first->revision || second->stats.parsed_catalogs != 0 ||
      second->stats.reused_catalogs != first->stats.parsed_catalogs)
    std::abort();
  for (const auto& [locale, bundle] : first->artifacts) {
    if (!nuvra::fluent::parse(bundle).errors.empty()) std::abort();
  }
  auto written = write_compile_result_json(*first);
  if (!written) std::abort();
  auto read = parse_compile_result(*written);
  if (!read || !(*read == *first)) std::abort();
  auto payload = write_revision_payload(read->compiler_version, read->artifacts, read->manifest, read->source_maps,
                                        read->diagnostics, read->formats, read->formats_revision);
  if (!payload || nuvra::sha256_hex(*payload) != first->revision) std::abort();
}

void check_ranges(const nuvra::fluent::Pattern& pattern, std::string_view text) {
  for (const nuvra::fluent::PatternElement& element : pattern.elements) {
    if (element.kind != nuvra::fluent::PatternElementKind::Placeable) continue;
    auto range = expression_source_range(*element.expression, text);
    if (!range || range->start >= range->end) std::abort();
  }
}

// Every output of a locale graph compiles to a line that parses, or fails with a catalog
// error; every operation lies inside the compiled text.
void compile_locale_graph(const CatalogGraph& graph, const LocaleGraph& locale_graph) {
  for (const auto& [reached, k] : locale_graph.outputs) {
    ReferenceStack stack;
    auto interface = build_output_interface(graph, reached, stack);
    if (!interface) {
      check_error(interface.error());
      continue;
    }
    TextMap<std::string> contract;
    for (const auto& [name, metadata] : *interface) contract.emplace(name, metadata.type_name);
    const Definition* definition = output_definition_in(graph, reached, k);
    if (!definition) std::abort();
    auto fragment = compile_message_outputs(*definition->pattern,
                                            PatternContext{reached, k, locale_graph, graph.catalogs, contract});
    if (!fragment) {
      check_error(fragment.error());
      continue;
    }
    for (const SourceMapOperation& op : fragment->operations) {
      if (op.generated_start > op.generated_end || op.generated_end > fragment->text.size()) std::abort();
    }
    if (!nuvra::fluent::parse("x = " + fragment->text + "\n").errors.empty()) std::abort();
  }
}

void analyze_source(std::string_view text) {
  if (!nuvra::utf8::is_valid(text)) return;
  auto parsed = analyze_catalog("fuzz.ftl", text);
  if (!parsed) {
    check_error(parsed.error());
    return;
  }
  CheckedCatalog catalog;
  catalog.path = "fuzz.ftl";
  catalog.text = std::string(text);
  catalog.parsed = parsed.value();
  for (const auto& [id, entry] : catalog.parsed->messages) {
    auto declared = collect_param_declarations(*entry, catalog);
    if (!declared) check_error(declared.error());
    else if (auto unused = check_unused_params(*entry, *declared, catalog); !unused) check_error(unused.error());
    if (entry->has_value) check_ranges(entry->value, text);
    for (const auto& attribute : entry->attributes) check_ranges(attribute.value, text);
  }
  // The same source as the source catalog of a package and as its translation.
  CompileRequest request;
  request.packages = {{"p", "en", {}}};
  CheckedCatalog translation = catalog;
  translation.locale = "de";
  catalog.locale = "en";
  catalog.package = translation.package = "p";
  std::vector<CheckedCatalog> catalogs;
  catalogs.push_back(std::move(catalog));
  catalogs.push_back(std::move(translation));
  auto graph = check_catalog_graph(request, std::move(catalogs));
  if (!graph) {
    check_error(graph.error());
    return;
  }
  if (auto warnings = check_param_types(*graph); !warnings) check_error(warnings.error());
  for (const PublicOutput& output : collect_public_outputs(*graph)) {
    ReferenceStack stack;
    auto interface = build_output_interface(*graph, output, stack);
    if (!interface) check_error(interface.error());
    auto selected = select_locale_graph(*graph, "de", output);
    if (!selected) {
      check_error(selected.error());
      continue;
    }
    compile_locale_graph(*graph, *selected);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  compile_request(text);
  analyze_source(text);
  return 0;
}
