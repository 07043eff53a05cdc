// Layout planning of template bodies: which gaps become line breaks, where each item
// starts, which bytes formatter directives protect, and the edits of embedded Python. Only
// the plan is built here; the pass loop applies it. Each element's start tag is planned in
// plan_start_tag.cpp. What depends on the column a thing will stand at is settled after
// the walk, in order along the text (plan_columns.cpp).
#include <algorithm>
#include <string>

#include "template_formatter/engine.h"
#include "template_formatter/newline.h"
#include "template_formatter/plan_internal.h"
#include "template_formatter/suppression.h"
#include "template_parser/parser.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace nuvra::template_formatter {

bool on_boundaries(std::string_view text, uint32_t start, uint32_t end) {
  return start <= end && end <= text.size() && utf8::is_boundary(text, start) && utf8::is_boundary(text, end);
}

ByteRange token_span(const template_parser::Token& t) { return {t.start_index, t.end_index}; }

ByteRange shifted(ByteRange r, uint32_t base) { return {base + r.start, base + r.end}; }

Unexpected<FormatError> named_at(FormatError error, ByteRange python) {
  if (!error.range) error.range = python;
  return {std::move(error)};
}

namespace {

using template_parser::TemplateElement;

// The elements whose content a browser parses as foreign content. A script or style
// anywhere below one is held back from outside formatters, even where an integration
// point (foreignObject, annotation-xml) would bring the browser back to HTML: holding a
// body back is always safe.
bool is_foreign_root(std::string_view name) { return ascii::iequals(name, "svg") || ascii::iequals(name, "math"); }

// The elements whose content a browser reads as text, markup and all. A script or style
// written there is no element, and so no body an outside formatter could be offered, as in
// a textarea.
bool is_raw_text_root(std::string_view name) {
  return ascii::iequals(name, "xmp") || ascii::iequals(name, "plaintext");
}

ByteRange item_span(const TemplateElement& e) {
  switch (e.kind) {
    case TemplateElement::Kind::Node:
      if (e.node().kind == template_parser::Node::Kind::WithBody) {
        return {e.node().with_body().start_tag.token.start_index, e.node().with_body().end_tag.token.end_index};
      }
      return token_span(e.node().self_closing().start_tag.token);
    case TemplateElement::Kind::Expr: return token_span(e.expr().token);
    case TemplateElement::Kind::Text: return token_span(e.text().token);
  }
  return {};
}

bool is_blank_text(const TemplateElement& e) {
  return e.kind == TemplateElement::Kind::Text && is_layout_blank(e.text().token.content);
}

FormatResult<uint32_t> column_at(const LayoutContext& ctx, uint32_t position) {
  return ctx.measure ? ctx.measure->column(position) : layout_column(ctx.full_text, position);
}

LinePlace line_at(const LayoutContext& ctx, uint32_t position) {
  if (ctx.measure) return ctx.measure->line_of(position);
  std::string_view text = ctx.full_text;
  size_t start = position == 0 ? std::string_view::npos : text.find_last_of("\r\n", position - 1);
  start = start == std::string_view::npos ? 0 : start + 1;
  size_t content = std::min(text.find_first_not_of(" \t\f", start), text.size());
  return {static_cast<uint32_t>(start), static_cast<uint32_t>(content - start)};
}

// The indent column of item `i` of a body that no line break places: the indent of the
// line its start begins on, as planned. An item with something before it on its line is
// laid out from that line (its wrapped attributes, its block-form expression, its body's
// line breaks), never from its own column, which grows with everything written before it
// there and would push what follows further right with every such item. The line's indent
// is the one the plan gives it where the plan rewrites the line's leading white space;
// otherwise it is taken from what opens the line as planned: the enclosing element when the
// line begins before the body, the earlier item it begins in or with (`indent` holds
// theirs, and the bodies of earlier items are planned by now), and the text as written only
// where the line begins in text or a comment that stays as it is.
// `spans` are the items' spans relative to `ctx.text`, in position order.
FormatResult<uint32_t> indent_column(const LayoutContext& ctx, std::span<const TemplateElement> items,
                                     std::span<const ByteRange> spans, std::span<const uint32_t> indent, size_t i,
                                     uint32_t body_start, const std::optional<ParentBody>& parent) {
  const uint32_t base = ctx.base;
  NUVRA_TRY(auto column, column_at(ctx, base + spans[i].start));
  const LinePlace line = line_at(ctx, base + spans[i].start);
  const std::optional<uint32_t> planned = planned_line_indent(ctx, line.start);
  if (column <= line.indent) return planned.value_or(column);
  if (line.start < base + body_start) return parent ? parent->indent : planned.value_or(line.indent);
  // The last earlier item starting at or before the line start: the line begins in it, or
  // after it, in a gap.
  const uint32_t line_start = line.start - base;
  std::span<const ByteRange> before = spans.first(i);
  auto after = std::upper_bound(before.begin(), before.end(), line_start,
                                [](uint32_t p, const ByteRange& s) { return p < s.start; });
  if (after != before.begin() && std::prev(after)->end >= line_start) {
    size_t j = static_cast<size_t>(std::prev(after) - before.begin());
    if (planned) return *planned;
    return items[j].kind == TemplateElement::Kind::Text ? line.indent : indent[j];
  }
  if (after != before.end() && after->start == line_start + line.indent) {
    return indent[static_cast<size_t>(after - before.begin())];  // it opens the line
  }
  return planned.value_or(line.indent);
}

}  // namespace

