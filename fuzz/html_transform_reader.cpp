// Fuzzes the markup reader through transform_html: errors point inside the input; with
// attributes added the output, less the added pieces, is the output without them (up to
// the `/>` forms a void tag may take); every tag ends where an HTML parser ends it, keeps
// the attributes the parser reads in it, values included, and carries the added ones; the
// tracked attribute is recorded where the parser reads it first with a quoted value; and
// every raw-text body the parser reads is one text to the reader, copied byte for byte.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "html_transform/transform.h"
#include "util/internal_error.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Replaces `piece` by the shorter `with` until none is left; a piece the replacement forms
// starts less than piece.size() back, so each search resumes there.
std::string strip(std::string s, std::string_view piece, std::string_view with = {}) {
  for (size_t at = 0; (at = s.find(piece, at)) != std::string::npos; at = at < piece.size() ? 0 : at - piece.size())
    s.replace(at, piece.size(), with);
  return s;
}

// The attributes an HTML parser reads in `tag` (from its '<' to its '>'), state by state
// as its tokenizer does, values raw; nothing where the parser ends the tag elsewhere than
// at its last byte. `quoted`, if given, gets the indexes of the quoted values.
std::optional<Attributes> parsed_attributes(std::string_view tag, std::vector<size_t>* quoted = nullptr) {
  enum State { Name, BeforeName, AttrName, AfterName, BeforeValue, Quoted, Unquoted, AfterQuoted, SelfClosing };
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  Attributes attrs;
  State state = Name;
  char quote = 0;
  for (size_t i = 1; i < tag.size(); ++i) {
    const char c = tag[i];
    if (c == '>' && state != Quoted)
      return i + 1 == tag.size() ? std::optional(attrs) : std::nullopt;
    switch (state) {
      case Name:
        if (is_space(c)) state = BeforeName;
        else if (c == '/') state = SelfClosing;
        break;
      case BeforeName:
        if (is_space(c)) break;
        if (c == '/') {
          state = SelfClosing;
          break;
        }
        attrs.emplace_back(std::string(1, c), "");  // '=' too starts a name here
        state = AttrName;
        break;
      case AttrName:
        if (is_space(c)) {
          state = AfterName;
        } else if (c == '/') {
          state = SelfClosing;
        } else if (c == '=') {
          state = BeforeValue;
        } else {
          attrs.back().first += c;
        }
        break;
      case AfterName:
        if (is_space(c)) break;
        if (c == '/') state = SelfClosing;
        else if (c == '=') state = BeforeValue;
        else {
          attrs.emplace_back(std::string(1, c), "");
          state = AttrName;
        }
        break;
      case BeforeValue:
        if (is_space(c)) break;
        if (c == '"' || c == '\'') {
          quote = c;
          state = Quoted;
          if (quoted) quoted->push_back(attrs.size() - 1);
        } else {
          attrs.back().second += c;
          state = Unquoted;
        }
        break;
      case Quoted:
        if (c == quote) state = AfterQuoted;
        else attrs.back().second += c;
        break;
      case Unquoted:
        if (is_space(c)) state = BeforeName;
        else attrs.back().second += c;  // '/', '=' and quotes too
        break;
      case AfterQuoted:
      case SelfClosing:
        if (state == AfterQuoted && is_space(c)) state = BeforeName;
        else if (c == '/') state = SelfClosing;
        else {
          state = BeforeName;
          --i;  // read again
        }
        break;
    }
  }
  return std::nullopt;  // the text ends inside the tag
}

// The text of every start and empty-element tag the markup reader reads, '<' to '>'. The
// reader starts with as many elements open as the text is long, so an end tag whose start
// tag the writer made self-closed (`<br></p>`) does not end the read.
std::vector<std::string_view> tags_of(std::string_view html) {
  using namespace nuvra::html_transform;
  MarkupReader reader = make_reader(html, ReaderOptions{});
  reader.open_names.assign(html.size() + 1, nuvra::ByteRange{0, 0});
  std::vector<std::string_view> tags;
  while (true) {
    auto read = read_event(reader);
    nuvra::ensure(read.ok(), "a transformed text reads again");
    const Event& e = read.value();
    if (e.kind == EventKind::Eof) return tags;
    const uint32_t close = e.kind == EventKind::Empty ? 2 : 1;
    if (e.kind == EventKind::Start || e.kind == EventKind::Empty)
      tags.push_back(html.substr(e.content.start - 1, e.content.size() + 1 + close));
  }
}

// The body an HTML parser reads after `tag`, a start tag that it reads whole in `text` (a
// view into it), when the tag opens a raw-text element: up to `</` + the name in any case
// + white space, '/' or '>', or to the end of the text (always for plaintext).
std::optional<std::string_view> raw_body(std::string_view text, std::string_view tag) {
  static constexpr std::string_view RAW[] = {"script", "style", "textarea", "title", "xmp",
                                             "iframe", "noembed", "noframes", "plaintext"};
  constexpr std::string_view SPACE = " \t\n\f\r";
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  const std::optional<Attributes> attrs = parsed_attributes(tag);
  if (!attrs) return std::nullopt;
  std::string name;
  for (size_t i = 1; i < tag.size() && SPACE.find(tag[i]) == tag.npos && tag[i] != '/' && tag[i] != '>'; ++i)
    name += lower(tag[i]);
  if (std::find(std::begin(RAW), std::end(RAW), name) == std::end(RAW)) return std::nullopt;
  // Self-closing (no body) when its `/>` holds no value's last '/': then ` >` in its place
  // leaves every attribute as it was.
  if (tag.ends_with("/>") && parsed_attributes(std::string(tag.substr(0, tag.size() - 2)) + " >") == attrs)
    return std::nullopt;
  const size_t from = static_cast<size_t>(tag.data() - text.data()) + tag.size();
  size_t end = name == "plaintext" ? text.size() : from;
  for (; end < text.size(); ++end) {
    const size_t after = end + 2 + name.size();
    if (after >= text.size() || text[end] != '<' || text[end + 1] != '/') continue;
    bool same = true;
    for (size_t k = 0; k < name.size(); ++k) same = same && lower(text[end + 2 + k]) == name[k];
    const char c = text[after];
    if (same && (SPACE.find(c) != text.npos || c == '/' || c == '>')) break;
  }
  return text.substr(from, end - from);
}

