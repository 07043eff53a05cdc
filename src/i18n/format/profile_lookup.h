// Lookup of a named format profile in the catalog's format registry, one operation per
// kind. Names match byte for byte: no folding, trimming or default profile.
#pragma once

#include <string_view>

#include "i18n/formats/format_registry.h"
#include "i18n/formats/i18n_error.h"

namespace nuvra::i18n {

// Each returns the profile borrowed from the map (valid while the map lives), or
// I18N_FORMAT_PROFILE_UNKNOWN "unknown {kind} format profile {quoted name}".
I18nResult<const NumberProfile*> find_number_profile(const ProfileMap<NumberProfile>& map, std::string_view name);
I18nResult<const PercentProfile*> find_percent_profile(const ProfileMap<PercentProfile>& map, std::string_view name);
I18nResult<const EmptyProfile*> find_currency_profile(const ProfileMap<EmptyProfile>& map, std::string_view name);
I18nResult<const DateProfile*> find_date_profile(const ProfileMap<DateProfile>& map, std::string_view name);
I18nResult<const TimeProfile*> find_time_profile(const ProfileMap<TimeProfile>& map, std::string_view name);
I18nResult<const DateTimeProfile*> find_datetime_profile(const ProfileMap<DateTimeProfile>& map, std::string_view name);
I18nResult<const RelativeTimeProfile*> find_relative_time_profile(const ProfileMap<RelativeTimeProfile>& map,
                                                                  std::string_view name);
I18nResult<const ListProfile*> find_list_profile(const ProfileMap<ListProfile>& map, std::string_view name);
I18nResult<const UnitProfile*> find_unit_profile(const ProfileMap<UnitProfile>& map, std::string_view name);

}  // namespace nuvra::i18n
