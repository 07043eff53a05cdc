// The pass loop and the self-verification of the template formatter.
#include <algorithm>
#include <string>

#include "template_formatter/engine.h"
#include "template_formatter/newline.h"
#include "template_parser/parser.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::template_formatter {
namespace {

// Keeps the expression but settles its indentation the way a formatter's output would be
// settled: lines after a first line that shares the opening braces' line are dedented on
// their own, so that a multi-line expression is stable once written in block form.
std::string canonical_identity(std::string_view text) {
  // Line breaks are made LF first, so that the single '\n' split below sees every line the same
  // way whatever newline the template uses.
  std::string lf = normalize_newlines(text);
  std::string_view rest = lf;
  while (!rest.empty()) {  // blank leading lines
    size_t eol = rest.find('\n');
    if (!is_layout_blank(rest.substr(0, eol))) break;
    // When the last line is blank and has no '\n', eol is npos and npos + 1 wraps to 0, which
    // would leave rest unchanged and loop forever; so that case ends the walk with an empty view
    // instead.
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
  }
  size_t eol = rest.find('\n');
  std::string_view first = rest.substr(0, eol);
  // A one-line expression, or one left empty once blank lines are skipped, is dedented and trimmed
  // whole.
  if (eol == std::string_view::npos) {
    return std::string(unicode::trim_white_space(dedent_embedded_body(rest)));
  }
  // The first line's own indentation is not counted when the rest is dedented. For example, in
  // "f(\n    a,\n  )" the tail lines, indented 4 and 2, come back indented 2 and 0.
  std::string out(unicode::trim_white_space(first));
  std::string tail = dedent_embedded_body(rest.substr(eol + 1));
  // An empty tail adds no '\n', so a text whose later lines are all removed does not end in a
  // dangling break.
  if (!tail.empty()) out += "\n" + tail;
  return std::string(unicode::trim_white_space(out));
}

// Never reporting a suppression sends every expression on to identity_format.
bool identity_has_suppression(void*, std::string_view) { return false; }

// Width and newline are ignored. The empty literal_lines marks no line as starting inside a string
// literal, so every line may be re-indented. The same function also serves for loop clauses.
FormatResult<std::optional<FormattedPython>> identity_format(void*, std::string_view expression, uint32_t,
                                                            std::string_view) {
  return std::optional<FormattedPython>(FormattedPython{canonical_identity(expression), {}});
}

// Every pass and every verification step parses through this one call, so the source, each
// intermediate text and the output are all read with the same language and arguments.
template_parser::ParseResult<template_parser::Template> parse(std::string_view text) {
  return template_parser::parse_template_core(text, template_parser::TemplateLanguage::Unspecified, nullptr);
}

// Verification refusals carry only a message, with no byte range or parser diagnostic.
FormatError verification(std::string message) {
  return FormatError{FormatErrorKind::Verification, std::move(message), std::nullopt, std::nullopt};
}

}  // namespace

// The context stays null because the identity functions never read it.
ExpressionFormatter identity_expression_formatter() {
  ExpressionFormatter f;
  f.has_suppression_comment = identity_has_suppression;
  f.format_expression = identity_format;
  f.format_for_clause = identity_format;
  return f;
}

std::vector<ProtectedRange> merge_protected_ranges(std::vector<ProtectedRange> ranges) {
  auto before = [](const ProtectedRange& a, const ProtectedRange& b) {
    // Ties on start are ordered by end, so that of two ranges starting together the shorter comes
    // first and is then widened by the longer.
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  };
  // Ranges pushed as a body is walked are often in order already.
  if (!std::is_sorted(ranges.begin(), ranges.end(), before)) std::stable_sort(ranges.begin(), ranges.end(), before);
  std::vector<ProtectedRange> merged;
  for (const ProtectedRange& r : ranges) {
    // A range that starts exactly at the kept end is merged, not appended. For example, [0,5) then
    // [5,8) give [0,8).
    if (merged.empty() || r.start > merged.back().end) {
      merged.push_back(r);
      continue;
    }
    ProtectedRange& kept = merged.back();
    if (r.end > kept.end) {
      kept.end = r.end;
      // When a range reaches further, its flag replaces the kept one, because it now decides where
      // the kept range ends.
      kept.flag = r.flag;
    } else if (r.end == kept.end) {
      // With equal ends the flag survives only if both ranges have it: [0,10) flagged 1 and [2,10)
      // flagged 0 merge to [0,10) flagged 0. A range ending earlier leaves the kept range
      // untouched.
      kept.flag = kept.flag && r.flag ? 1 : 0;
    }
  }
  return merged;
}

