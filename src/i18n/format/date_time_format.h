// Date, time and datetime formatting per profile, with optional time-zone names.
// The caller gives calendar fields, never an instant: the fields are turned into an ICU
// date as if they were UTC and formatted in UTC, so no zone conversion can move them. The
// date is proleptic Gregorian (ICU's Julian cutover is moved out of range). A leap second
// is formatted as second 59 and its field text replaced by the locale's "60"; a zone name is
// computed on its own (from the zone's rules at the naming instant, falling back to the
// given offset) and put in place of the pattern's zone field.
#pragma once

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/tzfmt.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "i18n/formats/format_registry.h"
#include "i18n/formats/i18n_error.h"
#include "util/result.h"

namespace nuvra::i18n {

enum class DateFieldSet : uint8_t { Date, Time, DateTime, ZonedShort, ZonedLong };

// The numerals of the numeric fields. `Locale` writes them as the locale's own formatter of
// the length does: in the locale's numbering system, except the fields whose CLDR pattern
// names another one beside it (Hebrew numerals in a Hebrew-calendar date, Chinese day
// numbers, lower-case Roman months in a Hawaiian short date). `Digits` writes every one in
// the locale's numbering system: the temporal parsers read their layouts from it.
enum class DateNumerals : uint8_t { Locale, Digits };

struct DateFormatShape {
  DateFieldSet fields = DateFieldSet::Date;
  DateLength length = DateLength::Short;
  DateNumerals numerals = DateNumerals::Locale;
  auto operator<=>(const DateFormatShape&) const = default;
};

// A locale the cache has parsed, with the ICU formatters built for it. Owned by the cache.
struct CachedDateLocale {
  icu::Locale locale;
  std::map<DateFormatShape, std::unique_ptr<icu::SimpleDateFormat>> formatters;  // at most 24 shapes
  std::unique_ptr<icu::TimeZoneFormat> zone_format;                              // built on the first zoned call
};

// Parsed locales by their text and their date formatters. Not thread-safe: its owner (a
// compiled catalog, used under the interpreter lock) serialises calls. Bounded like the
// number formatter cache: a new locale text past MAX_LOCALES drops the first in text order.
class DateFormatterCache {
 public:
  static constexpr size_t MAX_LOCALES = 32;

  // The locale step (I18N_FORMAT_LOCALE); only successes are kept. Valid until the next call.
  I18nResult<CachedDateLocale*> locale(std::string_view text);
  // Built on first use; on an ICU failure its error name and nothing kept.
  Result<icu::SimpleDateFormat*, std::string> formatter(CachedDateLocale& locale, const DateFormatShape& shape);
  Result<const icu::TimeZoneFormat*, std::string> zone_format(CachedDateLocale& locale);

  size_t locale_count() const { return locales_.size(); }

 private:
  std::map<std::string, std::unique_ptr<CachedDateLocale>, std::less<>> locales_;
};

// The ICU pattern for `shape` in `locale`: the locale's date or time pattern of the length,
// the time pattern without zone fields (with the requested zone name in their place, or
// appended the locale's way, for the zoned sets), an hour cycle from a "hc" keyword, and date
// and time joined by the locale's plain (medium) date-time join.
Result<icu::UnicodeString, std::string> date_format_pattern(const icu::Locale& locale, const DateFormatShape& shape);

// `pattern` without its zone fields and the spaces and punctuation that set them apart.
icu::UnicodeString without_zone_fields(icu::UnicodeString pattern);

// An IANA zone identifier (canonical or alias) as ICU's canonical ID; false for any other
// text, including ICU's own non-IANA IDs and custom offsets such as "GMT+2".
bool canonical_iana_zone(std::string_view text, icu::UnicodeString& canonical);

// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t days_from_civil(int32_t year, uint32_t month, uint32_t day);
uint32_t days_in_month(int32_t year, uint32_t month);
// The fields as the instant the formatters show them at (they format in UTC); a leap
// second is placed on second 59.
UDate field_instant(int32_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                    uint32_t nanosecond);

// In this order, the first failure ending the call: the date profile (unknown name), the
// locale, year, month and day (I18N_DATE_VALUE), the formatter (I18N_FORMAT_DATA).
I18nResult<std::string> format_date_with_profile(DateFormatterCache& cache, const ProfileMap<DateProfile>& profiles,
                                                 std::string_view locale, std::string_view profile, int32_t year,
                                                 uint8_t month, uint8_t day);

// Profile, locale, hour, minute, second (60 accepted), nanosecond (I18N_TIME_VALUE), formatter.
I18nResult<std::string> format_time_with_profile(DateFormatterCache& cache, const ProfileMap<TimeProfile>& profiles,
                                                 std::string_view locale, std::string_view profile, uint8_t hour,
                                                 uint8_t minute, uint8_t second, uint32_t nanosecond);

// Profile, locale, the seven fields (I18N_DATETIME_VALUE); then for a zoned profile the zone
// (I18N_TIME_ZONE_DATA), the offset within eighteen hours (I18N_TIME_ZONE_OFFSET); the
// formatter. `epoch_seconds` only chooses the zone's name; a profile without zone names
// looks at none of the last three arguments.
I18nResult<std::string> format_datetime_with_profile(DateFormatterCache& cache,
                                                     const ProfileMap<DateTimeProfile>& profiles,
                                                     std::string_view locale, std::string_view profile, int32_t year,
                                                     uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                                                     uint8_t second, uint32_t nanosecond, std::string_view time_zone,
                                                     int32_t offset_seconds, int64_t epoch_seconds);

}  // namespace nuvra::i18n
