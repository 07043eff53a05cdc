// The formatter's inventory of template comments: every comment the parser reported, once,
// keyed by its document span and kind, and the association each layout step records for
// it. An ordered map keeps every walk over the inventory deterministic.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "template_formatter/format_error.h"
#include "template_parser/ast.h"
#include "util/byte_range.h"

namespace nuvra::template_formatter {

// Decided from the comment's whole text: "{#" Template, "<!--" Html, anything else Python
// (the comments of embedded Python expressions, which the parser lists too).
enum class CommentKind : uint8_t { Template = 0, Html = 1, Python = 2 };
CommentKind classify_comment(std::string_view text);

// Where a comment sits relative to the layout's items.
enum class CommentPlacement : uint8_t {
  None = 0,
  LeadingItem = 3,       // before the next item of a body
  TrailingItem = 4,      // after the previous item, on its line
  DanglingInBody = 5,
  LeadingAttribute = 6,  // before the next attribute of a start tag
  TrailingAttribute = 7,
  DanglingInTag = 8,
  InEndTag = 9,
  InAttribute = 10,
};

struct CommentAssociation {
  CommentPlacement placement = CommentPlacement::None;
  ByteRange owner;
  std::optional<ByteRange> target;
  bool operator==(const CommentAssociation&) const = default;
};

struct PlanComment {
  std::string text;  // the whole comment, delimiters included
  CommentAssociation association;
  // Set from the start for Html and Python comments: only template comments must be placed.
  bool associated = false;
};

using CommentKey = std::tuple<uint32_t, uint32_t, CommentKind>;  // start, end, kind
using CommentMap = std::map<CommentKey, PlanComment>;

// The inventory of a parsed template's comment list, each (span, kind) once. Refuses a
// comment whose span does not hold its text: "comment span does not match its source
// content" (Invariant, the comment's span).
FormatResult<CommentMap> build_comment_map(std::string_view text, const ThinList<template_parser::Comment>& comments);

// Records where a comment (its spans relative to a template at `base` in the document)
// sits. Refuses a comment missing from the inventory: "formatter comment association did
// not match the parser inventory" (Verification, no range).
FormatResult<void> associate_comments(CommentMap& map, const template_parser::Comment& comment, uint32_t base,
                                      CommentPlacement placement, ByteRange owner, std::optional<ByteRange> target);

// Associates each comment of an end tag, in the tag's order, as InEndTag with the end tag
// as owner and its name as target (document ranges). The first failure is returned.
FormatResult<void> associate_end_tag_comments(CommentMap& map, const template_parser::HtmlEndTag& end_tag, uint32_t base);

}  // namespace nuvra::template_formatter