// The budget counts from `column`, and a block form is indented from `indent`, the
// item's indent column.
FormatResult<std::optional<SourceEdit>> expression_edit(const LayoutContext& ctx, const template_parser::Expr& expr,
                                                        ByteRange span, uint32_t column, uint32_t suffix,
                                                        uint32_t indent) {
  const ExpressionFormatter& f = *ctx.formatter;
  if (f.has_suppression_comment(f.context, expr.value.content)) return std::optional<SourceEdit>();
  uint64_t used = uint64_t{column} + suffix + 6;
  uint32_t width = used > kLineWidth ? 0 : kLineWidth - static_cast<uint32_t>(used);
  std::string_view newline = (ctx.newline.empty() ? detect_newline(ctx.full_text) : ctx.newline);
  auto formatted = f.format_expression(f.context, expr.value.content, width, newline);
  if (!formatted.ok()) return named_at(std::move(formatted.error()), span);
  if (!*formatted) return std::optional<SourceEdit>();  // stays as written
  return std::optional<SourceEdit>(SourceEdit{compose_expression_text((*formatted)->text, indent, newline,
                                                                      contains_line_break(expr.token.content),
                                                                      (*formatted)->literal_lines),
                                              span.start, span.end});
}

namespace {

// An expression of a template in an attribute value, sized from its column as written
// (its parent's indent when it opens the body) and the rest of its line. The caller has
// left out expressions that a directive protects.
FormatResult<void> plan_expression(const LayoutContext& ctx, const template_parser::Expr& expr, uint32_t body_start,
                                   const std::optional<ParentBody>& parent, uint32_t indent, EditPlan& plan) {
  ByteRange span = shifted(token_span(expr.token), ctx.base);
  NUVRA_TRY(auto column, column_at(ctx, span.start));
  if (expr.token.start_index == body_start && parent) column = parent->indent;
  NUVRA_TRY(auto suffix, ctx.measure ? ctx.measure->suffix_width(span.end)
                                       : expression_suffix_width(ctx.full_text, span.end));
  NUVRA_TRY(auto edit, expression_edit(ctx, expr, span, column, suffix, indent));
  if (edit) plan.replacements.push_back(std::move(*edit));
  return {};
}

FormatResult<void> plan_nested_template(const LayoutContext& ctx, const template_parser::HtmlAttr& attr, uint32_t indent,
                                        bool enabled, bool frozen, EditPlan& plan) {
  NestedText nested = nested_text_of(attr, ctx.base);
  auto parsed = template_parser::parse_template_core(nested.text, template_parser::TemplateLanguage::Unspecified, nullptr);
  if (!parsed.ok()) return Unexpected<FormatError>{nested_template_error(parsed.error())};
  LayoutContext inner = ctx;
  inner.given_indent = indent + (nested.is_fragment ? 4 : 2);
  inner.text = nested.text;
  inner.comments = &parsed->comments;
  const std::vector<const template_parser::Comment*> nested_comments = sorted_template_comments(parsed->comments);
  inner.template_comments = &nested_comments;
  inner.base = nested.start;
  inner.frozen = ctx.frozen || frozen;
  // An attribute value keeps its lines; its Python is sized from its columns as written.
  inner.columns = nullptr;
  NUVRA_TRY(auto state, plan_layout_edits(inner, parsed->elements, 0, static_cast<uint32_t>(nested.text.size()),
                                     std::nullopt, enabled, plan));
  (void)state;  // a directive left open in an attribute value ends with the value
  return {};
}

enum class Gap : uint8_t { Keep = 0, Flow = 1, Break = 2 };

Gap decide_gap(BodyKind mode, std::optional<LayoutClass> prev, std::optional<LayoutClass> next, bool gap_empty) {
  const LayoutClass block = LayoutClass::Block;
  switch (mode) {
    case BodyKind::VerbatimBody: return Gap::Keep;
    case BodyKind::InlineBody: return Gap::Flow;
    case BodyKind::BlockBody:
      if (prev && next) return *prev == block && *next == block ? Gap::Break : Gap::Flow;
      if (prev) return *prev == block ? Gap::Break : Gap::Flow;
      if (next) return *next == block ? Gap::Break : Gap::Flow;
      return Gap::Flow;
    case BodyKind::TopLevelBody:
      if (prev && next) return *prev == block && *next == block ? Gap::Break : Gap::Flow;
      if (prev) return *prev == block && !gap_empty ? Gap::Break : Gap::Flow;
      if (next) return *next == block && !gap_empty ? Gap::Break : Gap::Flow;
      return Gap::Flow;
  }
  return Gap::Flow;
}

}  // namespace

TextMeasure::TextMeasure(std::string_view text) : text_(text) {
  chars_before_.reserve(text.size() + 1);
  line_starts_.push_back(0);
  line_indents_.push_back(0);
  uint32_t chars = 0;
  bool opening = true;  // still in the white space that opens the current line
  for (size_t i = 0; i < text.size(); ++i) {
    chars_before_.push_back(chars);
    if (!utf8::is_continuation(static_cast<unsigned char>(text[i]))) ++chars;
    if (is_line_break(text[i])) {
      line_starts_.push_back(static_cast<uint32_t>(i + 1));
      line_indents_.push_back(0);
      opening = true;
    } else if (opening && (text[i] == ' ' || text[i] == '\t' || text[i] == '\f')) {
      ++line_indents_.back();
    } else {
      opening = false;
    }
  }
  chars_before_.push_back(chars);
}

LinePlace TextMeasure::line_of(uint32_t position) const {
  uint32_t line = line_index(position);
  return {line_starts_[line], line_indents_[line]};
}

uint32_t TextMeasure::line_index(uint32_t position) const {
  return static_cast<uint32_t>(std::upper_bound(line_starts_.begin(), line_starts_.end(), position) -
                               line_starts_.begin()) - 1;
}

FormatResult<uint32_t> TextMeasure::column(uint32_t position) const {
  if (!utf8::is_boundary(text_, position)) {
    return format_error(FormatErrorKind::Invariant, "layout position is not valid UTF-8 source",
                        ByteRange{position, position});
  }
  return chars_before_[position] - chars_before_[line_starts_[line_index(position)]];
}

