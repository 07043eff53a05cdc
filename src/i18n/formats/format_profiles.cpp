// Reading and canonical writing of the nine format profiles and their input settings.
// Every record here is closed; the field tables give names, order and presence, and the
// JSON reader does the rest (object or array form, refusals, depth budget).
#include "i18n/formats/format_profiles.h"

namespace nuvra::i18n {

namespace {

using json::FieldSpec;
using json::Presence;
using json::RecordMode;
using json::RecordSpec;

// The number profile's single field, and the notation inside it, are Defaulted: an absent field
// never reaches the read callback, so it keeps the value that NumberProfile's own construction
// gave it.
constexpr FieldSpec NUMBER_INPUT_FIELDS[] = {{"notation", Presence::Defaulted}};
constexpr FieldSpec NUMBER_FIELDS[] = {{"input", Presence::Defaulted}};
// Percent settings have no default: both the input record and its affix are Required.
constexpr FieldSpec PERCENT_INPUT_FIELDS[] = {{"affix", Presence::Required}};
constexpr FieldSpec PERCENT_FIELDS[] = {{"input", Presence::Required}};
// Optional fields of profiles may be left out at the end of the array form.
constexpr FieldSpec DATE_INPUT_FIELDS[] = {{"mode", Presence::Required},
                                           {"two_digit_year_start", Presence::OptionalTrailing}};
// DATE_FIELDS serves both DateProfile and TimeProfile (see TIME below), so index 0 is always
// length and index 1 the optional input in both readers.
constexpr FieldSpec DATE_FIELDS[] = {{"length", Presence::Required}, {"input", Presence::OptionalTrailing}};
// Time input settings carry only a mode; there is no year field, so read_time_input needs no field
// index.
constexpr FieldSpec TIME_INPUT_FIELDS[] = {{"mode", Presence::Required}};
// The callback of read_datetime_profile dispatches on these positions (0 length, 1 time_zone_name,
// otherwise input), so reordering this table changes which reader gets which value.
constexpr FieldSpec DATETIME_FIELDS[] = {{"length", Presence::Required},
                                         {"time_zone_name", Presence::Required},
                                         {"input", Presence::OptionalTrailing}};
// Relative-time, list and unit profiles are made only of required enum names.
constexpr FieldSpec RELATIVE_TIME_FIELDS[] = {{"unit", Presence::Required}};
constexpr FieldSpec LIST_FIELDS[] = {{"kind", Presence::Required}, {"length", Presence::Required}};
constexpr FieldSpec UNIT_FIELDS[] = {{"width", Presence::Required}};

// Each spec pairs a record name with its field table; RecordMode::Closed means a key outside the
// table is refused rather than skipped.
constexpr RecordSpec NUMBER_INPUT{"NumberInputProfile", NUMBER_INPUT_FIELDS, RecordMode::Closed};
constexpr RecordSpec NUMBER{"NumberProfile", NUMBER_FIELDS, RecordMode::Closed};
constexpr RecordSpec PERCENT_INPUT{"PercentInputProfile", PERCENT_INPUT_FIELDS, RecordMode::Closed};
constexpr RecordSpec PERCENT{"PercentProfile", PERCENT_FIELDS, RecordMode::Closed};
// With no fields and a closed mode, any key is refused, so only an empty record is accepted.
constexpr RecordSpec EMPTY{"EmptyProfile", {}, RecordMode::Closed};
constexpr RecordSpec DATE_INPUT{"DateInputProfile", DATE_INPUT_FIELDS, RecordMode::Closed};
constexpr RecordSpec DATE{"DateProfile", DATE_FIELDS, RecordMode::Closed};
constexpr RecordSpec TIME_INPUT{"TimeInputProfile", TIME_INPUT_FIELDS, RecordMode::Closed};
// Same field table as DATE, under its own record name.
constexpr RecordSpec TIME{"TimeProfile", DATE_FIELDS, RecordMode::Closed};
// Datetime input reuses the date input table, which is what lets read_year_input read both.
constexpr RecordSpec DATETIME_INPUT{"DateTimeInputProfile", DATE_INPUT_FIELDS, RecordMode::Closed};
constexpr RecordSpec DATETIME{"DateTimeProfile", DATETIME_FIELDS, RecordMode::Closed};
constexpr RecordSpec RELATIVE_TIME{"RelativeTimeProfile", RELATIVE_TIME_FIELDS, RecordMode::Closed};
constexpr RecordSpec LIST{"ListProfile", LIST_FIELDS, RecordMode::Closed};
constexpr RecordSpec UNIT{"UnitProfile", UNIT_FIELDS, RecordMode::Closed};

// json::read_enum yields the position of the matched name, and that position is cast straight to
// E, so the names array must list names in enumerator order: a text equal to names[2] becomes
// E(2). out is assigned only after a successful read.
template <class E, size_t N>
json::Status read_enum_into(json::Reader& r, const std::string_view (&names)[N], E& out) {
  NUVRA_TRY(uint32_t index, json::read_enum(r, names));
  out = static_cast<E>(index);
  return {};
}

// An optional signed year: null is none.
json::Status read_optional_year(json::Reader& r, std::optional<int32_t>& out) {
  // Null is tried first; only when the value is not null is it read as a signed 32-bit year, so
  // negative years are accepted.
  NUVRA_TRY(bool is_null, json::read_null(r));
  if (is_null) {
    out.reset();
    return {};
  }
  NUVRA_TRY(int32_t year, json::read_i32(r));
  out = year;
  return {};
}

// Date and datetime input settings share their fields and rules, not their name.
template <class Input>
json::Result<Input> read_year_input(json::Reader& r, const RecordSpec& spec) {
  // Index 0 is mode and any other index is two_digit_year_start; with OptionalTrailing, an array
  // form that stops after mode leaves the year as Input's default.
  Input input;
  NUVRA_TRY_VOID(json::read_record(r, spec, [&](json::Reader& rr, uint32_t field) -> json::Status {
    if (field == 0) return read_enum_into(rr, INPUT_MODE_NAMES, input.mode);
    return read_optional_year(rr, input.two_digit_year_start);
  }));
  return input;
}

// The record has one field, so the index is ignored.
json::Result<TimeInputProfile> read_time_input(json::Reader& r) {
  TimeInputProfile input;
  NUVRA_TRY_VOID(json::read_record(r, TIME_INPUT, [&](json::Reader& rr, uint32_t) -> json::Status {
    return read_enum_into(rr, INPUT_MODE_NAMES, input.mode);
  }));
  return input;
}

// An optional input-settings field: null is none, anything else the record.
template <class Input, class ReadFn>
json::Status read_optional_input(json::Reader& r, std::optional<Input>& out, ReadFn read) {
  // read must return json::Result<Input>; it is called only for a non-null value, and null clears
  // out rather than leaving an earlier value.
  NUVRA_TRY(bool is_null, json::read_null(r));
  if (is_null) {
    out.reset();
    return {};
  }
  NUVRA_TRY(Input input, read(r));
  out = std::move(input);
  return {};
}

// write_key emits the separating comma unless is_first, then the key; the enum is written by its
// name string.
void write_enum(json::Writer& w, bool& is_first, std::string_view key, std::string_view name) {
  json::write_key(w, is_first, key);
  json::write_string(w, name);
}

// An absent year is written as an explicit null instead of dropping the key, which
// read_optional_year turns back into an empty optional.
void write_optional_year(json::Writer& w, bool& is_first, const std::optional<int32_t>& year) {
  json::write_key(w, is_first, "two_digit_year_start");
  if (year) {
    json::write_i64(w, *year);
  } else {
    json::write_null(w);
  }
}

// Keys are written in field-table order, mode then two_digit_year_start, and always in object
// form.
template <class Input>
void write_year_input(json::Writer& w, const Input& input) {
  json::begin_object(w);
  bool is_first = true;
  write_enum(w, is_first, "mode", name_of(input.mode));
  write_optional_year(w, is_first, input.two_digit_year_start);
  json::end_object(w);
}

}  // namespace

// NUMBER has one field, so the outer callback reads the nested input record directly.
json::Result<NumberProfile> read_number_profile(json::Reader& r) {
  NumberProfile profile;
  NUVRA_TRY_VOID(json::read_record(r, NUMBER, [&](json::Reader& rr, uint32_t) -> json::Status {
    // Present, the input must be a record: null is refused, not taken as the default.
    return json::read_record(rr, NUMBER_INPUT, [&](json::Reader& r3, uint32_t) -> json::Status {
      return read_enum_into(r3, NUMBER_NOTATION_NAMES, profile.input.notation);
    });
  }));
  return profile;
}

// Same nesting as the number profile, but both levels are Required, so an absent input or affix
// fails the read.
json::Result<PercentProfile> read_percent_profile(json::Reader& r) {
  PercentProfile profile;
  NUVRA_TRY_VOID(json::read_record(r, PERCENT, [&](json::Reader& rr, uint32_t) -> json::Status {
    return json::read_record(rr, PERCENT_INPUT, [&](json::Reader& r3, uint32_t) -> json::Status {
      return read_enum_into(r3, PERCENT_AFFIX_NAMES, profile.input.affix);
    });
  }));
  return profile;
}

json::Result<EmptyProfile> read_empty_profile(json::Reader& r) {
  // The callback can only be reached for a declared field, and EMPTY declares none.
  NUVRA_TRY_VOID(json::read_record(r, EMPTY, [](json::Reader&, uint32_t) -> json::Status { return {}; }));
  return EmptyProfile{};
}

json::Result<DateProfile> read_date_profile(json::Reader& r) {
  DateProfile profile;
  NUVRA_TRY_VOID(json::read_record(r, DATE, [&](json::Reader& rr, uint32_t field) -> json::Status {
    if (field == 0) return read_enum_into(rr, DATE_LENGTH_NAMES, profile.length);
    // Index 1 is the input; a null value leaves profile.input empty.
    return read_optional_input(rr, profile.input,
                               [](json::Reader& r3) { return read_year_input<DateInputProfile>(r3, DATE_INPUT); });
  }));
  return profile;
}

json::Result<TimeProfile> read_time_profile(json::Reader& r) {
  TimeProfile profile;
  NUVRA_TRY_VOID(json::read_record(r, TIME, [&](json::Reader& rr, uint32_t field) -> json::Status {
    if (field == 0) return read_enum_into(rr, DATE_LENGTH_NAMES, profile.length);
    // read_time_input is passed as a plain function, since time input needs no record spec
    // argument.
    return read_optional_input(rr, profile.input, read_time_input);
  }));
  return profile;
}

json::Result<DateTimeProfile> read_datetime_profile(json::Reader& r) {
  DateTimeProfile profile;
  NUVRA_TRY_VOID(json::read_record(r, DATETIME, [&](json::Reader& rr, uint32_t field) -> json::Status {
    // Field indices follow DATETIME_FIELDS.
    if (field == 0) return read_enum_into(rr, DATE_LENGTH_NAMES, profile.length);
    if (field == 1) return read_enum_into(rr, TIME_ZONE_NAME_LENGTH_NAMES, profile.time_zone_name);
    return read_optional_input(rr, profile.input, [](json::Reader& r3) {
      return read_year_input<DateTimeInputProfile>(r3, DATETIME_INPUT);
    });
  }));
  return profile;
}

json::Result<RelativeTimeProfile> read_relative_time_profile(json::Reader& r) {
  RelativeTimeProfile profile;
  NUVRA_TRY_VOID(json::read_record(r, RELATIVE_TIME, [&](json::Reader& rr, uint32_t) -> json::Status {
    return read_enum_into(rr, RELATIVE_TIME_UNIT_NAMES, profile.unit);
  }));
  return profile;
}

json::Result<ListProfile> read_list_profile(json::Reader& r) {
  ListProfile profile;
  NUVRA_TRY_VOID(json::read_record(r, LIST, [&](json::Reader& rr, uint32_t field) -> json::Status {
    if (field == 0) return read_enum_into(rr, LIST_KIND_NAMES, profile.kind);
    return read_enum_into(rr, LIST_LENGTH_NAMES, profile.length);
  }));
  return profile;
}

json::Result<UnitProfile> read_unit_profile(json::Reader& r) {
  UnitProfile profile;
  NUVRA_TRY_VOID(json::read_record(r, UNIT, [&](json::Reader& rr, uint32_t) -> json::Status {
    return read_enum_into(rr, UNIT_WIDTH_NAMES, profile.width);
  }));
  return profile;
}

// Returns the writer's first failure, which may have come from any earlier write into w, not only
// this field.
json::Status write_affix_field(json::Writer& w, bool& is_first, PercentAffix affix) {
  write_enum(w, is_first, "affix", name_of(affix));
  return json::writer_status(w);
}

json::Status write_notation_field(json::Writer& w, bool& is_first, NumberNotation notation) {
  write_enum(w, is_first, "notation", name_of(notation));
  return json::writer_status(w);
}

// The canonical form writes the Defaulted input and notation anyway, so every number profile
// writes the same keys.
void write_profile(json::Writer& w, const NumberProfile& profile) {
  json::begin_object(w);
  bool is_first = true;
  json::write_key(w, is_first, "input");
  json::begin_object(w);
  bool input_first = true;
  (void)write_notation_field(w, input_first, profile.input.notation);  // failures stay in w
  json::end_object(w);
  json::end_object(w);
}

void write_profile(json::Writer& w, const PercentProfile& profile) {
  json::begin_object(w);
  bool is_first = true;
  json::write_key(w, is_first, "input");
  json::begin_object(w);
  bool input_first = true;
  (void)write_affix_field(w, input_first, profile.input.affix);  // failures stay in w
  json::end_object(w);
  json::end_object(w);
}

void write_profile(json::Writer& w, const EmptyProfile&) {
  json::begin_object(w);
  json::end_object(w);
}

// The input key is always written, as null when absent, so the object form never relies on
// OptionalTrailing, which applies only to the array form.
void write_profile(json::Writer& w, const DateProfile& profile) {
  json::begin_object(w);
  bool is_first = true;
  write_enum(w, is_first, "length", name_of(profile.length));
  json::write_key(w, is_first, "input");
  if (profile.input) {
    write_year_input(w, *profile.input);
  } else {
    json::write_null(w);
  }
  json::end_object(w);
}

// Time input is written inline with its mode alone, since it has no year to pass through
// write_year_input.
void write_profile(json::Writer& w, const TimeProfile& profile) {
  json::begin_object(w);
  bool is_first = true;
  write_enum(w, is_first, "length", name_of(profile.length));
  json::write_key(w, is_first, "input");
  if (profile.input) {
    json::begin_object(w);
    bool input_first = true;
    write_enum(w, input_first, "mode", name_of(profile.input->mode));
    json::end_object(w);
  } else {
    json::write_null(w);
  }
  json::end_object(w);
}

// Keys go out in DATETIME_FIELDS order, with input written as in the date profile.
void write_profile(json::Writer& w, const DateTimeProfile& profile) {
  json::begin_object(w);
  bool is_first = true;
  write_enum(w, is_first, "length", name_of(profile.length));
  write_enum(w, is_first, "time_zone_name", name_of(profile.time_zone_name));
  json::write_key(w, is_first, "input");
  if (profile.input) {
    write_year_input(w, *profile.input);
  } else {
    json::write_null(w);
  }
  json::end_object(w);
}

void write_profile(json::Writer& w, const RelativeTimeProfile& profile) {
  json::begin_object(w);
  bool is_first = true;
  write_enum(w, is_first, "unit", name_of(profile.unit));
  json::end_object(w);
}

// kind precedes length, matching LIST_FIELDS and the index test in read_list_profile.
void write_profile(json::Writer& w, const ListProfile& profile) {
  json::begin_object(w);
  bool is_first = true;
  write_enum(w, is_first, "kind", name_of(profile.kind));
  write_enum(w, is_first, "length", name_of(profile.length));
  json::end_object(w);
}

void write_profile(json::Writer& w, const UnitProfile& profile) {
  json::begin_object(w);
  bool is_first = true;
  write_enum(w, is_first, "width", name_of(profile.width));
  json::end_object(w);
}

}  // namespace nuvra::i18n
