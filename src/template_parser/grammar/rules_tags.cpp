// Tags and attributes: start, end and self-closing tags, names that run to a stop item,
// the three forms of attribute value, and the two spacing rules that let whitespace and
// `{# #}` comments stand between the parts of a tag. Quoted values end at the next quote,
// found with one memoised forward search.
#include <array>

#include "html_transform/unit_search.h"
#include "template_parser/grammar/runtime.h"
#include "util/ascii.h"

namespace nuvra::grammar::internal {

namespace {

using ascii::is_letter;

// The bytes that may begin a stop item, one bit per kind of run: whitespace, "{" (a stop
// only as the pair "{#") and the run's own stop characters. One table load per byte
// instead of a chain of comparisons.
enum StopClass : uint8_t { TAG_NAME_STOPS = 1, ATTRIBUTE_NAME_STOPS = 2, UNQUOTED_VALUE_STOPS = 4 };
constexpr std::array<uint8_t, 256> STOP_CLASSES = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '{', '>'}) table[c] = 7;
  for (unsigned char c : {'/'}) table[c] |= TAG_NAME_STOPS | ATTRIBUTE_NAME_STOPS;
  for (unsigned char c : {'=', '<'}) table[c] |= ATTRIBUTE_NAME_STOPS | UNQUOTED_VALUE_STOPS;
  for (unsigned char c : {'"', '\''}) table[c] |= UNQUOTED_VALUE_STOPS;
  return table;
}();

// Consumes characters up to the first stop item of `stops` or the end; returns how many
// bytes. Stop items begin with ASCII bytes, never part of a longer character, so stepping
// by bytes stops where stepping by characters would.
uint32_t skip_to_stop_item(ParseState& st, StopClass stops) {
  const char* text = st.text.data();
  const uint32_t start = st.pos;
  uint32_t i = start;
  for (; i < st.size; ++i) {
    const char c = text[i];
    if ((STOP_CLASSES[static_cast<unsigned char>(c)] & stops) != 0 &&
        (c != '{' || (i + 1 < st.size && text[i + 1] == '#')))
      break;
  }
  st.pos = i;
  return i - start;
}


bool quoted_value(ParseState& st, char quote, SearchCache& cache) {
  if (at_end(st) || st.text[st.pos] != quote) return false;
  ++st.pos;
  st.pos = cache.find(st.pos, [&](uint32_t from) {
    return static_cast<uint32_t>(html_transform::find_unit(st.text.data(), from, st.size, quote));
  });
  return literal(st, std::string_view(&quote, 1));
}

// Both spacing rules begin with whitespace or a template comment.
bool at_spacing(const ParseState& st) {
  return !at_end(st) && (is_whitespace_byte(st.text[st.pos]) || at_template_comment(st));
}

// ---- the recording untracked run's path through a tag (see takes_quick_path) ------------
// Besides skipping the rule calls, it scans a tag's insides once where the start tag
// would fail and the self-closing tag repeat the scan.

// spacing_with_whitespace: a run of whitespace bytes and template comments holding at
// least one whitespace byte (the first group's leading comments must meet one).
bool quick_spacing_with_whitespace(ParseState& st) {
  if (!at_spacing(st)) return false;
  const uint32_t p = st.pos;
  const uint32_t index = open_match(st, GrammarRule::SpacingWithWhitespace, p);
  bool any_whitespace = false;
  for (;;) {
    if (!at_end(st) && is_whitespace_byte(st.text[st.pos])) {
      ++st.pos;
      any_whitespace = true;
    } else if (!at_template_comment(st) || !template_comment(st)) {
      break;
    }
  }
  if (!any_whitespace) {
    undo(st, p, index);
    return false;
  }
  close_match(st, index);
  return true;
}

// spacing: one whitespace byte or one template comment.
bool quick_spacing(ParseState& st) {
  if (!at_spacing(st)) return false;
  const uint32_t p = st.pos;
  if (is_whitespace_byte(st.text[p])) {
    ++st.pos;
    record_leaf(st, GrammarRule::Spacing, p);
    return true;
  }
  const uint32_t index = open_match(st, GrammarRule::Spacing, p);
  if (!template_comment(st)) {
    undo(st, p, index);
    return false;
  }
  close_match(st, index);
  return true;
}

