// Format profiles: the named settings for formatting (and for some kinds parsing) one kind
// of value. Each profile and input-settings record is a closed JSON record; its settings are
// enumerations read by name. Readers consume exactly one value from a json::Reader;
// writers append the canonical form (every field, in declared order, null for none).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/json.h"

namespace nuvra::i18n {

// Enumerations; the order of each is the order of its names below.
enum class NumberNotation : uint8_t { Decimal, DecimalOrScientific };
enum class PercentAffix : uint8_t { Required, Omit };
enum class DateLength : uint8_t { Short, Medium, Long };
enum class TimeZoneNameLength : uint8_t { None, Short, Long };
enum class InputMode : uint8_t { StrictText, Segments };
enum class RelativeTimeUnit : uint8_t { Day };
enum class ListKind : uint8_t { And, Or };
enum class ListLength : uint8_t { Wide, Short, Narrow };
enum class UnitWidth : uint8_t { Long, Short, Narrow };

inline constexpr std::string_view NUMBER_NOTATION_NAMES[] = {"decimal", "decimal_or_scientific"};
inline constexpr std::string_view PERCENT_AFFIX_NAMES[] = {"required", "omit"};
inline constexpr std::string_view DATE_LENGTH_NAMES[] = {"short", "medium", "long"};
inline constexpr std::string_view TIME_ZONE_NAME_LENGTH_NAMES[] = {"none", "short", "long"};
inline constexpr std::string_view INPUT_MODE_NAMES[] = {"strict_text", "segments"};
inline constexpr std::string_view RELATIVE_TIME_UNIT_NAMES[] = {"day"};
inline constexpr std::string_view LIST_KIND_NAMES[] = {"and", "or"};
inline constexpr std::string_view LIST_LENGTH_NAMES[] = {"wide", "short", "narrow"};
inline constexpr std::string_view UNIT_WIDTH_NAMES[] = {"long", "short", "narrow"};

inline std::string_view name_of(NumberNotation v) { return NUMBER_NOTATION_NAMES[static_cast<size_t>(v)]; }
inline std::string_view name_of(PercentAffix v) { return PERCENT_AFFIX_NAMES[static_cast<size_t>(v)]; }
inline std::string_view name_of(DateLength v) { return DATE_LENGTH_NAMES[static_cast<size_t>(v)]; }
inline std::string_view name_of(TimeZoneNameLength v) { return TIME_ZONE_NAME_LENGTH_NAMES[static_cast<size_t>(v)]; }
inline std::string_view name_of(InputMode v) { return INPUT_MODE_NAMES[static_cast<size_t>(v)]; }
inline std::string_view name_of(RelativeTimeUnit v) { return RELATIVE_TIME_UNIT_NAMES[static_cast<size_t>(v)]; }
inline std::string_view name_of(ListKind v) { return LIST_KIND_NAMES[static_cast<size_t>(v)]; }
inline std::string_view name_of(ListLength v) { return LIST_LENGTH_NAMES[static_cast<size_t>(v)]; }
inline std::string_view name_of(UnitWidth v) { return UNIT_WIDTH_NAMES[static_cast<size_t>(v)]; }

// Input settings.
struct NumberInputProfile {
  NumberNotation notation = NumberNotation::Decimal;  // defaulted
  bool operator==(const NumberInputProfile&) const = default;
};
struct PercentInputProfile {
  PercentAffix affix = PercentAffix::Required;  // required
  bool operator==(const PercentInputProfile&) const = default;
};
struct DateInputProfile {
  InputMode mode = InputMode::StrictText;        // required
  std::optional<int32_t> two_digit_year_start;  // optional; the registry admits 1..9900
  bool operator==(const DateInputProfile&) const = default;
};
struct TimeInputProfile {
  InputMode mode = InputMode::StrictText;  // required
  bool operator==(const TimeInputProfile&) const = default;
};
struct DateTimeInputProfile {
  InputMode mode = InputMode::StrictText;
  std::optional<int32_t> two_digit_year_start;
  bool operator==(const DateTimeInputProfile&) const = default;
};

// Profiles, one type per registry member.
struct NumberProfile {
  NumberInputProfile input;  // defaulted: notation "decimal"
  bool operator==(const NumberProfile&) const = default;
};
struct PercentProfile {
  PercentInputProfile input;  // required
  bool operator==(const PercentProfile&) const = default;
};
struct EmptyProfile {
  bool operator==(const EmptyProfile&) const = default;
};
struct DateProfile {
  DateLength length = DateLength::Short;
  std::optional<DateInputProfile> input;
  bool operator==(const DateProfile&) const = default;
};
struct TimeProfile {
  DateLength length = DateLength::Short;
  std::optional<TimeInputProfile> input;
  bool operator==(const TimeProfile&) const = default;
};
struct DateTimeProfile {
  DateLength length = DateLength::Short;
  TimeZoneNameLength time_zone_name = TimeZoneNameLength::None;
  std::optional<DateTimeInputProfile> input;
  bool operator==(const DateTimeProfile&) const = default;
};
struct RelativeTimeProfile {
  RelativeTimeUnit unit = RelativeTimeUnit::Day;
  bool operator==(const RelativeTimeProfile&) const = default;
};
struct ListProfile {
  ListKind kind = ListKind::And;
  ListLength length = ListLength::Wide;
  bool operator==(const ListProfile&) const = default;
};
struct UnitProfile {
  UnitWidth width = UnitWidth::Long;
  bool operator==(const UnitProfile&) const = default;
};

// Readers: each consumes one value (after white space) or returns the reading failure.
json::Result<NumberProfile> read_number_profile(json::Reader& reader);
json::Result<PercentProfile> read_percent_profile(json::Reader& reader);
json::Result<EmptyProfile> read_empty_profile(json::Reader& reader);
json::Result<DateProfile> read_date_profile(json::Reader& reader);
json::Result<TimeProfile> read_time_profile(json::Reader& reader);
json::Result<DateTimeProfile> read_datetime_profile(json::Reader& reader);
json::Result<RelativeTimeProfile> read_relative_time_profile(json::Reader& reader);
json::Result<ListProfile> read_list_profile(json::Reader& reader);
json::Result<UnitProfile> read_unit_profile(json::Reader& reader);

// Canonical writers (the registry's text).
void write_profile(json::Writer& writer, const NumberProfile& profile);
void write_profile(json::Writer& writer, const PercentProfile& profile);
void write_profile(json::Writer& writer, const EmptyProfile& profile);
void write_profile(json::Writer& writer, const DateProfile& profile);
void write_profile(json::Writer& writer, const TimeProfile& profile);
void write_profile(json::Writer& writer, const DateTimeProfile& profile);
void write_profile(json::Writer& writer, const RelativeTimeProfile& profile);
void write_profile(json::Writer& writer, const ListProfile& profile);
void write_profile(json::Writer& writer, const UnitProfile& profile);

// The one member of a percent profile's (number profile's) "input" object, written into an
// open object: "," unless `is_first`, then "affix":"required"|"omit" ("notation":...).
// Shared with the browser parser artifact, so both spell the values alike. Returns the
// writer's failure, if any.
json::Status write_affix_field(json::Writer& writer, bool& is_first, PercentAffix affix);
json::Status write_notation_field(json::Writer& writer, bool& is_first, NumberNotation notation);

}  // namespace nuvra::i18n
