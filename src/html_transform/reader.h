// Single-pass XML-style markup reader behind `transform_html`: cuts UTF-8 text into events
// (tags, text, comments, declarations, ...) that are slices of the source, keeping a stack of
// open element names for end-tag checks, and walks a tag's attributes strictly. No tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "util/byte_range.h"
#include "util/result.h"

namespace nuvra::html_transform {

enum class EventKind : uint8_t {
  Start,        // <content>
  Empty,        // <content/>
  End,          // </name>
  Text,
  CData,        // <![CDATA[content]]>
  Comment,      // <!--content-->
  Decl,         // <?xml content?>
  PI,           // <?content?>
  DocType,      // <!DOCTYPE content>
  GeneralRef,   // &content;
  Eof,
};

// Ranges are byte offsets into the reader's source.
struct Event {
  EventKind kind = EventKind::Eof;
  // Start/Empty: between '<' and '>' or '/>'. End: the name, trailing whitespace dropped.
  // DocType: the text after the keyword and the whitespace that follows it. Otherwise the
  // text between the delimiters, or the text itself.
  ByteRange content;
  ByteRange name;  // Start/Empty: the content up to the first space, tab, CR or LF
};

enum class ReaderErrorCode : uint8_t {
  UnknownMarkup,
  PiNotClosed,
  CommentNotClosed,
  DocTypeNotClosed,
  CDataNotClosed,
  TagNotClosed,
  DocTypeWithoutName,
  UnmatchedEndTag,   // `found` is the end-tag name
  MismatchedEndTag,  // `expected` is the open name, `found` the end-tag name
};

struct ReaderError {
  ReaderErrorCode code = ReaderErrorCode::UnknownMarkup;
  ByteRange range;  // the construct at fault
  ByteRange found;
  ByteRange expected;
};

// The fixed error text callers see, e.g. "syntax error: tag not closed: ...".
std::string reader_error_message(const ReaderError& error, std::string_view source);

struct ReaderOptions {
  bool check_end_names = false;
};

// Cursor state of one read. `source` must outlive the reader and its events.
struct MarkupReader {
  std::string_view source;
  ReaderOptions options;
  uint32_t pos = 0;
  std::vector<ByteRange> open_names;
  // Set by the start tag of a raw-text element: the next read takes its body as one text.
  std::string_view raw_text_name;
};

// Requires source.size() <= UINT32_MAX (internal failure otherwise). A leading UTF-8
// byte-order mark is skipped.
MarkupReader make_reader(std::string_view source, ReaderOptions options);

// The next event, or the error that ends the read. After Eof it keeps returning Eof.
// Read as rendered HTML is read: a '<' not followed by an ASCII letter, '/', '!' or '?' is
// text, and the body of a raw-text element (`script`, `style`, `textarea`, `title`) is text
// up to its end tag, which is then read like any end tag.
Result<Event, ReaderError> read_event(MarkupReader& reader);

// Strict attribute walk with duplicate checking. A walk may continue over a second text
// (the attributes a caller appended) by pointing `text` at it and resetting `pos`; names
// seen so far stay in `seen`, whose views must stay valid for the walk.
enum class AttributeError : uint8_t {
  None,
  MissingName,    // `="x"`
  ExpectedEquals, // a bare name; the walk resumes right after it
  UnquotedValue,  // `a=b` or `a=` at the end; resumes after the value
  UnclosedValue,  // no closing quote; the walk ends
  Duplicate,      // a name seen before in the walk, erroneous attributes included
};

struct AttributeWalk {
  std::string_view text;
  uint32_t pos = 0;
  std::vector<std::string_view> seen;  // small tags: linear search
  std::unordered_set<std::string_view> seen_many;  // past 16 names, so a long tag stays linear
  void restart(std::string_view next_text) {
    text = next_text;
    pos = 0;
  }
  void reset(std::string_view first_text) {
    restart(first_text);
    seen.clear();
    // Replaced, not cleared: clear() costs the bucket count, which one long tag can grow.
    if (!seen_many.empty()) seen_many = {};
  }
};

struct AttributeStep {
  bool at_end = false;
  AttributeError error = AttributeError::None;
  std::string_view name;   // views into walk.text
  std::string_view value;  // the raw bytes between the quotes
};

AttributeStep next_attribute(AttributeWalk& walk);

}  // namespace nuvra::html_transform
