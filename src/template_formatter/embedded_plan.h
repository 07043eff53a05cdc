// The two phases of formatting script and style bodies with outside tools. Preparing
// formats the template, finds the bodies an outside formatter may rewrite and binds them
// to the formatted text by a digest; finishing checks the replies, splices them in, lays
// the template out once more around the bodies as they now stand and hands that out when
// every reply stands where it was spliced, its lines re-indented at most.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "template_formatter/embedded.h"
#include "template_formatter/engine.h"
#include "template_formatter/format_error.h"
#include "util/byte_range.h"

namespace nuvra::template_formatter {

// One body offered to an outside formatter. Positions are offsets into the plan's
// formatted source.
struct EmbeddedRequest {
  std::string region_id;
  ScriptLanguage language = ScriptLanguage::JavaScript;  // never Unsupported
  ScriptElementKind kind = ScriptElementKind::Script;    // Script or Style
  std::string source_text;                                // the body's bytes as they stand
  std::string dedented_text;                              // what the outside formatter receives
  ByteRange range;
  uint32_t indent = 0;  // column of the body's lines: the element's indent + 2
  std::string newline;  // of the formatted source
  bool operator==(const EmbeddedRequest&) const = default;
};

// Everything the second phase needs; never changed once made.
struct EmbeddedPlan {
  std::string id;  // "sha256:" + 64 hex digits, over the formatted source alone
  std::string formatted_source;
  std::vector<EmbeddedRequest> requests;  // document order
  std::vector<EmbeddedNotice> notices;    // document order
  bool operator==(const EmbeddedPlan&) const = default;
};

// "javascript" or "css" (empty for Unsupported); "script-body" or "style-body".
std::string_view embedded_language_text(ScriptLanguage language);
std::string_view embedded_kind_text(ScriptElementKind kind);

std::string embedded_plan_id(std::string_view formatted_source);

FormatResult<EmbeddedPlan> prepare_embedded_format(std::string_view source, const ExpressionFormatter& formatter);

// One reply as the caller gives it. Views stay valid for the call.
struct EmbeddedResult {
  std::string_view status;  // "formatted", "unchanged", "unavailable" or "error"
  std::string_view plan_id;
  std::string_view region_id;
  std::optional<std::string_view> text;
  std::optional<std::string_view> provider;
  std::optional<std::string_view> message;
};

struct EmbeddedComposition {
  std::string text;
  std::vector<EmbeddedNotice> notices;  // the plan's, then one per "unavailable" reply
  std::vector<std::string> providers;   // distinct, ascending bytes
  bool operator==(const EmbeddedComposition&) const = default;
};

// The bytes that replace a body: the dedented reply with every line at `indent` columns
// (blank lines empty), between line breaks, and the end tag back at indent - 2; empty for a
// blank reply.
std::string embedded_replacement_text(std::string_view reply, uint32_t indent, std::string_view newline);

// Reads the plan only, so one plan can be finished any number of times.
FormatResult<EmbeddedComposition> finish_embedded_format(const EmbeddedPlan& plan,
                                                         std::span<const EmbeddedResult> results,
                                                         const ExpressionFormatter& formatter);

}  // namespace nuvra::template_formatter
