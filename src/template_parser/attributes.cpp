// Attributes: value forms, kinds (static, expression, template fragment, metadata), the
// immediate validation of expression values and the nested parse of template values.
#include "template_parser/classify.h"
#include "template_parser/parser_internal.h"
#include "template_parser/validate_internal.h"
#include "util/ascii.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::template_parser {

namespace {

// A sub-token of `t` from byte `from` to `to`, its position advanced over the skipped bytes.
Token sub_token(const Token& t, uint32_t from, uint32_t to) {
  // Needs from <= to within t.content; both offsets are bytes into the content, and the line and
  // column are moved past the skipped prefix, so positions in the slice stay accurate in the
  // document.
  Token out;
  out.content = t.content.slice(from, to - from);
  out.start_index = t.start_index + from;
  out.end_index = t.start_index + to;
  LineColumn at = advance({t.line_col.line, t.line_col.column}, std::string_view(t.content).substr(0, from),
                          LineBreak::newline);
  out.line_col = {at.line, at.column};
  return out;
}

// Whether an "n-" attribute's value is a template: a fragment, or markup whose last element
// closes (end tag, self-closing or void tag, raw or text container element).
bool is_markup_value(std::string_view inner) {
  // Cheap rejections first: after trimming the value must start with '<' and an ASCII letter, so
  // "< div", "<!-- x -->" and "a <b>" are not markup.
  std::string_view trimmed = unicode::trim_white_space(inner);
  if (trimmed.size() < 2 || trimmed[0] != '<') return false;
  char c = trimmed[1];
  if (!ascii::is_letter(c)) return false;
  // A value the template grammar cannot parse is not markup.
  auto run = grammar::grammar_parse(GrammarRule::Template, trimmed);
  if (!run.ok()) return false;
  std::optional<MatchView> last;
  // Only the last element decides; earlier elements are not checked.
  for (MatchView child : run->root().children())
    if (child.rule() == GrammarRule::TemplateElement) last = child;
  if (!last) return false;
  auto inner_match = first_child(*last);
  if (!inner_match) return false;
  switch (inner_match->rule()) {
    case GrammarRule::HtmlRaw:
    case GrammarRule::HtmlTextContainer: return true;
    case GrammarRule::HtmlTag: {
      auto tag = first_child(*inner_match);
      if (!tag) return false;
      // "<br>" counts because br is void, while a lone "<div>" does not, because its start tag
      // leaves the element open.
      if (tag->rule() == GrammarRule::HtmlEndTag || tag->rule() == GrammarRule::HtmlSelfClosingTag) return true;
      if (tag->rule() != GrammarRule::HtmlStartTag) return false;
      for (MatchView part : tag->children())
        if (part.rule() == GrammarRule::HtmlTagName) return is_void_element(part.text(trimmed));
      return false;
    }
    default: return false;
  }
}

// Whether a value may start with '<' once White_Space is trimmed, as both template forms
// do: ASCII decides at the first bytes, anything else goes to the full checks.
bool may_open_with_tag(std::string_view value) {
  // Leading space and \t through \r are skipped, and the first other ASCII byte decides: "  <b>"
  // is true and "x<b>" is false. Any non-ASCII byte answers true, because it may be Unicode white
  // space before '<'. An empty or blank value is false.
  for (char c : value) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return true;
    if (u != ' ' && (u < '\t' || u > '\r')) return u == '<';
  }
  return false;
}

ParseResult<Template> parse_nested_template(const Token& token, const ParserContext& parent) {
  // The depth is checked before any work, so a chain of fragments inside fragments stops at
  // kMaxFragmentDepth.
  if (parent.fragment_depth + 1 > kMaxFragmentDepth)
    return unexpected(parent.error_at_token(token, "Template attribute values are nested too deeply"));
  TextIndex index(token.content);
  // The child context shares the parent's shared state but reads the token's text through a local
  // index, which the parse finishes with before returning.
  ParserContext child{parent.shared, &index};
  child.base_offset = token.start_index;
  child.base_line = token.line_col.line - 1;
  child.base_column = token.line_col.column - 1;
  child.fragment_depth = parent.fragment_depth + 1;
  return parse_template_elements(child);
}

}  // namespace

