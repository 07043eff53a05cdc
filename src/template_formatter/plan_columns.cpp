// Where lines will start and how far along them things will stand once a pass is applied.
// A body kept as written gets the indentation of its structure after each line ending it
// already has. Then, once every body is walked, one sweep along the text follows the
// column the pass will write each position at (line breaks, rewritten indents, expressions
// and start tags decided before it on its line), and sizes each expression and start tag
// where it will stand. Everything left of a thing is decided before it, so a pass agrees
// with the next one and wide lines need no extra passes.
#include <algorithm>
#include <string>

#include "template_formatter/newline.h"
#include "template_formatter/plan_internal.h"
#include "util/utf8.h"

namespace nuvra::template_formatter {

std::optional<uint32_t> planned_line_indent(const LayoutContext& ctx, uint32_t line_start) {
  if (!ctx.columns || !ctx.measure) return std::nullopt;
  return ctx.columns->indents.get(ctx.measure->line_index(line_start));
}

void reindent_kept_lines(const LayoutContext& ctx, std::span<const ByteRange> kept, uint32_t body_end,
                         uint32_t child, uint32_t closing, std::span<const ProtectedRange> walk_ranges,
                         EditPlan& plan) {
  const uint32_t base = ctx.base;
  for (size_t k = 0; k < kept.size();) {
    // A region: kept spans that touch, such as a text run and the gap after it.
    const uint32_t region_start = kept[k].start;
    uint32_t region_end = kept[k].end;
    for (++k; k < kept.size() && kept[k].start == region_end; ++k) region_end = kept[k].end;
    // Each run of spaces, tabs and line endings that holds a line ending keeps its line
    // endings, loses its spaces and tabs (but those between a "\r" and a "\n", which keep
    // the two apart), and gets the indent of the line it leaves open.
    std::string_view text = ctx.text.substr(0, region_end);
    for (std::optional<LineRun> run = next_line_run(text, region_start); run; run = next_line_run(text, run->end)) {
      // Up to the region's end, the next line begins with what follows it: the end tag, or
      // an item or comment of the body.
      const uint32_t indent = run->end == region_end && region_end == body_end ? closing : child;
      const uint32_t start = base + run->start, end = base + run->end;
      if (edit_touches_any(start, end, ranges_near(start, end, walk_ranges))) continue;
      std::string_view written = text.substr(run->start, run->end - run->start);
      std::string replacement;
      append_run_line_endings(written, replacement);
      replacement.append(indent, ' ');
      if (replacement != written) plan.replacements.push_back({std::move(replacement), start, end});
      ctx.columns->indents.set(ctx.measure->line_index(base + run->last_line), indent);
      ctx.columns->content_ends.set(ctx.measure->line_index(start), start);
    }
  }
}

namespace {

// The column the pass will write a position at, followed along the text: `col` is that
// of `pos`. Positions only move forward.
struct ColumnCursor {
  const TextMeasure& measure;
  const LineValues& indents;
  std::string_view text;
  uint32_t pos = 0;
  uint32_t col = 0;

