// Reference fixtures: every fixtures/*.ftl parses to the tree of its *.json (spans
// omitted, Junk content included), and every slice of every fixture is the source bytes
// at its range. crlf.ftl is meant to be read with CR LF line ends; a checkout that
// normalised them gets them back here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fixture_json.h"
#include "fluent/fluent.h"
#include "slice_walk.h"

namespace nuvra::fluent {
namespace {

namespace fs = std::filesystem;

// The shared/ folder lies beside the checkout (<checkout>/tests/data is NUVRA_TEST_DATA),
// wherever the checkout was cloned; both the path as written and the one with links
// resolved are tried, since the checkout or its parent may be reached through a link.
fs::path fixtures_dir() {
  fs::path checkout = fs::path(NUVRA_TEST_DATA).lexically_normal().parent_path().parent_path();
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(checkout, ec);
  for (const fs::path& root : {checkout, ec ? checkout : resolved}) {
    fs::path dir = root.parent_path() / "shared" / "fluent-syntax" / "fixtures";
    if (fs::is_directory(dir)) return dir;
  }
  return checkout.parent_path() / "shared" / "fluent-syntax" / "fixtures";
}

// Outside CI a checkout without shared/ beside it skips these tests; CI always has it, so
// there its absence is a failure rather than a silent pass.
bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0' && std::string_view(ci) != "false" && std::string_view(ci) != "0";
}

#define SKIP_OR_FAIL_WITHOUT_SHARED(what)                             \
  do {                                                                \
    if (under_ci()) FAIL() << "CI run without " << (what);            \
    GTEST_SKIP() << "no " << (what);                                  \
  } while (false)

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string fixture_source(const fs::path& ftl) {
  std::string source = read_file(ftl);
  if (ftl.filename() == "crlf.ftl" && source.find('\r') == std::string::npos) {
    std::string crlf;
    for (char c : source) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    return crlf;
  }
  return source;
}

// The first differing lines of two canonical dumps, with a little context; the whole dump
// of a large fixture would bury the difference.
std::string first_difference(const std::string& actual, const std::string& expected) {
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '\n') {
        out.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    }
    return out;
  };
  std::vector<std::string> a = lines(actual), e = lines(expected);
  size_t i = 0;
  while (i < a.size() && i < e.size() && a[i] == e[i]) ++i;
  if (i == a.size() && i == e.size()) return {};
  std::string report;
  size_t from = i >= 6 ? i - 6 : 0;
  for (size_t k = from; k < i; ++k) report += "    " + a[k] + "\n";
  for (size_t k = i; k < std::min(a.size(), i + 4); ++k) report += "got " + a[k] + "\n";
  for (size_t k = i; k < std::min(e.size(), i + 4); ++k) report += "want" + e[k] + "\n";
  return report;
}

std::vector<fs::path> fixture_files() {
  std::vector<fs::path> files;
  if (!fs::is_directory(fixtures_dir())) return files;
  for (const auto& entry : fs::directory_iterator(fixtures_dir()))
    if (entry.path().extension() == ".ftl") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FluentFixtures, EveryFixtureMatchesItsReferenceTree) {
  auto files = fixture_files();
  if (files.empty()) SKIP_OR_FAIL_WITHOUT_SHARED(fixtures_dir());
  for (const fs::path& ftl : files) {
    fs::path json_path = ftl;
    json_path.replace_extension(".json");
    std::string source = fixture_source(ftl);
    test_support::Json expected = test_support::JsonReader(read_file(json_path)).read();
    ASSERT_EQ(expected.kind, test_support::Json::Kind::Object) << json_path;
    Resource resource = parse(source);
    std::string difference =
        first_difference(test_support::canonical(test_support::resource_json(resource)), test_support::canonical(expected));
    EXPECT_TRUE(difference.empty()) << ftl.filename() << "\n" << difference;
  }
}

TEST(FluentFixtures, EverySliceIsTheSourceAtItsRange) {
  auto files = fixture_files();
  if (files.empty()) SKIP_OR_FAIL_WITHOUT_SHARED(fixtures_dir());
  for (const fs::path& ftl : files) {
    std::string source = fixture_source(ftl);
    Resource resource = parse(source);
    size_t count = 0;
    test_support::for_each_slice(resource, [&](const Slice& s) {
      ++count;
      EXPECT_TRUE(test_support::slice_matches_source(s, source))
          << ftl.filename() << " slice " << s.start << ".." << s.end << " '" << s.text << "'";
    });
    for (const ParseError& error : resource.errors)
      EXPECT_LE(error.range.end, source.size()) << ftl.filename();
    for (const Entry& entry : resource.entries)
      EXPECT_LE(entry.range.end, source.size()) << ftl.filename();
    if (!source.empty()) {
      EXPECT_GT(count, 0u) << ftl.filename();
    }
  }
}

// The entries of every fixture that has Junk come with exactly one error each, in order.
TEST(FluentFixtures, OneErrorPerJunkEntryInsideOrAfterIt) {
  auto files = fixture_files();
  if (files.empty()) SKIP_OR_FAIL_WITHOUT_SHARED(fixtures_dir());
  for (const fs::path& ftl : files) {
    std::string source = fixture_source(ftl);
    Resource resource = parse(source);
    std::vector<const Entry*> junk;
    for (const Entry& entry : resource.entries)
      if (entry.kind == EntryKind::Junk) junk.push_back(&entry);
    ASSERT_EQ(junk.size(), resource.errors.size()) << ftl.filename();
    for (size_t i = 0; i < junk.size(); ++i) {
      EXPECT_GE(resource.errors[i].range.start, junk[i]->range.start) << ftl.filename();
      EXPECT_FALSE(describe(resource.errors[i]).empty());
    }
  }
}

// The catalog holds one message in a pre-1.0 form (attributes without "="), which must
// be the only Junk; everything around it parses.
TEST(FluentFixtures, LargeRealWorldCatalogHasOnlyItsOneOldSyntaxEntryAsJunk) {
  fs::path path = (fixtures_dir() / ".." / "benchmarks" / "gecko_strings.ftl").lexically_normal();
  if (!fs::exists(path)) SKIP_OR_FAIL_WITHOUT_SHARED(path);
  std::string source = read_file(path);
  Resource resource = parse(source);
  ASSERT_EQ(resource.errors.size(), 1u);
  EXPECT_EQ(describe(resource.errors[0]), "Expected token: \"=\"");
  // Every line of the form "name =" / "-name =" is one message or term.
  size_t messages = 0, terms = 0;
  for (const Entry& entry : resource.entries) {
    messages += entry.kind == EntryKind::Message;
    terms += entry.kind == EntryKind::Term;
    if (entry.kind == EntryKind::Junk) {
      EXPECT_EQ(entry.content.text.substr(0, 30), "default-content-process-count\n");
    }
  }
  EXPECT_EQ(messages, 486u);
  EXPECT_EQ(terms, 6u);
  test_support::for_each_slice(resource, [&](const Slice& s) { EXPECT_TRUE(test_support::slice_matches_source(s, source)); });
}

}  // namespace
}  // namespace nuvra::fluent
