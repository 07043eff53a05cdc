#include "template_formatter/embedded_plan.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <unordered_map>

#include "browser_analysis/browser_analysis.h"
#include "template_formatter/layout.h"
#include "template_formatter/newline.h"
#include "template_formatter/source.h"
#include "template_parser/parser.h"
#include "util/sha256.h"
#include "util/internal_error.h"

namespace nuvra::template_formatter {

namespace {

constexpr std::string_view kPlanIdDomain = "nuvra-embedded-format-plan-v1";
constexpr std::string_view kProviderUnavailable = "nuvra.format.provider-unavailable";

// The start tags laid out on one line, outermost only: disjoint and by start. A formatted
// body always spans lines, and an attribute value that spans lines wraps its start tag, so
// a body inside one of these could never come back unchanged from the final pass.
std::vector<ByteRange> one_line_start_tags(std::string_view text, std::span<const StartTagLayout> tags) {
  std::vector<ByteRange> out;
  for (const StartTagLayout& layout : tags) {  // by tag start
    const ByteRange tag = layout.tag;
    if (!out.empty() && tag.end <= out.back().end) continue;  // inside one kept already
    if (tag.start > tag.end || tag.end > text.size() || contains_line_break(text.substr(tag.start, tag.size()))) {
      continue;
    }
    out.push_back(tag);
  }
  return out;
}

bool inside_one_of(std::span<const ByteRange> disjoint, const EmbeddedBody& body) {
  auto after = std::upper_bound(disjoint.begin(), disjoint.end(), body.start,
                                [](uint32_t position, const ByteRange& r) { return position < r.start; });
  if (after == disjoint.begin()) return false;
  const ByteRange& last = *std::prev(after);  // the only one that can hold the body's start
  return last.start < body.start && body.end <= last.end;
}

std::string quoted(std::string_view text) { return browser_analysis::quoted_debug_form(text); }

Unexpected<FormatError> reply_error(std::string message) { return {embedded_reply_error(std::move(message))}; }

Unexpected<FormatError> body_error(std::string message, ByteRange range) {
  FormatError error = embedded_reply_error(std::move(message));
  error.range = range;
  return {std::move(error)};
}

// The field rules of a reply's status; the first broken one is the refusal.
std::optional<std::string> field_rule_error(const EmbeddedResult& r) {
  if (r.status == "error") {
    if (r.text || r.provider) return "an error embedded result cannot carry formatted output";
    if (!r.message) return "an error embedded result requires a message";
    return std::nullopt;
  }
  if (r.status == "formatted") {
    if (r.message) return "a formatted embedded result cannot carry an error message";
    if (!r.text) return "a formatted embedded result requires text";
    return std::nullopt;
  }
  if (r.status == "unchanged") {
    if (r.text || r.provider || r.message) return "an unchanged embedded result cannot carry output fields";
    return std::nullopt;
  }
  if (r.status == "unavailable") {
    if (r.text || r.provider) return "an unavailable embedded result cannot carry formatted output";
    if (!r.message) return "an unavailable embedded result requires a message";
    return std::nullopt;
  }
  return "unknown embedded result status " + quoted(r.status);
}

// A reply body that must not reach the template: a delimiter that would move where its
// element ends, template syntax, or bytes that re-indentation or the new position would
// change.
std::optional<std::string> formatted_text_error(const EmbeddedRequest& request, std::string_view text) {
  const bool is_style = request.kind == ScriptElementKind::Style;
  if (const std::string_view delimiter = forbidden_delimiter(text, is_style); !delimiter.empty()) {
    return "provider output for " + quoted(request.region_id) + " contains forbidden delimiter " +
           std::string(delimiter);
  }
  for (std::string_view nuvra_delimiter : {std::string_view("{{"), std::string_view("{#")}) {
    if (text.find(nuvra_delimiter) != std::string_view::npos) {
      return "provider output for " + quoted(request.region_id) + " contains forbidden Nuvra delimiter " +
             std::string(nuvra_delimiter);
    }
  }
  if (find_multiline_sensitive_token(text, is_style) ||
      has_position_sensitive_sentinel(dedent_embedded_body(text), is_style)) {
    return "provider output for " + quoted(request.region_id) + " contains language bytes that cannot be reframed safely";
  }
  return std::nullopt;
}

struct Replacement {
  ByteRange range;
  std::string text;
  size_t request = 0;  // index into the plan's requests
};

// The index a region id counts the body by, among every body of the plan: the digits after
// its last "-". SIZE_MAX when there are none.
size_t region_index(std::string_view region_id) {
  const std::string_view digits = region_id.substr(region_id.rfind('-') + 1);
  size_t index = SIZE_MAX;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  return error == std::errc() && end == digits.data() + digits.size() ? index : SIZE_MAX;
}

// Whether every reply stands where it was spliced, as the body its region id numbers, and
// the layout of the composition kept the reply's lines, re-indented at most. The bytes
// around the bodies are the plan's, so with the bodies where they were spliced the
// structure around them is the plan's, and the verification of the layout keeps it.
// `replacements` are by start.
bool replies_in_place(const EmbeddedPlan& plan, std::span<const Replacement> replacements,
                      const VerifiedFormat& laid_out) {
  const std::vector<EmbeddedBody>& spliced = laid_out.source_plan.embedded_bodies;
  const std::vector<EmbeddedBody>& placed = laid_out.output_plan.embedded_bodies;
  if (spliced.size() != placed.size()) return false;
  const std::string_view text = laid_out.text;
  int64_t shift = 0;
  for (const Replacement& r : replacements) {
    const size_t index = region_index(plan.requests[r.request].region_id);
    const int64_t start = int64_t{r.range.start} + shift;
    const int64_t end = start + static_cast<int64_t>(r.text.size());
    shift += static_cast<int64_t>(r.text.size()) - int64_t{r.range.size()};
    if (index >= spliced.size() || spliced[index].start != start || spliced[index].end != end) return false;
    const EmbeddedBody& body = placed[index];
    if (body.start > body.end || body.end > text.size()) return false;
    if (dedent_embedded_body(text.substr(body.start, body.end - body.start)) != dedent_embedded_body(r.text)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string_view embedded_language_text(ScriptLanguage language) {
  switch (language) {
    case ScriptLanguage::JavaScript:
      return "javascript";
    case ScriptLanguage::Css:
      return "css";
    case ScriptLanguage::Unsupported:
      break;
  }
  return "";
}

std::string_view embedded_kind_text(ScriptElementKind kind) {
  return kind == ScriptElementKind::Style ? "style-body" : "script-body";
}

std::string embedded_plan_id(std::string_view formatted_source) {
  Sha256 digest;
  digest.update(kPlanIdDomain).update(std::string_view("\0", 1)).update(formatted_source);
  return "sha256:" + digest.hex_digest();
}

FormatResult<EmbeddedPlan> prepare_embedded_format(std::string_view source, const ExpressionFormatter& formatter) {
  EmbeddedPlan plan;
  NUVRA_TRY(plan.formatted_source, format_template_source(source, formatter));
  const std::string_view text = plan.formatted_source;
  auto parsed = template_parser::parse_template_core(text, template_parser::TemplateLanguage::Unspecified, nullptr);
  if (!parsed.ok()) return Unexpected<FormatError>{syntax_error_from_parse_error(parsed.error())};
  NUVRA_TRY(EditPlan edits, build_edit_plan(text, *parsed, formatter));
  plan.id = embedded_plan_id(text);
  const std::string_view newline = detect_newline(text);
  const std::vector<ByteRange> one_line_tags = one_line_start_tags(text, edits.start_tags);
  // The plan's protected ranges are merged, so each body is checked against the few near it
  // rather than against every range of the page.
  const std::span<const ProtectedRange> ranges = edits.protected_ranges;

  // Every body takes an index, whatever becomes of it, so ids stay stable among requests.
  for (size_t i = 0; i < edits.embedded_bodies.size(); ++i) {
    const EmbeddedBody& body = edits.embedded_bodies[i];
    const std::string region_id = std::string(embedded_kind_text(body.kind)) + "-" + std::to_string(i);
    const std::optional<ScriptLanguage> language =
        body.language == ScriptLanguage::Unsupported ? std::nullopt : std::optional(body.language);
    auto notice = [&](std::string_view code, std::string_view message, std::optional<ScriptLanguage> lang) {
      plan.notices.push_back(new_embedded_notice(code, message, region_id, lang));
    };
    std::string dedented;
    switch (embedded_hold(text, body, ranges_near(body.start, body.end, ranges), &dedented)) {
      case EmbeddedHold::Suppressed:
        notice(kNoticeSuppressed, kMessageSuppressed, language);
        continue;
      case EmbeddedHold::LanguageUnsupported:
        notice(kNoticeLanguageUnsupported, kMessageAlternateLanguage, std::nullopt);
        continue;
      case EmbeddedHold::OffBoundary:
        return format_error(FormatErrorKind::Invariant, "embedded body is not valid UTF-8 source",
                            ByteRange{body.start, body.end});
      case EmbeddedHold::Interpolation:
        notice(kNoticeInterpolationUnsupported, kMessageInterpolation, language);
        continue;
      case EmbeddedHold::Blank: continue;
      case EmbeddedHold::ForeignContent:
        notice(kNoticeLanguageUnsupported, kMessageForeignContent, language);
        continue;
      case EmbeddedHold::MultilineToken:
        notice(kNoticeLanguageUnsupported, kMessageMultilineToken, language);
        continue;
      case EmbeddedHold::Sentinel:
        notice(kNoticeLanguageUnsupported, kMessageSentinel, language);
        continue;
      case EmbeddedHold::Delimiter:
        notice(kNoticeLanguageUnsupported, kMessageDelimiter, language);
        continue;
      case EmbeddedHold::None: break;
    }
    if (inside_one_of(one_line_tags, body)) {
      notice(kNoticeLayoutUnsupported, kMessageOneLineStartTag, language);
      continue;
    }
    plan.requests.push_back(EmbeddedRequest{region_id, *language, body.kind,
                                            std::string(text.substr(body.start, body.end - body.start)),
                                            std::move(dedented), ByteRange{body.start, body.end}, body.indent + 2,
                                            std::string(newline)});
  }
  return plan;
}

std::string embedded_replacement_text(std::string_view reply, uint32_t indent, std::string_view newline) {
  const std::string dedented = dedent_embedded_body(reply);
  if (dedented.empty()) return {};
  const std::string pad(indent, ' ');
  std::string out(newline);
  std::string_view rest = dedented;
  while (true) {
    const size_t eol = rest.find('\n');
    const std::string_view line = rest.substr(0, eol);
    // A blank line stays empty: white space on it would be stripped by the author's other
    // tools and written again by the next run.
    if (!is_layout_blank(line)) out.append(pad).append(line);
    out += newline;
    if (eol == std::string_view::npos) break;
    rest = rest.substr(eol + 1);
  }
  out.append(indent >= 2 ? indent - 2 : 0, ' ');
  return out;
}

FormatResult<EmbeddedComposition> finish_embedded_format(const EmbeddedPlan& plan,
                                                         std::span<const EmbeddedResult> results,
                                                         const ExpressionFormatter& formatter) {
  for (const EmbeddedResult& r : results) {
    if (auto error = field_rule_error(r)) return reply_error(std::move(*error));
  }

  std::unordered_map<std::string_view, size_t> request_index;
  for (size_t i = 0; i < plan.requests.size(); ++i) request_index.emplace(plan.requests[i].region_id, i);
  if (results.size() != request_index.size()) {
    return reply_error("embedded result count " + std::to_string(results.size()) + " does not match request count " +
                       std::to_string(request_index.size()));
  }
  std::vector<const EmbeddedResult*> reply_of(plan.requests.size(), nullptr);
  for (const EmbeddedResult& r : results) {
    if (r.plan_id != plan.id) return reply_error("embedded result belongs to a different plan");
    auto found = request_index.find(r.region_id);
    if (found == request_index.end()) return reply_error("unknown embedded region ID " + quoted(r.region_id));
    if (reply_of[found->second] != nullptr) return reply_error("duplicate embedded result for " + quoted(r.region_id));
    reply_of[found->second] = &r;
  }

  EmbeddedComposition out;
  out.notices = plan.notices;
  std::vector<Replacement> replacements;
  for (size_t i = 0; i < plan.requests.size(); ++i) {
    const EmbeddedRequest& request = plan.requests[i];
    const EmbeddedResult* reply = reply_of[i];
    if (reply == nullptr) return reply_error("missing result for " + quoted(request.region_id));
    if (reply->status == "formatted") {
      if (auto error = formatted_text_error(request, *reply->text)) return body_error(std::move(*error), request.range);
      if (reply->provider) out.providers.emplace_back(*reply->provider);
      replacements.push_back(
          {request.range, embedded_replacement_text(*reply->text, request.indent, request.newline), i});
    } else if (reply->status == "unavailable") {
      out.notices.push_back(
          new_embedded_notice(kProviderUnavailable, *reply->message, request.region_id, request.language));
    } else if (reply->status == "error") {
      return body_error("provider failed for " + quoted(request.region_id) + ": " + std::string(*reply->message),
                        request.range);
    }
  }

  std::stable_sort(replacements.begin(), replacements.end(),
                   [](const Replacement& a, const Replacement& b) { return a.range.start < b.range.start; });
  for (size_t i = 1; i < replacements.size(); ++i) {
    if (replacements[i].range.start < replacements[i - 1].range.end) {
      return reply_error("embedded replacement ranges overlap");
    }
  }
  // One pass from the front, copying the formatted source between the bodies: replacing
  // each body in place would move the whole rest of the page once per body.
  const std::string_view source = plan.formatted_source;
  size_t copied = 0;
  for (const Replacement& r : replacements) {
    ensure(r.range.start <= r.range.end && r.range.end <= source.size(),
           "embedded replacement lies outside the formatted source");
    out.text.append(source.substr(copied, r.range.start - copied)).append(r.text);
    copied = r.range.end;
  }
  out.text.append(source.substr(copied));

  // Laid out once more around the bodies as they now stand: what shares a line with a
  // body's start or end tag may take another shape, as a start tag that fits there now or
  // no longer does, or an expression with more or less room.
  auto laid_out = format_and_verify(out.text, formatter);
  if (!laid_out.ok()) return Unexpected<FormatError>{composed_output_error(laid_out.error())};
  if (!replies_in_place(plan, replacements, *laid_out)) {
    return reply_error("composed embedded output changed the stable outer Nuvra layout");
  }
  out.text = std::move(laid_out->text);

  std::sort(out.providers.begin(), out.providers.end());
  out.providers.erase(std::unique(out.providers.begin(), out.providers.end()), out.providers.end());
  return out;
}

}  // namespace nuvra::template_formatter
