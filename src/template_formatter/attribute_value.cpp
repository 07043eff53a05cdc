// The attribute-value classifier: each value read as the template parser reads it.
#include "template_formatter/attribute_value.h"

namespace nuvra::template_formatter {

AttributeValueReading attribute_value_reading(std::string_view tag_name, const template_parser::HtmlAttr& attr) {
  using template_parser::HtmlAttrKind;
  if (!attr.inner_value) return AttributeValueReading::Exact;
  if (attr.kind == HtmlAttrKind::Template) return AttributeValueReading::Template;
  if (attr.fill_data_pattern) return AttributeValueReading::FillData;
  if (attr.kind == HtmlAttrKind::Meta) return AttributeValueReading::Expression;  // "#n-key"
  if (attr.kind != HtmlAttrKind::Expression) return AttributeValueReading::Exact;
  // The loop clauses the parser reads: "each" of <n-for>, and "n-for" on any tag but the two
  // whose attributes it reads otherwise; every other "n-" value is an expression.
  std::string_view key = attr.key.content;
  bool loop = tag_name == "n-for" ? key == "each" : tag_name != "n-fill" && key == "n-for";
  return loop ? AttributeValueReading::LoopClause : AttributeValueReading::Expression;
}

}  // namespace nuvra::template_formatter
