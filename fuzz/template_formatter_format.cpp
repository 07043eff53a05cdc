// Fuzzes the template formatter end to end with an expression formatter that finds every
// expression canonical: no input crashes it, every text it returns formats to itself, and
// replies that give back each offered script and style body as it was offered compose.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "template_formatter/embedded_plan.h"
#include "template_formatter/engine.h"
#include "util/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace tf = nuvra::template_formatter;
  if (size > 4096) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!nuvra::utf8::is_valid(text)) return 0;
  const tf::ExpressionFormatter identity = tf::identity_expression_formatter();
  auto out = tf::format_template_source(text, identity);
  if (!out.ok()) {
    if (out.error().message.empty()) std::abort();
    return 0;
  }
  auto again = tf::format_template_source(*out, identity);
  if (!again.ok() || *again != *out) std::abort();
  auto plan = tf::prepare_embedded_format(text, identity);
  if (!plan.ok()) std::abort();
  std::vector<tf::EmbeddedResult> replies;
  for (const tf::EmbeddedRequest& r : plan->requests) {
    replies.push_back({"formatted", plan->id, r.region_id, r.dedented_text, std::nullopt, std::nullopt});
  }
  if (!tf::finish_embedded_format(*plan, replies, identity).ok()) std::abort();
  return 0;
}
