// The text shapes that message arguments and run-time function values are checked against:
// bidi controls, paragraph boundaries, canonical integers and decimals, Slot marker texts,
// and the comparison form of a canonical decimal. Pure byte tests on valid UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nuvra::i18n {

// Bidi controls: U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069.
bool is_bidi_control(char32_t cp);
// Byte offset of the first bidi control of a UTF-8 text, or UINT32_MAX when there is none.
uint32_t first_bidi_control(std::string_view text);
inline bool contains_bidi_control(std::string_view text) { return first_bidi_control(text) != UINT32_MAX; }

// U+000A, U+000D, U+001C, U+001D, U+001E, U+0085, U+2029 (U+2028 is not one).
bool contains_paragraph_boundary(std::string_view text);

// An optional '-', ASCII digits, no leading zero unless the digits are exactly 0, not -0.
bool is_canonical_int(std::string_view text);

// An optional '-', an integer part without a leading zero unless it is 0, then optionally
// '.' and at least one digit. Trailing fraction zeros and -0 are allowed.
bool is_canonical_decimal(std::string_view text);

// At least 13 bytes, starts with "__NUVRA_SLOT_" and ends with "__" (the two may overlap).
bool is_slot_marker_text(std::string_view text);

// The comparison form of a canonical decimal: trailing fraction zeros dropped, an emptied
// fraction dropped with its '.', -0 written 0 (1.50 -> 1.5, -0.00 -> 0, -0.10 -> -0.1);
// none when the text is not a canonical decimal.
std::optional<std::string> canonical_decimal_text(std::string_view text);

}  // namespace nuvra::i18n
