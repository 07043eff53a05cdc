// Turning a parsed template into its contract projection. One body is walked at a time:
// its elements and own template comments become entries sorted by position, and the gaps
// between them are Exact (bytes must stay) or Structural (white space formatting may
// reshape) by the layout classes of their neighbours. In the document's own text, Exact
// gaps and text runs are taken without the spaces and tabs around their line endings,
// which formatting re-indents; the line endings themselves count. Inside a verbatim body
// and in a template in an attribute value every byte counts. Every span the walk reads is
// first checked against the source, so a tree that disagrees with its text stops the walk.
#include <algorithm>
#include <set>
#include <tuple>

#include "python_parser/comparison.h"
#include "template_formatter/attribute_value.h"
#include "template_formatter/newline.h"
#include "template_formatter/projection.h"
#include "template_formatter/python.h"
#include "template_parser/classify.h"
#include "template_parser/parser.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::template_formatter {

std::string ProjectionError::display() const {
  auto n = [](uint32_t v) { return std::to_string(v); };
  switch (kind) {
    case Kind::ParseFailed: return "Nuvra parse failed while building the formatter contract projection: " + message;
    case Kind::InvalidSpan:
      return "invalid " + label + " span " + n(start) + ".." + n(end) + " for a " + n(source_length) + "-byte source";
    case Kind::SpanMismatch: return label + " span " + n(start) + ".." + n(end) + " does not match its token content";
    case Kind::ItemsOverlap: return "body items overlap or are out of order at byte " + n(start);
    case Kind::UnclaimedGap: return "unclaimed non-whitespace source in body gap " + n(start) + ".." + n(end);
    case Kind::ProjectionChanged:
      return "formatter contract projection changed\nbefore: " + before + "\nafter: " + after;
    case Kind::PythonFailed: return "Python projection failed for " + label + ": " + message;
  }
  return message;
}

