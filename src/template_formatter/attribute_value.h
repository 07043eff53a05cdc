// How the template parser read an attribute value: the one classifier the planner and the
// contract projection share, so both treat every value alike.
#pragma once

#include <cstdint>
#include <string_view>

#include "template_parser/ast.h"

namespace nuvra::template_formatter {

// How the template parser read an attribute's value, and so what the formatter may rewrite.
// Names match exactly, as the parser matches them: `N-FOR="..."` is static HTML that the
// compiled template writes as it stands, so it is never formatted.
enum class AttributeValueReading : uint8_t { Exact, LoopClause, FillData, Expression, Template };

AttributeValueReading attribute_value_reading(std::string_view tag_name, const template_parser::HtmlAttr& attr);

}  // namespace nuvra::template_formatter
