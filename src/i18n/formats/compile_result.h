// The compile result: artifacts, manifest, source maps, counters, format registry and
// warnings of one successful compile; the writers of its members, of the whole result and
// of the revision payload, and the readers the loader uses. Every map is ordered by the
// bytes of its keys, so equal values write equal bytes. The result's own records are open
// when read (unknown keys are skipped); the registry inside keeps its closed rules.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/formats/format_registry.h"
#include "json/json.h"
#include "util/sha256.h"

namespace nuvra::i18n {

inline constexpr uint32_t COMPILE_RESULT_SCHEMA_VERSION = 1;
inline constexpr std::string_view COMPILER_VERSION = "0.1.0";

template <class V>
using TextMap = std::map<std::string, V, std::less<>>;

struct ParameterDeclarationMetadata {
  std::string path;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t line = 0;
  uint32_t column = 0;
  std::optional<std::string> description;
  bool annotated = false;
  bool operator==(const ParameterDeclarationMetadata&) const = default;
};

struct ParameterMetadata {
  std::string type_name;
  bool direct = false;
  std::vector<ParameterDeclarationMetadata> declarations;
  bool operator==(const ParameterMetadata&) const = default;
};

struct ManifestEntry {
  std::string owner;
  std::string owner_source_locale;
  std::string definition_path;
  uint32_t definition_start = 0;
  uint32_t definition_end = 0;
  uint32_t definition_line = 0;
  uint32_t definition_column = 0;
  std::string bundle_locale;
  std::string internal_id;
  TextMap<std::string> contract;
  TextMap<ParameterMetadata> interface;
  std::string selected_layer;
  std::string selected_path;
  bool operator==(const ManifestEntry&) const = default;
};

// Requested locale to output key to entry.
using Manifest = TextMap<TextMap<ManifestEntry>>;
// Bundle locale to compiled Fluent text.
using Artifacts = TextMap<std::string>;

struct SourceMapEntry {
  std::string output;
  std::string internal_id;
  std::string authored_path;
  uint32_t authored_start = 0;
  uint32_t authored_end = 0;
  uint32_t authored_line = 0;
  uint32_t authored_column = 0;
  std::string generated_locale;
  uint32_t generated_start = 0;
  uint32_t generated_end = 0;
  uint32_t generated_line = 0;
  uint32_t generated_column = 0;
  std::string kind;
  std::optional<std::string> detail;
  bool operator==(const SourceMapEntry&) const = default;
};

struct CompileStats {
  uint32_t parsed_catalogs = 0;
  uint32_t reused_catalogs = 0;
  uint32_t invalidated_catalogs = 0;
  uint32_t evicted_catalogs = 0;
  uint32_t linked_outputs = 0;
  bool operator==(const CompileStats&) const = default;
};

struct CompilerDiagnostic {
  std::string code;
  std::string severity;
  std::string message;
  std::string path;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t line = 0;
  uint32_t column = 0;
  std::string message_id;
  bool operator==(const CompilerDiagnostic&) const = default;
};

struct CompileResult {
  uint32_t schema_version = COMPILE_RESULT_SCHEMA_VERSION;
  std::string compiler_version{COMPILER_VERSION};
  std::string revision;
  Artifacts artifacts;
  Manifest manifest;
  std::vector<SourceMapEntry> source_maps;
  CompileStats stats;
  FormatRegistrySpec formats;
  std::string formats_revision;
  std::vector<CompilerDiagnostic> diagnostics;
  bool operator==(const CompileResult&) const = default;
};

// Value writers. Appending cannot fail for these records; a failure (a text that is not
// UTF-8) is kept in the writer and reported by json::writer_status / finish_writing.
void write_artifacts_json(json::Writer& writer, const Artifacts& artifacts);
void write_manifest_json(json::Writer& writer, const Manifest& manifest);
void write_source_maps_json(json::Writer& writer, const std::vector<SourceMapEntry>& entries);
void write_compile_stats_json(json::Writer& writer, const CompileStats& stats);
void write_diagnostics_json(json::Writer& writer, const std::vector<CompilerDiagnostic>& diagnostics);

// One record of each list or map; the writers above write every record through these.
void write_manifest_entry_json(json::Writer& writer, const ManifestEntry& entry);
void write_source_map_entry_json(json::Writer& writer, const SourceMapEntry& entry);
void write_diagnostic_json(json::Writer& writer, const CompilerDiagnostic& diagnostic);

// A writer whose bytes go into a SHA-256 digest as they are written (the writers above
// drain between records), so that a long text is never held whole.
class DigestWriter {
 public:
  DigestWriter();
  DigestWriter(const DigestWriter&) = delete;
  DigestWriter& operator=(const DigestWriter&) = delete;
  // sha256_hex of everything written, or the writer's first failure; "JSON output too
  // large" when the whole text would have reached 4 GiB, as json::writer_status reports.
  json::Result<std::string> finish();
  // Bytes digested so far.
  uint64_t bytes_written() const { return written_; }

