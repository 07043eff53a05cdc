// Newlines, columns and the text of a formatted {{ }} expression. Positions are UTF-8 byte
// offsets into the template source; columns count Unicode scalar values.
#pragma once

#include <cstdint>
#include <optional>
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

// A byte of a line ending: a line ending is "\r\n", "\r" or "\n".
inline bool is_line_break(char c) { return c == '\n' || c == '\r'; }

// Whether text[from, to) holds a line ending, asked for gaps of one text whose ends come in
// order, as the gaps between the neighbours on a long line: the sweep keeps the last line
// ending it passed, so it reads each byte once. A gap before the first one asked, or one whose
// end lies before the last end, is read on its own.
struct LineBreakSweep {
  size_t start = SIZE_MAX;  // the first gap's start, once one is asked
  size_t swept = 0;
  std::optional<size_t> last_break;
};
bool line_break_between(std::string_view text, LineBreakSweep& sweep, size_t from, size_t to);

// A run of spaces, tabs and line endings that holds a line ending: the white space around
// line endings that re-indenting a body kept as written rewrites. Offsets into the text
// searched.
struct LineRun {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t last_line = 0;  // where its last line starts, after its last line ending
};

// The first such run from `from` on, as long as it goes; absent when there is none.
// Searching on from a run's end finds the next one, so a sweep reads each byte once.
std::optional<LineRun> next_line_run(std::string_view text, uint32_t from);

// What of a run stays when its spaces and tabs go: its line endings, and the spaces and tabs
// between a "\r" and a "\n" that follows, which would otherwise join them into one "\r\n"
// and take a line away. Appends to `out`.
void append_run_line_endings(std::string_view run, std::string& out);

// Where the spaces and tabs that follow the last line ending of `body` begin, when nothing
// else follows it: the run before a script or style end tag that re-indenting rewrites.
// Absent when `body` has no line ending or its last line holds anything else.
std::optional<uint32_t> closing_line_start(std::string_view body);

// The body with line breaks normalised to LF, blank lines at both ends dropped and the
// common space/tab indentation of its non-blank lines removed: a script or style body as
// an outside formatter receives it, and an expression's lines as the identity formatter
// settles them.
std::string dedent_embedded_body(std::string_view body);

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
