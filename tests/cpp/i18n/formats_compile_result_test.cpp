// Compile result: exact written bytes of small results, the revision payload and its
// determinism, round trips through the reader, and the reader's refusals.
#include <gtest/gtest.h>

#include <string>

#include "i18n/formats/compile_result.h"
#include "util/sha256.h"

namespace nuvra::i18n {
namespace {

// The empty registry is written as nine empty maps in a fixed order, the same order the reader
// lists in its unknown-field message below.
const std::string EMPTY_REGISTRY =
    R"({"number":{},"percent":{},"currency":{},"date":{},"time":{},"datetime":{},"relative_time":{},"list":{},"unit":{}})";

// On a write failure the helper records it and returns an empty string, so comparisons fail
// visibly instead of aborting the test.
std::string written(const CompileResult& result) {
  auto text = write_compile_result_json(result);
  EXPECT_TRUE(text.ok());
  return text ? std::move(text).value() : std::string();
}

// compile_result_revision recomputes the digest from the result's content. It never echoes the
// stored revision field, so tests compare it against a known value.
std::string revision_of(const CompileResult& result) {
  auto revision = compile_result_revision(result);
  EXPECT_TRUE(revision.ok());
  return revision ? std::move(revision).value() : std::string();
}

// A failed parse is reported with the input and its display text, and a default CompileResult is
// returned so later expectations still run.
CompileResult parse_ok(std::string_view text) {
  auto result = parse_compile_result(text);
  EXPECT_TRUE(result.ok()) << text << ": " << (result ? "" : result.error().display());
  return result ? std::move(result).value() : CompileResult{};
}

// One output in en served by the de bundle (fallback), with one declared parameter, one
// source-map entry without detail and one warning.
CompileResult fixture() {
  // The artifact is keyed "de" while the manifest entry sits under locale "en" with bundle_locale
  // "de", which models the fallback.
  CompileResult r;
  r.artifacts["de"] = "nuvra-1 = Hallo { NUVRA_TEXT($name) }\n";
  ManifestEntry e;
  e.owner = "app";
  e.owner_source_locale = "en";
  e.definition_path = "app/en.ftl";
  e.definition_start = 0;
  e.definition_end = 5;
  e.definition_line = 1;
  e.definition_column = 1;
  e.bundle_locale = "de";
  e.internal_id = "nuvra-1";
  e.contract["name"] = "str";
  ParameterMetadata p;
  p.type_name = "str";
  p.direct = true;
  // By position, a declaration is path, start, end, line, column, description (none here) and
  // annotated, matching the key order in FIXTURE_MANIFEST.
  p.declarations.push_back({"app/en.ftl", 2, 9, 1, 3, std::nullopt, true});
  e.interface["name"] = p;
  e.selected_layer = "base";
  e.selected_path = "app/de.ftl";
  r.manifest["en"]["hello"] = e;
  r.source_maps.push_back(
      {"hello", "nuvra-1", "app/de.ftl", 10, 17, 1, 11, "de", 16, 36, 1, 17, "scalar", std::nullopt});
  // By position, the stats are parsed 2, reused 0, invalidated 1, evicted 0 and linked 1, in the
  // order the writer emits them.
  r.stats = {2, 0, 1, 0, 1};
  r.diagnostics.push_back({"nuvra.i18n.missing-param-type", "warning",
                           "Message hello uses $name without an @param type declaration.", "app/de.ftl", 10,
                           17, 1, 11, "hello"});
  r.formats_revision = std::string(64, 'a');
  // The revision is taken last, after every covered field is set, so it matches the payload the
  // tests rebuild by hand.
  r.revision = revision_of(r);
  return r;
}

// The expected manifest bytes put fields in declared struct order, not alphabetical, and write an
// absent description as null.
const std::string FIXTURE_MANIFEST =
    R"({"en":{"hello":{"owner":"app","owner_source_locale":"en","definition_path":"app/en.ftl",)"
    R"("definition_start":0,"definition_end":5,"definition_line":1,"definition_column":1,)"
    R"("bundle_locale":"de","internal_id":"nuvra-1","contract":{"name":"str"},)"
    R"("interface":{"name":{"type_name":"str","direct":true,"declarations":[{"path":"app/en.ftl",)"
    R"("start":2,"end":9,"line":1,"column":3,"description":null,"annotated":true}]}},)"
    R"("selected_layer":"base","selected_path":"app/de.ftl"}}})";
const std::string FIXTURE_SOURCE_MAPS =
    R"([{"output":"hello","internal_id":"nuvra-1","authored_path":"app/de.ftl","authored_start":10,)"
    R"("authored_end":17,"authored_line":1,"authored_column":11,"generated_locale":"de",)"
    R"("generated_start":16,"generated_end":36,"generated_line":1,"generated_column":17,)"
    R"("kind":"scalar","detail":null}])";
const std::string FIXTURE_DIAGNOSTICS =
    R"([{"code":"nuvra.i18n.missing-param-type","severity":"warning",)"
    R"("message":"Message hello uses $name without an @param type declaration.","path":"app/de.ftl",)"
    R"("start":10,"end":17,"line":1,"column":11,"message_id":"hello"}])";
const std::string FIXTURE_ARTIFACTS = R"({"de":"nuvra-1 = Hallo { NUVRA_TEXT($name) }\n"})";

// A requested locale with no outputs still appears as an empty map. "de" is written before "en"
// regardless of insertion order.
TEST(CompileResult, EmptyCompileWritesOneEmptyMapPerRequestedLocale) {
  CompileResult r;
  r.manifest["en"];
  r.manifest["de"];
  r.formats_revision = std::string(64, '0');
  // The revision payload is a bare JSON array: compiler_version (default "0.1.0"), artifacts,
  // manifest, source_maps, diagnostics, the formats registry and formats_revision. schema_version
  // and stats have no place in it.
  const std::string payload = R"(["0.1.0",{},{"de":{},"en":{}},[],[],)" + EMPTY_REGISTRY + ",\"" +
                              r.formats_revision + "\"]";
  auto written_payload = write_revision_payload(r.compiler_version, r.artifacts, r.manifest, r.source_maps,
                                                r.diagnostics, r.formats, r.formats_revision);
  ASSERT_TRUE(written_payload.ok());
  EXPECT_EQ(*written_payload, payload);
  r.revision = revision_of(r);
  // The revision is the SHA-256 hex of exactly these payload bytes.
  EXPECT_EQ(r.revision, sha256_hex(payload));
  // The whole document orders members differently from the payload: stats and formats come before
  // formats_revision, and diagnostics come last. The payload puts diagnostics before formats.
  EXPECT_EQ(written(r), R"({"schema_version":1,"compiler_version":"0.1.0","revision":")" + r.revision +
                            R"(","artifacts":{},"manifest":{"de":{},"en":{}},"source_maps":[],)" +
                            R"("stats":{"parsed_catalogs":0,"reused_catalogs":0,"invalidated_catalogs":0,)" +
                            R"("evicted_catalogs":0,"linked_outputs":0},"formats":)" + EMPTY_REGISTRY +
                            R"(,"formats_revision":")" + r.formats_revision + R"(","diagnostics":[]})");
}