FormatResult<uint32_t> TextMeasure::suffix_width(uint32_t position) const {
  if (!utf8::is_boundary(text_, position)) {
    return format_error(FormatErrorKind::Invariant, "expression suffix is not valid UTF-8 source",
                        ByteRange{position, position});
  }
  // The next line start after the position ends the line one byte before it.
  const uint32_t next = line_index(position) + 1;
  uint32_t end = next == line_starts_.size() ? static_cast<uint32_t>(text_.size()) : line_starts_[next] - 1;
  return chars_before_[end] - chars_before_[position];
}

std::vector<const template_parser::Comment*> sorted_template_comments(const ThinList<template_parser::Comment>& comments) {
  std::vector<const template_parser::Comment*> out;
  for (const template_parser::Comment& c : comments) {
    if (c.token.content.starts_with("{#")) out.push_back(&c);
  }
  std::stable_sort(out.begin(), out.end(), [](const template_parser::Comment* a, const template_parser::Comment* b) {
    return a->token.start_index < b->token.start_index;
  });
  return out;
}

namespace {

// One body being planned: its context, and what the walk over its items needs once the
// body's own layout is decided. plan_layout_edits keeps these on a stack of its own, so
// that element nesting costs no native stack.
struct BodyWalk {
  LayoutContext ctx;
  std::span<const TemplateElement> items;
  uint32_t body_start = 0;
  uint32_t body_end = 0;
  std::optional<ParentBody> parent;
  std::vector<bool> item_enabled;
  std::vector<bool> item_protected;
  std::vector<bool> nested_breaks;  // whether each item's own body may get line breaks
  std::vector<ByteRange> spans;     // each item's span in `ctx.text`
  std::vector<bool> placed;         // moved to the child indent by a line break
  uint32_t child_indent = 0;
  // Each item's indent column, found when the item is planned: the bodies of the items
  // before it are planned by then, and a line may begin in one of them.
  std::vector<uint32_t> indent;
  bool final_state = false;  // the formatting state after the body's own directives
  // Where the protected ranges of this body begin in the plan: all from there on, once
  // the body is planned, lie inside it.
  size_t ranges_begin = 0;
  // Set for the body of a script or style element that may move: the indent its end tag
  // takes when it begins a line.
  std::optional<uint32_t> end_tag_indent;
  size_t next = 0;  // the next item to plan
  // The end tag of the element whose body is being planned above this walk.
  const template_parser::HtmlEndTag* open_end_tag = nullptr;
};

// The body of the element a walk stopped at, to plan before the walk goes on.
struct InnerBody {
  LayoutContext ctx;
  std::span<const TemplateElement> items;
  uint32_t start = 0;
  uint32_t end = 0;
  ParentBody parent;
  bool enabled = false;
  std::optional<uint32_t> end_tag_indent;  // as BodyWalk's
};

// Each item's span in `ctx.text`, once the body's span and every item's span are checked.
FormatResult<std::vector<ByteRange>> checked_item_spans(const LayoutContext& ctx,
                                                        std::span<const TemplateElement> items, uint32_t body_start,
                                                        uint32_t body_end) {
  const uint32_t base = ctx.base;
  if (!on_boundaries(ctx.text, body_start, body_end)) {
    return format_error(FormatErrorKind::Invariant, "template body span is not valid UTF-8 source",
                        ByteRange{base + body_start, base + body_end});
  }
  std::vector<ByteRange> spans;
  spans.reserve(items.size());
  for (const TemplateElement& e : items) {
    ByteRange s = item_span(e);
    if (!on_boundaries(ctx.text, s.start, s.end)) {
      return format_error(FormatErrorKind::Invariant, "template element span is not valid UTF-8 source",
                          shifted(s, base));
    }
    spans.push_back(s);
  }
  return spans;
}

// The body's own template comments: inside the body, outside every item; each span once,
// by start.
std::vector<const template_parser::Comment*> own_comments(const LayoutContext& ctx, std::span<const ByteRange> spans,
                                                          uint32_t body_start, uint32_t body_end) {
  std::vector<const template_parser::Comment*> local_comments;
  const std::vector<const template_parser::Comment*>* sorted = ctx.template_comments;
  if (!sorted) {
    local_comments = sorted_template_comments(*ctx.comments);
    sorted = &local_comments;
  }
  std::vector<const template_parser::Comment*> own;
  auto first_comment = std::partition_point(sorted->begin(), sorted->end(), [&](const template_parser::Comment* c) {
    return c->token.start_index < body_start;
  });
  for (auto it = first_comment; it != sorted->end() && (*it)->token.start_index < body_end; ++it) {
    const template_parser::Comment& c = **it;
    const template_parser::Token& t = c.token;
    if (t.end_index > body_end) continue;
    auto after = std::upper_bound(spans.begin(), spans.end(), t.start_index,
                                  [](uint32_t p, const ByteRange& s) { return p < s.start; });
    if (after != spans.begin() && std::prev(after)->start <= t.start_index &&
        t.end_index <= std::prev(after)->end) {
      continue;
    }
    own.push_back(&c);
  }
  std::stable_sort(own.begin(), own.end(), [](const template_parser::Comment* a, const template_parser::Comment* b) {
    return a->token.start_index < b->token.start_index;
  });
  own.erase(std::unique(own.begin(), own.end(),
                        [](const template_parser::Comment* a, const template_parser::Comment* b) {
                          return a->token.start_index == b->token.start_index &&
                                 a->token.end_index == b->token.end_index;
                        }),
            own.end());
  return own;
}

// What the directives of a body decide: each item's formatting state, the items they
// protect whole, and the state after the body. The protected ranges of the walk are
// plan.protected_ranges[ranges_begin, ranges_end).
struct BodyDirectives {
  std::vector<bool> item_enabled;
  std::vector<bool> item_protected;
  bool final_state = false;
  size_t ranges_begin = 0;
  size_t ranges_end = 0;
};

// The suppression walk over the items and own comments, in position order.
FormatResult<BodyDirectives> walk_body_directives(const LayoutContext& ctx, std::span<const TemplateElement> items,
                                                  std::span<const ByteRange> spans,
                                                  std::span<const template_parser::Comment* const> own,
                                                  uint32_t body_start, uint32_t body_end, bool enabled,
                                                  EditPlan& plan) {
  const uint32_t base = ctx.base;
  struct WalkEntry {
    ByteRange span;
    int item;  // -1 for a comment
    const template_parser::Comment* comment;
  };
  std::vector<WalkEntry> walk;
  walk.reserve(items.size() + own.size());
  for (size_t i = 0; i < items.size(); ++i) walk.push_back({spans[i], static_cast<int>(i), nullptr});
  for (const template_parser::Comment* c : own) walk.push_back({token_span(c->token), -1, c});
  std::stable_sort(walk.begin(), walk.end(),
                   [](const WalkEntry& a, const WalkEntry& b) { return a.span.start < b.span.start; });
  // For "fmt: skip": the first entry at or after each index that is neither a comment nor
  // blank text.
  std::vector<size_t> next_target(walk.size() + 1, walk.size());
  for (size_t k = walk.size(); k-- > 0;) {
    bool target = walk[k].item >= 0 && !is_blank_text(items[static_cast<size_t>(walk[k].item)]);
    next_target[k] = target ? k : next_target[k + 1];
  }
  BodyDirectives out;
  out.item_enabled = std::vector<bool>(items.size(), enabled);
  out.item_protected = std::vector<bool>(items.size(), false);
  bool state = enabled;
  uint32_t previous_end = body_start;
  out.ranges_begin = plan.protected_ranges.size();
  for (size_t k = 0; k < walk.size(); ++k) {
    const WalkEntry& e = walk[k];
    if (!state && previous_end <= e.span.start) {
      plan.protected_ranges.push_back({base + previous_end, base + e.span.start, 0});
    }
    previous_end = std::max(previous_end, e.span.end);
    if (e.item >= 0) {
      size_t i = static_cast<size_t>(e.item);
      out.item_enabled[i] = state;
      if (!state && items[i].kind != TemplateElement::Kind::Node) {
        plan.protected_ranges.push_back({base + e.span.start, base + e.span.end, 0});
        out.item_protected[i] = true;
      }
      continue;
    }
    const template_parser::Comment& c = *e.comment;
    switch (comment_directive(c.value.content)) {
      case Directive::On:
      case Directive::Off: {
        NUVRA_TRY(auto next_state, apply_suppression_comment(c, base, state));
        state = next_state;
        break;
      }
      case Directive::Skip: {
        size_t t = k + 1 <= walk.size() ? next_target[k + 1] : walk.size();
        if (t == walk.size()) {
          return format_error(FormatErrorKind::Suppression,
                              "'fmt: skip' must be followed by a node, expression, or rendered text",
                              shifted(e.span, base));
        }
        plan.protected_ranges.push_back({base + walk[t].span.start, base + walk[t].span.end, 1});
        out.item_protected[static_cast<size_t>(walk[t].item)] = true;
        break;
      }
      case Directive::None:
        if (!state) plan.protected_ranges.push_back({base + e.span.start, base + e.span.end, 0});
        break;
    }
  }
  if (!state && previous_end <= body_end) {
    plan.protected_ranges.push_back({base + previous_end, base + body_end, 0});
  }
  out.final_state = state;
  out.ranges_end = plan.protected_ranges.size();
  return out;
}

// Own comments are placed around the content items: trailing the item before on its
// line, leading the item right after, else dangling in the body.
FormatResult<void> place_own_comments(const LayoutContext& ctx, std::span<const TemplateElement> items,
                                      std::span<const ByteRange> spans,
                                      std::span<const template_parser::Comment* const> own, uint32_t body_start,
                                      uint32_t body_end, EditPlan& plan) {
  const uint32_t base = ctx.base;
  std::string_view text = ctx.text;
  std::vector<size_t> content;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!is_blank_text(items[i])) content.push_back(i);
  }
  size_t next_index = 0;  // first content item starting at or after the comment's end
  // The comments come by start: many of them after one item on a long line are not each
  // read back to it.
  LineBreakSweep sweep;
  for (const template_parser::Comment* c : own) {
    const template_parser::Token& t = c->token;
    while (next_index < content.size() && spans[content[next_index]].start < t.end_index) ++next_index;
    std::optional<size_t> previous;
    for (size_t j = next_index; j-- > 0;) {
      if (spans[content[j]].end <= t.start_index) {
        previous = content[j];
        break;
      }
    }
    CommentPlacement placement = CommentPlacement::DanglingInBody;
    std::optional<ByteRange> target;
    if (previous && !line_break_between(text, sweep, spans[*previous].end, t.start_index)) {
      placement = CommentPlacement::TrailingItem;
      target = shifted(spans[*previous], base);
    } else if (next_index < content.size() &&
               is_layout_blank(text.substr(t.end_index, spans[content[next_index]].start - t.end_index))) {
      placement = CommentPlacement::LeadingItem;
      target = shifted(spans[content[next_index]], base);
    }
    NUVRA_TRY_VOID(associate_comments(plan.comments, *c, base, placement,
                                      ByteRange{base + body_start, base + body_end}, target));
  }
  return {};
}

