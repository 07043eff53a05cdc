// Fuzzes the placeholder marking scan: joining the pieces gives the input back (no root
// attributes) or the input with the splice text (one root attribute), nothing is spliced
// into a tag the text ends inside, the scan over the same units widened to 2 and 4 bytes
// makes the same plan, and a raw-text element's body is copied as it stands, with what
// follows its end tag marked as if it began the text.
#include <cstdint>
#include <string>
#include <vector>

#include "html_transform/marker.h"
#include "util/internal_error.h"

namespace {

std::string joined(std::string_view html, const std::vector<std::string>& roots) {
  nuvra::html_transform::MarkResult r = nuvra::html_transform::mark_html(html, roots, "n-render-id");
  nuvra::ensure(r.segments.size() == r.placeholders.size() + 1, "one more segment than placeholders");
  std::string out = r.segments[0];
  for (size_t i = 0; i < r.placeholders.size(); ++i) out += r.placeholders[i].placeholder_html + r.segments[i + 1];
  return out;
}

// Past the end tag that ends a body `text` of the raw-text element `name` (lower case), as
// a browser ends it: `</` + the name in any case + white space, '/' or '>', then up to the
// first '>'; or the end of the text (always for plaintext).
size_t past_raw_body(std::string_view text, std::string_view name) {
  if (name == "plaintext") return text.size();
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t at = 0; at + 2 + name.size() < text.size(); ++at) {
    if (text[at] != '<' || text[at + 1] != '/') continue;
    bool same = true;
    for (size_t k = 0; k < name.size(); ++k) same = same && lower(text[at + 2 + k]) == name[k];
    const char c = text[at + 2 + name.size()];
    if (same && std::string_view(" \t\n\f\r/>").find(c) != std::string_view::npos) {
      const size_t gt = text.find('>', at + 2 + name.size());
      return gt == text.npos ? text.size() : gt + 1;
    }
  }
  return text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  using namespace nuvra::html_transform;
  std::string_view html(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> none, one = {"\x01"};
  nuvra::ensure(joined(html, none) == html, "join gives the input");
  nuvra::ensure(joined(html, one).size() >= html.size(), "nothing lost");
  std::u32string attr = U"n-render-id";
  MarkPlan narrow = plan_marks(data, size, attr);
  // Each insertion point is in a tag that a '>' ends: none follows the last one.
  const size_t last_gt = html.rfind('>');
  nuvra::ensure(narrow.insertions.empty() || (last_gt != html.npos && narrow.insertions.back() <= last_gt),
                "no splice into a tag the text ends inside");
  std::vector<uint16_t> wide16(data, data + size);
  std::vector<uint32_t> wide32(data, data + size);
  MarkPlan p16 = plan_marks(wide16.data(), size, attr);
  MarkPlan p32 = plan_marks(wide32.data(), size, attr);
  nuvra::ensure(p16.insertions == narrow.insertions && p32.insertions == narrow.insertions, "same insertions");
  nuvra::ensure(p16.placeholders.size() == narrow.placeholders.size(), "same placeholders");
  if (size == 0) return 0;
  static const std::string_view RAW[][2] = {{"script", "SCRIPT"}, {"style", "Style"}, {"textarea", "TEXTAREA"},
                                            {"title", "Title"}, {"xmp", "XMP"}, {"iframe", "IFrame"},
                                            {"noembed", "NOEMBED"}, {"noframes", "NoFrames"},
                                            {"plaintext", "PLAINTEXT"}};
  const std::string_view* name = RAW[data[0] % std::size(RAW)];
  const size_t past = past_raw_body(html, name[0]);
  const std::string open = "<" + std::string(name[data[0] / std::size(RAW) % 2]) + ">";
  nuvra::ensure(joined(open + std::string(html), one) ==
                    open.substr(0, open.size() - 1) + " \x01=\"\">" + std::string(html.substr(0, past)) +
                        joined(html.substr(past), one),
                "a raw-text body copied as it stands");
  return 0;
}