TEST(CompileResult, WritesEveryRecordInDeclaredOrder) {
  CompileResult r = fixture();
  const std::string payload = R"(["0.1.0",)" + FIXTURE_ARTIFACTS + "," + FIXTURE_MANIFEST + "," +
                              FIXTURE_SOURCE_MAPS + "," + FIXTURE_DIAGNOSTICS + "," + EMPTY_REGISTRY + ",\"" +
                              r.formats_revision + "\"]";
  EXPECT_EQ(r.revision, sha256_hex(payload));
  const std::string expected =
      R"({"schema_version":1,"compiler_version":"0.1.0","revision":")" + r.revision + R"(","artifacts":)" +
      FIXTURE_ARTIFACTS + R"(,"manifest":)" + FIXTURE_MANIFEST + R"(,"source_maps":)" + FIXTURE_SOURCE_MAPS +
      R"(,"stats":{"parsed_catalogs":2,"reused_catalogs":0,"invalidated_catalogs":1,"evicted_catalogs":0,)"
      R"("linked_outputs":1},"formats":)" +
      EMPTY_REGISTRY + R"(,"formats_revision":")" + r.formats_revision + R"(","diagnostics":)" +
      FIXTURE_DIAGNOSTICS + "}";
  EXPECT_EQ(written(r), expected);

  // The member writers put "," only between members.
  json::Writer w;
  bool is_first = true;
  ASSERT_TRUE(write_result_stats(w, is_first, r.stats).ok());
  ASSERT_TRUE(write_result_diagnostics(w, is_first, {}).ok());
  EXPECT_EQ(w.out,
            R"("stats":{"parsed_catalogs":2,"reused_catalogs":0,"invalidated_catalogs":1,)"
            R"("evicted_catalogs":0,"linked_outputs":1},"diagnostics":[])");
}

