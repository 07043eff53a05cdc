// Parse+resolve throughput of the JavaScript parser over a list of files, in MB/s.
// Usage: js_parser_bench [--verdicts] FILE...   (--verdicts prints "ok" or the first error
// per file instead of timing). Built by scripts/bench; js_parser_bench.sh runs it.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "js_parser/js_parser.h"

// Reads every file named on the command line whole, in binary mode, before any parsing, so file
// reading never falls inside the timed loop.
int main(int argc, char** argv) {
  // The flag is recognised only as the first argument; anywhere else it is read as a file name.
  bool verdicts = argc > 1 && std::strcmp(argv[1], "--verdicts") == 0;
  std::vector<std::string> sources;
  std::vector<const char*> names;
  for (int i = verdicts ? 2 : 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    sources.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    names.push_back(argv[i]);
  }
  if (verdicts) {
    for (size_t i = 0; i < sources.size(); ++i) {
      auto parsed = nuvra::js_parser::parse_javascript_program(sources[i]);
      auto errors = parsed.errors;
      // Semantics are built only when the parse had no errors, so the first error printed is a
      // parse error whenever the parse had one.
      if (errors.empty()) errors = nuvra::js_parser::build_javascript_semantics(parsed).errors;
      if (errors.empty()) {
        std::printf("%s\tok\n", names[i]);
      } else {
        // The error is shown as its start offset and message, and the message goes through %.*s
        // with its size because it is given as size and data, not as a terminated string.
        std::printf("%s\terror\t%u\t%.*s\n", names[i], errors[0].range.start,
                    static_cast<int>(nuvra::js_parser::error_message(errors[0].code).size()),
                    nuvra::js_parser::error_message(errors[0].code).data());
      }
    }
    return 0;
  }
  size_t bytes = 0;
  // Bytes are counted once, and the rate below multiplies them by the rounds: 2 MB over 5 rounds
  // in 0.5 s prints 20.0 MB/s.
  for (const auto& s : sources) bytes += s.size();
  const int rounds = 5;
  size_t checksum = 0;
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (const auto& s : sources) {
      auto parsed = nuvra::js_parser::parse_javascript_program(s);
      auto semantics = nuvra::js_parser::build_javascript_semantics(parsed);
      // The checksum consumes each round's results so the parse and resolve work has an effect
      // that is printed.
      checksum += semantics.references.size() + parsed.errors.size();
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("files %zu, %.2f MB, %d rounds: %.1f MB/s (checksum %zu)\n", sources.size(), bytes / 1e6, rounds,
              bytes * rounds / 1e6 / seconds, checksum);
  return 0;
}