// One entry of a body's layout: a non-blank item (`item` its index) or an own comment
// (`item` -1, Blank at both edges).
struct LayoutEntry {
  ByteRange span;
  int item;
  LayoutClass leading;
  LayoutClass trailing;
};

// The layout entries by position, checked to lie in order inside the body.
FormatResult<std::vector<LayoutEntry>> layout_entries(const LayoutContext& ctx, std::span<const TemplateElement> items,
                                                      std::span<const ByteRange> spans,
                                                      std::span<const ItemClass> classes,
                                                      std::span<const template_parser::Comment* const> own,
                                                      uint32_t body_start, uint32_t body_end) {
  std::vector<LayoutEntry> entries;
  entries.reserve(items.size() + own.size());
  for (size_t i = 0; i < items.size(); ++i) {
    if (is_blank_text(items[i])) continue;
    entries.push_back({spans[i], static_cast<int>(i), classes[i].leading, classes[i].trailing});
  }
  for (const template_parser::Comment* c : own) {
    entries.push_back({token_span(c->token), -1, LayoutClass::Blank, LayoutClass::Blank});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const LayoutEntry& a, const LayoutEntry& b) {
    return a.span.start != b.span.start ? a.span.start < b.span.start : a.span.end < b.span.end;
  });
  uint32_t cursor = body_start;
  for (const LayoutEntry& e : entries) {
    if (e.span.start < cursor || e.span.end > body_end) {
      return format_error(FormatErrorKind::Invariant, "body items overlap or lie outside their body",
                          shifted(e.span, ctx.base));
    }
    if (!on_boundaries(ctx.text, e.span.start, e.span.end)) {
      return format_error(FormatErrorKind::Invariant, "body item is not valid UTF-8 source",
                          shifted(e.span, ctx.base));
    }
    cursor = e.span.end;
  }
  return entries;
}

