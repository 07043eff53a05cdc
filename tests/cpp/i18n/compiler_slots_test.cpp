// Slot placement: a Slot only as a standalone placeable, and every Slot parameter placed
// on every reachable path of the selected translation, references followed.
#include <gtest/gtest.h>

#include "i18n/compiler/compile_driver.h"
#include "i18n_error_printer.h"

namespace nuvra::i18n {
namespace {

// Package "app", layer "base", precedence 0 and the warning policy for missing parameter types are
// fixed. Only the path, locale and source vary.
CatalogSpec catalog(std::string path, std::string locale, std::string source) {
  return CatalogSpec{std::move(path), "app", "base", 0, std::move(locale), std::move(source),
                     MissingParamTypePolicy::Warning};
}

// English is the package's source locale and only German is active, so every expected error points
// into app/de.ftl.
I18nResult<CompileResult> compile_translation(const std::string& en, const std::string& de) {
  CompileRequest request;
  request.schema_version = 1;
  request.active_locales = {"de"};
  request.packages = {{"app", "en", {}}};
  request.catalogs = {catalog("app/en.ftl", "en", en), catalog("app/de.ftl", "de", de)};
  CatalogCache cache;
  return compile_catalogs(cache, std::move(request));
}

TEST(SlotPlacement, TranslationsInOneLocale) {
  // The English side declares m with Slot $link, int $n and str $v, r with one Slot, t with two,
  // and plain with none.
  const std::string en =
      "# @param {Slot} $link\n# @param {int} $n\n# @param {str} $v\nm = { $link } { $n ->\n *[other] x\n} { $v }\n"
      "# @param {Slot} $link\nr = { $link }\n"
      "# @param {Slot} $a\n# @param {Slot} $b\nt = { $a }{ $b }\n"
      "# @param {int} $n\nplain = { $n ->\n *[other] x\n}\n";
  struct Row {
    std::string de;
    std::string code;  // empty: compiles
    std::string message;
    std::string at;  // the text of the error range: its first occurrence in de (a nested placeable by its content)
  };
  // The shared tail is a valid translation of r, t and plain, so most rows vary only m.
  const std::string r = "r = { $link }\nt = { $a }{ $b }\nplain = x\n";
  // Rows that need a broken r or t replace the whole tail. For example, "r = none" makes the
  // reference from m lose $link.
  const Row rows[] = {
      {"m = a { $link } b\n" + r, "", "", ""},
      {"m = { $link }{ $link }\n" + r, "", "", ""},
      {"m = { $v ->\n [x] { $link }\n *[other] { $link }!\n}\n" + r, "", "", ""},
      // 0 from the select plus 1 after it.
      {"m = { $v ->\n [x] no\n *[other] { $link }\n} { $link }\n" + r, "", "", ""},
      {"m = { r }\n" + r, "", "", ""},
      {"m = a { $v ->\n [x] no\n *[other] { $link }\n}\n" + r, "I18N_REQUIRED_SLOT_MISSING",
       "translation of m omits required Slot $link on a reachable path", "m"},
      {"m = { r }\nr = none\nt = { $a }{ $b }\nplain = x\n", "I18N_REQUIRED_SLOT_MISSING",
       "translation of m omits required Slot $link on a reachable path", "m"},
      {"m = { $link ->\n *[other] x\n}\n" + r, "I18N_SLOT_SELECTOR", "Slot values cannot be selectors", "$link"},
      {"m = { NUMBER($link, profile: \"p\") }\n" + r, "I18N_SLOT_FUNCTION",
       "Slot values cannot be passed to authored Fluent functions", "$link"},
      {"m = { { $link } }\n" + r, "I18N_SLOT_NESTED", "Slot values must be direct standalone placeables", "$link"},
      {"m = { $link }\nr = { $link }\nt = none\nplain = x\n", "I18N_REQUIRED_SLOT_MISSING",
       "translation of t omits required Slot $a on a reachable path", "t"},
  };
  for (const Row& row : rows) {
    auto result = compile_translation(en, row.de);
    if (row.code.empty()) {
      EXPECT_TRUE(result.ok()) << row.de << (result.ok() ? "" : result.error().message);
      continue;
    }
    ASSERT_FALSE(result.ok()) << row.de;
    const I18nError& error = result.error();
    EXPECT_EQ(error.code, row.code) << row.de;
    EXPECT_EQ(error.message, row.message) << row.de;
    EXPECT_EQ(error.path, "app/de.ftl") << row.de;
    // The range is the first occurrence of at. For example, "m" at byte 0 gives 0..1, and in the
    // nested row "$link" is found inside the inner braces.
    const size_t start = row.de.find(row.at);
    EXPECT_EQ(error.start, start) << row.de;
    EXPECT_EQ(error.end, start + row.at.size()) << row.de;
    // Only the row that breaks t names t. Every other row, including those pointing at $link,
    // reports message m.
    EXPECT_EQ(error.message_id, std::optional<std::string>(row.at == "t" ? "t" : "m")) << row.de;
  }
}

TEST(SlotPlacement, ReferenceCycleIsRefused) {
  const std::string en = "# @param {Slot} $link\nm = { $link } { n }\nn = x\n";
  // m refers to n and n refers back to m, so the cycle is refused even though $link is placed.
  auto result = compile_translation(en, "m = { n } { $link }\nn = { m }\n");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, "I18N_REFERENCE_CYCLE");
}

}  // namespace
}  // namespace nuvra::i18n
