// The attribute transform: one read over the events, written back as they come. The added
// attributes are prebuilt as two splice texts (root + all, all only), so a tag costs two
// appends; the tracked-attribute walk runs only when a tracked name is set.
#include "html_transform/transform.h"

#include <algorithm>

#include "html_transform/void_elements.h"
#include "html_transform/writer.h"

namespace nuvra::html_transform {
namespace {

std::string splice_of(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out.append(" ").append(name).append("=\"\"");
  return out;
}

// The first well-formed attribute named exactly `tracked`, looking at the tag's own
// attributes and then the appended ones; erroneous attributes are passed over.
std::optional<std::string_view> find_tracked(AttributeWalk& walk, std::string_view own,
                                             std::string_view appended, std::string_view tracked) {
  walk.reset(own);
  for (int part = 0; part < 2; ++part) {
    if (part == 1) walk.restart(appended);
    while (true) {
      AttributeStep step = next_attribute(walk);
      if (step.at_end) break;
      if (step.error == AttributeError::None && step.name == tracked)
        return step.value.empty() ? std::string_view{} : step.value;  // never a view into `appended`
    }
  }
  return std::nullopt;
}

// How a void start tag is written. `<img src=a.png>` must not become `<img src=a.png/>`:
// a '/' right after an unquoted value joins it, so it gets a space; added attributes end in
// a quote. `<img src=a.png/>`, whose value is "a.png/" (see read_event), is written as it
// came, or with the added attributes after its whole value.
TagForm void_start_form(std::string_view content, std::string_view appended) {
  if (content.ends_with('/')) return appended.empty() ? TagForm::Start : TagForm::SpacedEmpty;
  return appended.empty() && ends_in_unquoted_value(content) ? TagForm::SpacedEmpty : TagForm::Empty;
}

}  // namespace

std::vector<std::string> added_names(const TransformSettings& settings, bool is_root) {
  std::vector<std::string> names;
  if (is_root) names = settings.root_attributes;
  names.insert(names.end(), settings.all_attributes.begin(), settings.all_attributes.end());
  return names;
}

Result<TransformOutput, ReaderError> transform_html(std::string_view html, const TransformSettings& settings) {
  const std::string all_splice = splice_of(settings.all_attributes);
  const std::string root_splice = splice_of(settings.root_attributes) + all_splice;
  MarkupReader reader = make_reader(html, ReaderOptions{settings.check_end_names});
  AttributeWalk walk;
  TransformOutput out;
  out.html.reserve(html.size() + html.size() / 8);
  uint32_t depth = 0;
  while (true) {
    // Read in place, not copied out: a copy loads the event in wider pieces than
    // read_event stored it, which stalls every event on store forwarding.
    const Result<Event, ReaderError> read = read_event(reader);
    if (!read.ok()) return unexpected(read.error());
    const Event& event = read.value();
    if (event.kind == EventKind::Eof) break;
    std::string_view name = html.substr(event.name.start, event.name.size());
    switch (event.kind) {
      case EventKind::Start:
      case EventKind::Empty: {
        const bool is_root = depth == 0;
        std::string_view content = html.substr(event.content.start, event.content.size());
        std::string_view appended = is_root ? root_splice : all_splice;
        if (settings.tracked_attribute) {
          // The attributes begin where an HTML parser ends the element name, also at '/'
          // or a form feed, so the walk reads quotes where it does (`<a/b=" c='x'">` has
          // no attribute c).
          std::string_view own = content.substr(std::min(content.find_first_of("\t\n\f\r /"), content.size()));
          if (auto value = find_tracked(walk, own, appended, *settings.tracked_attribute))
            out.captured.push_back({*value, is_root});
        }
        // Void elements never hold content, so a start tag is written self-closed and
        // opens nothing (the reader still counts `<br>` open for its end-tag checks).
        bool opens = event.kind == EventKind::Start && !is_void_element(name);
        TagForm form = opens ? TagForm::Start : TagForm::Empty;
        if (event.kind == EventKind::Start && !opens) form = void_start_form(content, appended);
        write_tag(out.html, content, appended, form);
        if (opens) ++depth;
        break;
      }
      case EventKind::End:
        // `</br>` is dropped, unless the output ends in a '<' of the text, which would join
        // what follows (`a <</br>p>` is no `<p>` tag).
        if (is_void_element(name)) {
          if (out.html.ends_with('<')) write_event(out.html, html, event);
          break;
        }
        write_event(out.html, html, event);
        if (depth > 0) --depth;
        break;
      default:
        write_event(out.html, html, event);
        break;
    }
  }
  return out;
}

}  // namespace nuvra::html_transform
