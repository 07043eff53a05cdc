// A number with a unit of measurement named by its CLDR identifier, in the profile's width.
#pragma once

#include <string>
#include <string_view>

#include "i18n/format/number_format.h"
#include "i18n/formats/format_registry.h"
#include "i18n/formats/i18n_error.h"

namespace nuvra::i18n {

// Non-empty, and only 'a'..'z', '0'..'9' and '-'.
bool is_unit_identifier(std::string_view unit);

// In this order: the unit profile; the identifier's spelling (I18N_UNIT_ID); the locale;
// the value as an exact decimal; the unit formatter (I18N_FORMAT_DATA, kind "unit"). Only
// units the data lists under their own identifier are served ("meter", "kilometer-per-hour");
// ICU's composition of others ("megameter", "meter-and-centimeter") is refused as missing
// data. The number is written as format_number writes it, signs included, in the pattern
// of its plural category, read exactly however many digits it has; when the locale's rules
// read more of a long value than exact selection keeps, I18N_FORMAT_DATA. Where that
// pattern is a word without the number (Arabic and Hebrew duals, Arabic singulars), a
// positive value keeps the word and a negative one takes the pattern of "other", so its
// sign and number are always written.
I18nResult<std::string> format_unit_with_profile(NumberFormatterCache& cache, const ProfileMap<UnitProfile>& profiles,
                                                 std::string_view locale, std::string_view profile,
                                                 std::string_view value, std::string_view unit);

}  // namespace nuvra::i18n
