// The template formatting engine: repeated passes of planned byte-range edits over the
// source until nothing changes, then self-verification of the result. It never prints
// from the syntax tree; only white space between items, start-tag layout and the text of
// embedded Python change, and the Python is rewritten only by the expression formatter
// the caller hands in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "template_formatter/comments.h"
#include "template_formatter/format_error.h"
#include "template_formatter/layout.h"
#include "template_formatter/projection.h"
#include "template_formatter/source.h"
#include "template_parser/ast.h"

namespace nuvra::template_formatter {

// Formatted Python as the engine writes it back: the text, with LF line breaks, and the
// lines of it that begin inside a string literal (offsets into `text` of their first
// bytes, ascending). Those lines belong to the string's value, so they are never indented.
struct FormattedPython {
  std::string text;
  std::vector<uint32_t> literal_lines;
};

// The Python side of template formatting, as a table of operations over an opaque
// context. Every text is the Python source as the template holds it; results use LF line
// breaks whatever `newline` is (the engine puts the template's newline back). A refusal
// is for Python that cannot be read at all; Python that is read but cannot be formatted
// comes back absent and stays as written.
struct ExpressionFormatter {
  void* context = nullptr;
  // True when the text reads as a Python expression (as the runtime reads it) and holds a
  // formatter suppression comment; such an expression is left as written.
  bool (*has_suppression_comment)(void* context, std::string_view expression) = nullptr;
  // The expression laid out within `width` columns, absent when it stays as written, or
  // a refusal (Verification).
  FormatResult<std::optional<FormattedPython>> (*format_expression)(void* context, std::string_view expression,
                                                                    uint32_t width, std::string_view newline) = nullptr;
  // A loop clause ("x in items"): the new clause, absent when it stays as written (it
  // carries a suppression comment, or cannot be formatted), or a refusal.
  FormatResult<std::optional<FormattedPython>> (*format_for_clause)(void* context, std::string_view clause,
                                                                    uint32_t width, std::string_view newline) = nullptr;
};

// Treats every expression and clause as already canonical: the text comes back with line
// breaks as LF, its common indentation removed and white space trimmed at both ends.
// For running the engine where the Python formatter is not wanted (tests, fuzzing).
ExpressionFormatter identity_expression_formatter();

// A line break over [start, end): the document newline followed by `indent` spaces.
struct LineBreak {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t indent = 0;
  bool operator==(const LineBreak&) const = default;
};

// One start tag to lay out: on one line when it fits within the line width from where it
// stands, else one piece per line two columns deeper than the line it starts on.
struct StartTagLayout {
  std::optional<ByteRange> end_tag;  // the end tag of an element whose body is empty
  std::vector<TagPiece> pieces;
  ByteRange tag;
  ByteRange name;
  ByteRange delimiter;  // ">" or "/>", ending at the tag end
  uint32_t column = 0;      // the indent of the tag's line: wrapped pieces go two deeper
  uint32_t fit_column = 0;  // where the tag will start: its one-line form is measured from here
  // Decided by the plan, which knows the tag's new attribute values; absent: decided by
  // the pass from the text as it is.
  std::optional<bool> wrapped;
};

// A script or style body that an outside formatter may rewrite later.
struct EmbeddedBody {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t indent = 0;  // the element's indent column
  ScriptLanguage language = ScriptLanguage::Unsupported;
  ScriptElementKind kind = ScriptElementKind::Script;
  bool contains_expression = false;
  // Inside an svg or math element: the browser reads the body as foreign content, which
  // decodes character references and knows markup, so its bytes are not plain script or CSS.
  bool foreign_content = false;
  bool operator==(const EmbeddedBody&) const = default;
};

// Everything one pass will change or must keep in one parsed text. Positions are byte
// offsets into that text.
struct EditPlan {
  CommentMap comments;
  std::vector<StartTagLayout> start_tags;      // by tag start
  std::vector<LineBreak> line_breaks;          // by start
  std::vector<SourceEdit> replacements;        // by start
  std::vector<ProtectedRange> protected_ranges;  // sorted and merged
  std::vector<EmbeddedBody> embedded_bodies;   // document order
  std::vector<std::string> verbatim_bodies;    // document order
};

// Longest start tag line, in characters.
inline constexpr uint32_t kLineWidth = 100;

// Plans one parsed text: layout of every body, start tag layouts, expression edits,
// protected ranges, and the association of every template comment.
FormatResult<EditPlan> build_edit_plan(std::string_view text, const template_parser::Template& parsed,
                                       const ExpressionFormatter& formatter);

// The enclosing element of a body: its tag name and its indent column.
struct ParentBody {
  std::string_view name;
  uint32_t indent = 0;
};

// The line a position lies on: where it starts, and how many characters of white space
// open it.
struct LinePlace {
  uint32_t start = 0;
  uint32_t indent = 0;
};

// Columns, line suffix widths and line indents of one text in logarithmic time per query:
// the number of characters before every byte, the starts of the lines and their indents.
class TextMeasure {
 public:
  explicit TextMeasure(std::string_view text);
  // As layout_column and expression_suffix_width, with the same refusals.
  FormatResult<uint32_t> column(uint32_t position) const;
  FormatResult<uint32_t> suffix_width(uint32_t position) const;
  LinePlace line_of(uint32_t position) const;
  // The index of the line a position lies on, counting from 0.
  uint32_t line_index(uint32_t position) const;
  uint32_t line_count() const { return static_cast<uint32_t>(line_starts_.size()); }
  // Characters in [from, to); both on character boundaries, from <= to.
  uint32_t chars(uint32_t from, uint32_t to) const { return chars_before_[to] - chars_before_[from]; }

