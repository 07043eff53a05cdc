// Writing a node exactly as the source has it. Kinds without a layout of their own yet
// go through here: their text is one source slice, and the comments attached anywhere in
// their subtree are accounted for (inside the slice: marked written; outside it: written
// before or after it), so no comment is lost or written twice.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/comments/map.h"

namespace nuvra::fexo_python {

// Writes node's source range and the comments of its subtree except the node's own
// leading and trailing comments, which stay with the caller.
fexo_formatter::FormatResult format_verbatim_node(NodeRef node, fexo_formatter::Formatter& f);

// Marks the comments inside node (all but its own leading and trailing ones) formatted:
// they are part of source text written as it stands.
void mark_inner_comments(NodeRef node, const CommentMap& comments);

// The one writer of source text kept as written: a Verbatim tag around the range's text,
// a source slice, or owned text when carriage returns had to become line feeds.
fexo_formatter::FormatResult write_verbatim_source(ByteRange range, fexo_formatter::Formatter& f);

// "\r\n" and a lone "\r" become "\n"; nothing when the text holds no carriage return.
std::optional<std::string> rewrite_carriage_returns(std::string_view text);

}  // namespace nuvra::fexo_python
