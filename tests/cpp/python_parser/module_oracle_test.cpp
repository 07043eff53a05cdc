// Module mode against CPython 3.11's `ast`: for every stdlib file of this machine and for
// hand-written snippets, our statement, expression, pattern, handler, parameter, keyword
// and alias ranges must equal CPython's after the convention differences
// tools/gen_python_module_oracle.py documents; invalid snippets must be rejected. The
// snippets and their ranges are committed; the stdlib side is made at test time by the
// machine's own interpreter, so that a patch release of the library cannot go stale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "python_parser/python_parser.h"

namespace nuvra::python_parser {
namespace {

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

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Tallies of one oracle stream; `failures` counts every disagreement, the first few are
// reported.
struct Tally {
  int files = 0, snippets = 0, invalid = 0, failures = 0, announced = -1;
};

void check_line(std::string_view l, Tally& t) {
  if (l.starts_with("X@ ")) {  // a stdlib file CPython rejects
    std::string path(l.substr(3));
    ++t.invalid;
    if (parse_python_module(read_file(path)) && ++t.failures <= 10) ADD_FAILURE() << "accepted: " << path;
  } else if (l.starts_with("X ")) {
    std::string text = unescape(l.substr(2));
    ++t.invalid;
    if (parse_python_module(text) && ++t.failures <= 10) ADD_FAILURE() << "accepted:\n" << text;
  } else if (l.starts_with("S ")) {
    size_t tab = l.find('\t');
    std::string text = unescape(l.substr(2, tab - 2));
    ++t.snippets;
    std::string diff = check(text, l.substr(tab + 1));
    if (!diff.empty() && ++t.failures <= 10) ADD_FAILURE() << "snippet:\n" << text << "\n" << diff;
  } else if (l.starts_with("F ")) {
    size_t tab = l.find('\t');
    std::string path(l.substr(2, tab - 2));
    std::ifstream f(path, std::ios::binary);
    ++t.files;
    if (!f) {
      if (++t.failures <= 10) ADD_FAILURE() << "unreadable: " << path;
      return;
    }
    std::string diff = check(read_file(path), l.substr(tab + 1));
    if (!diff.empty() && ++t.failures <= 10) ADD_FAILURE() << "file " << path << "\n" << diff;
  } else if (l.starts_with("N ")) {
    t.announced = std::stoi(std::string(l.substr(2)));
  }
}

TEST(PythonModuleOracle, SnippetsMatchCPython) {
  std::string path = std::string(NUVRA_TEST_DATA) + "/python_parser/module_oracle.txt";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  Tally t;
  std::string line;
  while (std::getline(in, line)) check_line(line, t);
  EXPECT_EQ(t.failures, 0);
  EXPECT_GT(t.snippets, 0);
  EXPECT_GT(t.invalid, 0);
}

// One interpreter run lists every stdlib file with CPython's ranges; lines are checked as
// they arrive.
TEST(PythonModuleOracle, EveryStdlibFileMatchesCPython) {
  std::string command = "/usr/bin/python3 '" + std::string(NUVRA_TEST_DATA) +
                        "/../../tools/gen_python_module_oracle.py' --stdlib";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << command;
  Tally t;
  char* buffer = nullptr;
  size_t capacity = 0;
  ssize_t n;
  while ((n = getline(&buffer, &capacity, pipe)) > 0) {
    std::string_view l(buffer, static_cast<size_t>(n));
    if (l.ends_with('\n')) l.remove_suffix(1);
    check_line(l, t);
  }
  std::free(buffer);
  EXPECT_EQ(pclose(pipe), 0) << command;
  EXPECT_EQ(t.failures, 0);
  // A cut stream or an empty library must not pass as agreement.
  EXPECT_EQ(t.files + t.invalid, t.announced);
  EXPECT_GT(t.files, 100);
  std::printf("module oracle: %d stdlib files, %d rejected by CPython\n", t.files, t.invalid);
}

}  // namespace
}  // namespace nuvra::python_parser
