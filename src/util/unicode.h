// Unicode properties and normalisation through ICU: what the readers need beyond bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nuvra::unicode {

// The Unicode White_Space property, and trimming by it.
bool is_white_space(char32_t cp);
// Trims leading/trailing White_Space characters; the view points into s.
std::string_view trim_white_space(std::string_view s);
std::string_view trim_start_white_space(std::string_view s);
std::string_view trim_end_white_space(std::string_view s);

// NFKC normalisation of valid UTF-8.
std::string nfkc(std::string_view s);

// ICU general category (UCharCategory value, e.g. U_UPPERCASE_LETTER).
int8_t general_category(char32_t cp);
bool is_grapheme_extend(char32_t cp);
bool is_id_start(char32_t cp);
bool is_id_continue(char32_t cp);
bool is_xid_start(char32_t cp);
bool is_xid_continue(char32_t cp);

// Display width in terminal columns (0, 1 or 2) via utf8proc.
int char_width(char32_t cp);

}  // namespace nuvra::unicode