TEST(CompileResult, RoundTripsAndRevisionCoversContentOnly) {
  const CompileResult r = fixture();
  const std::string text = written(r);
  // Reading the written text and writing it again gives identical bytes, so no field is lost or
  // reformatted in a round trip.
  CompileResult back = parse_ok(text);
  EXPECT_EQ(back, r);
  EXPECT_EQ(written(back), text);

  // Re-indented, keys reordered, optional keys missing, unknown keys anywhere: same values.
  CompileResult loose = parse_ok(R"( {
      "note": {"any": [1, {"deep": null}]},
      "diagnostics": )" + FIXTURE_DIAGNOSTICS + R"(,
      "formats_revision": ")" + r.formats_revision + R"(",
      "formats": {}, "revision": ")" + r.revision + R"(", "schema_version": 1,
      "compiler_version": "0.1.0", "artifacts": )" + FIXTURE_ARTIFACTS + R"(,
      "stats": [2, 0, 1, 0, 1],
      "source_maps": [{"kind": "scalar", "generated_column": 17, "generated_line": 1,
        "generated_end": 36, "generated_start": 16, "generated_locale": "de", "authored_column": 11,
        "authored_line": 1, "authored_end": 17, "authored_start": 10, "authored_path": "app/de.ftl",
        "internal_id": "nuvra-1", "output": "hello", "tool": "x"}],
      "manifest": {"en": {"hello": ["app", "en", "app/en.ftl", 0, 5, 1, 1, "de", "nuvra-1",
        {"name": "wrong", "name": "str"},
        {"name": {"declarations": [{"path": "app/en.ftl", "start": 2, "end": 9, "line": 1,
           "column": 3, "annotated": true}], "direct": true, "type_name": "str"}},
        "base", "app/de.ftl"]}}
    } )");
  EXPECT_EQ(loose, r);
  // The revision is recomputed from content, so key order, whitespace and array versus object
  // forms do not affect it.
  EXPECT_EQ(revision_of(loose), r.revision);
}

TEST(CompileResult, RevisionIsDeterministicAndSeesEveryCoveredChange) {
  const CompileResult base = fixture();
  // Maps filled in another order write the same bytes.
  CompileResult reordered = base;
  reordered.manifest.clear();
  reordered.manifest["zz"];
  reordered.manifest["en"]["hello"] = base.manifest.at("en").at("hello");
  CompileResult sorted = base;
  sorted.manifest["zz"];
  EXPECT_EQ(written(reordered), written(sorted));
  // Building the fixture again reproduces the same revision.
  EXPECT_EQ(revision_of(fixture()), base.revision);

  // Each case edits a copy of base and states whether the revision must move. stats and
  // schema_version lie outside the payload. detail and description distinguish none (null) from ""
  // (an empty string).
  struct Case {
    const char* name;
    void (*edit)(CompileResult&);
    bool changes_revision;
  };
  const Case cases[] = {
      {"stats counter", [](CompileResult& r) { r.stats.reused_catalogs = 9; }, false},
      {"schema version", [](CompileResult& r) { r.schema_version = 2; }, false},
      {"artifact text", [](CompileResult& r) { r.artifacts["de"] += " "; }, true},
      {"source-map detail", [](CompileResult& r) { r.source_maps[0].detail = ""; }, true},
      {"diagnostic message", [](CompileResult& r) { r.diagnostics[0].message += "!"; }, true},
      {"declaration flag", [](CompileResult& r) {
         r.manifest["en"]["hello"].interface["name"].declarations[0].annotated = false; }, true},
      {"description none vs empty", [](CompileResult& r) {
         r.manifest["en"]["hello"].interface["name"].declarations[0].description = ""; }, true},
      {"source maps swapped", [](CompileResult& r) {
         // This case inserts a copy at the front and relabels it, so the list grows to two and
         // changes twice over.
         r.source_maps.insert(r.source_maps.begin(), r.source_maps[0]);
         r.source_maps[0].kind = "slot"; }, true},
      {"compiler version", [](CompileResult& r) { r.compiler_version = "0.1.1"; }, true},
      {"formats revision", [](CompileResult& r) { r.formats_revision[0] = 'b'; }, true},
      {"registry", [](CompileResult& r) { r.formats.currency["eur"] = {}; }, true},
  };
  for (const Case& c : cases) {
    CompileResult edited = base;
    c.edit(edited);
    EXPECT_EQ(revision_of(edited) != base.revision, c.changes_revision) << c.name;
  }
  // Moving an entry within its list changes the revision.
  CompileResult two = base;
  two.source_maps.push_back(base.source_maps[0]);
  two.source_maps[1].kind = "slot";
  CompileResult swapped = two;
  std::swap(swapped.source_maps[0], swapped.source_maps[1]);
  EXPECT_NE(revision_of(two), revision_of(swapped));
}

