// Building the comment inventory and recording comment associations.
#include "template_formatter/comments.h"

#include "util/utf8.h"

namespace nuvra::template_formatter {

CommentKind classify_comment(std::string_view text) {
  if (text.starts_with("{#")) return CommentKind::Template;
  if (text.starts_with("<!--")) return CommentKind::Html;
  return CommentKind::Python;
}

FormatResult<CommentMap> build_comment_map(std::string_view text, const ThinList<template_parser::Comment>& comments) {
  CommentMap map;
  for (const template_parser::Comment& c : comments) {
    const template_parser::Token& t = c.token;
    // The start <= end test comes first so the subtraction cannot wrap. For example, a token
    // spanning 10..16 with content "{# a #}" (7 bytes) fails because 16 - 10 = 6.
    bool holds = t.start_index <= t.end_index && utf8::is_boundary(text, t.start_index) &&
                 utf8::is_boundary(text, t.end_index) && t.end_index - t.start_index == t.content.size() &&
                 text.substr(t.start_index, t.content.size()) == t.content;
    if (!holds) {
      return format_error(FormatErrorKind::Invariant, "comment span does not match its source content",
                          ByteRange{t.start_index, t.end_index});
    }
    CommentKind kind = classify_comment(t.content);
    // try_emplace keeps the first entry for a repeated (start, end, kind) key, so a duplicate is
    // neither stored again nor allowed to overwrite the text.
    auto [it, inserted] = map.try_emplace(CommentKey{t.start_index, t.end_index, kind});
    if (inserted) {
      it->second.text = t.content;
      // Html and Python comments count as associated from the start, so only Template entries can
      // remain unplaced.
      it->second.associated = kind != CommentKind::Template;
    }
  }
  return map;
}

FormatResult<void> associate_comments(CommentMap& map, const template_parser::Comment& comment, uint32_t base,
                                      CommentPlacement placement, ByteRange owner, std::optional<ByteRange> target) {
  const template_parser::Token& t = comment.token;
  // The template-relative span is shifted by base, and the kind is reclassified from the content,
  // so the key matches the one build_comment_map stored.
  auto it = map.find(CommentKey{base + t.start_index, base + t.end_index, classify_comment(t.content)});
  if (it == map.end()) {
    return format_error(FormatErrorKind::Verification,
                        "formatter comment association did not match the parser inventory");
  }
  // Associating the same comment again overwrites the earlier association.
  it->second.association = CommentAssociation{placement, owner, target};
  it->second.associated = true;
  return {};
}

FormatResult<void> associate_end_tag_comments(CommentMap& map, const template_parser::HtmlEndTag& end_tag, uint32_t base) {
  ByteRange owner{base + end_tag.token.start_index, base + end_tag.token.end_index};
  ByteRange name{base + end_tag.name.start_index, base + end_tag.name.end_index};
  for (const template_parser::Comment& c : end_tag.comments) {
    // The map is changed in place, so comments before a failing one stay associated.
    NUVRA_TRY_VOID(associate_comments(map, c, base, CommentPlacement::InEndTag, owner, name));
  }
  return {};
}

}  // namespace nuvra::template_formatter
