// Tags and attributes: start, end and self-closing tags, names that run to a stop item,
// the three forms of attribute value, and the two spacing rules that let whitespace and
// `{# #}` comments stand between the parts of a tag. Quoted values end at the next quote,
// found with one memoised forward search.
#include "template_parser/grammar/runtime.h"
#include "util/ascii.h"

namespace nuvra::grammar::internal {

namespace {

using ascii::is_letter;

// Whether a stop item begins at the current position: one of `chars`, whitespace, or
// the pair "{#". A lone "{" is no stop item.
bool at_stop_item(const ParseState& st, std::string_view chars) {
  char c = st.text[st.pos];
  if (is_whitespace_byte(c)) return true;
  // A loop, not find: `chars` holds two to five bytes, and find is a library call per byte.
  for (char stop : chars)
    if (c == stop) return true;
  return c == '{' && st.pos + 1 < st.size && st.text[st.pos + 1] == '#';
}

// Consumes characters up to the first stop item or the end; returns how many bytes.
// Stop items begin with ASCII bytes, never part of a longer character, so stepping by
// bytes stops where stepping by characters would.
uint32_t skip_to_stop_item(ParseState& st, std::string_view chars) {
  uint32_t start = st.pos;
  while (!at_end(st) && !at_stop_item(st, chars)) ++st.pos;
  return st.pos - start;
}

constexpr std::string_view TAG_NAME_STOPS = "/>";
constexpr std::string_view ATTRIBUTE_NAME_STOPS = "=/><";
constexpr std::string_view UNQUOTED_VALUE_STOPS = "\"'=<>";

bool quoted_value(ParseState& st, char quote, SearchCache& cache) {
  if (at_end(st) || st.text[st.pos] != quote) return false;
  ++st.pos;
  st.pos = cache.find(st.pos, [&](uint32_t from) {
    size_t at = st.text.find(quote, from);
    return at == std::string_view::npos ? st.size : static_cast<uint32_t>(at);
  });
  return literal(st, std::string_view(&quote, 1));
}

// Both spacing rules begin with whitespace or a template comment.
bool at_spacing(const ParseState& st) {
  return !at_end(st) && (is_whitespace_byte(st.text[st.pos]) || at_template_comment(st));
}

}  // namespace

bool tag_name_attributes_spacing(ParseState& st, bool (*name)(ParseState&)) {
  if (!name(st)) return false;
  // A pair whose attribute fails is undone, leaving its whitespace to `spacing`.
  zero_or_more(st, [&] { return spacing_with_whitespace(st) && html_attribute(st); });
  while (spacing(st)) {
  }
  return true;
}

bool html_tag(ParseState& st) {
  return call_rule<GrammarRule::HtmlTag>(st, [&] {
    return html_start_tag(st) || html_end_tag(st) || html_self_closing_tag(st);
  });
}

bool html_start_tag(ParseState& st) {
  return call_rule<GrammarRule::HtmlStartTag>(st, [&] {
    return literal(st, "<") && tag_name_attributes_spacing(st, html_tag_name) &&
           literal(st, ">");
  });
}

bool html_end_tag(ParseState& st) {
  return call_rule<GrammarRule::HtmlEndTag>(st, [&] {
    return literal(st, "</") && tag_name_attributes_spacing(st, html_tag_name) &&
           literal(st, ">");
  });
}

bool html_self_closing_tag(ParseState& st) {
  return call_rule<GrammarRule::HtmlSelfClosingTag>(st, [&] {
    return literal(st, "<") && tag_name_attributes_spacing(st, html_tag_name) &&
           literal(st, "/") && literal(st, ">");
  });
}

bool html_tag_name(ParseState& st) {
  return call_rule<GrammarRule::HtmlTagName>(st, [&] {
    if (at_end(st) || !is_letter(st.text[st.pos])) return false;
    ++st.pos;
    skip_to_stop_item(st, TAG_NAME_STOPS);
    return true;
  });
}

bool html_attribute(ParseState& st) {
  return call_rule<GrammarRule::HtmlAttribute>(st, [&] {
    if (!html_meta_attribute_name(st) && !html_attribute_name(st)) return false;
    html_attribute_value(st);  // optional: a failed value leaves the attribute bare
    return true;
  });
}

bool html_meta_attribute_name(ParseState& st) {
  return call_rule<GrammarRule::HtmlMetaAttributeName>(st, [&] {
    if (!literal(st, "#n-")) return false;
    skip_to_stop_item(st, ATTRIBUTE_NAME_STOPS);
    return true;
  });
}

bool html_attribute_name(ParseState& st) {
  return call_rule<GrammarRule::HtmlAttributeName>(
      st, [&] { return skip_to_stop_item(st, ATTRIBUTE_NAME_STOPS) > 0; });
}

bool html_attribute_value(ParseState& st) {
  if (skips_attempt(st, !at_end(st) && (st.text[st.pos] == '=' || is_whitespace_byte(st.text[st.pos]))))
    return false;
  return call_rule<GrammarRule::HtmlAttributeValue>(st, [&] {
    whitespace_star(st);
    if (!literal(st, "=")) return false;
    whitespace_star(st);
    return double_quoted_value(st) || single_quoted_value(st) || unquoted_value(st);
  });
}

bool double_quoted_value(ParseState& st) {
  return call_rule<GrammarRule::DoubleQuotedValue>(
      st, [&] { return quoted_value(st, '"', st.double_quote); });
}

bool single_quoted_value(ParseState& st) {
  return call_rule<GrammarRule::SingleQuotedValue>(
      st, [&] { return quoted_value(st, '\'', st.single_quote); });
}

bool unquoted_value(ParseState& st) {
  return call_rule<GrammarRule::UnquotedValue>(
      st, [&] { return skip_to_stop_item(st, UNQUOTED_VALUE_STOPS) > 0; });
}

bool spacing(ParseState& st) {
  if (skips_attempt(st, at_spacing(st))) return false;
  return call_rule<GrammarRule::Spacing>(st,
                                         [&] { return whitespace(st) || template_comment(st); });
}

bool spacing_with_whitespace(ParseState& st) {
  if (skips_attempt(st, at_spacing(st))) return false;
  return call_rule<GrammarRule::SpacingWithWhitespace>(st, [&] {
    auto group = [&] {
      while (template_comment(st)) {
      }
      if (!whitespace(st)) return false;
      while (template_comment(st)) {
      }
      return true;
    };
    if (!sequence(st, group)) return false;
    zero_or_more(st, group);
    return true;
  });
}

}  // namespace nuvra::grammar::internal
