// Whether a subtree carries any comment: layouts that cannot place comments everywhere
// (lambdas, replacement fields) ask before choosing.
#pragma once

#include "fexo_python_formatter/comments/map.h"

namespace nuvra::fexo_python {

// True when node, or any node or identifier below it, has comments in the map. Stops at
// the first hit; an empty map answers at once.
bool node_contains_comments(const CommentMap& comments, NodeRef node);

}  // namespace nuvra::fexo_python
