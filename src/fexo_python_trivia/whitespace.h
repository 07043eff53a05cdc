// Line and indentation questions about the text around an offset. Python white space is
// space, tab and form feed only; a line break is "\n", "\r" or "\r\n" (counted once).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nuvra::fexo_python {

bool is_python_whitespace(char c);

// Line breaks after offset, skipping Python white space, up to the first other character.
uint32_t lines_after(uint32_t offset, std::string_view source);
// The same backwards from offset.
uint32_t lines_before(uint32_t offset, std::string_view source);
// Skips comments, white space and continuations after offset; 0 unless a line break
// follows, else the number of line breaks before the next code (white space between them
// allowed). So 0 when code follows on the same line.
uint32_t lines_after_end_of_line_trivia(uint32_t offset, std::string_view source);

// The text from the start of offset's line (after a leading byte-order mark on the first
// line) to offset when it is all Python white space; none when code precedes offset.
// The view points into source.
std::optional<std::string_view> indentation_at_offset(uint32_t offset, std::string_view source);

// Trims spaces, tabs and form feeds only; views into text.
std::string_view trim_python_whitespace_start(std::string_view text);
std::string_view trim_python_whitespace_end(std::string_view text);
std::string_view trim_python_whitespace(std::string_view text);

}  // namespace nuvra::fexo_python
