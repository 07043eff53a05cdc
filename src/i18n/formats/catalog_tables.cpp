// Building the tables from a compile result (interning every text, then copying the
// distinct texts once into the store), the lookups, the expansion of rows back into the
// result's records, and the writers over the tables.
#include "i18n/formats/catalog_tables.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "util/free_pages.h"
#include "util/internal_error.h"

namespace nuvra::i18n {

namespace {

bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

// Interns texts; the store copies each distinct text once. The bundle texts are viewed and
// must stay alive until build(); every other text is copied when first interned, so the
// records it came from can go at once.
class TextStoreBuilder {
 public:
  // The bundle texts come first, joined by LF; call before anything is interned. Each
  // identifier that begins a line of them (a message's) becomes an interned text of its
  // own, so that internal identifiers elsewhere view the bundle text instead of taking
  // bytes of their own. Any equal text may share such a span, so a line that holds no
  // message costs nothing but a table entry.
  std::vector<TextId> add_joined(std::span<const std::string_view> texts) {
    std::vector<TextId> ids;
    for (std::string_view text : texts) {
      if (!ids.empty()) ++next_;  // the LF between two texts
      joined_.emplace_back(text, next_);
      ids.push_back(add_span(next_, text.size()));
      next_ += text.size();
    }
    joined_size_ = next_;
    for (const auto& [text, start] : joined_) {
      for (size_t line = 0;;) {
        size_t end = line;
        while (end < text.size() && is_identifier_byte(text[end])) ++end;
        if (end > line && !ids_.contains(text.substr(line, end - line)))
          ids_.emplace(text.substr(line, end - line), add_span(start + line, end - line));
        line = text.find('\n', line);
        if (line == std::string_view::npos) break;
        ++line;
      }
    }
    return ids;
  }

  TextId intern(std::string_view text) {
    if (auto found = ids_.find(text); found != ids_.end()) return found->second;
    const std::string_view kept = keep(text);
    const TextId id = add_span(next_, kept.size());
    next_ += kept.size();
    ids_.emplace(kept, id);
    return id;
  }

  TextId intern_optional(const std::optional<std::string>& text) {
    return text ? intern(std::string_view(*text)) : NO_TEXT;
  }

  std::unique_ptr<const TextStore> build() {
    auto store = std::make_unique<TextStore>();
    store->bytes_ = std::make_unique<char[]>(next_ == 0 ? 1 : next_);
    store->size_ = next_;
    store->joined_size_ = joined_size_;
    char* out = store->bytes_.get();
    std::fill(out, out + joined_size_, '\n');  // what no bundle text covers is the LF between two
    for (const auto& [text, start] : joined_) std::memcpy(out + start, text.data(), text.size());
    // The other texts follow in the order they were interned, which is their order in the
    // chunks.
    out += joined_size_;
    for (const Chunk& chunk : chunks_) {
      std::memcpy(out, chunk.bytes.get(), chunk.used);
      out += chunk.used;
    }
    release_storage(chunks_);
    store->spans_ = std::move(spans_);
    store->spans_.shrink_to_fit();  // kept as long as the catalog
    return store;
  }

 private:
  // A copy of `text` at the end of the last chunk, where it stays until build().
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (chunks_.empty() || chunks_.back().size - chunks_.back().used < text.size()) {
      const size_t size = std::max(CHUNK, text.size());
      chunks_.push_back({std::make_unique<char[]>(size), size, 0});
    }
    Chunk& chunk = chunks_.back();
    char* at = chunk.bytes.get() + chunk.used;
    std::memcpy(at, text.data(), text.size());
    chunk.used += text.size();
    return {at, text.size()};
  }

  TextId add_span(size_t start, size_t size) {
    ensure(start + size < UINT32_MAX && spans_.size() < NO_TEXT, "catalog texts reach 4 GiB");
    spans_.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(size)});
    return static_cast<TextId>(spans_.size() - 1);
  }

  struct Chunk {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    size_t used = 0;
  };
  static constexpr size_t CHUNK = 64 * 1024;

  std::vector<TextStore::Span> spans_;                         // every text, by id
  std::vector<std::pair<std::string_view, size_t>> joined_;  // the bundle texts and where they start
  std::vector<Chunk> chunks_;                                  // copies of the other texts, in id order
  std::unordered_map<std::string_view, TextId> ids_;
  size_t joined_size_ = 0;
  size_t next_ = 0;
};

