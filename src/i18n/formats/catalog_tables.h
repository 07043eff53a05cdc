// The compact form in which a loaded compile result is kept. Every text is held once, in
// one owned buffer: first the bundle texts in bundle-locale order joined by LF (the joined
// bundle text), then each distinct other text once (locales, output keys, owners, paths,
// internal identifiers, parameter names, descriptions, ...). The manifest, source maps and
// diagnostics are flat arrays of rows holding u32 ids into that buffer, in the order of the
// result's maps and lists: a lookup is a binary search, and expanding the rows again gives
// exactly the values the result held, so writing them gives the bytes it was written with.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "i18n/formats/compile_result.h"

namespace nuvra::i18n {

// Index of one text in a TextStore.
using TextId = uint32_t;
inline constexpr TextId NO_TEXT = UINT32_MAX;  // an absent optional text

// The texts of one loaded result; never changed once built. Its owner holds it behind a
// unique_ptr, so views into it (and the tables' pointer to it) survive moving the owner.
class TextStore {
 public:
  std::string_view operator[](TextId id) const {
    const Span& s = spans_[id];
    return {bytes_.get() + s.start, s.size};
  }
  std::optional<std::string> optional_text(TextId id) const {
    if (id == NO_TEXT) return std::nullopt;
    return std::string((*this)[id]);
  }
  // The bundle texts joined by LF, empty without bundles.
  std::string_view joined_bundle_text() const { return {bytes_.get(), joined_size_}; }
  // Bytes of text held, the joined bundle text included.
  size_t size() const { return size_; }

 private:
  friend class TextStoreBuilder;
  struct Span {
    uint32_t start = 0;
    uint32_t size = 0;
  };
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  size_t joined_size_ = 0;
  std::vector<Span> spans_;
};

// The manifest: requested locales in byte order, each with its outputs in byte order of
// their keys; each output's interface (whose type names are its contract) is a run of
// parameter rows, shared by every output with the same interface.
class ManifestTable {
 public:
  struct Declaration {
    TextId path = NO_TEXT;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t line = 0;
    uint32_t column = 0;
    TextId description = NO_TEXT;
    bool annotated = false;
  };
  struct Parameter {
    TextId name = NO_TEXT;
    TextId type_name = NO_TEXT;
    uint32_t first_declaration = 0;
    uint32_t declaration_count = 0;
    bool direct = false;
  };
  struct Output {
    TextId key = NO_TEXT;
    TextId owner = NO_TEXT;
    TextId owner_source_locale = NO_TEXT;
    TextId definition_path = NO_TEXT;
    uint32_t definition_start = 0;
    uint32_t definition_end = 0;
    uint32_t definition_line = 0;
    uint32_t definition_column = 0;
    TextId bundle_locale = NO_TEXT;
    TextId internal_id = NO_TEXT;
    uint32_t first_parameter = 0;
    uint32_t parameter_count = 0;
    TextId selected_layer = NO_TEXT;
    TextId selected_path = NO_TEXT;
  };
  struct Locale {
    TextId name = NO_TEXT;
    uint32_t first_output = 0;
    uint32_t output_count = 0;
  };

  std::string_view text(TextId id) const { return (*texts_)[id]; }
  std::span<const Locale> locales() const { return locales_; }
  // Outputs of all locales are numbered in order: 0 up to output_count().
  size_t output_count() const { return outputs_.size(); }
  size_t index(const Output& output) const { return static_cast<size_t>(&output - outputs_.data()); }
  std::span<const Output> outputs(const Locale& locale) const {
    return std::span<const Output>(outputs_).subspan(locale.first_output, locale.output_count);
  }
  // The output's parameters by name: its interface, and with their type names its contract.
  std::span<const Parameter> parameters(const Output& output) const {
    return std::span<const Parameter>(parameters_).subspan(output.first_parameter, output.parameter_count);
  }
  std::span<const Declaration> declarations(const Parameter& parameter) const {
    return std::span<const Declaration>(declarations_).subspan(parameter.first_declaration,
                                                               parameter.declaration_count);
  }
  // Exact byte lookups; null when absent.
  const Locale* find_locale(std::string_view name) const;
  const Output* find_output(const Locale& locale, std::string_view key) const;
  // The outputs of `locale` from the first whose key is not less than `key` on.
  std::span<const Output> outputs_from(const Locale& locale, std::string_view key) const;
  // The entry as the compile result held it.
  ManifestEntry entry(const Output& output) const;

