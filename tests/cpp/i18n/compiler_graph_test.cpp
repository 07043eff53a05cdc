// Package, owner and layer checks with their exact codes, messages and positions; the
// stacking order of owner sources; public outputs; the missing-parameter-type warnings.
#include <gtest/gtest.h>

#include "i18n/compiler/catalog_graph.h"
#include "i18n/compiler/param_typing.h"
#include "compiler_test_catalogs.h"
#include "i18n_error_printer.h"

namespace nuvra::i18n {
namespace {

TEST(CatalogGraph, Refusals) {
  // The message for a translation that declares @param, used by two rows below.
  const std::string translation_params =
      "only the defining owner's source message or an exact source-locale override may declare @param values for m";
  struct Row {
    std::string name;
    std::vector<PackageSpec> packages;
    std::vector<Cat> cats;
    FallbackMap fallbacks;
    I18nError expected;
  };
  // Each row names the check it reaches first. A package declared twice is refused before its
  // repeated export is looked at. A package that defines m before another package exports it
  // counts as m's owner, so the export conflicts. The cycle is checked only once the packages
  // pass. A malformed @param is refused even on a message that has no owner.
  const Row rows[] = {
      {"package twice, before its exports",
       {{"a", "en", {}}, {"a", "de", {"x", "x"}}},
       {},
       {},
       make_i18n_error("I18N_DUPLICATE_PACKAGE", "package a is declared more than once")},
      {"export listed twice", {{"a", "en", {"x", "x"}}}, {}, {},
       make_i18n_error("I18N_DUPLICATE_OWNER", "message x is exported by both a and a")},
      {"export of an id an earlier package defines",
       {{"a", "en", {}}, {"b", "en", {"m"}}},
       {{"a.ftl", "a", "en", "m = A\n"}, {"b.ftl", "b", "en", "m = B\n", 1}},
       {},
       make_i18n_error("I18N_DUPLICATE_OWNER", "message m is exported by both a and b")},
      {"unknown package", {{"a", "en", {}}}, {{"a.ftl", "a", "en", ""}, {"z.ftl", "zz", "en", ""}}, {},
       make_i18n_error("I18N_UNKNOWN_PACKAGE", "catalog z.ftl names unknown package zz")},
      {"no packages", {}, {{"a.ftl", "a", "en", ""}}, {},
       make_i18n_error("I18N_UNKNOWN_PACKAGE", "catalog a.ftl names unknown package a")},
      {"fallback cycle after packages",
       {{"a", "en", {}}},
       {},
       {{"de", {"fr"}}, {"fr", {"it"}}, {"it", {"fr"}}},
       make_i18n_error("I18N_FALLBACK_CYCLE", "fallback graph contains a cycle through fr")},
      {"same locale, layer and precedence across packages",
       {{"a", "en", {}}, {"b", "en", {}}},
       {{"a.ftl", "a", "en", "m = A\n", -3}, {"b.ftl", "b", "en", "x = 1\nm = B\n", -3}},
       {},
       [] {
         I18nError e = error_at("I18N_DUPLICATE_LAYER_OUTPUT",
                          "message m is defined more than once in locale en, layer base, precedence -3", "b.ftl", 6, 7,
                          2, 1, "m");
         e.related = {{"previous definition is here", "a.ftl", 0, 1, 1, 1}};
         return e;
       }()},
      {"export never defined in the source locale",
       {{"a", "en", {"m"}}},
       {{"a-de.ftl", "a", "de", "m = M\n"}},
       {},
       make_i18n_error("I18N_OWNER_SOURCE_MISSING", "owner a does not define exported message m in source locale en")},
      {"@param in a translation",
       {{"a", "en", {}}},
       {{"en.ftl", "a", "en", "# @param {int} $n\nm = { $n }\n"}, {"de.ftl", "a", "de", "# @param {int} $n\nm = { $n }\n"}},
       {},
       error_at("I18N_TRANSLATION_PARAM_DECLARATION", translation_params, "de.ftl", 18, 19, 2, 1, "m")},
      {"@param of another type in a source-locale layer",
       {{"a", "en", {}}},
       {{"en.ftl", "a", "en", "# @param {int} $n\nm = { $n }\n"},
        {"over.ftl", "a", "en", "# @param {str} $n\nm = { $n }\n", 0, "override"}},
       {},
       error_at("I18N_TRANSLATION_PARAM_DECLARATION", translation_params, "en.ftl", 18, 19, 2, 1, "m")},
      {"@param on a message without owner",
       {{"a", "en", {}}},
       {{"de.ftl", "a", "de", "# @param {int} $n\nonly = { $n }\n"}},
       {},
       make_i18n_error("I18N_UNKNOWN_PUBLIC_MESSAGE", "message only has no defining package")},
      {"malformed @param anywhere",
       {{"a", "en", {}}},
       {{"de.ftl", "a", "de", "# @param {number} $n\nonly = { $n }\n"}},
       {},
       error_at("I18N_PARAM_TYPE_UNSUPPORTED", "unsupported @param type number", "de.ftl", 2, 20, 1, 3, "only")},
  };
  for (const Row& row : rows) {
    auto graph = graph_of(row.packages, row.cats, row.fallbacks);
    ASSERT_FALSE(graph.ok()) << row.name;
    EXPECT_EQ(graph.error(), row.expected) << row.name;
  }
}

// b is listed first and exports m, so b owns m and a's definition of m makes no claim. a still
// owns only-a, which only a defines. The two @param lines for m agree on int and differ only in
// their description, which is accepted.
TEST(CatalogGraph, OwnersAndAcceptedDeclarations) {
  // B exports m first; A's definition is then only a stacked definition, not a claim.
  auto graph = graph_of({{"b", "en", {"m"}}, {"a", "en", {}}},
                        {{"a.ftl", "a", "en", "m = A\nonly-a = A\n"},
                         {"b.ftl", "b", "en", "# @param {int} $n - one\nm = { $n }\n", 1},
                         {"b-over.ftl", "b", "en", "# @param {int} $n - other words\nm = { $n }\n", 1, "override"}});
  ASSERT_TRUE(graph.ok()) << graph.error().message;
  EXPECT_EQ(graph->owners, (std::map<std::string, std::string, std::less<>>{{"m", "b"}, {"only-a", "a"}}));
  EXPECT_EQ(graph->catalogs.size(), 3u);
}

TEST(CatalogGraph, OwnerSourceStackingOrder) {
  struct Row {
    std::vector<Cat> cats;
    size_t winner;
  };
  // The winner has the highest (precedence, layer, path), and on a full tie the later index wins.
  // Precedence 10 beats 5. Layer "b" beats "a". At equal precedence and layer, y.ftl beats x.ftl
  // in either order. A catalog of another locale or another package never competes, whatever its
  // precedence.
  const Row rows[] = {
      {{{"x.ftl", "a", "en", "m = 1\n", 10}, {"y.ftl", "a", "en", "m = 2\n", 5}}, 0},
      {{{"x.ftl", "a", "en", "m = 1\n", 0, "b"}, {"y.ftl", "a", "en", "m = 2\n", 0, "a"}}, 0},
      {{{"x.ftl", "a", "en", "m = 1\n"}, {"y.ftl", "a", "en", "m = 2\n"}}, 1},
      {{{"y.ftl", "a", "en", "m = 1\n"}, {"x.ftl", "a", "en", "m = 2\n"}}, 0},
      {{{"x.ftl", "a", "en", "m = 1\n"}, {"x.ftl", "a", "en", "m = 2\n"}}, 1},  // full tie: the later
      {{{"x.ftl", "a", "en", "m = 1\n", 9}, {"y.ftl", "a", "de", "m = 2\n", 99}, {"z.ftl", "b", "en", "m = 3\n", 99}}, 0},
  };
  // The catalog of package "a" in "en" whose message "m" wins, if any.
  auto winner = [](const std::vector<Cat>& cats) -> std::optional<size_t> {
    // The graph is built straight from the catalogs with no package or owner checks, so only the
    // index and lookup are exercised.
    CatalogGraph graph;
    graph.catalogs = checked_catalogs(cats);
    graph.definitions = index_definitions(graph.catalogs);
    const Definition* found = find_definition(graph, "m", Definition::Rank::Message, "", "en", "a");
    return found ? std::optional<size_t>(found->catalog) : std::nullopt;
  };
  for (const Row& row : rows) {
    auto found = winner(row.cats);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, row.winner);
  }
  // No catalog defines m here, so there is no winner.
  EXPECT_FALSE(winner({{"x.ftl", "a", "en", "n = 1\n"}}));
}

// The compile looks definitions up in the graph's index; it must pick what a scan of the
// catalog list by the stacking rule picks, for a message and for each of its outputs, in
// every locale, of one package or of any.
TEST(CatalogGraph, DefinitionIndexAgreesWithScan) {
  // The list repeats x.ftl under the same key, gives w.ftl two .t attributes, and mixes layers,
  // precedences, locales and packages, so ties and repeated attributes are covered.
  const std::vector<Cat> cats = {{"x.ftl", "a", "en", "m = 1\n    .t = T\nn =\n    .t = T\n", 5},
                                 {"y.ftl", "b", "en", "m = 2\n", 5, "z"},
                                 {"w.ftl", "a", "en", "m =\n    .t = T2\n    .t = T3\n", 5, "z"},
                                 {"v.ftl", "a", "de", "m = 3\nn = N\n", -1},
                                 {"u.ftl", "a", "en", "m = 4\n", 5},
                                 {"x.ftl", "a", "en", "n = 6\n", 5},
                                 {"t.ftl", "b", "de", "n = 5\n    .u = U\n", 7}};
  CatalogGraph graph;
  graph.catalogs = checked_catalogs(cats);
  graph.definitions = index_definitions(graph.catalogs);
  using Rank = Definition::Rank;
  // The pattern a catalog gives for the output (the first attribute of that name), or null;
  // the message itself stands for rank Message.
  auto given = [&](size_t i, std::string_view id, Rank rank, std::string_view attribute) -> const void* {
    const fluent::Entry* message = catalog_message(graph.catalogs[i], id);
    if (!message || rank == Rank::Message) return message;
    // A message without a value gives no pattern for Rank::Value, as n in x.ftl shows.
    if (rank == Rank::Value) return message->has_value ? &message->value : nullptr;
    for (const fluent::Attribute& a : message->attributes)
      if (a.id.name.text == attribute) return &a.value;
    return nullptr;
  };
  const std::pair<Rank, std::string_view> outputs[] = {
      {Rank::Message, ""}, {Rank::Value, ""}, {Rank::Attribute, "t"}, {Rank::Attribute, "u"}};
  for (std::string_view id : {"m", "n", "zz"}) {
    for (const auto& [rank, attribute] : outputs) {
      for (std::string_view locale : {"en", "de", "fr"}) {
        // An empty optional stands for any package.
        for (std::optional<std::string_view> package : {std::optional<std::string_view>(), {"a"}, {"b"}}) {
          std::optional<size_t> expected;
          for (size_t i = 0; i < graph.catalogs.size(); ++i) {
            const CheckedCatalog& c = graph.catalogs[i];
            if (c.locale != locale || (package && c.package != *package) || !given(i, id, rank, attribute)) continue;
            const CheckedCatalog* b = expected ? &graph.catalogs[*expected] : nullptr;
            // The scan's rule: among catalogs that give the output, the highest (precedence,
            // layer, path) wins, and >= lets the later catalog win a full tie.
            if (!b || std::tie(c.precedence, c.layer, c.path) >= std::tie(b->precedence, b->layer, b->path))
              expected = i;
          }
          const Definition* found = find_definition(graph, id, rank, attribute, locale, package);
          const std::string row = std::string(id) + " " + std::to_string(static_cast<int>(rank)) + " " +
                                  std::string(attribute) + " " + std::string(locale) + " " +
                                  std::string(package.value_or("*"));
          ASSERT_EQ(found ? std::optional<size_t>(found->catalog) : std::nullopt, expected) << row;
          if (!found) continue;
          const void* pattern = rank == Rank::Message ? static_cast<const void*>(found->message) : found->pattern;
          // The definition must point at the pattern the scan sees, so for w.ftl's .t that is the
          // first attribute, T2.
          EXPECT_EQ(pattern, given(found->catalog, id, rank, attribute)) << row;
          // definition_in, asked about the winning catalog, returns the very Definition the search
          // found.
          EXPECT_EQ(definition_in(graph, id, rank, attribute, found->catalog), found) << row;
        }
      }
    }
  }
}

TEST(CatalogGraph, PublicOutputs) {
  auto graph = graph_of({{"a", "en", {}}, {"b", "de", {}}},
                        {{"a.ftl", "a", "en", "m = V\n    .b = B\n    .a = A\nattrs-only =\n    .z = Z\n-t = T\n"},
                         {"a2.ftl", "a", "en", "m =\n    .c = C\n", 1, "more"},
                         {"a-de.ftl", "a", "de", "m =\n    .d = D\n"},
                         {"b.ftl", "b", "de", "n = N\n"}});
  ASSERT_TRUE(graph.ok()) << graph.error().message;
  const std::vector<PublicOutput> expected = {
      {"attrs-only", "z"}, {"m", std::nullopt}, {"m", "a"}, {"m", "b"}, {"m", "c"}, {"n", std::nullopt}};
  EXPECT_EQ(collect_public_outputs(*graph), expected);
}

TEST(ParamTyping, WarningsByPolicyAndPosition) {
  auto graph = graph_of(
      {{"a", "en", {}}},
      {{"z.ftl", "a", "en", "late = { $v }\n"},
       {"a.ftl", "a", "en",
        "# @param {int} $declared\n"
        "m = { $zeta } { $declared } { $alpha ->\n   *[x] { $beta }\n}\n    .t = { $zeta } { $gamma }\n"
        "sel = { $n ->\n    [one] { $inner }\n   *[other] x\n}\n"},
       {"i.ftl", "a", "en", "ignored = { $x }\n", 0, "ignore", MissingParamTypePolicy::Ignore},
       // A translation's policy is never consulted.
       {"de.ftl", "a", "de", "m = { $other }\n", 0, "base", MissingParamTypePolicy::Error}});
  ASSERT_TRUE(graph.ok()) << graph.error().message;
  // With these policies the check succeeds and returns warnings rather than an error.
  auto warnings = check_param_types(*graph);
  ASSERT_TRUE(warnings.ok()) << warnings.error().message;
  // Each warning covers the name after the $, so end is start plus the name's length.
  auto warning = [](std::string id, std::string name, std::string path, uint32_t start, uint32_t line, uint32_t column) {
    uint32_t end = start + static_cast<uint32_t>(name.size());
    return CompilerDiagnostic{"nuvra.i18n.missing-param-type",
                              "warning",
                              "Message " + id + " uses $" + name + " without an @param type declaration.",
                              std::move(path),
                              start,
                              end,
                              line,
                              column,
                              std::move(id)};
  };
  // Sorted by path, then start: names in source order within a catalog.
  const std::vector<CompilerDiagnostic> expected = {
      warning("m", "zeta", "a.ftl", 32, 2, 8),   warning("m", "alpha", "a.ftl", 56, 2, 32),
      warning("m", "beta", "a.ftl", 76, 3, 12),  warning("m", "gamma", "a.ftl", 107, 5, 23),
      warning("sel", "n", "a.ftl", 124, 6, 10),  warning("sel", "inner", "a.ftl", 142, 7, 14),
      warning("late", "v", "z.ftl", 10, 1, 11),
  };
  EXPECT_EQ(*warnings, expected);
}

TEST(ParamTyping, FirstVariableSearch) {
  // The first $x in "m = { -t($x) } { NUMBER($x) }" is the term argument, with the name at bytes
  // 10 to 11.
  auto graph = graph_of({{"a", "en", {}}}, {{"a.ftl", "a", "en", "m = { -t($x) } { NUMBER($x) }\n    .a = { $y }\n"}});
  ASSERT_TRUE(graph.ok());
  const fluent::Entry& m = *catalog_message(graph->catalogs[0], "m");
  std::optional<ByteRange> found;
  find_first_variable(m.value, "x", found);
  EXPECT_EQ(found, (ByteRange{10, 11}));
  find_first_variable(m.attributes[0].value, "y", found);  // the first find stays
  EXPECT_EQ(found, (ByteRange{10, 11}));
  std::optional<ByteRange> none;
  // A name the pattern never uses leaves the optional empty.
  find_first_variable(m.value, "y", none);
  EXPECT_FALSE(none.has_value());
}

}  // namespace
}  // namespace nuvra::i18n
