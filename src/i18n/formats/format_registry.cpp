// Reading, validation, canonical writing and revision of the format registry. The nine
// members are handled through one table of member names and per-kind callbacks, walked in
// declared order for reading, validation and writing alike.
#include "i18n/formats/format_registry.h"

#include "util/sha256.h"

namespace nuvra::i18n {

namespace {

using json::FieldSpec;
using json::Presence;

// Member names, in the order that fixes both the field numbers the read callback receives and the
// canonical writing order; each is marked Defaulted.
constexpr FieldSpec REGISTRY_FIELDS[] = {
    {"number", Presence::Defaulted},   {"percent", Presence::Defaulted},
    {"currency", Presence::Defaulted}, {"date", Presence::Defaulted},
    {"time", Presence::Defaulted},     {"datetime", Presence::Defaulted},
    {"relative_time", Presence::Defaulted}, {"list", Presence::Defaulted},
    {"unit", Presence::Defaulted},
};
constexpr json::RecordSpec REGISTRY{"FormatRegistrySpec", REGISTRY_FIELDS, json::RecordMode::Closed};

// Reads one JSON map into `map`, parsing each value with the kind's reader. insert_or_assign means
// a name repeated within the map keeps its last profile, and the first profile that fails to read
// ends the whole read with its failure.
template <class Profile, class ReadFn>
json::Status read_profile_map(json::Reader& r, ProfileMap<Profile>& map, ReadFn read_profile) {
  return json::read_map(r, [&](json::Reader& rr, std::string&& name) -> json::Status {
    NUVRA_TRY(Profile profile, read_profile(rr));
    map.insert_or_assign(std::move(name), std::move(profile));
    return {};
  });
}

// Writes "member":{...} into the open registry object. The std::map yields names in byte order, so
// the output is canonical whatever order the input had. map_first is kept apart from is_first
// because the nested object starts its own comma sequence; writer failures are not checked here
// but stay in the writer.
template <class Profile>
void write_profile_map(json::Writer& w, bool& is_first, std::string_view member,
                       const ProfileMap<Profile>& map) {
  json::write_key(w, is_first, member);
  json::begin_object(w);
  bool map_first = true;
  for (const auto& [name, profile] : map) {
    json::write_key(w, map_first, name);
    write_profile(w, profile);
  }
  json::end_object(w);
}

// Returns a pointer to the first name, in byte order, that is_valid_profile_name rejects, or null.
// The pointer points into the map, so it is usable only while the map is unchanged.
template <class Profile>
const std::string* first_bad_name(const ProfileMap<Profile>& map) {
  for (const auto& entry : map)
    if (!is_valid_profile_name(entry.first)) return &entry.first;
  return nullptr;
}

// Instantiated only for kinds whose profiles hold an optional input with a two_digit_year_start,
// here date and datetime. Profiles without input or year pass; for example 1 and 9900 pass, while
// 0 and 9901 return that profile's name.
template <class Profile>
const std::string* first_bad_year(const ProfileMap<Profile>& map) {
  for (const auto& [name, profile] : map) {
    if (!profile.input || !profile.input->two_digit_year_start) continue;
    int32_t year = *profile.input->two_digit_year_start;
    if (year < 1 || year > 9900) return &name;
  }
  return nullptr;
}

}  // namespace

// Checks byte by byte, so any byte outside the ASCII ranges, including every byte of a multi-byte
// UTF-8 character, fails. For example "en-US_2" passes, while "a.b" and "" fail.
bool is_valid_profile_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Starts from an empty spec, so any map the callback never reaches stays empty.
json::Result<FormatRegistrySpec> read_format_registry(json::Reader& r) {
  FormatRegistrySpec spec;
  NUVRA_TRY_VOID(json::read_record(r, REGISTRY, [&](json::Reader& rr, uint32_t field) -> json::Status {
    // The case numbers are positions in REGISTRY_FIELDS (2 is currency, read with the
    // empty-profile reader); default covers position 8, unit, so adding a member needs both a
    // field entry and a new case.
    switch (field) {
      case 0: return read_profile_map(rr, spec.number, read_number_profile);
      case 1: return read_profile_map(rr, spec.percent, read_percent_profile);
      case 2: return read_profile_map(rr, spec.currency, read_empty_profile);
      case 3: return read_profile_map(rr, spec.date, read_date_profile);
      case 4: return read_profile_map(rr, spec.time, read_time_profile);
      case 5: return read_profile_map(rr, spec.datetime, read_datetime_profile);
      case 6: return read_profile_map(rr, spec.relative_time, read_relative_time_profile);
      case 7: return read_profile_map(rr, spec.list, read_list_profile);
      default: return read_profile_map(rr, spec.unit, read_unit_profile);
    }
  }));
  return spec;
}

// Members are written in REGISTRY_FIELDS order. The revision hashes this text, so changing the
// order or a spelling here changes the revision of every registry.
json::Status write_format_registry_json(json::Writer& w, const FormatRegistrySpec& registry) {
  json::begin_object(w);
  bool is_first = true;
  write_profile_map(w, is_first, "number", registry.number);
  write_profile_map(w, is_first, "percent", registry.percent);
  write_profile_map(w, is_first, "currency", registry.currency);
  write_profile_map(w, is_first, "date", registry.date);
  write_profile_map(w, is_first, "time", registry.time);
  write_profile_map(w, is_first, "datetime", registry.datetime);
  write_profile_map(w, is_first, "relative_time", registry.relative_time);
  write_profile_map(w, is_first, "list", registry.list);
  write_profile_map(w, is_first, "unit", registry.unit);
  json::end_object(w);
  // Reports any failure recorded by the writes above, since none of them is checked on its own.
  return json::writer_status(w);
}

// The registry is taken by value, so the name pointers into it stay valid until it is moved into
// the result at the end.
I18nResult<CheckedFormatRegistry> check_format_registry(FormatRegistrySpec registry) {
  // 1. Names, every map in declared order before any year.
  const std::pair<std::string_view, const std::string*> bad_names[] = {
      {"number", first_bad_name(registry.number)},
      {"percent", first_bad_name(registry.percent)},
      {"currency", first_bad_name(registry.currency)},
      {"date", first_bad_name(registry.date)},
      {"time", first_bad_name(registry.time)},
      {"datetime", first_bad_name(registry.datetime)},
      {"relative_time", first_bad_name(registry.relative_time)},
      {"list", first_bad_name(registry.list)},
      {"unit", first_bad_name(registry.unit)},
  };
  // Every map's names are checked before any year, so a bad name in unit is reported ahead of a
  // bad year in date; only the first bad name found is reported.
  for (const auto& [kind, name] : bad_names) {
    if (name == nullptr) continue;
    return nuvra::unexpected(make_i18n_error(
        "I18N_FORMAT_PROFILE_NAME", std::string(kind) + " format profile name " + *name +
                                        " must use only ASCII letters, digits, '-' and '_'"));
  }
  // 2. Years of date, then datetime profiles.
  const std::pair<std::string_view, const std::string*> bad_years[] = {
      {"date", first_bad_year(registry.date)},
      {"datetime", first_bad_year(registry.datetime)},
  };
  for (const auto& [kind, name] : bad_years) {
    if (name == nullptr) continue;
    return nuvra::unexpected(make_i18n_error(
        "I18N_FORMAT_PROFILE",
        std::string(kind) + " format profile " + *name + " has two_digit_year_start outside 1 through 9900"));
  }
  // 3. and 4. Canonical text and its digest.
  json::Writer w;
  // This only sets a starting capacity; the text grows as needed.
  w.out.reserve(128);
  auto written = write_format_registry_json(w, registry);
  if (!written) return nuvra::unexpected(make_i18n_error("I18N_FORMAT_PROFILE_JSON", written.error().display()));
  CheckedFormatRegistry checked;
  // Equal registries write identical canonical text and so get equal revisions.
  checked.formats_revision = sha256_hex(w.out);
  checked.registry = std::move(registry);
  return checked;
}

}  // namespace nuvra::i18n
