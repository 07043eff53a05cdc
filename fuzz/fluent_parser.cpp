// Fuzz target for the Fluent parser, in both readings of a lone CR: any bytes parse without
// crashing, every slice is the source at its range, entries follow each other in source
// order, and every error range lies inside the input. The slice walk is the one the tests
// use.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../tests/cpp/fluent/slice_walk.h"
#include "fluent/fluent.h"

namespace {

void check(std::string_view source, nuvra::fluent::LoneCr lone_cr) {
  const size_t size = source.size();
  nuvra::fluent::Resource resource = nuvra::fluent::parse(source, lone_cr);
  nuvra::fluent::test_support::for_each_slice(resource, [&](const nuvra::fluent::Slice& s) {
    if (!nuvra::fluent::test_support::slice_matches_source(s, source)) std::abort();
  });
  uint32_t previous_end = 0;
  for (const nuvra::fluent::Entry& entry : resource.entries) {
    if (entry.range.start < previous_end || entry.range.end < entry.range.start || entry.range.end > size) std::abort();
    previous_end = entry.range.end;
  }
  for (const nuvra::fluent::ParseError& error : resource.errors) {
    if (error.range.start > error.range.end || error.range.end > size) std::abort();
    if (nuvra::fluent::describe(error).find_first_of("\r\n") != std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::string_view source(reinterpret_cast<const char*>(data), size);
  check(source, nuvra::fluent::LoneCr::Text);
  check(source, nuvra::fluent::LoneCr::LineEnd);
  return 0;
}
