// Writers of the compile result's members: field order, nulls for absent optionals, maps
// in key order, and the revision payload's element order.
#include <gtest/gtest.h>

#include "i18n/formats/compile_result.h"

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

}  // namespace
}  // namespace nuvra::i18n
