// Expression-mode throughput: reads a corpus in the oracle line format (escaped text, tab,
// ...), tokenizes and parses every expression, best of several runs, and prints
// "python_parser <MB/s> <expressions/s> <rejected>". Built by scripts/bench as
// bench_python_parser_expression; python_parser_bench.py builds it too and sets the figure
// beside CPython's ast.parse on the same corpus.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "python_parser/python_parser.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: python_parser_bench CORPUS\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::string> sources;
  std::string line;
  size_t bytes = 0;
  while (std::getline(in, line)) {
    std::string text;
    std::string_view s(line.data(), line.find('\t'));
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 1 < s.size()) {
        char c = s[++i];
        text.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c);
      } else {
        text.push_back(s[i]);
      }
    }
    bytes += text.size();
    sources.push_back(std::move(text));
  }
  double best = 1e30;
  size_t failures = 0;
  for (int run = 0; run < 5; ++run) {
    failures = 0;
    auto start = std::chrono::steady_clock::now();
    for (const std::string& s : sources) {
      auto r = nuvra::python_parser::parse_python_expression(s);
      if (!r) ++failures;
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("python_parser %.2f %.0f %zu\n", bytes / best / 1e6, sources.size() / best, failures);
  return 0;
}
