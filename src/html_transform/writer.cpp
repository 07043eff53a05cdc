// Serialisation of reader events. Each kind has one fixed form, so the output differs from
// the input only where the reader normalised: trimmed end-tag names, the DOCTYPE keyword,
// and a dropped byte-order mark.
#include "html_transform/writer.h"

#include "util/internal_error.h"

namespace nuvra::html {

void write_tag(std::string& out, std::string_view content, std::string_view appended, TagForm form) {
  out += '<';
  out.append(content);
  out.append(appended);
  out.append(form == TagForm::Empty ? "/>" : ">");
}

void write_event(std::string& out, std::string_view source, const Event& event) {
  std::string_view content = source.substr(event.content.start, event.content.size());
  auto wrap = [&](std::string_view open, std::string_view close) {
    out.append(open);
    out.append(content);
    out.append(close);
  };
  switch (event.kind) {
    case EventKind::Start:
      return write_tag(out, content, {}, TagForm::Start);
    case EventKind::Empty:
      return write_tag(out, content, {}, TagForm::Empty);
    case EventKind::End:
      return wrap("</", ">");
    case EventKind::Text:
      out.append(content);
      return;
    case EventKind::CData:
      return wrap("<![CDATA[", "]]>");
    case EventKind::Comment:
      return wrap("<!--", "-->");
    case EventKind::Decl:
    case EventKind::PI:
      return wrap("<?", "?>");
    case EventKind::DocType:
      return wrap("<!DOCTYPE ", ">");
    case EventKind::GeneralRef:
      return wrap("&", ";");
    case EventKind::Eof:
      return;
  }
  internal_failure("unknown markup event kind");
}

}  // namespace nuvra::html
