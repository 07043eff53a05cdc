// Oracle test: our accept/reject verdict for the module goal must equal Node's, over the
// hand-written snippets in tests/data/js_parser/oracle_snippets.txt and every JavaScript
// file shipped with the machine's Node.js/npm installation. Node only says valid or
// invalid (node_verdicts.mjs); it is skipped when `node` is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "js_parser/js_parser.h"

namespace nuvra::js_parser {
namespace {

namespace fs = std::filesystem;

// Texts where Node deliberately departs from the language definition, and we do not.
const std::set<std::string> KNOWN_DIFFERENCES = {
    // Node defers an invalid call target to run time, for old web code.
    "f() = 1;",
    "x = ++f();",
    // Node misses a var that clashes with a lexical name of an inner block when both sit
    // in a class static block.
    "class C { static { { let b; { var b; } } } }",
    // Regular-expression features newer than Node 20, which we accept: a group name
    // repeated in another alternative, and modifier groups.
    "x = /(?<a>x)|(?<a>y)/;",
    "x = /(?i:a)/;",
};

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> snippets() {
  std::string text = read_file(fs::path(NUVRA_TEST_DATA) / "js_parser" / "oracle_snippets.txt");
  std::vector<std::string> parts;
  size_t pos = 0;
  const std::string sep = "\n~~~~\n";
  for (;;) {
    size_t next = text.find(sep, pos);
    parts.push_back(text.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
    if (next == std::string::npos) break;
    pos = next + sep.size();
  }
  parts.erase(parts.begin());  // the header
  return parts;
}

TEST(JsOracle, VerdictsMatchNode) {
  std::string modules = run(
      "node -p \"require('path').join(require('path').dirname(require('path').dirname(process.execPath)), "
      "'lib', 'node_modules')\" 2>/dev/null");
  while (!modules.empty() && (modules.back() == '\n' || modules.back() == '\r')) modules.pop_back();
  if (modules.empty()) GTEST_SKIP() << "node is not installed";

  fs::path dir = fs::temp_directory_path() / ("nuvra_js_oracle_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::vector<fs::path> files;
  std::vector<std::string> texts = snippets();
  ASSERT_GT(texts.size(), 100u);
  for (size_t i = 0; i < texts.size(); ++i) {
    fs::path path = dir / ("snippet_" + std::to_string(i) + ".js");
    std::ofstream(path, std::ios::binary) << texts[i];
    files.push_back(path);
  }
  std::vector<fs::path> shipped;
  if (fs::is_directory(modules)) {
    for (const auto& entry : fs::recursive_directory_iterator(modules)) {
      auto ext = entry.path().extension();
      if (entry.is_regular_file() && (ext == ".js" || ext == ".mjs" || ext == ".cjs")) shipped.push_back(entry.path());
    }
  }
  std::sort(shipped.begin(), shipped.end());
  files.insert(files.end(), shipped.begin(), shipped.end());
  {
    std::ofstream list(dir / "list.txt");
    for (const auto& f : files) list << f.string() << "\n";
  }
  std::string script = (fs::path(NUVRA_TEST_DATA) / ".." / "cpp" / "js_parser" / "node_verdicts.mjs").string();
  std::string verdicts =
      run("node --experimental-vm-modules --no-warnings '" + script + "' '" + (dir / "list.txt").string() + "'");
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < verdicts.size();) {
    size_t end = verdicts.find('\n', pos);
    if (end == std::string::npos) end = verdicts.size();
    lines.push_back(verdicts.substr(pos, end - pos));
    pos = end + 1;
  }
  ASSERT_EQ(lines.size(), files.size());

  size_t rejected = 0;
  std::string mismatches;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string text = i < texts.size() ? texts[i] : read_file(files[i]);
    ParsedProgram parsed = parse_javascript_program(text);
    std::vector<SyntaxError> errors = parsed.errors;
    if (errors.empty()) errors = build_javascript_semantics(parsed).errors;
    for (const SyntaxError& e : errors) {
      EXPECT_LE(e.range.start, e.range.end) << files[i];
      EXPECT_LE(e.range.end, text.size()) << files[i];
    }
    bool node_accepts = lines[i].rfind("1", 0) == 0;
    rejected += node_accepts ? 0 : 1;
    if (node_accepts == errors.empty() || KNOWN_DIFFERENCES.count(text)) continue;
    mismatches += "\n--- " + (i < texts.size() ? text : files[i].string()) + "\n    node: " + lines[i] +
                  "\n    ours: " + (errors.empty() ? "ok" : std::string(error_message(errors[0].code)) + " at " +
                                                             std::to_string(errors[0].range.start));
  }
  fs::remove_all(dir);
  EXPECT_TRUE(mismatches.empty()) << mismatches;
  EXPECT_GT(rejected, 100u);  // the corpus has teeth
  std::printf("oracle: %zu texts (%zu shipped files), %zu rejected by node\n", files.size(), shipped.size(), rejected);
}

}  // namespace
}  // namespace nuvra::js_parser
