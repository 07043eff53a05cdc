// Date, time and datetime formatting: field checks, patterns, zone names and the cache.
#include "i18n/format/date_time_format.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/fpositer.h>
#include <unicode/gregocal.h>
#include <unicode/numfmt.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "i18n/format/number_format.h"
#include "i18n/format/profile_lookup.h"
#include "i18n/locale_internal.h"

namespace nuvra::i18n {

namespace {

// Far before year -9999 and inside ICU's calendar limits: no Julian dates ever.
constexpr UDate PROLEPTIC_CUTOVER = -1.0e16;
constexpr int64_t MS_PER_DAY = 86'400'000;
// The naming instant is clamped to the years the fields allow; ICU's zone rules are not
// made for instants millions of years away.
constexpr int64_t MIN_EPOCH_SECONDS = -377'705'116'800;  // -10000-01-01
constexpr int64_t MAX_EPOCH_SECONDS = 253'402'300'799;   // 9999-12-31T23:59:59
constexpr int32_t MAX_OFFSET_SECONDS = 64'800;

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// ---------------------------------------------------------------------------------------
// Field checks.

struct FieldRange {
  std::string_view name;
  int64_t value, low, high;
};

std::optional<I18nError> check_fields(std::string_view code, const FieldRange* fields, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const FieldRange& f = fields[i];
    if (f.value >= f.low && f.value <= f.high) continue;
    std::string message = "The ";
    message += f.name;
    message += " = " + std::to_string(f.value) + " argument is out of range " + std::to_string(f.low) +
               "..=" + std::to_string(f.high);
    return make_i18n_error(std::string(code), std::move(message));
  }
  return std::nullopt;
}

// Day is checked against its month only once year and month are known good.
std::optional<I18nError> check_date(std::string_view code, int32_t year, uint8_t month, uint8_t day) {
  const FieldRange head[] = {{"year", year, -9999, 9999}, {"month", month, 1, 12}};
  if (auto error = check_fields(code, head, 2)) return error;
  const FieldRange tail[] = {{"day", day, 1, days_in_month(year, month)}};
  return check_fields(code, tail, 1);
}

std::optional<I18nError> check_time(std::string_view code, uint8_t hour, uint8_t minute, uint8_t second,
                                    uint32_t nanosecond) {
  const FieldRange fields[] = {{"Hour", hour, 0, 23},
                               {"Minute", minute, 0, 59},
                               {"Second", second, 0, 60},
                               {"Nanosecond", nanosecond, 0, 999'999'999}};
  return check_fields(code, fields, 4);
}

// ---------------------------------------------------------------------------------------
// Patterns. A pattern is runs of one ASCII letter (fields) and literal text (quoted or not).

struct PatternToken {
  int32_t begin = 0, end = 0;
  char16_t letter = 0;  // 0 for literal text
};

bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool is_zone_letter(char16_t c) { return std::u16string_view(u"zZvVOXx").find(c) != std::u16string_view::npos; }
bool is_period_letter(char16_t c) { return c == u'a' || c == u'b' || c == u'B'; }
bool is_hour_letter(char16_t c) { return c == u'h' || c == u'H' || c == u'k' || c == u'K'; }

std::vector<PatternToken> tokenize(const icu::UnicodeString& pattern) {
  std::vector<PatternToken> out;
  const int32_t n = pattern.length();
  int32_t i = 0;
  while (i < n) {
    const char16_t c = pattern[i];
    int32_t j = i + 1;
    if (is_ascii_letter(c)) {
      while (j < n && pattern[j] == c) ++j;
      out.push_back({i, j, c});
    } else {
      if (c == u'\'') {
        while (j < n) {
          if (pattern[j] != u'\'') {
            ++j;
          } else if (j + 1 < n && pattern[j + 1] == u'\'') {
            j += 2;
          } else {
            ++j;
            break;
          }
        }
      }
      out.push_back({i, j, 0});
    }
    i = j;
  }
  return out;
}

bool is_literal(const icu::UnicodeString& pattern, const PatternToken& t, std::u16string_view chars) {
  return t.letter == 0 && t.end - t.begin == 1 && chars.find(pattern[t.begin]) != std::u16string_view::npos;
}

// One unquoted character of the given general categories (a U_GC_*_MASK union).
bool is_literal_of(const icu::UnicodeString& pattern, const PatternToken& t, uint32_t categories) {
  return t.letter == 0 && t.end - t.begin == 1 && pattern[t.begin] != u'\'' &&
         (U_MASK(u_charType(pattern[t.begin])) & categories) != 0;
}
bool is_space(const icu::UnicodeString& pattern, const PatternToken& t) {
  return is_literal(pattern, t, u" \u00a0\u2009\u202f");
}
bool is_opening(const icu::UnicodeString& pattern, const PatternToken& t) {
  return is_literal_of(pattern, t, U_GC_PS_MASK);
}
bool is_closing(const icu::UnicodeString& pattern, const PatternToken& t) {
  return is_literal_of(pattern, t, U_GC_PE_MASK);
}
// White space or punctuation: what stands between fields without being part of one.
bool is_separator(const icu::UnicodeString& pattern, const PatternToken& t) {
  return is_literal_of(pattern, t, U_GC_Z_MASK | U_GC_P_MASK);
}

struct TokenSpan {
  size_t first = 0, last = 0;
};

// The tokens that go with the field at `z` when fields stand on one side of it only: the
// separators up to the neighbouring field and to the pattern's edge ("ss [z]", "a, z",
// "zzzz HH"). Where other literal text comes first, that text and the punctuation after it
// may belong to the neighbour ("ss 'sec'", "H 'ч'. z"), so only the white space and the
// brackets next to the field go with it.
TokenSpan edge_field_span(const icu::UnicodeString& pattern, const std::vector<PatternToken>& tokens, size_t z) {
  TokenSpan span{z, z};
  while (span.first > 0 && is_separator(pattern, tokens[span.first - 1])) --span.first;
  if (span.first > 0 && tokens[span.first - 1].letter == 0) {
    span.first = z;
    while (span.first > 0 &&
           (is_space(pattern, tokens[span.first - 1]) || is_opening(pattern, tokens[span.first - 1])))
      --span.first;
  }
  while (span.last + 1 < tokens.size() && is_separator(pattern, tokens[span.last + 1])) ++span.last;
  if (span.last + 1 < tokens.size() && tokens[span.last + 1].letter == 0) {
    span.last = z;
    while (span.last + 1 < tokens.size() &&
           (is_space(pattern, tokens[span.last + 1]) || is_closing(pattern, tokens[span.last + 1])))
      ++span.last;
  }
  return span;
}

// Whether fields stand before and after token `z`.
std::pair<bool, bool> fields_around(const std::vector<PatternToken>& tokens, size_t z) {
  bool before = false, after = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].letter == 0 || i == z) continue;
    (i < z ? before : after) = true;
  }
  return {before, after};
}

