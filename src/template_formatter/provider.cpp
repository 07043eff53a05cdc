#include "template_formatter/provider.h"

namespace nuvra::tfmt {

const ExpressionFormatter& template_expression_formatter() {
  static const ExpressionFormatter formatter = identity_expression_formatter();
  return formatter;
}

}  // namespace nuvra::tfmt
