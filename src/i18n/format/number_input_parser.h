// Judges a number or percent field as the user types it, in the locale's own forms: valid
// (with the exact value as plain ASCII decimal text), incomplete (more typing can fix it)
// or invalid (with a stable error kind). The user's text never raises; only the set-up
// (profile, locale, locale data) can fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "i18n/format/number_format.h"
#include "i18n/format/number_parser_data.h"
#include "i18n/formats/format_registry.h"
#include "i18n/formats/i18n_error.h"

namespace nuvra::i18n {

enum class ParseState : uint8_t { Valid, Incomplete, Invalid };

struct NumberParseResult {
  ParseState state = ParseState::Valid;
  std::string value;       // Valid only: "-"? digits ("." digits)?, zeros as typed
  std::string_view error;  // not Valid: an error kind such as "unfinished_group" (static text)
  bool operator==(const NumberParseResult&) const = default;
};

std::string_view parse_state_text(ParseState state);  // "valid", "incomplete", "invalid"

// A plain number: sign affixes (the locale's or a leading ASCII '+'/'-'), the locale's
// digits, decimal separator and groups. Linear in the text.
NumberParseResult scan_number_input(std::string_view text, const NumberParserData& data);

// A number with an optional exponent ('E' or 'e', an ASCII sign, the locale's digits).
NumberParseResult scan_scientific_input(std::string_view text, const NumberParserData& data);

// A percent typed with the locale's affixes (the "required" affix mode): embedding and
// isolate controls refused, directional marks ignored, the first fitting pattern of
// `data.patterns` scanned and made a ratio.
NumberParseResult scan_percent_input(std::string_view input, const PercentParserData& data);

// A scanned percent made a ratio: negated if `negative`, then divided by 100.
NumberParseResult percent_value(NumberParseResult result, bool negative);

// {"state":...,"value":...,"error":...}, compact.
json::Result<std::string> write_number_parse_result(const NumberParseResult& result);

// Number profile, locale, number parser data, then the scan the profile's notation picks;
// the result as JSON (I18N_NUMBER_PARSE_JSON if it cannot be written).
I18nResult<std::string> parse_number_json(NumberFormatterCache& cache, const ProfileMap<NumberProfile>& profiles,
                                          std::string_view locale, std::string_view profile,
                                          std::string_view input);

// Percent profile, locale, percent parser data (derived in both affix modes), then the
// affix step of the profile and the ratio; JSON as above (I18N_PERCENT_PARSE_JSON).
I18nResult<std::string> parse_percent_json(NumberFormatterCache& cache, const ProfileMap<PercentProfile>& profiles,
                                           std::string_view locale, std::string_view profile,
                                           std::string_view input);

}  // namespace nuvra::i18n
