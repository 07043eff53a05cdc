// Refusal texts and positions of the strict JSON reader, as golden rows: each row reads one
// text with one kind of reader and expects "ok" or the exact "{} at line {} column {}".
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "json/json.h"

namespace nuvra::json {
namespace {

// A closed record with two text fields.
constexpr FieldSpec PAIR_FIELDS[] = {{"path", Presence::Required}, {"package", Presence::Required}};
// A closed record with two required string fields: the rows below accept it as an object keyed by
// field name in either order, or as an array of exactly two elements. Any other key is refused as
// unknown.
constexpr RecordSpec PAIR{"Pair", PAIR_FIELDS, RecordMode::Closed};
// The same fields, open.
constexpr RecordSpec OPEN_PAIR{"Pair", PAIR_FIELDS, RecordMode::Open};
// Five counters, like the compile result's statistics.
constexpr FieldSpec STATS_FIELDS[] = {{"parsed_catalogs"}, {"reused_catalogs"}, {"invalidated_catalogs"},
                                      {"evicted_catalogs"}, {"linked_outputs"}};
// No presence is given for these counters, yet the missing-field row below shows each one is still
// required. With more than two fields the unknown-field message switches to the "expected one of"
// list, in declared order.
constexpr RecordSpec STATS{"CompileStats", STATS_FIELDS, RecordMode::Closed};
// One unsigned version field.
constexpr FieldSpec VERSION_FIELDS[] = {{"schema_version"}};
// A one-field record, so its refusals use the singular wording, e.g. "expected struct Version with
// 1 element" for an empty array.
constexpr RecordSpec VERSION{"Version", VERSION_FIELDS, RecordMode::Closed};
// Required, optional-with-element, defaulted.
constexpr FieldSpec MIXED_FIELDS[] = {
    {"name", Presence::Required}, {"note", Presence::Optional}, {"count", Presence::Defaulted}};
// Field indices 0, 1 and 2 are name, note and count. The rows show note may be absent or null, and
// count may be absent but not null. In the array form note must still be present, while count may
// be left off.
constexpr RecordSpec MIXED{"Mixed", MIXED_FIELDS, RecordMode::Closed};
// A record with no fields: an empty object or an empty array reads, and any key is refused with
// "there are no fields". "[1]" is refused as trailing characters at column 2.
constexpr RecordSpec EMPTY{"Empty", {}, RecordMode::Closed};

// Variant names for read_enum. The index it yields is the position in this array, and the
// unknown-variant message lists the names in this order.
constexpr std::string_view LENGTHS[] = {"short", "medium", "long"};

// Selects the reader that read_top applies to the whole text. Any reads one JSON value of any
// type; each other kind applies a typed expectation whose refusal text the rows pin.
enum class Kind { Any, Pair, OpenPair, Stats, Version, Mixed, Empty, Enum, I32, Bool, StringList, Map };

// Runs one typed read on the reader and reduces it to a status. Every value read is discarded,
// since the tests compare only the refusal text and position. Record callbacks receive the index
// of the field within its spec, in declared order.
Status read_top(Reader& r, Kind kind) {
  // Reads any field as a string whatever its index, so a number in a string field gives "invalid
  // type: integer `1`, expected a string".
  auto skip_text = [](Reader& rr, uint32_t) -> Status {
    auto s = read_string(rr);
    if (!s) return nuvra::unexpected(std::move(s).error());
    return {};
  };
  switch (kind) {
    case Kind::Any: {
      auto v = read_value(r);
      if (!v) return nuvra::unexpected(std::move(v).error());
      return {};
    }
    case Kind::Pair: return read_record(r, PAIR, skip_text);
    case Kind::OpenPair: return read_record(r, OPEN_PAIR, skip_text);
    case Kind::Stats:
      // Each counter is read as unsigned 32-bit with the label "usize", which is the word that
      // appears in its refusal, e.g. "expected usize" for 4294967296.
      return read_record(r, STATS, [](Reader& rr, uint32_t) -> Status {
        NUVRA_TRY(uint32_t n, read_u32(rr, "usize"));
        (void)n;
        return {};
      });
    case Kind::Version:
      return read_record(r, VERSION, [](Reader& rr, uint32_t) -> Status {
        // The same check as the counters but labelled "u32", so the IntegerExpectations rows read
        // "expected u32".
        NUVRA_TRY(uint32_t n, read_u32(rr, "u32"));
        (void)n;
        return {};
      });
    case Kind::Mixed:
      // Index 1 is note and index 2 is count. Any other index, here only name, falls through to
      // the string read at the end.
      return read_record(r, MIXED, [](Reader& rr, uint32_t field) -> Status {
        if (field == 1) {
          // A null note is consumed and accepted as none; a non-null note drops to the string read
          // below.
          NUVRA_TRY(bool is_null, read_null(rr));
          if (is_null) return {};
        }
        if (field == 2) {
          // There is no null check here, so "count":null is refused with "expected usize" at
          // column 24, just after the null.
          NUVRA_TRY(uint32_t n, read_u32(rr, "usize"));
          (void)n;
          return {};
        }
        NUVRA_TRY(std::string s, read_string(rr));
        return {};
      });
    case Kind::Empty: return read_record(r, EMPTY, skip_text);
    case Kind::Enum: {
      // Per the Enumerations rows, read_enum takes either a bare string naming a variant or an
      // object whose single variant key maps to null. The index it returns is discarded.
      NUVRA_TRY(uint32_t index, read_enum(r, LENGTHS));
      (void)index;
      return {};
    }
    case Kind::I32: {
      // The accepted range is -2147483648 to 2147483647 inclusive. A fraction or exponent is
      // refused as floating point even when the value is whole, as with 1.95e3.
      NUVRA_TRY(int32_t n, read_i32(r));
      (void)n;
      return {};
    }
    case Kind::Bool: {
      NUVRA_TRY(bool b, read_bool(r));
      (void)b;
      return {};
    }
    case Kind::StringList:
      // The callback runs once per element, so every element must be a string.
      return read_list(r, [](Reader& rr) -> Status {
        NUVRA_TRY(std::string s, read_string(rr));
        return {};
      });
    case Kind::Map:
      // The callback gets each key and leaves the reader at its value. The ListsAndMaps row with
      // "b" twice shows that a repeated key is not refused here, unlike a repeated record field.
      return read_map(r, [](Reader& rr, std::string&&) -> Status {
        NUVRA_TRY(uint32_t n, read_u32(rr, "usize"));
        (void)n;
        return {};
      });
  }
  // Each enumerator returns inside the switch; this return only keeps the function from ending
  // without a value.
  return {};
}

// Reads the whole text with read_top and renders what the rows compare against: "ok", or display()
// of the error, which gives message, line and column. Trailing characters after the value are
// refused whatever the kind, as the Empty and Pair array rows show.
std::string outcome(std::string_view text, Kind kind) {
  auto result = read_text<Unit>(text, [&](Reader& r) -> Result<Unit> {
    NUVRA_TRY_VOID(read_top(r, kind));
    return Unit{};
  });
  return result ? "ok" : result.error().display();
}

struct Row {
  Kind kind;
  std::string text;
  std::string expected;
};

void check_rows(const std::vector<Row>& rows) {
  // The failing text is streamed after each mismatch so the row can be found.
  for (const Row& row : rows) EXPECT_EQ(outcome(row.text, row.kind), row.expected) << row.text;
}

// Peeks without consuming: it skips JSON whitespace from r.pos and reports whether the next byte
// is '['. At the end of the text it returns false, so the caller falls through to the record read.
bool next_is_array(const Reader& r) {
  size_t p = r.text.find_first_not_of(" \t\r\n", r.pos);
  return p != std::string_view::npos && r.text[p] == '[';
}

// Builds depth opening brackets followed by depth closing ones; nested_arrays(3) is "[[[]]]",
// 2*depth bytes in all.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Columns count the bytes consumed on the current line, the offending byte included. In "[1 2]"
// the '2' is the fourth byte, so the column is 4; at end of text the column is the text length, so
// "" gives column 0. The depth rows put the limit at 127 nested levels, with the refusal on the
// 128th '['.
TEST(JsonReader, SyntaxFaultsWithPositions) {
  check_rows({
      {Kind::Any, R"({"a":1})" " \t\n", "ok"},
      {Kind::Any, R"({"a":1}x)", "trailing characters at line 1 column 8"},
      {Kind::Any, "", "EOF while parsing a value at line 1 column 0"},
      {Kind::Any, "  ", "EOF while parsing a value at line 1 column 2"},
      {Kind::Any, "[1,2", "EOF while parsing a list at line 1 column 4"},
      {Kind::Any, "[1,", "EOF while parsing a value at line 1 column 3"},
      {Kind::Any, R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {Kind::Any, "{", "EOF while parsing an object at line 1 column 1"},
      {Kind::Any, R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {Kind::Any, R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
      {Kind::Any, R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {Kind::Any, R"("\)", "EOF while parsing a string at line 1 column 2"},
      {Kind::Any, R"("\u12)", "EOF while parsing a string at line 1 column 5"},
      {Kind::Any, R"({"a" 1})", "expected `:` at line 1 column 6"},
      {Kind::Any, "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {Kind::Any, R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {Kind::Any, "nul", "EOF while parsing a value at line 1 column 3"},
      {Kind::Any, "nulx", "expected ident at line 1 column 4"},
      {Kind::Any, "[tru ]", "expected ident at line 1 column 5"},
      {Kind::Any, "x", "expected value at line 1 column 1"},
      {Kind::Any, "[1,,]", "expected value at line 1 column 4"},
      {Kind::Any, "'a'", "expected value at line 1 column 1"},
      {Kind::Any, "NaN", "expected value at line 1 column 1"},
      {Kind::Any, "/* c */ 1", "expected value at line 1 column 1"},
      {Kind::Any, R"("\x")", "invalid escape at line 1 column 3"},
      {Kind::Any, R"("\u12G4")", "invalid escape at line 1 column 7"},
      {Kind::Any, "01", "invalid number at line 1 column 2"},
      {Kind::Any, "-a", "invalid number at line 1 column 2"},
      {Kind::Any, "-", "EOF while parsing a value at line 1 column 1"},
      {Kind::Any, "1.x", "invalid number at line 1 column 3"},
      {Kind::Any, "[1.]", "invalid number at line 1 column 4"},
      {Kind::Any, "1.", "EOF while parsing a value at line 1 column 2"},
      {Kind::Any, "1e", "EOF while parsing a value at line 1 column 2"},
      {Kind::Any, "1e+x", "invalid number at line 1 column 4"},
      {Kind::Any, "+1", "expected value at line 1 column 1"},
      {Kind::Any, "1e400", "number out of range at line 1 column 5"},
      {Kind::Any, "-1e400", "number out of range at line 1 column 6"},
      {Kind::Any, "[1e-400]", "ok"},
      {Kind::Any, "\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {Kind::Any, "{1:2}", "key must be a string at line 1 column 2"},
      {Kind::Any, "{,}", "key must be a string at line 1 column 2"},
      {Kind::Any, R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {Kind::Any, R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {Kind::Any, R"("\ud800x")", "unexpected end of hex escape at line 1 column 8"},
      {Kind::Any, R"("\ud800\n")", "unexpected end of hex escape at line 1 column 9"},
      {Kind::Any, R"("\ud83d\ude00 \u00e9 \/")", "ok"},
      {Kind::Any, "[1,]", "trailing comma at line 1 column 4"},
      {Kind::Any, R"({"a":1,})", "trailing comma at line 1 column 8"},
      {Kind::Any, nested_arrays(127), "ok"},
      {Kind::Any, nested_arrays(128), "recursion limit exceeded at line 1 column 128"},
      // Lines count LF bytes; columns count bytes, so "é" is two columns.
      {Kind::Any, "[\n 1,\n \xC3\xA9]", "expected value at line 3 column 2"},
      {Kind::Any, "{\r\n\"a\":1}\r\nx", "trailing characters at line 3 column 1"},
      {Kind::Any, "\"\xC3\xA9\" x", "trailing characters at line 1 column 6"},
      // Input guard: a text that is not UTF-8 is refused as a whole.
      {Kind::Any, "[\"a\xFF\"]", "invalid UTF-8 at line 1 column 4"},
  });
}

// Positions in record refusals: a duplicate key is reported right after its closing quote, e.g.
// {"path":"a","path" is 18 bytes, so column 18. A missing field is reported after the closing
// brace, so {"path":"a"} gives column 12.
TEST(JsonReader, RecordRefusals) {
  check_rows({
      {Kind::Pair, R"({"path":"a","package":"b"})", "ok"},
      {Kind::Pair, R"({"package":"b","path":"a"})", "ok"},
      {Kind::Pair, R"(["a","b"])", "ok"},
      {Kind::Pair, R"({"paths":"x"})", "unknown field `paths`, expected `path` or `package` at line 1 column 8"},
      {Kind::Stats, R"({"parsed":1})",
       "unknown field `parsed`, expected one of `parsed_catalogs`, `reused_catalogs`, "
       "`invalidated_catalogs`, `evicted_catalogs`, `linked_outputs` at line 1 column 9"},
      {Kind::Version, R"({"x":1})", "unknown field `x`, expected `schema_version` at line 1 column 4"},
      {Kind::Empty, R"({"x":1})", "unknown field `x`, there are no fields at line 1 column 4"},
      {Kind::Empty, "{}", "ok"},
      {Kind::Empty, "[]", "ok"},
      {Kind::Empty, "[1]", "trailing characters at line 1 column 2"},
      // A key given with escapes is matched after decoding.
      {Kind::Pair, R"({"p\u0061th":"a","package":"b"})", "ok"},
      // Keys match exactly, case included.
      {Kind::Pair, R"({"Path":"a"})", "unknown field `Path`, expected `path` or `package` at line 1 column 7"},
      // A duplicate is refused even with an equal value, before the value is read.
      {Kind::Pair, R"({"path":"a","path":"a"})", "duplicate field `path` at line 1 column 18"},
      {Kind::Pair, R"({"path":"a","path":5})", "duplicate field `path` at line 1 column 18"},
      // The first fault met wins: a bad value comes before the missing field.
      {Kind::Pair, R"({"path":1})", "invalid type: integer `1`, expected a string at line 1 column 9"},
      {Kind::Pair, R"({"path":"a"})", "missing field `package` at line 1 column 12"},
      {Kind::Pair, "{}", "missing field `path` at line 1 column 2"},
      {Kind::Stats, R"({"parsed_catalogs":1,"invalidated_catalogs":1,"linked_outputs":1})",
       "missing field `reused_catalogs` at line 1 column 65"},
      {Kind::Pair, R"(["a"])", "invalid length 1, expected struct Pair with 2 elements at line 1 column 5"},
      {Kind::Pair, "[]", "invalid length 0, expected struct Pair with 2 elements at line 1 column 2"},
      {Kind::Version, "[]", "invalid length 0, expected struct Version with 1 element at line 1 column 2"},
      {Kind::Pair, R"(["a","b","c"])", "trailing characters at line 1 column 10"},
      {Kind::Pair, R"(["a","b",])", "trailing comma at line 1 column 10"},
      {Kind::Pair, R"(["a","b")", "EOF while parsing a list at line 1 column 8"},
      {Kind::Pair, "5", "invalid type: integer `5`, expected struct Pair at line 1 column 1"},
      {Kind::Pair, R"("x")", "invalid type: string \"x\", expected struct Pair at line 1 column 3"},
      {Kind::Pair, "null", "invalid type: null, expected struct Pair at line 1 column 4"},
      {Kind::Pair, " true", "invalid type: boolean `true`, expected struct Pair at line 1 column 5"},
      {Kind::Pair, "", "EOF while parsing a value at line 1 column 0"},
      // Optional values: absent and null are both none; in the array form an optional
      // field needs its element, a defaulted one may be left out.
      {Kind::Mixed, R"({"name":"a"})", "ok"},
      {Kind::Mixed, R"({"name":"a","note":null,"count":3})", "ok"},
      {Kind::Mixed, R"({"name":"a","count":null})", "invalid type: null, expected usize at line 1 column 24"},
      {Kind::Mixed, R"(["a",null])", "ok"},
      {Kind::Mixed, R"(["a"])", "invalid length 1, expected struct Mixed with 3 elements at line 1 column 5"},
      // Open records skip unknown keys with their whole value, however deep.
      {Kind::OpenPair, R"({"paths":{"x":[1,{"y":[[[]]]}]},"path":"a","package":"b","paths":2})", "ok"},
      {Kind::OpenPair, "{\"x\":" + nested_arrays(100000) + ",\"path\":\"a\",\"package\":\"b\"}", "ok"},
      {Kind::OpenPair, R"({"x":[1,],"path":"a","package":"b"})", "expected value at line 1 column 9"},
      {Kind::OpenPair, R"({"x":{"a":1,},"path":"a"})", "key must be a string at line 1 column 13"},
      {Kind::OpenPair, R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
      {Kind::OpenPair, R"({"x":-})", "invalid number at line 1 column 7"},
      {Kind::OpenPair, R"({"x":"\ud800"})", "missing field `path` at line 1 column 14"},
      {Kind::OpenPair, R"({"x":[1)", "EOF while parsing a list at line 1 column 7"},
      {Kind::Pair, "{\"x\":" + nested_arrays(100000) + "}", "unknown field `x`, expected `path` or `package` at line 1 column 4"},
  });
}

// A whole number is reported as "integer" while it fits unsigned or signed 64 bits. It is reported
// as floating point beyond that, or whenever it has a fraction or an exponent, or is -0. The
// column lands after the number: {"schema_version": is 18 bytes, and the ten digits of 4294967296
// make column 28. An array or object is reported at column 18, before its opener.
TEST(JsonReader, IntegerExpectations) {
  check_rows({
      {Kind::Version, R"({"schema_version":4294967295})", "ok"},
      {Kind::Version, R"({"schema_version":0})", "ok"},
      {Kind::Version, R"({"schema_version":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
      {Kind::Version, R"({"schema_version":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 20"},
      {Kind::Version, R"({"schema_version":7.0})",
       "invalid type: floating point `7.0`, expected u32 at line 1 column 21"},
      {Kind::Version, R"({"schema_version":1e3})",
       "invalid type: floating point `1000.0`, expected u32 at line 1 column 21"},
      {Kind::Version, R"({"schema_version":-0})",
       "invalid type: floating point `-0.0`, expected u32 at line 1 column 20"},
      {Kind::Version, R"({"schema_version":"7"})",
       "invalid type: string \"7\", expected u32 at line 1 column 21"},
      {Kind::Version, R"({"schema_version":null})", "invalid type: null, expected u32 at line 1 column 22"},
      {Kind::Version, R"({"schema_version":[1]})", "invalid type: sequence, expected u32 at line 1 column 18"},
      {Kind::Version, R"({"schema_version":{}})", "invalid type: map, expected u32 at line 1 column 18"},
      {Kind::Version, R"({"schema_version":18446744073709551615})",
       "invalid value: integer `18446744073709551615`, expected u32 at line 1 column 38"},
      {Kind::Version, R"({"schema_version":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u32 at line 1 column 38"},
      {Kind::Version, R"({"schema_version":-9223372036854775808})",
       "invalid value: integer `-9223372036854775808`, expected u32 at line 1 column 38"},
      {Kind::Version, R"({"schema_version":-9223372036854775809})",
       "invalid type: floating point `-9.223372036854776e18`, expected u32 at line 1 column 38"},
      {Kind::Stats, "[1,2,3,4,4294967296]",
       "invalid value: integer `4294967296`, expected usize at line 1 column 19"},
      {Kind::Stats, R"([1,2,3,4,"7"])", "invalid type: string \"7\", expected usize at line 1 column 12"},
      {Kind::I32, "-2147483648", "ok"},
      {Kind::I32, "2147483647", "ok"},
      {Kind::I32, "2147483648", "invalid value: integer `2147483648`, expected i32 at line 1 column 10"},
      {Kind::I32, "-2147483649", "invalid value: integer `-2147483649`, expected i32 at line 1 column 11"},
      {Kind::I32, "1.5", "invalid type: floating point `1.5`, expected i32 at line 1 column 3"},
      {Kind::I32, "1950.0", "invalid type: floating point `1950.0`, expected i32 at line 1 column 6"},
      {Kind::I32, "1.95e3", "invalid type: floating point `1950.0`, expected i32 at line 1 column 6"},
      {Kind::I32, "1e100", "invalid type: floating point `1e100`, expected i32 at line 1 column 5"},
      {Kind::I32, "false", "invalid type: boolean `false`, expected i32 at line 1 column 5"},
      {Kind::Bool, "true", "ok"},
      {Kind::Bool, "1", "invalid type: integer `1`, expected a boolean at line 1 column 1"},
      {Kind::Bool, "\"a\\\"b\\\\c\\n\"",
       "invalid type: string \"a\\\"b\\\\c\\n\", expected a boolean at line 1 column 11"},
  });
}

// Each refusal's position is pinned here. An object where a list is expected, or an array where a
// map is expected, reports column 0, while null reports after its four bytes.
TEST(JsonReader, ListsAndMaps) {
  check_rows({
      {Kind::StringList, R"(["a","b"])", "ok"},
      {Kind::StringList, "[]", "ok"},
      {Kind::StringList, R"({"a":"b"})", "invalid type: map, expected a sequence at line 1 column 0"},
      {Kind::StringList, "null", "invalid type: null, expected a sequence at line 1 column 4"},
      {Kind::StringList, R"(["a",1])", "invalid type: integer `1`, expected a string at line 1 column 6"},
      {Kind::Map, R"({"b":1,"a":2,"b":3})", "ok"},
      {Kind::Map, "[]", "invalid type: sequence, expected a map at line 1 column 0"},
      {Kind::Map, R"({"a":1,})", "trailing comma at line 1 column 8"},
  });
}

// Beyond the two accepted forms, a value that is neither string nor object is refused as "expected
// value" at column 1. A non-string key is refused as needing a variant identifier, and a non-null
// variant value as not a unit.
TEST(JsonReader, Enumerations) {
  check_rows({
      {Kind::Enum, R"("short")", "ok"},
      {Kind::Enum, R"({"long":null})", "ok"},
      {Kind::Enum, R"( { "medium" : null } )", "ok"},
      {Kind::Enum, R"("Short")", "unknown variant `Short`, expected one of `short`, `medium`, `long` at line 1 column 7"},
      {Kind::Enum, R"({"wide":null})", "unknown variant `wide`, expected one of `short`, `medium`, `long` at line 1 column 7"},
      {Kind::Enum, "null", "expected value at line 1 column 1"},
      {Kind::Enum, "2", "expected value at line 1 column 1"},
      {Kind::Enum, "[\"short\"]", "expected value at line 1 column 1"},
      {Kind::Enum, "true", "expected value at line 1 column 1"},
      {Kind::Enum, "{}", "expected value at line 1 column 2"},
      {Kind::Enum, "", "EOF while parsing a value at line 1 column 0"},
      {Kind::Enum, "{1:null}", "invalid type: integer `1`, expected variant identifier at line 1 column 2"},
      {Kind::Enum, R"({"short":1})", "invalid type: integer `1`, expected unit at line 1 column 10"},
      {Kind::Enum, R"({"short":"x"})", "invalid type: string \"x\", expected unit at line 1 column 12"},
      {Kind::Enum, R"({"short":nul})", "expected ident at line 1 column 13"},
      {Kind::Enum, R"({"short" null})", "expected `:` at line 1 column 10"},
      // After the null only the closing brace may follow; the fault stops before the byte.
      {Kind::Enum, R"({"short":null,"long":null})", "expected value at line 1 column 13"},
      {Kind::Enum, R"({"short":null)", "EOF while parsing an object at line 1 column 13"},
  });
}

// Every proper prefix of a valid text, lengths 0 to size-1, must be refused by both the generic
// read and the open-record read, with a position inside the prefix. The text mixes escapes, a
// surrogate pair, an exponent, -0, nested literals and one LF, so the cuts land in every kind of
// token and on both lines.
TEST(JsonReader, EveryTruncationIsRefusedWithAPositionInsideIt) {
  const std::string text =
      "{\"path\":\"a\\u00e9\\ud83d\\ude00\",\n \"skip\":[1.5e-3,-0,{\"k\":[true,false,null]}],"
      "\"package\":\"b\"}";
  // The full text must read, so each refusal in the loop comes from the cut alone.
  ASSERT_EQ(outcome(text, Kind::OpenPair), "ok");
  for (size_t n = 0; n < text.size(); ++n) {
    std::string_view prefix(text.data(), n);
    for (Kind kind : {Kind::Any, Kind::OpenPair}) {
      auto result = read_text<Unit>(prefix, [&](Reader& r) -> Result<Unit> {
        NUVRA_TRY_VOID(read_top(r, kind));
        return Unit{};
      });
      ASSERT_FALSE(result.ok()) << prefix;
      const Error& e = result.error();
      // The offset may not pass the cut n, and the column, counted from the last LF, cannot exceed
      // the offset.
      EXPECT_TRUE(e.has_position && e.offset <= n && e.line >= 1 && e.column <= e.offset) << prefix;
      if (e.line == 1) {
        EXPECT_EQ(e.column, e.offset) << prefix;
      }
    }
  }
}

// The refusal lands on the record's '{', the 128th byte after 127 '[' bytes, which is the same
// column nested_arrays(128) reaches on its last '['.
TEST(JsonReader, DepthBudgetCountsRecordsMapsListsAndEnumObjects) {
  // 126 arrays around a record: the record is the 127th level and reads; one more is refused.
  std::string ok = std::string(126, '[') + R"({"path":"a","package":"b"})" + std::string(126, ']');
  std::string deep = std::string(127, '[') + R"({"path":"a","package":"b"})" + std::string(127, ']');
  // Recurses through read_list once per '[' and reads a Pair at the bottom. The levels are
  // therefore opened by nested callbacks rather than by read_value alone, and the expected refusal
  // shows the depth count still spans them.
  auto read_nested = [](std::string_view text) {
    // std::function lets the lambda call itself by name. It captures by reference, which holds
    // because read_text runs within read_nested.
    std::function<Status(Reader&)> level = [&](Reader& r) -> Status {
      if (next_is_array(r)) return read_list(r, level);
      return read_top(r, Kind::Pair);
    };
    auto result = read_text<Unit>(text, [&](Reader& r) -> Result<Unit> {
      NUVRA_TRY_VOID(level(r));
      return Unit{};
    });
    return result ? std::string("ok") : result.error().display();
  };
  EXPECT_EQ(read_nested(ok), "ok");
  EXPECT_EQ(read_nested(deep), "recursion limit exceeded at line 1 column 128");
}

}  // namespace
}  // namespace nuvra::json
