// The parse arena is the shared one; kept under this name for the tree's includes.
#pragma once

#include "util/arena.h"

namespace nuvra::python_parser {
using Arena = nuvra::Arena;
}  // namespace nuvra::python_parser