namespace {

using Unit = Result<void, ProjectionError>;

Unexpected<ProjectionError> invalid_span(std::string_view label, uint32_t start, uint32_t end, size_t n) {
  ProjectionError e;
  e.kind = ProjectionError::Kind::InvalidSpan;
  e.label = label;
  e.start = start;
  e.end = end;
  e.source_length = static_cast<uint32_t>(n);
  return {std::move(e)};
}

// The span must be ordered and on character boundaries; with a text, it must hold it.
Unit check_span(std::string_view source, std::string_view label, uint32_t start, uint32_t end,
                const template_parser::TokenText* text = nullptr) {
  if (end < start || start > source.size() || end > source.size() || !utf8::is_boundary(source, start) ||
      !utf8::is_boundary(source, end)) {
    return invalid_span(label, start, end, source.size());
  }
  if (text != nullptr && source.substr(start, end - start) != *text) {
    ProjectionError e;
    e.kind = ProjectionError::Kind::SpanMismatch;
    e.label = label;
    e.start = start;
    e.end = end;
    return unexpected(std::move(e));
  }
  return {};
}

Unit check_token(std::string_view source, std::string_view label, const template_parser::Token& t) {
  return check_span(source, label, t.start_index, t.end_index, &t.content);
}

// A body entry: the item with its source span and its layout codes.
struct Entry {
  BodyItemProjection item;
  uint32_t start = 0;
  uint32_t end = 0;
  uint8_t leading = 3;
  uint8_t trailing = 3;
};

ByteRange outer_span(const template_parser::TemplateElement& e) {
  switch (e.kind) {
    case template_parser::TemplateElement::Kind::Text: return {e.text().token.start_index, e.text().token.end_index};
    case template_parser::TemplateElement::Kind::Expr: return {e.expr().token.start_index, e.expr().token.end_index};
    case template_parser::TemplateElement::Kind::Node:
      if (e.node().kind == template_parser::Node::Kind::WithBody) {
        return {e.node().with_body().start_tag.token.start_index, e.node().with_body().end_tag.token.end_index};
      }
      return {e.node().self_closing().start_tag.token.start_index, e.node().self_closing().start_tag.token.end_index};
  }
  return {};
}

// The text without the spaces and tabs next to its line endings, as a body kept as
// written loses them (append_run_line_endings).
std::string without_line_indentation(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  uint32_t copied = 0;
  for (std::optional<LineRun> run = next_line_run(text, 0); run; run = next_line_run(text, run->end)) {
    out.append(text.substr(copied, run->start - copied));
    append_run_line_endings(text.substr(run->start, run->end - run->start), out);
    copied = run->end;
  }
  out.append(text.substr(copied));
  return out;
}

// Free between block-level neighbours and at an edge next to a block-level one (at the
// document's edges too, which may lose their white space); exact elsewhere.
bool gap_is_exact(BodyKind kind, uint8_t p, uint8_t n) {
  if (kind == BodyKind::InlineBody || kind == BodyKind::VerbatimBody) return true;
  if (p != 3 && n != 3 && !(p == 0 && n == 0)) return true;
  if (p != 3 && n == 3 && p != 0) return true;
  return p == 3 && n != 0;
}

// Drops the spaces and tabs after the body's last line ending, where nothing else follows it:
// from the last gap, or from the text that ends the body when that gap is empty.
void drop_closing_line(BodyProjection& body) {
  if (body.gaps.empty()) return;
  std::string* tail = &body.gaps.back().text;
  if (tail->empty() && !body.items.empty() && body.items.back().kind == BodyItemProjection::Kind::Text) {
    tail = &body.items.back().text;
  }
  if (std::optional<uint32_t> run = closing_line_start(*tail)) tail->resize(*run);
}

// The template comments of a template ("{#" ...), sorted by start (stable), so that each
// body visits only the comments that lie inside it.
using TemplateCommentIndex = std::vector<const template_parser::Comment*>;

TemplateCommentIndex index_template_comments(const ThinList<template_parser::Comment>& comments) {
  TemplateCommentIndex index;
  for (const template_parser::Comment& c : comments) {
    if (c.token.content.size() >= 2 && c.token.content.starts_with("{#")) index.push_back(&c);
  }
  std::stable_sort(index.begin(), index.end(), [](const template_parser::Comment* a, const template_parser::Comment* b) {
    return a->token.start_index < b->token.start_index;
  });
  return index;
}

// A node's projection without its body: start tag, end tag and end tag comments.
ProjectionResult<NodeProjection> project_node_tags(std::string_view source, const template_parser::Node& node) {
  NodeProjection out;
  NUVRA_TRY(out.start_tag, project_start_tag(source, node.start_tag()));
  if (node.kind != template_parser::Node::Kind::WithBody) return out;
  const template_parser::NodeWithBody& w = node.with_body();
  NUVRA_TRY_VOID(check_token(source, "end tag", w.end_tag.token));
  NUVRA_TRY_VOID(check_token(source, "end tag name", w.end_tag.name));
  std::vector<const template_parser::Comment*> end_comments;
  for (const template_parser::Comment& c : w.end_tag.comments) end_comments.push_back(&c);
  std::stable_sort(end_comments.begin(), end_comments.end(), [](const template_parser::Comment* a, const template_parser::Comment* b) {
    return a->token.start_index < b->token.start_index;
  });
  EndTagProjection end_tag{w.end_tag.name.content.str(), w.end_tag.token.content.str(), {}};
  for (const template_parser::Comment* c : end_comments) {
    NUVRA_TRY_VOID(check_token(source, "end tag comment", c->token));
    end_tag.comments.push_back(c->token.content.str());
  }
  out.end_tag = std::move(end_tag);
  return out;
}

// One body being projected. project_body keeps these on a stack of its own, so that
// element nesting costs no native stack.
struct BodyWalk {
  std::span<const template_parser::TemplateElement> elements;
  bool exact_lines = false;  // compare the white space around line endings too
  // A script or style body: the spaces and tabs before its end tag, when they follow the
  // body's last line ending, move with the start tag and do not count.
  bool free_closing_line = false;
  uint32_t body_start = 0;
  uint32_t body_end = 0;
  BodyKind body_kind = BodyKind::TopLevelBody;
  std::vector<ByteRange> spans;
  std::vector<ItemClass> classes;
  std::vector<Entry> entries;
  size_t next = 0;  // the next element to project
  // The element whose body is being projected above this walk, without its body.
  NodeProjection open_node;
};

ProjectionResult<BodyWalk> begin_body(std::string_view source, std::span<const template_parser::TemplateElement> elements,
                                      uint32_t body_start, uint32_t body_end, BodyKind body_kind,
                                      std::optional<std::string_view> parent, bool exact_lines) {
  NUVRA_TRY_VOID(check_span(source, "body", body_start, body_end));
  BodyWalk walk;
  walk.elements = elements;
  walk.exact_lines = exact_lines || body_kind == BodyKind::VerbatimBody;  // and all it holds
  walk.body_start = body_start;
  walk.body_end = body_end;
  walk.body_kind = body_kind;
  walk.free_closing_line =
      parent && classify_script_language(*parent, {}).element != ScriptElementKind::Other;
  walk.spans.reserve(elements.size());
  for (const template_parser::TemplateElement& e : elements) walk.spans.push_back(outer_span(e));
  walk.classes = layout_node(elements, parent);
  walk.entries.reserve(elements.size());
  return walk;
}

void add_entry(BodyWalk& walk, size_t i, BodyItemProjection item) {
  Entry& entry = walk.entries.emplace_back();
  entry.item = std::move(item);
  entry.start = walk.spans[i].start;
  entry.end = walk.spans[i].end;
  entry.leading = static_cast<uint8_t>(walk.classes[i].leading);
  entry.trailing = static_cast<uint8_t>(walk.classes[i].trailing);
}

// Projects the elements of a walk from `walk.next` on. Stops at an element with a body,
// with its tags in `walk.open_node`, and returns it: the caller projects its body before
// it calls again. Returns null once every element is projected.
ProjectionResult<const template_parser::NodeWithBody*> project_items(std::string_view source, BodyWalk& walk) {
  while (walk.next < walk.elements.size()) {
    const size_t i = walk.next++;
    const template_parser::TemplateElement& e = walk.elements[i];
    BodyItemProjection item;
    switch (e.kind) {
      case template_parser::TemplateElement::Kind::Text:
        NUVRA_TRY_VOID(check_token(source, "text", e.text().token));
        if (is_layout_blank(e.text().token.content)) continue;  // its bytes fall into a gap
        item.kind = BodyItemProjection::Kind::Text;
        item.text = walk.exact_lines ? std::string(e.text().token.content)
                                     : without_line_indentation(e.text().token.content);
        break;
      case template_parser::TemplateElement::Kind::Expr: {
        NUVRA_TRY_VOID(check_token(source, "expression", e.expr().token));
        NUVRA_TRY_VOID(check_token(source, "expression value", e.expr().value));
        NUVRA_TRY(ProjectionSyntax python,
                  project_python_parts(runtime_reading(e.expr().value.content), "template expression"));
        item.kind = BodyItemProjection::Kind::Expr;
        item.text = compact_rendering(python);
        break;
      }
      case template_parser::TemplateElement::Kind::Node: {
        NUVRA_TRY(NodeProjection node, project_node_tags(source, e.node()));
        if (e.node().kind == template_parser::Node::Kind::WithBody) {
          walk.open_node = std::move(node);
          return &e.node().with_body();
        }
        item.kind = BodyItemProjection::Kind::Node;
        item.node = std::move(node);
        break;
      }
    }
    add_entry(walk, i, std::move(item));
  }
  return nullptr;
}

// The body's own template comments and its gaps, once its elements are projected.
ProjectionResult<BodyProjection> finish_body(std::string_view source, BodyWalk& walk,
                                             const TemplateCommentIndex& comments) {
  const uint32_t body_start = walk.body_start, body_end = walk.body_end;
  const std::vector<ByteRange>& spans = walk.spans;
  std::vector<Entry>& entries = walk.entries;
  // Template comments standing directly in this body (not inside one of its elements).
  std::set<std::tuple<uint32_t, uint32_t, std::string_view>> taken;
  auto first = std::lower_bound(comments.begin(), comments.end(), body_start,
                                [](const template_parser::Comment* c, uint32_t pos) { return c->token.start_index < pos; });
  for (auto it = first; it != comments.end() && (*it)->token.start_index <= body_end; ++it) {
    const template_parser::Token& t = (*it)->token;
    if (t.end_index > body_end) continue;
    // Elements are in source order: only the last one starting at or before the comment can hold it.
    auto after = std::upper_bound(spans.begin(), spans.end(), t.start_index,
                                  [](uint32_t pos, const ByteRange& s) { return pos < s.start; });
    if (after != spans.begin() && std::prev(after)->end >= t.end_index) continue;
    if (!taken.emplace(t.start_index, t.end_index, t.content).second) continue;
    NUVRA_TRY_VOID(check_token(source, "template comment", t));
    Entry entry;
    entry.item.kind = BodyItemProjection::Kind::TemplateComment;
    entry.item.text = t.content;
    entry.start = t.start_index;
    entry.end = t.end_index;
    entries.push_back(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  uint32_t cursor = body_start;
  for (const Entry& e : entries) {
    if (e.start < cursor || e.end > body_end) {
      ProjectionError err;
      err.kind = ProjectionError::Kind::ItemsOverlap;
      err.start = e.start;
      return unexpected(std::move(err));
    }
    cursor = e.end;
  }

  bool inline_bearing = std::any_of(entries.begin(), entries.end(), [](const Entry& e) {
    return e.leading == 1 || (e.leading != 3 && e.trailing == 1);
  });

  // prev_code[i]: trailing code of the nearest counted entry before gap i;
  // next_code[i]: leading code of the nearest entry at or after gap i that has one.
  size_t count = entries.size();
  std::vector<uint8_t> prev_code(count + 1, 3), next_code(count + 1, 3);
  for (size_t i = 1; i <= count; ++i) {
    const Entry& e = entries[i - 1];
    prev_code[i] = e.leading != 3 && e.trailing != 3 ? e.trailing : prev_code[i - 1];
  }
  for (size_t i = count; i-- > 0;) next_code[i] = entries[i].leading != 3 ? entries[i].leading : next_code[i + 1];

  BodyProjection out;
  out.gaps.reserve(count + 1);
  for (size_t i = 0; i <= count; ++i) {
    uint32_t start = i == 0 ? body_start : entries[i - 1].end;
    uint32_t end = i == count ? body_end : entries[i].start;
    NUVRA_TRY_VOID(check_span(source, "body gap", start, end));
    std::string_view text = source.substr(start, end - start);
    if (!is_layout_blank(text)) {
      ProjectionError err;
      err.kind = ProjectionError::Kind::UnclaimedGap;
      err.start = start;
      err.end = end;
      return unexpected(std::move(err));
    }
    bool exact = gap_is_exact(walk.body_kind, prev_code[i], next_code[i]) || inline_bearing;
    out.gaps.push_back(exact ? GapProjection{GapProjection::Kind::Exact,
                                             walk.exact_lines ? std::string(text) : without_line_indentation(text)}
                             : GapProjection{GapProjection::Kind::Structural, {}});
  }
  out.items.reserve(count);
  for (Entry& e : entries) out.items.push_back(std::move(e.item));
  if (walk.free_closing_line) drop_closing_line(out);
  return out;
}


// Depth first, in document order, as the elements nest.
ProjectionResult<BodyProjection> project_body(std::string_view source, std::span<const template_parser::TemplateElement> elements,
                                              uint32_t body_start, uint32_t body_end, BodyKind body_kind,
                                              std::optional<std::string_view> parent,
                                              const TemplateCommentIndex& comments, bool exact_lines) {
  std::vector<BodyWalk> walks;
  NUVRA_TRY(BodyWalk top, begin_body(source, elements, body_start, body_end, body_kind, parent, exact_lines));
  walks.push_back(std::move(top));
  for (;;) {
    NUVRA_TRY(const template_parser::NodeWithBody* open, project_items(source, walks.back()));
    if (open) {
      std::string_view name = open->start_tag.name.content;
      NUVRA_TRY(BodyWalk walk, begin_body(source, open->body->elements, open->start_tag.token.end_index,
                                          open->end_tag.token.start_index, element_layout_class(name), name,
                                          walks.back().exact_lines));
      walks.push_back(std::move(walk));
      continue;
    }
    NUVRA_TRY(BodyProjection body, finish_body(source, walks.back(), comments));
    walks.pop_back();
    if (walks.empty()) return body;
    BodyWalk& outer = walks.back();
    BodyItemProjection item;
    item.kind = BodyItemProjection::Kind::Node;
    item.node = std::move(outer.open_node);
    item.node.body = std::move(body);
    add_entry(outer, outer.next - 1, std::move(item));
  }
}

}  // namespace

ProjectionResult<BodyProjection> project_document(std::string_view source,
                                                  std::span<const template_parser::TemplateElement> elements,
                                                  uint32_t body_start, uint32_t body_end, BodyKind body_kind,
                                                  std::optional<std::string_view> parent,
                                                  const ThinList<template_parser::Comment>& comments,
                                                  bool exact_lines) {
  return project_body(source, elements, body_start, body_end, body_kind, parent, index_template_comments(comments),
                      exact_lines);
}

ProjectionResult<StartTagProjection> project_start_tag(std::string_view source, const template_parser::HtmlStartTag& tag) {
  NUVRA_TRY_VOID(check_token(source, "start tag", tag.token));
  NUVRA_TRY_VOID(check_token(source, "start tag name", tag.name));
  StartTagProjection out;
  out.name = tag.name.content;
  out.is_self_closing = tag.is_self_closing;
  std::vector<std::pair<uint32_t, StartTagItem>> order;
  for (const template_parser::HtmlAttr& attr : tag.attrs) {
    NUVRA_TRY(AttrProjection projected, project_attribute(source, tag.name.content, attr));
    out.attrs.push_back(std::move(projected));
    order.push_back({attr.token.start_index, StartTagItem{StartTagItem::Kind::Attr, attr.key.content.str()}});
  }
  for (const template_parser::Comment& c : tag.comments) {
    NUVRA_TRY_VOID(check_token(source, "start tag comment", c.token));
    bool in_attribute = std::any_of(tag.attrs.begin(), tag.attrs.end(), [&](const template_parser::HtmlAttr& a) {
      return a.token.start_index <= c.token.start_index && c.token.end_index <= a.token.end_index;
    });
    if (!in_attribute) order.push_back({c.token.start_index, StartTagItem{StartTagItem::Kind::Comment, c.token.content.str()}});
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out.item_order.reserve(order.size());
  for (auto& [pos, item] : order) out.item_order.push_back(std::move(item));
  return out;
}

ProjectionResult<AttrProjection> project_attribute(std::string_view source, std::string_view tag_name,
                                                   const template_parser::HtmlAttr& attr) {
  NUVRA_TRY_VOID(check_token(source, "attribute", attr.token));
  NUVRA_TRY_VOID(check_token(source, "attribute key", attr.key));
  if (attr.value) NUVRA_TRY_VOID(check_token(source, "attribute value", *attr.value));
  if (attr.inner_value && !attr.quote_char) NUVRA_TRY_VOID(check_token(source, "attribute inner value", *attr.inner_value));

  AttrProjection out;
  out.key = attr.key.content;
  out.kind = attr.kind;
  out.quote_char = attr.quote_char;
  if (!attr.inner_value) return out;  // None
  const template_parser::TokenText& inner = attr.inner_value->content;
  AttributeValueReading reading = attribute_value_reading(tag_name, attr);
  if (reading == AttributeValueReading::LoopClause) {
    // A clause parses as the loop of a generator expression; the line feed ends a comment.
    NUVRA_TRY(out.value, project_python_parts(for_clause_wrapper(inner, "\n"), "n-for clause"));
  } else if (reading == AttributeValueReading::FillData) {
    const template_parser::FillDataPattern& p = *attr.fill_data_pattern;
    out.value.kind = ProjectionSyntax::Kind::FillData;
    if (p.whole) out.value.whole = p.whole->content;
    for (const template_parser::FillDataField& f : p.fields) out.value.fields.emplace_back(f.source.content, f.target.content);
    if (p.rest) out.value.rest = p.rest->content;
  } else if (reading == AttributeValueReading::Expression) {
    NUVRA_TRY(out.value, project_python_parts(runtime_reading(inner), "attribute expression"));
  } else if (reading == AttributeValueReading::Template) {
    FragmentParts parts = split_template_fragment(inner);
    NUVRA_TRY(DocumentProjection document, build_contract_projection(parts.inner, /*exact_lines=*/true));
    out.value.kind = ProjectionSyntax::Kind::Template;
    out.value.prefix = parts.prefix;
    out.value.document = std::make_unique<DocumentProjection>(std::move(document));
    out.value.suffix = parts.suffix;
  } else {
    out.value.kind = ProjectionSyntax::Kind::Exact;
    out.value.text = inner;
  }
  return out;
}

FragmentParts split_template_fragment(std::string_view value) {
  auto fragment = template_parser::find_fragment_delimiters(value);
  if (!fragment) return {{}, value, {}};
  return {value.substr(0, fragment->start), fragment->inner, value.substr(fragment->end)};
}

namespace {

bool is_significant(python_parser::TokenKind k) {
  using python_parser::TokenKind;
  return k != TokenKind::Comment && k != TokenKind::Newline && k != TokenKind::NonLogicalNewline &&
         k != TokenKind::Indent && k != TokenKind::Dedent && k != TokenKind::EndOfFile;
}

std::string describe_token(std::string_view text, const python_parser::Token* t) {
  if (t == nullptr) return "None";
  std::string body(python_parser::token_kind_name(t->kind));
  body += ':';
  body += text.substr(t->range.start, t->range.end - t->range.start);
  return "Some(" + template_parser::debug_text(body) + ")";
}

}  // namespace

std::string describe_python_comment(std::string_view text, const python_parser::TokenList& tokens, size_t comment_index) {
  const python_parser::Token& comment = tokens.tokens[comment_index];
  std::string_view body = text.substr(comment.range.start, comment.range.end - comment.range.start);
  if (body.starts_with('#')) body.remove_prefix(1);
  const python_parser::Token* before = nullptr;
  for (size_t i = comment_index; i-- > 0;) {
    if (is_significant(tokens.tokens[i].kind)) {
      before = &tokens.tokens[i];
      break;
    }
  }
  const python_parser::Token* after = nullptr;
  for (size_t i = comment_index + 1; i < tokens.tokens.size(); ++i) {
    if (is_significant(tokens.tokens[i].kind)) {
      after = &tokens.tokens[i];
      break;
    }
  }
  bool same_line = before != nullptr &&
                   text.substr(before->range.end, comment.range.start - before->range.end).find_first_of("\r\n") ==
                       std::string_view::npos;
  std::string out(unicode::trim_white_space(body));
  out += '|';
  out += describe_token(text, before);
  out += same_line ? "|true|" : "|false|";
  out += describe_token(text, after);
  return out;
}

ProjectionResult<ProjectionSyntax> project_python_parts(std::string_view text, std::string_view label) {
  auto parsed = python_parser::parse_python_expression(text);
  if (!parsed.ok()) {
    ProjectionError e;
    e.kind = ProjectionError::Kind::PythonFailed;
    e.label = label;
    e.message = python_parser::render_error(parsed.error());
    return unexpected(std::move(e));
  }
  ProjectionSyntax out;
  out.kind = ProjectionSyntax::Kind::Python;
  out.syntax = python_parser::comparison_form(python_parser::ref(parsed->expr()), text);
  const std::vector<python_parser::Token>& tokens = parsed->tokens.tokens;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == python_parser::TokenKind::Comment) out.comments.push_back(describe_python_comment(text, parsed->tokens, i));
  }
  return out;
}

ProjectionResult<DocumentProjection> build_contract_projection(std::string_view text, bool exact_lines) {
  auto parsed = template_parser::parse_template_core(text, template_parser::TemplateLanguage::Unspecified, nullptr);
  if (!parsed.ok()) {
    ProjectionError e;
    e.kind = ProjectionError::Kind::ParseFailed;
    e.message = parsed.error().display();
    return unexpected(std::move(e));
  }
  const template_parser::Template& t = parsed.value();
  DocumentProjection out;
  NUVRA_TRY(out.body, project_document(text, t.elements, 0, static_cast<uint32_t>(text.size()),
                                       BodyKind::TopLevelBody, std::nullopt, t.comments, exact_lines));
  std::set<std::tuple<uint32_t, uint32_t, CommentKind, std::string_view>> seen;
  for (const template_parser::Comment& c : t.comments) {
    NUVRA_TRY_VOID(check_token(text, "comment", c.token));
    NUVRA_TRY_VOID(check_token(text, "comment value", c.value));
    CommentKind kind = classify_comment(c.token.content);
    if (!seen.emplace(c.token.start_index, c.token.end_index, kind, c.token.content).second) continue;
    CommentProjection projected{kind, c.token.content.str()};
    if (kind == CommentKind::Python) {
      std::string_view body = c.token.content;
      if (body.starts_with('#')) body.remove_prefix(1);
      projected.content = unicode::trim_white_space(body);
    }
    out.comments.push_back(std::move(projected));
  }
  std::sort(out.comments.begin(), out.comments.end(), [](const CommentProjection& a, const CommentProjection& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.content < b.content;
  });
  return out;
}

}  // namespace nuvra::template_formatter