class CatalogTablesBuilder {
 public:
  CatalogTables build(CompileResult& result) {
    std::vector<std::string_view> texts;
    for (const auto& [locale, text] : result.artifacts) texts.push_back(text);
    std::vector<TextId> text_ids = strings_.add_joined(texts);
    std::vector<std::pair<TextId, TextId>> bundles;
    size_t i = 0;
    for (const auto& [locale, text] : result.artifacts) bundles.emplace_back(strings_.intern(locale), text_ids[i++]);

    // Each part of the result goes as soon as its rows are made, and its pages go back
    // before the next part's rows take theirs, so that the result and the tables are never
    // both held whole. The source maps and warnings come first: each is one block.
    tables_.source_maps.rows_.reserve(result.source_maps.size());
    for (const SourceMapEntry& e : result.source_maps)
      tables_.source_maps.rows_.push_back({strings_.intern(e.output), strings_.intern(e.internal_id),
                                           strings_.intern(e.authored_path), e.authored_start, e.authored_end,
                                           e.authored_line, e.authored_column, strings_.intern(e.generated_locale),
                                           e.generated_start, e.generated_end, e.generated_line, e.generated_column,
                                           strings_.intern(e.kind), strings_.intern_optional(e.detail)});
    release_storage(result.source_maps);
    tables_.diagnostics.rows_.reserve(result.diagnostics.size());
    for (const CompilerDiagnostic& d : result.diagnostics)
      tables_.diagnostics.rows_.push_back({strings_.intern(d.code), strings_.intern(d.severity),
                                           strings_.intern(d.message), strings_.intern(d.path), d.start, d.end, d.line,
                                           d.column, strings_.intern(d.message_id)});
    release_storage(result.diagnostics);
    release_free_pages();

    // The manifest a locale at a time.
    size_t outputs_count = 0;
    for (const auto& [locale, outputs] : result.manifest) outputs_count += outputs.size();
    tables_.manifest.locales_.reserve(result.manifest.size());
    tables_.manifest.outputs_.reserve(outputs_count);
    for (auto locale = result.manifest.begin(); locale != result.manifest.end();
         locale = result.manifest.erase(locale)) {
      const auto& [name, outputs] = *locale;
      ManifestTable::Locale row{strings_.intern(name), static_cast<uint32_t>(tables_.manifest.outputs_.size()),
                                static_cast<uint32_t>(outputs.size())};
      tables_.manifest.locales_.push_back(row);
      for (const auto& [key, entry] : outputs) add_output(key, entry);
    }
    release_free_pages();
    tables_.texts = strings_.build();
    release_storage(result.artifacts);
    const TextStore* store = tables_.texts.get();
    tables_.manifest.texts_ = store;
    tables_.source_maps.texts_ = store;
    tables_.diagnostics.texts_ = store;
    for (const auto& [locale, text] : bundles) tables_.artifacts.items_.emplace_back((*store)[locale], (*store)[text]);
    return std::move(tables_);
  }

 private:
  void add_output(const std::string& key, const ManifestEntry& e) {
    auto [first, count] = add_interface(e.interface);
    tables_.manifest.outputs_.push_back({strings_.intern(key), strings_.intern(e.owner),
                                         strings_.intern(e.owner_source_locale), strings_.intern(e.definition_path),
                                         e.definition_start, e.definition_end, e.definition_line,
                                         e.definition_column, strings_.intern(e.bundle_locale),
                                         strings_.intern(e.internal_id), first, count,
                                         strings_.intern(e.selected_layer), strings_.intern(e.selected_path)});
  }

