// Output parameter interfaces (direct and inherited parameters, declarations, cycles,
// private terms, type conflicts) and the translation checks of one candidate locale.
#include <gtest/gtest.h>

#include "compiler_test_catalogs.h"
#include "i18n/compiler/compile_driver.h"
#include "i18n/compiler/output_interface.h"
#include "i18n/compiler/translation_checks.h"
#include "i18n_error_printer.h"

namespace nuvra::i18n {
namespace {

// Builds the graph from the given catalogs, with a single package "app" whose source locale is en
// by default. ASSERT cannot be used in a function that returns a value, so a failure is reported
// with ADD_FAILURE and then abort() stops the run, because every caller needs a usable graph.
CatalogGraph graph_ok(const std::vector<Cat>& cats, std::vector<PackageSpec> packages = {{"app", "en", {}}}) {
  auto graph = graph_of(std::move(packages), cats);
  if (!graph) {
    ADD_FAILURE() << graph.error().message;
    std::abort();
  }
  return std::move(graph).value();
}

// Each call gets a fresh ReferenceStack, so no entries left over from one build can affect the
// next.
I18nResult<Interface> interface_of(const CatalogGraph& graph, PublicOutput output) {
  ReferenceStack stack;
  auto interface = build_output_interface(graph, output, stack);
  // A successful build must pop every entry it pushed. A refused build may leave its path on the
  // stack, so entries are tolerated only when the result is an error.
  EXPECT_TRUE(stack.entries.empty() || !interface.ok());
  return interface;
}

TEST(OutputInterface, DirectAndInheritedParameters) {
  const std::string en =
      "# @param {int} $n - count\n"
      "a = { $n } { b } { -t }\n"
      "    .title = { $x }\n"
      "# @param {int} $n - count\n"
      "# @param {str} $who\n"
      "b = { $n } { $who }\n"
      "-t = { c.attr }\n"
      "c =\n    .attr = { $deep }\n";
  CatalogGraph graph = graph_ok({{"en.ftl", "app", "en", en}});
  // The whole-message output: a's value pattern, followed into b, the private term -t and, through
  // it, c.attr.
  auto a = interface_of(graph, {"a", std::nullopt});
  ASSERT_TRUE(a.ok()) << a.error().message;
  ASSERT_EQ(a->size(), 3u);
  // n: a's own declaration and b's, sorted by position; direct because a uses it.
  const ParameterMetadata& n = a->at("n");
  EXPECT_EQ(n.type_name, "int");
  EXPECT_TRUE(n.direct);
  ASSERT_EQ(n.declarations.size(), 2u);
  EXPECT_EQ(n.declarations[0], (ParameterDeclarationMetadata{"en.ftl", 2, 25, 1, 3, "count", true}));
  EXPECT_EQ(n.declarations[1].start, 72u);
  EXPECT_EQ(n.declarations[1].line, 4u);
  // who: only through b.
  EXPECT_EQ(a->at("who").type_name, "str");
  EXPECT_FALSE(a->at("who").direct);
  // deep: through the private term and c.attr, untyped: scalar at its first reference.
  const ParameterMetadata& deep = a->at("deep");
  EXPECT_EQ(deep.type_name, "scalar");
  EXPECT_FALSE(deep.direct);
  ASSERT_EQ(deep.declarations.size(), 1u);
  uint32_t at = static_cast<uint32_t>(en.find("$deep") + 1);
  EXPECT_EQ(deep.declarations[0], (ParameterDeclarationMetadata{"en.ftl", at, at + 4, 9, 16, std::nullopt, false}));
  // The attribute output has only its own pattern's variables.
  auto title = interface_of(graph, {"a", "title"});
  ASSERT_TRUE(title.ok()) << title.error().message;
  ASSERT_EQ(title->size(), 1u);
  // $x has no @param, so it gets the type "scalar". It is direct because the attribute's own
  // pattern uses it.
  EXPECT_EQ(title->at("x").type_name, "scalar");
  EXPECT_TRUE(title->at("x").direct);
}

TEST(OutputInterface, SharedReferencesMergeOnce) {
  // b is reached along two paths; its declaration is listed once.
  CatalogGraph graph = graph_ok({{"en.ftl", "app", "en",
                                  "a = { b } { c }\nc = { b }\n# @param {int} $n\nb = { $n }\n"}});
  auto a = interface_of(graph, {"a", std::nullopt});
  ASSERT_TRUE(a.ok()) << a.error().message;
  EXPECT_FALSE(a->at("n").direct);
  // Building b's interface once and reusing it keeps its one declaration from being listed twice.
  EXPECT_EQ(a->at("n").declarations.size(), 1u);
}

TEST(OutputInterface, Refusals) {
  struct Row {
    std::string name;
    std::string source;
    PublicOutput output;
    MissingParamTypePolicy policy;
    std::string code;
    std::string message;
    std::string positioned_on;  // message id of the position; empty for a plain error
  };
  const auto W = MissingParamTypePolicy::Warning;
  const Row rows[] = {
      {"self reference", "a = { a }\n", {"a", std::nullopt}, W, "I18N_REFERENCE_CYCLE",
       "public reference cycle reaches a", ""},
      {"a to b to a", "a = { b }\nb = { a }\n", {"a", std::nullopt}, W, "I18N_REFERENCE_CYCLE",
       "public reference cycle reaches a", ""},
      {"attribute to itself", "a = x\n    .t = { a.t }\n", {"a", "t"}, W, "I18N_REFERENCE_CYCLE",
       "public reference cycle reaches a.t", ""},
      {"term to itself", "a = { -t }\n-t = { -t }\n", {"a", std::nullopt}, W, "I18N_REFERENCE_CYCLE",
       "message/term reference cycle reaches -t", ""},
      {"missing term", "a = { -nope }\n", {"a", std::nullopt}, W, "I18N_OWNER_SOURCE_OUTPUT_MISSING",
       "source message references missing private term -nope", "a"},
      {"term with a variable", "a = { -t }\n-t = { $v }\n", {"a", std::nullopt}, W, "I18N_UNSUPPORTED_TERM_VARIABLE",
       "private term -t uses variables; parameterized private terms are not supported yet", "a"},
      {"untyped under error", "a = { $z } { $y }\n", {"a", std::nullopt}, MissingParamTypePolicy::Error,
       "I18N_PARAM_MISSING", "message a uses $y without an @param declaration", "a"},
      {"declared and inherited types differ", "# @param {int} $n\na = { $n } { b }\n# @param {str} $n\nb = { $n }\n",
       {"a", std::nullopt}, W, "I18N_TRANSITIVE_TYPE_CONFLICT", "$n is inherited as both int and str", "a"},
      {"untyped use against a declaration", "a = { $n } { b }\n# @param {int} $n\nb = { $n }\n", {"a", std::nullopt},
       W, "I18N_TRANSITIVE_TYPE_CONFLICT", "$n is inherited as both scalar and int", "a"},
      {"unused declaration", "# @param {int} $n\na = x\n", {"a", std::nullopt}, W, "I18N_PARAM_UNUSED",
       "source message a declares unused $n", "a"},
      {"no owner", "a = { other }\n", {"other", std::nullopt}, W, "I18N_UNKNOWN_PUBLIC_MESSAGE",
       "message other has no defining package", ""},
      {"no such attribute", "a = x\n", {"a", "t"}, W, "I18N_OWNER_SOURCE_OUTPUT_MISSING",
       "owner source is missing output a.t", ""},
  };
  for (const Row& row : rows) {
    // Each row is a single en catalog at precedence 0 in layer "base", with that row's
    // missing-type policy.
    CatalogGraph graph = graph_ok({{"en.ftl", "app", "en", row.source, 0, "base", row.policy}});
    auto interface = interface_of(graph, row.output);
    ASSERT_FALSE(interface.ok()) << row.name;
    I18nError expected = make_i18n_error(row.code, row.message);
    // Rows that name a message id expect the error placed on that id in the catalog. The other
    // rows expect an error with no position.
    if (!row.positioned_on.empty()) expected = catalog_error_at(row.code, row.message, graph.catalogs[0], row.positioned_on);
    EXPECT_EQ(interface.error(), expected) << row.name;
  }
}

TEST(OutputInterface, LongAndSharedReferenceChains) {
  // Each message references the next twice: without building each interface once, the
  // walk would take 2^n steps. A chain past the depth limit is refused, not followed.
  for (int n : {static_cast<int>(MAX_REFERENCE_DEPTH) - 1, static_cast<int>(MAX_REFERENCE_DEPTH)}) {
    std::string source;
    // Line i is message mi, which refers to m(i+1) twice. The chain therefore has n+1 messages, m0
    // to mn.
    for (int i = 0; i < n; ++i)
      source += "m" + std::to_string(i) + " = { m" + std::to_string(i + 1) + " } { m" + std::to_string(i + 1) + " }\n";
    const std::string last = "m" + std::to_string(n) + " = { $end }\n";
    CatalogGraph graph = graph_ok(
        {{"en.ftl", "app", "en", source + "# @param {int} $end\n" + last}, {"de.ftl", "app", "de", source + last}});
    auto first = interface_of(graph, {"m0", std::nullopt});
    auto selected = select_locale_graph(graph, "de", {"m0", std::nullopt});
    if (n < static_cast<int>(MAX_REFERENCE_DEPTH)) {
      ASSERT_TRUE(first.ok()) << first.error().message;
      EXPECT_EQ(first->at("end").type_name, "int");
      EXPECT_FALSE(first->at("end").direct);
      ASSERT_TRUE(selected.ok()) << selected.error().message;
      // The selected de graph holds every message of the chain, m0 through mn, which is n+1
      // outputs.
      EXPECT_EQ(selected->outputs.size(), static_cast<size_t>(n + 1));
    } else {
      // Refused where the author wrote the reference that goes too deep: { m100 } in m99.
      const auto too_deep = [&](const std::string& path) {
        const uint32_t start = static_cast<uint32_t>(source.find("m99 = { m100 }") + 8);
        return error_at("I18N_REFERENCE_CYCLE", "reference chain is nested more than 100 deep at m100", path, start,
                        start + 4, 100, 9, "m99");
      };
      ASSERT_FALSE(first.ok());
      EXPECT_EQ(first.error(), too_deep("en.ftl"));
      // The translation check meets the chain in the source interface first.
      ASSERT_FALSE(selected.ok());
      // The de check is refused with the en.ftl position, because the source interface is built
      // and refused before the translation is looked at.
      EXPECT_EQ(selected.error(), too_deep("en.ftl"));
    }
  }
}

TEST(OutputInterface, ReferencedOutputWithoutOwnUse) {
  CatalogGraph graph = graph_ok({{"en.ftl", "app", "en", "a = { b }\n# @param {int} $n - the n\nb = { $n }\n"}});
  auto a = interface_of(graph, {"a", std::nullopt});
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->at("n").type_name, "int");
  EXPECT_FALSE(a->at("n").direct);
  // The text after " - " in the @param line becomes the description, even though the parameter
  // only reaches a through b.
  EXPECT_EQ(a->at("n").declarations[0].description, "the n");
}

struct TranslationRow {
  std::string name;
  std::vector<Cat> cats;
  std::string locale;
  PublicOutput output;
  // An empty code means the translation is expected to be complete.
  std::string code;  // empty: complete
  std::string message;
};

TEST(TranslationChecks, Table) {
  const std::string en = "# @param {int} $n\na = { $n } { b }\n# @param {str} $who\nb = { $who }\n-brand = N\n";
  // Returns a new copy of the en catalog for each row's catalog list.
  const auto source = [&] { return Cat{"en.ftl", "app", "en", en}; };
  // A translation may drop variables, or use inherited ones directly, and still pass. Adding an
  // undeclared variable, leaving out a referenced message or term, a cycle, and a term that uses a
  // variable are all refused.
  const TranslationRow rows[] = {
      {"same variables", {source(), {"de.ftl", "app", "de", "a = { $n } { b }\nb = { $who }\n"}}, "de", {"a", {}}, "", ""},
      {"dropped variable", {source(), {"de.ftl", "app", "de", "a = { b }\nb = x\n"}}, "de", {"a", {}}, "", ""},
      {"inherited variable used directly",
       {source(), {"de.ftl", "app", "de", "a = { $n } { $who } { b }\nb = x\n"}}, "de", {"a", {}}, "", ""},
      {"added variable", {source(), {"de.ftl", "app", "de", "b = x\na = { $n } { $extra }\n"}}, "de", {"a", {}},
       "I18N_TRANSLATION_VARIABLE_ADDED", "translation of a introduces undeclared variable $extra"},
      {"missing reference", {source(), {"de.ftl", "app", "de", "a = { $n } { b }\n"}}, "de", {"a", {}},
       "I18N_CANDIDATE_INCOMPLETE", "locale de is missing b"},
      {"missing output", {source()}, "de", {"a", {}}, "I18N_CANDIDATE_INCOMPLETE", "locale de is missing a"},
      {"term of another catalog", {source(), {"de.ftl", "app", "de", "b = x\na = { -brand }\n", 0, "base"},
                                   {"de2.ftl", "app", "de", "-brand = M\n", 0, "extra"}},
       "de", {"a", {}}, "I18N_CANDIDATE_INCOMPLETE", "locale de layer base is missing private term -brand"},
      {"translation cycle", {source(), {"de.ftl", "app", "de", "a = { b }\nb = { a }\n"}}, "de", {"a", {}},
       "I18N_REFERENCE_CYCLE", "public reference cycle reaches a"},
      {"term cycle", {source(), {"de.ftl", "app", "de", "a = { -x }\n-x = { -x }\n"}}, "de", {"a", {}},
       "I18N_REFERENCE_CYCLE", "message/term reference cycle reaches -x"},
      {"term with variable", {source(), {"de.ftl", "app", "de", "a = { -x }\n-x = { $n }\n"}}, "de", {"a", {}},
       "I18N_UNSUPPORTED_TERM_VARIABLE",
       "private term -x uses variables; parameterized private terms are not supported yet"},
  };
  for (const TranslationRow& row : rows) {
    auto graph = graph_of({{"app", "en", {}}}, row.cats);
    ASSERT_TRUE(graph.ok()) << row.name << ": " << graph.error().message;
    // Starts with no outputs or terms chosen. The check records into it whatever it selects.
    LocaleGraph locale_graph{row.locale, {}, {}};
    std::vector<ReferenceEntry> stack;
    auto checked = check_translation_output(*graph, row.locale, row.output, locale_graph, stack);
    if (row.code.empty()) {
      EXPECT_TRUE(checked.ok()) << row.name << ": " << checked.error().message;
      // A complete check must leave the shared stack empty, just as a successful interface build
      // does.
      EXPECT_TRUE(stack.empty()) << row.name;
      continue;
    }
    ASSERT_FALSE(checked.ok()) << row.name;
    EXPECT_EQ(checked.error().code, row.code) << row.name;
    EXPECT_EQ(checked.error().message, row.message) << row.name;
  }
}

TEST(TranslationChecks, PositionsAndSelection) {
  const std::string en = "# @param {int} $n\na = { $n } { b }\nb = B\n-t = T\n";
  // $added appears only inside a select variant. The check must still find it there.
  const std::string de = "b = x\na = { $n ->\n   *[x] { $added }\n}\n";
  auto graph = graph_of({{"app", "en", {}}}, {{"en.ftl", "app", "en", en}, {"de.ftl", "app", "de", de}});
  ASSERT_TRUE(graph.ok());
  LocaleGraph locale_graph{"de", {}, {}};
  std::vector<ReferenceEntry> stack;
  auto checked = check_translation_output(*graph, "de", {"a", {}}, locale_graph, stack);
  ASSERT_FALSE(checked.ok());
  uint32_t at = static_cast<uint32_t>(de.find("$added") + 1);
  EXPECT_EQ(checked.error(), error_at("I18N_TRANSLATION_VARIABLE_ADDED",
                                      "translation of a introduces undeclared variable $added", "de.ftl", at, at + 5, 3,
                                      12, "a"));

  // Precedence 5 of another package beats precedence 0; at equal precedence layer b beats a.
  auto stacked = graph_of({{"app", "en", {}}, {"lib", "de", {}}},
                          {{"en.ftl", "app", "en", "# @param {int} $n\na = { $n } { b } { -t }\nb = B\n-t = T\n"},
                           {"de0.ftl", "app", "de", "a = { $n }\n", 0, "a"},
                           {"de5.ftl", "lib", "de", "a = { $n } { b } { -t }\n-t = T\n", 5, "a"},
                           {"de-b.ftl", "app", "de", "b = Bb\n", 0, "b"},
                           {"de-a.ftl", "app", "de", "b = Ba\n", 0, "a"}});
  // Catalog indices are the order of the list: en 0, de0 1, de5 2, de-b 3, de-a 4.
  ASSERT_TRUE(stacked.ok()) << stacked.error().message;
  LocaleGraph selected{"de", {}, {}};
  std::vector<ReferenceEntry> fresh;
  ASSERT_TRUE(check_translation_output(*stacked, "de", {"a", {}}, selected, fresh).ok());
  // a comes from de5 (index 2), whose precedence 5 outranks the precedence-0 catalogs. b comes
  // from de-b (index 3), because layer b wins over layer a at equal precedence.
  EXPECT_EQ(selected.outputs, (std::map<PublicOutput, size_t>{{{"a", {}}, 2}, {{"b", {}}, 3}}));
  // -t is resolved in the catalog that supplied a and is recorded under its name without the dash.
  EXPECT_EQ(selected.terms, (std::set<std::pair<size_t, std::string>>{{2, "t"}}));
}

TEST(LocaleSelection, CandidatesAndBundleLocale) {
  struct Row {
    FallbackMap fallbacks;
    std::string locale;
    std::vector<std::string> candidates;
  };
  const Row rows[] = {
      {{{"de-CH", {"de"}}, {"de", {"en"}}}, "de-CH", {"de-CH", "de", "en"}},
      {{{"fr", {"de", "it"}}, {"de", {"it"}}}, "fr", {"fr", "de", "it", "en"}},
      {{}, "en", {"en"}},
  };
  for (const Row& row : rows) {
    CatalogGraph graph;
    graph.fallbacks = row.fallbacks;
    // An empty fallback map gives only the requested locale, which here is also the default.
    EXPECT_EQ(candidate_locales(graph, row.locale, "en"), row.candidates) << row.locale;
  }

  const std::vector<Cat> cats = {{"en.ftl", "app", "en", "a = { b }\nb = B\n"},
                                 {"ch.ftl", "app", "de-CH", "a = { b }\n"},
                                 {"de.ftl", "app", "de", "a = { b }\nb = Bde\n"}};
  auto graph = check_catalog_graph(request_with({{"app", "en", {}}}, {{"de-CH", {"de"}}, {"de", {"en"}}}),
                                   checked_catalogs(cats));
  ASSERT_TRUE(graph.ok()) << graph.error().message;
  // de-CH lacks b, so the next candidate, de, which has both a and b, is the locale selected.
  auto selected = select_locale_graph(*graph, "de-CH", {"a", {}});
  ASSERT_TRUE(selected.ok()) << selected.error().message;
  EXPECT_EQ(selected->locale, "de");

  // zz is not defined in any catalog, so it is refused before any candidate locale is tried.
  auto unknown = select_locale_graph(*graph, "de", {"zz", {}});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), make_i18n_error("I18N_UNKNOWN_PUBLIC_MESSAGE", "unknown message zz"));

  // Every candidate incomplete: the last one's error. In en, another package's catalog of
  // higher precedence is selected and lacks the term it uses.
  auto none = graph_of({{"app", "en", {}}, {"lib", "en", {}}},
                       {{"app.ftl", "app", "en", "a = A\n"}, {"lib.ftl", "lib", "en", "a = { -x }\n", 5}});
  ASSERT_TRUE(none.ok()) << none.error().message;
  // fr has no catalogs of its own, so the last candidate, en, decides. There lib's precedence-5 a
  // wins and needs a term -x that is defined nowhere.
  auto last = select_locale_graph(*none, "fr", {"a", {}});
  ASSERT_FALSE(last.ok());
  EXPECT_EQ(last.error(),
            make_i18n_error("I18N_CANDIDATE_INCOMPLETE", "locale en layer base is missing private term -x"));
}

}  // namespace
}  // namespace nuvra::i18n
