// Fuzzes the script and style body checks: no crash on any text, the dedent is idempotent
// (a dedented body has no blank edge lines and no common indentation left), and a body
// of valid UTF-8 that the checks let through is let through again once dedented, as a
// reply that gives it back is.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "template_formatter/embedded.h"
#include "template_formatter/newline.h"
#include "util/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace tf = nuvra::template_formatter;
  if (size > 4096) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool valid = nuvra::utf8::is_valid(text);
  for (bool is_style : {false, true}) {
    const bool sensitive = tf::find_multiline_sensitive_token(text, is_style);
    const bool delimiter = !tf::forbidden_delimiter(text, is_style).empty();
    std::string dedented = tf::dedent_embedded_body(text);
    (void)tf::has_position_sensitive_sentinel(dedented, is_style);
    if (tf::dedent_embedded_body(dedented) != dedented) std::abort();
    // Bodies are valid UTF-8: a lead byte that swallows a line ending scans apart otherwise.
    if (valid && !sensitive && !delimiter &&
        (tf::find_multiline_sensitive_token(dedented, is_style) || !tf::forbidden_delimiter(dedented, is_style).empty())) {
      std::abort();
    }
  }
  return 0;
}
