// Browser artifact: the exact document with its revision, output selection by outputs and
// messages, closures over message references, partitions as spans of the bundle text, and
// every refusal in the order the steps run.
#include <gtest/gtest.h>

#include <string>

#include "i18n/formats/browser_artifact.h"
#include "util/sha256.h"

namespace nuvra::i18n {
namespace {

// Message references chain nuvra-a to nuvra-b, then to the attribute of nuvra-c, then through a
// select variant and a function argument to nuvra-d. nuvra-t refers only to a term and a variable.
// Because the closure of nuvra-a is laid out as a prefix ending before nuvra-t, the tests compute
// expected partitions with substr.
const std::string DE_BUNDLE =
    "nuvra-a = Hallo { nuvra-b }\n"
    "nuvra-b = B { nuvra-c.attr }\n"
    "nuvra-c = C\n"
    "    .attr = { $x ->\n"
    "       *[o] { FN(nuvra-d, k: \"v\") }\n"
    "    }\n"
    "nuvra-d = D\n"
    "nuvra-t = { -term(p: 1) } { $n }\n"
    "nuvra-z = Z\n";
const std::string EN_BUNDLE = "nuvra-w = Back\n";

ManifestEntry entry(std::string bundle_locale, std::string internal_id, TextMap<std::string> contract = {}) {
  ManifestEntry e;
  e.bundle_locale = std::move(bundle_locale);
  e.internal_id = std::move(internal_id);
  e.contract = std::move(contract);
  return e;
}

// The manifest maps locale to output key to entry, and the "en" outputs point into both bundles.
// The two revisions are 64 characters long, the same width that revision_of cuts from a built
// document.
struct Catalog {
  Manifest manifest;
  Artifacts artifacts;
  std::string revision = std::string(64, 'a');
  std::string formats_revision = std::string(64, 'f');

  Catalog() {
    artifacts["de"] = DE_BUNDLE;
    artifacts["en"] = EN_BUNDLE;
    auto& en = manifest["en"];
    en["welcome"] = entry("de", "nuvra-a");
    en["welcome.title"] = entry("de", "nuvra-t", {{"n", "int"}});
    en["welcome-back"] = entry("en", "nuvra-w");
    en["other"] = entry("de", "nuvra-z");
    en["only.attr"] = entry("en", "nuvra-w");  // a message compiled only with an attribute
    // This creates an empty "de" locale, so "de" counts as compiled: the "[[],[]]" request for de
    // succeeds with no outputs.
    manifest["de"];
  }
  // The view holds pointers to the manifest and artifacts, so the Catalog must outlive every build
  // call that uses it.
  BrowserCatalogView view() const { return {revision, formats_revision, &manifest, &artifacts}; }
};

// Returns the document text on success, or "CODE: message" so refusals compare as strings.
std::string build(const Catalog& catalog, std::string_view locale, std::string_view request) {
  auto document = build_browser_artifact(catalog.view(), locale, request);
  return document ? std::move(document).value() : document.error().code + ": " + document.error().message;
}

TEST(BrowserArtifact, WritesTheDocumentAndItsRevision) {
  const Catalog catalog;
  // welcome selects welcome and welcome.title (not welcome-back); the closure of nuvra-a
  // runs through a message attribute, a select variant and a function argument; the term
  // and nuvra-z stay out.
  const std::string messages =
      R"({"welcome":{"bundle_locale":"de","internal_id":"nuvra-a","contract":{}},)"
      R"("welcome.title":{"bundle_locale":"de","internal_id":"nuvra-t","contract":{"n":"int"}}})";
  // Selecting message "welcome" also pulls in welcome.title, so the de partition runs up to
  // nuvra-z and includes nuvra-t. The loop escapes newlines and quotes the way they appear in the
  // JSON document.
  std::string partition = DE_BUNDLE.substr(0, DE_BUNDLE.find("nuvra-z ="));
  std::string bundles = "{\"de\":\"";
  for (char c : partition) bundles += c == '\n' ? std::string("\\n") : c == '"' ? std::string("\\\"") : std::string(1, c);
  bundles += "\"}";
  // The revision is the SHA-256 of this compact array of schema, runtime, both revisions, locale,
  // messages and bundles, not a hash of the document itself.
  const std::string payload = R"([1,"@fluent/bundle@0.19.1",")" + catalog.revision + R"(",")" +
                              catalog.formats_revision + R"(","en",)" + messages + "," + bundles + "]";
  EXPECT_EQ(build(catalog, "en", R"({"messages":["welcome"]})"),
            R"({"schema_version":1,"runtime":"@fluent/bundle@0.19.1","catalog_revision":")" + catalog.revision +
                R"(","formats_revision":")" + catalog.formats_revision + R"(","requested_locale":"en","messages":)" +
                messages + R"(,"bundles":)" + bundles + R"(,"revision":")" + sha256_hex(payload) + R"("})");
}

