// Whole modules of the machine's Python library, under several option sets: every module
// that parses formats without failure, writes every comment, and formats to the same text
// again. Nothing depends on a particular library version: the files are read at test time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"
#include "library_corpus.h"

namespace nuvra::fexo_python::testing {
namespace {

namespace fs = std::filesystem;


TEST(ModuleLibrary, FormatsStablyAndWritesEveryComment) {
  if (!fs::is_directory(LIBRARY)) GTEST_SKIP() << "no Python library on this machine";
  const std::vector<fs::path> paths = library_files();
  PythonFormatOptions option_sets[3];
  option_sets[1].quote_preference = QuoteStyle::Double;
  option_sets[1].source_kind = PythonSourceKind::Stub;
  option_sets[1].line_width = 40;
  option_sets[1].source_map = true;
  option_sets[1].docstring_code = true;
  option_sets[2].quote_preference = QuoteStyle::Single;
  option_sets[2].source_kind = PythonSourceKind::Notebook;
  option_sets[2].preview = true;
  option_sets[2].docstring_code = true;
  size_t formatted = 0, reported = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    std::ifstream in(paths[i], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const PythonFormatOptions& options = option_sets[i % 3];
    auto run = run_formatter(text.str(), ParseMode::Module, options);
    if (!run->ok() && run->error.starts_with("parse:")) continue;  // not UTF-8, or not this grammar
    ++formatted;
    if (!run->ok()) {
      if (++reported <= 10) ADD_FAILURE() << paths[i] << ": " << run->error;
      continue;
    }
    size_t unwritten = 0;
    run->comments->for_each_comment([&](const SourceComment& c) { unwritten += c.formatted ? 0 : 1; });
    if (unwritten != 0 && ++reported <= 10) ADD_FAILURE() << paths[i] << ": " << unwritten << " comments not written";
    std::string again = format_text(run->output, ParseMode::Module, options);
    if (again != run->output && ++reported <= 10) {
      size_t at = std::mismatch(again.begin(), again.end(), run->output.begin(), run->output.end()).first - again.begin();
      ADD_FAILURE() << "not a fixed point: " << paths[i] << " at byte " << at;
    }
  }
  EXPECT_GT(formatted, 100u);
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
