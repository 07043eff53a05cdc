// Fuzzes the template formatter end to end with an expression formatter that finds every
// expression canonical: no input crashes it, and every text it returns formats to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "template_formatter/engine.h"
#include "util/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!nuvra::utf8::is_valid(text)) return 0;
  const nuvra::template_formatter::ExpressionFormatter identity = nuvra::template_formatter::identity_expression_formatter();
  auto out = nuvra::template_formatter::format_template_source(text, identity);
  if (!out.ok()) {
    if (out.error().message.empty()) std::abort();
    return 0;
  }
  auto again = nuvra::template_formatter::format_template_source(*out, identity);
  if (!again.ok() || *again != *out) std::abort();
  return 0;
}
