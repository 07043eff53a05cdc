// Directive recognition, the on/off state machine and end-tag protection.
#include "template_formatter/suppression.h"

#include <algorithm>

#include "util/unicode.h"

namespace nuvra::template_formatter {

// The match is exact after trimming, so case and spacing count: "  fmt: skip\n" gives Skip, while
// "fmt:off" or "FMT: off" give None.
Directive comment_directive(std::string_view value) {
  std::string_view v = unicode::trim_white_space(value);
  if (v == "fmt: off") return Directive::Off;
  if (v == "fmt: on") return Directive::On;
  if (v == "fmt: skip") return Directive::Skip;
  return Directive::None;
}

FormatResult<bool> apply_suppression_comment(const template_parser::Comment& comment, uint32_t base, bool enabled) {
  // Token offsets are relative to the template, so `base` is added to report the comment at its
  // document position.
  ByteRange range{base + comment.token.start_index, base + comment.token.end_index};
  switch (comment_directive(comment.value.content)) {
    case Directive::Off:
      // A repeated "off" or "on" is refused, not ignored; "fmt: skip" and ordinary comments return
      // the state unchanged.
      if (!enabled) {
        return format_error(FormatErrorKind::Suppression,
                            "nested 'fmt: off' directives are not allowed in an inherited disabled scope", range);
      }
      return false;
    case Directive::On:
      if (enabled) {
        return format_error(FormatErrorKind::Suppression,
                            "'fmt: on' has no matching or inherited 'fmt: off' in this formatter scope", range);
      }
      return true;
    default: return enabled;
  }
}

FormatResult<void> protect_end_tag(const template_parser::HtmlEndTag& end_tag, uint32_t base, bool enabled,
                                   std::vector<ProtectedRange>& protected_ranges) {
  std::vector<const template_parser::Comment*> comments;
  comments.reserve(end_tag.comments.size());
  for (const template_parser::Comment& c : end_tag.comments) comments.push_back(&c);
  // Sorting pointers by start offset walks the comments in source order without copying them.
  std::stable_sort(comments.begin(), comments.end(), [](const template_parser::Comment* a, const template_parser::Comment* b) {
    return a->token.start_index < b->token.start_index;
  });
  uint32_t cursor = base + end_tag.name.end_index;
  for (const template_parser::Comment* c : comments) {
    uint32_t start = base + c->token.start_index, end = base + c->token.end_index;
    // The gap before a comment uses the state before it, so bytes just before an "on" are still
    // protected.
    if (!enabled) protected_ranges.push_back({cursor, start, 0});
    switch (comment_directive(c->value.content)) {
      case Directive::Off:
      case Directive::On: {
        // The new state replaces `enabled` for the rest of the tag; an error returns at once.
        NUVRA_TRY(enabled, apply_suppression_comment(*c, base, enabled));
        break;
      }
      case Directive::Skip:
        return format_error(FormatErrorKind::Suppression, "'fmt: skip' inside an end tag has no formatting target",
                            ByteRange{start, end});
      case Directive::None:
        if (!enabled) protected_ranges.push_back({start, end, 0});
        break;
    }
    cursor = end;
  }
  // The end_index check keeps the subtraction from wrapping; with base 100 and end_index 20, close
  // is 119.
  if (!enabled && end_tag.token.end_index > 0) {
    uint32_t close = base + end_tag.token.end_index - 1;  // the final ">"
    if (cursor <= close) protected_ranges.push_back({cursor, close, 0});
  }
  return {};
}

}  // namespace nuvra::template_formatter