// Removes every field whose letter `drop` selects with the literal text that joined it to
// the rest. Between two fields that is a bracket pair around it and the white space before
// it, else after it; other literal text stays, as one separator must remain.
template <class Pred>
void strip_fields(icu::UnicodeString& pattern, Pred drop) {
  for (;;) {
    const std::vector<PatternToken> tokens = tokenize(pattern);
    size_t z = 0;
    while (z < tokens.size() && !(tokens[z].letter != 0 && drop(tokens[z].letter))) ++z;
    if (z == tokens.size()) return;
    const auto [before, after] = fields_around(tokens, z);
    TokenSpan span{z, z};
    if (before && after) {
      if (is_opening(pattern, tokens[z - 1]) && is_closing(pattern, tokens[z + 1])) {
        --span.first;
        ++span.last;
      }
      const size_t field = span.first;
      while (span.first > 0 && is_space(pattern, tokens[span.first - 1])) --span.first;
      if (span.first == field)
        while (span.last + 1 < tokens.size() && is_space(pattern, tokens[span.last + 1])) ++span.last;
    } else {
      span = edge_field_span(pattern, tokens, z);
    }
    pattern.remove(tokens[span.first].begin, tokens[span.last].end - tokens[span.first].begin);
  }
}

// `pattern` (no zone) with `zone` placed the way `model` places its zone: after the last
// field or before the first, with the literal text that goes with it. None when the model
// has no zone or has one between fields.
std::optional<icu::UnicodeString> place_zone_like(const icu::UnicodeString& model, const icu::UnicodeString& pattern,
                                                  const icu::UnicodeString& zone) {
  const std::vector<PatternToken> tokens = tokenize(model);
  size_t z = 0;
  while (z < tokens.size() && !is_zone_letter(tokens[z].letter)) ++z;
  if (z == tokens.size()) return std::nullopt;
  const auto [field_before, field_after] = fields_around(tokens, z);
  if (field_before == field_after) return std::nullopt;
  const TokenSpan span = edge_field_span(model, tokens, z);
  const int32_t from = tokens[span.first].begin, zb = tokens[z].begin, ze = tokens[z].end, to = tokens[span.last].end;
  icu::UnicodeString out;
  if (!field_after) out.append(pattern);
  out.append(model, from, zb - from).append(zone).append(model, ze, to - ze);
  if (field_after) out.append(pattern);
  return out;
}