// The selected outputs and each partition, or the error.
std::string outline(const Catalog& catalog, std::string_view locale, std::string_view request) {
  // Reduces a document to its output keys and to each bundle locale with its partition text, so
  // cases can check selection and closure without spelling out the full JSON.
  auto document = build_browser_artifact(catalog.view(), locale, request);
  if (!document) return document.error().code + ": " + document.error().message;
  auto value = json::read_text<json::Value>(*document, [](json::Reader& r) { return json::read_value(r); });
  std::string outputs, bundles;  // members come back in key order: bundles first
  for (const json::Member& m : value->object) {
    if (m.key == "messages")
      for (const json::Member& output : m.value.object) outputs += output.key + " ";
    if (m.key == "bundles")
      for (const json::Member& bundle : m.value.object) bundles += "| " + bundle.key + ": " + bundle.value.string;
  }
  return outputs + bundles;
}

// "{}", "[]" and "[[],[]]" are empty selections in object and array form; an array with three
// members is refused as trailing characters. A message name selects its own key and keys that
// extend it after a dot ("only" selects only.attr even though there is no "only" key), but not
// "welcome-back" and not a mere prefix like "welc".
TEST(BrowserArtifact, SelectionAndClosure) {
  const Catalog catalog;
  const std::string de_closure = DE_BUNDLE.substr(0, DE_BUNDLE.find("nuvra-t ="));
  struct Case {
    std::string locale;
    std::string request;
    std::string outcome;
  };
  // Per the cases, refusals come in this order: an uncompiled or differently cased locale, then
  // empty or repeated outputs, then empty or repeated messages, then unknown messages, then
  // unknown outputs. With "zz" and "nope" both listed, the error names "nope".
  const Case cases[] = {
      {"en", "{}", ""},
      {"en", "[]", ""},
      {"de", "[[],[]]", ""},
      {"en", R"({"outputs":["welcome.title"]})", "welcome.title | de: nuvra-t = { -term(p: 1) } { $n }\n"},
      {"en", R"({"outputs":["welcome"],"messages":["welcome"]})",
       "welcome welcome.title | de: " + DE_BUNDLE.substr(0, DE_BUNDLE.find("nuvra-z ="))},
      {"en", R"({"outputs":["other","welcome-back"]})", "other welcome-back | de: nuvra-z = Z\n| en: nuvra-w = Back\n"},
      {"en", R"({"outputs":["welcome"]})", "welcome | de: " + de_closure},
      // Refusals in step order.
      {"EN", "{}", "I18N_BROWSER_LOCALE: browser artifact locale \"EN\" is not compiled"},
      {"fr", R"({"outputs":[""]})", "I18N_BROWSER_LOCALE: browser artifact locale \"fr\" is not compiled"},
      {"en", R"({"outputs":["other","other"]})", "I18N_BROWSER_OUTPUT: browser output \"other\" is empty or repeated"},
      {"en", R"({"outputs":["nope",""],"messages":[""]})", "I18N_BROWSER_OUTPUT: browser output \"\" is empty or repeated"},
      {"en", R"({"messages":["welcome","welcome"]})",
       "I18N_BROWSER_MESSAGE: browser message \"welcome\" is empty or repeated"},
      {"en", R"({"outputs":["nope"],"messages":["nada"]})",
       "I18N_BROWSER_MESSAGE: unknown browser message \"nada\" for locale \"en\""},
      {"en", R"({"messages":["welcome.title"]})", "welcome.title | de: nuvra-t = { -term(p: 1) } { $n }\n"},
      {"en", R"({"messages":["only"]})", "only.attr | en: nuvra-w = Back\n"},
      {"en", R"({"messages":["welc"]})", "I18N_BROWSER_MESSAGE: unknown browser message \"welc\" for locale \"en\""},
      {"en", R"({"outputs":["zz","nope"]})", "I18N_BROWSER_OUTPUT: unknown browser output \"nope\" for locale \"en\""},
      {"en", R"({"outputs":null})",
       "I18N_BROWSER_REQUEST_JSON: invalid browser artifact request: invalid type: null, expected a sequence at line 1 column 15"},
      {"en", R"({"outputs":[1]})",
       "I18N_BROWSER_REQUEST_JSON: invalid browser artifact request: invalid type: integer `1`, expected a string at line 1 column 13"},
      {"en", R"({"output":[]})",
       "I18N_BROWSER_REQUEST_JSON: invalid browser artifact request: unknown field `output`, expected `outputs` or "
       "`messages` at line 1 column 9"},
      {"en", R"([[],[],[]])",
       "I18N_BROWSER_REQUEST_JSON: invalid browser artifact request: trailing characters at line 1 column 8"},
  };
  for (const Case& c : cases) EXPECT_EQ(outline(catalog, c.locale, c.request), c.outcome) << c.locale << " " << c.request;
}

