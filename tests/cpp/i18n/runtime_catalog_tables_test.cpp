// A loaded catalog in its compact tables: written again it gives the very text it came
// from, a compiled result loads exactly as its text does (refusals included), every text is
// held once, and the manifest's lookups find exact keys among neighbours that share a prefix.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime_catalog_fixture.h"

namespace nuvra::i18n {
namespace {

using testing::load_ok;
using testing::output_entry;
using testing::sign;
using testing::signed_text;
using testing::written;

// Two requested locales, one served by fallback; parameters with and without a
// description, shared by two outputs; source maps with and without detail; a warning.
CompileResult rich() {
  CompileResult r;
  // m2 refers to m0 and is served by its own output, hello.title, whose key shares the prefix
  // hello.
  r.artifacts["de"] = "m0 = Hallo { NUVRA_TEXT($name) }\nm2 = { m0 } \"x\"\n";
  r.artifacts["en-US"] = "m0 = Hello { NUVRA_TEXT($name) }\nm1 = Bye\n";
  r.manifest["de-AT"]["hello"] = output_entry("de", "m0", {{"name", "str"}});
  r.manifest["de-AT"]["hello.title"] = output_entry("de", "m2");
  r.manifest["en-US"]["hello"] = output_entry("en-US", "m0", {{"name", "str"}});
  r.manifest["en-US"]["bye"] = output_entry("en-US", "m1");
  // Both hello outputs get the same two declarations, one with a description and one without, so
  // their interfaces are equal and their rows can be shared.
  for (auto* e : {&r.manifest["de-AT"]["hello"], &r.manifest["en-US"]["hello"]})
    e->interface["name"].declarations = {{"app/en-US.ftl", 2, 9, 1, 3, std::string("Who \"is\" greeted\n"), true},
                                         {"app/en-US.ftl", 20, 29, 3, 3, std::nullopt, false}};
  r.source_maps.push_back({"hello", "m0", "app/de.ftl", 10, 17, 1, 11, "de", 13, 32, 1, 14, "scalar", "name"});
  r.source_maps.push_back({"bye", "m1", "app/en-US.ftl", 4, 9, 2, 5, "en-US", 34, 37, 2, 6, "number", std::nullopt});
  r.diagnostics.push_back({"nuvra.i18n.missing-param-type", "warning", "no type", "app/en-US.ftl", 1, 2, 1, 2, "m1"});
  r.stats = {3, 1, 0, 2, 4};
  return r;
}

// Three shapes are tested: the rich catalog, an empty one, and two bundles with equal texts of
// which only fr is selected by an output.
TEST(CatalogTables, WrittenAgainGivesTheLoadedText) {
  CompileResult empty;
  CompileResult same_texts;
  same_texts.artifacts["de"] = "a = b\n";
  same_texts.artifacts["fr"] = "a = b\n";  // equal texts are still two bundles
  same_texts.manifest["fr"]["a"] = output_entry("fr", "a");
  const CompileResult rows[] = {rich(), empty, same_texts};
  for (const CompileResult& row : rows) {
    const std::string text = signed_text(row);
    // Written again, a loaded artifact must give byte for byte the text it was read from.
    auto again = write_loaded_result_json(load_ok(text));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), text);

    CompileResult result = row;
    sign(result);
    // Loading the in-memory result must match loading its text, both in the written form and in
    // equal manifest and artifacts.
    auto loaded = load_compile_result(result);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(write_loaded_result_json(loaded.value()).value(), text);
    EXPECT_EQ(loaded.value().manifest, result.manifest);
    EXPECT_EQ(loaded.value().artifacts, result.artifacts);
  }
}

// Both load paths must agree on success and, on refusal, on code and message.
TEST(CatalogTables, CompiledResultLoadsAsItsTextDoes) {
  struct Change {
    const char* what;
    std::function<void(CompileResult&)> change;
    bool resign = true;  // false: the digests stay those of the intact result
  };
  const Change changes[] = {
      {"intact", [](CompileResult&) {}},
      {"schema", [](CompileResult& r) { r.schema_version = 2; }},
      {"compiler", [](CompileResult& r) { r.compiler_version = "0.2.0"; }},
      {"registry", [](CompileResult& r) { r.formats.number["bad name"] = NumberProfile{}; }, false},
      {"registry digest", [](CompileResult& r) { r.formats.number["plain"] = NumberProfile{}; }, false},
      {"revision", [](CompileResult& r) { r.diagnostics.clear(); }, false},
      {"locale", [](CompileResult& r) { r.manifest["en-us"]["x"] = output_entry("de", "m0"); }},
      {"bundle", [](CompileResult& r) { r.manifest["en-US"]["bye"].bundle_locale = "fr"; }},
      {"contract", [](CompileResult& r) { r.manifest["en-US"]["hello"].contract.clear(); }},
      {"ownership", [](CompileResult& r) { r.manifest["en-US"]["bye"].selected_path = ""; }},
      {"artifact locale", [](CompileResult& r) { r.artifacts["en_US"] = "a = b\n"; }},
      {"junk", [](CompileResult& r) { r.artifacts["en-US"] += "junk junk\n"; }},
      {"repeated", [](CompileResult& r) { r.artifacts["de"] += "m0 = again\n-t = t\n-t = u\n"; }},
      {"internal message", [](CompileResult& r) { r.manifest["en-US"]["bye"].internal_id = "m9"; }},
  };
  for (const auto& [what, change, resign] : changes) {
    CompileResult result = rich();
    // When not re-signing, the result is signed before the change, so its digests are those of the
    // intact result and only the change makes them stale.
    if (!resign) sign(result);
    change(result);
    if (resign) sign(result);
    auto from_text = load_compiled_artifact(written(result));
    auto compiled = load_compile_result(result);
    ASSERT_EQ(from_text.ok(), compiled.ok()) << what;
    // Only refusals are compared further here; what a successful load holds is checked by the
    // round-trip test.
    if (from_text) continue;
    EXPECT_EQ(compiled.error().code, from_text.error().code) << what;
    EXPECT_EQ(compiled.error().message, from_text.error().message) << what;
  }
}