  // An interface is mostly the same for an output in every requested locale: equal ones
  // share their rows. The key is the interned rows themselves.
  std::pair<uint32_t, uint32_t> add_interface(const TextMap<ParameterMetadata>& interface) {
    if (interface.empty()) return {0, 0};
    std::vector<uint32_t> key;
    for (const auto& [name, p] : interface) {
      key.insert(key.end(), {strings_.intern(name), strings_.intern(p.type_name), p.direct ? 1u : 0u,
                             static_cast<uint32_t>(p.declarations.size())});
      for (const ParameterDeclarationMetadata& d : p.declarations)
        key.insert(key.end(), {strings_.intern(d.path), d.start, d.end, d.line, d.column,
                               strings_.intern_optional(d.description), d.annotated ? 1u : 0u});
    }
    std::string bytes(reinterpret_cast<const char*>(key.data()), key.size() * sizeof(uint32_t));
    auto& manifest = tables_.manifest;
    auto [found, inserted] =
        interfaces_.try_emplace(std::move(bytes), static_cast<uint32_t>(manifest.parameters_.size()));
    if (!inserted) return {found->second, static_cast<uint32_t>(interface.size())};
    size_t at = 0;
    for (size_t p = 0; p < interface.size(); ++p) {
      ManifestTable::Parameter parameter{key[at], key[at + 1], static_cast<uint32_t>(manifest.declarations_.size()),
                                         key[at + 3], key[at + 2] != 0};
      at += 4;
      for (uint32_t d = 0; d < parameter.declaration_count; ++d, at += 7)
        manifest.declarations_.push_back(
            {key[at], key[at + 1], key[at + 2], key[at + 3], key[at + 4], key[at + 5], key[at + 6] != 0});
      manifest.parameters_.push_back(parameter);
    }
    return {found->second, static_cast<uint32_t>(interface.size())};
  }

  TextStoreBuilder strings_;
  CatalogTables tables_;
  std::unordered_map<std::string, uint32_t> interfaces_;
};

CatalogTables build_catalog_tables(CompileResult& result) { return CatalogTablesBuilder().build(result); }

// ---------------------------------------------------------------------------------------
// Lookups and expansion

namespace {

template <class Row>
std::span<const Row> from_key(std::span<const Row> rows, const TextStore& texts, std::string_view key,
                              TextId Row::*field) {
  auto it = std::partition_point(rows.begin(), rows.end(), [&](const Row& r) { return texts[r.*field] < key; });
  return rows.subspan(static_cast<size_t>(it - rows.begin()));
}

}  // namespace

const ManifestTable::Locale* ManifestTable::find_locale(std::string_view name) const {
  auto rest = from_key<Locale>(locales_, *texts_, name, &Locale::name);
  return !rest.empty() && text(rest.front().name) == name ? &rest.front() : nullptr;
}

std::span<const ManifestTable::Output> ManifestTable::outputs_from(const Locale& locale, std::string_view key) const {
  return from_key(outputs(locale), *texts_, key, &Output::key);
}

const ManifestTable::Output* ManifestTable::find_output(const Locale& locale, std::string_view key) const {
  auto rest = outputs_from(locale, key);
  return !rest.empty() && text(rest.front().key) == key ? &rest.front() : nullptr;
}

ManifestEntry ManifestTable::entry(const Output& o) const {
  ManifestEntry e;
  e.owner = text(o.owner);
  e.owner_source_locale = text(o.owner_source_locale);
  e.definition_path = text(o.definition_path);
  e.definition_start = o.definition_start;
  e.definition_end = o.definition_end;
  e.definition_line = o.definition_line;
  e.definition_column = o.definition_column;
  e.bundle_locale = text(o.bundle_locale);
  e.internal_id = text(o.internal_id);
  for (const Parameter& p : parameters(o)) {
    std::string name(text(p.name));
    ParameterMetadata metadata{std::string(text(p.type_name)), p.direct, {}};
    for (const Declaration& d : declarations(p))
      metadata.declarations.push_back({std::string(text(d.path)), d.start, d.end, d.line, d.column,
                                       texts_->optional_text(d.description), d.annotated});
    e.contract.emplace(name, metadata.type_name);
    e.interface.emplace(std::move(name), std::move(metadata));
  }
  e.selected_layer = text(o.selected_layer);
  e.selected_path = text(o.selected_path);
  return e;
}

