// Fuzzes the markup reader through transform_html: errors point inside the input, and
// with attributes added the output, less the added pieces, is the output without them.
#include <cstdint>
#include <string>

#include "html_transform/transform.h"
#include "util/internal_error.h"

static std::string strip(std::string s, std::string_view piece) {
  for (size_t at; (at = s.find(piece)) != std::string::npos;) s.erase(at, piece.size());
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
    nuvra::ensure(strip(strip(b.value().html, " \x01r=\"\""), " \x01w=\"\"") == a.value().html, "only attributes added");
  return 0;
}