FormatResult<EditPlan> build_edit_plan(std::string_view text, const template_parser::Template& parsed,
                                       const ExpressionFormatter& formatter) {
  EditPlan plan;
  // The comment map is built before planning; each of its entries must be marked associated by the
  // end of planning, which is checked below.
  NUVRA_TRY(plan.comments, build_comment_map(text, parsed.comments));
  LayoutContext ctx;
  ctx.full_text = text;
  ctx.text = text;
  ctx.comments = &parsed.comments;
  // The sorted comment list lives in this frame and ctx only points at it, so it has to outlive
  // the plan_layout_edits call below.
  const std::vector<const template_parser::Comment*> template_comments = sorted_template_comments(parsed.comments);
  ctx.template_comments = &template_comments;
  const TextMeasure measure(text);
  ctx.measure = &measure;
  ctx.newline = detect_newline(text);
  ctx.formatter = &formatter;
  // The whole text is planned as a single body [0, size) with no parent and formatting enabled.
  // The state the body ends in is not needed here.
  NUVRA_TRY(bool state, plan_layout_edits(ctx, parsed.elements, 0, static_cast<uint32_t>(text.size()),
                                          std::nullopt, true, plan));
  (void)state;
  size_t unassociated = static_cast<size_t>(std::count_if(
      plan.comments.begin(), plan.comments.end(), [](const auto& entry) { return !entry.second.associated; }));
  // Any template comment left without an association refuses the whole plan instead of producing
  // output.
  if (unassociated > 0) {
    return Unexpected<FormatError>{verification("formatter could not associate " + std::to_string(unassociated) +
                                                " template comment(s)")};
  }
  // Stable sorts keep the planning order of entries that share a start, so the same input always
  // yields the same plan.
  std::stable_sort(plan.start_tags.begin(), plan.start_tags.end(),
                   [](const StartTagLayout& a, const StartTagLayout& b) { return a.tag.start < b.tag.start; });
  std::stable_sort(plan.replacements.begin(), plan.replacements.end(),
                   [](const SourceEdit& a, const SourceEdit& b) { return a.start < b.start; });
  return plan;  // protected ranges merged and line breaks sorted by the planning
}

namespace {

// One pass's edits over `text`, applied.
FormatResult<std::string> apply_plan(std::string_view text, const EditPlan& plan) {
  // Each pass takes its newline from the text it edits, so the inserted breaks match the
  // template's own newline.
  std::string_view newline = detect_newline(text);
  // The plan's ranges are merged, so each edit is checked against the few near it.
  const std::span<const ProtectedRange> ranges = plan.protected_ranges;
  std::vector<SourceEdit> edits;
  std::string line;
  for (const LineBreak& b : plan.line_breaks) {
    // Each break becomes the newline plus indent spaces. For example, indent 4 under "\r\n" gives
    // "\r\n    ".
    line.assign(newline);
    line.append(b.indent, ' ');
    // Each edit is checked only against the protected ranges near it; the complete list is checked
    // once all edits are gathered.
    NUVRA_TRY_VOID(push_source_edit(text, ranges_near(b.start, b.end, ranges), edits, b.start, b.end, line));
  }
  for (const SourceEdit& e : plan.replacements) {
    NUVRA_TRY_VOID(push_source_edit(text, ranges_near(e.start, e.end, ranges), edits, e.start, e.end, e.text));
  }
  for (const StartTagLayout& layout : plan.start_tags) {
    NUVRA_TRY_VOID(
        push_start_tag_edits(text, layout, newline, ranges_near(layout.tag.start, layout.tag.end, ranges), edits));
  }
  // Edits from line breaks, replacements and start tags are interleaved, so they are sorted
  // together before validation and application.
  sort_source_edits(edits);
  NUVRA_TRY_VOID(validate_source_edits(text, edits, ranges));
  return apply_source_edits(text, edits);
}

}  // namespace

FormatResult<PassesResult> run_format_passes(std::string_view source, const ExpressionFormatter& formatter) {
  auto parsed = parse(source);
  if (!parsed.ok()) return Unexpected<FormatError>{syntax_error_from_parse_error(parsed.error())};
  NUVRA_TRY(EditPlan first, build_edit_plan(source, *parsed, formatter));
  // The number of passes is bounded by the count of planned edits plus 2. For example, 3 tags, 5
  // breaks and 1 replacement allow 11 changing passes before refusing.
  const size_t limit = first.start_tags.size() + first.line_breaks.size() + first.replacements.size() + 2;
  std::string current(source);
  // The first plan is copied because it is returned unchanged, while plan is replaced after every
  // pass.
  EditPlan plan = first;
  for (size_t passes = 0;;) {
    NUVRA_TRY(std::string next, apply_plan(current, plan));
    // The fixed point is reached when a pass changes nothing. The first plan is returned rather
    // than the last one, and passes counts only the passes that changed the text.
    if (next == current) return PassesResult{std::move(next), std::move(first), passes};
    auto reparsed = parse(next);
    if (!reparsed.ok()) {
      return Unexpected<FormatError>{
          verification("an intermediate formatter pass did not reparse: " + reparsed.error().display())};
    }
    // A failure to replan an intermediate text is reported as Verification, with the planner's
    // message attached.
    auto replanned = build_edit_plan(next, *reparsed, formatter);
    if (!replanned.ok()) {
      return Unexpected<FormatError>{verification("an intermediate formatter pass failed source validation: " +
                                                  replanned.error().message)};
    }
    current = std::move(next);
    plan = std::move(replanned).value();
    // The counter rises only after a pass that changed the text and then reparsed and replanned;
    // reaching the limit refuses.
    if (++passes == limit) {
      return Unexpected<FormatError>{
          verification("formatter did not converge after " + std::to_string(limit) + " passes")};
    }
  }
}

