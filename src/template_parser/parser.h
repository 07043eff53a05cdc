// The template parser's entry: template text becomes a validated Template, or one
// TemplateParseError (positioned in the text, or a bare message).
#pragma once

#include <string_view>

#include "template_parser/ast.h"
#include "template_parser/errors.h"
#include "template_parser/language.h"
#include "template_parser/tag_rules.h"

namespace nuvra::template_parser {

// Parses one complete template. `user_rules` may be null (no caller rules). The empty text
// gives an empty Template without running the grammar.
ParseResult<Template> parse_template_core(std::string_view text, TemplateLanguage language,
                                          SharedUserTagRules user_rules);

}  // namespace nuvra::template_parser
