// The compile request: locales, fallbacks, packages, authored catalogs, earlier link units
// and the format registry. The reader checks structure and types (closed records, required
// and defaulted fields, ranges) and that no name a compiled output records as its owner or
// source (package name, catalog path, layer) is empty; what the values mean is checked by
// the compiler.
// Every string is copied out of the text, so the request owns all its values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/formats/format_registry.h"
#include "json/json.h"

namespace nuvra::i18n {

enum class MissingParamTypePolicy : uint8_t { Ignore, Warning, Error };
inline constexpr std::string_view MISSING_PARAM_TYPE_POLICY_NAMES[] = {"ignore", "warning", "error"};
inline std::string_view name_of(MissingParamTypePolicy v) {
  return MISSING_PARAM_TYPE_POLICY_NAMES[static_cast<size_t>(v)];
}

struct PackageSpec {
  std::string name;
  std::string source_locale;
  std::vector<std::string> exports;  // defaulted: empty
  bool operator==(const PackageSpec&) const = default;
};

struct CatalogSpec {
  std::string path;
  std::string package;
  std::string layer;
  int32_t precedence = 0;
  std::string locale;
  std::string source;  // the Fluent source text
  MissingParamTypePolicy missing_param_type = MissingParamTypePolicy::Warning;  // defaulted
  bool operator==(const CatalogSpec&) const = default;
};

struct LinkUnitInput {
  std::string artifact_json;  // a link unit's JSON text, read later by the compiler
  std::string layer;
  int32_t precedence = 0;
  bool operator==(const LinkUnitInput&) const = default;
};

struct CompileRequest {
  uint32_t schema_version = 0;
  std::vector<std::string> active_locales;
  std::map<std::string, std::vector<std::string>, std::less<>> fallbacks;  // defaulted: empty
  std::vector<PackageSpec> packages;
  std::vector<CatalogSpec> catalogs;
  std::vector<LinkUnitInput> link_units;  // defaulted: empty
  FormatRegistrySpec formats;             // defaulted: the empty registry
  bool operator==(const CompileRequest&) const = default;
};

// The identity of an authored catalog in the compiler's cache: "v1", package, layer,
// precedence in signed decimal, locale and path, separated by NUL bytes. Catalogs compare
// by it as bytes. Neither the source nor the typing policy is part of it.
std::string catalog_cache_key(const CatalogSpec& catalog);

// Reads a whole request text; the error is the reader's (message with line and column).
json::Result<CompileRequest> parse_compile_request(std::string_view text);

// Record readers shared with the link-unit format.
json::Result<PackageSpec> read_package_spec(json::Reader& reader);
// A string that may not be empty; the empty one is refused with "invalid value: string \"\",
// expected a non-empty string for field `{field}`".
json::Result<std::string> read_name(json::Reader& reader, std::string_view field);
json::Result<MissingParamTypePolicy> read_missing_param_type_policy(json::Reader& reader);

}  // namespace nuvra::i18n