// Whether the reader, started at `tag` in `html`, reads `body` (what follows the tag) as one
// text and then an end tag right after it, or the end of the text.
bool reads_as_one_text(std::string_view html, std::string_view tag, std::string_view body) {
  using namespace nuvra::html_transform;
  MarkupReader reader = make_reader(html, ReaderOptions{});
  reader.open_names.assign(1, nuvra::ByteRange{0, 0});
  reader.pos = static_cast<uint32_t>(tag.data() - html.data());
  const uint32_t start = static_cast<uint32_t>(body.data() - html.data()), end = start + static_cast<uint32_t>(body.size());
  auto event = read_event(reader);  // the tag
  if (!body.empty()) {
    event = read_event(reader);
    if (!event.ok() || event.value().kind != EventKind::Text || event.value().content.start != start ||
        event.value().content.end != end)
      return false;
  }
  event = read_event(reader);
  if (!event.ok()) return false;
  return end == html.size() ? event.value().kind == EventKind::Eof
                            : event.value().kind == EventKind::End && event.value().content.start == end + 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  using namespace nuvra::html_transform;
  std::string_view html(reinterpret_cast<const char*>(data + 1), size - 1);
  TransformSettings plain, added;
  plain.check_end_names = added.check_end_names = data[0] & 1;
  added.root_attributes = {"\x01r"};
  added.all_attributes = {"\x01w"};
  added.tracked_attribute = "data-id";
  auto a = transform_html(html, plain);
  auto b = transform_html(html, added);
  nuvra::ensure(a.ok() == b.ok(), "attributes never change whether the text reads");
  if (!a.ok()) {
    nuvra::ensure(a.error().range.end <= html.size(), "error range inside the input");
    nuvra::ensure(!reader_error_message(a.error(), html).empty(), "error text");
    return 0;
  }
  if (html.find('\x01') != std::string_view::npos) return 0;
  // `<img src=a.png>` gives `<img src=a.png />` or `<img src=a.png r=""/>`, and
  // `<img src=a.png/>` gives itself or `<img src=a.png/ r="" />`: spaces and slashes before
  // a `/>` are not compared. `<p a=>` gives itself or `<p a="" r="">`: nor is a `""` before '>'.
  auto void_forms = [](std::string s) {
    s = strip(s, "\"\">", ">");
    for (std::string last; last != s;) {
      last = s;
      s = strip(strip(s, " />", "/>"), "//>", "/>");
    }
    return s;
  };
  nuvra::ensure(void_forms(strip(strip(b.value().html, " \x01r=\"\""), " \x01w=\"\"")) == void_forms(a.value().html),
                "only attributes added");
  std::vector<std::string_view> before = tags_of(html), after = tags_of(b.value().html);
  nuvra::ensure(before.size() == after.size(), "the same tags");
  const std::vector<CapturedElement>& captured = b.value().captured;
  size_t next_captured = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    std::vector<size_t> quoted;
    std::optional<Attributes> own = parsed_attributes(before[i], &quoted);
    nuvra::ensure(own.has_value(), "a tag ends where an HTML parser ends it");
    auto tracked = std::find_if(own->begin(), own->end(), [](const auto& attr) { return attr.first == "data-id"; });
    const size_t at = static_cast<size_t>(tracked - own->begin());
    if (tracked != own->end() && std::find(quoted.begin(), quoted.end(), at) != quoted.end()) {
      nuvra::ensure(next_captured < captured.size() && captured[next_captured++].value == tracked->second,
                    "the tracked value as the parser reads it");
    }
    std::optional<Attributes> out = parsed_attributes(after[i]);
    nuvra::ensure(out.has_value(), "a tag read whole stays whole");
    Attributes kept;
    bool has_added = false;
    for (auto& attr : *out) {
      const bool is_added = (attr.first == "\x01r" || attr.first == "\x01w") && attr.second.empty();
      has_added |= attr.first == "\x01w" && attr.second.empty();
      if (!is_added) kept.push_back(std::move(attr));
    }
    nuvra::ensure(kept == *own, "every attribute value read as before");
    nuvra::ensure(has_added, "the added attribute on every tag");
  }
  nuvra::ensure(next_captured == captured.size(), "no tracked value the parser does not read");
  for (size_t i = 0; i < before.size(); ++i) {
    const std::optional<std::string_view> body = raw_body(html, before[i]);
    if (!body) continue;
    nuvra::ensure(reads_as_one_text(html, before[i], *body), "a raw-text body is one text up to its end");
    nuvra::ensure(raw_body(b.value().html, after[i]) == body, "a raw-text body copied byte for byte");
  }
  return 0;
}
