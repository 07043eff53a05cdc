// Source edits over the template text and the checks that keep them honest: recording and
// validating replacement edits against protected ranges, the texts of a start tag's items,
// and the span checks that every byte range taken from the syntax tree holds its text.
// All offsets are UTF-8 byte offsets into the document being formatted.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "template_formatter/format_error.h"
#include "template_parser/ast.h"
#include "template_parser/errors.h"
#include "util/byte_range.h"

namespace nuvra::template_formatter {

// One replacement of the source: start == end inserts, an empty text deletes.
struct SourceEdit {
  std::string text;
  uint32_t start = 0;
  uint32_t end = 0;
  bool operator==(const SourceEdit&) const = default;
};

// Bytes that must come out unchanged. `flag` 1 (a "fmt: skip" range) allows insertions at
// the range's end; any other value forbids them.
struct ProtectedRange {
  uint32_t start = 0;
  uint32_t end = 0;
  uint8_t flag = 0;
  bool operator==(const ProtectedRange&) const = default;
};

// Whether an edit over [start, end) touches the range: a non-empty edit overlaps it; an
// insertion at p lies in [range.start, range.end), or at range.end when flag is not 1.
bool edit_touches_range(uint32_t start, uint32_t end, const ProtectedRange& range);
bool edit_touches_any(uint32_t start, uint32_t end, std::span<const ProtectedRange> ranges);

// The ranges an edit over [start, end) can touch, out of ranges sorted by start whose ends
// never decrease either (merged ranges are): a short run found by binary search.
std::span<const ProtectedRange> ranges_near(uint32_t start, uint32_t end, std::span<const ProtectedRange> sorted);

// Appends an edit (a copy of `text`) unless it replaces bytes by the same bytes or touches
// a protected range; both are dropped silently. Refuses a reversed span or one off the
// source's character boundaries (Invariant).
FormatResult<void> push_source_edit(std::string_view source, std::span<const ProtectedRange> protected_ranges,
                                    std::vector<SourceEdit>& edits, uint32_t start, uint32_t end,
                                    std::string_view text);

// The order edits are applied in: by start, then end; equal edits keep their order.
void sort_source_edits(std::vector<SourceEdit>& edits);

// Checks a sorted edit list: spans on boundaries (Invariant), no edit starting before the
// previous one ends (Verification), none touching a protected range (Verification).
FormatResult<void> validate_source_edits(std::string_view source, std::span<const SourceEdit> edits,
                                         std::span<const ProtectedRange> protected_ranges);

// Splices sorted, validated edits into `source` in one left-to-right copy. Refuses an edit
// that starts before the previous one ends or off a character boundary ("formatter edit
// does not fall on UTF-8 source boundaries", the edit's span), and a final cursor off a
// boundary ("formatter edit cursor does not fall on a UTF-8 source boundary"); Invariant.
FormatResult<std::string> apply_source_edits(std::string_view source, std::span<const SourceEdit> edits);

// One attribute or comment of a start tag (a piece of its layout), in position order.
struct TagPiece {
  enum class Kind : uint8_t { Verbatim = 0, Attribute = 1, Comment = 2 };
  Kind kind = Kind::Verbatim;
  ByteRange range;  // Verbatim and Comment: the item; Attribute: its value, quotes included
  ByteRange whole;  // Attribute: the whole attribute
  ByteRange key;    // Attribute: its key
  // The span the item occupies in the tag: the whole attribute, or `range`.
  ByteRange span() const { return kind == Kind::Attribute ? whole : range; }
};

// One text per item, in order: verbatim items and comments as written; an attribute as key,
// "=" and value, so white space around "=" goes, unless that gap touches a protected range.
FormatResult<std::vector<std::string>> start_tag_item_texts(std::string_view source,
                                                            std::span<const ProtectedRange> protected_ranges,
                                                            std::span<const TagPiece> items);

// Checks that a token taken from a (possibly nested) template holds its text: ordered, on
// character boundaries of `template_text`, the same bytes there, and the same bytes again
// at base + start .. base + end of `document`. Refuses with "{kind_name} span does not
// match its source content" (Invariant, the document range).
FormatResult<void> check_span_matches_token(std::string_view document, std::string_view template_text,
                                            const template_parser::Token& token, uint32_t base, std::string_view kind_name);

// Checks that a start tag's name, items (in source order) and closing delimiter lie inside
// the tag, in order, separated only by layout white space. All ranges refer to `source`.
FormatResult<void> check_start_tag_items(std::string_view source, ByteRange tag, ByteRange name, ByteRange delimiter,
                                         std::span<const TagPiece> items);

// The Syntax refusal of a template that does not parse: the diagnostic's message, its range
// when it has both ends, and the diagnostic itself.
FormatError syntax_error_from_parse_error(const template_parser::TemplateParseError& error);

}  // namespace nuvra::template_formatter
