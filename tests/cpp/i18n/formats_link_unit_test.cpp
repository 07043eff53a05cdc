// Link units: exact written bytes, round trips (also pretty-printed and with members
// reordered), the slice reader, the diagnostic layout, and every refusal of the reader and
// of the checks with its code, message and position, in the order the checks run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/formats/link_unit.h"
#include "util/sha256.h"

namespace nuvra::i18n {
namespace {

// A parsed catalog as the compiler makes it: the parser's tree over a shared source.
std::shared_ptr<const ParsedCatalog> parse_catalog(std::string source) {
  // The catalog is built mutable here and returned as a const shared pointer, so every test sees
  // it read-only.
  auto parsed = std::make_shared<ParsedCatalog>();
  // The source sits behind its own shared pointer and is parsed from that stored copy, because the
  // argument has been moved away. Whatever the tree refers to in the text then lives as long as
  // the catalog.
  parsed->source = std::make_shared<const std::string>(std::move(source));
  parsed->resource = fluent::parse(*parsed->source);
  parsed->digest = sha256_hex(*parsed->source);
  // The message and term indexes hold pointers into resource.entries. They stay valid because the
  // resource is never changed after parsing and lives inside the heap-allocated catalog. Entries
  // of any other kind are left out of both maps.
  for (const fluent::Entry& e : parsed->resource.entries) {
    if (e.kind == fluent::EntryKind::Message) parsed->messages.emplace(e.id.name.text, &e);
    if (e.kind == fluent::EntryKind::Term) parsed->terms.emplace(e.id.name.text, &e);
  }
  return parsed;
}

// The package is always "app", matching the one package make_unit declares. The source digest is
// copied from the parse, so the digest check passes unless a test overwrites it.
LinkCatalog link_catalog(std::string path, std::string locale, const std::string& source) {
  LinkCatalog c;
  c.path = std::move(path);
  c.package = "app";
  c.locale = std::move(locale);
  c.parsed = parse_catalog(source);
  c.source_digest = c.parsed->digest;
  c.diagnostic_layout = build_diagnostic_layout(source);
  return c;
}

// Every unit gets the single package app, with source locale en and export hello. The revision is
// computed before returning, so the unit passes the revision check as built.
LinkUnit make_unit(std::vector<LinkCatalog> catalogs) {
  LinkUnit unit;
  unit.packages.push_back({"app", "en", {"hello"}});
  unit.catalogs = std::move(catalogs);
  auto revision = link_unit_revision(unit.packages, unit.catalogs);
  EXPECT_TRUE(revision.ok());
  // If the revision cannot be computed, the failed expectation is recorded and the unit carries an
  // empty revision.
  unit.revision = revision ? *revision : "";
  return unit;
}

// A failed write is recorded as a test failure with its display text, and an empty string is
// returned so the caller can continue.
std::string write_ok(const LinkUnit& unit) {
  auto text = write_link_unit_json(unit);
  EXPECT_TRUE(text.ok()) << (text ? "" : text.error().display());
  return text ? std::move(text).value() : std::string();
}

// Reads a possibly edited text and stamps it with the revision of its new contents, so
// that the checks after the revision can be reached.
std::string reseal(const std::string& text) {
  auto unit = read_link_unit(text);
  EXPECT_TRUE(unit.ok()) << (unit ? "" : unit.error().display());
  // Text that does not read is returned unchanged, so the caller's expected refusal still shows
  // up.
  if (!unit) return text;
  // The revision is recomputed over the read contents before writing again. The edited text then
  // passes the revision check, and a later check is the one that refuses it.
  unit->revision = *link_unit_revision(unit->packages, unit->catalogs);
  return write_ok(*unit);
}

// The search resumes after the inserted text. A replacement that contains the searched text is
// therefore not replaced again.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// White space after every ',' and ':' and around brackets outside strings.
std::string pretty(std::string_view text) {
  std::string out;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    out += c;
    if (in_string) {
      // The escaped character is copied together with its backslash. An escaped quote, \", then
      // does not end the string.
      if (c == '\\') out += text[++i];
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == ',' || c == '[' || c == '{') out += "\n  ";
    else if (c == ':') out += ' ';
  }
  // A leading space and a trailing carriage return, newline and tab check that white space around
  // the whole document is accepted.
  return " " + out + "\r\n\t";
}

// The same JSON with the members of every object in ascending key order ("type" is then
// no longer first), written compactly.
std::string sorted_members(std::string_view text) {
  // The text is read into a generic value and written back compactly. This form checks that the
  // loader does not rely on "type" being the first member of a node.
  auto value = json::read_text<json::Value>(text, [](json::Reader& r) { return json::read_value(r); });
  EXPECT_TRUE(value.ok());
  json::Writer w;
  json::write_value(w, *value);
  return w.out;
}

// The source covers a comment, variable and term references, a term call with a named argument, a
// select on a term attribute and a function call with a named option. It also has a string
// literal, a CRLF line end, a numeric variant key, a message attribute reference, a nested
// placeable, non-ASCII text, a message with only attributes and a term with an attribute.
const std::string RICH_SOURCE =
    "# Greets.\n"
    "hello = Hi { $name }, { -brand(case: \"acc\") } { -brand.gender ->\n        [n] neuter\n       *[other] x\n    }\n"
    "    .title = { NUMBER($count, minimumFractionDigits: 2) } \"{ \"lit\" }\"\r\n"
    "count = { $n ->\n"
    "    [one] one { other.attr }\n"
    "    [2] two\n"
    "   *[other] { { $n } } ünïcode €\n"
    "}\n"
    "only-attrs =\n"
    "    .a = x\n"
    "-brand = Nuvra\n"
    "    .gender = n\n";

TEST(LinkUnit, WritesTheDocumentedShapes) {
  // The revision of one package and no catalogs is the digest of this exact text.
  LinkUnit empty;
  empty.packages.push_back({"app", "en", {}});
  auto revision = link_unit_revision(empty.packages, empty.catalogs);
  ASSERT_TRUE(revision.ok());
  // The revision hashes a compact array of the compiler version, the packages and the catalogs. It
  // does not include schema_version or the revision itself.
  EXPECT_EQ(*revision, sha256_hex(R"(["0.1.0",[{"name":"app","source_locale":"en","exports":[]}],[]])"));

  const std::string source = "hello = Hi { $name }\n";
  LinkUnit unit = make_unit({link_catalog("app/en.ftl", "en", source)});
  // The revision is recomputed after the policy change because the policy is part of what it
  // hashes. The policy is written as "error".
  unit.catalogs[0].missing_param_type = MissingParamTypePolicy::Error;
  unit.revision = *link_unit_revision(unit.packages, unit.catalogs);
  // The layout of the 20-byte line "hello = Hi { $name }" is 20 spaces and its newline. Slices are
  // [text, start, end] in bytes: "hello" is 0..5, "Hi " is 8..11 and "name" is 14..18, the last
  // starting after the $ at byte 13.
  const std::string catalog =
      R"({"path":"app/en.ftl","package":"app","locale":"en","source_digest":")" + sha256_hex(source) +
      R"(","diagnostic_layout":"                    \n","missing_param_type":"error","parsed":{"digest":")" +
      sha256_hex(source) +
      R"(","messages":{"hello":{"id":{"name":["hello",0,5]},"value":{"elements":[)"
      R"({"type":"TextElement","value":["Hi ",8,11]},)"
      R"({"type":"Placeable","expression":{"type":"VariableReference","id":{"name":["name",14,18]}}}]},)"
      R"("attributes":[],"comment":null}},"terms":{}}})";
  const std::string packages = R"([{"name":"app","source_locale":"en","exports":["hello"]}])";
  // The catalog JSON hashed into the revision is the same text that is written into the unit.
  EXPECT_EQ(unit.revision, sha256_hex(R"(["0.1.0",)" + packages + ",[" + catalog + "]]"));
  // The written unit has the keys in the order schema_version, compiler_version, revision,
  // packages, catalogs.
  EXPECT_EQ(write_ok(unit), R"({"schema_version":1,"compiler_version":"0.1.0","revision":")" + unit.revision +
                                R"(","packages":)" + packages + R"(,"catalogs":[)" + catalog + "]}");

  // An empty catalog has two empty maps; a message with only attributes a null value.
  json::Writer w;
  write_parsed_catalog_json(w, *parse_catalog(""));
  EXPECT_EQ(w.out, R"({"digest":")" + sha256_hex("") + R"(","messages":{},"terms":{}})");
  json::Writer attrs;
  // In "a =\n    .b = c\n", the first line takes bytes 0..3, four spaces take 4..7 and the dot is
  // at 8. So b is 9..10, and c is 13..14 after " = ".
  write_parsed_catalog_json(attrs, *parse_catalog("a =\n    .b = c\n"));
  EXPECT_NE(attrs.out.find(R"("a":{"id":{"name":["a",0,1]},"value":null,"attributes":[{"id":{"name":["b",9,10]},)"
                           R"("value":{"elements":[{"type":"TextElement","value":["c",13,14]}]}}],"comment":null})"),
            std::string::npos)
      << attrs.out;
}

TEST(LinkUnit, RoundTripsEveryNodeKind) {
  const LinkUnit unit = make_unit({link_catalog("app/de.ftl", "de", "x = y\n"),
                                   link_catalog("app/en.ftl", "en", RICH_SOURCE)});
  const std::string text = write_ok(unit);
  // The compact, pretty-printed and key-sorted forms must all load and write back to the same
  // compact text.
  for (const std::string& form : {text, pretty(text), sorted_members(text)}) {
    auto loaded = load_link_unit(form);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message << "\n" << form;
    EXPECT_EQ(write_ok(*loaded), text);
  }
  // The read tree owns its slices: the key views and texts survive the text itself.
  auto loaded = load_link_unit(std::string(text));
  ASSERT_TRUE(loaded.ok());
  const ParsedCatalog& parsed = *loaded->catalogs[1].parsed;
  // The three messages are hello, count and only-attrs. The term is indexed as "brand", without
  // its hyphen.
  EXPECT_EQ(parsed.messages.size(), 3u);
  ASSERT_EQ(parsed.terms.count("brand"), 1u);
  const fluent::Entry& hello = *parsed.messages.at("hello");
  EXPECT_EQ(hello.comment.lines[0].text, "Greets.");
  EXPECT_EQ(hello.attributes[0].id.name.text, "title");
  // Read-back slice offsets are byte offsets into the original source.
  EXPECT_EQ(hello.value.elements[0].text.start, RICH_SOURCE.find("Hi"));
}

TEST(LinkUnit, SliceReader) {
  struct Case {
    std::string text;
    std::string outcome;
  };
  // The end minus the start must equal the text's length in bytes. The two-byte character fits
  // 10..12 but not 10..11. Error columns count bytes and point past the whole tuple: the 12-byte
  // text ["é",10,11] fails at column 12.
  const Case cases[] = {
      {R"(["abc",5,8])", "abc 5 8"},
      {"[\"\xC3\xA9\",10,12]", "\xC3\xA9 10 12"},
      {R"(["",4,4])", " 4 4"},
      {R"(["abc",5,7])", "invalid compiled Fluent source range at line 1 column 11"},
      {R"(["abc",8,5])", "invalid compiled Fluent source range at line 1 column 11"},
      {"[\"\xC3\xA9\",10,11]", "invalid compiled Fluent source range at line 1 column 12"},
      {R"(["abc",5])", "invalid length 2, expected a tuple of size 3 at line 1 column 9"},
      {R"([])", "invalid length 0, expected a tuple of size 3 at line 1 column 2"},
      {R"(["abc",5,8,9])", "trailing characters at line 1 column 12"},
      {R"(["abc",5,8,])", "trailing comma at line 1 column 12"},
      {R"({"text":"abc"})", "invalid type: map, expected a tuple of size 3 at line 1 column 0"},
      {R"(["abc",-1,2])", "invalid value: integer `-1`, expected usize at line 1 column 9"},
      {R"([1,2,3])", "invalid type: integer `1`, expected a string at line 1 column 2"},
  };
  for (const Case& c : cases) {
    fluent::Resource resource;
    // Each case reads with a fresh Resource, so no case sees another's data.
    auto slice = json::read_text<fluent::Slice>(c.text, [&](json::Reader& r) { return read_catalog_slice(r, resource); });
    // A read slice is shown as its text, start and end joined by spaces, and a refusal as its
    // display text with the position.
    std::string got = slice ? std::string(slice->text) + " " + std::to_string(slice->start) + " " +
                                  std::to_string(slice->end)
                            : slice.error().display();
    EXPECT_EQ(got, c.outcome) << c.text;
  }
}

TEST(LinkUnit, DiagnosticLayoutKeepsLinesAndWidths) {
  // The source holds a tab, a newline, a carriage return with a newline, a two-byte, a three-byte
  // and a four-byte character, then "x".
  const std::string source = "\t\n\r\n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80x";
  const std::string layout = build_diagnostic_layout(source);
  // The tab and the x become spaces, and the line breaks and the two- and three-byte characters
  // stay. The four-byte character becomes another four-byte sequence, so every byte offset keeps
  // its place.
  EXPECT_EQ(layout, " \n\r\n\xC3\xA9\xE2\x82\xAC\xF0\x90\x80\x80 ");
  EXPECT_EQ(layout.size(), source.size());
  EXPECT_EQ(build_diagnostic_layout("a\xFF"), "  ");  // stray bytes keep the length
}

// Refusals from the checks carry no position and leave stopped_after empty. Refusals from the
// reader name the text the reader stopped after.
struct Refusal {
  std::string name;
  std::string text;
  std::string code;
  std::string message;
  // For reading failures: the reader stopped just after the first occurrence of this text.
  std::string stopped_after = "";
};

// The ASSERTs return from this helper at the first case that loads or lacks its marker, so the
// later cases are not run.
void expect_refusals(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    auto loaded = load_link_unit(c.text);
    ASSERT_FALSE(loaded.ok()) << c.name;
    std::string message = c.message;
    if (!c.stopped_after.empty()) {
      size_t at = c.text.find(c.stopped_after);
      ASSERT_NE(at, std::string::npos) << c.name;
      // All these texts are on one line, so the column is the byte offset just past the first
      // occurrence of the marker. For "{" that is column 1.
      message += " at line 1 column " + std::to_string(at + c.stopped_after.size());
    }
    EXPECT_EQ(loaded.error().code, c.code) << c.name;
    EXPECT_EQ(loaded.error().message, message) << c.name;
  }
}

// Every part of an error, for comparisons that print what differs.
std::string describe(const I18nError& e) {
  // Unset optional fields print as "-". A plain error reads "CODE | message | - -..- -:- -".
  auto number = [](std::optional<uint32_t> n) { return n ? std::to_string(*n) : std::string("-"); };
  return e.code + " | " + e.message + " | " + e.path.value_or("-") + " " + number(e.start) + ".." + number(e.end) +
         " " + number(e.line) + ":" + number(e.column) + " " + e.message_id.value_or("-");
}

TEST(LinkUnit, ReaderRefusals) {
  const std::string text = write_ok(make_unit({link_catalog("app/en.ftl", "en", "hello = Hi { $name }\n")}));
  const std::string json_code = "I18N_LINK_UNIT_JSON";
  const std::string prefix = "invalid compiled link unit: ";
  const std::string layout_key = R"("diagnostic_layout")";
  // The array form of a unit needs five elements, and this one has four.
  const std::string short_unit = R"([1,"0.1.0","r",[]])";
  expect_refusals({
      {"not JSON", "{", json_code, prefix + "EOF while parsing an object", "{"},
      {"trailing text", text + "x", json_code, prefix + "trailing characters", text + "x"},
      {"extra unit key", replace_all(text, R"("packages":)", R"("note":1,"packages":)"), json_code,
       prefix + "unknown field `note`, expected one of `schema_version`, `compiler_version`, `revision`, "
                "`packages`, `catalogs`",
       R"("note")"},
      {"extra catalog key", replace_all(text, layout_key, R"("layer":"x",)" + layout_key), json_code,
       prefix + "unknown field `layer`, expected one of `path`, `package`, `locale`, `source_digest`, "
                "`diagnostic_layout`, `missing_param_type`, `parsed`",
       R"("layer")"},
      {"short unit array", short_unit, json_code,
       prefix + "invalid length 4, expected struct LinkUnit with 5 elements", short_unit},
      {"bad policy", replace_all(text, R"("warning")", R"("Warning")"), json_code,
       prefix + "unknown variant `Warning`, expected one of `ignore`, `warning`, `error`", R"("Warning")"},
      {"bad slice", replace_all(text, R"(["Hi ",8,11])", R"(["Hi",8,11])"), json_code,
       prefix + "invalid compiled Fluent source range", R"(["Hi",8,11])"},
      {"no expression form", replace_all(text, R"("type":"VariableReference",)", ""), json_code,
       prefix + "data did not match any variant of untagged enum Expression", R"({"id":{"name":["name",14,18]}})"},
      {"unknown expression type", replace_all(text, "VariableReference", "Variable"), json_code,
       prefix + "data did not match any variant of untagged enum Expression",
       R"({"type":"Variable","id":{"name":["name",14,18]}})"},
      {"expression without its id", replace_all(text, R"(,"id":{"name":["name",14,18]})", ""), json_code,
       prefix + "data did not match any variant of untagged enum Expression", R"({"type":"VariableReference"})"},
      {"slice inside an expression", replace_all(text, R"(["name",14,18])", R"(["name",14,19])"), json_code,
       prefix + "invalid compiled Fluent source range", R"(["name",14,19])"},
      {"empty catalog path", replace_all(text, R"("path":"app/en.ftl")", R"("path":"")"), json_code,
       prefix + "invalid value: string \"\", expected a non-empty string for field `path`", R"("path":"")"},
      {"empty package name", replace_all(text, R"("name":"app")", R"("name":"")"), json_code,
       prefix + "invalid value: string \"\", expected a non-empty string for field `name`", R"("name":"")"},
      {"term without value",
       replace_all(text, R"("terms":{})", R"("terms":{"t":{"id":{"name":["t",0,1]},"value":null,"attributes":[]}})"),
       json_code, prefix + "invalid type: null, expected struct Pattern", R"("value":null)"},
  });
  // Unknown keys inside the parsed catalog and its nodes are skipped, and the revision
  // (taken over what is written again) does not see them.
  const std::string noted = replace_all(replace_all(text, R"("messages":)", R"("x":[{"deep":[1]}],"messages":)"),
                                        R"("type":"TextElement",)", R"("type":"TextElement","why":null,)");
  // Unknown keys are refused on the unit and on each catalog, but skipped anywhere inside the
  // parsed catalog.
  auto loaded = load_link_unit(noted);
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(write_ok(*loaded), text);
}

TEST(LinkUnit, CheckRefusalsInOrder) {
  const std::string text = write_ok(make_unit({link_catalog("app/en.ftl", "en", "hello = Hi { $name }\n")}));
  const std::string digest = sha256_hex("hello = Hi { $name }\n");
  std::string upper = text;
  // The 12 skipped characters are "revision":" itself, so i walks exactly the 64 hex digits of the
  // revision.
  const size_t revision_at = text.find(R"("revision":")") + 12;
  // Upper-casing the digest is enough for the revision check to refuse it, so the comparison is
  // case-sensitive.
  for (size_t i = revision_at; i < revision_at + 64; ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
  // The schema is checked first, so a unit with both a new schema and a new compiler reports the
  // schema. A compiler version with a trailing space is refused too, because the versions must
  // match exactly.
  expect_refusals({
      {"schema before compiler",
       replace_all(replace_all(text, R"("schema_version":1)", R"("schema_version":2)"), "0.1.0", "0.2.0"),
       "I18N_LINK_UNIT_SCHEMA", "expected link-unit schema 1, got 2"},
      {"compiler", replace_all(text, "\"0.1.0\"", "\"0.1.1\""), "I18N_LINK_UNIT_COMPILER",
       "link unit uses compiler 0.1.1, expected 0.1.0"},
      {"compiler with a space", replace_all(text, "\"0.1.0\"", "\"0.1.0 \""), "I18N_LINK_UNIT_COMPILER",
       "link unit uses compiler 0.1.0 , expected 0.1.0"},
      {"upper-case revision", upper, "I18N_LINK_UNIT_REVISION",
       "link-unit semantic revision does not match its contents"},
      {"edited slice text", replace_all(text, R"(["Hi ",8,11])", R"(["Ho ",8,11])"), "I18N_LINK_UNIT_REVISION",
       "link-unit semantic revision does not match its contents"},
      {"source digest", reseal(replace_all(text, R"("source_digest":")" + digest, R"("source_digest":")" + std::string(64, '0'))),
       "I18N_LINK_UNIT_SOURCE_DIGEST", "link catalog app/en.ftl has inconsistent source digests"},
      {"message key", reseal(replace_all(text, R"(["hello",0,5])", R"(["hi",0,2])")), "I18N_LINK_UNIT_MESSAGE_ID",
       "link catalog app/en.ftl has inconsistent message metadata"},
  });
  // Same path, package and locale twice: refused before any catalog is examined.
  LinkUnit twice = make_unit({link_catalog("a.ftl", "en", "x = \xE2\x80\xAE\n"), link_catalog("a.ftl", "en", "y = z\n")});
  EXPECT_EQ(describe(check_link_unit(twice).error()),
            describe(make_i18n_error("I18N_LINK_UNIT_DUPLICATE_CATALOG",
                                     "link unit holds catalog a.ftl of package app for locale en twice")));
  // The same path under another locale is a different catalog and is accepted.
  LinkUnit other_locale = make_unit({link_catalog("a.ftl", "de", "y = z\n"), link_catalog("a.ftl", "en", "y = z\n")});
  EXPECT_TRUE(check_link_unit(other_locale).ok());
}

TEST(LinkUnit, PerCatalogChecksInOrder) {
  auto failure = [](std::vector<LinkCatalog> catalogs) {
    auto checked = check_link_unit(make_unit(std::move(catalogs)));
    return checked ? std::string("ok") : describe(checked.error());
  };
  // Builds the full bidi refusal a catalog check should give, with path, byte span, line, column
  // and message id.
  auto positioned = [](std::string message, std::string path, uint32_t start, uint32_t end, uint32_t line,
                       uint32_t column, std::string id) {
    I18nError e = make_i18n_error("I18N_BIDI_CONTROL_CATALOG", std::move(message));
    e.path = std::move(path);
    e.start = start;
    e.end = end;
    e.line = line;
    e.column = column;
    e.message_id = std::move(id);
    return describe(e);
  };
  const std::string text_error = "compiled Fluent text contains a prohibited bidi-control character";
  const std::string literal_error = "decoded Fluent string contains a prohibited bidi-control character";
  const std::string rlo = "\xE2\x80\xAE";  // U+202E
  // The line and column come from the layout: the é before the error counts as one column.
  EXPECT_EQ(failure({link_catalog("a.ftl", "en", "\xC3\xA9 = x\nm = ab" + rlo + "\n")}),
            positioned(text_error, "a.ftl", 11, 16, 2, 5, "m"));
  // Text elements of a pattern (select variants included) come before its literals.
  EXPECT_EQ(failure({link_catalog("a.ftl", "en", "m = { \"\\u202E\" } { $n ->\n   *[x] y" + rlo + "\n}\n")}),
            positioned(text_error, "a.ftl", 33, 37, 2, 9, "m"));
  // The span 11..20 covers the named argument's string literal with its quotes, and its column is
  // 12.
  EXPECT_EQ(failure({link_catalog("a.ftl", "en", "m = { F(k: \"\\\\u202e\") }\n")}),
            positioned(literal_error, "a.ftl", 11, 20, 1, 12, "m"));
  // The value before attributes; messages before terms, which are named with a hyphen.
  EXPECT_EQ(failure({link_catalog("a.ftl", "en", "-t = { \"\\U00202E\" }\nm = x\n    .a = " + rlo + "\n")}),
            positioned(text_error, "a.ftl", 35, 38, 3, 10, "m"));
  // With no message left, the term's literal is reported at 7..17, quotes included, under the id
  // "-t".
  EXPECT_EQ(failure({link_catalog("a.ftl", "en", "-t = { \"\\U00202E\" }\n")}),
            positioned(literal_error, "a.ftl", 7, 17, 1, 8, "-t"));
  // Escapes of other characters pass.
  EXPECT_TRUE(check_link_unit(make_unit({link_catalog("a.ftl", "en", "m = { \"\\u0041\" }\n")})).ok());
  // All checks of one catalog run before the next catalog's.
  LinkCatalog bad_digest = link_catalog("b.ftl", "en", "m = x\n");
  bad_digest.source_digest = std::string(64, '0');
  // In one order, a's bidi refusal with its position comes out. In the other, b's digest refusal
  // comes out with no position.
  EXPECT_EQ(failure({link_catalog("a.ftl", "en", "m = " + rlo + "\n"), bad_digest}),
            positioned(text_error, "a.ftl", 4, 7, 1, 5, "m"));
  EXPECT_EQ(failure({bad_digest, link_catalog("a.ftl", "en", "m = " + rlo + "\n")}),
            "I18N_LINK_UNIT_SOURCE_DIGEST | link catalog b.ftl has inconsistent source digests | - -..- -:- -");
}

}  // namespace
}  // namespace nuvra::i18n