void replace_hour_letters(icu::UnicodeString& pattern, char16_t letter) {
  for (const PatternToken& t : tokenize(pattern)) {
    if (!is_hour_letter(t.letter)) continue;
    for (int32_t i = t.begin; i < t.end; ++i) pattern.setCharAt(i, letter);
  }
}

// {0} and {1} of a join pattern replaced in one pass.
icu::UnicodeString substitute(const icu::UnicodeString& join, const icu::UnicodeString& zero,
                              const icu::UnicodeString& one) {
  icu::UnicodeString out;
  const int32_t n = join.length();
  for (int32_t i = 0; i < n; ++i) {
    if (join[i] == u'{' && i + 2 < n && join[i + 2] == u'}' && (join[i + 1] == u'0' || join[i + 1] == u'1')) {
      out += join[i + 1] == u'0' ? zero : one;
      i += 2;
    } else {
      out += join[i];
    }
  }
  return out;
}

// A "hc" keyword of the locale overrides the hour cycle of its time patterns.
void apply_hour_cycle(const icu::Locale& locale, icu::DateTimePatternGenerator& generator, icu::UnicodeString& pattern,
                      UErrorCode& status) {
  char value[8] = {};
  UErrorCode keyword_status = U_ZERO_ERROR;
  const int32_t length = locale.getKeywordValue("hours", value, sizeof value, keyword_status);
  if (U_FAILURE(keyword_status) || length != 3) return;
  const std::string_view cycle(value, 3);
  char16_t letter = 0;
  if (cycle == "h11") letter = u'K';
  if (cycle == "h12") letter = u'h';
  if (cycle == "h23") letter = u'H';
  if (cycle == "h24") letter = u'k';
  if (letter == 0) return;
  const bool want_12 = letter == u'h' || letter == u'K';
  std::optional<bool> has_12;
  for (const PatternToken& t : tokenize(pattern))
    if (is_hour_letter(t.letter)) has_12 = t.letter == u'h' || t.letter == u'K';
  if (!has_12) return;
  if (*has_12 && !want_12) {
    strip_fields(pattern, is_period_letter);
  } else if (!*has_12 && want_12) {
    // The locale's own 12-hour arrangement, with its day period where it puts it.
    icu::UnicodeString skeleton = icu::DateTimePatternGenerator::staticGetSkeleton(pattern, status);
    replace_hour_letters(skeleton, u'h');
    pattern = generator.getBestPattern(skeleton, UDATPG_MATCH_HOUR_FIELD_LENGTH, status);
  }
  replace_hour_letters(pattern, letter);
}

Result<icu::UnicodeString, std::string> locale_pattern(bool date, icu::DateFormat::EStyle style,
                                                       const icu::Locale& locale) {
  std::unique_ptr<icu::DateFormat> format(date ? icu::DateFormat::createDateInstance(style, locale)
                                               : icu::DateFormat::createTimeInstance(style, locale));
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
  if (simple == nullptr) return unexpected(std::string("U_MISSING_RESOURCE_ERROR"));
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  return pattern;
}

