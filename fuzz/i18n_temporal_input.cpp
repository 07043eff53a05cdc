// Fuzz target for the temporal matcher, the segment readers and the final checks over two
// fixed layouts (Latin month/day/year with a 12-hour clock on a proleptic Gregorian
// calendar; Arabic-Indic digits with month names, one of them shared, on the Persian
// calendar): no input crashes, every result is either valid with a value in range or
// refused with a known kind, and its JSON is written.
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "i18n/format/temporal_input_parser.h"

using namespace nuvra::i18n;
using F = TemporalField;

namespace {

// Refusal kinds that check accepts; a refused result whose error kind is not in this list aborts
// the run.
constexpr std::string_view KINDS[] = {
    "bidi_control",          "wrong_date_separator",     "unfinished_date_separator", "trailing_temporal_input",
    "missing_date_field",    "foreign_or_invalid_digit", "date_field_too_long",       "missing_month_name",
    "unknown_month_name",    "ambiguous_month_name",     "trailing_month_input",      "missing_day_period",
    "unknown_day_period",    "trailing_day_period_input", "missing_second",           "unexpected_second",
    "unexpected_day_period", "missing_temporal_field",   "year_requires_four_digits", "date_field_out_of_range",
    "invalid_date",          "date_out_of_range",        "hour_out_of_range",         "time_field_out_of_range"};

// One layout under test: the matcher's field order and texts, the digit set, the calendar that
// finishes dates, and the optional window passed to finish_date_fields.
struct Layout {
  TemporalParserData data;
  Digits digits{};
  std::unique_ptr<icu::Calendar> calendar;
  std::optional<int32_t> window;
};

Layout latin() {
  Layout l;
  l.data.fields = {F::Month, F::Day, F::Year, F::Hour, F::Minute, F::Second, F::DayPeriod};
  // There is one separator more than there are fields (8 for 7 here, 6 for 5 in the Persian
  // layout): one before each field and one after the last, with both ends empty.
  l.data.separators = {"", "/", "/", ", ", ":", ":", "\xe2\x80\xaf", ""};
  l.data.day_periods = {{"AM", false}, {"PM", true}};
  for (int i = 0; i < 10; ++i) l.digits[i] = U'0' + i;
  UErrorCode status = U_ZERO_ERROR;
  auto* gregorian = new icu::GregorianCalendar(*icu::TimeZone::getGMT(), status);
  // The status from this call and from the constructor above is not checked.
  gregorian->setGregorianChange(-1.8e17, status);
  l.calendar.reset(gregorian);
  l.window = 1950;
  return l;
}

Layout persian() {
  Layout l;
  l.data.fields = {F::Year, F::Month, F::Day, F::Hour, F::Minute};
  l.data.separators = {"", " ", " ", "\xd8\x8c ", ":", ""};
  // Months are written as names, so matching relies on month_names rather than digits.
  l.data.numeric_month = false;
  // Each name maps to the months it may stand for. The second lists two months, {8, 9}, so it is
  // ambiguous, and the third name's bytes are a prefix of both other names.
  l.data.month_names = {{"\xd8\xa2\xd8\xb0\xd8\xb1", {9}}, {"\xd8\xa2\xd8\xa8\xd8\xa7\xd9\x86", {8, 9}},
                        {"\xd8\xa2", {1}}};
  // Digits run from U+06F0 to U+06F9, so ASCII digits do not count as digits in this layout.
  for (int i = 0; i < 10; ++i) l.digits[i] = U'\u06f0' + i;
  UErrorCode status = U_ZERO_ERROR;
  l.calendar.reset(icu::Calendar::createInstance(*icu::TimeZone::getGMT(), icu::Locale("fa@calendar=persian"), status));
  return l;
}

// A valid result needs no error text, at least one part, fields in range and a zero nanosecond. A
// refused one must carry neither part and a listed kind. Either kind of result must then
// serialise.
void check(const TemporalParseResult& r) {
  if (r.state == TemporalState::Valid) {
    if (!r.error.empty() || (!r.date && !r.time)) std::abort();
    if (r.date && (r.date->year < 1 || r.date->year > 9999 || r.date->month < 1 || r.date->month > 12 ||
                   r.date->day < 1 || r.date->day > 31))
      std::abort();
    if (r.time && (r.time->hour > 23 || r.time->minute > 59 || r.time->second > 59 || r.time->nanosecond != 0))
      std::abort();
  } else if (r.date || r.time || std::find(std::begin(KINDS), std::end(KINDS), r.error) == std::end(KINDS)) {
    std::abort();
  }
  if (!write_temporal_parse_result(r)) std::abort();
}

TemporalParseResult refused(const TemporalInputError& e) { return {e.state, std::nullopt, std::nullopt, e.kind}; }

TemporalParseResult finish(const TemporalFieldMap& map, const Layout& l) {
  // Both parts are finished before either is tested, so when both fail the date's error is the one
  // reported.
  auto date = finish_date_fields(map, l.window, *l.calendar);
  auto time = finish_time_fields(map);
  if (!date) return refused(date.error());
  if (!time) return refused(time.error());
  return {TemporalState::Valid, *date, *time, {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Static, so both layouts are built once and reused for every input.
  static const Layout layouts[2] = {latin(), persian()};
  // Segments are the input split at '|'; the last two may be absent.
  std::vector<std::string_view> parts;
  // Splits at '|' into at most seven parts, so the seventh keeps any later bars. For
  // "1|2|2024|3|4" the last two parts stay default views with null data after the resize, and
  // become nullopt below. A trailing bar gives an empty part that is still present.
  for (size_t start = 0;;) {
    const size_t bar = text.find('|', start);
    parts.push_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos || parts.size() == 7) break;
    start = bar + 1;
  }
  parts.resize(7);
  for (const Layout& l : layouts) {
    // The whole input, bars included, also goes through the one-shot matcher.
    auto map = match_temporal_text(text, l.data, l.digits);
    check(map ? finish(*map, l) : refused(map.error()));
    auto date = parse_date_segments(l.data, l.digits, parts[0], parts[1], parts[2]);
    auto time = parse_time_segments(l.data, l.digits, parts[3], parts[4],
                                    parts[5].data() ? std::optional(parts[5]) : std::nullopt,
                                    parts[6].data() ? std::optional(parts[6]) : std::nullopt);
    if (!date) {
      check(refused(date.error()));
    } else if (!time) {
      check(refused(time.error()));
    } else {
      // Date segments fill the date slots of joined; any slot still empty is taken from the time
      // segments.
      TemporalFieldMap joined = *date;
      for (size_t i = 0; i < joined.texts.size(); ++i)
        if (!joined.texts[i]) joined.texts[i] = time->texts[i];
      check(finish(joined, l));
    }
  }
  return 0;
}
