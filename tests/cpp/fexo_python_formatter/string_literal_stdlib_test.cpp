// Every string and bytes expression of the machine's Python library, formatted by the whole
// formatter under each quote preference, and every f-string expression under the preference
// that keeps quotes, must keep its value and come back unchanged when formatted again. Values are compared by the machine's own interpreter (one
// process for all files), so nothing here depends on a particular library version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver.h"
#include "library_corpus.h"

namespace nuvra::fexo_python::testing {
namespace {

namespace fs = std::filesystem;


// After the pair reader: compares the trees of (original, formatted) module pairs.
constexpr const char* COMPARE_SCRIPT = R"PY(
count = bad = 0
while pos < len(data):
    a, b = take(), take()
    count += 1
    try:
        ta, tb = ast.parse(a), ast.parse(b)
    except Exception as e:
        bad += 1
        if bad <= 10:
            print("does not parse:", e, repr(b.splitlines()[e.lineno - 1][:300]) if getattr(e, "lineno", None) else "")
        continue
    if ast.dump(ta) == ast.dump(tb):
        continue
    bad += 1
    if bad > 10:
        continue
    for sa, sb in zip(ta.body, tb.body):
        if ast.dump(sa) != ast.dump(sb):
            print("value changed:", ast.get_source_segment(a, sa), "->", ast.get_source_segment(b, sb))
            break
    else:
        print("statement count changed")
print("compared", count)
sys.exit(1 if bad or count == 0 else 0)
)PY";

struct Found {
  ByteRange range;
  bool interpolated = false;
};

// The outermost string-like expressions of a module.
std::vector<Found> string_expressions(const python_parser::ParsedModule& module) {
  std::vector<Found> found;
  python_parser::SourceOrderVisitor visitor;
  visitor.context = &found;
  visitor.enter = [](void* context, python_parser::NodeRef node) {
    switch (node.kind) {
      case python_parser::NodeKind::StringLiteral: case python_parser::NodeKind::BytesLiteral:
      case python_parser::NodeKind::FString: case python_parser::NodeKind::TString:
        static_cast<std::vector<Found>*>(context)->push_back(
            Found{node.range(), node.kind == python_parser::NodeKind::FString || node.kind == python_parser::NodeKind::TString});
        return python_parser::WalkAction::SkipChildren;
      default:
        return python_parser::WalkAction::Traverse;
    }
  };
  visitor.leave = [](void*, python_parser::NodeRef) {};
  python_parser::walk_source_order(python_parser::NodeRef{python_parser::NodeKind::Module, module.root}, visitor);
  return found;
}

TEST(StringLiteralLibrary, ExpressionsKeepTheirValueAndAreStable) {
  if (!fs::is_directory(LIBRARY) || !fs::exists(PYTHON)) GTEST_SKIP() << "no Python library on this machine";
  const std::vector<fs::path> files = library_files();
  const QuoteStyle preferences[] = {QuoteStyle::Single, QuoteStyle::Double, QuoteStyle::Preserve};
  std::string data;
  size_t expressions = 0, unstable = 0, failed = 0;
  for (const fs::path& file : files) {
    const std::string source = read_file(file);
    auto module = python_parser::parse_python_module(source);
    if (!module.ok()) continue;  // not UTF-8, or not Python 3
    std::vector<Found> found = string_expressions(*module);
    expressions += found.size();
    for (QuoteStyle preference : preferences) {
      // One statement per expression, after a first one so that none is a docstring. A
      // changed f-string quote relies on the strings nested in its interpolations following
      // it, which needs every expression kind laid out, so f-strings keep their quotes here.
      std::string wrapped = "x\n";
      for (const Found& f : found) {
        if (f.interpolated && preference != QuoteStyle::Preserve) continue;
        wrapped += "(";
        wrapped.append(source, f.range.start, f.range.end - f.range.start);
        wrapped += ")\n";
      }
      if (wrapped.size() == 2) continue;
      PythonFormatOptions options;
      options.quote_preference = preference;
      auto once = run_formatter(wrapped, ParseMode::Module, options);
      if (!once->ok()) {
        if (++failed <= 10) ADD_FAILURE() << file << ": " << once->error;
        continue;
      }
      std::string twice = format_text(once->output, ParseMode::Module, options);
      if (twice != once->output && ++unstable <= 10) {
        ADD_FAILURE() << "not stable: " << file << "\n" << once->output.substr(0, 3000);
      }
      append_pair(data, wrapped, once->output);
    }
  }
  EXPECT_GT(expressions, 1000u);
  const fs::path dir = fs::temp_directory_path() / ("nuvra_string_literal_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "compare.py") << PAIR_READER_SCRIPT << COMPARE_SCRIPT;
  std::ofstream(dir / "pairs.bin", std::ios::binary) << data;
  auto [code, output] = run_python((dir / "compare.py").string(), (dir / "pairs.bin").string());
  fs::remove_all(dir);
  EXPECT_EQ(code, 0) << output;
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