  friend bool operator==(const ManifestTable& table, const Manifest& manifest);

 private:
  friend class CatalogTablesBuilder;
  const TextStore* texts_ = nullptr;
  std::vector<Locale> locales_;
  std::vector<Output> outputs_;
  std::vector<Parameter> parameters_;
  std::vector<Declaration> declarations_;
};

// Bundle locale to compiled Fluent text, in locale order; both are views into the store.
class BundleTexts {
 public:
  using Item = std::pair<std::string_view, std::string_view>;
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  // The text of a bundle locale, by exact bytes.
  std::optional<std::string_view> find(std::string_view locale) const;

  friend bool operator==(const BundleTexts& texts, const Artifacts& artifacts);

 private:
  friend class CatalogTablesBuilder;
  std::vector<Item> items_;
};

// One source-map entry, its texts as ids.
struct SourceMapRow {
  TextId output = NO_TEXT;
  TextId internal_id = NO_TEXT;
  TextId authored_path = NO_TEXT;
  uint32_t authored_start = 0;
  uint32_t authored_end = 0;
  uint32_t authored_line = 0;
  uint32_t authored_column = 0;
  TextId generated_locale = NO_TEXT;
  uint32_t generated_start = 0;
  uint32_t generated_end = 0;
  uint32_t generated_line = 0;
  uint32_t generated_column = 0;
  TextId kind = NO_TEXT;
  TextId detail = NO_TEXT;
};

// One warning, its texts as ids.
struct DiagnosticRow {
  TextId code = NO_TEXT;
  TextId severity = NO_TEXT;
  TextId message = NO_TEXT;
  TextId path = NO_TEXT;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t line = 0;
  uint32_t column = 0;
  TextId message_id = NO_TEXT;
};

// The records the rows stand for.
SourceMapEntry expand(const TextStore& texts, const SourceMapRow& row);
CompilerDiagnostic expand(const TextStore& texts, const DiagnosticRow& row);

// A list of the result (its source maps, its warnings) as rows, in the result's order.
template <class RowType>
class RowList {
 public:
  using Row = RowType;
  std::span<const Row> rows() const { return rows_; }
  auto entry(const Row& row) const { return expand(*texts_, row); }

 private:
  friend class CatalogTablesBuilder;
  const TextStore* texts_ = nullptr;
  std::vector<Row> rows_;
};
using SourceMapTable = RowList<SourceMapRow>;
using DiagnosticTable = RowList<DiagnosticRow>;

// Everything of a result that the tables hold: the store and the tables over it.
struct CatalogTables {
  std::unique_ptr<const TextStore> texts;
  ManifestTable manifest;
  BundleTexts artifacts;
  SourceMapTable source_maps;
  DiagnosticTable diagnostics;
};

// The tables of `result`'s artifacts, manifest, source maps and diagnostics, which are
// emptied as their rows are made (the tables copy what they keep); its other members are
// left as they were. Throws InternalError when the texts reach 4 GiB (the caller checks
// the size of the written result first).
CatalogTables build_catalog_tables(CompileResult& result);

// The writers of compile_result.h over the tables: the same bytes as the values expanded.
void write_artifacts_json(json::Writer& writer, const BundleTexts& artifacts);
void write_manifest_json(json::Writer& writer, const ManifestTable& manifest);
void write_source_maps_json(json::Writer& writer, const SourceMapTable& source_maps);
void write_diagnostics_json(json::Writer& writer, const DiagnosticTable& diagnostics);

}  // namespace nuvra::i18n
