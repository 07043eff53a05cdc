// Lists joined with the locale's "and" or "or" patterns in one of three widths.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "i18n/format/number_format.h"
#include "i18n/formats/format_registry.h"
#include "i18n/formats/i18n_error.h"

namespace nuvra::i18n {

// In this order: the list profile, the locale, the list formatter of the profile's kind and
// length (I18N_FORMAT_DATA, kind "list"). No texts give "", one text is returned as it is;
// longer lists use the locale's two-item, start, middle and end patterns, with the
// conditional forms some languages have. Texts are inserted unchanged.
I18nResult<std::string> format_list_with_profile(NumberFormatterCache& cache, const ProfileMap<ListProfile>& profiles,
                                                 std::string_view locale, std::string_view profile,
                                                 std::span<const std::string> values);

}  // namespace nuvra::i18n