// Returns true when part's bytes lie inside whole's storage, which tells a view into whole apart
// from an equal copy held elsewhere.
bool within(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

TEST(CatalogTables, EveryTextIsHeldOnce) {
  LoadedArtifact loaded = load_ok(signed_text(rich()));
  const std::string_view joined = loaded.texts->joined_bundle_text();
  for (const auto& [locale, text] : loaded.artifacts) {
    EXPECT_TRUE(within(text, joined)) << locale;
    // The run-time bundle parsed that very text rather than a copy of it.
    const fluent::Entry* m0 = loaded.runtime_bundles.at(std::string(locale)).find_message("m0");
    ASSERT_NE(m0, nullptr);
    // The parsed message id points into the artifact text, so the bundle holds no copy of its
    // source.
    EXPECT_TRUE(within(m0->id.name.text, text)) << locale;
  }
  const ManifestTable& manifest = loaded.manifest;
  size_t index = 0;
  // Outputs are numbered in iteration order across all locales. index(output) must equal that
  // running number, and output_messages at that number must be the message named by internal_id.
  for (const ManifestTable::Locale& locale : manifest.locales())
    for (const ManifestTable::Output& output : manifest.outputs(locale)) {
      // Internal identifiers are the bundle texts' own; each output's message is found once.
      EXPECT_TRUE(within(manifest.text(output.internal_id), joined)) << manifest.text(output.key);
      EXPECT_EQ(manifest.index(output), index);
      EXPECT_EQ(loaded.output_messages[index++]->id.name.text, manifest.text(output.internal_id));
    }
  // Equal interfaces share their rows; equal texts share their bytes.
  const ManifestTable::Output* de = manifest.find_output(*manifest.find_locale("de-AT"), "hello");
  const ManifestTable::Output* en = manifest.find_output(*manifest.find_locale("en-US"), "hello");
  ASSERT_TRUE(de && en);
  // Equal interfaces point at the same first parameter row: one parameter with its two
  // declarations.
  EXPECT_EQ(de->first_parameter, en->first_parameter);
  EXPECT_EQ(manifest.parameters(*de).size(), 1u);
  EXPECT_EQ(manifest.declarations(manifest.parameters(*de)[0]).size(), 2u);
  EXPECT_EQ(de->owner, en->owner);
  // The owner strings are the same bytes, compared by address and not only by value.
  EXPECT_EQ(manifest.text(de->owner).data(), manifest.text(en->owner).data());
}

// Keys sort by bytes, so - and . come before letters: a, a-b, a.b, a.c, ab, b.
TEST(CatalogTables, LookupsTakeExactKeys) {
  CompileResult r;
  r.artifacts["en"] = "m = M\n";
  for (const char* key : {"a", "a-b", "a.b", "a.c", "ab", "b"}) r.manifest["en"][key] = output_entry("en", "m");
  // de serves a from the en bundle and only adds a second locale to the table.
  r.manifest["de"]["a"] = output_entry("en", "m");
  LoadedArtifact loaded = load_ok(signed_text(r));
  const ManifestTable& manifest = loaded.manifest;
  // Neither a prefix of en nor a longer tag starting with en finds it.
  EXPECT_EQ(manifest.find_locale("e"), nullptr);
  EXPECT_EQ(manifest.find_locale("en-US"), nullptr);
  const ManifestTable::Locale* en = manifest.find_locale("en");
  ASSERT_NE(en, nullptr);
  for (const char* key : {"a", "a-b", "a.b", "ab", "b"}) {
    const ManifestTable::Output* output = manifest.find_output(*en, key);
    ASSERT_NE(output, nullptr) << key;
    EXPECT_EQ(manifest.text(output->key), key);
  }
  // Neighbours of stored keys all miss: the empty key, a. (a prefix of a.b), aa (between a.c and
  // ab), c (after every key) and A (case differs).
  for (const char* key : {"", "a.", "aa", "c", "A"}) EXPECT_EQ(manifest.find_output(*en, key), nullptr) << key;
  std::string from;
  // outputs_from starts at the first key not below a. and runs to the end. a and a-b sort before
  // a. and are left out, giving a.b a.c ab b.
  for (const ManifestTable::Output& output : manifest.outputs_from(*en, "a."))
    from += std::string(manifest.text(output.key)) + " ";
  EXPECT_EQ(from, "a.b a.c ab b ");
  // Artifact lookup also takes exact keys, returning the text as a view or nullopt.
  EXPECT_EQ(loaded.artifacts.find("en"), std::optional<std::string_view>("m = M\n"));
  EXPECT_EQ(loaded.artifacts.find("e"), std::nullopt);
}

}  // namespace
}  // namespace nuvra::i18n
