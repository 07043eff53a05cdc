// Text-catalog error texts that no Python call can reach (a bundle that refuses the
// checked source, a formatting failure of plain text), and the attribute suffix of the
// texts that name a message.
#include <gtest/gtest.h>

#include "i18n/formats/attribute_suffix.h"
#include "i18n/runtime/text_catalog.h"

namespace nuvra::i18n {
namespace {

// format_text_catalog_error appends "." and the attribute when one is given, and leaves the text
// unchanged for nullopt.
TEST(TextCatalogError, AttributeSuffix) {
  std::string out = "x";
  format_text_catalog_error(out, std::nullopt);
  EXPECT_EQ(out, "x");
  format_text_catalog_error(out, "title");
  EXPECT_EQ(out, "x.title");

  using K = TextCatalogErrorKind;
  // The attribute suffix follows the quoted message name. Install and Format rows append the
  // bundle's bracketed failure text, and a quote inside a message name is escaped.
  const struct {
    TextCatalogError error;
    std::string text;
  } rows[] = {
      {{K::Expression, "a.ftl", {}, "greeting", {}, {}},
       "unsupported Fluent expression in a.ftl, message \"greeting\"; TextCatalog accepts only text values and "
       "attributes"},
      {{K::Expression, "a.ftl", {}, "greeting", "title", {}},
       "unsupported Fluent expression in a.ftl, message \"greeting\".title; TextCatalog accepts only text values and "
       "attributes"},
      {{K::Bidi, "a.ftl", {}, "greeting", {}, {}}, "authored bidi-control character in a.ftl, message \"greeting\""},
      {{K::Bidi, "a.ftl", {}, "greeting", "title", {}},
       "authored bidi-control character in a.ftl, message \"greeting\".title"},
      {{K::Install, "a.ftl", {}, {}, {}, "[Attempt to override an existing message: a]"},
       "could not install Fluent source a.ftl: [Attempt to override an existing message: a]"},
      {{K::Format, {}, {}, "a\"b", {}, "[Unknown variable: $x]"},
       "could not format Fluent message \"a\\\"b\": [Unknown variable: $x]"},
  };
  for (const auto& row : rows) EXPECT_EQ(text_catalog_error_text(row.error), row.text);
}

// The upper-case deprecated code "IW-il" yields a bundle for "he-IL". Entries come sorted by
// message id, attribute names sorted too ("z","y" become "y","z"), and attributes format on their
// own.
TEST(TextCatalog, BuildsBundleForCanonicalLanguage) {
  auto catalog = build_text_catalog("IW-il", "b = B\na = A\n    .z = Z\n    .y = Y\n", "o");
  ASSERT_TRUE(catalog.ok());
  EXPECT_EQ(catalog->bundle->locale(), "he-IL");
  EXPECT_EQ(catalog->entries, (std::vector<TextCatalogEntry>{{"a", true, {"y", "z"}}, {"b", true, {}}}));
  EXPECT_EQ(format_text_catalog(*catalog, "a", "y").value(), "Y");
}

}  // namespace
}  // namespace nuvra::i18n
