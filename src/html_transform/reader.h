// Single-pass XML-style markup reader behind `transform_html`: cuts UTF-8 text into events
// (tags, text, comments, declarations, ...) that are slices of the source, keeping a stack of
// open element names for end-tag checks, and walks a tag's attributes strictly. No tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "html_transform/unit_search.h"
#include "util/byte_range.h"
#include "util/result.h"

namespace nuvra::html_transform {

enum class EventKind : uint8_t {
  Start,        // <content>, also <content/> whose '/' ends an unquoted value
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
// text; a `/>` right after an unquoted value ends a start tag whose value keeps the '/'
// (`<a href=/x/>` opens an `a`, `<img src=a.png/>` is not counted open; see
// ends_in_unquoted_value); and the body of a raw-text element (see raw_text.h: `script`,
// `xmp`, `iframe`, ...) is text up to its end tag, which is then read like any end tag, or
// for `plaintext` to the end of the text.
Result<Event, ReaderError> read_event(MarkupReader& reader);

// Where an HTML parser stands inside a start tag, outside quoted values. Its states after
// a stray '/' and after a closing quote read every unit but '>' as BeforeName does, so they
// are BeforeName here. A quote opens a quoted value in BeforeValue only: after an
// attribute's `=`, white space between. In a name (`<a b"c>`, `<a ="x">`, where the `=`
// begins the name) or an unquoted value (`alt=Don't`) it is an ordinary unit.
enum class TagState : uint8_t { TagName, BeforeName, Name, AfterName, BeforeValue, UnquotedValue };

// The state after unit `c`, which is no '>' (that ends the tag in every state) and, in
// BeforeValue, no quote (that opens a quoted value, after which the state is BeforeName).
constexpr TagState next_tag_state(TagState state, char c) {
  const bool space = is_html_space(static_cast<unsigned char>(c));
  switch (state) {
    case TagState::TagName:
      return space || c == '/' ? TagState::BeforeName : TagState::TagName;
    case TagState::BeforeName:
      return space || c == '/' ? TagState::BeforeName : TagState::Name;  // '=' too begins a name
    case TagState::Name:
    case TagState::AfterName:
      if (space) return TagState::AfterName;
      if (c == '/') return TagState::BeforeName;
      if (c == '=') return TagState::BeforeValue;
      return TagState::Name;  // in AfterName, the first unit of the next name
    case TagState::BeforeValue:
      return space ? TagState::BeforeValue : TagState::UnquotedValue;
    case TagState::UnquotedValue:
      return space ? TagState::BeforeName : TagState::UnquotedValue;  // '/', '=' and quotes belong to it
  }
  return state;
}

// Where an HTML parser, reading `s` as the inside of a start tag, stands at its end: inside
// an unquoted attribute value, right after an `=` whose value has not begun (`a=`, `a= `),
// or elsewhere. A '>' outside quotes would have ended the tag.
enum class TagEnd : uint8_t { Other, UnquotedValue, BeforeValue };

constexpr TagEnd tag_end(std::string_view s) {
  TagState state = TagState::TagName;
  for (size_t p = 0; p < s.size(); ++p) {
    if (s[p] == '>') return TagEnd::Other;
    if (state == TagState::BeforeValue && (s[p] == '"' || s[p] == '\'')) {
      p = s.find(s[p], p + 1);
      if (p == std::string_view::npos) return TagEnd::Other;
      state = TagState::BeforeName;
      continue;
    }
    state = next_tag_state(state, s[p]);
  }
  if (state == TagState::UnquotedValue) return TagEnd::UnquotedValue;
  return state == TagState::BeforeValue ? TagEnd::BeforeValue : TagEnd::Other;
}

// Whether `content` ends inside an unquoted value. Then a '/' right after belongs to that
// value: the reader takes `<img src=a.png/>` as a start tag whose source is "a.png/", and
// the writer keeps a '/' it adds apart from such a value with a space.
constexpr bool ends_in_unquoted_value(std::string_view content) {
  const size_t n = content.size();
  if (n == 0 || is_html_space(static_cast<unsigned char>(content[n - 1])) || content.find('=') == std::string_view::npos)
    return false;
  return tag_end(content) == TagEnd::UnquotedValue;
}

// Whether `content` ends right after an `=` with no value, which a parser reads as the
// empty value where the tag ends there (`<p a=>`). Whatever is written after it would be
// the value instead (`<p a= b="">` has a = 'b=""'), so the writer gives it `""` first.
constexpr bool ends_in_empty_value(std::string_view content) {
  size_t end = content.size();
  while (end > 0 && is_html_space(static_cast<unsigned char>(content[end - 1]))) --end;
  return end > 0 && content[end - 1] == '=' && tag_end(content) == TagEnd::BeforeValue;
}

// Strict attribute walk with duplicate checking. Names, white space and quotes are read as
// an HTML parser reads them (see TagState), so a quoted value is one the parser reads; a
// bare name or an unquoted value is an error. A walk may continue over a second text
// (the attributes a caller appended) by pointing `text` at it and resetting `pos`; names
// seen so far stay in `seen`, whose views must stay valid for the walk.
enum class AttributeError : uint8_t {
  None,
  ExpectedEquals, // a bare name (`a`, `="x"`); the walk resumes right after it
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
