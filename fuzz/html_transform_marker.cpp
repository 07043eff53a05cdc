// Fuzzes the placeholder marking scan: joining the pieces gives the input back (no root
// attributes) or the input with the splice text (one root attribute), nothing is spliced
// into a tag the text ends inside, and the scan over the same units widened to 2 and 4
// bytes makes the same plan.
#include <cstdint>
#include <string>
#include <vector>

#include "html_transform/marker.h"
#include "util/internal_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  using namespace nuvra::html_transform;
  std::string_view html(reinterpret_cast<const char*>(data), size);
  for (std::vector<std::string> roots : {std::vector<std::string>{}, std::vector<std::string>{"\x01"}}) {
    MarkResult r = mark_html(html, roots, "n-render-id");
    nuvra::ensure(r.segments.size() == r.placeholders.size() + 1, "one more segment than placeholders");
    std::string joined = r.segments[0];
    for (size_t i = 0; i < r.placeholders.size(); ++i) joined += r.placeholders[i].placeholder_html + r.segments[i + 1];
    if (roots.empty()) nuvra::ensure(joined == html, "join gives the input");
    nuvra::ensure(joined.size() >= html.size(), "nothing lost");
  }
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
  return 0;
}
