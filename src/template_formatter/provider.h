// The expression formatter behind the template formatter's Python functions: every entry
// point takes its Python formatting from here, so all of them format alike.
#pragma once

#include "template_formatter/engine.h"

namespace nuvra::template_formatter {

// Lives for the whole process.
const ExpressionFormatter& template_expression_formatter();

}  // namespace nuvra::template_formatter