// How one body is laid out: its entries, the decision of each gap (entries + 1 of them,
// gap i before entry i), whether line breaks may go in, and the indents they give.
struct BodyLayout {
  uint32_t body_start = 0;
  uint32_t body_end = 0;
  std::vector<LayoutEntry> entries;
  std::vector<Gap> gaps;
  bool breaks_allowed = false;
  bool inner_allowed = false;  // between entries, not only at the body's edges
  uint32_t child_indent = 0;
  uint32_t closing_indent = 0;

  ByteRange gap(size_t i) const {
    return {i == 0 ? body_start : entries[i - 1].span.end, i == entries.size() ? body_end : entries[i].span.start};
  }
  // Whether gap i becomes a line break.
  bool broken(size_t i) const {
    return breaks_allowed && gaps[i] == Gap::Break && (i == 0 || i == entries.size() || inner_allowed);
  }
};

// Each gap checked to be white space on character boundaries, and decided by the body's
// mode and the classes of the entries around it.
FormatResult<void> decide_gaps(const LayoutContext& ctx, BodyKind mode, BodyLayout& layout) {
  const std::vector<LayoutEntry>& entries = layout.entries;
  const size_t n = entries.size();
  // prev class before gap i and next class after it.
  std::vector<std::optional<LayoutClass>> prev_class(n + 1), next_class(n + 1);
  for (size_t i = 0; i < n; ++i) {
    const LayoutEntry& e = entries[i];
    bool both = e.leading != LayoutClass::Blank && e.trailing != LayoutClass::Blank;
    prev_class[i + 1] = both ? std::optional<LayoutClass>(e.trailing) : prev_class[i];
  }
  for (size_t i = n; i-- > 0;) {
    next_class[i] = entries[i].leading != LayoutClass::Blank ? std::optional<LayoutClass>(entries[i].leading)
                                                             : next_class[i + 1];
  }
  layout.gaps.assign(n + 1, Gap::Flow);
  for (size_t i = 0; i <= n; ++i) {
    const ByteRange g = layout.gap(i);
    if (!on_boundaries(ctx.text, g.start, g.end)) {
      return format_error(FormatErrorKind::Invariant, "structural body gap is not valid UTF-8 source",
                          shifted(g, ctx.base));
    }
    if (!is_layout_blank(ctx.text.substr(g.start, g.size()))) {
      return format_error(FormatErrorKind::Invariant, "body gap contains non-whitespace source", shifted(g, ctx.base));
    }
    layout.gaps[i] = decide_gap(mode, prev_class[i], next_class[i], g.empty());
  }
  return {};
}

// Whether the body may get line breaks at all (every item block-level, and its edges not
// protected when all its content is), and between its entries.
void allow_line_breaks(const LayoutContext& ctx, std::span<const ItemClass> classes, const BodyDirectives& directives,
                       const EditPlan& plan, BodyLayout& layout) {
  bool all_block = true;
  for (const ItemClass& c : classes) {
    if (c.leading != LayoutClass::Blank && (c.leading == LayoutClass::Inline || c.trailing == LayoutClass::Inline)) {
      all_block = false;
    }
    if (c.is_control_tag && (c.leading != LayoutClass::Block || c.trailing != LayoutClass::Block)) all_block = false;
  }
  bool all_content_protected = true;
  for (const LayoutEntry& e : layout.entries) {
    if (e.item >= 0 && !directives.item_protected[static_cast<size_t>(e.item)]) all_content_protected = false;
  }
  layout.breaks_allowed = ctx.line_breaks && all_block;
  layout.inner_allowed = !all_content_protected;
  if (all_content_protected && layout.breaks_allowed) {
    // Only this body's walk and a skip around the whole element can protect its edges.
    std::span<const ProtectedRange> walk_ranges(plan.protected_ranges.data() + directives.ranges_begin,
                                                directives.ranges_end - directives.ranges_begin);
    const uint32_t base = ctx.base;
    if (ctx.frozen || edit_touches_any(base + layout.body_start, base + layout.body_start, walk_ranges) ||
        edit_touches_any(base + layout.body_end, base + layout.body_end, walk_ranges)) {
      layout.breaks_allowed = false;
    }
  }
}