  void advance(uint32_t to) {
    if (to <= pos) return;
    const LinePlace line = measure.line_of(to);
    // A line ending lies between, or the cursor stands at the text's start: count from the
    // line's start.
    if (line.start > pos || pos == 0) {
      if (std::optional<uint32_t> planned = indents.get(measure.line_index(to))) {
        uint32_t content = line.start;
        while (content < to && (text[content] == ' ' || text[content] == '\t')) ++content;
        col = *planned + measure.chars(content, to);
      } else {
        col = measure.chars(line.start, to);
      }
    } else {
      col += measure.chars(pos, to);
    }
    pos = to;
  }
  // What the pass writes over [pos, to) ends at column `column`.
  void jump(uint32_t to, uint32_t column) {
    pos = to;
    col = column;
  }
  // The column of `at`, which the caller plans; what follows it is followed from there.
  // Items never start inside what was laid out before them, but should one, it is
  // measured as written and the cursor stays.
  FormatResult<uint32_t> reach(uint32_t at) {
    if (at < pos) return measure.column(at);
    advance(at);
    return col;
  }
};

uint32_t width_of(std::string_view text) { return static_cast<uint32_t>(utf8::count_code_points(text)); }

// The piece texts of a start tag with its new attribute values in place.
FormatResult<std::vector<std::string>> texts_with_values(std::string_view text, const StartTagLayout& layout,
                                                         std::span<const ProtectedRange> ranges,
                                                         std::span<const SourceEdit> values) {
  NUVRA_TRY(auto texts, start_tag_item_texts(text, ranges, layout.pieces));
  size_t k = 0;
  for (const SourceEdit& v : values) {
    while (k < layout.pieces.size() && layout.pieces[k].span().end < v.end) ++k;
    if (k == layout.pieces.size()) break;
    const TagPiece& piece = layout.pieces[k];
    if (piece.kind != TagPiece::Kind::Attribute || v.start < piece.range.start || v.end > piece.range.end) continue;
    // The text is "key=value", or the attribute whole (the two agree when it is tight).
    std::string& t = texts[k];
    size_t offset = t.size() == piece.whole.size() ? v.start - piece.whole.start
                                                   : piece.key.size() + 1 + (v.start - piece.range.start);
    t.replace(offset, v.end - v.start, v.text);
  }
  return texts;
}

}  // namespace

FormatResult<void> settle_columns(const LayoutContext& ctx, LayoutColumns& columns, EditPlan& plan) {
  const TextMeasure& measure = *ctx.measure;
  std::string_view text = ctx.full_text;
  // In the order the pass wants them, once for both.
  plan.protected_ranges = merge_protected_ranges(std::move(plan.protected_ranges));
  std::stable_sort(plan.line_breaks.begin(), plan.line_breaks.end(),
                   [](const LineBreak& a, const LineBreak& b) { return a.start < b.start; });
  const std::vector<ProtectedRange>& ranges = plan.protected_ranges;
  // The line breaks the pass will make, by start; one that touches a protected range is
  // dropped by the pass.
  std::vector<LineBreak> breaks;
  for (const LineBreak& b : plan.line_breaks) {
    if (!edit_touches_any(b.start, b.end, ranges_near(b.start, b.end, ranges))) breaks.push_back(b);
  }

  ColumnCursor cursor{measure, columns.indents, text};
  size_t next_break = 0;
  auto pass_breaks_to = [&](uint32_t position) {
    for (; next_break < breaks.size() && breaks[next_break].start <= position; ++next_break) {
      const LineBreak& b = breaks[next_break];
      if (b.start < cursor.pos) continue;  // inside a start tag already laid out
      cursor.advance(b.start);
      cursor.jump(b.end, b.indent);
    }
  };

  size_t e = 0, t = 0;
  while (e < columns.expressions.size() || t < columns.tags.size()) {
    const bool tag_next = t < columns.tags.size() && (e == columns.expressions.size() ||
                                                      columns.tags[t].span.start < columns.expressions[e].span.start);
    if (!tag_next) {
      const DeferredExpression& d = columns.expressions[e++];
      pass_breaks_to(d.span.start);
      NUVRA_TRY(const uint32_t column, cursor.reach(d.span.start));
      // The rest of its line ends at the next line ending or line break, or where the
      // line's content ends when the pass takes the spaces and tabs after it away.
      NUVRA_TRY(uint32_t suffix, measure.suffix_width(d.span.end));
      const std::optional<uint32_t> content_end = columns.content_ends.get(measure.line_index(d.span.end));
      if (content_end && *content_end >= d.span.end) suffix = std::min(suffix, measure.chars(d.span.end, *content_end));
      auto after = std::lower_bound(breaks.begin() + static_cast<std::ptrdiff_t>(next_break), breaks.end(), d.span.end,
                                    [](const LineBreak& b, uint32_t p) { return b.start < p; });
      if (after != breaks.end()) {
        suffix = std::min(suffix, measure.chars(d.span.end, after->start));
      }
      NUVRA_TRY(auto edit, expression_edit(ctx, *d.expr, d.span, d.column.value_or(column), suffix, d.indent));
      if (!edit) continue;  // stays as written: followed as written
      const uint32_t end_col = contains_line_break(edit->text) ? d.indent + 2 : column + width_of(edit->text);
      if (cursor.pos == d.span.start) cursor.jump(d.span.end, end_col);
      plan.replacements.push_back(std::move(*edit));
      continue;
    }
    DeferredTag& d = columns.tags[t++];
    pass_breaks_to(d.span.start);
    NUVRA_TRY(const uint32_t own, cursor.reach(d.span.start));
    // The tag's values sized from `width_column`; their further lines indented from the
    // tag's line.
    auto values_from = [&](uint32_t width_column) -> FormatResult<std::vector<SourceEdit>> {
      if (!d.format_values) return std::vector<SourceEdit>();
      LayoutContext element_ctx = ctx;
      element_ctx.base = d.base;
      element_ctx.frozen = d.frozen;
      return format_start_tag_attributes(element_ctx, *d.tag, d.attr_enabled, d.attr_skipped, width_column, d.indent);
    };
    NUVRA_TRY(std::vector<SourceEdit> values, values_from(own));
    auto keep_values = [&] { plan.replacements.insert(plan.replacements.end(), values.begin(), values.end()); };
    if (!d.layout) {  // kept as written
      keep_values();
      continue;
    }
    StartTagLayout& layout = plan.start_tags[*d.layout];
    layout.fit_column = own;
    std::span<const ProtectedRange> near = ranges_near(layout.tag.start, layout.tag.end, ranges);
    // A tag a directive reaches into is only partly laid out: followed as written.
    if (edit_touches_any(layout.tag.start, layout.tag.end, near)) {
      keep_values();
      continue;
    }
    NUVRA_TRY(auto texts, texts_with_values(text, layout, near, values));
    NUVRA_TRY(StartTagForm form, start_tag_form(text, layout, texts, own));
    layout.wrapped = form.wrapped;
    const bool wrapped = form.wrapped && !layout.pieces.empty();
    // Wrapped, each attribute stands two columns deeper than the tag's line, and its value
    // is sized from there. The tag stays wrapped: a value that broke where the tag starts
    // is too wide for its one-line form there. With more room than where the tag starts,
    // only a value that broke there can change.
    const uint32_t attribute_column = layout.column + 2;
    if (wrapped && attribute_column != own &&
        (attribute_column > own || std::any_of(values.begin(), values.end(), [](const SourceEdit& v) {
           return contains_line_break(v.text);
         }))) {
      NUVRA_TRY(values, values_from(attribute_column));
    }
    keep_values();
    if (cursor.pos != layout.tag.start) continue;
    // Wrapped, the delimiter stands alone at the line's indent.
    const uint32_t delimiter = width_of(text.substr(layout.delimiter.start, layout.delimiter.size()));
    cursor.jump(layout.tag.end, wrapped ? layout.column + delimiter : own + form.one_line_width);
  }
  return {};
}

}  // namespace nuvra::template_formatter