std::string error_text(UErrorCode status) { return u_errorName(status); }

icu::DateFormat::EStyle date_style(DateLength length) {
  return length == DateLength::Short    ? icu::DateFormat::kShort
         : length == DateLength::Medium ? icu::DateFormat::kMedium
                                        : icu::DateFormat::kLong;
}

// A formatter of `pattern` for the shape. With the locale's numerals it is the locale's own
// formatter of the shape's fields and length, set to `pattern`: ICU keeps the numbering
// overrides that the locale's CLDR patterns carry ("d=hanidays", "hebr") per field letter,
// and they hold for the new pattern; an explicit "nu" keyword weighs against them as there.
Result<std::unique_ptr<icu::SimpleDateFormat>, std::string> pattern_formatter(const icu::Locale& locale,
                                                                            const DateFormatShape& shape,
                                                                            const icu::UnicodeString& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  if (shape.numerals == DateNumerals::Digits) {
    // The locale's calendar ("ca" keyword or its default) and numbering system.
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return unexpected(error_text(status));
    return format;
  }
  const icu::DateFormat::EStyle style = date_style(shape.length);
  std::unique_ptr<icu::DateFormat> own;
  if (shape.fields == DateFieldSet::Date) {
    own.reset(icu::DateFormat::createDateInstance(style, locale));
  } else if (shape.fields == DateFieldSet::Time) {
    own.reset(icu::DateFormat::createTimeInstance(style, locale));
  } else {
    own.reset(icu::DateFormat::createDateTimeInstance(style, style, locale));
  }
  if (dynamic_cast<icu::SimpleDateFormat*>(own.get()) == nullptr)
    return unexpected(std::string("U_MISSING_RESOURCE_ERROR"));
  std::unique_ptr<icu::SimpleDateFormat> format(static_cast<icu::SimpleDateFormat*>(own.release()));
  format->applyPattern(pattern);
  return format;
}

// The name of the zone in the pattern's place: its specific name at the naming instant,
// else the localized GMT form of the given offset. A fixed-offset zone given another offset
// is no longer that zone: only the offset is shown.
Result<icu::UnicodeString, std::string> zone_name(const icu::TimeZoneFormat& zone_format,
                                                  const icu::UnicodeString& canonical, bool long_name,
                                                  int32_t offset_seconds, int64_t epoch_seconds) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t offset_ms = offset_seconds * 1000;
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(canonical));
  icu::UnicodeString name;
  name.setToBogus();
  const bool fixed = canonical.startsWith(icu::UnicodeString(u"Etc/"));
  if (!fixed || zone->getRawOffset() == offset_ms) {
    int64_t seconds = std::clamp(epoch_seconds, MIN_EPOCH_SECONDS, MAX_EPOCH_SECONDS);
    seconds -= ((seconds % 900) + 900) % 900;  // quarter-hour precision, as the names change
    const UDate instant = static_cast<UDate>(seconds * 1000);
    int32_t raw = 0, dst = 0;
    zone->getOffset(instant, false, raw, dst, status);
    if (U_FAILURE(status)) return unexpected(error_text(status));
    const UTimeZoneNameType type = long_name ? (dst != 0 ? UTZNM_LONG_DAYLIGHT : UTZNM_LONG_STANDARD)
                                             : (dst != 0 ? UTZNM_SHORT_DAYLIGHT : UTZNM_SHORT_STANDARD);
    const icu::TimeZoneNames* names = zone_format.getTimeZoneNames();
    if (names != nullptr) names->getDisplayName(canonical, type, instant, name);
  }
  if (name.isBogus() || name.isEmpty()) {
    name.remove();
    if (long_name) {
      zone_format.formatOffsetLocalizedGMT(offset_ms, name, status);
    } else {
      zone_format.formatOffsetShortLocalizedGMT(offset_ms, name, status);
    }
    if (U_FAILURE(status)) return unexpected(error_text(status));
  }
  return name;
}

