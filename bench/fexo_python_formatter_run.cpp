// Python formatter run scaling: comment map, formatting and printing of generated modules
// of n, 2n and 4n units in shapes that stress comment placement (long runs of comments
// after a statement and between call arguments, statements with trailing comments). A
// linear run gives time ratios near 2 and 4. Memory is kept warm (freed blocks stay with
// the allocator): fresh pages from mmap on every run would measure the VM's page faults,
// not the formatter. Built by scripts/bench; run
// build-bench/bench/bench_fexo_python_formatter_run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "fexo_formatter/printer.h"
#include "fexo_python_formatter/run.h"
#include "python_parser/python_parser.h"

using namespace nuvra;

namespace {

// Best of several runs of map + format + print, in milliseconds.
double run_ms(const std::string& text) {
  auto parsed = python_parser::parse_python_module(text);
  if (!parsed) {
    std::printf("parse failed: %s\n", python_parser::render_error(parsed.error()).c_str());
    std::exit(1);
  }
  double best = 1e30;
  for (int i = 0; i < 5; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto formatted = fexo_python::format_python_root(fexo_python::module_context(*parsed, text),
                                                     fexo_python::module_root(*parsed));
    auto printed = fexo_formatter::print_document(formatted->document.elements, {}, fexo_formatter::SourceCode{text});
    if (!printed) std::exit(1);
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  struct Shape {
    const char* name;
    std::function<std::string(int)> make;
  };
  const Shape shapes[] = {
      {"comments after a statement",
       [](int n) {
         std::string s = "x = 1\n";
         for (int i = 0; i < n; ++i) s += "# comment line\n";
         return s;
       }},
      {"comments between arguments",
       [](int n) {
         std::string s = "f(a,\n";
         for (int i = 0; i < n; ++i) s += "  # comment line\n";
         return s + "  b)\n";
       }},
      {"statements with comments",
       [](int n) {
         std::string s;
         for (int i = 0; i < n; ++i) s += "# lead\nname(a, (b))  # trail\n";
         return s;
       }},
  };
  const int n = 20000;
  for (const Shape& shape : shapes) {
    double t1 = run_ms(shape.make(n)), t2 = run_ms(shape.make(2 * n)), t4 = run_ms(shape.make(4 * n));
    std::printf("%-28s n=%d %8.2f ms  2n/n %.2f  4n/n %.2f\n", shape.name, n, t1, t2 / t1, t4 / t1);
  }
}
