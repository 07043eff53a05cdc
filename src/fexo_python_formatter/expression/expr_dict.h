// Dict and set displays: the braces with their group and the items between them.
#pragma once

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/comments/map.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// The items of a non-empty dict; each item takes, from the front of dangling, the comments
// that start before its end (written after the key's colon, or after "**").
// sequence_end: where the display ends (the search for a trailing comma stops there).
fexo_formatter::FormatResult format_dict_content(std::span<const python_parser::DictItem> items, CommentSpan dangling,
                                       uint32_t sequence_end, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_set_content(std::span<python_parser::Expr* const> elements, uint32_t sequence_end,
                                      fexo_formatter::Formatter& f);

fexo_formatter::FormatResult format_dict(const python_parser::Dict* dict, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_set(const python_parser::Set* set, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