// The indent of the body's children and of its end tag: from the parent, else the given
// indent. The document has no element to indent from: its children stand at column 0.
void choose_indents(const LayoutContext& ctx, const std::optional<ParentBody>& parent, BodyLayout& layout) {
  if (parent) {
    layout.child_indent = parent->indent + 2;
    layout.closing_indent = parent->indent;
  } else if (ctx.given_indent) {
    layout.child_indent = layout.closing_indent = *ctx.given_indent;
  }
}

// A line break in each gap that breaks. At the document's edges no line ending is added:
// an edge gap without one just loses its spaces and tabs, so the first item starts the
// text and nothing but the last line ending follows the last item.
void plan_line_breaks(const LayoutContext& ctx, const BodyLayout& layout, bool is_document, EditPlan& plan) {
  const size_t n = layout.entries.size();
  for (size_t i = 0; i <= n; ++i) {
    if (!layout.broken(i)) continue;
    const ByteRange g = layout.gap(i);
    if (is_document && (i == 0 || i == n) && !contains_line_break(ctx.text.substr(g.start, g.size()))) {
      plan.replacements.push_back({"", ctx.base + g.start, ctx.base + g.end});
      if (ctx.columns) {
        const uint32_t line = ctx.measure->line_index(ctx.base + g.start);
        if (i == 0) ctx.columns->indents.set(line, 0);
        if (i == n) ctx.columns->content_ends.set(line, ctx.base + g.start);
      }
      continue;
    }
    const uint32_t indent = i == n ? layout.closing_indent : layout.child_indent;
    plan.line_breaks.push_back({ctx.base + g.start, ctx.base + g.end, indent});
  }
}

// The line starts an element's body keeps, in the gaps no line break replaces and in its
// text, follow the structure. Comments, markup declarations and protected bytes stay, and
// so does all a verbatim body holds (`ctx.python` is off there). Attribute templates,
// which have no columns, keep their lines.
void plan_kept_lines(const LayoutContext& ctx, std::span<const TemplateElement> items, std::span<const ByteRange> spans,
                     const BodyLayout& layout, const BodyDirectives& directives, bool has_parent, EditPlan& plan) {
  if (!ctx.columns || !ctx.python || !has_parent || ctx.frozen) return;
  const size_t n = layout.entries.size();
  std::vector<ByteRange> kept;
  for (size_t i = 0; i <= n; ++i) {
    const ByteRange g = layout.gap(i);
    if (!layout.broken(i) && g.start < g.end) kept.push_back(g);
    if (i == n || layout.entries[i].item < 0) continue;
    const size_t item = static_cast<size_t>(layout.entries[i].item);
    if (items[item].kind != TemplateElement::Kind::Text || directives.item_protected[item]) continue;
    std::string_view content = items[item].text().token.content;
    if (content.starts_with("<!") || content.starts_with("<?")) continue;
    kept.push_back(spans[item]);
  }
  // Sorted and merged, so that each run is checked against the few ranges near it.
  std::vector<ProtectedRange> walk_ranges;
  if (directives.ranges_end > directives.ranges_begin) {
    walk_ranges = merge_protected_ranges(std::vector<ProtectedRange>(
        plan.protected_ranges.begin() + static_cast<std::ptrdiff_t>(directives.ranges_begin),
        plan.protected_ranges.begin() + static_cast<std::ptrdiff_t>(directives.ranges_end)));
  }
  reindent_kept_lines(ctx, kept, layout.body_end, layout.child_indent, layout.closing_indent, walk_ranges, plan);
}

// The walk over a body's items once its layout is decided: where line breaks place
// items, and whether each item's own body may get line breaks.
BodyWalk item_walk(const LayoutContext& ctx, std::span<const TemplateElement> items, const std::optional<ParentBody>& parent,
                   std::vector<ByteRange> spans, std::span<const ItemClass> classes, const BodyLayout& layout,
                   BodyDirectives directives) {
  BodyWalk body;
  body.ctx = ctx;
  body.items = items;
  body.body_start = layout.body_start;
  body.body_end = layout.body_end;
  body.parent = parent;
  body.placed = std::vector<bool>(items.size(), false);
  for (size_t k = 0; k < layout.entries.size(); ++k) {
    if (layout.entries[k].item < 0) continue;
    if ((ctx.given_indent && !parent) || layout.broken(k)) {
      body.placed[static_cast<size_t>(layout.entries[k].item)] = true;
    }
  }
  body.nested_breaks = std::vector<bool>(items.size(), true);
  for (size_t i = 0; i < items.size(); ++i) {
    if (classes[i].is_control_tag &&
        (classes[i].leading != LayoutClass::Block || classes[i].trailing != LayoutClass::Block)) {
      body.nested_breaks[i] = false;
    }
  }
  body.item_enabled = std::move(directives.item_enabled);
  body.item_protected = std::move(directives.item_protected);
  body.spans = std::move(spans);
  body.child_indent = layout.child_indent;
  body.indent.assign(items.size(), 0);
  body.final_state = directives.final_state;
  body.ranges_begin = directives.ranges_begin;
  return body;
}

// The body's own layout: line breaks, the indentation of the line starts it keeps,
// directives, comment placement and where each item goes. The items themselves are
// planned by plan_items.
FormatResult<BodyWalk> begin_body(const LayoutContext& ctx, std::span<const TemplateElement> items, uint32_t body_start,
                                  uint32_t body_end, std::optional<ParentBody> parent, bool enabled, EditPlan& plan) {
  NUVRA_TRY(std::vector<ByteRange> spans, checked_item_spans(ctx, items, body_start, body_end));
  const std::vector<const template_parser::Comment*> own = own_comments(ctx, spans, body_start, body_end);
  NUVRA_TRY(BodyDirectives directives,
            walk_body_directives(ctx, items, spans, own, body_start, body_end, enabled, plan));
  NUVRA_TRY_VOID(place_own_comments(ctx, items, spans, own, body_start, body_end, plan));
  const std::vector<ItemClass> classes =
      layout_node(items, parent ? std::optional<std::string_view>(parent->name) : std::nullopt);

  BodyLayout layout;
  layout.body_start = body_start;
  layout.body_end = body_end;
  NUVRA_TRY(layout.entries, layout_entries(ctx, items, spans, classes, own, body_start, body_end));
  NUVRA_TRY_VOID(decide_gaps(ctx, parent ? element_layout_class(parent->name) : BodyKind::TopLevelBody, layout));
  allow_line_breaks(ctx, classes, directives, plan, layout);
  choose_indents(ctx, parent, layout);
  plan_line_breaks(ctx, layout, !parent && !ctx.given_indent, plan);
  plan_kept_lines(ctx, items, spans, layout, directives, parent.has_value(), plan);

  return item_walk(ctx, items, parent, std::move(spans), classes, layout, std::move(directives));
}

