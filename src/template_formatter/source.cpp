// Recording, ordering and validating source edits; start-tag item texts; the syntax
// refusal. Protected ranges are tested with the one touching rule used everywhere.
#include "template_formatter/source.h"

#include <algorithm>

#include "template_formatter/layout.h"
#include "util/utf8.h"

namespace nuvra::template_formatter {

namespace {

// Shared message for every span refused because it is reversed or does not start and end on UTF-8
// character boundaries.
constexpr const char* kSpanNotOnBoundaries = "formatter source span is not on UTF-8 boundaries";

// The start <= end test comes first, so a reversed span is refused before either offset is checked
// against the text.
bool span_on_boundaries(std::string_view source, uint32_t start, uint32_t end) {
  return start <= end && utf8::is_boundary(source, start) && utf8::is_boundary(source, end);
}

}  // namespace

// Examples with range [5,8): a non-empty edit [3,5) does not touch it, because edits that only
// meet a range's edge are allowed. An insertion at 5 touches it. An insertion at 8 touches it only
// when flag is not 1.
bool edit_touches_range(uint32_t start, uint32_t end, const ProtectedRange& range) {
  if (start != end) return start < range.end && range.start < end;
  // An insertion at range.start always touches. At range.end it touches unless the range is a
  // "fmt: skip" range (flag 1).
  return range.start <= start && (start < range.end || (start == range.end && range.flag != 1));
}

// An empty range list touches nothing, so every edit passes.
bool edit_touches_any(uint32_t start, uint32_t end, std::span<const ProtectedRange> ranges) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](const ProtectedRange& r) { return edit_touches_range(start, end, r); });
}

// Both searches rely on the sort order: the first needs ends that never decrease, and the second
// needs starts sorted. Example: ranges [0,2), [4,6), [9,12) and edit [5,9) give [4,6) and [9,12).
// The result can hold ranges the edit does not actually touch, because edit_touches_any makes the
// final decision.
std::span<const ProtectedRange> ranges_near(uint32_t start, uint32_t end, std::span<const ProtectedRange> sorted) {
  // A touched range ends at or after `start` and starts at or before `end`.
  auto first = std::partition_point(sorted.begin(), sorted.end(),
                                    [&](const ProtectedRange& r) { return r.end < start; });
  // A range ending exactly at `start` is kept, because an insertion there may touch it when its
  // flag is not 1.
  auto last = std::partition_point(first, sorted.end(), [&](const ProtectedRange& r) { return r.start <= end; });
  return {first, last};
}

// Edits that would be refused later are filtered here instead. So a list built only through this
// call normally passes the protected-range test in validate_source_edits.
FormatResult<void> push_source_edit(std::string_view source, std::span<const ProtectedRange> protected_ranges,
                                    std::vector<SourceEdit>& edits, uint32_t start, uint32_t end,
                                    std::string_view text) {
  if (!span_on_boundaries(source, start, end)) {
    return format_error(FormatErrorKind::Invariant, kSpanNotOnBoundaries, ByteRange{start, end});
  }
  // An edit that changes nothing is dropped, so an unchanged document yields no edits at all.
  if (source.substr(start, end - start) == text) return {};
  if (edit_touches_any(start, end, protected_ranges)) return {};
  edits.push_back(SourceEdit{std::string(text), start, end});
  return {};
}