 private:
  std::string_view text_;
  std::vector<uint32_t> chars_before_;  // text size + 1 entries
  std::vector<uint32_t> line_starts_;
  std::vector<uint32_t> line_indents_;  // one per line start
};

struct LayoutColumns;

// The text a body's spans refer to and how it may be changed.
struct LayoutContext {
  std::optional<uint32_t> given_indent;  // a template nested in an attribute
  std::string_view full_text;
  std::string_view text;  // full_text, or a nested template's text inside it
  const ThinList<template_parser::Comment>* comments = nullptr;  // of the template the body belongs to
  // The template comments of `comments` sorted by start (sorted_template_comments); made
  // by plan_layout_edits for its own call when absent.
  const std::vector<const template_parser::Comment*>* template_comments = nullptr;
  const TextMeasure* measure = nullptr;  // of `full_text`; columns are scanned when absent
  std::string_view newline;              // of `full_text`; detected when empty
  uint32_t base = 0;      // offset of `text` inside `full_text`
  bool line_breaks = true;
  // Off inside a verbatim body, which stays byte for byte: its Python and its lines.
  bool python = true;
  // Inside an element or attribute that a "fmt: skip" protects whole: nothing is formatted.
  bool frozen = false;
  // Inside an svg or math element (EmbeddedBody::foreign_content).
  bool foreign = false;
  // Inside an xmp or plaintext element, whose markup a browser reads as text: its script
  // and style elements give no EmbeddedBody.
  bool raw_text = false;
  // The planned indents of rewritten lines, and the expressions and start tags whose edits
  // wait until every body is walked and their columns are known. Made by
  // plan_layout_edits for the document's own text; absent in attribute templates, whose
  // Python is sized from the columns as written.
  LayoutColumns* columns = nullptr;
  const ExpressionFormatter* formatter = nullptr;
};

// The "{#" comments of a comment list, by start offset.
std::vector<const template_parser::Comment*> sorted_template_comments(const ThinList<template_parser::Comment>& comments);

// Plans one body [body_start, body_end) of `context.text` and, recursively, everything in
// it. `enabled` is the formatting state the body inherits; the result is the state after
// its own directives. Planning the document's own text (a measure, no columns and no given
// indent) leaves the plan's protected ranges merged and its line breaks sorted by start.
FormatResult<bool> plan_layout_edits(const LayoutContext& context, std::span<const template_parser::TemplateElement> items,
                                     uint32_t body_start, uint32_t body_end, std::optional<ParentBody> parent,
                                     bool enabled, EditPlan& plan);

// The edits of one start tag layout over `text` with the pass's newline, through
// push_source_edit.
FormatResult<void> push_start_tag_edits(std::string_view text, const StartTagLayout& layout,
                                        std::string_view newline, std::span<const ProtectedRange> protected_ranges,
                                        std::vector<SourceEdit>& edits);

// The formatted text and the plan of the source text (its first pass).
struct PassesResult {
  std::string text;
  EditPlan first_plan;
  size_t passes = 0;  // passes that changed the text
};
FormatResult<PassesResult> run_format_passes(std::string_view source, const ExpressionFormatter& formatter);

// Formats template text and proves the result: reproducible, same structure, comments,
// protected bytes and verbatim bodies, and a fixed point of a further run.
FormatResult<std::string> format_template_source(std::string_view source, const ExpressionFormatter& formatter);

// format_template_source, with the two plans its verification makes: that of the source
// (its first pass) and that of the formatted text.
struct VerifiedFormat {
  std::string text;
  EditPlan source_plan;
  EditPlan output_plan;
};
FormatResult<VerifiedFormat> format_and_verify(std::string_view source, const ExpressionFormatter& formatter);

// Template and markup comments of a plan as (kind, text), sorted.
std::vector<std::pair<CommentKind, std::string>> comment_inventory(const EditPlan& plan);

// The text of each range. Refuses a reversed range or one off character boundaries:
// "protected formatter range is not valid UTF-8 source" (Invariant).
FormatResult<std::vector<std::string>> protected_texts(std::span<const ProtectedRange> ranges, std::string_view text);

// Sorts protected ranges by (start, end) and merges overlapping or touching ones; a range
// ending where the kept one ends keeps the skip flag only when both have it.
std::vector<ProtectedRange> merge_protected_ranges(std::vector<ProtectedRange> ranges);

}  // namespace nuvra::template_formatter
