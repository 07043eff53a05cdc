// Writing a node exactly as the source has it. Kinds without a layout of their own yet
// go through here: their text is one source slice, and the comments attached anywhere in
// their subtree are accounted for (inside the slice: marked written; outside it: written
// before or after it), so no comment is lost or written twice.
#pragma once

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/comments/map.h"

namespace nuvra::fexo_python {

// Writes node's source range and the comments of its subtree except the node's own
// leading and trailing comments, which stay with the caller.
fexo::FormatResult format_verbatim_node(NodeRef node, fexo::Formatter& f);

}  // namespace nuvra::fexo_python
