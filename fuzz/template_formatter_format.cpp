// Fuzzes the template formatter end to end with an expression formatter that finds every
// expression canonical: no input crashes it, no template that parses fails the formatter's
// own checks (the invariant code), every text it returns formats to itself, and
// replies that give back each offered script and style body as it was offered, that empty
// it, or that add a line to it compose, into a text that formats to itself.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "template_formatter/embedded_plan.h"
#include "template_formatter/engine.h"
#include "template_formatter/format_error.h"
#include "template_parser/parser.h"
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
    // A template the parser takes is formatted or refused for what it holds (a directive
    // misused, an expression the formatter refuses), never by the formatter's own checks.
    if (tf::format_error_code(out.error().kind) == "nuvra.format.invariant" &&
        nuvra::template_parser::parse_template_core(text, nuvra::template_parser::TemplateLanguage::Unspecified,
                                                    nullptr)
            .ok()) {
      std::abort();
    }
    return 0;
  }
  auto again = tf::format_template_source(*out, identity);
  if (!again.ok() || *again != *out) std::abort();
  auto plan = tf::prepare_embedded_format(text, identity);
  if (!plan.ok() || plan->formatted_source != *out) std::abort();
  if (plan->requests.empty()) return 0;
  enum class Reply { Identity, Empty, ExtraLine };
  for (Reply kind : {Reply::Identity, Reply::Empty, Reply::ExtraLine}) {
    // Replies view their texts, so the texts are held apart and outlive them.
    std::vector<std::string> texts;
    texts.reserve(plan->requests.size());
    for (const tf::EmbeddedRequest& r : plan->requests) {
      // The line goes first: after the body it could close a string or comment left open
      // on its last line, which the reply check rightly refuses.
      texts.push_back(kind == Reply::Identity ? r.dedented_text
                      : kind == Reply::Empty  ? std::string()
                                              : "x;\n" + r.dedented_text);
    }
    std::vector<tf::EmbeddedResult> replies;
    for (size_t i = 0; i < plan->requests.size(); ++i) {
      replies.push_back({"formatted", plan->id, plan->requests[i].region_id, texts[i], std::nullopt, std::nullopt});
    }
    auto composed = tf::finish_embedded_format(*plan, replies, identity);
    if (!composed.ok()) std::abort();
    auto settled = tf::format_template_source(composed->text, identity);
    if (!settled.ok() || *settled != composed->text) std::abort();
  }
  return 0;
}
