// The parenthesized argument list of a call: items in source order, the trailing comma
// when the list breaks, and a lone argument that hugs the parentheses.
#pragma once

#include <cstdint>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/comments/map.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

fexo::FormatResult format_call_arguments(const python::Arguments& arguments, fexo::Formatter& f);

// A group start with the id and the expand flag, the content and the group end; on a
// failure of the content no end tag is written.
fexo::FormatResult write_group(fexo::FormatFn content, fexo::GroupId id, bool expand, fexo::Formatter& f);

// Stand-ins for the shared sequence helpers until they land.
// TODO: replace with the shared trailing-comma and empty-bracket writers.
namespace interim {

enum class ItemCount : uint8_t { None, One, Several };

// The trailing comma (printed only when the enclosing group breaks) and the source's
// trailing comma that keeps the list broken.
fexo::FormatResult finish_comma_separated(ItemCount items, uint32_t last_end, uint32_t sequence_end,
                                          bool single_entry_comma, fexo::Formatter& f);

// Brackets holding nothing but comments.
fexo::FormatResult format_empty_brackets(std::string_view open, CommentSpan comments, std::string_view close,
                                         fexo::Formatter& f);

}  // namespace interim
}  // namespace nuvra::fexo_python
