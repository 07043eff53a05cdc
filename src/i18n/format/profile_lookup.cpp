// One template does the search; the named functions fix the kind word of the message.
#include "i18n/format/profile_lookup.h"

#include <string>

#include "i18n/locale_internal.h"

namespace nuvra::i18n {
namespace {

// Finds `name` by passing the string_view straight to the map's own find. A hit returns the
// address of the stored profile, which stays valid only while the map keeps that entry. `kind` is
// used only to build the message for a miss.
template <class Profile>
I18nResult<const Profile*> find_profile(const ProfileMap<Profile>& map, std::string_view name,
                                        std::string_view kind) {
  auto it = map.find(name);
  if (it != map.end()) return &it->second;
  // For a miss with kind "date" and name short, the message is "unknown date format profile "
  // followed by quote_text("short"), under the code I18N_FORMAT_PROFILE_UNKNOWN.
  std::string message = "unknown ";
  message += kind;
  message += " format profile ";
  message += quote_text(name);
  return unexpected(make_i18n_error("I18N_FORMAT_PROFILE_UNKNOWN", std::move(message)));
}

}  // namespace

// Each wrapper below only picks the kind word for the message; the search itself is the shared
// template.
I18nResult<const NumberProfile*> find_number_profile(const ProfileMap<NumberProfile>& map, std::string_view name) {
  return find_profile(map, name, "number");
}
I18nResult<const PercentProfile*> find_percent_profile(const ProfileMap<PercentProfile>& map, std::string_view name) {
  return find_profile(map, name, "percent");
}
// The currency lookup runs over a map of EmptyProfile values, so a hit here returns a pointer to
// an EmptyProfile.
I18nResult<const EmptyProfile*> find_currency_profile(const ProfileMap<EmptyProfile>& map, std::string_view name) {
  return find_profile(map, name, "currency");
}
I18nResult<const DateProfile*> find_date_profile(const ProfileMap<DateProfile>& map, std::string_view name) {
  return find_profile(map, name, "date");
}
I18nResult<const TimeProfile*> find_time_profile(const ProfileMap<TimeProfile>& map, std::string_view name) {
  return find_profile(map, name, "time");
}
I18nResult<const DateTimeProfile*> find_datetime_profile(const ProfileMap<DateTimeProfile>& map,
                                                         std::string_view name) {
  return find_profile(map, name, "datetime");
}
I18nResult<const RelativeTimeProfile*> find_relative_time_profile(const ProfileMap<RelativeTimeProfile>& map,
                                                                  std::string_view name) {
  // The kind word keeps its underscore, so a miss reads "unknown relative_time format profile".
  return find_profile(map, name, "relative_time");
}
I18nResult<const ListProfile*> find_list_profile(const ProfileMap<ListProfile>& map, std::string_view name) {
  return find_profile(map, name, "list");
}
I18nResult<const UnitProfile*> find_unit_profile(const ProfileMap<UnitProfile>& map, std::string_view name) {
  return find_profile(map, name, "unit");
}

}  // namespace nuvra::i18n