std::vector<std::pair<CommentKind, std::string>> comment_inventory(const EditPlan& plan) {
  std::vector<std::pair<CommentKind, std::string>> out;
  for (const auto& [key, comment] : plan.comments) {
    CommentKind kind = std::get<2>(key);
    // Python comments are left out of the inventory, so rewriting embedded Python does not make
    // the two inventories differ.
    if (kind != CommentKind::Python) out.emplace_back(kind, comment.text);
  }
  // Sorting makes the comparison independent of the map's iteration order.
  std::sort(out.begin(), out.end());
  return out;
}

FormatResult<std::vector<std::string>> protected_texts(std::span<const ProtectedRange> ranges, std::string_view text) {
  std::vector<std::string> out;
  out.reserve(ranges.size());
  for (const ProtectedRange& r : ranges) {
    // The range is checked before substr, so an out-of-range or mid-character offset becomes an
    // Invariant refusal instead of a slice.
    if (r.start > r.end || r.end > text.size() || !utf8::is_boundary(text, r.start) ||
        !utf8::is_boundary(text, r.end)) {
      return format_error(FormatErrorKind::Invariant, "protected formatter range is not valid UTF-8 source",
                          ByteRange{r.start, r.end});
    }
    out.emplace_back(text.substr(r.start, r.end - r.start));
  }
  return out;
}

FormatResult<std::string> format_template_source(std::string_view source, const ExpressionFormatter& formatter) {
  NUVRA_TRY(VerifiedFormat verified, format_and_verify(source, formatter));
  // Only the text is kept; the two plans made for verification are dropped.
  return std::move(verified.text);
}

FormatResult<VerifiedFormat> format_and_verify(std::string_view source, const ExpressionFormatter& formatter) {
  NUVRA_TRY(PassesResult first, run_format_passes(source, formatter));
  const std::string& out = first.text;
  {
    // A second full run from the same source must produce identical bytes, which confirms the
    // passes are deterministic.
    auto again = run_format_passes(source, formatter);
    if (!again.ok()) {
      return Unexpected<FormatError>{
          verification("formatter could not reproduce its edit plan during verification: " + again.error().message)};
    }
    if (again->text != out) {
      return Unexpected<FormatError>{
          verification("formatted template does not match the deterministic structural edit plan")};
    }
  }
  {
    // The source and the output must have equal structural projections. A failure to build either
    // one is reported under the same message.
    auto before = build_contract_projection(source);
    if (!before.ok()) {
      return Unexpected<FormatError>{
          verification("formatted template changed the structural layout contract: " + before.error().display())};
    }
    auto after = build_contract_projection(out);
    if (!after.ok()) {
      return Unexpected<FormatError>{
          verification("formatted template changed the structural layout contract: " + after.error().display())};
    }
    if (!(*before == *after)) {
      ProjectionError changed;
      changed.kind = ProjectionError::Kind::ProjectionChanged;
      // When the projections differ, both expanded renderings go into the message.
      changed.before = expanded_rendering(*before);
      changed.after = expanded_rendering(*after);
      return Unexpected<FormatError>{
          verification("formatted template changed the structural layout contract: " + changed.display())};
    }
  }
  auto reparsed = parse(out);
  if (!reparsed.ok()) {
    return Unexpected<FormatError>{verification("formatted template did not reparse: " + reparsed.error().display())};
  }
  // The output is planned afresh, and that plan is then compared against the source's first plan.
  NUVRA_TRY(EditPlan second, build_edit_plan(out, *reparsed, formatter));
  if (comment_inventory(first.first_plan) != comment_inventory(second)) {
    return Unexpected<FormatError>{verification("formatted template changed the canonical markup comment inventory")};
  }
  // Protected ranges may sit at other offsets in the output, but their texts, taken in order, must
  // be identical.
  NUVRA_TRY(auto texts_before, protected_texts(first.first_plan.protected_ranges, source));
  NUVRA_TRY(auto texts_after, protected_texts(second.protected_ranges, out));
  if (texts_before != texts_after) {
    return Unexpected<FormatError>{verification("formatted template changed protected suppression bytes")};
  }
  // Verbatim bodies are compared in document order.
  if (first.first_plan.verbatim_bodies != second.verbatim_bodies) {
    return Unexpected<FormatError>{verification("formatted template changed a verbatim body")};
  }
  // Running the formatter on its own output must return the same bytes.
  auto idempotent = run_format_passes(out, formatter);
  if (!idempotent.ok()) {
    return Unexpected<FormatError>{
        verification("formatted template failed its second pass: " + idempotent.error().message)};
  }
  if (idempotent->text != out) {
    return Unexpected<FormatError>{verification("formatted template was not byte-idempotent")};
  }
  return VerifiedFormat{std::move(first.text), std::move(first.first_plan), std::move(second)};
}

}  // namespace nuvra::template_formatter