// Formats `instant` and replaces the second field by the locale's 60 for a leap second and
// the zone field by `zone`.
Result<std::string, std::string> render(const icu::SimpleDateFormat& format, UDate instant, bool leap_second,
                                        const icu::UnicodeString* zone) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out;
  icu::FieldPositionIterator positions;
  format.format(instant, out, &positions, status);
  if (U_FAILURE(status)) return unexpected(error_text(status));
  struct Edit {
    int32_t begin, end;
    icu::UnicodeString text;
  };
  std::vector<Edit> edits;
  icu::FieldPosition position;
  while (positions.next(position)) {
    const int32_t field = position.getField();
    if (leap_second && field == UDAT_SECOND_FIELD) {
      icu::UnicodeString sixty;
      const icu::NumberFormat* digits = format.getNumberFormatForField(u's');
      if (digits != nullptr) {
        digits->format(int32_t{60}, sixty);
      } else {
        sixty = u"60";
      }
      edits.push_back({position.getBeginIndex(), position.getEndIndex(), sixty});
    } else if (zone != nullptr && field == UDAT_TIMEZONE_FIELD) {
      edits.push_back({position.getBeginIndex(), position.getEndIndex(), *zone});
    }
  }
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
  for (const Edit& e : edits) out.replace(e.begin, e.end - e.begin, e.text);
  return utf8(out);
}

std::string_view kind_word(DateFieldSet fields) {
  switch (fields) {
    case DateFieldSet::Date:
      return "date";
    case DateFieldSet::Time:
      return "time";
    default:
      return "datetime";
  }
}

I18nResult<std::string> format_fields(DateFormatterCache& cache, CachedDateLocale& locale, const DateFormatShape& shape,
                                      std::string_view profile, UDate instant, bool leap_second,
                                      const icu::UnicodeString* zone) {
  auto format = cache.formatter(locale, shape);
  if (!format) return unexpected(format_data_error(kind_word(shape.fields), profile, format.error()));
  auto text = render(**format, instant, leap_second, zone);
  if (!text) return unexpected(format_data_error(kind_word(shape.fields), profile, text.error()));
  return std::move(*text);
}

}  // namespace

// ---------------------------------------------------------------------------------------

UDate field_instant(int32_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                    uint32_t nanosecond) {
  int64_t ms = days_from_civil(year, month, day) * MS_PER_DAY;
  ms += ((int64_t{hour} * 60 + minute) * 60 + std::min<uint8_t>(second, 59)) * 1000 + nanosecond / 1'000'000;
  return static_cast<UDate>(ms);
}

icu::UnicodeString without_zone_fields(icu::UnicodeString pattern) {
  strip_fields(pattern, is_zone_letter);
  return pattern;
}

int64_t days_from_civil(int32_t year, uint32_t month, uint32_t day) {
  // Counted in 400-year eras from March, so February's leap day ends the year.
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t year_of_era = y - era * 400;
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146'097 + day_of_era - 719'468;
}

uint32_t days_in_month(int32_t year, uint32_t month) {
  static constexpr std::array<uint8_t, 12> DAYS = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month != 2) return DAYS[month - 1];
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return leap ? 29 : 28;
}

bool canonical_iana_zone(std::string_view text, icu::UnicodeString& canonical) {
  // ICU also knows the three-letter IDs of an old Java table and the SystemV zones, which
  // the IANA table does not hold.
  static constexpr std::string_view NOT_IANA[] = {"ACT", "AET", "AGT", "ART", "AST", "BET", "BST", "CAT", "CNT",
                                                  "CST", "CTT", "EAT", "ECT", "IET", "IST", "JST", "MIT", "NET",
                                                  "NST", "PLT", "PNT", "PRT", "PST", "SST", "VST"};
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                    c == '_' || c == '-' || c == '+';
    if (!ok) return false;
  }
  if (std::find(std::begin(NOT_IANA), std::end(NOT_IANA), text) != std::end(NOT_IANA)) return false;
  if (text.starts_with("SystemV/")) return false;
  UErrorCode status = U_ZERO_ERROR;
  UBool system = false;
  icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size())), canonical,
                                system, status);
  return U_SUCCESS(status) && system;
}

