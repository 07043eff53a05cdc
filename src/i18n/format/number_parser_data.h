// What the number and percent input parsers learn from the locale: the digits, separators,
// sign affixes and group sizes the decimal formatter uses, and the affixes the percent
// formatter puts around a number. Derived from the same ICU data and formatters as the
// formatting methods, so every text they write can be typed back in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "i18n/formats/i18n_error.h"

namespace nuvra::i18n {

class NumberFormatterCache;
struct CachedLocale;

struct NumberParserData {
  std::array<char32_t, 10> digits{};  // digits[i] has the value i
  std::string decimal;
  std::string grouping;
  std::string minus_prefix;
  std::string minus_suffix;
  std::string plus_prefix;
  std::string plus_suffix;
  std::string numbering_system;  // ICU's name: "latn", "arab", "arabext", ...
  uint32_t primary_group = 0;    // 0: the locale does not group
  uint32_t secondary_group = 0;  // the primary size when the pattern has no second one
  bool operator==(const NumberParserData&) const = default;
};

struct PercentAffixPattern {
  std::string prefix;  // directional marks removed
  std::string suffix;
  bool negative = false;
  bool operator==(const PercentAffixPattern&) const = default;
};

struct PercentParserData {
  NumberParserData numbers;
  // The negative, explicit-plus and standard patterns, the order the parser tries them.
  std::array<PercentAffixPattern, 3> patterns;
  bool operator==(const PercentParserData&) const = default;
};

// The locale's number symbols. `profile` only names the caller's profile in errors:
// I18N_FORMAT_DATA "could not construct number parser profile {quoted}: {ICU error}",
// then I18N_NUMBER_PARSE_DATA "number profile {quoted} did not load decimal symbols" (a
// separator is empty) or "... did not load decimal digits" (a digit is not one character).
// Successes are kept in the cached locale.
I18nResult<NumberParserData> load_number_parser_data(NumberFormatterCache& cache, CachedLocale& locale,
                                                     std::string_view profile);

// The number symbols (errors of load_number_parser_data unchanged), then the three percent
// patterns cut from the percent formatter's texts for 1234567.89, -1234567.89 and the
// explicit-plus form around the decimal formatter's text for 1234567.89. Failures:
// I18N_FORMAT_DATA with "percent parser", I18N_PERCENT_PARSE_DATA "percent profile
// {quoted} did not preserve its localized number". Successes are kept in the cached locale.
I18nResult<PercentParserData> load_percent_parser_data(NumberFormatterCache& cache, CachedLocale& locale,
                                                       std::string_view profile);

// Every '%' replaced by U+066A ARABIC PERCENT SIGN when `numbering_system` is exactly
// "arab" or "arabext"; otherwise the text unchanged.
std::string percent_sign_for_numbering_system(std::string text, std::string_view numbering_system);

// The text without U+200E, U+200F and U+061C; every other byte in order.
std::string strip_directional_marks(std::string_view text);

// Any of the embedding and override controls U+202A..U+202E or the isolates U+2066..U+2069,
// which typed input may not carry.
bool contains_embedding_or_isolate(std::string_view text);

}  // namespace nuvra::i18n