ParseResult<void> parse_attributes_into(MatchView::ChildIterator from, MatchView::ChildIterator to, ParserContext& ctx,
                                        ThinList<HtmlAttr>& attrs, std::vector<StaticNamedSlot>& fragment_slots) {
  // Room for exactly the attributes: an attribute is large, and a list grown by doubling
  // keeps up to half of its room unused for the life of the tree.
  size_t count = 0;
  // The counting pass looks only at HtmlAttribute children, so the room matches the number of
  // attributes the loop below accepts.
  for (auto it = from; it != to; ++it) count += (*it).rule() == GrammarRule::HtmlAttribute;
  if (count) attrs.reserve(count);
  for (auto it = next_kept(from, to); it != to; it = next_kept(std::next(it), to)) {
    MatchView m = *it;
    NUVRA_TRY_VOID(expect_rule(ctx, m, GrammarRule::HtmlAttribute));
    // Filled in place: an attribute is large, and a temporary would cost a move and a destruction.
    HtmlAttr& attr = attrs.emplace_back();
    ctx.fill_token(attr.token, m);
    MatchView::Children parts = m.children();
    // An attribute's first part is its name, and an optional second part is its value; without a
    // second part, value and inner_value stay empty.
    if (parts.empty()) return unexpected(ctx.error_at_match(m, "html_attribute should contain html_attribute_name"));
    MatchView name = *parts.begin();
    NUVRA_TRY_VOID(
        expect_one_of_rules(ctx, name, {GrammarRule::HtmlAttributeName, GrammarRule::HtmlMetaAttributeName}));
    ctx.fill_token(attr.key, name);
    bool is_meta = name.rule() == GrammarRule::HtmlMetaAttributeName;
    if (auto second = std::next(parts.begin()); second != parts.end()) {
      MatchView value_match = *second;
      auto value = first_child(value_match);
      if (!value)
        return unexpected(ctx.error_at_match(
            value_match, "html_attribute_value should contain double_quoted_value, single_quoted_value, or unquoted_value"));
      switch (value->rule()) {
        case GrammarRule::UnquotedValue:
          ctx.fill_token(attr.value.emplace(), *value);
          // An unquoted value has no quotes to strip, so both tokens hold the same text.
          attr.inner_value = attr.value;
          break;
        case GrammarRule::SingleQuotedValue:
        case GrammarRule::DoubleQuotedValue: {
          ctx.fill_token(attr.value.emplace(), *value);
          // Inside the quotes; the cursor is at the opening quote, one byte before.
          uint32_t size = value->end() - value->start();
          // For "ab" at offset 10 the size is 4, so the inner token spans 11 to 13 and holds ab.
          ctx.fill_token(attr.inner_value.emplace(), value->start() + 1,
                         value->start() + (size >= 2 ? size - 1 : size));
          attr.quote_char = value->rule() == GrammarRule::SingleQuotedValue ? U'\'' : U'"';
          break;
        }
        default:
          return unexpected(ctx.error_at_match(
              *value, "Expected double_quoted_value, single_quoted_value, or unquoted_value, got " +
                          std::string(grammar::rule_name(value->rule()))));
      }
    }
    const TokenText& key = attr.key.content;
    // Any value is refused here, even an empty "".
    if (attr.value && (key == "n-else" || key == "n-empty"))
      return unexpected(ctx.error_at_token(attr.token, "'" + key + "' takes no value. Write it as a bare control-flow marker."));

    if (is_meta) {
      if (key == "#n-key") {
        // The value must be present and not blank; it is then parsed as an expression, and the
        // attribute takes that expression's used variables and comments.
        if (!attr.inner_value || is_white_space_only(attr.inner_value->content))
          return unexpected(ctx.error_at_token(
              attr.token, "'#n-key' must have an expression value whose result is the node's key, e.g. "
                          "#n-key=\"item.id\"."));
        NUVRA_TRY(ExpressionTokens e, parse_expression_text(*attr.inner_value, std::nullopt, ctx));
        attr.used_variables = std::move(e.used_variables);
        attr.comments = std::move(e.comments);
        attr.kind = HtmlAttrKind::Meta;
      } else if (key == "#n-ignore") {
        if (attr.value)
          return unexpected(ctx.error_at_token(
              attr.token, "'#n-ignore' takes no value. Write the bare marker ('#n-ignore') to opt the element "
                          "subtree or component range out of morphing."));
        attr.kind = HtmlAttrKind::Meta;
      } else {
        // The '#n-' channel accepts only '#n-key' and '#n-ignore'; every other name is an error at
        // the key.
        return unexpected(ctx.error_at_token(
            attr.key, "Unknown '#n-*' attribute '" + key +
                          "'. The '#n-*' channel is reserved for framework metadata about the node, and has exactly "
                          "two members: '#n-key' and '#n-ignore'."));
      }
    } else if (key.size() >= 2 && key.compare(0, 2, "n-") == 0) {
      // An "n-" attribute is an expression unless its value proves to be a template; with no value
      // it stays an expression with no used variables.
      attr.kind = HtmlAttrKind::Expression;
      if (attr.inner_value) {
        const Token& inner = *attr.inner_value;
        std::optional<FragmentInner> fragment;
        bool is_template = false;
        // The byte check runs first so most expression values skip the fragment search and the
        // full markup parse.
        if (may_open_with_tag(inner.content)) {
          fragment = find_fragment_delimiters(inner.content);
          is_template = fragment.has_value() || is_markup_value(inner.content);
        }
        if (is_template) {
          // Conditions and loop clauses must be expressions; other "n-" attributes may hold
          // templates.
          if (key == "n-if" || key == "n-elif")
            return unexpected(ctx.error_at_token(
                attr.token, "'" + key + "' condition must be an expression; template values are not allowed."));
          if (key == "n-for")
            return unexpected(ctx.error_at_token(
                attr.token, "'n-for' must contain a for-loop clause expression; template values are not allowed."));
          // For a fragment only the text between its delimiters is parsed, through sub_token, so
          // nested positions stay document offsets.
          Token text = fragment ? sub_token(inner, fragment->start, fragment->end) : inner;
          NUVRA_TRY(Template nested, parse_nested_template(text, ctx));
          // The variables the nested elements introduce are recorded under the attribute's start
          // and end offsets.
          ctx.shared->fragment_scopes[{attr.token.start_index, attr.token.end_index}] =
              collect_introduced_variables(nested.elements, ctx);
          attr.kind = HtmlAttrKind::Template;
          attr.used_variables = nested.used_variables;
          attr.comments = nested.comments;
          // Slots declared inside the value are moved to the caller's list instead of staying in
          // the discarded nested template.
          for (StaticNamedSlot& s : nested.slots) fragment_slots.push_back(std::move(s));
        } else {
          NUVRA_TRY(ExpressionTokens e, parse_expression_text(inner, std::nullopt, ctx));
          attr.used_variables = std::move(e.used_variables);
          attr.comments = std::move(e.comments);
        }
      }
    } else {
      // Any other name is static, and its value is never parsed.
      attr.kind = HtmlAttrKind::Static;
    }
  }
  return {};
}

}  // namespace nuvra::template_parser
