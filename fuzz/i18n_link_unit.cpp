// Fuzz target for the link-unit reader: no input may crash the reader or the checks, every
// refusal is positioned inside the input, and every accepted unit round-trips: writing it,
// reading that text and writing again gives the same bytes and the same revision.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "i18n/formats/link_unit.h"

using namespace nuvra::i18n;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto unit = read_link_unit(text);
  if (!unit) {
    const auto& e = unit.error();
    if (!e.has_position || e.offset > size || e.line == 0 || e.message.empty()) std::abort();
    return 0;
  }
  auto checked = check_link_unit(*unit);
  if (!checked && checked.error().code.empty()) std::abort();
  auto written = write_link_unit_json(*unit);
  if (!written) std::abort();  // a read unit holds only UTF-8 texts
  auto again = read_link_unit(*written);
  if (!again) std::abort();
  auto rewritten = write_link_unit_json(*again);
  if (!rewritten || *rewritten != *written) std::abort();
  auto first = link_unit_revision(unit->packages, unit->catalogs);
  auto second = link_unit_revision(again->packages, again->catalogs);
  if (!first || !second || *first != *second) std::abort();
  return 0;
}
