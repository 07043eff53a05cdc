// The markup reader. Where it differs from a plain XML reader it follows rendered HTML:
// a '&' without a ';' before the next '&' or '<' is text, a '<' that begins no markup is
// text, raw-text bodies are text, a '/' that ends an unquoted value is no empty-element
// mark, comments may hold "--", and end-tag names lose trailing whitespace. Every search is
// forward from the cursor, so a read is linear in the text.
//
// Choices for constructs the format leaves open:
// - `<![CDATA[` is matched in exact case; `<![cdata[...` is an unknown `<!` construct.
// - A comment's `-->` is searched after `<!--`, so `<!-->` does not close itself.
// - A DOCTYPE's internal subset `[...]` may hold '>' (`<!ENTITY a "<b>">`): the declaration
//   ends at the first '>' outside it, and quoted strings inside it are skipped.
// - The strict attribute walk resumes right after a bare name, after an unquoted value, and
//   ends at an unclosed quote (see AttributeError). It reads names and quotes as the tag
//   end search does, so its quoted values are the ones an HTML parser reads.
#include "html_transform/reader.h"

#include <algorithm>
#include <array>

#include "html_transform/raw_text.h"
#include "html_transform/unit_search.h"
#include "html_transform/void_elements.h"
#include "util/ascii.h"
#include "util/internal_error.h"

