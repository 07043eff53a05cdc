// The structural comparison form of an expression tree: a deterministic text that two
// expressions share exactly when they differ only in layout — positions, parentheses,
// string quotes and prefixes, implicit concatenation, the spelling of numbers — in the
// way CPython's `ast` trees compare equal.
#pragma once

#include <string>
#include <string_view>

#include "python_parser/ast.h"

namespace nuvra::python_parser {

// The form of `node` and everything below it. `source` is the text the tree was parsed
// from (the text of self-documenting f-string fields is part of their value). The layout
// is ours; only equality between two forms means anything. Iterative over the tree.
std::string comparison_form(NodeRef node, std::string_view source);

}  // namespace nuvra::python_parser