// revision_payload_digest hashes the payload as it is produced, in pieces, and reports through the
// out-pointer how many bytes it fed. It must equal hashing the fully built payload and its length.
TEST(CompileResult, RevisionDigestedPieceByPieceIsThatOfTheWholePayload) {
  // Long enough that the digest takes the payload in many pieces, every list and map among
  // them.
  CompileResult r = fixture();
  // The 70000-byte artifact and the 400 copies below push the payload past four times
  // json::DRAIN_BYTES, which the ASSERT_GT checks.
  r.artifacts["de"] += std::string(70000, 'x') + "\n";
  for (int i = 0; i < 400; ++i) {
    // The keys "hello-0" to "hello-399" are new, so the manifest gains 400 entries beside "hello".
    r.manifest["en"]["hello-" + std::to_string(i)] = r.manifest["en"]["hello"];
    r.source_maps.push_back(r.source_maps[0]);
    r.diagnostics.push_back(r.diagnostics[0]);
  }
  auto payload = write_revision_payload(r.compiler_version, r.artifacts, r.manifest, r.source_maps, r.diagnostics,
                                        r.formats, r.formats_revision);
  ASSERT_TRUE(payload.ok());
  ASSERT_GT(payload->size(), 4 * json::DRAIN_BYTES);
  uint64_t bytes = 0;
  auto digest = revision_payload_digest(r.compiler_version, r.artifacts, r.manifest, r.source_maps, r.diagnostics,
                                        r.formats, r.formats_revision, &bytes);
  ASSERT_TRUE(digest.ok());
  EXPECT_EQ(digest.value(), sha256_hex(*payload));
  EXPECT_EQ(bytes, payload->size());
  EXPECT_EQ(revision_of(r), sha256_hex(*payload));
}

TEST(CompileResult, ReaderRefusals) {
  // head has every member but stats and ends on a comma, so cases append a stats member and close
  // the object.
  const std::string head = R"({"schema_version":1,"compiler_version":"0.1.0","revision":"r","artifacts":{},)"
                           R"("manifest":{},"source_maps":[],"formats":{},"formats_revision":"f","diagnostics":[],)";
  // diagnostic_head supplies stats and leaves the diagnostics array open for one appended record.
  const std::string diagnostic_head = R"({"schema_version":1,"compiler_version":"0.1.0","revision":"r",)"
                                      R"("artifacts":{},"manifest":{},"source_maps":[],)"
                                      R"("stats":[0,0,0,0,0],"formats":{},"formats_revision":"f","diagnostics":[)";
  // `after`: the reader stopped just after the first occurrence of this text.
  struct Case {
    std::string text;
    std::string error;
    std::string after;
  };
  const std::string nameless_diagnostic =
      R"({"code":"c","severity":"s","message":"m","path":"p","start":0,"end":0,"line":1,"column":1})";
  // Each refusal stops at the first problem met while reading. A six-element stats array fails as
  // trailing characters at the sixth value rather than by length, and an unknown field is reported
  // before any missing field is checked.
  const Case cases[] = {
      {head + R"("stats":[1,2,3,4]})", "invalid length 4, expected struct CompileStats with 5 elements", "[1,2,3,4]"},
      {head + R"("stats":[1,2,3,4,5,6]})", "trailing characters", "5,6"},
      {head + R"("stats":[1,2,-1,4,5]})", "invalid value: integer `-1`, expected usize", "-1"},
      {head + R"("stats":[1,2,7.0,4,5]})", "invalid type: floating point `7.0`, expected usize", "7.0"},
      {head + R"("stats":[1,2,"7",4,5]})", "invalid type: string \"7\", expected usize", R"("7")"},
      {R"({"schema_version":4294967296})", "invalid value: integer `4294967296`, expected u32", "4294967296"},
      {head + R"("stats":{"parsed_catalogs":1,"parsed_catalogs":1}})", "duplicate field `parsed_catalogs`",
       R"(1,"parsed_catalogs")"},
      {head.substr(0, head.size() - 1) + "}", "missing field `stats`", R"([]})"},
      // The first missing field in declared order: output before kind.
      {R"({"schema_version":1,"compiler_version":"0.1.0","revision":"r","artifacts":{},"manifest":{},)"
       R"("source_maps":[{"internal_id":"i"}]})",
       "missing field `output`", R"("i"})"},
      {diagnostic_head + nameless_diagnostic + "]}", "missing field `message_id`", nameless_diagnostic},
      {diagnostic_head + nameless_diagnostic.substr(0, nameless_diagnostic.size() - 1) + R"(,"message_id":null}]})",
       "invalid type: null, expected a string", R"("message_id":null)"},
      {R"({"formats":{"numbers":{}}})",
       "unknown field `numbers`, expected one of `number`, `percent`, `currency`, `date`, `time`, "
       "`datetime`, `relative_time`, `list`, `unit`",
       R"("numbers")"},
      {"[1]", "invalid length 1, expected struct CompileResult with 10 elements", "[1]"},
  };
  for (const Case& c : cases) {
    auto result = parse_compile_result(c.text);
    // The expected column is the first occurrence of `after` plus its length, the 1-based position
    // of its last byte; for "[1]" that is 0+3 = 3.
    const size_t at = c.text.find(c.after);
    ASSERT_NE(at, std::string::npos) << c.after;
    EXPECT_EQ(result ? std::string("ok") : result.error().display(),
              c.error + " at line 1 column " + std::to_string(at + c.after.size()))
        << c.text;
  }
}


