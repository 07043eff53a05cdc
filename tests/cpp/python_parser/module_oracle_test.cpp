// Module mode against CPython 3.11's `ast`: for stdlib files and hand-written snippets,
// our statement, expression, pattern, handler, parameter, keyword and alias ranges must
// equal CPython's after the convention differences tools/gen_python_module_oracle.py
// documents; invalid snippets must be rejected. NUVRA_PY_MODULE_ORACLE may name the full
// sweep made with `--all`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "python_parser/python_parser.h"

namespace nuvra::python {
namespace {

constexpr std::string_view STDLIB = "/usr/lib/python3.11/";

std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

using Entry = std::tuple<std::string, uint32_t, uint32_t>;

bool compared(NodeKind k) {
  uint32_t n = static_cast<uint32_t>(k);
  return (n >= 2 && n <= 59) || k == NodeKind::ExceptHandler || (n >= 63 && n <= 70) ||
         k == NodeKind::Keyword || k == NodeKind::Parameter || k == NodeKind::Alias;
}

WalkAction collect(void* context, NodeRef n) {
  auto& out = *static_cast<std::vector<Entry>*>(context);
  if (compared(n.kind)) out.emplace_back(std::string(node_kind_name(n.kind)), n.range().start, n.range().end);
  return n.kind == NodeKind::FString ? WalkAction::SkipChildren : WalkAction::Traverse;  // difference 1
}

std::vector<Entry> parse_entries(std::string_view list) {
  std::vector<Entry> out;
  size_t pos = 0;
  while (pos < list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view item = list.substr(pos, comma - pos);
    size_t c1 = item.find(':'), c2 = item.find(':', c1 + 1);
    out.emplace_back(std::string(item.substr(0, c1)), std::stoul(std::string(item.substr(c1 + 1, c2 - c1 - 1))),
                     std::stoul(std::string(item.substr(c2 + 1))));
    pos = comma + 1;
  }
  return out;
}

std::string describe(const std::vector<Entry>& ours, const std::vector<Entry>& theirs) {
  std::vector<Entry> missing, extra;
  std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(missing));
  std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(extra));
  std::string out;
  auto list = [&](const char* label, const std::vector<Entry>& v) {
    out += label;
    for (size_t i = 0; i < v.size() && i < 8; ++i) {
      out += " " + std::get<0>(v[i]) + ":" + std::to_string(std::get<1>(v[i])) + ":" + std::to_string(std::get<2>(v[i]));
    }
    out += "\n";
  };
  list("CPython only:", missing);
  list("ours only:", extra);
  return out;
}

// Compares one text; returns an empty string on agreement.
std::string check(const std::string& text, std::string_view expected) {
  auto parsed = parse_python_module(text);
  if (!parsed) return "rejected: " + render_error(parsed.error());
  std::vector<Entry> ours;
  walk_source_order(NodeRef{NodeKind::Module, parsed->root}, SourceOrderVisitor{&ours, collect, nullptr});
  std::sort(ours.begin(), ours.end());
  std::vector<Entry> theirs = parse_entries(expected);
  return ours == theirs ? std::string() : describe(ours, theirs);
}

TEST(PythonModuleOracle, StdlibAndSnippetsMatchCPython) {
  const char* env = std::getenv("NUVRA_PY_MODULE_ORACLE");
  std::string path = env != nullptr ? env : std::string(NUVRA_TEST_DATA) + "/python_parser/module_oracle.txt";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::string line;
  int files = 0, snippets = 0, invalid = 0, missing = 0, failures = 0;
  while (std::getline(in, line)) {
    std::string_view l = line;
    if (l.starts_with("X@ ")) {  // a stdlib file CPython rejects
      std::ifstream f(std::string(STDLIB) + std::string(l.substr(3)), std::ios::binary);
      if (!f) {
        ++missing;
        continue;
      }
      std::stringstream ss;
      ss << f.rdbuf();
      ++invalid;
      if (parse_python_module(ss.str()) && ++failures <= 10) ADD_FAILURE() << "accepted: " << l.substr(3);
    } else if (l.starts_with("X ")) {
      std::string text = unescape(l.substr(2));
      ++invalid;
      if (parse_python_module(text) && ++failures <= 10) ADD_FAILURE() << "accepted:\n" << text;
    } else if (l.starts_with("S ")) {
      size_t tab = l.find('\t');
      std::string text = unescape(l.substr(2, tab - 2));
      ++snippets;
      std::string diff = check(text, l.substr(tab + 1));
      if (!diff.empty() && ++failures <= 10) ADD_FAILURE() << "snippet:\n" << text << "\n" << diff;
    } else if (l.starts_with("F ")) {
      size_t tab = l.find('\t');
      std::string rel(l.substr(2, tab - 2));
      std::ifstream f(std::string(STDLIB) + rel, std::ios::binary);
      if (!f) {
        ++missing;  // another machine's stdlib: nothing to compare
        continue;
      }
      std::stringstream ss;
      ss << f.rdbuf();
      ++files;
      std::string diff = check(ss.str(), l.substr(tab + 1));
      if (!diff.empty() && ++failures <= 10) ADD_FAILURE() << "file " << rel << "\n" << diff;
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_GT(snippets + invalid, 0);
  std::printf("module oracle: %d files, %d snippets, %d invalid, %d files missing\n", files, snippets, invalid, missing);
}

}  // namespace
}  // namespace nuvra::python
