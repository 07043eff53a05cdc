// Run-time bundle: the text shapes, canonical_decimal_text, and NUVRA_TEXT, SLOT, NUMBER
// (through a stub hook) and NUVRA_PLURAL (ICU plural rules in en, ar, ru, ja) as a compiled
// pattern calls them. Plural expectations are long-standing CLDR rules for these locales.
#include "i18n/runtime/runtime_bundle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/runtime/text_shapes.h"
#include "util/internal_error.h"
#include "util/sha256.h"

namespace nuvra::i18n {
namespace {

// In the expected rows, NUVRA_TEXT and NUMBER results are wrapped between FSI and PDI; SLOT
// results are not.
const std::string FSI = "\xE2\x81\xA8";  // U+2068
const std::string PDI = "\xE2\x81\xA9";      // U+2069

// canonical_decimal_text rewrites a plain decimal to its shortest form. Trailing fraction zeros
// go, a bare point goes, and zero loses its sign: -0.00 gives 0 and -12.340 gives -12.34. It
// refuses leading zeros, exponents, a plus sign, a point without digits on both sides, surrounding
// spaces and non-ASCII digits.
TEST(RuntimeTextShapes, CanonicalDecimalText) {
  struct Row {
    const char* input;
    const char* expected;  // nullptr: none
  };
  const Row rows[] = {
      {"1.50", "1.5"}, {"1.0", "1"},       {"-0", "0"},        {"-0.00", "0"},    {"-0.10", "-0.1"},
      {"10", "10"},    {"0", "0"},         {"100.000", "100"}, {"-12.340", "-12.34"}, {"0.05", "0.05"},
      {"01", nullptr}, {"1e3", nullptr},   {"", nullptr},      {"-", nullptr},    {".5", nullptr},
      {"1.", nullptr}, {"+1", nullptr},    {"1.2.3", nullptr}, {"-01", nullptr},  {" 1", nullptr},
      {"1 ", nullptr}, {"\xD9\xA1", nullptr},  // ARABIC-INDIC DIGIT ONE is not an ASCII digit
  };
  for (const Row& row : rows) {
    std::optional<std::string> got = canonical_decimal_text(row.input);
    // A null expected value means the input must be refused with nullopt.
    if (row.expected) {
      EXPECT_EQ(got, std::optional<std::string>(row.expected)) << row.input;
    } else {
      EXPECT_EQ(got, std::nullopt) << row.input;
    }
  }
}

// The predicates test shape, not shortest form. is_canonical_decimal accepts 1.50 and -0 although
// canonical_decimal_text rewrites both, while is_canonical_int refuses -0 and leading zeros.
TEST(RuntimeTextShapes, Predicates) {
  for (const char* ok : {"0", "7", "-12", "1000"}) EXPECT_TRUE(is_canonical_int(ok)) << ok;
  for (const char* bad : {"", "-", "-0", "007", "+1", "1.0", " 1"}) EXPECT_FALSE(is_canonical_int(bad)) << bad;
  for (const char* ok : {"0", "-0", "3.14", "1.50", "-0.5", "10"}) EXPECT_TRUE(is_canonical_decimal(ok)) << ok;
  for (const char* bad : {"", ".5", "1.", "01.5", "1.2.3", "1e5", "+1"}) EXPECT_FALSE(is_canonical_decimal(bad)) << bad;

  EXPECT_TRUE(is_slot_marker_text("__NUVRA_SLOT__"));  // 14 bytes: prefix and suffix overlap
  // These fail for one underscore too few, a single underscore at the end, or text before the
  // prefix, so a marker must span the whole string.
  EXPECT_FALSE(is_slot_marker_text("__NUVRA_SLOT_"));
  EXPECT_FALSE(is_slot_marker_text("__NUVRA_SLOT_abc_"));
  EXPECT_FALSE(is_slot_marker_text("x__NUVRA_SLOT_abc__"));

  // A match counts anywhere in the text, whether other text comes before it or after it.
  for (const char* bidi : {"a\xD8\x9C", "\xE2\x80\x8E", "\xE2\x80\x8F", "\xE2\x80\xAA", "\xE2\x80\xAE",
                           "\xE2\x81\xA6", "\xE2\x81\xA9x"})
    EXPECT_TRUE(contains_bidi_control(bidi)) << bidi;
  for (const char* plain : {"abc", "\xE2\x80\xA9", "\xE2\x80\xA9", "\xE2\x81\xA5", "\xE2\x80\xAF", "\xD8\x9B"})
    EXPECT_FALSE(contains_bidi_control(plain)) << plain;
  // A boundary may be a single byte or a multi-byte sequence. \n and \r count as boundaries, while
  // \t in the next list does not.
  for (const char* boundary : {"a\nb", "\r", "\x1C", "\x1D", "\x1E", "\xC2\x85", "\xE2\x80\xA9"})
    EXPECT_TRUE(contains_paragraph_boundary(boundary)) << boundary;
  for (const char* inline_text : {"a b", "\xE2\x80\xA8", "\x0B", "\x0C", "\x1F", "\xC2\x84", "\t"})
    EXPECT_FALSE(contains_paragraph_boundary(inline_text)) << inline_text;
}

// Numbers print as plain decimals without an exponent or needless zeros: 1.0 gives 1 and 1e21
// gives 1 followed by 21 zeros. Error values and default values have no text.
TEST(RuntimeFunctions, ValueTexts) {
  using fluent::Value;
  EXPECT_EQ(fluent_value_text(Value::string("a b")), "a b");
  EXPECT_EQ(fluent_value_text(Value::number_value(1.0)), "1");
  EXPECT_EQ(fluent_value_text(Value::number_value(0.5)), "0.5");
  EXPECT_EQ(fluent_value_text(Value::number_value(-2.25)), "-2.25");
  EXPECT_EQ(fluent_value_text(Value::number_value(0.1)), "0.1");
  EXPECT_EQ(fluent_value_text(Value::number_value(1e21)), "1" + std::string(21, '0'));
  EXPECT_EQ(fluent_value_text(Value::error()), std::nullopt);
  EXPECT_EQ(fluent_value_text(Value{}), std::nullopt);
  std::vector<fluent::NamedValue> named = {
      {"exact", Value::string("1:a")}, {"mode", Value::number_value(2)}, {"x", Value::error()}};
  // Named lookups match the exact name, case included, so Mode misses mode. A named error value
  // has no text.
  EXPECT_EQ(named_arg_text(named, "exact"), "1:a");
  EXPECT_EQ(named_arg_text(named, "mode"), "2");
  EXPECT_EQ(named_arg_text(named, "x"), std::nullopt);
  EXPECT_EQ(named_arg_text(named, "Mode"), std::nullopt);
}

// Stands in for number formatting: knows one profile and shows what it was given; counts
// its calls in the context.
int stub_calls = 0;
// The output value|profile|locale lets a row check exactly what reached the hook. Its two refusals
// supply the reasons expected in NumberThroughTheHook.
I18nResult<std::string> stub_format(void* context, const ProfileMap<NumberProfile>& profiles,
                                    std::string_view locale, std::string_view profile, std::string_view value) {
  // Each call is counted before any check, so refused calls count too. This lets a test tell a
  // call refused before reaching the hook from one the hook refused.
  ++*static_cast<int*>(context);
  if (profiles.find(profile) == profiles.end())
    return unexpected(make_i18n_error("I18N_FORMAT_PROFILE_UNKNOWN", "no such profile"));
  if (!is_canonical_decimal(value)) return unexpected(make_i18n_error("I18N_NUMBER_VALUE", "not a decimal"));
  return std::string(value) + "|" + std::string(profile) + "|" + std::string(locale);
}

// If parsing fails, the test is marked failed and a default Locale is returned so the helper can
// go on.
Locale locale_of(std::string_view text) {
  Result<Locale, LocaleParseError> parsed = parse_locale(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : Locale{};
}

// The bundle has isolation off and the runtime functions installed with hook, and its registry
// holds only the number profile plain. The source must parse and add without errors.
fluent::Bundle runtime_bundle(std::string_view locale, const std::string& source,
                              NumberFormatHook hook = {stub_format, &stub_calls}) {
  fluent::Bundle bundle(std::string(locale), fluent::BundleOptions{false});
  FormatRegistrySpec registry;
  registry.number["plain"] = NumberProfile{};
  I18nResult<void> built = build_runtime_bundle(bundle, locale_of(locale), registry, hook);
  EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error().message);
  fluent::OwnedResource resource = fluent::parse_owned(source);
  EXPECT_TRUE(resource.resource.errors.empty()) << source;
  EXPECT_TRUE(bundle.add_resource(std::move(resource)).empty());
  return bundle;
}

// Formats message m with string arguments: the text, followed by a space and the list of
// formatting errors when there are any.
std::string format_m(const fluent::Bundle& bundle, std::vector<fluent::NamedValue> args) {
  fluent::sort_arguments(args);
  const fluent::Entry* m = bundle.find_message("m");
  EXPECT_NE(m, nullptr);
  if (!m) return {};
  std::vector<fluent::FormatError> errors;
  std::string text = fluent::format_pattern(bundle, m->value, args, errors);
  // When there are errors, the fallback text is followed by a space and the bracketed error list,
  // which is the shape refused() builds.
  return errors.empty() ? text : text + " " + fluent::describe_all(errors);
}

// What format_m gives for a placeable that only holds a refused call of `name`.
std::string refused(const std::string& name, const std::string& reason) {
  // For example, refused("SLOT", "r") gives SLOT() [Function failed: SLOT(): r], where the failed
  // placeable falls back to the function name with empty parentheses.
  return name + "() [Function failed: " + name + "(): " + reason + "]";
}

const std::string ONE_POSITIONAL = "takes one positional argument and no named ones";

struct FunctionRow {
  std::string pattern;  // the value of message m
  std::string x;        // string argument $x
  std::string expected;
};

void check_rows(std::string_view locale, const std::vector<FunctionRow>& rows,
                NumberFormatHook hook = {stub_format, &stub_calls}) {
  for (const FunctionRow& row : rows) {
    // Each row gets a fresh bundle, so rows share no messages, and only $x is passed.
    fluent::Bundle bundle = runtime_bundle(locale, "m = " + row.pattern + "\n", hook);
    EXPECT_EQ(format_m(bundle, {{"x", fluent::Value::string(row.x)}}), row.expected)
        << locale << ": " << row.pattern << " with " << row.x;
  }
}

TEST(RuntimeFunctions, NuvraTextAndSlot) {
  // The accepted marker shape is the prefix, 32 letters, an underscore, 64 letters and a closing
  // double underscore, 112 bytes in all.
  const std::string marker = "__NUVRA_SLOT_" + std::string(32, 'a') + "_" + std::string(64, 'b') + "__";
  // In SLOT(NUVRA_TEXT()), the inner refusal leaves SLOT an error value. Both failures are listed,
  // inner first, after the fallback text SLOT(). SLOT passes a valid marker through unchanged,
  // with no isolation marks even inside surrounding text.
  check_rows("en", {
                       {"a{ NUVRA_TEXT($x) }b", "Ann", "a" + FSI + "Ann" + PDI + "b"},
                       {"{ NUVRA_TEXT($x) }", "l\xE2\x80\xA8l", FSI + "l\xE2\x80\xA8l" + PDI},  // U+2028 passes
                       {"{ NUVRA_TEXT($x) }", "p\xE2\x80\xA9p",
                        refused("NUVRA_TEXT", "the text contains a paragraph boundary")},
                       {"{ NUVRA_TEXT($x) }", "a\nb", refused("NUVRA_TEXT", "the text contains a paragraph boundary")},
                       {"{ NUVRA_TEXT($x) }", "a\x1E", refused("NUVRA_TEXT", "the text contains a paragraph boundary")},
                       {"{ NUVRA_TEXT($x) }", "a\xE2\x80\x8E",
                        refused("NUVRA_TEXT", "the text contains a bidi-control character")},
                       {"{ NUVRA_TEXT($x, a: 1) }", "Ann", refused("NUVRA_TEXT", ONE_POSITIONAL)},
                       {"{ NUVRA_TEXT() }", "Ann", refused("NUVRA_TEXT", ONE_POSITIONAL)},
                       {"{ NUVRA_TEXT(2.50, $x) }", "Ann", FSI + "2.5" + PDI},  // numbers read as text
                       {"{ SLOT($x) }", marker, marker},
                       {"<{ SLOT($x) }>", marker, "<" + marker + ">"},
                       {"{ SLOT($x) }", "__NUVRA_SLOT_abc", refused("SLOT", "its argument is not a Slot marker")},
                       {"{ SLOT($x, n: 1) }", marker, refused("SLOT", ONE_POSITIONAL)},
                       {"{ SLOT() }", marker, refused("SLOT", ONE_POSITIONAL)},
                       {"{ SLOT(NUVRA_TEXT()) }", marker,
                        "SLOT() [Function failed: NUVRA_TEXT(): " + ONE_POSITIONAL +
                            ", Function failed: SLOT(): its argument has no text]"},
                   });
}

// The operand reaches the hook as written, so 1.50 stays 1.50, and a number literal arrives as its
// text. A call needs one positional operand and exactly one named argument, profile, and the
// hook's own error message becomes the refusal reason.
TEST(RuntimeFunctions, NumberThroughTheHook) {
  const std::string ONE_PROFILE = "takes exactly one named argument, profile";
  check_rows("en-US", {
                          {"{ NUMBER($x, profile: \"plain\") }", "1.50", FSI + "1.50|plain|en-US" + PDI},
                          {"{ NUMBER(7, profile: \"plain\") }", "", FSI + "7|plain|en-US" + PDI},
                          {"{ NUMBER($x) }", "1", refused("NUMBER", ONE_PROFILE)},
                          {"{ NUMBER($x, profile: \"plain\", style: \"x\") }", "1", refused("NUMBER", ONE_PROFILE)},
                          {"{ NUMBER($x, style: \"plain\") }", "1", refused("NUMBER", ONE_PROFILE)},
                          // The hook's error message is the reason.
                          {"{ NUMBER($x, profile: \"other\") }", "1", refused("NUMBER", "no such profile")},
                          {"{ NUMBER($x, profile: \"plain\") }", "bad", refused("NUMBER", "not a decimal")},
                          {"{ NUMBER(profile: \"plain\") }", "1", refused("NUMBER", "needs a number operand")},
                      });
  // A default-constructed hook has no function, so NUMBER is refused instead of called.
  check_rows("en", {{"{ NUMBER($x, profile: \"plain\") }", "1", refused("NUMBER", "no number formatting is plugged in")}},
             NumberFormatHook{});
  // The hook is asked only once the call's shape is right.
  int before = stub_calls;
  check_rows("en", {{"{ NUMBER($x, profile: \"plain\", b: 1) }", "1", refused("NUMBER", ONE_PROFILE)},
                    {"{ NUMBER($x, profile: \"plain\") }", "1", FSI + "1|plain|en" + PDI}});
  // Only the second row reaches the hook, because the first has an extra named argument and is
  // refused before it.
  EXPECT_EQ(stub_calls, before + 1);
}

TEST(RuntimeFunctions, PluralCategoriesAndExactValues) {
  struct Row {
    const char* locale;
    std::string value;
    const char* options;  // named arguments after $x, e.g. `, mode: "ordinal"`
    std::string expected;
  };
  // Categories depend on the written form, not only the value: in en, 1 gives one but 1.0 and
  // 1.000 give other. Each constant below is what format_m shows when NUVRA_PLURAL fails in a
  // plain placeable.
  const std::string EXACT_ITEM = refused("NUVRA_PLURAL", "an exact item has no ':'");
  const std::string MODE = refused("NUVRA_PLURAL", "its mode is neither cardinal nor ordinal");
  const std::string NAMED = refused("NUVRA_PLURAL", "takes only the named arguments mode and exact");
  const std::string CANON = refused("NUVRA_PLURAL", "its value is not a canonical decimal");
  // Exact items are scanned left to right and the first numerically equal item wins, so with
  // 1.0:a,1:b the value 1 gives a; 0 matches -0 and 1.5 matches 1.50, though 01 does not match 1.
  // The label is everything after the first colon, so 1:a:b gives a:b and 1: gives empty. A
  // malformed item is refused only if reached before a match: 2:a, gives a for 2 but refuses for
  // 1. An unknown mode is refused only when no exact item matched.
  const Row rows[] = {
      {"en", "1", "", "one"},
      {"en", "1.0", "", "other"},  // a visible fraction digit counts
      {"en", "2", "", "other"},
      {"en", "-1", "", "one"},
      {"en", "1", ", exact: \"1:exact-1\"", "exact-1"},
      {"en", "1.0", ", exact: \"1:exact-1\"", "exact-1"},
      {"en", "1", ", exact: \"1.0:a,1:b\"", "a"},
      {"en", "1", ", exact: \"x,1:b\"", EXACT_ITEM},
      {"en", "1", ", exact: \"01:x,1:b\"", "b"},
      {"en", "1", ", exact: \"2:a,\"", EXACT_ITEM},
      {"en", "2", ", exact: \"2:a,\"", "a"},
      {"en", "1", ", exact: \"\"", EXACT_ITEM},
      {"en", "1", ", exact: \"1:a:b\"", "a:b"},
      {"en", "1", ", exact: \"1:\"", ""},
      {"en", "-0", ", exact: \"0:x\"", "x"},
      {"en", "1.50", ", exact: \"1.5:k\"", "k"},
      {"en", "3", ", exact: \"1:a\"", "other"},
      {"en", "2", ", mode: \"ordinal\"", "two"},
      {"en", "3", ", mode: \"ordinal\"", "few"},
      {"en", "11", ", mode: \"ordinal\"", "other"},
      {"en", "21", ", mode: \"ordinal\"", "one"},
      {"en", "2", ", mode: \"Ordinal\"", MODE},
      {"en", "2", ", mode: \"Ordinal\", exact: \"2:hit\"", "hit"},  // mode unexamined on a match
      {"en", "2", ", mode: \"cardinal\"", "other"},
      {"en", "2", ", type: \"ordinal\"", NAMED},
      {"en", "abc", "", CANON},
      {"en", "01", "", CANON},
      {"en", "123456789012345678901", "", "other"},
      {"en", "1.000", "", "other"},
      // Long values are read exactly: i = 10^18 + 1 is not 1; n%10 = 1 and n%100 = 1.
      {"en", "1000000000000000001", "", "other"},
      {"en", "-1000000000000000001", ", mode: \"ordinal\"", "one"},
      {"en", "1." + std::string(999, '0'), "", "other"},
      {"en", "1." + std::string(1000, '0'), "", "other"},
      {"ru", "100000000000000001", "", "one"},  // v = 0, i%10 = 1, i%100 = 1
      {"en-GB", "1", "", "one"},
      {"ar", "0", "", "zero"},
      {"ar", "1", "", "one"},
      {"ar", "2", "", "two"},
      {"ar", "3", "", "few"},
      {"ar", "11", "", "many"},
      {"ar", "100", "", "other"},
      {"ru", "1", "", "one"},
      {"ru", "21", "", "one"},
      {"ru", "2", "", "few"},
      {"ru", "5", "", "many"},
      {"ru", "11", "", "many"},
      {"ru", "1.5", "", "other"},
      {"ja", "1", "", "other"},
      {"ja", "0", "", "other"},
      {"ja", "1", ", mode: \"ordinal\"", "other"},
  };
  // Each row becomes a message holding only the call, so the output is the chosen category or
  // exact label. For example, en with 2 and mode ordinal builds m = { NUVRA_PLURAL($x, mode:
  // "ordinal") } and gives two.
  for (const Row& row : rows) {
    fluent::Bundle bundle =
        runtime_bundle(row.locale, std::string("m = { NUVRA_PLURAL($x") + row.options + ") }\n");
    EXPECT_EQ(format_m(bundle, {{"x", fluent::Value::string(row.value)}}), row.expected)
        << row.locale << " " << row.value << row.options;
  }
  // Without an argument, or with a number literal as value.
  check_rows("en", {{"{ NUVRA_PLURAL() }", "", refused("NUVRA_PLURAL", "needs a number operand")},
                    {"{ NUVRA_PLURAL(1) }", "", "one"}});
}

TEST(RuntimeFunctions, CompiledNumericSelect) {
  // The shape the catalog compiler emits for an int parameter with an exact variant [0].
  std::string h = sha256_hex("0");
  std::string source = "m = { NUVRA_PLURAL($x, exact: \"0:exact-" + h + "\") ->\n    [exact-" + h +
                       "] No mail\n    [one] One mail\n    *[other] { NUMBER($x, profile: \"plain\") } mails\n }\n";
  fluent::Bundle bundle = runtime_bundle("en", source);
  auto run = [&](const char* x) { return format_m(bundle, {{"x", fluent::Value::string(x)}}); };
  EXPECT_EQ(run("0"), "No mail");
  EXPECT_EQ(run("1"), "One mail");
  // The value 5 takes the default other variant, whose NUMBER call goes through the stub and comes
  // back isolated.
  EXPECT_EQ(run("5"), FSI + "5|plain|en" + PDI + " mails");
  // An error value selects the default variant; both refusals are errors.
  EXPECT_EQ(run("x"), "NUMBER() mails [Function failed: NUVRA_PLURAL(): its value is not a canonical decimal, "
                      "Function failed: NUMBER(): not a decimal]");
}

TEST(RuntimeBundle, RegistrationAndPluralData) {
  FormatRegistrySpec registry;
  {
    fluent::Bundle bundle("en", fluent::BundleOptions{false});
    ASSERT_TRUE(
        build_runtime_bundle(bundle, locale_of("en"), registry, NumberFormatHook{stub_format, &stub_calls}).ok());
    // A freshly built bundle has all four runtime functions registered.
    for (const char* name : {"NUVRA_TEXT", "SLOT", "NUMBER", "NUVRA_PLURAL"})
      EXPECT_NE(bundle.find_function(name), nullptr) << name;
  }
  {
    fluent::Bundle taken("en", fluent::BundleOptions{false});
    // Because SLOT is already taken, build_runtime_bundle throws InternalError naming the function
    // instead of returning an error result.
    ASSERT_TRUE(taken.add_function("SLOT", fluent::Function{}));
    try {
      (void)build_runtime_bundle(taken, locale_of("en"), registry, NumberFormatHook{stub_format, &stub_calls});
      ADD_FAILURE() << "expected InternalError";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(), "SLOT registration failed");
    }
  }
  // The root locale itself, and a language without ordinal data of its own, which reaches
  // it: root's ordinal rules give "other" for every value.
  for (const char* locale : {"und", "nn-NO"}) {
    for (const char* value : {"1", "2", "3"})
      check_rows(locale, {{"{ NUVRA_PLURAL($x, mode: \"ordinal\") }", value, "other"}});
  }
}

}  // namespace
}  // namespace nuvra::i18n
