// Fuzzes the whole template parse: no crash, and every token of a successful parse lies on
// character boundaries inside the source with content equal to the bytes it spans; a parse
// whose tokens view the source gives the same result, each view at its own span.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "template_parser/parser.h"
#include "util/utf8.h"

namespace {
using namespace nuvra::template_parser;
std::string_view g_source;

void check(const Token& t) {
  if (t.start_index > t.end_index || t.end_index > g_source.size() || !nuvra::utf8::is_boundary(g_source, t.start_index) ||
      !nuvra::utf8::is_boundary(g_source, t.end_index) ||
      t.content != g_source.substr(t.start_index, t.end_index - t.start_index) ||
      (t.content.is_view() && t.content.data() != g_source.data() + t.start_index))
    std::abort();
}

void walk(const Template& tpl, int depth) {
  if (depth > 2000) std::abort();
  for (const Token& t : tpl.used_variables) check(t);
  for (const Comment& c : tpl.comments) check(c.token), check(c.value);
  for (const TemplateElement& e : tpl.elements) {
    if (e.kind == TemplateElement::Kind::Text) check(e.text().token);
    if (e.kind == TemplateElement::Kind::Expr) check(e.expr().token), check(e.expr().value);
    if (e.kind != TemplateElement::Kind::Node) continue;
    check(e.node().start_tag().token);
    for (const HtmlAttr& a : e.node().start_tag().attrs) check(a.token);
    if (e.node().kind == Node::Kind::WithBody) walk(*e.node().with_body().body, depth + 1);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!nuvra::utf8::is_valid(text)) return 0;
  g_source = text;
  auto result = parse_template_core(text, TemplateLanguage::Python, nullptr);
  if (result.ok()) walk(result.value(), 0);
  else (void)result.error().display();
  auto viewed = parse_template_core(text, TemplateLanguage::Python, nullptr, TokenTexts::ViewSource);
  if (viewed.ok() != result.ok() || (viewed.ok() && !(viewed.value() == result.value()))) std::abort();
  if (viewed.ok()) walk(viewed.value(), 0);
  else if (viewed.error().display() != result.error().display()) std::abort();
  return 0;
}
