// Shared by the parts of layout planning: the body walk (plan.cpp), which decides the
// structure, the start-tag work it hands each element's start tag to (plan_start_tag.cpp),
// and the columns pass (plan_columns.cpp), which follows each line as the pass will write
// it, so that what depends on a column is decided where it will stand.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "template_formatter/engine.h"

namespace nuvra::template_formatter {

// Whether start .. end is a span of `text` on UTF-8 character boundaries.
bool on_boundaries(std::string_view text, uint32_t start, uint32_t end);

// A token's span in the text it was parsed from.
ByteRange token_span(const template_parser::Token& t);

// `r` moved on by `base`, the offset of the text it lies in.
ByteRange shifted(ByteRange r, uint32_t base);

// A refusal of the expression formatter, which knows no document offsets, names the
// Python it is about.
Unexpected<FormatError> named_at(FormatError error, ByteRange python);

// The start-tag work of one element: its pieces and each attribute's enabled flag.
struct StartTagWork {
  std::vector<TagPiece> pieces;
  std::vector<bool> attr_enabled;
  std::vector<bool> attr_skipped;  // protected whole by a "fmt: skip" in the tag
};

// The start-tag work of one element: its spans and pieces checked, its directives walked,
// its comments placed.
FormatResult<StartTagWork> plan_start_tag(const LayoutContext& ctx, const template_parser::HtmlStartTag& tag, bool enabled,
                                          EditPlan& plan);

// Where a template-valued attribute's nested text lies in its inner value.
struct NestedText {
  std::string_view text;
  uint32_t start = 0;  // document offset
  bool is_fragment = false;
};

NestedText nested_text_of(const template_parser::HtmlAttr& attr, uint32_t base);

// Whether the attribute's value is a template, and holds an inner value to plan.
bool is_template_with_inner(const template_parser::HtmlAttr& a);

// The loop clauses, fill-data patterns and expression values of one start tag formatted
// through the expression formatter: one edit per formatted value, over its inner value, in
// attribute order (a value may come back as it was).
// Values are sized from `width_column`: where the tag starts, or, once it is wrapped,
// where its attributes stand; their further lines are indented from `indent`, the indent
// of the tag's line. Attributes a directive protects
// are left alone (`attr_enabled`, `attr_skipped`, `ctx.frozen`).
FormatResult<std::vector<SourceEdit>> format_start_tag_attributes(
    const LayoutContext& ctx, const template_parser::HtmlStartTag& tag, const std::vector<bool>& attr_enabled,
    const std::vector<bool>& attr_skipped, uint32_t width_column, uint32_t indent);

// The replacement of a whole {{ }} expression formatted within the columns left by
// `column` and `suffix`, its block form indented from `indent`; absent when it stays as
// written. `span` is the expression's full-text span.
FormatResult<std::optional<SourceEdit>> expression_edit(const LayoutContext& ctx, const template_parser::Expr& expr,
                                                        ByteRange span, uint32_t column, uint32_t suffix,
                                                        uint32_t indent);

// How a start tag will be written with the given piece texts, measured from `fit_column`:
// wrapped, and the characters of its one-line form from "<" to the delimiter.
struct StartTagForm {
  bool wrapped = false;
  uint32_t one_line_width = 0;
};
FormatResult<StartTagForm> start_tag_form(std::string_view text, const StartTagLayout& layout,
                                          std::span<const std::string> texts, uint32_t fit_column);

// A value for some lines of the full text, by line index.
class LineValues {
 public:
  explicit LineValues(size_t lines) : values_(lines, kUnset) {}
  void set(uint32_t line, uint32_t value) { values_[line] = value; }
  std::optional<uint32_t> get(uint32_t line) const {
    return values_[line] == kUnset ? std::nullopt : std::optional<uint32_t>(values_[line]);
  }

 private:
  static constexpr uint32_t kUnset = UINT32_MAX;
  std::vector<uint32_t> values_;
};

// An expression whose edit waits for its column.
struct DeferredExpression {
  const template_parser::Expr* expr = nullptr;
  ByteRange span;                  // full text
  uint32_t indent = 0;             // the item's indent column
  std::optional<uint32_t> column;  // set: the budget counts from here (an expression opening its parent's body)
};

// A start tag whose layout and attribute values wait for its column.
struct DeferredTag {
  const template_parser::HtmlStartTag* tag = nullptr;
  ByteRange span;     // full text
  uint32_t base = 0;  // of the text the tag's spans refer to
  bool frozen = false;
  std::vector<bool> attr_enabled;
  std::vector<bool> attr_skipped;
  uint32_t indent = 0;
  bool format_values = false;
  std::optional<size_t> layout;  // index into the plan's start tags
};

struct LayoutColumns {
  explicit LayoutColumns(size_t lines) : indents(lines), content_ends(lines) {}
  // The indents the plan gives written lines whose leading spaces and tabs it rewrites.
  LineValues indents;
  // Where the content of a written line ends when the plan removes the spaces and tabs
  // after it: the offset of the first of them.
  LineValues content_ends;
  std::vector<DeferredExpression> expressions;  // document order
  std::vector<DeferredTag> tags;                // document order
};

// The indent a written line will have when the plan rewrites its leading white space.
std::optional<uint32_t> planned_line_indent(const LayoutContext& ctx, uint32_t line_start);

// Gives the line starts inside `kept` (spans relative to `ctx.text`, in order: the gaps
// and text runs of one body that no line break replaces) the indentation of the
// structure: `closing` for a line that begins with the body's end tag (at `body_end`),
// `child` for any other. Only spaces and tabs change: those after a line ending, and
// those before one, but not those between a "\r" and a "\n" (append_run_line_endings);
// a run that touches `walk_ranges` (the body's own protected ranges, merged) stays.
// Records each planned indent, and where each line it takes trailing spaces and tabs
// from will end.
void reindent_kept_lines(const LayoutContext& ctx, std::span<const ByteRange> kept, uint32_t body_end,
                         uint32_t child, uint32_t closing, std::span<const ProtectedRange> walk_ranges,
                         EditPlan& plan);

// Once every body is walked: one sweep over the text in order that follows the column
// each deferred expression and start tag will start at, and plans them there. Leaves the
// plan's protected ranges merged and its line breaks sorted by start.
FormatResult<void> settle_columns(const LayoutContext& ctx, LayoutColumns& columns, EditPlan& plan);

}  // namespace nuvra::template_formatter
