// Early-error check of regular-expression literal patterns (see regexp.cpp).
#pragma once

#include <string_view>

namespace nuvra::js_parser {

// False when `pattern` (the text between the slashes) is not a valid pattern for `flags`.
// Patterns with the `v` flag are not checked and count as valid.
bool is_valid_regexp_pattern(std::string_view pattern, std::string_view flags);

}  // namespace nuvra::js_parser
