// Fuzzes the script and style body checks: no crash on any text, and the dedent is
// idempotent (a dedented body has no blank edge lines and no common indentation left).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "template_formatter/embedded.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool is_style : {false, true}) {
    (void)nuvra::template_formatter::find_multiline_sensitive_token(text, is_style);
    std::string dedented = nuvra::template_formatter::dedent_embedded_body(text);
    (void)nuvra::template_formatter::has_position_sensitive_sentinel(dedented, is_style);
    if (nuvra::template_formatter::dedent_embedded_body(dedented) != dedented) std::abort();
  }
  return 0;
}
