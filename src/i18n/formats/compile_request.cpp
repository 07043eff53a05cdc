// Reader of the compile request and its three part records. All four records are closed;
// the field tables below give their names, declared order and presence.
#include "i18n/formats/compile_request.h"

#include "json/json_internal.h"

namespace nuvra::i18n {

namespace {

using json::FieldSpec;
using json::Presence;
using json::RecordMode;
using json::RecordSpec;

// Each entry's position is the field number that read_record hands to the callback in
// read_compile_request, so that switch must follow this order. A Defaulted field that is absent
// keeps the value CompileRequest is built with.
constexpr FieldSpec REQUEST_FIELDS[] = {
    {"schema_version", Presence::Required}, {"active_locales", Presence::Required},
    {"fallbacks", Presence::Defaulted},     {"packages", Presence::Required},
    {"catalogs", Presence::Required},       {"link_units", Presence::Defaulted},
    {"formats", Presence::Defaulted},
};
constexpr FieldSpec PACKAGE_FIELDS[] = {
    {"name", Presence::Required}, {"source_locale", Presence::Required}, {"exports", Presence::Defaulted}};
// Field 6, missing_param_type, reaches the default arm of read_catalog_spec's switch; when it is
// absent the spec keeps Warning.
constexpr FieldSpec CATALOG_FIELDS[] = {
    {"path", Presence::Required},   {"package", Presence::Required}, {"layer", Presence::Required},
    {"precedence", Presence::Required}, {"locale", Presence::Required}, {"source", Presence::Required},
    {"missing_param_type", Presence::Defaulted},
};
constexpr FieldSpec LINK_UNIT_FIELDS[] = {
    {"artifact_json", Presence::Required}, {"layer", Presence::Required}, {"precedence", Presence::Required}};

constexpr RecordSpec REQUEST{"CompileRequest", REQUEST_FIELDS, RecordMode::Closed};
constexpr RecordSpec PACKAGE{"PackageSpec", PACKAGE_FIELDS, RecordMode::Closed};
constexpr RecordSpec CATALOG{"CatalogSpec", CATALOG_FIELDS, RecordMode::Closed};
constexpr RecordSpec LINK_UNIT{"LinkUnitInput", LINK_UNIT_FIELDS, RecordMode::Closed};

// Adapts read_string's result to a Status, so a switch arm can return it directly while the string
// goes into a member.
json::Status read_string_into(json::Reader& r, std::string& out) {
  NUVRA_TRY(out, json::read_string(r));
  return {};
}

// Same as read_string_into, but an empty string is refused and the message names the field (see
// read_name).
json::Status read_name_into(json::Reader& r, std::string& out, std::string_view field) {
  NUVRA_TRY(out, read_name(r, field));
  return {};
}

// Clears out first, so that it holds only the strings of this one list.
json::Status read_strings(json::Reader& r, std::vector<std::string>& out) {
  out.clear();
  return json::read_list(r, [&](json::Reader& rr) -> json::Status {
    NUVRA_TRY(std::string s, json::read_string(rr));
    out.push_back(std::move(s));
    return {};
  });
}

// Only path and layer go through read_name here; package, locale and source are read as plain
// strings, and the empty string is accepted for them.
json::Result<CatalogSpec> read_catalog_spec(json::Reader& r) {
  CatalogSpec spec;
  NUVRA_TRY_VOID(json::read_record(r, CATALOG, [&](json::Reader& rr, uint32_t field) -> json::Status {
    switch (field) {
      case 0: return read_name_into(rr, spec.path, "path");
      case 1: return read_string_into(rr, spec.package);
      case 2: return read_name_into(rr, spec.layer, "layer");
      // precedence is a signed 32-bit value, so negative precedences are accepted.
      case 3: {
        NUVRA_TRY(spec.precedence, json::read_i32(rr));
        return {};
      }
      case 4: return read_string_into(rr, spec.locale);
      case 5: return read_string_into(rr, spec.source);
      default: {
        NUVRA_TRY(spec.missing_param_type, read_missing_param_type_policy(rr));
        return {};
      }
    }
  }));
  return spec;
}

// Field 2, precedence, falls to the default arm; layer must be non-empty, while artifact_json may
// be any string.
json::Result<LinkUnitInput> read_link_unit_input(json::Reader& r) {
  LinkUnitInput input;
  NUVRA_TRY_VOID(json::read_record(r, LINK_UNIT, [&](json::Reader& rr, uint32_t field) -> json::Status {
    switch (field) {
      case 0: return read_string_into(rr, input.artifact_json);
      case 1: return read_name_into(rr, input.layer, "layer");
      default: {
        NUVRA_TRY(input.precedence, json::read_i32(rr));
        return {};
      }
    }
  }));
  return input;
}

// The shared reader for the three record lists: out is cleared, then each element goes through
// read_one and is moved onto it.
template <class T, class ReadFn>
json::Status read_records(json::Reader& r, std::vector<T>& out, ReadFn read_one) {
  out.clear();
  return json::read_list(r, [&](json::Reader& rr) -> json::Status {
    NUVRA_TRY(T value, read_one(rr));
    out.push_back(std::move(value));
    return {};
  });
}

json::Result<CompileRequest> read_compile_request(json::Reader& r) {
  CompileRequest request;
  NUVRA_TRY_VOID(json::read_record(r, REQUEST, [&](json::Reader& rr, uint32_t field) -> json::Status {
    switch (field) {
      case 0: {
        // The label "u32" names the expected type when the version is refused.
        NUVRA_TRY(request.schema_version, json::read_u32(rr, "u32"));
        return {};
      }
      case 1: return read_strings(rr, request.active_locales);
      case 2:
        // A later duplicate locale key replaces the earlier list.
        return json::read_map(rr, [&](json::Reader& r3, std::string&& key) -> json::Status {
          std::vector<std::string> locales;
          NUVRA_TRY_VOID(read_strings(r3, locales));
          request.fallbacks.insert_or_assign(std::move(key), std::move(locales));
          return {};
        });
      // read_package_spec is defined after this namespace but declared in the header, so it is
      // visible here.
      case 3: return read_records(rr, request.packages, read_package_spec);
      case 4: return read_records(rr, request.catalogs, read_catalog_spec);
      case 5: return read_records(rr, request.link_units, read_link_unit_input);
      default: {
        NUVRA_TRY(request.formats, read_format_registry(rr));
        return {};
      }
    }
  }));
  return request;
}

}  // namespace

// A package name must be non-empty; source_locale and each export are plain strings, and exports
// takes the default arm.
json::Result<PackageSpec> read_package_spec(json::Reader& r) {
  PackageSpec spec;
  NUVRA_TRY_VOID(json::read_record(r, PACKAGE, [&](json::Reader& rr, uint32_t field) -> json::Status {
    switch (field) {
      case 0: return read_name_into(rr, spec.name, "name");
      case 1: return read_string_into(rr, spec.source_locale);
      default: return read_strings(rr, spec.exports);
    }
  }));
  return spec;
}

// An empty name would reach the compile result as an owner, path or layer naming nothing,
// which the loader then refuses as incomplete metadata.
json::Result<std::string> read_name(json::Reader& r, std::string_view field) {
  NUVRA_TRY(std::string name, json::read_string(r));
  // Only the empty string is refused; a name of spaces passes.
  if (!name.empty()) return name;
  std::string expected = "a non-empty string for field `";
  expected += field;
  expected += '`';
  // fail_here ties the error to the reader's current position, so the message carries a line and
  // column.
  return unexpected(json::internal::fail_here(
      r, json::ErrorCode::InvalidValue,
      json::internal::invalid_value_message(json::internal::describe_string(name), expected)));
}

// read_enum yields the position of the matched name in MISSING_PARAM_TYPE_POLICY_NAMES. The cast
// works because that array lists the names in the enum's order: "error" gives 2, which is Error.
json::Result<MissingParamTypePolicy> read_missing_param_type_policy(json::Reader& r) {
  NUVRA_TRY(uint32_t index, json::read_enum(r, MISSING_PARAM_TYPE_POLICY_NAMES));
  return static_cast<MissingParamTypePolicy>(index);
}

// Example: package "app", layer "base", precedence -3, locale "de" and path "a.ftl" give v1, NUL,
// app, NUL, base, NUL, -3, NUL, de, NUL, a.ftl. When the parts hold no NUL, the separators keep
// them from running together, so "ab" then "c" differs from "a" then "bc".
std::string catalog_cache_key(const CatalogSpec& catalog) {
  std::string key = "v1";
  key.reserve(16 + catalog.package.size() + catalog.layer.size() + catalog.locale.size() +
              catalog.path.size());
  for (std::string_view part : {std::string_view(catalog.package), std::string_view(catalog.layer)}) {
    key += '\0';
    key += part;
  }
  key += '\0';
  key += std::to_string(catalog.precedence);
  key += '\0';
  key += catalog.locale;
  key += '\0';
  key += catalog.path;
  return key;
}

// read_compile_request stays in the anonymous namespace; outside code reaches it through this
// function.
json::Result<CompileRequest> parse_compile_request(std::string_view text) {
  return json::read_text<CompileRequest>(text, read_compile_request);
}

}  // namespace nuvra::i18n