// Plans the items of a walk from `walk.next` on. Stops after the start tag of an element
// with a body and returns that body, which the caller plans before it calls again; returns
// nothing once every item is planned.
FormatResult<std::optional<InnerBody>> plan_items(BodyWalk& walk, EditPlan& plan) {
  const LayoutContext& ctx = walk.ctx;
  const uint32_t base = ctx.base;
  std::string_view text = ctx.text;
  std::span<const TemplateElement> items = walk.items;
  const uint32_t body_start = walk.body_start;
  const std::optional<ParentBody>& parent = walk.parent;
  const std::vector<bool>& item_enabled = walk.item_enabled;
  const std::vector<bool>& item_protected = walk.item_protected;
  const std::vector<bool>& nested_breaks = walk.nested_breaks;
  std::vector<uint32_t>& indent = walk.indent;
  while (walk.next < items.size()) {
    const size_t i = walk.next++;
    const TemplateElement& e = items[i];
    if (walk.placed[i]) {
      indent[i] = walk.child_indent;
    } else {
      NUVRA_TRY(indent[i], indent_column(ctx, items, walk.spans, indent, i, body_start, parent));
    }
    if (e.kind == TemplateElement::Kind::Text) {
      NUVRA_TRY_VOID(check_span_matches_token(ctx.full_text, text, e.text().token, base, "text"));
      continue;
    }
    if (e.kind == TemplateElement::Kind::Expr) {
      NUVRA_TRY_VOID(check_span_matches_token(ctx.full_text, text, e.expr().token, base, "expression"));
      NUVRA_TRY_VOID(check_span_matches_token(ctx.full_text, text, e.expr().value, base, "expression value"));
      // Protected whole by the walk above, or inside a skipped element.
      bool protected_expression = ctx.frozen || !item_enabled[i] || item_protected[i];
      if (!ctx.python || protected_expression) continue;
      if (ctx.columns) {
        std::optional<uint32_t> column;
        if (e.expr().token.start_index == body_start && parent) column = parent->indent;
        ctx.columns->expressions.push_back({&e.expr(), shifted(token_span(e.expr().token), base), indent[i], column});
      } else {
        NUVRA_TRY_VOID(plan_expression(ctx, e.expr(), body_start, parent, indent[i], plan));
      }
      continue;
    }
    const template_parser::Node& node = e.node();
    const template_parser::HtmlStartTag& tag = node.start_tag();
    NUVRA_TRY(auto work, plan_start_tag(ctx, tag, item_enabled[i], plan));
    const bool has_body = node.kind == template_parser::Node::Kind::WithBody;
    std::optional<size_t> layout_index;
    if (ctx.line_breaks) {
      StartTagLayout layout;
      if (has_body && node.with_body().start_tag.token.end_index == node.with_body().end_tag.token.start_index) {
        layout.end_tag = shifted(token_span(node.with_body().end_tag.token), base);
      }
      layout.tag = shifted(token_span(tag.token), base);
      layout.name = shifted(token_span(tag.name), base);
      uint32_t delimiter = tag.is_self_closing ? 2 : 1;
      layout.delimiter = {layout.tag.end - delimiter, layout.tag.end};
      layout.column = indent[i];
      layout.fit_column = indent[i];  // settled later where columns are followed
      layout.pieces = std::move(work.pieces);
      layout_index = plan.start_tags.size();
      plan.start_tags.push_back(std::move(layout));
    }
    LayoutContext element_ctx = ctx;
    element_ctx.frozen = ctx.frozen || item_protected[i];
    element_ctx.foreign = ctx.foreign || is_foreign_root(tag.name.content);
    element_ctx.raw_text = ctx.raw_text || is_raw_text_root(tag.name.content);
    if (!ctx.columns && ctx.python) {
      NUVRA_TRY(auto values, format_start_tag_attributes(element_ctx, tag, work.attr_enabled, work.attr_skipped,
                                                         indent[i], indent[i]));
      for (SourceEdit& v : values) plan.replacements.push_back(std::move(v));
    }
    for (size_t a = 0; a < tag.attrs.size(); ++a) {
      if (!is_template_with_inner(tag.attrs[a])) continue;
      NUVRA_TRY_VOID(plan_nested_template(element_ctx, tag.attrs[a], indent[i], work.attr_enabled[a],
                                          work.attr_skipped[a], plan));
    }
    if (ctx.columns && (ctx.python || layout_index)) {
      ctx.columns->tags.push_back({&tag, shifted(token_span(tag.token), base), base, element_ctx.frozen,
                                   std::move(work.attr_enabled), std::move(work.attr_skipped), indent[i], ctx.python,
                                   layout_index});
    }
    if (!has_body) continue;
    const template_parser::NodeWithBody& w = node.with_body();
    NUVRA_TRY_VOID(check_span_matches_token(ctx.full_text, text, w.end_tag.token, base, "end tag"));
    NUVRA_TRY_VOID(check_span_matches_token(ctx.full_text, text, w.end_tag.name, base, "end tag name"));
    NUVRA_TRY_VOID(associate_end_tag_comments(plan.comments, w.end_tag, base));
    uint32_t inner_start = w.start_tag.token.end_index, inner_end = w.end_tag.token.start_index;
    ScriptLanguageResult script = classify_script_language(tag.name.content, tag.attrs);
    if (script.element != ScriptElementKind::Other && !ctx.raw_text) {
      bool has_expression = std::any_of(w.body->elements.begin(), w.body->elements.end(),
                                        [](const TemplateElement& c) { return c.kind == TemplateElement::Kind::Expr; });
      plan.embedded_bodies.push_back({base + inner_start, base + inner_end, indent[i], script.language, script.element,
                                      has_expression, ctx.foreign});
    }
    const bool preserve = element_layout_class(tag.name.content) == BodyKind::VerbatimBody;
    if (preserve) {
      if (!on_boundaries(text, inner_start, inner_end)) {
        return Unexpected<FormatError>{verbatim_body_error(ByteRange{base + inner_start, base + inner_end})};
      }
      std::string_view body = text.substr(inner_start, inner_end - inner_start);
      // A script or style end tag that begins a line moves under its start tag: its body
      // is compared without the spaces and tabs before it.
      if (script.element != ScriptElementKind::Other) {
        body = body.substr(0, closing_line_start(body).value_or(body.size()));
      }
      plan.verbatim_bodies.emplace_back(body);
    }
    // A script or style end tag moves with its start tag, but inside a verbatim body every
    // byte stays.
    std::optional<uint32_t> end_tag_indent;
    if (script.element != ScriptElementKind::Other && ctx.python) end_tag_indent = indent[i];
    InnerBody inner{element_ctx, w.body->elements, inner_start, inner_end, ParentBody{tag.name.content, indent[i]},
                    item_enabled[i], end_tag_indent};
    inner.ctx.given_indent.reset();
    inner.ctx.line_breaks = ctx.line_breaks && nested_breaks[i] && !preserve;
    inner.ctx.python = ctx.python && !preserve;
    walk.open_end_tag = &w.end_tag;
    return std::optional<InnerBody>(std::move(inner));
  }
  return std::optional<InnerBody>();
}

