// Writers and readers of the compile result's records, field by field in declared order.
// The field tables below fix the names, order and presence that reading and writing share.
#include "i18n/formats/compile_result.h"

#include "util/sha256.h"

namespace nuvra::i18n {

namespace {

// Writes a member name. is_first is shared by all members of one object, so the writer knows
// whether a separator goes before this one.
void key(json::Writer& w, bool& is_first, std::string_view name) { json::write_key(w, is_first, name); }

void text_field(json::Writer& w, bool& is_first, std::string_view name, std::string_view value) {
  key(w, is_first, name);
  json::write_string(w, value);
}

// The value is widened to 64 bits for writing; readers take it back through read_u32, so the round
// trip keeps it within uint32_t.
void u32_field(json::Writer& w, bool& is_first, std::string_view name, uint32_t value) {
  key(w, is_first, name);
  json::write_u64(w, value);
}

// An absent text is written as null rather than left out, so the member is always present;
// read_optional_text_into turns null back into an empty optional.
void optional_text_field(json::Writer& w, bool& is_first, std::string_view name,
                         const std::optional<std::string>& value) {
  key(w, is_first, name);
  if (value) json::write_string(w, *value);
  else json::write_null(w);
}

// Members go out in DECLARATION_FIELDS order, which read_parameter_declaration expects by field
// number.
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

// The parameter's name is not written here: it is the key under which write_manifest_entry_json
// puts this object in interface.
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

}  // namespace

// The output key is not part of this object, because write_manifest_json writes it as the member
// name. Members follow ENTRY_FIELDS order, and contract and interface are each a nested object
// keyed by parameter name, in the maps' iteration order.
void write_manifest_entry_json(json::Writer& w, const ManifestEntry& e) {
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
  // contract carries only each parameter's type name; interface below repeats the same names with
  // their full metadata.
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

// Members follow SOURCE_MAP_FIELDS order; detail is the only member that may be null.
void write_source_map_entry_json(json::Writer& w, const SourceMapEntry& e) {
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

// Mirrors read_compiler_diagnostic's field numbers 0 to 8, all texts written as plain strings.
void write_diagnostic_json(json::Writer& w, const CompilerDiagnostic& d) {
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

// One member per bundle locale, in the map's order. Calling drain after each text keeps a large
// text from piling up with the rest in the writer's buffer when the writer feeds a sink, as
// DigestWriter's does.
void write_artifacts_json(json::Writer& w, const Artifacts& artifacts) {
  json::begin_object(w);
  bool f = true;
  for (const auto& [locale, text] : artifacts) {
    text_field(w, f, locale, text);
    json::drain(w);
  }
  json::end_object(w);
}

// Two levels: locale names, then output keys under each, with each key mapped to one entry; each
// finished entry is drained before the next.
void write_manifest_json(json::Writer& w, const Manifest& manifest) {
  json::begin_object(w);
  bool f = true;
  for (const auto& [locale, outputs] : manifest) {
    key(w, f, locale);
    json::begin_object(w);
    bool fo = true;
    for (const auto& [output, entry] : outputs) {
      key(w, fo, output);
      write_manifest_entry_json(w, entry);
      json::drain(w);
    }
    json::end_object(w);
  }
  json::end_object(w);
}

// Entries keep the vector's order, so reading gives back the same sequence.
void write_source_maps_json(json::Writer& w, const std::vector<SourceMapEntry>& entries) {
  json::begin_array(w);
  bool first = true;
  for (const SourceMapEntry& e : entries) {
    json::write_separator(w, first);
    write_source_map_entry_json(w, e);
    json::drain(w);
  }
  json::end_array(w);
}

// Stats are written into the whole result but are left out of the revision payload.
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

// Same shape as the source maps: an array in vector order, drained after each diagnostic.
void write_diagnostics_json(json::Writer& w, const std::vector<CompilerDiagnostic>& diagnostics) {
  json::begin_array(w);
  bool first = true;
  for (const CompilerDiagnostic& d : diagnostics) {
    json::write_separator(w, first);
    write_diagnostic_json(w, d);
    json::drain(w);
  }
  json::end_array(w);
}

namespace {

// Builds the payload the revision is taken over. It is a JSON array, not an object, holding the
// compiler version, artifacts, manifest, source maps, diagnostics, format registry and formats
// revision in this fixed order. schema_version, revision and stats are left out, so changing them
// leaves the digest unchanged.
void write_payload(json::Writer& w, std::string_view compiler_version, const Artifacts& artifacts,
                   const Manifest& manifest, const std::vector<SourceMapEntry>& source_maps,
                   const std::vector<CompilerDiagnostic>& diagnostics, const FormatRegistrySpec& formats,
                   std::string_view formats_revision) {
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
}

}  // namespace

// Both this function and revision_payload_digest call write_payload, so the string returned here
// is exactly the byte sequence the digest is taken over. The reserve only sizes the first buffer.
json::Result<std::string> write_revision_payload(std::string_view compiler_version,
                                                 const Artifacts& artifacts, const Manifest& manifest,
                                                 const std::vector<SourceMapEntry>& source_maps,
                                                 const std::vector<CompilerDiagnostic>& diagnostics,
                                                 const FormatRegistrySpec& formats,
                                                 std::string_view formats_revision) {
  json::Writer w;
  w.out.reserve(256);
  write_payload(w, compiler_version, artifacts, manifest, source_maps, diagnostics, formats, formats_revision);
  return json::finish_writing(std::move(w));
}

// The sink gets this as its context, so a DigestWriter must stay at its address while it is
// written to. Every batch handed to the sink is hashed and counted.
DigestWriter::DigestWriter() {
  writer.sink = {[](void* context, std::string_view bytes) {
                   auto* self = static_cast<DigestWriter*>(context);
                   self->hash_.update(bytes);
                   self->written_ += bytes.size();
                 },
                 this};
}

// Bytes still in the buffer were never handed to the sink, so they are hashed and counted here
// before the digest is taken. A failed writer returns its error before anything more is hashed.
json::Result<std::string> DigestWriter::finish() {
  NUVRA_TRY_VOID(json::writer_status(writer));
  hash_.update(writer.out);
  written_ += writer.out.size();
  writer.out.clear();
  return hash_.hex_digest();
}

// Streams the payload into a hash instead of building the string. When payload_bytes is not null
// it receives the number of bytes hashed, and it is set even when finishing fails.
json::Result<std::string> revision_payload_digest(std::string_view compiler_version, const Artifacts& artifacts,
                                                  const Manifest& manifest,
                                                  const std::vector<SourceMapEntry>& source_maps,
                                                  const std::vector<CompilerDiagnostic>& diagnostics,
                                                  const FormatRegistrySpec& formats,
                                                  std::string_view formats_revision, uint64_t* payload_bytes) {
  DigestWriter digest;
  write_payload(digest.writer, compiler_version, artifacts, manifest, source_maps, diagnostics, formats,
                formats_revision);
  json::Result<std::string> hex = digest.finish();
  if (payload_bytes) *payload_bytes = digest.bytes_written();
  return hex;
}

// ---------------------------------------------------------------------------------------
// Whole result and members

json::Status write_result_manifest(json::Writer& w, bool& is_first, const Manifest& manifest) {
  // Each member writer writes its own key and returns the writer's status, so
  // write_compile_result_json can stop at the first failing member.
  key(w, is_first, "manifest");
  write_manifest_json(w, manifest);
  return json::writer_status(w);
}

json::Status write_result_source_maps(json::Writer& w, bool& is_first,
                                      const std::vector<SourceMapEntry>& entries) {
  key(w, is_first, "source_maps");
  write_source_maps_json(w, entries);
  return json::writer_status(w);
}

json::Status write_result_stats(json::Writer& w, bool& is_first, const CompileStats& stats) {
  key(w, is_first, "stats");
  write_compile_stats_json(w, stats);
  return json::writer_status(w);
}

// Returns write_format_registry_json's own status instead of asking the writer for it.
json::Status write_result_formats(json::Writer& w, bool& is_first, const FormatRegistrySpec& formats) {
  key(w, is_first, "formats");
  return write_format_registry_json(w, formats);
}

json::Status write_result_diagnostics(json::Writer& w, bool& is_first,
                                      const std::vector<CompilerDiagnostic>& diagnostics) {
  key(w, is_first, "diagnostics");
  write_diagnostics_json(w, diagnostics);
  return json::writer_status(w);
}

// Members go out in RESULT_FIELDS order. ResultParts supplies the artifacts, manifest, source maps
// and diagnostics as callbacks, so the same writer serves both a CompileResult and the compact
// tables. The manifest, source-map and diagnostic callbacks write their own keys, while the
// artifacts key is written here.
json::Result<std::string> write_compile_result_json(const ResultParts& parts) {
  json::Writer w;
  w.out.reserve(512);
  json::begin_object(w);
  bool f = true;
  u32_field(w, f, "schema_version", parts.schema_version);
  text_field(w, f, "compiler_version", parts.compiler_version);
  text_field(w, f, "revision", parts.revision);
  key(w, f, "artifacts");
  parts.artifacts(w);
  NUVRA_TRY_VOID(parts.manifest(w, f));
  NUVRA_TRY_VOID(parts.source_maps(w, f));
  NUVRA_TRY_VOID(write_result_stats(w, f, parts.stats));
  NUVRA_TRY_VOID(write_result_formats(w, f, parts.formats));
  text_field(w, f, "formats_revision", parts.formats_revision);
  NUVRA_TRY_VOID(parts.diagnostics(w, f));
  json::end_object(w);
  return json::finish_writing(std::move(w));
}

// The lambdas capture result by reference and are called only inside this call, before it returns.
json::Result<std::string> write_compile_result_json(const CompileResult& result) {
  return write_compile_result_json(ResultParts{
      result.schema_version, result.compiler_version, result.revision,
      [&](json::Writer& w) { write_artifacts_json(w, result.artifacts); },
      [&](json::Writer& w, bool& f) { return write_result_manifest(w, f, result.manifest); },
      [&](json::Writer& w, bool& f) { return write_result_source_maps(w, f, result.source_maps); }, result.stats,
      result.formats, result.formats_revision,
      [&](json::Writer& w, bool& f) { return write_result_diagnostics(w, f, result.diagnostics); }});
}

// The stored revision member is not in the payload, so computing the revision never depends on
// itself. Two results that differ only in stats, schema_version or revision get the same digest.
json::Result<std::string> compile_result_revision(const CompileResult& result) {
  return revision_payload_digest(result.compiler_version, result.artifacts, result.manifest, result.source_maps,
                                 result.diagnostics, result.formats, result.formats_revision);
}

// ---------------------------------------------------------------------------------------
// Readers

namespace {

using json::FieldSpec;
using json::Presence;
using json::RecordMode;
using json::RecordSpec;

// Only description and detail are marked Optional; every other field uses FieldSpec's default
// presence. Unlike the request's records, all records of the result are Open.
constexpr FieldSpec RESULT_FIELDS[] = {
    {"schema_version"}, {"compiler_version"}, {"revision"}, {"artifacts"}, {"manifest"},
    {"source_maps"},    {"stats"},            {"formats"},  {"formats_revision"}, {"diagnostics"},
};
constexpr FieldSpec ENTRY_FIELDS[] = {
    {"owner"},          {"owner_source_locale"}, {"definition_path"}, {"definition_start"},
    {"definition_end"}, {"definition_line"},     {"definition_column"}, {"bundle_locale"},
    {"internal_id"},    {"contract"},            {"interface"},       {"selected_layer"},
    {"selected_path"},
};
constexpr FieldSpec PARAMETER_FIELDS[] = {{"type_name"}, {"direct"}, {"declarations"}};
constexpr FieldSpec DECLARATION_FIELDS[] = {
    {"path"}, {"start"}, {"end"}, {"line"}, {"column"}, {"description", Presence::Optional}, {"annotated"}};
constexpr FieldSpec SOURCE_MAP_FIELDS[] = {
    {"output"},           {"internal_id"},     {"authored_path"},   {"authored_start"},
    {"authored_end"},     {"authored_line"},   {"authored_column"}, {"generated_locale"},
    {"generated_start"},  {"generated_end"},   {"generated_line"},  {"generated_column"},
    {"kind"},             {"detail", Presence::Optional},
};
// The order here is the order of the counters array in read_compile_stats.
constexpr FieldSpec STATS_FIELDS[] = {
    {"parsed_catalogs"}, {"reused_catalogs"}, {"invalidated_catalogs"}, {"evicted_catalogs"}, {"linked_outputs"}};
constexpr FieldSpec DIAGNOSTIC_FIELDS[] = {{"code"}, {"severity"}, {"message"},  {"path"},      {"start"},
                                           {"end"},  {"line"},     {"column"},   {"message_id"}};

constexpr RecordSpec RESULT{"CompileResult", RESULT_FIELDS, RecordMode::Open};
constexpr RecordSpec ENTRY{"ManifestEntry", ENTRY_FIELDS, RecordMode::Open};
constexpr RecordSpec PARAMETER{"ParameterMetadata", PARAMETER_FIELDS, RecordMode::Open};
constexpr RecordSpec DECLARATION{"ParameterDeclarationMetadata", DECLARATION_FIELDS, RecordMode::Open};
constexpr RecordSpec SOURCE_MAP{"SourceMapEntry", SOURCE_MAP_FIELDS, RecordMode::Open};
constexpr RecordSpec STATS{"CompileStats", STATS_FIELDS, RecordMode::Open};
constexpr RecordSpec DIAGNOSTIC{"CompilerDiagnostic", DIAGNOSTIC_FIELDS, RecordMode::Open};

// Reads a string into a member; on failure NUVRA_TRY returns early with the reader's error.
json::Status read_text_into(json::Reader& r, std::string& out) {
  NUVRA_TRY(out, json::read_string(r));
  return {};
}

// Every integer of the result but schema_version is named "usize" in refusals.
json::Status read_usize_into(json::Reader& r, uint32_t& out) {
  NUVRA_TRY(out, json::read_u32(r, "usize"));
  return {};
}

json::Status read_bool_into(json::Reader& r, bool& out) {
  NUVRA_TRY(out, json::read_bool(r));
  return {};
}

// Null is checked first, and a value that is not null must then be a string. Null clears out, so
// an earlier value does not survive.
json::Status read_optional_text_into(json::Reader& r, std::optional<std::string>& out) {
  NUVRA_TRY(bool is_null, json::read_null(r));
  if (is_null) {
    out.reset();
    return {};
  }
  NUVRA_TRY(out, json::read_string(r));
  return {};
}

template <class T, class ReadFn>
json::Status read_list_into(json::Reader& r, std::vector<T>& out, ReadFn read_one) {
  // Clearing first means that only this list's elements remain.
  out.clear();
  return json::read_list(r, [&](json::Reader& rr) -> json::Status {
    NUVRA_TRY(T value, read_one(rr));
    out.push_back(std::move(value));
    return {};
  });
}

// A later repeated key replaces the earlier value.
template <class V, class ReadFn>
json::Status read_map_into(json::Reader& r, TextMap<V>& out, ReadFn read_one) {
  // Clearing first keeps only the keys of this one object.
  out.clear();
  return json::read_map(r, [&](json::Reader& rr, std::string&& name) -> json::Status {
    NUVRA_TRY(V value, read_one(rr));
    out.insert_or_assign(std::move(name), std::move(value));
    return {};
  });
}

// An adapter so that a plain string can serve as a map's value reader, for artifacts and contract.
json::Result<std::string> read_text_value(json::Reader& r) { return json::read_string(r); }

// One locale's outputs, output key to entry; read_manifest uses this as the value reader for the
// outer map of locales.
json::Result<TextMap<ManifestEntry>> read_output_map(json::Reader& r) {
  TextMap<ManifestEntry> outputs;
  NUVRA_TRY_VOID(read_map_into(r, outputs, read_manifest_entry));
  return outputs;
}

}  // namespace

// Field numbers follow DECLARATION_FIELDS; field 6, annotated, takes the default arm.
json::Result<ParameterDeclarationMetadata> read_parameter_declaration(json::Reader& r) {
  ParameterDeclarationMetadata d;
  NUVRA_TRY_VOID(json::read_record(r, DECLARATION, [&](json::Reader& rr, uint32_t field) -> json::Status {
    switch (field) {
      case 0: return read_text_into(rr, d.path);
      case 1: return read_usize_into(rr, d.start);
      case 2: return read_usize_into(rr, d.end);
      case 3: return read_usize_into(rr, d.line);
      case 4: return read_usize_into(rr, d.column);
      case 5: return read_optional_text_into(rr, d.description);
      default: return read_bool_into(rr, d.annotated);
    }
  }));
  return d;
}

// The parameter name is the surrounding interface key, so only the type name, direct and the
// declarations are read here.
json::Result<ParameterMetadata> read_parameter_metadata(json::Reader& r) {
  ParameterMetadata p;
  NUVRA_TRY_VOID(json::read_record(r, PARAMETER, [&](json::Reader& rr, uint32_t field) -> json::Status {
    switch (field) {
      case 0: return read_text_into(rr, p.type_name);
      case 1: return read_bool_into(rr, p.direct);
      default: return read_list_into(rr, p.declarations, read_parameter_declaration);
    }
  }));
  return p;
}

// Field numbers follow ENTRY_FIELDS: 9 is contract (name to type text), 10 is interface, and 12,
// selected_path, falls to the default arm.
json::Result<ManifestEntry> read_manifest_entry(json::Reader& r) {
  ManifestEntry e;
  NUVRA_TRY_VOID(json::read_record(r, ENTRY, [&](json::Reader& rr, uint32_t field) -> json::Status {
    switch (field) {
      case 0: return read_text_into(rr, e.owner);
      case 1: return read_text_into(rr, e.owner_source_locale);
      case 2: return read_text_into(rr, e.definition_path);
      case 3: return read_usize_into(rr, e.definition_start);
      case 4: return read_usize_into(rr, e.definition_end);
      case 5: return read_usize_into(rr, e.definition_line);
      case 6: return read_usize_into(rr, e.definition_column);
      case 7: return read_text_into(rr, e.bundle_locale);
      case 8: return read_text_into(rr, e.internal_id);
      case 9: return read_map_into(rr, e.contract, read_text_value);
      case 10: return read_map_into(rr, e.interface, read_parameter_metadata);
      case 11: return read_text_into(rr, e.selected_layer);
      default: return read_text_into(rr, e.selected_path);
    }
  }));
  return e;
}

// The manifest is a map of maps: locale to output key to entry.
json::Result<Manifest> read_manifest(json::Reader& r) {
  Manifest manifest;
  NUVRA_TRY_VOID(read_map_into(r, manifest, read_output_map));
  return manifest;
}

// Field 13, detail, is the default arm and the only field here that may be null.
json::Result<SourceMapEntry> read_source_map_entry(json::Reader& r) {
  SourceMapEntry e;
  NUVRA_TRY_VOID(json::read_record(r, SOURCE_MAP, [&](json::Reader& rr, uint32_t field) -> json::Status {
    switch (field) {
      case 0: return read_text_into(rr, e.output);
      case 1: return read_text_into(rr, e.internal_id);
      case 2: return read_text_into(rr, e.authored_path);
      case 3: return read_usize_into(rr, e.authored_start);
      case 4: return read_usize_into(rr, e.authored_end);
      case 5: return read_usize_into(rr, e.authored_line);
      case 6: return read_usize_into(rr, e.authored_column);
      case 7: return read_text_into(rr, e.generated_locale);
      case 8: return read_usize_into(rr, e.generated_start);
      case 9: return read_usize_into(rr, e.generated_end);
      case 10: return read_usize_into(rr, e.generated_line);
      case 11: return read_usize_into(rr, e.generated_column);
      case 12: return read_text_into(rr, e.kind);
      default: return read_optional_text_into(rr, e.detail);
    }
  }));
  return e;
}

json::Result<CompileStats> read_compile_stats(json::Reader& r) {
  CompileStats s;
  // The pointers are in STATS_FIELDS order, so the field number alone picks the counter: field 3
  // writes evicted_catalogs. Adding a stats field needs an entry in both lists.
  uint32_t* const counters[] = {&s.parsed_catalogs, &s.reused_catalogs, &s.invalidated_catalogs,
                                &s.evicted_catalogs, &s.linked_outputs};
  NUVRA_TRY_VOID(json::read_record(r, STATS, [&](json::Reader& rr, uint32_t field) -> json::Status {
    return read_usize_into(rr, *counters[field]);
  }));
  return s;
}

// Field numbers 0 to 8 follow DIAGNOSTIC_FIELDS; message_id is the default arm.
json::Result<CompilerDiagnostic> read_compiler_diagnostic(json::Reader& r) {
  CompilerDiagnostic d;
  NUVRA_TRY_VOID(json::read_record(r, DIAGNOSTIC, [&](json::Reader& rr, uint32_t field) -> json::Status {
    switch (field) {
      case 0: return read_text_into(rr, d.code);
      case 1: return read_text_into(rr, d.severity);
      case 2: return read_text_into(rr, d.message);
      case 3: return read_text_into(rr, d.path);
      case 4: return read_usize_into(rr, d.start);
      case 5: return read_usize_into(rr, d.end);
      case 6: return read_usize_into(rr, d.line);
      case 7: return read_usize_into(rr, d.column);
      default: return read_text_into(rr, d.message_id);
    }
  }));
  return d;
}

// The stored revision is read as it stands; nothing here recomputes it or checks it against
// compile_result_revision.
json::Result<CompileResult> read_compile_result(json::Reader& r) {
  CompileResult result;
  NUVRA_TRY_VOID(json::read_record(r, RESULT, [&](json::Reader& rr, uint32_t field) -> json::Status {
    switch (field) {
      case 0: {
        NUVRA_TRY(result.schema_version, json::read_u32(rr, "u32"));
        return {};
      }
      case 1: return read_text_into(rr, result.compiler_version);
      case 2: return read_text_into(rr, result.revision);
      // Artifacts is a map of bundle locale to compiled text.
      case 3: return read_map_into(rr, result.artifacts, read_text_value);
      case 4: {
        NUVRA_TRY(result.manifest, read_manifest(rr));
        return {};
      }
      case 5: return read_list_into(rr, result.source_maps, read_source_map_entry);
      case 6: {
        NUVRA_TRY(result.stats, read_compile_stats(rr));
        return {};
      }
      case 7: {
        NUVRA_TRY(result.formats, read_format_registry(rr));
        return {};
      }
      case 8: return read_text_into(rr, result.formats_revision);
      default: return read_list_into(rr, result.diagnostics, read_compiler_diagnostic);
    }
  }));
  return result;
}

// read_text runs read_compile_result over the whole text; any error is the reader's.
json::Result<CompileResult> parse_compile_result(std::string_view text) {
  return json::read_text<CompileResult>(text, read_compile_result);
}

}  // namespace nuvra::i18n
