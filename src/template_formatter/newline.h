// Newlines, columns and the text of a formatted {{ }} expression. Positions are UTF-8 byte
// offsets into the template source; columns count Unicode scalar values.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "template_formatter/format_error.h"

namespace nuvra::template_formatter {

// The newline of the first line break ("\n", "\r\n" or "\r"); "\n" when there is none.
// Returns a static string.
std::string_view detect_newline(std::string_view text);

// Every "\r\n" and lone "\r" becomes "\n". A text without "\r" comes back as a view of
// itself; otherwise the view points into `storage`.
std::string_view normalize_newlines(std::string_view text, std::string& storage);
std::string normalize_newlines(std::string_view text);

bool contains_line_break(std::string_view text);

// Characters between the last line break before `position` (or the source start) and
// `position`. Refuses a position off a character boundary (Invariant, empty range there).
FormatResult<uint32_t> layout_column(std::string_view source, uint32_t position);

// Characters from `position` to the next line break or the end of the source.
FormatResult<uint32_t> expression_suffix_width(std::string_view source, uint32_t position);

// The new text of a whole {{ }} construct: one line "{{ text }}" ("{{ }}" for no text) when
// `multi_line` is false and the text has no line break; otherwise the block form, each line of the text on its
// own line indented by column + 2 spaces and "}}" at `column`, joined with `newline`.
// The lines starting at `literal_lines` (ascending offsets into the text with its line
// breaks made LF) lie inside a string literal and are written without indentation.
std::string compose_expression_text(std::string_view formatted, uint32_t column, std::string_view newline,
                                    bool multi_line, std::span<const uint32_t> literal_lines = {});

// Each line of `text` after the first prefixed with `newline` and `indent` spaces, the
// lines starting at `literal_lines` (as for compose_expression_text) with `newline` only.
// Appends to `out`.
void append_indented_lines(std::string_view text, std::span<const uint32_t> literal_lines, std::string_view newline,
                           uint32_t indent, std::string& out);

}  // namespace nuvra::template_formatter
