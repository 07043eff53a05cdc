// The contract projection: a structural summary of a parsed template that keeps what
// formatting must leave alone (tag names, attribute keys and exact values, text runs,
// comments, exact white space, item order) and drops what it may change (positions,
// structural white space, the layout of Python). The verifier builds the projection of
// the source and of the output and refuses the output unless the two are equal.
//
// Records own their contents; no offsets are kept. Equality compares every field.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python_parser/python_parser.h"
#include "template_formatter/comments.h"
#include "template_formatter/layout.h"
#include "template_parser/ast.h"
#include "util/result.h"

namespace nuvra::template_formatter {

struct CommentProjection {
  CommentKind kind = CommentKind::Template;
  std::string content;  // template and HTML comments whole; Python comments without "#", trimmed
  bool operator==(const CommentProjection&) const = default;
};

struct GapProjection {
  enum class Kind : uint8_t { Exact = 0, Structural = 1 };
  Kind kind = Kind::Exact;
  std::string text;  // Exact: the gap's bytes
  bool operator==(const GapProjection&) const = default;
};

struct StartTagItem {
  enum class Kind : uint8_t { Attr = 0, Comment = 1 };
  Kind kind = Kind::Attr;
  std::string text;  // the attribute's key, or the comment's whole text
  bool operator==(const StartTagItem&) const = default;
};

struct EndTagProjection {
  std::string name;
  std::string source;                 // "</" to ">", inner white space included
  std::vector<std::string> comments;  // by start offset
  bool operator==(const EndTagProjection&) const = default;
};

struct AttrProjection;
struct BodyItemProjection;

struct StartTagProjection {
  std::string name;
  std::vector<AttrProjection> attrs;
  std::vector<StartTagItem> item_order;
  bool is_self_closing = false;
  bool operator==(const StartTagProjection&) const;
};

struct BodyProjection {
  std::vector<BodyItemProjection> items;
  std::vector<GapProjection> gaps;  // items.size() + 1 entries
  bool operator==(const BodyProjection&) const;
};

struct NodeProjection {
  StartTagProjection start_tag;
  std::optional<EndTagProjection> end_tag;
  std::optional<BodyProjection> body;  // absent exactly when end_tag is
  bool operator==(const NodeProjection&) const = default;
};

struct BodyItemProjection {
  enum class Kind : uint8_t { Node = 0, Expr = 1, Text = 2, TemplateComment = 3 };
  Kind kind = Kind::Text;
  NodeProjection node;  // Node
  std::string text;     // Expr: the compact rendering of its Python value; Text, TemplateComment: source
  bool operator==(const BodyItemProjection&) const = default;
};

struct DocumentProjection {
  BodyProjection body;
  std::vector<CommentProjection> comments;  // sorted by kind, then content
  bool operator==(const DocumentProjection&) const = default;
};

// How an attribute value, an n-for clause or an expression is compared.
struct ProjectionSyntax {
  enum class Kind : uint8_t { None = 0, Exact = 1, Template = 2, Python = 3, FillData = 4 };
  Kind kind = Kind::None;
  std::string text;                              // Exact
  std::string prefix;                            // Template: leading white space and "<>"
  std::unique_ptr<DocumentProjection> document;  // Template: the fragment's projection
  std::string suffix;                            // Template: "</>" and trailing white space
  std::string syntax;                            // Python: the comparison form
  std::vector<std::string> comments;             // Python: comment signatures
  std::optional<std::string> whole;              // FillData
  std::vector<std::pair<std::string, std::string>> fields;
  std::optional<std::string> rest;

  ProjectionSyntax() = default;
  ProjectionSyntax(const ProjectionSyntax& other);
  ProjectionSyntax& operator=(const ProjectionSyntax& other);
  ProjectionSyntax(ProjectionSyntax&&) noexcept = default;
  ProjectionSyntax& operator=(ProjectionSyntax&&) noexcept = default;
  bool operator==(const ProjectionSyntax& other) const;
};

struct AttrProjection {
  std::string key;
  template_parser::HtmlAttrKind kind = template_parser::HtmlAttrKind::Static;
  std::optional<char32_t> quote_char;
  ProjectionSyntax value;
  bool operator==(const AttrProjection&) const = default;
};

// One-line rendering ("StartTagProjection { name: \"p\", attrs: [], ... }").
std::string compact_rendering(const DocumentProjection& v);
std::string compact_rendering(const BodyProjection& v);
std::string compact_rendering(const BodyItemProjection& v);
std::string compact_rendering(const StartTagProjection& v);
std::string compact_rendering(const ProjectionSyntax& v);

// Many-line rendering, four spaces per nesting level, a comma after every field and element.
std::string expanded_rendering(const DocumentProjection& v);
std::string expanded_rendering(const BodyItemProjection& v);
std::string expanded_rendering(const StartTagProjection& v);

// ---------------------------------------------------------------------------------------
// Building a projection.

// The failure of any step; `display()` is the text the verifier shows.
struct ProjectionError {
  enum class Kind : uint8_t {
    ParseFailed = 0,   // message
    InvalidSpan,       // label, start, end, source_length
    SpanMismatch,      // label, start, end
    ItemsOverlap,      // start (the offset)
    UnclaimedGap,      // start, end
    ProjectionChanged, // before, after
    PythonFailed,      // message, label
  };
  Kind kind = Kind::ParseFailed;
  std::string message;
  std::string label;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t source_length = 0;
  std::string before;
  std::string after;
  bool operator==(const ProjectionError&) const = default;
  std::string display() const;
};

template <class T>
using ProjectionResult = Result<T, ProjectionError>;

// Parses a template text (Python expressions, no caller tag rules) and projects it: its
// top-level body and its comment list. A parse failure is ParseFailed. Exact gaps and text
// runs are taken without the spaces and tabs next to their line endings, which formatting
// re-indents, unless `exact_lines` (a template in an attribute value, projected whole).
ProjectionResult<DocumentProjection> build_contract_projection(std::string_view text, bool exact_lines = false);

// Projects one body [body_start, body_end) of `source`: its elements and the template
// comments standing directly in it, with the gaps between them. `comments` is the whole
// template's comment list; `parent` the enclosing tag's name (absent at the top level).
ProjectionResult<BodyProjection> project_document(std::string_view source,
                                                  std::span<const template_parser::TemplateElement> elements,
                                                  uint32_t body_start, uint32_t body_end, BodyKind body_kind,
                                                  std::optional<std::string_view> parent,
                                                  const ThinList<template_parser::Comment>& comments,
                                                  bool exact_lines = false);

ProjectionResult<StartTagProjection> project_start_tag(std::string_view source, const template_parser::HtmlStartTag& tag);

ProjectionResult<AttrProjection> project_attribute(std::string_view source, std::string_view tag_name,
                                                   const template_parser::HtmlAttr& attr);

// A Python expression text as a Python value (comparison form and comment signatures), or
// PythonFailed carrying `label` and the parser's error text.
ProjectionResult<ProjectionSyntax> project_python_parts(std::string_view text, std::string_view label);

// "text|before|same_line|after" of one comment token of a parsed Python text.
std::string describe_python_comment(std::string_view text, const python_parser::TokenList& tokens, size_t comment_index);

// A template-valued attribute's value as prefix ("<>" with the white space before it),
// inner text and suffix ("</>" with the white space after it), the delimiters found as the
// parser finds them; views into `value`.
struct FragmentParts {
  std::string_view prefix;
  std::string_view inner;
  std::string_view suffix;
};
FragmentParts split_template_fragment(std::string_view value);

}  // namespace nuvra::template_formatter
