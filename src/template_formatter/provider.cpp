/*
 * Builds the Python expression formatter once, on first use, and hands every caller that same
 * instance.
 */
#include "template_formatter/provider.h"

#include "template_formatter/python.h"

namespace nuvra::template_formatter {

const ExpressionFormatter& template_expression_formatter() {
  // A function-local static is initialized once, even under concurrent first calls, and then lasts
  // until exit.
  static const ExpressionFormatter formatter = python_expression_formatter();
  return formatter;
}

}  // namespace nuvra::template_formatter