bool operator==(const ManifestTable& table, const Manifest& manifest) {
  if (table.locales_.size() != manifest.size()) return false;
  auto expected = manifest.begin();
  for (const ManifestTable::Locale& locale : table.locales_) {
    const auto& [name, outputs] = *expected++;
    if (table.text(locale.name) != name || locale.output_count != outputs.size()) return false;
    auto entry = outputs.begin();
    for (const ManifestTable::Output& output : table.outputs(locale)) {
      const auto& [key, value] = *entry++;
      if (table.text(output.key) != key || !(table.entry(output) == value)) return false;
    }
  }
  return true;
}

std::optional<std::string_view> BundleTexts::find(std::string_view locale) const {
  auto it = std::partition_point(items_.begin(), items_.end(), [&](const Item& item) { return item.first < locale; });
  if (it == items_.end() || it->first != locale) return std::nullopt;
  return it->second;
}

bool operator==(const BundleTexts& texts, const Artifacts& artifacts) {
  return std::equal(texts.begin(), texts.end(), artifacts.begin(), artifacts.end(),
                    [](const BundleTexts::Item& a, const auto& b) {
                      return a.first == b.first && a.second == b.second;
                    });
}

SourceMapEntry expand(const TextStore& t, const SourceMapRow& r) {
  return {std::string(t[r.output]),
          std::string(t[r.internal_id]),
          std::string(t[r.authored_path]),
          r.authored_start,
          r.authored_end,
          r.authored_line,
          r.authored_column,
          std::string(t[r.generated_locale]),
          r.generated_start,
          r.generated_end,
          r.generated_line,
          r.generated_column,
          std::string(t[r.kind]),
          t.optional_text(r.detail)};
}

CompilerDiagnostic expand(const TextStore& t, const DiagnosticRow& r) {
  return {std::string(t[r.code]), std::string(t[r.severity]), std::string(t[r.message]), std::string(t[r.path]),
          r.start, r.end, r.line, r.column, std::string(t[r.message_id])};
}

// ---------------------------------------------------------------------------------------
// Writers: the layout of compile_result.cpp's, each record written by its record writer.

void write_artifacts_json(json::Writer& w, const BundleTexts& artifacts) {
  json::begin_object(w);
  bool f = true;
  for (const auto& [locale, text] : artifacts) {
    json::write_key(w, f, locale);
    json::write_string(w, text);
    json::drain(w);
  }
  json::end_object(w);
}

void write_manifest_json(json::Writer& w, const ManifestTable& manifest) {
  json::begin_object(w);
  bool f = true;
  for (const ManifestTable::Locale& locale : manifest.locales()) {
    json::write_key(w, f, manifest.text(locale.name));
    json::begin_object(w);
    bool fo = true;
    for (const ManifestTable::Output& output : manifest.outputs(locale)) {
      json::write_key(w, fo, manifest.text(output.key));
      write_manifest_entry_json(w, manifest.entry(output));
      json::drain(w);
    }
    json::end_object(w);
  }
  json::end_object(w);
}

namespace {

template <class Row, class WriteRecord>
void write_rows_json(json::Writer& w, const RowList<Row>& list, WriteRecord write_record) {
  json::begin_array(w);
  bool first = true;
  for (const Row& row : list.rows()) {
    json::write_separator(w, first);
    write_record(w, list.entry(row));
    json::drain(w);
  }
  json::end_array(w);
}

}  // namespace

void write_source_maps_json(json::Writer& w, const SourceMapTable& source_maps) {
  write_rows_json(w, source_maps, write_source_map_entry_json);
}

void write_diagnostics_json(json::Writer& w, const DiagnosticTable& diagnostics) {
  write_rows_json(w, diagnostics, write_diagnostic_json);
}

}  // namespace nuvra::i18n
