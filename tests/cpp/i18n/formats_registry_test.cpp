// Format registry: reading (object and positional forms), validation order and texts,
// the canonical text and its revision, including the 113-byte empty registry.
#include <gtest/gtest.h>

#include <string>

#include "i18n/formats/format_registry.h"

namespace nuvra::i18n {
namespace {

// The canonical text of an empty registry: all nine kinds, in their declared order, each as an
// empty map. The loop below checks that this is 113 bytes.
constexpr std::string_view EMPTY_TEXT =
    R"({"number":{},"percent":{},"currency":{},"date":{},"time":{},"datetime":{},"relative_time":{},"list":{},"unit":{}})";
// Every input that reads to an empty registry must check to this revision, whatever its spelling.
constexpr std::string_view EMPTY_REVISION = "76fea0a6e5ec9b50e86e2442808194247ae49094aaefa7e3233336b1e69ee57b";

// Each test reads through this one wrapper. A failure comes back in the result, and its display()
// is the text the refusal rows compare.
json::Result<FormatRegistrySpec> read(std::string_view text) {
  return json::read_text<FormatRegistrySpec>(text, read_format_registry);
}

// A write failure is recorded with EXPECT, not ASSERT, and the partial output is still returned.
// The caller's comparison then fails as well, instead of the test stopping here.
std::string canonical(const FormatRegistrySpec& registry) {
  json::Writer w;
  EXPECT_TRUE(write_format_registry_json(w, registry).ok());
  return w.out;
}

// The revision of a text that must read and pass the check.
std::string revision_of(std::string_view text) {
  // On any failure this returns an empty string. Two failing texts would then compare equal, so
  // the EXPECTs inside are what report the failure.
  auto registry = read(text);
  EXPECT_TRUE(registry.ok()) << text << ": " << (registry ? "" : registry.error().display());
  if (!registry) return {};
  auto checked = check_format_registry(std::move(registry).value());
  EXPECT_TRUE(checked.ok()) << text;
  return checked ? checked->formats_revision : std::string();
}

// "ok" or "CODE: message" of reading and checking a text.
std::string check_outcome(std::string_view text) {
  auto registry = read(text);
  if (!registry) return "read: " + registry.error().display();
  auto checked = check_format_registry(std::move(registry).value());
  // Check errors come out as "CODE: message", and read errors get the "read: " prefix. That lets
  // one expected string tell which stage refused the text.
  return checked ? std::string("ok") : checked.error().code + ": " + checked.error().message;
}

TEST(FormatRegistry, EmptyRegistryIs113BytesWithKnownRevision) {
  // There are five spellings: an empty object, an empty positional array, the full canonical text,
  // a padded array whose two members fill the first two kinds, and an object that names two kinds
  // in non-declared order. All must read to the default spec.
  for (std::string_view text : {std::string_view("{}"), std::string_view("[]"), EMPTY_TEXT,
                                std::string_view(" [ {} , {} ] "), std::string_view(R"({"unit":{},"number":{}})")}) {
    auto registry = read(text);
    ASSERT_TRUE(registry.ok()) << text;
    EXPECT_EQ(*registry, FormatRegistrySpec{});
    std::string written = canonical(*registry);
    EXPECT_EQ(written, EMPTY_TEXT);
    EXPECT_EQ(written.size(), 113u);
    // The check takes the registry by value, so it is moved only after the canonical text has been
    // taken from it.
    auto checked = check_format_registry(std::move(registry).value());
    ASSERT_TRUE(checked.ok());
    EXPECT_EQ(checked->formats_revision, EMPTY_REVISION);
  }
}

TEST(FormatRegistry, RevisionIgnoresSpellingOfTheInput) {
  // This is the reference: object form, names sorted, and number profile b with an explicit
  // decimal notation.
  std::string sorted = revision_of(
      R"({"number":{"a":{},"b":{"input":{"notation":"decimal"}}},"date":{"d":{"length":"short"}}})");
  // This is the same registry in positional form. ["short", null] is the date profile, and []
  // gives b the default input, which is decimal. The extra empty "list" map changes nothing.
  EXPECT_EQ(revision_of(R"({ "date" : { "d" : [ "short" , null ] } ,
                            "number" : { "b" : [ ] , "a" : { "input" : [ ] } } , "list" : { } })"),
            sorted);
  EXPECT_EQ(revision_of(R"({"date":{"d":{"length":"short"}},"number":{"b":{},"\u0061":{}}})"), sorted);
  // A name repeated in one map keeps its later profile, and the revision is the later one's.
  EXPECT_EQ(revision_of(R"({"date":{"x":{"length":"short"},"x":{"length":"long"}}})"),
            revision_of(R"({"date":{"x":{"length":"long"}}})"));
  // This guards the comparison above: if short and long gave the same revision, the repeated-name
  // case would pass trivially.
  EXPECT_NE(revision_of(R"({"date":{"x":{"length":"short"}}})"), revision_of(R"({"date":{"x":{"length":"long"}}})"));
  // Absent input settings and a written null read alike; the number input is always written.
  auto registry = read(R"({"number":{"n":{}},"date":{"d":{"length":"short"}},"time":{"t":{"length":"short","input":null}}})");
  ASSERT_TRUE(registry.ok());
  // The number profile gains its default input in writing, while the date and time profiles write
  // input as null. All nine kinds appear in declared order.
  EXPECT_EQ(canonical(*registry),
            R"({"number":{"n":{"input":{"notation":"decimal"}}},"percent":{},"currency":{},)"
            R"("date":{"d":{"length":"short","input":null}},"time":{"t":{"length":"short","input":null}},)"
            R"("datetime":{},"relative_time":{},"list":{},"unit":{}})");
}

// Read errors carry a line and column, and the check never runs for them. A repeated top-level
// field is refused, unlike a repeated profile name. An array of ten members is one past the nine
// kinds, so it ends in trailing characters.
TEST(FormatRegistry, ReadingRefusals) {
  struct Row {
    std::string text;
    std::string expected;
  } rows[] = {
      {"null", "read: invalid type: null, expected struct FormatRegistrySpec at line 1 column 4"},
      {"", "read: EOF while parsing a value at line 1 column 0"},
      {R"({"number":{},"number":{}})", "read: duplicate field `number` at line 1 column 21"},
      {R"({"currencies":{}})",
       "read: unknown field `currencies`, expected one of `number`, `percent`, `currency`, `date`, `time`, "
       "`datetime`, `relative_time`, `list`, `unit` at line 1 column 13"},
      {R"({"number":null})", "read: invalid type: null, expected a map at line 1 column 14"},
      {R"({"list":[]})", "read: invalid type: sequence, expected a map at line 1 column 8"},
      {"[{},{},{},{},{},{},{},{},{},{}]", "read: trailing characters at line 1 column 29"},
      {R"({"date":{"d":{"length":"short","input":{"mode":"segments","two_digit_year_start":1.5}}}})",
       "read: invalid type: floating point `1.5`, expected i32 at line 1 column 84"},
  };
  // If a row reads unexpectedly, its actual "ok" or check error shows in the failure message.
  for (const Row& row : rows) EXPECT_EQ(check_outcome(row.text), row.expected) << row.text;
}

// The first error found is reported. The rows fix the order: every name before any year, kinds in
// declared order, the smallest name first within a map, and date before datetime. The year bounds
// 1 and 9900 are inclusive.
TEST(FormatRegistry, ValidationOrderAndTexts) {
  // The message puts the name before this suffix, so an empty name leaves two spaces.
  const std::string name_rule = " must use only ASCII letters, digits, '-' and '_'";
  struct Row {
    std::string text;
    std::string expected;
  } rows[] = {
      {R"({"unit":{"a":{"width":"long"},"Z9":{"width":"long"},"x-y_z":{"width":"long"},"-":{"width":"long"}}})", "ok"},
      {R"({"currency":{"":{}}})", "I18N_FORMAT_PROFILE_NAME: currency format profile name " + name_rule},
      {R"({"currency":{"a.b":{}}})", "I18N_FORMAT_PROFILE_NAME: currency format profile name a.b" + name_rule},
      {R"({"currency":{"a b":{}}})", "I18N_FORMAT_PROFILE_NAME: currency format profile name a b" + name_rule},
      {"{\"currency\":{\"\xC3\xA9\":{}}}",
       "I18N_FORMAT_PROFILE_NAME: currency format profile name \xC3\xA9" + name_rule},
      // Every name is examined before any year; members in declared order; smallest name first.
      {R"({"date":{"d":{"length":"short","input":{"mode":"segments","two_digit_year_start":0}}},"unit":{"b!":{"width":"long"}}})",
       "I18N_FORMAT_PROFILE_NAME: unit format profile name b!" + name_rule},
      {R"({"percent":{"p!":{"input":{"affix":"omit"}}},"number":{"n!":{}}})",
       "I18N_FORMAT_PROFILE_NAME: number format profile name n!" + name_rule},
      {R"({"number":{"z!":{},"a!":{},"m!":{}}})", "I18N_FORMAT_PROFILE_NAME: number format profile name a!" + name_rule},
      {R"({"date":{"d":{"length":"short","input":{"mode":"segments","two_digit_year_start":1}}},)"
       R"("datetime":{"t":{"length":"short","time_zone_name":"none","input":{"mode":"segments","two_digit_year_start":9900}}}})",
       "ok"},
      {R"({"date":{"d":{"length":"short","input":{"mode":"segments","two_digit_year_start":0}}}})",
       "I18N_FORMAT_PROFILE: date format profile d has two_digit_year_start outside 1 through 9900"},
      {R"({"date":{"d":{"length":"short","input":{"mode":"segments","two_digit_year_start":9901}}}})",
       "I18N_FORMAT_PROFILE: date format profile d has two_digit_year_start outside 1 through 9900"},
      {R"({"datetime":{"t":["short","none",["strict_text",-5]]}})",
       "I18N_FORMAT_PROFILE: datetime format profile t has two_digit_year_start outside 1 through 9900"},
      // Date profiles before datetime profiles, whatever the member order in the text.
      {R"({"datetime":{"a":["short","none",["segments",0]]},"date":{"z":["short",["segments",0]]}})",
       "I18N_FORMAT_PROFILE: date format profile z has two_digit_year_start outside 1 through 9900"},
      {R"({"date":{"d":{"length":"short"},"e":{"length":"short","input":{"mode":"segments"}}}})", "ok"},
      // One name in two kinds is fine: the maps are separate name spaces.
      {R"({"date":{"short":{"length":"short"}},"list":{"short":{"kind":"and","length":"short"}}})", "ok"},
  };
  for (const Row& row : rows) EXPECT_EQ(check_outcome(row.text), row.expected) << row.text;
}

// The list is written with "b" before "a". The checked registry still equals the input and lists
// "a" first, because the map keeps names sorted.
TEST(FormatRegistry, CheckReturnsTheRegistryUnchanged) {
  auto registry = read(R"({"list":{"b":{"kind":"or","length":"wide"},"a":{"kind":"and","length":"short"}}})");
  ASSERT_TRUE(registry.ok());
  FormatRegistrySpec copy = *registry;
  auto checked = check_format_registry(std::move(registry).value());
  ASSERT_TRUE(checked.ok());
  EXPECT_EQ(checked->registry, copy);
  // Only the revision's length is fixed here; its value depends on the content.
  EXPECT_EQ(checked->formats_revision.size(), 64u);
  EXPECT_EQ(checked->registry.list.begin()->first, "a");
}

TEST(I18nErrorValues, InternalJsonErrorCarriesTheWriterDisplay) {
  json::Writer w;
  // "\xFF" is not valid UTF-8. The writer records the failure, and writer_status reports it
  // afterwards.
  json::write_string(w, "\xFF");
  auto status = json::writer_status(w);
  ASSERT_FALSE(status.ok());
  I18nError error = internal_json_error(status.error());
  EXPECT_EQ(error, make_i18n_error("I18N_INTERNAL_JSON", "cannot write a text that is not valid UTF-8"));
  // Reader errors go through the same conversion. Their message keeps the line and column, here
  // column 2 at the "]".
  auto positioned = json::read_text<FormatRegistrySpec>("{]", read_format_registry);
  ASSERT_FALSE(positioned.ok());
  EXPECT_EQ(internal_json_error(positioned.error()).message, "key must be a string at line 1 column 2");
}

}  // namespace
}  // namespace nuvra::i18n
