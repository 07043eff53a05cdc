// Shared helpers of the template formatter tests: parsing a template that must parse.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "template_parser/parser.h"

namespace nuvra::template_formatter::testing {

inline template_parser::Template parse_ok(std::string_view text) {
  auto parsed = template_parser::parse_template_core(text, template_parser::TemplateLanguage::Unspecified, nullptr);
  if (!parsed.ok()) {
    ADD_FAILURE() << "does not parse: " << text << "\n" << parsed.error().display();
    return {};
  }
  return std::move(parsed).value();
}

// The first start tag of a template's top level.
inline const template_parser::Node& first_node(const template_parser::Template& t) {
  for (const template_parser::TemplateElement& e : t.elements) {
    if (e.kind == template_parser::TemplateElement::Kind::Node) return e.node();
  }
  static const template_parser::Node empty;
  ADD_FAILURE() << "no element";
  return empty;
}

}  // namespace nuvra::template_formatter::testing
