// Start tags, end tags, text and template comments from their grammar matches.
#include "template_parser/parser_internal.h"

namespace nuvra::template_parser {

namespace {

// The grammar rules a start or end tag's name may match: the plain tag name and each raw-text
// element's name rule.
constexpr std::initializer_list<GrammarRule> kTagNameRules = {
    GrammarRule::HtmlTagName,       GrammarRule::HtmlRawTagName,      GrammarRule::HtmlScriptTagName,
    GrammarRule::HtmlStyleTagName,  GrammarRule::HtmlTextareaTagName, GrammarRule::HtmlTitleTagName};

TemplateParseError reserved_name_error(const ParserContext& ctx, const Token& name) {
  return ctx.error_at_token(name, "Tag name '" + name.content +
                                      "' is reserved and cannot be used as a regular HTML tag. Use the special "
                                      "syntax instead.");
}

}  // namespace

// Reports whether a tag's match may contain template comments, so callers skip inner_comments on
// most tags. Only direct children are visited. A TemplateElement child counts when its first
// descendant is a TemplateComment; a Spacing child counts when any of its descendants is one.
bool may_hold_comments(MatchView m) {
  const std::vector<grammar::RuleMatch>& all = m.tree->matches;
  // Each child's subtree_end is the index of its next sibling, so i hops from sibling to sibling
  // and stops at the parent's subtree_end.
  for (uint32_t i = m.index + 1, end = all[m.index].subtree_end; i < end; i = all[i].subtree_end) {
    GrammarRule rule = all[i].rule;
    if (rule == GrammarRule::TemplateElement) {
      if (i + 1 < all[i].subtree_end && all[i + 1].rule == GrammarRule::TemplateComment) return true;
    } else if (rule == GrammarRule::Spacing || rule == GrammarRule::SpacingWithWhitespace) {
      for (uint32_t j = i + 1; j < all[i].subtree_end; ++j)
        if (all[j].rule == GrammarRule::TemplateComment) return true;
    }
  }
  return false;
}

ParseResult<void> parse_start_tag_into(MatchView m, ParserContext& ctx, HtmlStartTag& tag,
                                       ThinList<Token>& introduced_variables,
                                       std::vector<StaticNamedSlot>& fragment_slots) {
  ctx.fill_token(tag.token, m);
  MatchView::Children children = m.children();
  // Comments are gathered from all children before the name is read; no kept child is consumed
  // here.
  if (may_hold_comments(m)) {
    NUVRA_TRY(tag.comments, inner_comments(ctx, children));
  }
  // The first kept child must be the tag name; attributes follow it.
  MatchView::ChildIterator first = next_kept(children.begin(), children.end());
  if (first == children.end()) return unexpected(ctx.error_at_match(m, "html_start_tag should contain html_tag_name"));
  MatchView name = *first;
  NUVRA_TRY_VOID(expect_one_of_rules(ctx, name, kTagNameRules));
  ctx.fill_token(tag.name, name);
  // The reserved-name check applies only to names matched by HtmlTagName, not to the raw-text name
  // rules.
  if (name.rule() == GrammarRule::HtmlTagName && tag.name.content == "n-raw")
    return unexpected(reserved_name_error(ctx, tag.name));
  // Attributes are filled in first, because parse_tag_clauses reads tag.attrs to produce the
  // variables the tag introduces.
  NUVRA_TRY_VOID(parse_attributes_into(std::next(first), children.end(), ctx, tag.attrs, fragment_slots));
  NUVRA_TRY(introduced_variables, parse_tag_clauses(tag.name.content, tag.token, tag.attrs, ctx));
  return {};
}

ParseResult<StartTagResult> parse_start_tag(MatchView m, ParserContext& ctx) {
  StartTagResult result;
  NUVRA_TRY_VOID(parse_start_tag_into(m, ctx, result.tag, result.introduced_variables, result.fragment_slots));
  return result;
}

ParseResult<HtmlEndTag> parse_end_tag(MatchView m, const ParserContext& ctx) {
  HtmlEndTag tag;
  NUVRA_TRY_VOID(parse_end_tag_into(m, ctx, tag));
  return tag;
}

ParseResult<void> parse_end_tag_into(MatchView m, const ParserContext& ctx, HtmlEndTag& tag) {
  ctx.fill_token(tag.token, m);
  MatchView::Children children = m.children();
  if (may_hold_comments(m)) {
    NUVRA_TRY(tag.comments, inner_comments(ctx, children));
  }
  // Builds the rule name only when an error message needs it.
  auto rule = [&] { return std::string(grammar::rule_name(m.rule())); };  // for messages only
  MatchView::ChildIterator name = next_kept(children.begin(), children.end());
  if (name == children.end()) return unexpected(ctx.error_at_match(m, rule() + " should contain tag name"));
  NUVRA_TRY_VOID(expect_one_of_rules(ctx, *name, kTagNameRules));
  ctx.fill_token(tag.name, *name);
  if ((*name).rule() == GrammarRule::HtmlTagName && tag.name.content == "n-raw")
    return unexpected(reserved_name_error(ctx, tag.name));
  // Any kept child after the name fails, since an end tag carries no attributes.
  MatchView::ChildIterator extra = next_kept(std::next(name), children.end());
  if (extra != children.end())
    return unexpected(ctx.error_at_match(*extra, rule() + " must not contain any attributes"));
  return {};
}

Text parse_text_element(MatchView m, const ParserContext& ctx) { return Text{ctx.token(m)}; }

ParseResult<Comment> parse_template_comment(MatchView m, const ParserContext& ctx) {
  Comment c;
  c.token = ctx.token(m);
  // When the grammar yields a content child, its token is the value. Otherwise the value is cut
  // from the whole comment token with two bytes off each end. For a token spanning 10 to 20 at
  // column 5, the value spans 12 to 18 at column 7.
  if (auto inner = first_child(m)) {
    NUVRA_TRY_VOID(expect_rule(ctx, *inner, GrammarRule::TemplateCommentContent));
    c.value = ctx.token(*inner);
    return c;
  }
  const TokenText& content = c.token.content;
  // A token shorter than four bytes gets empty content rather than an out-of-range slice.
  c.value.content = content.size() >= 4 ? content.slice(2, content.size() - 4) : TokenText();
  c.value.start_index = c.token.start_index + 2;
  // Clamped at 0 so an end index below 2 does not wrap around the unsigned range.
  c.value.end_index = c.token.end_index >= 2 ? c.token.end_index - 2 : 0;
  c.value.line_col = {c.token.line_col.line, c.token.line_col.column + 2};
  return c;
}

}  // namespace nuvra::template_parser