Result<icu::UnicodeString, std::string> date_format_pattern(const icu::Locale& locale, const DateFormatShape& shape) {
  const icu::DateFormat::EStyle style = date_style(shape.length);
  icu::UnicodeString date_pattern;
  if (shape.fields != DateFieldSet::Time) {
    NUVRA_TRY(date_pattern, locale_pattern(true, style, locale));
    if (shape.fields == DateFieldSet::Date) return date_pattern;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return unexpected(error_text(status));
  NUVRA_TRY(icu::UnicodeString time_pattern, locale_pattern(false, style, locale));
  apply_hour_cycle(locale, *generator, time_pattern, status);
  if (U_FAILURE(status)) return unexpected(error_text(status));

  if (shape.fields == DateFieldSet::ZonedShort || shape.fields == DateFieldSet::ZonedLong) {
    const icu::UnicodeString zone(shape.fields == DateFieldSet::ZonedShort ? u"z" : u"zzzz");
    // Where the locale's pattern has a zone, the name goes there; else where its long time
    // pattern puts one, else the locale's way of adding a field to a pattern.
    std::optional<PatternToken> first;
    for (const PatternToken& t : tokenize(time_pattern)) {
      if (is_zone_letter(t.letter)) {
        first = t;
        break;
      }
    }
    if (first) {
      time_pattern.replace(first->begin, first->end - first->begin, zone);
    } else {
      NUVRA_TRY(const icu::UnicodeString model, locale_pattern(false, icu::DateFormat::kLong, locale));
      auto placed = place_zone_like(model, time_pattern, zone);
      time_pattern = placed ? std::move(*placed)
                            : substitute(generator->getAppendItemFormat(UDATPG_ZONE_FIELD), time_pattern, zone);
    }
  } else {
    time_pattern = without_zone_fields(std::move(time_pattern));
  }
  if (shape.fields == DateFieldSet::Time) return time_pattern;
  // The plain join of the medium length for every length: the long join of some locales
  // reads "{date} at {time}", which is not a form for a date and a time of day.
  const icu::UnicodeString& join = generator->getDateTimeFormat(UDAT_MEDIUM, status);
  if (U_FAILURE(status)) return unexpected(error_text(status));
  return substitute(join, time_pattern, date_pattern);
}

I18nResult<CachedDateLocale*> DateFormatterCache::locale(std::string_view text) {
  auto it = locales_.find(text);
  if (it != locales_.end()) return it->second.get();
  NUVRA_TRY(icu::Locale icu_locale, load_format_locale(text));
  if (locales_.size() >= MAX_LOCALES) locales_.erase(locales_.begin());
  auto slot = std::make_unique<CachedDateLocale>();
  slot->locale = std::move(icu_locale);
  CachedDateLocale* out = slot.get();
  locales_.emplace(std::string(text), std::move(slot));
  return out;
}

Result<icu::SimpleDateFormat*, std::string> DateFormatterCache::formatter(CachedDateLocale& locale,
                                                                          const DateFormatShape& shape) {
  auto it = locale.formatters.find(shape);
  if (it != locale.formatters.end()) return it->second.get();
  NUVRA_TRY(const icu::UnicodeString pattern, date_format_pattern(locale.locale, shape));
  NUVRA_TRY(std::unique_ptr<icu::SimpleDateFormat> format, pattern_formatter(locale.locale, shape, pattern));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(format->getCalendar()->clone());
  if (!calendar) return unexpected(std::string("U_MEMORY_ALLOCATION_ERROR"));
  calendar->setTimeZone(*icu::TimeZone::getGMT());
  if (auto* gregorian = dynamic_cast<icu::GregorianCalendar*>(calendar.get()))
    gregorian->setGregorianChange(PROLEPTIC_CUTOVER, status);
  if (U_FAILURE(status)) return unexpected(error_text(status));
  format->adoptCalendar(calendar.release());
  icu::SimpleDateFormat* out = format.get();
  locale.formatters.emplace(shape, std::move(format));
  return out;
}

Result<const icu::TimeZoneFormat*, std::string> DateFormatterCache::zone_format(CachedDateLocale& locale) {
  if (!locale.zone_format) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZoneFormat> built(icu::TimeZoneFormat::createInstance(locale.locale, status));
    if (U_FAILURE(status) || !built)
      return unexpected(error_text(U_FAILURE(status) ? status : U_MEMORY_ALLOCATION_ERROR));
    locale.zone_format = std::move(built);
  }
  return locale.zone_format.get();
}

