// Fuzzes the contract projection: a text that parses projects without any span, order or
// gap refusal (the tree agrees with its text), the projection is reproducible, and its
// compact rendering stays on one line.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "template_formatter/projection.h"
#include "util/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!nuvra::utf8::is_valid(text)) return 0;
  using nuvra::template_formatter::ProjectionError;
  auto first = nuvra::template_formatter::build_contract_projection(text);
  if (!first.ok()) {
    // The template parser accepts a few expressions (line breaks outside brackets) that
    // the Python parser in expression mode does not; nothing else may be refused.
    ProjectionError::Kind k = first.error().kind;
    if (k != ProjectionError::Kind::ParseFailed && k != ProjectionError::Kind::PythonFailed) std::abort();
    (void)first.error().display();
    return 0;
  }
  auto second = nuvra::template_formatter::build_contract_projection(text);
  if (!second.ok() || !(*first == *second)) std::abort();
  if (nuvra::template_formatter::compact_rendering(*first).find('\n') != std::string::npos) std::abort();
  return 0;
}