// A script or style end tag that begins a line stands under its start tag: the spaces and
// tabs before it become the element's indent, unless a directive protects them. Nothing
// else of the body changes, so a string or template literal over lines keeps every byte.
// Runs once the body is planned, when the ranges that protect it are known.
void align_end_tag(const BodyWalk& walk, EditPlan& plan) {
  const LayoutContext& ctx = walk.ctx;
  if (ctx.frozen) return;
  const std::string_view body = ctx.text.substr(walk.body_start, walk.body_end - walk.body_start);
  const std::optional<uint32_t> run = closing_line_start(body);
  if (!run) return;
  const uint32_t start = ctx.base + walk.body_start + *run, end = ctx.base + walk.body_end;
  const std::span<const ProtectedRange> body_ranges(plan.protected_ranges.data() + walk.ranges_begin,
                                                    plan.protected_ranges.size() - walk.ranges_begin);
  // Checked with the line ending before them: the spaces and tabs end the body's last
  // text, so where a directive protects that line ending it protects them too. A text a
  // "fmt: skip" keeps runs up to the end tag, and spaces put after it would join it.
  if (edit_touches_any(start - 1, end, body_ranges)) return;
  std::string indent(*walk.end_tag_indent, ' ');
  if (body.substr(*run) != indent) plan.replacements.push_back({std::move(indent), start, end});
  if (ctx.columns) ctx.columns->indents.set(ctx.measure->line_index(start), *walk.end_tag_indent);
}

// Depth first, in document order: each element's body is planned right after its start
// tag, and its end tag once the body is done.
FormatResult<bool> walk_bodies(const LayoutContext& ctx, std::span<const template_parser::TemplateElement> items,
                               uint32_t body_start, uint32_t body_end, std::optional<ParentBody> parent, bool enabled,
                               EditPlan& plan) {
  std::vector<BodyWalk> walks;
  NUVRA_TRY(BodyWalk top, begin_body(ctx, items, body_start, body_end, std::move(parent), enabled, plan));
  walks.push_back(std::move(top));
  for (;;) {
    NUVRA_TRY(std::optional<InnerBody> inner, plan_items(walks.back(), plan));
    if (inner) {
      NUVRA_TRY(BodyWalk walk, begin_body(inner->ctx, inner->items, inner->start, inner->end, inner->parent,
                                          inner->enabled, plan));
      walk.end_tag_indent = inner->end_tag_indent;
      walks.push_back(std::move(walk));
      continue;
    }
    const bool state = walks.back().final_state;
    if (walks.back().end_tag_indent) align_end_tag(walks.back(), plan);
    walks.pop_back();
    if (walks.empty()) return state;
    const BodyWalk& outer = walks.back();
    NUVRA_TRY_VOID(protect_end_tag(*outer.open_end_tag, outer.ctx.base, state, plan.protected_ranges));
  }
}

}  // namespace

FormatResult<bool> plan_layout_edits(const LayoutContext& ctx, std::span<const template_parser::TemplateElement> items,
                                     uint32_t body_start, uint32_t body_end, std::optional<ParentBody> parent,
                                     bool enabled, EditPlan& plan) {
  if (ctx.columns || !ctx.measure || ctx.given_indent) {
    return walk_bodies(ctx, items, body_start, body_end, std::move(parent), enabled, plan);
  }
  // The document's own text: what depends on columns waits until every body is walked.
  LayoutColumns columns(ctx.measure->line_count());
  LayoutContext top = ctx;
  top.columns = &columns;
  NUVRA_TRY(bool state, walk_bodies(top, items, body_start, body_end, std::move(parent), enabled, plan));
  NUVRA_TRY_VOID(settle_columns(top, columns, plan));
  return state;
}

}  // namespace nuvra::template_formatter
