// The format registry: nine maps from profile name to profile, one per kind. Read from the
// "formats" member of a compile request or compile result, validated (names, years), and
// written canonically; its revision is the SHA-256 of that canonical text, so registries
// that read into equal values have equal revisions whatever their input spelling.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "i18n/formats/format_profiles.h"
#include "i18n/formats/i18n_error.h"
#include "json/json.h"

namespace nuvra::i18n {

// Ordered by the names' bytes (std::string compares as unsigned bytes).
template <class Profile>
using ProfileMap = std::map<std::string, Profile, std::less<>>;

struct FormatRegistrySpec {
  ProfileMap<NumberProfile> number;
  ProfileMap<PercentProfile> percent;
  ProfileMap<EmptyProfile> currency;
  ProfileMap<DateProfile> date;
  ProfileMap<TimeProfile> time;
  ProfileMap<DateTimeProfile> datetime;
  ProfileMap<RelativeTimeProfile> relative_time;
  ProfileMap<ListProfile> list;
  ProfileMap<UnitProfile> unit;
  bool operator==(const FormatRegistrySpec&) const = default;
};

// Reads one registry value (object, or array of the nine maps by position). Profile names
// are not checked here; a name repeated within one map keeps its last profile.
json::Result<FormatRegistrySpec> read_format_registry(json::Reader& reader);

// Appends the canonical text: all nine members in declared order, maps in name order,
// every profile field written. Returns the writer's failure, if any.
json::Status write_format_registry_json(json::Writer& writer, const FormatRegistrySpec& registry);

struct CheckedFormatRegistry {
  std::string formats_revision;  // 64 lower-case hex digits
  FormatRegistrySpec registry;   // unchanged
};

// Validates names (I18N_FORMAT_PROFILE_NAME), then date and datetime years
// (I18N_FORMAT_PROFILE), then writes the canonical text (I18N_FORMAT_PROFILE_JSON on a
// writer failure) and digests it. The first failure ends the check.
I18nResult<CheckedFormatRegistry> check_format_registry(FormatRegistrySpec registry);

// True for a valid profile name: at least one byte, only ASCII letters, digits, '-', '_'.
bool is_valid_profile_name(std::string_view name);

}  // namespace nuvra::i18n
