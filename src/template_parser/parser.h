// The template parser's entry: template text becomes a validated Template, or one
// TemplateParseError (positioned in the text, or a bare message).
#pragma once

#include <string_view>

#include "template_parser/ast.h"
#include "template_parser/errors.h"
#include "template_parser/language.h"
#include "template_parser/tag_rules.h"

namespace nuvra::template_parser {

// What the texts of a parsed tree's tokens are: copies of the source, or views into it. With
// views the caller keeps `text` alive and unchanged for as long as the tree or any copy of its
// tokens lives; texts that are not slices of `text` are owned either way.
enum class TokenTexts : uint8_t { Copied, ViewSource };

// Parses one complete template. `user_rules` may be null (no caller rules). The empty text
// gives an empty Template without running the grammar.
ParseResult<Template> parse_template_core(std::string_view text, TemplateLanguage language,
                                          SharedUserTagRules user_rules, TokenTexts texts = TokenTexts::Copied);

}  // namespace nuvra::template_parser
