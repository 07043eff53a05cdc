// Format profiles: reading each of the nine kinds (object and array forms, defaults, enum
// spellings) with the exact refusal texts, and the canonical form reading back equal.
#include <gtest/gtest.h>

#include <string>

#include "i18n/formats/format_profiles.h"
#include "i18n/formats/format_registry.h"

namespace nuvra::i18n {
namespace {

// One kind for each profile reader. Currency is read as an EmptyProfile.
enum class Kind { Number, Percent, Currency, Date, Time, DateTime, RelativeTime, List, Unit };

// Fixes the profile type for json::read_text so each switch branch can pass only its reader.
template <class Profile, class ReadFn>
json::Result<Profile> read_profile_text(std::string_view text, ReadFn read) {
  return json::read_text<Profile>(text, read);
}

std::string outcome(Kind kind, std::string_view text) {
  // A result shows as "ok" or as its error display text with line and column.
  auto show = [](const auto& result) { return result ? std::string("ok") : result.error().display(); };
  switch (kind) {
    case Kind::Number: return show(read_profile_text<NumberProfile>(text, read_number_profile));
    case Kind::Percent: return show(read_profile_text<PercentProfile>(text, read_percent_profile));
    case Kind::Currency: return show(read_profile_text<EmptyProfile>(text, read_empty_profile));
    case Kind::Date: return show(read_profile_text<DateProfile>(text, read_date_profile));
    case Kind::Time: return show(read_profile_text<TimeProfile>(text, read_time_profile));
    case Kind::DateTime: return show(read_profile_text<DateTimeProfile>(text, read_datetime_profile));
    case Kind::RelativeTime: return show(read_profile_text<RelativeTimeProfile>(text, read_relative_time_profile));
    case Kind::List: return show(read_profile_text<ListProfile>(text, read_list_profile));
    case Kind::Unit: return show(read_profile_text<UnitProfile>(text, read_unit_profile));
  }
  // Reached only for a value outside the enum; it gives an empty outcome.
  return {};
}

TEST(FormatProfiles, ReadingAndRefusals) {
  struct Row {
    Kind kind;
    std::string text;
    std::string expected;
  } rows[] = {
      {Kind::Number, "{}", "ok"},
      {Kind::Number, R"({"input":{}})", "ok"},
      {Kind::Number, "[]", "ok"},
      {Kind::Number, "[[]]", "ok"},
      {Kind::Number, R"({"input":null})", "invalid type: null, expected struct NumberInputProfile at line 1 column 13"},
      {Kind::Number, R"({"input":{"notation":"scientific"}})",
       "unknown variant `scientific`, expected `decimal` or `decimal_or_scientific` at line 1 column 33"},
      {Kind::Number, "null", "invalid type: null, expected struct NumberProfile at line 1 column 4"},
      {Kind::Percent, R"({"input":{"affix":"omit"}})", "ok"},
      {Kind::Percent, R"([["required"]])", "ok"},
      {Kind::Percent, "{}", "missing field `input` at line 1 column 2"},
      {Kind::Percent, "[]", "invalid length 0, expected struct PercentProfile with 1 element at line 1 column 2"},
      {Kind::Percent, R"({"input":{}})", "missing field `affix` at line 1 column 11"},
      {Kind::Percent, R"({"input":null})", "invalid type: null, expected struct PercentInputProfile at line 1 column 13"},
      {Kind::Percent, R"({"input":{"affix":"none"}})",
       "unknown variant `none`, expected `required` or `omit` at line 1 column 24"},
      {Kind::Currency, "{}", "ok"},
      {Kind::Currency, "[]", "ok"},
      {Kind::Currency, R"({"symbol":"$"})", "unknown field `symbol`, there are no fields at line 1 column 9"},
      {Kind::Currency, "null", "invalid type: null, expected struct EmptyProfile at line 1 column 4"},
      {Kind::Currency, R"("x")", "invalid type: string \"x\", expected struct EmptyProfile at line 1 column 3"},
      {Kind::Currency, R"(["x"])", "trailing characters at line 1 column 2"},
      {Kind::Date, R"({"length":"medium"})", "ok"},
      {Kind::Date, "{}", "missing field `length` at line 1 column 2"},
      {Kind::Date, R"({"length":"Short"})",
       "unknown variant `Short`, expected one of `short`, `medium`, `long` at line 1 column 17"},
      {Kind::Date, R"({"length":null})", "expected value at line 1 column 11"},
      {Kind::Date, R"({"length":2})", "expected value at line 1 column 11"},
      {Kind::Date, R"({"length":{"short":null}})", "ok"},
      {Kind::Date, "[]", "invalid length 0, expected struct DateProfile with 2 elements at line 1 column 2"},
      {Kind::Date, R"({"length":"short","input":"segments"})",
       "invalid type: string \"segments\", expected struct DateInputProfile at line 1 column 36"},
      {Kind::Date, R"({"length":"short","input":{"mode":"segments","two_digit_year_start":1950}})", "ok"},
      {Kind::Date, R"({"length":"short","input":["segments"]})", "ok"},
      {Kind::Date, R"({"length":"short","input":[]})",
       "invalid length 0, expected struct DateInputProfile with 2 elements at line 1 column 28"},
      {Kind::Date, R"({"length":"short","input":{"mode":"segments","two_digit_year_start":-5}})", "ok"},
      {Kind::Date, R"({"length":"short","input":{"mode":"segments","two_digit_year_start":1950.0}})",
       "invalid type: floating point `1950.0`, expected i32 at line 1 column 74"},
      {Kind::Date, R"({"length":"short","input":{"mode":"segments","two_digit_year_start":2147483648}})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 78"},
      {Kind::Date, R"({"length":"short","input":{"mode":"segments","two_digit_year_start":"1950"}})",
       "invalid type: string \"1950\", expected i32 at line 1 column 74"},
      {Kind::Date, R"({"length":"short","input":{"two_digit_year_start":50}})", "missing field `mode` at line 1 column 53"},
      {Kind::Time, R"({"length":"long"})", "ok"},
      {Kind::Time, R"({"length":"short","input":{"mode":"segments","two_digit_year_start":1950}})",
       "unknown field `two_digit_year_start`, expected `mode` at line 1 column 67"},
      {Kind::DateTime, R"({"length":"short"})", "missing field `time_zone_name` at line 1 column 18"},
      {Kind::DateTime, R"({"input":null})", "missing field `length` at line 1 column 14"},
      {Kind::DateTime, R"({"length":"short","time_zone_name":"none","x":1})",
       "unknown field `x`, expected one of `length`, `time_zone_name`, `input` at line 1 column 45"},
      {Kind::DateTime, R"(["short"])",
       "invalid length 1, expected struct DateTimeProfile with 3 elements at line 1 column 9"},
      {Kind::DateTime, R"(["short","long"])", "ok"},
      {Kind::DateTime, R"(["short","none",{"mode":"strict_text"}])", "ok"},
      {Kind::DateTime, R"(["short","none",null,1])", "trailing characters at line 1 column 22"},
      {Kind::RelativeTime, R"({"unit":"day"})", "ok"},
      {Kind::RelativeTime, R"({"unit":"week"})", "unknown variant `week`, expected `day` at line 1 column 14"},
      {Kind::RelativeTime, "{}", "missing field `unit` at line 1 column 2"},
      {Kind::List, R"({"kind":"or"})", "missing field `length` at line 1 column 13"},
      {Kind::List, R"({"length":"narrow"})", "missing field `kind` at line 1 column 19"},
      {Kind::List, R"({"kind":"and","length":"long"})",
       "unknown variant `long`, expected one of `wide`, `short`, `narrow` at line 1 column 29"},
      {Kind::Unit, R"({"width":"wide"})",
       "unknown variant `wide`, expected one of `long`, `short`, `narrow` at line 1 column 15"},
      // A repeated key is refused even with an equal value; its first value is read first.
      {Kind::Date, R"({"length":"short","length":"short"})", "duplicate field `length` at line 1 column 26"},
      {Kind::Date, R"({"length":"bad","length":"short"})",
       "unknown variant `bad`, expected one of `short`, `medium`, `long` at line 1 column 15"},
  };
  for (const Row& row : rows) EXPECT_EQ(outcome(row.kind, row.text), row.expected) << row.text;
}

// An absent input and a null input read the same. The one-element array form and the map spelling
// of the length give equal profiles too.
TEST(FormatProfiles, DefaultsAndEquivalentForms) {
  auto date = [](std::string_view text) { return *json::read_text<DateProfile>(text, read_date_profile); };
  DateProfile medium = date(R"({"length":"medium"})");
  EXPECT_EQ(medium.length, DateLength::Medium);
  EXPECT_FALSE(medium.input.has_value());
  EXPECT_EQ(date(R"({"length":"medium","input":null})"), medium);
  EXPECT_EQ(date(R"(["medium"])"), medium);
  EXPECT_EQ(date(R"({"length":{"medium":null}})"), medium);
  // Members may come in any order, here input before length, and the nested input may be a
  // positional array.
  DateProfile with_year = date(R"({"input":{"two_digit_year_start":1950,"mode":"segments"},"length":"short"})");
  ASSERT_TRUE(with_year.input.has_value());
  EXPECT_EQ(with_year.input->mode, InputMode::Segments);
  EXPECT_EQ(with_year.input->two_digit_year_start, 1950);
  EXPECT_EQ(date(R"(["short",["segments",1950]])"), with_year);

  auto number = [](std::string_view text) { return *json::read_text<NumberProfile>(text, read_number_profile); };
  // An empty number profile gets the decimal notation.
  EXPECT_EQ(number("{}").input.notation, NumberNotation::Decimal);
  EXPECT_EQ(number(R"({"input":{"notation":"decimal_or_scientific"}})").input.notation,
            NumberNotation::DecimalOrScientific);
}

TEST(FormatProfiles, CanonicalFormReadsBackEqual) {
  FormatRegistrySpec registry;
  // The registry fills all nine kinds and mixes set and unset optionals so both are written.
  registry.number["n"] = NumberProfile{{NumberNotation::DecimalOrScientific}};
  registry.percent["p"] = PercentProfile{{PercentAffix::Omit}};
  registry.currency["c"] = EmptyProfile{};
  registry.date["d0"] = DateProfile{DateLength::Long, std::nullopt};
  registry.date["d1"] = DateProfile{DateLength::Short, DateInputProfile{InputMode::Segments, std::nullopt}};
  registry.date["d2"] = DateProfile{DateLength::Medium, DateInputProfile{InputMode::StrictText, -7}};
  registry.time["t"] = TimeProfile{DateLength::Short, TimeInputProfile{InputMode::Segments}};
  registry.datetime["dt"] =
      DateTimeProfile{DateLength::Long, TimeZoneNameLength::Short, DateTimeInputProfile{InputMode::Segments, 1950}};
  registry.relative_time["r"] = RelativeTimeProfile{};
  registry.list["l"] = ListProfile{ListKind::Or, ListLength::Narrow};
  registry.unit["u"] = UnitProfile{UnitWidth::Narrow};
  json::Writer w;
  ASSERT_TRUE(write_format_registry_json(w, registry).ok());
  // The canonical form writes every field, unset optionals as null, with the kinds in one fixed
  // order. The default relative-time profile comes out as unit "day".
  EXPECT_EQ(w.out,
            R"({"number":{"n":{"input":{"notation":"decimal_or_scientific"}}},)"
            R"("percent":{"p":{"input":{"affix":"omit"}}},"currency":{"c":{}},)"
            R"("date":{"d0":{"length":"long","input":null},)"
            R"("d1":{"length":"short","input":{"mode":"segments","two_digit_year_start":null}},)"
            R"("d2":{"length":"medium","input":{"mode":"strict_text","two_digit_year_start":-7}}},)"
            R"("time":{"t":{"length":"short","input":{"mode":"segments"}}},)"
            R"("datetime":{"dt":{"length":"long","time_zone_name":"short","input":{"mode":"segments","two_digit_year_start":1950}}},)"
            R"("relative_time":{"r":{"unit":"day"}},"list":{"l":{"kind":"or","length":"narrow"}},)"
            R"("unit":{"u":{"width":"narrow"}}})");
  // The canonical text must read back to an equal registry and write again to the identical text.
  auto back = json::read_text<FormatRegistrySpec>(w.out, read_format_registry);
  ASSERT_TRUE(back.ok()) << back.error().display();
  EXPECT_EQ(*back, registry);
  json::Writer again;
  ASSERT_TRUE(write_format_registry_json(again, *back).ok());
  EXPECT_EQ(again.out, w.out);
}

}  // namespace
}  // namespace nuvra::i18n