// html_attribute_value; optional, so nothing to report.
void quick_attribute_value(ParseState& st) {
  if (at_end(st) || (st.text[st.pos] != '=' && !is_whitespace_byte(st.text[st.pos]))) return;
  const uint32_t p = st.pos;
  const uint32_t index = open_match(st, GrammarRule::HtmlAttributeValue, p);
  whitespace_star(st);
  if (!literal(st, "=")) return undo(st, p, index);
  whitespace_star(st);
  const uint32_t v = st.pos;
  if (quoted_value(st, '"', st.double_quote)) {
    record_leaf(st, GrammarRule::DoubleQuotedValue, v);
  } else if (st.pos = v; quoted_value(st, '\'', st.single_quote)) {
    record_leaf(st, GrammarRule::SingleQuotedValue, v);
  } else if (st.pos = v; skip_to_stop_item(st, UNQUOTED_VALUE_STOPS) > 0) {
    record_leaf(st, GrammarRule::UnquotedValue, v);
  } else {
    return undo(st, p, index);
  }
  close_match(st, index);
}

bool quick_attribute(ParseState& st) {
  const uint32_t p = st.pos;
  const uint32_t index = open_match(st, GrammarRule::HtmlAttribute, p);
  if (literal(st, "#n-")) {
    skip_to_stop_item(st, ATTRIBUTE_NAME_STOPS);
    record_leaf(st, GrammarRule::HtmlMetaAttributeName, p);
  } else if (skip_to_stop_item(st, ATTRIBUTE_NAME_STOPS) > 0) {
    record_leaf(st, GrammarRule::HtmlAttributeName, p);
  } else {
    undo(st, p, index);
    return false;
  }
  quick_attribute_value(st);
  close_match(st, index);
  return true;
}

// tag_name_attributes_spacing after the name.
void quick_attributes_spacing(ParseState& st) {
  for (;;) {
    const uint32_t p = st.pos;
    const auto mark = static_cast<uint32_t>(st.matches.size());
    if (!quick_spacing_with_whitespace(st)) break;
    if (!quick_attribute(st)) {
      undo(st, p, mark);
      break;
    }
  }
  while (quick_spacing(st)) {
  }
}

// html_tag: "</" begins only an end tag (a tag name begins with a letter); otherwise the
// start and the self-closing tag share their insides and differ in the closing bytes.
bool quick_html_tag(ParseState& st) {
  const uint32_t p = st.pos;
  if (p + 1 >= st.size || st.text[p] != '<') return false;
  const bool is_end = st.text[p + 1] == '/';
  const uint32_t name = p + (is_end ? 2 : 1);
  if (name >= st.size || !is_letter(st.text[name])) return false;
  const uint32_t outer = open_match(st, GrammarRule::HtmlTag, p);
  const uint32_t inner = open_match(st, GrammarRule::HtmlStartTag, p);
  st.pos = name + 1;
  skip_to_stop_item(st, TAG_NAME_STOPS);
  record_leaf(st, GrammarRule::HtmlTagName, name);
  quick_attributes_spacing(st);
  GrammarRule rule;
  if (literal(st, ">")) {
    rule = is_end ? GrammarRule::HtmlEndTag : GrammarRule::HtmlStartTag;
  } else if (!is_end && literal(st, "/>")) {
    rule = GrammarRule::HtmlSelfClosingTag;
  } else {
    undo(st, p, outer);
    return false;
  }
  st.matches[inner].rule = rule;
  close_match(st, inner);
  close_match(st, outer);
  return true;
}

}  // namespace

bool tag_name_attributes_spacing(ParseState& st, bool (*name)(ParseState&)) {
  if (!name(st)) return false;
  if (takes_quick_path(st)) {
    quick_attributes_spacing(st);
    return true;
  }
  // A pair whose attribute fails is undone, leaving its whitespace to `spacing`.
  zero_or_more(st, [&] { return spacing_with_whitespace(st) && html_attribute(st); });
  while (spacing(st)) {
  }
  return true;
}

bool html_tag(ParseState& st) {
  if (takes_quick_path(st)) return quick_html_tag(st);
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
