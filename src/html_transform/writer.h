// Markup writer for `transform_html`: writes reader events back as text, each from its
// slice of the source, and writes tags with attributes appended to their own content.
// Each kind has one fixed form, so the output differs from the input only where the
// reader normalised (trimmed end-tag names, the DOCTYPE keyword, a dropped byte-order
// mark) and where an empty value gets `""` (see write_tag). Defined here so the transform
// loop inlines them: a call per event cost more than the few appends it makes.
#pragma once

#include <string>
#include <string_view>

#include "html_transform/reader.h"
#include "util/internal_error.h"

namespace nuvra::html_transform {

// SpacedEmpty is the empty-element form with a space before the `/>`, for a start tag whose
// content ends in an unquoted value (see ends_in_unquoted_value).
enum class TagForm : uint8_t { Start, Empty, SpacedEmpty };

// `<` + content + appended + `>` (Start), `/>` (Empty) or ` />` (SpacedEmpty). `appended` is
// a run of ` name=""` pieces; it follows the content directly, after any whitespace it ends with.
// Content that ends in an `=` with no value (`p a=`) keeps that value empty with `""` when
// anything but the `>` follows it, as the `/` of a void tag or added attributes would be
// read as its value; a start tag with nothing added is written as it came.
inline void write_tag(std::string& out, std::string_view content, std::string_view appended, TagForm form) {
  out += '<';
  out.append(content);
  if ((form != TagForm::Start || !appended.empty()) && ends_in_empty_value(content)) out.append("\"\"");
  out.append(appended);
  out.append(form == TagForm::Start ? ">" : form == TagForm::Empty ? "/>" : " />");
}

inline void write_wrapped(std::string& out, std::string_view open, std::string_view content, std::string_view close) {
  out.append(open);
  out.append(content);
  out.append(close);
}

// Appends the event's serialisation; `source` is the text the event's ranges point into.
// Start and Empty events are written by write_tag instead when attributes are added.
inline void write_event(std::string& out, std::string_view source, const Event& event) {
  const std::string_view content = source.substr(event.content.start, event.content.size());
  switch (event.kind) {
    case EventKind::Start:
      return write_tag(out, content, {}, TagForm::Start);
    case EventKind::Empty:
      return write_tag(out, content, {}, TagForm::Empty);
    case EventKind::Text:
      out.append(content);
      return;
    case EventKind::End:
      return write_wrapped(out, "</", content, ">");
    case EventKind::CData:
      return write_wrapped(out, "<![CDATA[", content, "]]>");
    case EventKind::Comment:
      return write_wrapped(out, "<!--", content, "-->");
    case EventKind::Decl:
    case EventKind::PI:
      return write_wrapped(out, "<?", content, "?>");
    case EventKind::DocType:
      return write_wrapped(out, "<!DOCTYPE ", content, ">");
    case EventKind::GeneralRef:
      return write_wrapped(out, "&", content, ";");
    case EventKind::Eof:
      return;
  }
  internal_failure("unknown markup event kind");
}

}  // namespace nuvra::html_transform