namespace nuvra::html_transform {
namespace {

constexpr bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const uint8_t* bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

uint32_t find_byte(std::string_view s, uint32_t from, char c) {
  return static_cast<uint32_t>(find_unit(bytes(s), from, s.size(), c));
}

uint32_t find_text(std::string_view s, uint32_t from, std::string_view pat) {
  size_t at = from >= s.size() ? std::string_view::npos : s.find(pat, from);
  return at == std::string_view::npos ? static_cast<uint32_t>(s.size()) : static_cast<uint32_t>(at);
}

bool starts_with_folded(std::string_view s, uint32_t at, std::string_view upper) {
  if (s.size() - at < upper.size()) return false;
  for (size_t i = 0; i < upper.size(); ++i) {
    char c = s[at + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    if (c != upper[i]) return false;
  }
  return true;
}

// next_tag_state for every state and unit.
constexpr auto TAG_STATES = [] {
  std::array<std::array<TagState, 256>, 6> table{};
  for (size_t state = 0; state < table.size(); ++state)
    for (size_t unit = 0; unit < 256; ++unit)
      table[state][unit] = next_tag_state(static_cast<TagState>(state), static_cast<char>(unit));
  return table;
}();

// The state after s[from, to), which holds no '>' and no quote that opens a value. One
// lookup per unit with no branch on the state: the stretches between quotes are short
// (` class=`), and a loop that skipped the units keeping the state lost more time to its
// mispredicted exits than it saved.
TagState step_tag_state(std::string_view s, uint32_t from, uint32_t to, TagState state) {
  for (; from < to; ++from) state = TAG_STATES[static_cast<size_t>(state)][static_cast<uint8_t>(s[from])];
  return state;
}

Unexpected<ReaderError> fail(ReaderErrorCode code, uint32_t start, uint32_t end) {
  ReaderError e;
  e.code = code;
  e.range = {start, end};
  return unexpected(e);
}

Event make_event(EventKind kind, uint32_t start, uint32_t end) {
  Event e;
  e.kind = kind;
  e.content = {start, end};
  return e;
}

// Text from the cursor (scanning from `from`) up to the next '<', cut before a complete
// `&name;` reference. Each search stops at the next '&' or '<', so no byte is looked at
// twice however many references the text holds. A '<' that begins no markup is taken up by
// the next read, as text again: the text events are written back as they are, so where
// they split does not show.
Result<Event, ReaderError> read_text(MarkupReader& r, uint32_t from) {
  const uint8_t* s = bytes(r.source);
  const size_t n = r.source.size();
  uint32_t at = static_cast<uint32_t>(find_first_of(s, from, n, std::array<char, 2>{'<', '&'}));
  while (at < n && s[at] == '&') {
    const uint32_t p = static_cast<uint32_t>(find_first_of(s, at + 1, n, std::array<char, 3>{';', '&', '<'}));
    if (p < n && s[p] == ';') {
      if (at > r.pos) {
        Event text = make_event(EventKind::Text, r.pos, at);
        r.pos = at;
        return text;
      }
      r.pos = p + 1;
      return make_event(EventKind::GeneralRef, at + 1, p);
    }
    at = p;  // the next '&', the '<' or the end: no reference yet
  }
  Event text = make_event(EventKind::Text, r.pos, at);
  r.pos = at;
  return text;
}

Result<Event, ReaderError> read_doctype(MarkupReader& r, uint32_t start) {
  std::string_view s = r.source;
  const uint32_t n = static_cast<uint32_t>(s.size());
  uint32_t p = start + 9;  // `<!DOCTYPE`
  while (p < n && is_xml_space(s[p])) ++p;
  const uint32_t text_start = p;
  while (p < n && s[p] != '>') {
    if (s[p] == '[') {  // internal subset
      ++p;
      while (p < n && s[p] != ']') {
        if (s[p] == '"' || s[p] == '\'') {
          p = find_byte(s, p + 1, s[p]);
          if (p == n) break;
        }
        ++p;
      }
      if (p == n) break;
    }
    ++p;
  }
  if (p >= n) return fail(ReaderErrorCode::DocTypeNotClosed, start, n);
  if (p == text_start) return fail(ReaderErrorCode::DocTypeWithoutName, start, p + 1);
  r.pos = p + 1;
  return make_event(EventKind::DocType, text_start, p);
}

Result<Event, ReaderError> read_bang(MarkupReader& r, uint32_t start) {
  std::string_view s = r.source;
  const uint32_t n = static_cast<uint32_t>(s.size());
  if (s.substr(start).starts_with("<!--")) {
    uint32_t close = find_text(s, start + 4, "-->");
    if (close == n) return fail(ReaderErrorCode::CommentNotClosed, start, n);
    r.pos = close + 3;
    return make_event(EventKind::Comment, start + 4, close);
  }
  if (s.substr(start).starts_with("<![CDATA[")) {
    uint32_t close = find_text(s, start + 9, "]]>");
    if (close == n) return fail(ReaderErrorCode::CDataNotClosed, start, n);
    r.pos = close + 3;
    return make_event(EventKind::CData, start + 9, close);
  }
  if (starts_with_folded(s, start + 2, "DOCTYPE")) return read_doctype(r, start);
  return fail(ReaderErrorCode::UnknownMarkup, start, start + 2);
}

Result<Event, ReaderError> read_question(MarkupReader& r, uint32_t start) {
  std::string_view s = r.source;
  uint32_t close = find_text(s, start + 2, "?>");
  if (close == s.size()) return fail(ReaderErrorCode::PiNotClosed, start, close);
  r.pos = close + 2;
  std::string_view content = s.substr(start + 2, close - start - 2);
  bool is_decl = content.starts_with("xml") && (content.size() == 3 || is_xml_space(content[3]));
  return make_event(is_decl ? EventKind::Decl : EventKind::PI, start + 2, close);
}

Result<Event, ReaderError> read_end_tag(MarkupReader& r, uint32_t start) {
  std::string_view s = r.source;
  uint32_t gt = find_byte(s, start + 2, '>');
  if (gt == s.size()) return fail(ReaderErrorCode::TagNotClosed, start, gt);
  uint32_t name_end = gt;
  while (name_end > start + 2 && is_xml_space(s[name_end - 1])) --name_end;
  ByteRange name{start + 2, name_end};
  if (r.open_names.empty()) {
    ReaderError e;
    e.code = ReaderErrorCode::UnmatchedEndTag;
    e.range = {start, gt + 1};
    e.found = name;
    return unexpected(e);
  }
  ByteRange open = r.open_names.back();
  if (r.options.check_end_names &&
      s.substr(open.start, open.size()) != s.substr(name.start, name.size())) {
    ReaderError e;
    e.code = ReaderErrorCode::MismatchedEndTag;
    e.range = {start, gt + 1};
    e.found = name;
    e.expected = open;
    return unexpected(e);
  }
  r.open_names.pop_back();
  r.pos = gt + 1;
  Event e = make_event(EventKind::End, name.start, name.end);
  e.name = name;
  return e;
}

// A tag runs to the first '>' outside a quoted value. A quote opens one only where an HTML
// parser is before a value (see TagState); elsewhere it is part of a name or an unquoted
// value (`<img alt=Don't>` ends at its '>'). The search jumps from quote to quote; the
// parser's state is carried over the units between them, from the tag's start or from the
// last quoted value, so each unit is stepped over at most once.
Result<Event, ReaderError> read_start_tag(MarkupReader& r, uint32_t start) {
  std::string_view s = r.source;
  const uint32_t n = static_cast<uint32_t>(s.size());
  uint32_t p = start + 1;
  uint32_t stepped = p;  // `state` holds before this unit
  TagState state = TagState::TagName;
  while (true) {
    p = static_cast<uint32_t>(find_first_of(bytes(s), p, n, std::array<char, 3>{'>', '"', '\''}));
    if (p == n || s[p] == '>') break;
    state = step_tag_state(s, stepped, p, state);
    if (state == TagState::BeforeValue) {
      p = find_byte(s, p + 1, s[p]);  // past the quoted value
      if (p == n) break;
      state = TagState::BeforeName;
    } else {
      state = next_tag_state(state, s[p]);
    }
    stepped = ++p;
  }
  if (p >= n) return fail(ReaderErrorCode::TagNotClosed, start, n);
  r.pos = p + 1;
  // `<img src=a.png/>` is a start tag whose value is "a.png/", as an HTML parser and
  // mark_html read it: a non-void one opens an element, so `<a href=/x/>y</a>` is whole.
  const bool ends_in_slash = p > start + 1 && s[p - 1] == '/';
  const bool is_empty = ends_in_slash && !ends_in_unquoted_value(s.substr(start + 1, p - start - 1));
  Event e = make_event(is_empty ? EventKind::Empty : EventKind::Start, start + 1, is_empty ? p - 1 : p);
  uint32_t name_end = e.content.start;
  while (name_end < e.content.end && !is_xml_space(s[name_end])) ++name_end;
  e.name = {e.content.start, name_end};
  if (!is_empty) {
    // A void one holds nothing and, closed with `/>` as an empty-element tag is, stays out
    // of the end-tag checks like one: `<p><img src=a.png/></p>` passes them.
    if (ends_in_slash && is_void_element(s.substr(e.name.start, e.name.size()))) return e;
    r.open_names.push_back(e.name);
    // The element name as an HTML parser ends it, also at '/' or a form feed, so that
    // `<script/x>` starts a raw-text body as it does for mark_html. That name is no longer
    // than this one, so most tags are ruled out before it is looked for.
    if (may_name_raw_text_element(s[start + 1], name_end - e.name.start)) {
      uint32_t html_name_end = e.name.start;
      while (html_name_end < name_end && s[html_name_end] != '/' && s[html_name_end] != '\f') ++html_name_end;
      r.raw_text_name = raw_text_element(s.data() + e.name.start, html_name_end - e.name.start);
    }
  }
  return e;
}

}  // namespace

MarkupReader make_reader(std::string_view source, ReaderOptions options) {
  ensure(source.size() <= UINT32_MAX, "markup reader: text longer than 4 GiB");
  MarkupReader r;
  r.source = source;
  r.options = options;
  if (source.starts_with("\xEF\xBB\xBF")) r.pos = 3;
  return r;
}

Result<Event, ReaderError> read_event(MarkupReader& r) {
  std::string_view s = r.source;
  if (!r.raw_text_name.empty()) {
    // The body runs to the end tag mark_html ends it at; that tag is read next, as any end tag.
    // A plaintext body runs to the end: its element stays open, and no end tag is checked.
    const uint32_t end = static_cast<uint32_t>(find_raw_text_end(bytes(s), r.pos, s.size(), r.raw_text_name));
    r.raw_text_name = {};
    if (end > r.pos) {
      Event text = make_event(EventKind::Text, r.pos, end);
      r.pos = end;
      return text;
    }
  }
  if (r.pos >= s.size()) return make_event(EventKind::Eof, r.pos, r.pos);
  uint32_t text_from = r.pos;
  if (s[r.pos] == '<') {
    const uint32_t start = r.pos;
    // A letter (a start tag), '/', '!' or '?' must follow for markup. Any other '<', a lone
    // one at the end included, is text, as browsers read it.
    const char next = start + 1 < s.size() ? s[start + 1] : '\0';
    switch (next) {
      case '!':
        return read_bang(r, start);
      case '?':
        return read_question(r, start);
      case '/':
        return read_end_tag(r, start);
      default:
        if (ascii::is_letter(next)) return read_start_tag(r, start);
        text_from = start + 1;  // `a < b`, `<3`, a lone '<'
    }
  }
  // One call site, so the text read stays inlined here: most events are text.
  return read_text(r, text_from);
}

std::string reader_error_message(const ReaderError& error, std::string_view source) {
  auto text = [&](ByteRange r) { return std::string(source.substr(r.start, r.size())); };
  switch (error.code) {
    case ReaderErrorCode::UnknownMarkup:
      return "syntax error: unknown or missed symbol in markup";
    case ReaderErrorCode::PiNotClosed:
      return "syntax error: processing instruction or xml declaration not closed: `?>` not found before end of input";
    case ReaderErrorCode::CommentNotClosed:
      return "syntax error: comment not closed: `-->` not found before end of input";
    case ReaderErrorCode::DocTypeNotClosed:
      return "syntax error: DOCTYPE not closed: `>` not found before end of input";
    case ReaderErrorCode::CDataNotClosed:
      return "syntax error: CDATA not closed: `]]>` not found before end of input";
    case ReaderErrorCode::TagNotClosed:
      return "syntax error: tag not closed: `>` not found before end of input";
    case ReaderErrorCode::DocTypeWithoutName:
      return "ill-formed document: `<!DOCTYPE>` declaration does not contain a name of a document type";
    case ReaderErrorCode::UnmatchedEndTag:
      return "ill-formed document: close tag `</" + text(error.found) + ">` does not match any open tag";
    case ReaderErrorCode::MismatchedEndTag:
      return "ill-formed document: expected `</" + text(error.expected) + ">`, but `</" + text(error.found) +
             ">` was found";
  }
  internal_failure("unknown reader error code");
}

AttributeStep next_attribute(AttributeWalk& w) {
  std::string_view s = w.text;
  const uint32_t n = static_cast<uint32_t>(s.size());
  auto is_space = [&](uint32_t at) { return is_html_space(static_cast<unsigned char>(s[at])); };
  uint32_t p = w.pos;
  AttributeStep step;
  while (p < n && (is_space(p) || s[p] == '/')) ++p;  // a stray '/' reads as a space
  if (p >= n) {
    w.pos = n;
    step.at_end = true;
    return step;
  }
  // The first unit begins the name whatever it is, so a quote or an `=` there opens no
  // value: `="x"` is a bare name, as the reader and an HTML parser take it.
  const uint32_t name_start = p++;
  while (p < n && !is_space(p) && s[p] != '/' && s[p] != '=') ++p;
  const uint32_t name_end = p;
  step.name = s.substr(name_start, name_end - name_start);
  while (p < n && is_space(p)) ++p;
  if (p >= n || s[p] != '=') {
    step.error = AttributeError::ExpectedEquals;
    p = name_end;
  } else {
    ++p;  // '='
    while (p < n && is_space(p)) ++p;
    if (p < n && (s[p] == '"' || s[p] == '\'')) {
      uint32_t close = find_byte(s, p + 1, s[p]);
      if (close == n) {
        step.error = AttributeError::UnclosedValue;
        p = n;
      } else {
        step.value = s.substr(p + 1, close - p - 1);
        p = close + 1;
      }
    } else {
      step.error = AttributeError::UnquotedValue;
      while (p < n && !is_space(p)) ++p;
    }
  }
  w.pos = p;
  bool is_new;
  if (w.seen_many.empty() && w.seen.size() < 16) {
    is_new = std::find(w.seen.begin(), w.seen.end(), step.name) == w.seen.end();
    if (is_new) w.seen.push_back(step.name);
  } else {
    if (w.seen_many.empty()) w.seen_many.insert(w.seen.begin(), w.seen.end());
    is_new = w.seen_many.insert(step.name).second;
  }
  if (step.error == AttributeError::None && !is_new) step.error = AttributeError::Duplicate;
  return step;
}

}  // namespace nuvra::html_transform
