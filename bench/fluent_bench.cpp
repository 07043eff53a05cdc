// Fluent parser throughput in MB/s: benchmarks/gecko_strings.ftl once, then repeated to
// about 4 MB, best of several runs, with a scaling check (2n copies over n, near 2 when
// linear). Everything is printed "cold" (fresh pages from mmap each run, which dominates on
// a VM with dear page faults) and "warm" (allocator keeps freed memory: the parser's own
// speed). Built by scripts/bench; from the repo root:
//   build-bench/bench/bench_fluent_bench [path/to/gecko_strings.ftl]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "fluent/fluent.h"

namespace {

double best_seconds(const std::string& source, int runs, size_t* entries) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    nuvra::fluent::Resource resource = nuvra::fluent::parse(source);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, seconds);
    *entries = resource.entries.size();
  }
  return best;
}

std::string repeated(const std::string& unit, size_t target) {
  std::string out;
  out.reserve(target + unit.size());
  while (out.size() < target) out += unit;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "../shared/fluent-syntax/benchmarks/gecko_strings.ftl";
  std::ifstream in(path, std::ios::binary);
  std::string catalog((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (catalog.empty()) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  if (catalog.back() != '\n') catalog += '\n';

  size_t entries = 0;
  std::string source = repeated(catalog, 4u << 20);
  std::string half = repeated(catalog, 2u << 20);
  std::string full = half + half;
  for (const char* mode : {"cold", "warm"}) {
#ifdef __GLIBC__
    if (mode[0] == 'w') {
      mallopt(M_MMAP_THRESHOLD, 1 << 30);
      mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
#endif
    double small = best_seconds(catalog, 50, &entries);
    std::printf("%s: gecko_strings.ftl once: %.1f KB, %.3f ms, %.1f MB/s\n", mode, catalog.size() / 1e3, small * 1e3,
                catalog.size() / 1e6 / small);
    double seconds = best_seconds(source, 10, &entries);
    std::printf("%s: gecko_strings.ftl x%zu: %.2f MB, %zu entries, %.2f ms, %.1f MB/s\n", mode,
                source.size() / catalog.size(), source.size() / 1e6, entries, seconds * 1e3,
                source.size() / 1e6 / seconds);
    double t1 = best_seconds(half, 5, &entries);
    double t2 = best_seconds(full, 5, &entries);
    std::printf("%s: scaling 2n/n: %.2f\n", mode, t2 / t1);
  }
  return 0;
}