  json::Writer writer;

 private:
  Sha256 hash_;
  uint64_t written_ = 0;
};

// The revision payload [compiler_version, artifacts, manifest, source_maps, diagnostics,
// formats, formats_revision], or the writer's failure.
json::Result<std::string> write_revision_payload(std::string_view compiler_version,
                                                 const Artifacts& artifacts, const Manifest& manifest,
                                                 const std::vector<SourceMapEntry>& source_maps,
                                                 const std::vector<CompilerDiagnostic>& diagnostics,
                                                 const FormatRegistrySpec& formats,
                                                 std::string_view formats_revision);

// sha256_hex of write_revision_payload's bytes, written piece by piece into the digest;
// `payload_bytes`, when given, receives their number.
json::Result<std::string> revision_payload_digest(std::string_view compiler_version, const Artifacts& artifacts,
                                                  const Manifest& manifest,
                                                  const std::vector<SourceMapEntry>& source_maps,
                                                  const std::vector<CompilerDiagnostic>& diagnostics,
                                                  const FormatRegistrySpec& formats,
                                                  std::string_view formats_revision,
                                                  uint64_t* payload_bytes = nullptr);

// Members of the result object being written: "," unless `is_first`, the key, ":" and the
// value. Each returns the writer's first failure, if any.
json::Status write_result_manifest(json::Writer& writer, bool& is_first, const Manifest& manifest);
json::Status write_result_source_maps(json::Writer& writer, bool& is_first,
                                      const std::vector<SourceMapEntry>& entries);
json::Status write_result_stats(json::Writer& writer, bool& is_first, const CompileStats& stats);
json::Status write_result_formats(json::Writer& writer, bool& is_first, const FormatRegistrySpec& formats);
json::Status write_result_diagnostics(json::Writer& writer, bool& is_first,
                                      const std::vector<CompilerDiagnostic>& diagnostics);

// The whole result: schema_version, compiler_version, revision, artifacts, manifest,
// source_maps, stats, formats, formats_revision, diagnostics. The caller reports a
// failure as I18N_INTERNAL_JSON (internal_json_error).
json::Result<std::string> write_compile_result_json(const CompileResult& result);

// The same object from its parts: the four long members come from the given writers (the
// artifacts' value; the other three as members, as write_result_manifest writes), so that
// a result held in another form (a loaded catalog's tables) is written alike.
struct ResultParts {
  using Member = json::FunctionRef<json::Status(json::Writer&, bool& is_first)>;
  uint32_t schema_version = COMPILE_RESULT_SCHEMA_VERSION;
  std::string_view compiler_version;
  std::string_view revision;
  json::FunctionRef<void(json::Writer&)> artifacts;
  Member manifest;
  Member source_maps;
  const CompileStats& stats;
  const FormatRegistrySpec& formats;
  std::string_view formats_revision;
  Member diagnostics;
};
json::Result<std::string> write_compile_result_json(const ResultParts& parts);

// sha256_hex of write_revision_payload over the result's covered members (its own
// compiler_version, artifacts, manifest, source maps, diagnostics, formats and
// formats_revision). Neither schema_version, revision nor stats is covered.
json::Result<std::string> compile_result_revision(const CompileResult& result);

// Readers (object form, or array of all fields in declared order). `detail` and
// `description` may be absent or null; every other field is required.
json::Result<SourceMapEntry> read_source_map_entry(json::Reader& reader);
json::Result<CompileStats> read_compile_stats(json::Reader& reader);
json::Result<CompilerDiagnostic> read_compiler_diagnostic(json::Reader& reader);
json::Result<ParameterDeclarationMetadata> read_parameter_declaration(json::Reader& reader);
json::Result<ParameterMetadata> read_parameter_metadata(json::Reader& reader);
json::Result<ManifestEntry> read_manifest_entry(json::Reader& reader);
// Maps keep the later value of a repeated key.
json::Result<Manifest> read_manifest(json::Reader& reader);
json::Result<CompileResult> read_compile_result(json::Reader& reader);

// Reads one whole text as a CompileResult (only white space may follow). The stored
// revision is read as it is; checking it is the loader's work.
json::Result<CompileResult> parse_compile_result(std::string_view text);

}  // namespace nuvra::i18n
