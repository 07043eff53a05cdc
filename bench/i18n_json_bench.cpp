// Catalog JSON throughput: reads one compile request text (a file path argument) with the
// typed request reader and with the any-value reader, and writes the value back with the
// compact writer; best of several runs, printed as "name MB/s" lines for i18n_json_bench.py,
// which makes the request text and runs it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "i18n/formats/compile_request.h"
#include "json/json.h"

namespace {

template <class F>
double best_seconds(int runs, F&& run) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_i18n_json_bench REQUEST.json\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const double mb = static_cast<double>(text.size()) / 1e6;
  const int runs = 7;
  size_t sink = 0;
  double typed = best_seconds(runs, [&] {
    auto request = nuvra::i18n::parse_compile_request(text);
    if (!request) std::fprintf(stderr, "%s\n", request.error().display().c_str()), std::exit(1);
    sink += request->catalogs.size();
  });
  nuvra::json::Value value;
  double any = best_seconds(runs, [&] {
    auto v = nuvra::json::read_text<nuvra::json::Value>(text, [](nuvra::json::Reader& r) {
      return nuvra::json::read_value(r);
    });
    value = std::move(v).value();
  });
  std::string written;
  double write = best_seconds(runs, [&] {
    nuvra::json::Writer w;
    nuvra::json::write_value(w, value);
    written = std::move(w.out);
  });
  std::printf("read_compile_request %.1f\n", mb / typed);
  std::printf("read_value %.1f\n", mb / any);
  std::printf("write_value %.1f\n", static_cast<double>(written.size()) / 1e6 / write);
  std::printf("written_bytes %zu\n", written.size() + sink * 0);
  return 0;
}