TEST(CompileResultWriters, RecordsInDeclaredOrder) {
  // The manifest entry is filled positionally in the same declared order that the expected JSON
  // shows.
  ManifestEntry entry{"app", "en", "app/en.ftl", 0, 5, 1, 1, "de", "nuvra-0123", {{"n", "int"}},
                      {{"n", {"int", true, {{"app/en.ftl", 2, 20, 1, 3, std::nullopt, true}}}}}, "base", "app/de.ftl"};
  // "at" is written before "de" even though it is listed second, and its empty map still appears.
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

// A default FormatRegistrySpec written by write_format_registry_json supplies the formats slot.
// The empty manifest, source maps and diagnostics appear as {}, [] and [], with diagnostics ahead
// of formats.
TEST(CompileResultWriters, RevisionPayloadPutsDiagnosticsBeforeFormats) {
  json::Writer formats;
  ASSERT_TRUE(write_format_registry_json(formats, {}).ok());
  auto payload = write_revision_payload("0.1.0", {{"de", "x = y\n"}}, {}, {}, {}, {}, "abc");
  ASSERT_TRUE(payload.ok());
  EXPECT_EQ(*payload, R"(["0.1.0",{"de":"x = y\n"},{},[],[],)" + formats.out + R"(,"abc"])");
}

// sample_result sets its revision straight from sha256_hex of the payload, the same value
// compile_result_revision yields. Its declaration carries the description "who" with annotated
// false, and its first source map has the detail "n".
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

TEST(CompileResultWriters, WholeResultReadsBack) {
  const CompileResult result = sample_result();
  auto text = write_compile_result_json(result);
  ASSERT_TRUE(text.ok());
  // The prefix check pins the first four members. The find calls confirm that stats precede
  // formats_revision and that diagnostics directly follow it.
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
  // Each row edits the stored text, and the parse must still succeed. An added unknown member, a
  // dropped null detail or a changed stats counter leaves the recomputed revision as it was; a
  // changed authored_start moves it.
  const Row rows[] = {
      {R"({"schema_version":1,)", R"({"comment":"added by a tool","schema_version":1,)", true},
      {R"(,"kind":"scalar","detail":null})", R"(,"kind":"scalar"})", true},
      {R"("parsed_catalogs":1)", R"("parsed_catalogs":9)", true},
      {R"("authored_start":8)", R"("authored_start":7)", false},
  };
  for (const Row& row : rows) {
    std::string edited = *text;
    ASSERT_NE(edited.find(row.from), std::string::npos) << row.from;
    // Only the first occurrence is replaced, which in the text is the first source-map entry or
    // the single stats block.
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
  // json::read_text runs one record reader over a whole text, which reads stats from the
  // positional array form.
  auto stats = json::read_text<CompileStats>("[1,2,3,4,5]", [](json::Reader& r) { return read_compile_stats(r); });
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(*stats, (CompileStats{1, 2, 3, 4, 5}));
  auto short_stats = json::read_text<CompileStats>("[1,2,3,4]", [](json::Reader& r) { return read_compile_stats(r); });
  ASSERT_FALSE(short_stats.ok());
  EXPECT_NE(short_stats.error().message.find("invalid length 4, expected struct CompileStats with 5 elements"),
            std::string::npos)
      << short_stats.error().message;
  // A repeated "code" is refused when the second one is met, before any missing-field check for
  // the rest of the diagnostic.
  auto repeated = json::read_text<CompilerDiagnostic>(
      R"({"code":"a","code":"b"})", [](json::Reader& r) { return read_compiler_diagnostic(r); });
  ASSERT_FALSE(repeated.ok());
  EXPECT_NE(repeated.error().message.find("duplicate field `code`"), std::string::npos) << repeated.error().message;
}

}  // namespace
}  // namespace nuvra::i18n
