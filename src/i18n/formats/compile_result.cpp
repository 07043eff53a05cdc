// Writers of the compile result's members, field by field in declared order.
#include "i18n/formats/compile_result.h"

namespace nuvra::i18n {

namespace {

void key(json::Writer& w, bool& is_first, std::string_view name) { json::write_key(w, is_first, name); }

void text_field(json::Writer& w, bool& is_first, std::string_view name, std::string_view value) {
  key(w, is_first, name);
  json::write_string(w, value);
}

void u32_field(json::Writer& w, bool& is_first, std::string_view name, uint32_t value) {
  key(w, is_first, name);
  json::write_u64(w, value);
}

void optional_text_field(json::Writer& w, bool& is_first, std::string_view name,
                         const std::optional<std::string>& value) {
  key(w, is_first, name);
  if (value) json::write_string(w, *value);
  else json::write_null(w);
}

void write_declaration(json::Writer& w, const ParameterDeclarationMetadata& d) {
  json::begin_object(w);
  bool f = true;
  text_field(w, f, "path", d.path);
  u32_field(w, f, "start", d.start);
  u32_field(w, f, "end", d.end);
  u32_field(w, f, "line", d.line);
  u32_field(w, f, "column", d.column);
  optional_text_field(w, f, "description", d.description);
  key(w, f, "annotated");
  json::write_bool(w, d.annotated);
  json::end_object(w);
}

void write_parameter(json::Writer& w, const ParameterMetadata& p) {
  json::begin_object(w);
  bool f = true;
  text_field(w, f, "type_name", p.type_name);
  key(w, f, "direct");
  json::write_bool(w, p.direct);
  key(w, f, "declarations");
  json::begin_array(w);
  bool first = true;
  for (const ParameterDeclarationMetadata& d : p.declarations) {
    json::write_separator(w, first);
    write_declaration(w, d);
  }
  json::end_array(w);
  json::end_object(w);
}

void write_manifest_entry(json::Writer& w, const ManifestEntry& e) {
  json::begin_object(w);
  bool f = true;
  text_field(w, f, "owner", e.owner);
  text_field(w, f, "owner_source_locale", e.owner_source_locale);
  text_field(w, f, "definition_path", e.definition_path);
  u32_field(w, f, "definition_start", e.definition_start);
  u32_field(w, f, "definition_end", e.definition_end);
  u32_field(w, f, "definition_line", e.definition_line);
  u32_field(w, f, "definition_column", e.definition_column);
  text_field(w, f, "bundle_locale", e.bundle_locale);
  text_field(w, f, "internal_id", e.internal_id);
  key(w, f, "contract");
  json::begin_object(w);
  bool fc = true;
  for (const auto& [name, type] : e.contract) text_field(w, fc, name, type);
  json::end_object(w);
  key(w, f, "interface");
  json::begin_object(w);
  bool fi = true;
  for (const auto& [name, metadata] : e.interface) {
    key(w, fi, name);
    write_parameter(w, metadata);
  }
  json::end_object(w);
  text_field(w, f, "selected_layer", e.selected_layer);
  text_field(w, f, "selected_path", e.selected_path);
  json::end_object(w);
}

void write_source_map_entry(json::Writer& w, const SourceMapEntry& e) {
  json::begin_object(w);
  bool f = true;
  text_field(w, f, "output", e.output);
  text_field(w, f, "internal_id", e.internal_id);
  text_field(w, f, "authored_path", e.authored_path);
  u32_field(w, f, "authored_start", e.authored_start);
  u32_field(w, f, "authored_end", e.authored_end);
  u32_field(w, f, "authored_line", e.authored_line);
  u32_field(w, f, "authored_column", e.authored_column);
  text_field(w, f, "generated_locale", e.generated_locale);
  u32_field(w, f, "generated_start", e.generated_start);
  u32_field(w, f, "generated_end", e.generated_end);
  u32_field(w, f, "generated_line", e.generated_line);
  u32_field(w, f, "generated_column", e.generated_column);
  text_field(w, f, "kind", e.kind);
  optional_text_field(w, f, "detail", e.detail);
  json::end_object(w);
}

void write_diagnostic(json::Writer& w, const CompilerDiagnostic& d) {
  json::begin_object(w);
  bool f = true;
  text_field(w, f, "code", d.code);
  text_field(w, f, "severity", d.severity);
  text_field(w, f, "message", d.message);
  text_field(w, f, "path", d.path);
  u32_field(w, f, "start", d.start);
  u32_field(w, f, "end", d.end);
  u32_field(w, f, "line", d.line);
  u32_field(w, f, "column", d.column);
  text_field(w, f, "message_id", d.message_id);
  json::end_object(w);
}

}  // namespace

void write_artifacts_json(json::Writer& w, const Artifacts& artifacts) {
  json::begin_object(w);
  bool f = true;
  for (const auto& [locale, text] : artifacts) text_field(w, f, locale, text);
  json::end_object(w);
}

void write_manifest_json(json::Writer& w, const Manifest& manifest) {
  json::begin_object(w);
  bool f = true;
  for (const auto& [locale, outputs] : manifest) {
    key(w, f, locale);
    json::begin_object(w);
    bool fo = true;
    for (const auto& [output, entry] : outputs) {
      key(w, fo, output);
      write_manifest_entry(w, entry);
    }
    json::end_object(w);
  }
  json::end_object(w);
}

void write_source_maps_json(json::Writer& w, const std::vector<SourceMapEntry>& entries) {
  json::begin_array(w);
  bool first = true;
  for (const SourceMapEntry& e : entries) {
    json::write_separator(w, first);
    write_source_map_entry(w, e);
  }
  json::end_array(w);
}

void write_compile_stats_json(json::Writer& w, const CompileStats& s) {
  json::begin_object(w);
  bool f = true;
  u32_field(w, f, "parsed_catalogs", s.parsed_catalogs);
  u32_field(w, f, "reused_catalogs", s.reused_catalogs);
  u32_field(w, f, "invalidated_catalogs", s.invalidated_catalogs);
  u32_field(w, f, "evicted_catalogs", s.evicted_catalogs);
  u32_field(w, f, "linked_outputs", s.linked_outputs);
  json::end_object(w);
}

void write_diagnostics_json(json::Writer& w, const std::vector<CompilerDiagnostic>& diagnostics) {
  json::begin_array(w);
  bool first = true;
  for (const CompilerDiagnostic& d : diagnostics) {
    json::write_separator(w, first);
    write_diagnostic(w, d);
  }
  json::end_array(w);
}

json::Result<std::string> write_revision_payload(std::string_view compiler_version,
                                                 const Artifacts& artifacts, const Manifest& manifest,
                                                 const std::vector<SourceMapEntry>& source_maps,
                                                 const std::vector<CompilerDiagnostic>& diagnostics,
                                                 const FormatRegistrySpec& formats,
                                                 std::string_view formats_revision) {
  json::Writer w;
  w.out.reserve(256);
  json::begin_array(w);
  bool first = true;
  json::write_separator(w, first);
  json::write_string(w, compiler_version);
  json::write_separator(w, first);
  write_artifacts_json(w, artifacts);
  json::write_separator(w, first);
  write_manifest_json(w, manifest);
  json::write_separator(w, first);
  write_source_maps_json(w, source_maps);
  json::write_separator(w, first);
  write_diagnostics_json(w, diagnostics);
  json::write_separator(w, first);
  (void)write_format_registry_json(w, formats);
  json::write_separator(w, first);
  json::write_string(w, formats_revision);
  json::end_array(w);
  return json::finish_writing(std::move(w));
}

}  // namespace nuvra::i18n