// ---------------------------------------------------------------------------------------

I18nResult<std::string> format_date_with_profile(DateFormatterCache& cache, const ProfileMap<DateProfile>& profiles,
                                                 std::string_view locale, std::string_view profile, int32_t year,
                                                 uint8_t month, uint8_t day) {
  NUVRA_TRY(const DateProfile* found, find_date_profile(profiles, profile));
  NUVRA_TRY(CachedDateLocale * cached, cache.locale(locale));
  if (auto error = check_date("I18N_DATE_VALUE", year, month, day)) return unexpected(std::move(*error));
  return format_fields(cache, *cached, {DateFieldSet::Date, found->length}, profile,
                       field_instant(year, month, day, 0, 0, 0, 0), false, nullptr);
}

I18nResult<std::string> format_time_with_profile(DateFormatterCache& cache, const ProfileMap<TimeProfile>& profiles,
                                                 std::string_view locale, std::string_view profile, uint8_t hour,
                                                 uint8_t minute, uint8_t second, uint32_t nanosecond) {
  NUVRA_TRY(const TimeProfile* found, find_time_profile(profiles, profile));
  NUVRA_TRY(CachedDateLocale * cached, cache.locale(locale));
  if (auto error = check_time("I18N_TIME_VALUE", hour, minute, second, nanosecond))
    return unexpected(std::move(*error));
  return format_fields(cache, *cached, {DateFieldSet::Time, found->length}, profile,
                       field_instant(1970, 1, 1, hour, minute, second, nanosecond), second == 60, nullptr);
}

I18nResult<std::string> format_datetime_with_profile(DateFormatterCache& cache,
                                                     const ProfileMap<DateTimeProfile>& profiles,
                                                     std::string_view locale, std::string_view profile, int32_t year,
                                                     uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                                                     uint8_t second, uint32_t nanosecond, std::string_view time_zone,
                                                     int32_t offset_seconds, int64_t epoch_seconds) {
  NUVRA_TRY(const DateTimeProfile* found, find_datetime_profile(profiles, profile));
  NUVRA_TRY(CachedDateLocale * cached, cache.locale(locale));
  constexpr std::string_view code = "I18N_DATETIME_VALUE";
  if (auto error = check_date(code, year, month, day)) return unexpected(std::move(*error));
  if (auto error = check_time(code, hour, minute, second, nanosecond)) return unexpected(std::move(*error));
  const UDate instant = field_instant(year, month, day, hour, minute, second, nanosecond);
  const bool leap_second = second == 60;
  if (found->time_zone_name == TimeZoneNameLength::None)
    return format_fields(cache, *cached, {DateFieldSet::DateTime, found->length}, profile, instant, leap_second,
                         nullptr);

  icu::UnicodeString canonical;
  if (!canonical_iana_zone(time_zone, canonical))
    return unexpected(
        make_i18n_error("I18N_TIME_ZONE_DATA", "ICU does not recognize IANA time-zone ID " + quote_text(time_zone)));
  if (offset_seconds < -MAX_OFFSET_SECONDS || offset_seconds > MAX_OFFSET_SECONDS)
    return unexpected(
        make_i18n_error("I18N_TIME_ZONE_OFFSET",
                        "invalid UTC offset: The time zone offset was invalid. Must be within \u00b118:00:00."));
  const bool long_name = found->time_zone_name == TimeZoneNameLength::Long;
  const DateFormatShape shape{long_name ? DateFieldSet::ZonedLong : DateFieldSet::ZonedShort, found->length};
  auto zone_format = cache.zone_format(*cached);
  if (!zone_format) return unexpected(format_data_error("datetime", profile, zone_format.error()));
  auto name = zone_name(**zone_format, canonical, long_name, offset_seconds, epoch_seconds);
  if (!name) return unexpected(format_data_error("datetime", profile, name.error()));
  return format_fields(cache, *cached, shape, profile, instant, leap_second, &*name);
}

}  // namespace nuvra::i18n
