// Fuzz target for the number and percent input scanners over two fixed symbol sets (Latin
// with "," groups of 3, Arabic-Indic digits with Indian groups and a U+2212 minus): no input
// crashes, a valid result carries a value that reads back as an exact decimal and renders
// to the same text, a non-valid one an error kind; the exact-decimal reader on the raw bytes
// agrees with its own rendering.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "i18n/format/exact_decimal.h"
#include "i18n/format/number_input_parser.h"

using namespace nuvra::i18n;

namespace {

NumberParserData make_data(bool arabic) {
  NumberParserData d;
  for (int i = 0; i < 10; ++i) d.digits[i] = (arabic ? U'\u0660' : U'0') + i;
  d.decimal = arabic ? "\xd9\xab" : ".";
  d.grouping = arabic ? "\xd9\xac" : ",";
  d.minus_prefix = arabic ? "\xe2\x88\x92" : "-";
  d.plus_prefix = "+";
  d.primary_group = 3;
  d.secondary_group = arabic ? 2 : 3;
  return d;
}

void check(const NumberParseResult& r) {
  if (r.state != ParseState::Valid) {
    if (r.error.empty() || !r.value.empty()) std::abort();
    return;
  }
  auto d = parse_exact_decimal(r.value);
  if (!r.error.empty() || !d || render_decimal(*d) != r.value) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  static const NumberParserData sets[2] = {make_data(false), make_data(true)};
  for (const NumberParserData& set : sets) {
    check(scan_number_input(text, set));
    check(scan_scientific_input(text, set));
    PercentParserData percent{set, {PercentAffixPattern{"-", "%", true}, PercentAffixPattern{"+", "%", false},
                                    PercentAffixPattern{"", "\xc2\xa0%", false}}};
    check(scan_percent_input(text, percent));
    check(percent_value(scan_number_input(text, set), true));
  }
  if (auto d = parse_exact_decimal(text)) {
    auto again = parse_exact_decimal(render_decimal(*d));
    if (!again || render_decimal(*again) != render_decimal(*d)) std::abort();
  }
  return 0;
}
