// Writing comments: a comment's normalised text, the line breaks after it, and the
// leading, dangling, trailing and end-of-line writers that formatting operations call with
// a node's lists. Every writer skips comments already marked formatted and marks those it
// writes, so a list may safely be handed to two writers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/comments/map.h"
#include "python_parser/ast.h"
#include "util/result.h"

namespace nuvra::fexo_python {

using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;
using fexo_formatter::LayoutError;

// A comment's text as written out: the source text itself (borrowed, a view of the
// source) or a rebuilt text.
struct NormalizedComment {
  bool borrowed = true;
  std::string_view text;  // borrowed
  std::string owned;      // rebuilt
  std::string_view view() const { return borrowed ? text : std::string_view(owned); }
};

// Trailing white space (any Unicode white space) removed and a space put after "#" unless
// the text already starts with a space, "!", "#", ":", "|" or "'". A text not starting
// with "#" is a SyntaxError ("Didn't find expected comment token `#`").
Result<NormalizedComment, LayoutError> normalize_comment_text(ByteRange range, std::string_view source);

// Writes the normalised text (with SourceOffset markers around it when the run keeps a
// source map). The caller marks the comment.
FormatResult format_comment(const SourceComment& comment, Formatter& f);

// The line breaks after a comment, from the count of line breaks after it in the source:
// one hard break inside expressions; up to one (compound statements) or two (top level;
// one in stubs) empty lines otherwise.
FormatResult write_empty_lines(uint32_t line_breaks, Formatter& f);

// Each unformatted comment, then the line breaks that followed it.
FormatResult format_leading_comments(CommentSpan comments, Formatter& f);
FormatResult format_leading_comments(NodeRef node, Formatter& f);

// Before the first unformatted comment a hard break (own-line) or two spaces (end of
// line); then each comment with the line breaks after it. Nothing when all are marked.
FormatResult format_dangling_comments(CommentSpan comments, Formatter& f);
FormatResult format_dangling_comments(NodeRef node, Formatter& f);

// End-of-line comments as line suffixes after two spaces; from the first own-line comment
// on, each as a line suffix after the empty lines that preceded it. Both expand the
// enclosing group.
FormatResult format_trailing_comments(CommentSpan comments, Formatter& f);
FormatResult format_trailing_comments(NodeRef node, Formatter& f);

// One comment as a line suffix reserving its width plus two (nothing for a pragma).
FormatResult format_end_of_line_comment(const SourceComment& comment, Formatter& f);

// An OwnedText of a copy of text with its measured width.
FormatResult write_owned_text(std::string_view text, Formatter& f);

// An identifier or dotted name: a source slice, or, when it is written across blanks or a
// continuation ("a .\\\n b"), the text without them.
FormatResult format_identifier(ByteRange range, Formatter& f);

// The range a trailing "fmt: skip" (or "fmt: off") keeps as written: from the first
// statement to the last of those that follow it on the same line, when that last one has
// such an end-of-line trailing comment; a ";" after it is included. None otherwise.
std::optional<ByteRange> find_skip_comment_range(const python_parser::Stmt* first,
                                                 std::span<python_parser::Stmt* const> following, const CommentMap& comments,
                                                 std::string_view source);

}  // namespace nuvra::fexo_python
