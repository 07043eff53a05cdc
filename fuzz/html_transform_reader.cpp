// Fuzzes the markup reader through transform_html: errors point inside the input, and
// with attributes added the output, less the added pieces, is the output without them (up
// to the space a void tag without added attributes may get before its `/>`).
#include <cstdint>
#include <string>

#include "html_transform/transform.h"
#include "util/internal_error.h"

// Replaces `piece` by the shorter `with` until none is left; a piece the replacement forms
// starts less than piece.size() back, so each search resumes there.
static std::string strip(std::string s, std::string_view piece, std::string_view with = {}) {
  for (size_t at = 0; (at = s.find(piece, at)) != std::string::npos; at = at < piece.size() ? 0 : at - piece.size())
    s.replace(at, piece.size(), with);
  return s;
}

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
  if (html.find('\x01') == std::string_view::npos)
    nuvra::ensure(strip(strip(strip(b.value().html, " \x01r=\"\""), " \x01w=\"\""), " />", "/>") ==
                      strip(a.value().html, " />", "/>"),
                  "only attributes added");
  return 0;
}
