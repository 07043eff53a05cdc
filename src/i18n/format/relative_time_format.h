// Relative days ("in 3 days", "3 days ago"): always the written number in the locale's
// long day patterns, never a phrase such as "tomorrow".
#pragma once

#include <string>
#include <string_view>

#include "i18n/format/number_format.h"
#include "i18n/formats/format_registry.h"
#include "i18n/formats/i18n_error.h"

namespace nuvra::i18n {

// In this order, the first failure ending the call: the relative_time profile; `unit`
// exactly "day" (I18N_RELATIVE_TIME_UNIT); the locale; the value as an exact decimal; the
// decimal formatter, plural rules and day patterns (I18N_FORMAT_DATA, kind
// "relative_time"). A value written with '-' (-0 too) takes the past patterns, any other
// the future ones; the plural category is that of the unsigned value as written (1.0 is
// not "one" in English), read exactly however many digits it has (I18N_FORMAT_DATA when
// the locale's rules read more of a long value than exact selection keeps), and the
// number is written unsigned with every written digit.
I18nResult<std::string> format_relative_time_with_profile(NumberFormatterCache& cache,
                                                          const ProfileMap<RelativeTimeProfile>& profiles,
                                                          std::string_view locale, std::string_view profile,
                                                          std::string_view value, std::string_view unit);

}  // namespace nuvra::i18n
