// Functions shared between the driver, the tag, attribute, clause and scope builders.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "template_parser/parser_context.h"

namespace nuvra::template_parser {

using grammar::GrammarRule;
using grammar::MatchView;

// Fragment attribute values may nest templates inside templates this deep.
inline constexpr uint32_t kMaxFragmentDepth = 64;

// The driver over the text `ctx.index` holds.
ParseResult<Template> parse_template_elements(ParserContext& ctx);

// The template comments among `matches` and in their nested spacing, in text order; and
// whether a match is one the split takes out.
ParseResult<std::vector<Comment>> inner_comments(const ParserContext& ctx, MatchView::Children matches);
// (Inline: asked for nearly every inner match of every tag.)
inline bool is_split_out(MatchView m) {
  const std::vector<grammar::RuleMatch>& all = m.tree->matches;
  GrammarRule rule = all[m.index].rule;
  if (rule == GrammarRule::TemplateElement)
    return m.index + 1 < all[m.index].subtree_end && all[m.index + 1].rule == GrammarRule::TemplateComment;
  return rule == GrammarRule::Spacing || rule == GrammarRule::SpacingWithWhitespace;
}
// The first match at or after `from` that a split keeps, or `to`.
inline MatchView::ChildIterator next_kept(MatchView::ChildIterator from, MatchView::ChildIterator to) {
  while (from != to && is_split_out(*from)) ++from;
  return from;
}
ParseResult<Comment> comment_from_match(const ParserContext& ctx, MatchView m);
// Whether a tag's inner matches may hold template comments (a comment element, or one
// anywhere in spacing). Rare: most tags skip the collecting pass and its result.
bool may_hold_comments(MatchView tag);

// Invariant checks on the grammar's matches (errors at the unshifted match span). The
// passing case is inline: these run for nearly every match the parser reads.
ParseResult<void> rule_mismatch(const ParserContext& ctx, MatchView m, GrammarRule rule);
ParseResult<void> rules_mismatch(const ParserContext& ctx, MatchView m, std::initializer_list<GrammarRule> rules);
inline ParseResult<void> expect_rule(const ParserContext& ctx, MatchView m, GrammarRule rule) {
  if (m.rule() == rule) return {};
  return rule_mismatch(ctx, m, rule);
}
inline ParseResult<void> expect_one_of_rules(const ParserContext& ctx, MatchView m,
                                             std::initializer_list<GrammarRule> rules) {
  for (GrammarRule r : rules)
    if (m.rule() == r) return {};
  return rules_mismatch(ctx, m, rules);
}
std::optional<MatchView> first_child(MatchView m);

// Tags.
struct StartTagResult {
  HtmlStartTag tag;
  ThinList<Token> introduced_variables;
  std::vector<StaticNamedSlot> fragment_slots;
};
ParseResult<StartTagResult> parse_start_tag(MatchView m, ParserContext& ctx);
// The same, filling records the caller holds (an open element's).
ParseResult<void> parse_start_tag_into(MatchView m, ParserContext& ctx, HtmlStartTag& tag,
                                       ThinList<Token>& introduced_variables,
                                       std::vector<StaticNamedSlot>& fragment_slots);
ParseResult<HtmlEndTag> parse_end_tag(MatchView m, const ParserContext& ctx);
ParseResult<void> parse_end_tag_into(MatchView m, const ParserContext& ctx, HtmlEndTag& tag);
ParseResult<Comment> parse_template_comment(MatchView m, const ParserContext& ctx);
Text parse_text_element(MatchView m, const ParserContext& ctx);

// Attributes and clauses.
// The kept matches of [from, to) are the attributes (no list of them is made), appended to
// lists the caller holds (a start tag's, which start empty).
ParseResult<void> parse_attributes_into(MatchView::ChildIterator from, MatchView::ChildIterator to, ParserContext& ctx,
                                        ThinList<HtmlAttr>& attrs, std::vector<StaticNamedSlot>& fragment_slots);
ParseResult<std::vector<Token>> parse_tag_clauses(std::string_view tag_name, const Token& tag_token,
                                                  ThinList<HtmlAttr>& attrs, const ParserContext& ctx);
ParseResult<Expr> parse_expression_element(MatchView m, const ParserContext& ctx);
struct ExpressionTokens {
  std::vector<Token> used_variables;
  std::vector<Comment> comments;
};
// `span` is the code's span in the parsed text's own coordinates, if known.
ParseResult<ExpressionTokens> parse_expression_text(const Token& code, std::optional<ByteRange> span,
                                                    const ParserContext& ctx);
// Moves a backend token (relative to `code`) into source coordinates.
void move_token(Token& t, const Token& code);

// Variables.
std::vector<Token> collect_introduced_variables(const ThinList<TemplateElement>& elements, const ParserContext& ctx);
ParseResult<void> check_variable_definition(const ThinList<TemplateElement>& elements,
                                            const std::vector<std::string>& used_keys,
                                            std::vector<std::string>& scope, const ParserContext& ctx);
std::vector<Token> propagate_used_variables(Template& container);

// Node assembly.
Node assemble_with_body(HtmlStartTag&& start, HtmlEndTag&& end, Template&& body, ThinList<Token>&& introduced);
// A node's own comment list from its parts: body, end tag, attributes, start tag.
void gather_node_comments(NodeWithBody& node);
void gather_node_comments(NodeSelfClosing& node);

}  // namespace nuvra::template_parser