// Each case replaces the de bundle. Terms and comments are refused even when nothing refers to
// them. The parse span 12..13 is the first "!", right after the 12 characters of "nuvra-a = A\n".
TEST(BrowserArtifact, BundleRefusals) {
  struct Case {
    std::string bundle;
    std::string outcome;
  };
  const Case cases[] = {
      {"nuvra-a = A\n-term = T\n", "I18N_BROWSER_BUNDLE: checked browser bundle contains a non-message entry"},
      {"nuvra-a = A\n# note\n", "I18N_BROWSER_BUNDLE: checked browser bundle contains a non-message entry"},
      {"nuvra-a = A\n!!\n",
       "I18N_BROWSER_BUNDLE: could not parse checked browser bundle: [Expected a message, term or comment at 12..13]"},
      // Of two missing references the larger is taken first (last pushed, first popped).
      {"nuvra-a = { nuvra-m } { nuvra-n }\n",
       "I18N_BROWSER_BUNDLE: browser bundle closure refers to missing internal message \"nuvra-n\""},
      {"nuvra-b = B\n", "I18N_BROWSER_BUNDLE: browser bundle closure refers to missing internal message \"nuvra-a\""},
  };
  for (const Case& c : cases) {
    Catalog catalog;
    catalog.artifacts["de"] = c.bundle;
    EXPECT_EQ(build(catalog, "en", R"({"outputs":["welcome"]})"), c.outcome) << c.bundle;
  }
  // The de partition is fine here; the error comes from welcome-back, whose en bundle is gone.
  Catalog missing;
  missing.artifacts.erase("en");
  EXPECT_EQ(build(missing, "en", R"({"outputs":["welcome-back","welcome"]})"),
            "I18N_BROWSER_BUNDLE: browser partition refers to missing bundle \"en\"");
}

TEST(BrowserArtifact, RevisionFollowsEveryInput) {
  const Catalog base;
  const std::string request = R"({"messages":["welcome"]})";
  const std::string document = build(base, "en", request);
  // An explicit empty outputs list gives the same document as leaving the key out.
  EXPECT_EQ(build(base, "en", R"({"messages":["welcome"],"outputs":[]})"), document);
  // The revision is the 64 characters just before the closing quote and brace at the end of the
  // document.
  auto revision_of = [](const std::string& doc) { return doc.substr(doc.size() - 66, 64); };
  struct Case {
    const char* name;
    void (*edit)(Catalog&);
  };
  const Case cases[] = {
      {"catalog revision", [](Catalog& c) { c.revision[0] = 'b'; }},
      {"formats revision", [](Catalog& c) { c.formats_revision[0] = 'b'; }},
      {"contract", [](Catalog& c) { c.manifest["en"]["welcome.title"].contract["n"] = "str"; }},
      {"partition text", [](Catalog& c) { c.artifacts["de"].replace(c.artifacts["de"].find("Hallo"), 1, "h"); }},
  };
  for (const Case& c : cases) {
    Catalog edited;
    c.edit(edited);
    EXPECT_NE(revision_of(build(edited, "en", request)), revision_of(document)) << c.name;
  }
  // Text outside every reached span does not reach the document.
  Catalog outside;
  outside.artifacts["de"] += "nuvra-y = unrelated\n";
  // nuvra-y is never reached from the selection, so appending it leaves the document byte for byte
  // the same.
  EXPECT_EQ(build(outside, "en", request), document);
  // Selecting welcome as an output leaves out welcome.title and nuvra-t, so the hashed input and
  // the revision differ.
  EXPECT_NE(revision_of(build(base, "en", R"({"outputs":["welcome"]})")), revision_of(document));
}

}  // namespace
}  // namespace nuvra::i18n
