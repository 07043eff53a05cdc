// Shared helpers of the template formatter tests: parsing a template that must parse.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "template_parser/parser.h"

namespace nuvra::tfmt::testing {

inline tmpl::Template parse_ok(std::string_view text) {
  auto parsed = tmpl::parse_template_core(text, tmpl::TemplateLanguage::Unspecified, nullptr);
  if (!parsed.ok()) {
    ADD_FAILURE() << "does not parse: " << text << "\n" << parsed.error().display();
    return {};
  }
  return std::move(parsed).value();
}

// The first start tag of a template's top level.
inline const tmpl::Node& first_node(const tmpl::Template& t) {
  for (const tmpl::TemplateElement& e : t.elements) {
    if (e.kind == tmpl::TemplateElement::Kind::Node) return e.node();
  }
  static const tmpl::Node empty;
  ADD_FAILURE() << "no element";
  return empty;
}

}  // namespace nuvra::tfmt::testing
