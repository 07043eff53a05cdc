// The browser parser artifact: for one locale, the number symbols of every number profile
// and the percent parser data of every percent profile, as one compact JSON text with a
// content revision, so a form can judge typed numbers the way the server parsers do.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "i18n/format/number_format.h"
#include "i18n/format/number_parser_data.h"
#include "i18n/formats/format_registry.h"
#include "i18n/formats/i18n_error.h"
#include "json/json.h"

namespace nuvra::i18n {

// NumberParserData without the numbering system, plus the notation the parser accepts.
struct BrowserNumberSymbols {
  std::string decimal;
  std::array<char32_t, 10> digits{};
  std::string grouping;
  std::string minus_prefix;
  std::string minus_suffix;
  NumberNotation notation = NumberNotation::Decimal;
  std::string plus_prefix;
  std::string plus_suffix;
  uint32_t primary_group = 0;
  uint32_t secondary_group = 0;
  bool operator==(const BrowserNumberSymbols&) const = default;
};

struct BrowserPercentProfile {
  PercentAffix affix = PercentAffix::Required;
  BrowserNumberSymbols numbers;                 // notation always "decimal"
  std::array<PercentAffixPattern, 3> patterns;  // negative, explicit plus, standard
  bool operator==(const BrowserPercentProfile&) const = default;
};

template <class T>
using BrowserProfileMap = std::map<std::string, T, std::less<>>;

BrowserNumberSymbols browser_number_symbols(const NumberParserData& data, NumberNotation notation);

// Writers of the artifact's parts, keys in ascending byte order; each returns the writer's
// first failure, if any.
json::Status write_number_symbols_json(json::Writer& writer, const BrowserNumberSymbols& symbols);
json::Status write_number_profiles_json(json::Writer& writer, const BrowserProfileMap<BrowserNumberSymbols>& profiles);
json::Status write_percent_patterns_json(json::Writer& writer,
                                         const BrowserProfileMap<BrowserPercentProfile>& profiles);

// The artifact {"formats_revision","locale","number","percent","revision","schema_version"}.
// The locale is parsed (I18N_FORMAT_LOCALE) but written as given; then every number
// profile, then every percent profile, in name order, loads its data (the first failure
// ends the call with that profile's error). The revision is the SHA-256 hex of
// [1,locale,formats_revision,number,percent]. A writer failure is I18N_BROWSER_PARSER_JSON.
I18nResult<std::string> browser_parser_artifact_json(NumberFormatterCache& cache, const FormatRegistrySpec& registry,
                                                     std::string_view formats_revision, std::string_view locale);

}  // namespace nuvra::i18n
