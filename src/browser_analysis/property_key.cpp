// Static names of property keys: the text a literal key stands for as a property name.
// Numbers print in plain decimal (never with an exponent) in their shortest round-trip form.
#include <charconv>
#include <cmath>

#include "browser_analysis/browser_analysis.h"

namespace nuvra::browser_analysis {

namespace {

using js_parser::Node;
using js_parser::NodeKind;

std::string number_key_name(double value) {
  // Literals are never negative or NaN; an overflowing literal such as 1e400 is Infinity.
  if (std::isinf(value)) return "Infinity";
  // Fixed notation of the smallest double (5e-324) needs about 330 characters.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return "NaN";
  return std::string(buffer, end);
}

}  // namespace

std::optional<std::string> static_property_key_name(const Node& key) {
  switch (key.kind) {
    case NodeKind::IdentifierName:
    case NodeKind::StringLiteral:
    case NodeKind::BigIntLiteral:
      return std::string(key.text);
    case NodeKind::NumericLiteral:
      return number_key_name(key.number);
    case NodeKind::NullLiteral:
      return std::string("null");
    case NodeKind::RegExpLiteral:
      return "/" + std::string(key.text) + "/" + std::string(js_parser::regexp_flags(key));
    case NodeKind::TemplateLiteral:
      if (key.list.size == 1 && key.list[0]->has(js_parser::node_flags::HasCooked)) return std::string(key.list[0]->text);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace nuvra::browser_analysis
