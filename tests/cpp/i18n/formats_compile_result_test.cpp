// Writers of the compile result's members: field order, nulls for absent optionals, maps
// in key order, and the revision payload's element order; the whole stored result read
// back, with its open records, array forms and a revision that follows only the content.
#include <gtest/gtest.h>

#include "i18n/formats/compile_result.h"
#include "util/sha256.h"

namespace nuvra::i18n {
namespace {

TEST(CompileResultWriters, RecordsInDeclaredOrder) {
  ManifestEntry entry{"app", "en", "app/en.ftl", 0, 5, 1, 1, "de", "nuvra-0123", {{"n", "int"}},
                      {{"n", {"int", true, {{"app/en.ftl", 2, 20, 1, 3, std::nullopt, true}}}}}, "base", "app/de.ftl"};
  Manifest manifest{{"de", {{"hello", entry}}}, {"at", {}}};
  json::Writer w;
  write_manifest_json(w, manifest);
  EXPECT_EQ(w.out,
            R"({"at":{},"de":{"hello":{"owner":"app","owner_source_locale":"en","definition_path":"app/en.ftl",)"
            R"("definition_start":0,"definition_end":5,"definition_line":1,"definition_column":1,"bundle_locale":"de",)"
            R"("internal_id":"nuvra-0123","contract":{"n":"int"},"interface":{"n":{"type_name":"int","direct":true,)"
            R"("declarations":[{"path":"app/en.ftl","start":2,"end":20,"line":1,"column":3,"description":null,)"
            R"("annotated":true}]}},"selected_layer":"base","selected_path":"app/de.ftl"}}})");

  SourceMapEntry map{"hello", "nuvra-0123", "app/de.ftl", 8, 10, 1, 9, "de", 20, 30, 1, 21, "scalar", std::nullopt};
  json::Writer m;
  write_source_maps_json(m, {map});
  EXPECT_EQ(m.out,
            R"([{"output":"hello","internal_id":"nuvra-0123","authored_path":"app/de.ftl","authored_start":8,)"
            R"("authored_end":10,"authored_line":1,"authored_column":9,"generated_locale":"de","generated_start":20,)"
            R"("generated_end":30,"generated_line":1,"generated_column":21,"kind":"scalar","detail":null}])");

  CompilerDiagnostic warning{"nuvra.i18n.missing-param-type", "warning", "m", "a.ftl", 1, 2, 3, 4, "id"};
  json::Writer d;
  write_diagnostics_json(d, {warning});
  EXPECT_EQ(d.out, R"([{"code":"nuvra.i18n.missing-param-type","severity":"warning","message":"m","path":"a.ftl",)"
                   R"("start":1,"end":2,"line":3,"column":4,"message_id":"id"}])");

  json::Writer s;
  write_compile_stats_json(s, {1, 2, 3, 4, 5});
  EXPECT_EQ(s.out, R"({"parsed_catalogs":1,"reused_catalogs":2,"invalidated_catalogs":3,"evicted_catalogs":4,)"
                   R"("linked_outputs":5})");
}

TEST(CompileResultWriters, RevisionPayloadPutsDiagnosticsBeforeFormats) {
  json::Writer formats;
  ASSERT_TRUE(write_format_registry_json(formats, {}).ok());
  auto payload = write_revision_payload("0.1.0", {{"de", "x = y\n"}}, {}, {}, {}, {}, "abc");
  ASSERT_TRUE(payload.ok());
  EXPECT_EQ(*payload, R"(["0.1.0",{"de":"x = y\n"},{},[],[],)" + formats.out + R"(,"abc"])");
}

CompileResult sample_result() {
  CompileResult result;
  result.artifacts = {{"de", "nuvra-0123 = Hallo { NUVRA_TEXT($n) }\n"}};
  result.manifest = {{"de", {{"hello", {"app", "en", "app/en.ftl", 0, 5, 1, 1, "de", "nuvra-0123", {{"n", "str"}},
                                        {{"n", {"str", true, {{"app/en.ftl", 2, 20, 1, 3, "who", false}}}}}, "base",
                                        "app/de.ftl"}}}},
                     {"fr", {}}};
  result.source_maps = {{"hello", "nuvra-0123", "app/de.ftl", 8, 10, 1, 9, "de", 21, 36, 1, 22, "scalar", "n"},
                        {"hello", "nuvra-0123", "app/de.ftl", 9, 10, 1, 10, "de", 22, 36, 1, 23, "scalar", std::nullopt}};
  result.stats = {1, 2, 3, 4, 5};
  result.diagnostics = {{"nuvra.i18n.missing-param-type", "warning", "m", "a.ftl", 1, 2, 3, 4, "id"}};
  result.formats_revision = "f";
  auto payload = write_revision_payload("0.1.0", result.artifacts, result.manifest, result.source_maps,
                                        result.diagnostics, result.formats, result.formats_revision);
  result.revision = sha256_hex(*payload);
  return result;
}

std::string revision_of(const CompileResult& r) {
  return sha256_hex(*write_revision_payload(r.compiler_version, r.artifacts, r.manifest, r.source_maps, r.diagnostics,
                                            r.formats, r.formats_revision));
}

TEST(CompileResultWriters, WholeResultReadsBack) {
  const CompileResult result = sample_result();
  auto text = write_compile_result_json(result);
  ASSERT_TRUE(text.ok());
  EXPECT_TRUE(text->starts_with(R"({"schema_version":1,"compiler_version":"0.1.0","revision":")" + result.revision +
                                R"(","artifacts":{"de":)"));
  EXPECT_NE(text->find(R"(,"stats":{"parsed_catalogs":1,)"), std::string::npos);
  EXPECT_NE(text->find(R"(,"formats_revision":"f","diagnostics":[{"code":)"), std::string::npos);
  auto read = parse_compile_result(*text);
  ASSERT_TRUE(read.ok()) << read.error().display();
  EXPECT_EQ(*read, result);

  // Edits of the stored text: what still reads, and whether the content revision holds.
  struct Row {
    std::string from, to;
    bool same_revision;
  };
  const Row rows[] = {
      {R"({"schema_version":1,)", R"({"comment":"added by a tool","schema_version":1,)", true},
      {R"(,"kind":"scalar","detail":null})", R"(,"kind":"scalar"})", true},
      {R"("parsed_catalogs":1)", R"("parsed_catalogs":9)", true},
      {R"("authored_start":8)", R"("authored_start":7)", false},
  };
  for (const Row& row : rows) {
    std::string edited = *text;
    ASSERT_NE(edited.find(row.from), std::string::npos) << row.from;
    edited.replace(edited.find(row.from), row.from.size(), row.to);
    auto again = parse_compile_result(edited);
    ASSERT_TRUE(again.ok()) << row.to << again.error().display();
    EXPECT_EQ(revision_of(*again) == result.revision, row.same_revision) << row.to;
  }
  // Moving a source-map entry changes the revision.
  CompileResult moved = result;
  std::swap(moved.source_maps[0], moved.source_maps[1]);
  EXPECT_NE(revision_of(moved), result.revision);
}

TEST(CompileResultWriters, RecordsReadFromArrays) {
  auto stats = json::read_text<CompileStats>("[1,2,3,4,5]", [](json::Reader& r) { return read_compile_stats(r); });
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(*stats, (CompileStats{1, 2, 3, 4, 5}));
  auto short_stats = json::read_text<CompileStats>("[1,2,3,4]", [](json::Reader& r) { return read_compile_stats(r); });
  ASSERT_FALSE(short_stats.ok());
  EXPECT_NE(short_stats.error().message.find("invalid length 4, expected struct CompileStats with 5 elements"),
            std::string::npos)
      << short_stats.error().message;
  auto repeated = json::read_text<CompilerDiagnostic>(
      R"({"code":"a","code":"b"})", [](json::Reader& r) { return read_compiler_diagnostic(r); });
  ASSERT_FALSE(repeated.ok());
  EXPECT_NE(repeated.error().message.find("duplicate field `code`"), std::string::npos) << repeated.error().message;
}

}  // namespace
}  // namespace nuvra::i18n
