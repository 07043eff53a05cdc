// Link units: the checked catalogs of one compile request, shipped without their sources.
// Each catalog carries its Fluent syntax tree (every string a slice: text, start, end), the
// digest of its source, a diagnostic layout (the source with every character replaced by a
// placeholder of the same UTF-8 length) and its missing-parameter policy. A revision over
// the compactly written packages and catalogs lets a reader refuse edited contents; since
// the reader writes what it read again to check it, layout and key order do not matter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fluent/fluent.h"
#include "i18n/formats/compile_request.h"
#include "i18n/formats/i18n_error.h"
#include "i18n/formats/parsed_catalog.h"
#include "json/json.h"

namespace nuvra::i18n {

inline constexpr uint32_t LINK_UNIT_SCHEMA_VERSION = 1;
inline constexpr std::string_view LINK_UNIT_COMPILER_VERSION = "0.1.0";

struct LinkCatalog {
  std::string path;
  std::string package;
  std::string locale;
  std::string source_digest;      // SHA-256 of the source, lower-case hex
  std::string diagnostic_layout;  // build_diagnostic_layout of the source
  MissingParamTypePolicy missing_param_type = MissingParamTypePolicy::Warning;
  std::shared_ptr<const ParsedCatalog> parsed;  // never null in a unit; immutable, shared
};

struct LinkUnit {
  uint32_t schema_version = LINK_UNIT_SCHEMA_VERSION;
  std::string compiler_version{LINK_UNIT_COMPILER_VERSION};
  std::string revision;
  std::vector<PackageSpec> packages;   // request order
  std::vector<LinkCatalog> catalogs;   // ascending catalog_cache_key of their CatalogSpec
};

// Same byte length as `source`: LF and CR stay, other ASCII becomes a space, a character of
// 2, 3 or 4 bytes becomes U+00E9, U+20AC or U+10000. Lines and character columns are those
// of the source. Bytes that are not UTF-8 count as one-byte characters (a space).
std::string build_diagnostic_layout(std::string_view source);

// ---------------------------------------------------------------------------------------
// Writers: compact JSON appended to `writer`; a failure (a text that is not UTF-8, such as a
// slice cut inside a character) stays in the writer and surfaces from writer_status.

// [text,start,end]
void write_catalog_slice(json::Writer& writer, const fluent::Slice& slice);
// {"name","source_locale","exports"}, always all three.
void write_package_spec_json(json::Writer& writer, const PackageSpec& package);
// {"digest","messages","terms"}, maps in key order, every Fluent node in its fixed shape.
void write_parsed_catalog_json(json::Writer& writer, const ParsedCatalog& parsed);
void write_link_catalog_json(json::Writer& writer, const LinkCatalog& catalog);
// The whole unit; the caller reports a failure as I18N_LINK_UNIT_JSON (link_unit_json_error).
json::Result<std::string> write_link_unit_json(const LinkUnit& unit);

// sha256_hex of ["0.1.0",packages,catalogs] written compactly, or the writer's failure.
json::Result<std::string> link_unit_revision(const std::vector<PackageSpec>& packages,
                                             const std::vector<LinkCatalog>& catalogs);

// I18N_LINK_UNIT_JSON carrying a reader's or writer's failure display.
I18nError link_unit_json_error(const json::Error& failure);

// ---------------------------------------------------------------------------------------
// Readers. LinkUnit, LinkCatalog and PackageSpec are closed records; ParsedCatalog and every
// Fluent node are open (unknown keys skipped). Slices read here own copies of their texts.

// A [text,start,end] array whose range length equals the text's byte length, else
// "invalid compiled Fluent source range". The text is copied into `resource`'s arena.
json::Result<fluent::Slice> read_catalog_slice(json::Reader& reader, fluent::Resource& resource);
json::Result<std::shared_ptr<const ParsedCatalog>> read_parsed_catalog(json::Reader& reader);
json::Result<std::vector<LinkCatalog>> read_link_catalogs(json::Reader& reader);
json::Result<LinkUnit> read_link_unit(std::string_view text);

// The checks after reading, in order: schema version, compiler version, revision (bytes);
// then no two catalogs with the same path, package and locale (I18N_LINK_UNIT_DUPLICATE_
// CATALOG: all catalogs of a unit take one layer and precedence, so they would share one
// cache key); then per catalog: source digests, message keys, term keys, bidi controls in
// text elements and then in string literals (positioned on the diagnostic layout).
I18nResult<void> check_link_unit(const LinkUnit& unit);

// read_link_unit (failure: I18N_LINK_UNIT_JSON "invalid compiled link unit: {}"), then
// check_link_unit.
I18nResult<LinkUnit> load_link_unit(std::string_view text);

}  // namespace nuvra::i18n
