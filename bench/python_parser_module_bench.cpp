// Module-mode throughput: tokenizes and parses every file named on stdin (one path per
// line, read into memory first) several times and prints the bytes, the best round's time
// and MB/s. bench/python_parser_module_bench.py feeds it the stdlib and compares CPython.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "python_parser/python_parser.h"

int main() {
  std::vector<std::string> texts;
  size_t bytes = 0;
  std::string path;
  while (std::getline(std::cin, path)) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    texts.push_back(ss.str());
    bytes += texts.back().size();
  }
  double best = 1e30;
  size_t failed = 0;
  for (int round = 0; round < 5; ++round) {
    failed = 0;
    auto start = std::chrono::steady_clock::now();
    for (const std::string& text : texts) {
      if (!nuvra::python_parser::parse_python_module(text)) ++failed;
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  std::printf("ours: %zu files, %zu bytes, %zu rejected, %.3f s, %.1f MB/s\n", texts.size(), bytes, failed, best,
              bytes / best / 1e6);
  return 0;
}