// A stable sort keeps several insertions at the same offset in the order they were pushed. That
// order is the order their texts appear in the output.
void sort_source_edits(std::vector<SourceEdit>& edits) {
  std::stable_sort(edits.begin(), edits.end(), [](const SourceEdit& a, const SourceEdit& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
}

FormatResult<void> validate_source_edits(std::string_view source, std::span<const SourceEdit> edits,
                                         std::span<const ProtectedRange> protected_ranges) {
  // Sorted ranges with non-decreasing ends are searched instead of scanned.
  bool sorted = true;
  // The check stops at the first pair out of order, and the code then falls back to scanning every
  // range. Zero or one range counts as sorted.
  for (size_t i = 1; i < protected_ranges.size() && sorted; ++i) {
    sorted = protected_ranges[i - 1].start <= protected_ranges[i].start &&
             protected_ranges[i - 1].end <= protected_ranges[i].end;
  }
  // `cursor` is the end of the previous edit. An edit may start exactly there, so adjacent edits
  // and repeated insertions at one offset are accepted.
  uint32_t cursor = 0;
  for (const SourceEdit& edit : edits) {
    if (!span_on_boundaries(source, edit.start, edit.end)) {
      return format_error(FormatErrorKind::Invariant, kSpanNotOnBoundaries, ByteRange{edit.start, edit.end});
    }
    // An unsorted list also fails here, because a later edit can start before an earlier one's
    // end.
    if (edit.start < cursor) {
      return format_error(FormatErrorKind::Verification, "formatter produced overlapping source edits");
    }
    std::span<const ProtectedRange> near =
        sorted ? ranges_near(edit.start, edit.end, protected_ranges) : protected_ranges;
    if (edit_touches_any(edit.start, edit.end, near)) {
      return format_error(FormatErrorKind::Verification, "formatter edit intersects a protected suppression range");
    }
    cursor = edit.end;
  }
  return {};
}

// Example: source "abcdef" with edits [1,3)→"X" and [3,3)→"Y". The output is "a" + "X", then "" +
// "Y", then the tail "def", giving "aXYdef".
FormatResult<std::string> apply_source_edits(std::string_view source, std::span<const SourceEdit> edits) {
  std::string out;
  out.reserve(source.size());
  uint32_t cursor = 0;
  for (const SourceEdit& edit : edits) {
    // These checks run again at apply time, so a list that skipped validate_source_edits still
    // cannot splice out of order or split a character.
    if (edit.start < cursor || !utf8::is_boundary(source, cursor) || !utf8::is_boundary(source, edit.start)) {
      return format_error(FormatErrorKind::Invariant, "formatter edit does not fall on UTF-8 source boundaries",
                          ByteRange{edit.start, edit.end});
    }
    out.append(source.substr(cursor, edit.start - cursor));
    out += edit.text;
    cursor = edit.end;
  }
  // After the loop, cursor is the last edit's end, or 0 when there are no edits. The tail from
  // cursor onward is copied unchanged.
  if (!utf8::is_boundary(source, cursor)) {
    return format_error(FormatErrorKind::Invariant, "formatter edit cursor does not fall on a UTF-8 source boundary",
                        ByteRange{cursor, cursor});
  }
  out.append(source.substr(cursor));
  return out;
}

FormatResult<std::vector<std::string>> start_tag_item_texts(std::string_view source,
                                                            std::span<const ProtectedRange> protected_ranges,
                                                            std::span<const TagPiece> items) {
  std::vector<std::string> texts;
  texts.reserve(items.size());
  auto slice = [&](ByteRange r) { return source.substr(r.start, r.end - r.start); };
  for (const TagPiece& item : items) {
    if (item.kind != TagPiece::Kind::Attribute) {
      if (!span_on_boundaries(source, item.range.start, item.range.end)) {
        return format_error(FormatErrorKind::Invariant, kSpanNotOnBoundaries, item.range);
      }
      texts.emplace_back(slice(item.range));
      continue;
    }
    // All three attribute ranges are checked before any of them is sliced.
    for (ByteRange r : {item.key, item.range, item.whole}) {
      if (!span_on_boundaries(source, r.start, r.end)) {
        return format_error(FormatErrorKind::Invariant, kSpanNotOnBoundaries, r);
      }
    }
    // The key must end before its value starts. The gap between them holds the "=" and any white
    // space around it.
    if (item.key.end > item.range.start) {
      return format_error(FormatErrorKind::Invariant, kSpanNotOnBoundaries, ByteRange{item.key.end, item.range.start});
    }
    // Protected bytes between key and value keep the attribute exactly as written.
    if (edit_touches_any(item.key.end, item.range.start, protected_ranges)) {
      texts.emplace_back(slice(item.whole));
      continue;
    }
    // Example: `class = "a b"` with key [10,15), value [18,23) and whole [10,23) becomes `class="a
    // b"`.
    std::string text(slice(item.key));
    text += '=';
    text += slice(item.range);
    texts.push_back(std::move(text));
  }
  return texts;
}

namespace {

// The text must match in length as well as in bytes, so a token whose span is longer than its
// content is refused.
bool holds_text(std::string_view text, uint32_t start, uint32_t end, std::string_view content) {
  return start <= end && utf8::is_boundary(text, start) && utf8::is_boundary(text, end) &&
         end - start == content.size() && text.substr(start, content.size()) == content;
}

}  // namespace

FormatResult<void> check_span_matches_token(std::string_view document, std::string_view template_text,
                                            const template_parser::Token& token, uint32_t base, std::string_view kind_name) {
  // Offsets are added in 64 bits so that base + index cannot wrap before the comparison with
  // UINT32_MAX.
  uint64_t doc_start = uint64_t{base} + token.start_index, doc_end = uint64_t{base} + token.end_index;
  // Example: base 100 and a token [4,9) with content "hello" require "hello" at 4..9 of
  // template_text and at 104..109 of the document.
  bool ok = holds_text(template_text, token.start_index, token.end_index, token.content) && doc_end <= UINT32_MAX &&
            holds_text(document, static_cast<uint32_t>(doc_start), static_cast<uint32_t>(doc_end), token.content);
  if (ok) return {};
  return format_error(FormatErrorKind::Invariant, std::string(kind_name) + " span does not match its source content",
                      ByteRange{static_cast<uint32_t>(doc_start), static_cast<uint32_t>(doc_end)});
}

FormatResult<void> check_start_tag_items(std::string_view source, ByteRange tag, ByteRange name, ByteRange delimiter,
                                         std::span<const TagPiece> items) {
  bool inside = name.start >= tag.start && name.end <= tag.end && name.end <= delimiter.start &&
                delimiter.start >= tag.start && delimiter.end <= tag.end && delimiter.start <= delimiter.end &&
                name.start <= name.end && tag.end <= source.size();
  if (!inside) return format_error(FormatErrorKind::Invariant, "start tag child span lies outside its tag", tag);
  // Items are walked from the end of the tag name. Each item must start at or after the previous
  // item's end, and end no later than the delimiter.
  uint32_t cursor = name.end;
  for (const TagPiece& item : items) {
    ByteRange span = item.span();
    if (span.end > delimiter.start || span.start < cursor || span.start > span.end) {
      return format_error(FormatErrorKind::Invariant, "start tag items overlap or are out of order", span);
    }
    if (!is_layout_blank(source.substr(cursor, span.start - cursor))) {
      return format_error(FormatErrorKind::Invariant, "start tag item gap contains non-whitespace source",
                          ByteRange{cursor, span.start});
    }
    cursor = span.end;
  }
  // The gap after the last item, which is the whole gap from the name when there are no items,
  // must be blank up to the delimiter.
  if (!is_layout_blank(source.substr(cursor, delimiter.start - cursor))) {
    return format_error(FormatErrorKind::Invariant, "start tag delimiter gap contains non-whitespace source",
                        ByteRange{cursor, delimiter.start});
  }
  return {};
}

FormatError syntax_error_from_parse_error(const template_parser::TemplateParseError& error) {
  template_parser::ParseDiagnostic diagnostic = template_parser::parse_error_to_diagnostic(error);
  FormatError out;
  out.kind = FormatErrorKind::Syntax;
  out.message = diagnostic.message;
  // When either end of the diagnostic's range is missing, the refusal keeps the range it was
  // default-constructed with.
  if (diagnostic.start_index && diagnostic.end_index) out.range = ByteRange{*diagnostic.start_index, *diagnostic.end_index};
  out.diagnostic = std::move(diagnostic);
  return out;
}

}  // namespace nuvra::template_formatter
