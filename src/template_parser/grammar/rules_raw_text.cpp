// Raw-text elements: script, style, textarea and title, four families of six rules that
// differ only in rule numbers and tag-name literal. Their bodies are text, `{{ }}` and
// `{# #}` up to the element's own end tag. A failed element (no end tag) is memoised so
// that a run of unclosed elements stays linear.
#include <algorithm>
#include <iterator>

#include "template_parser/grammar/runtime.h"

namespace nuvra::grammar::internal {

namespace {

// Families are numbered 0 script, 1 style, 2 textarea, 3 title; a family's six rules are
// consecutive: element, start tag, end tag, content, text, tag name.
constexpr GrammarRule rule_at(uint32_t base, uint32_t offset) {
  return static_cast<GrammarRule>(base + offset);
}
constexpr uint32_t FAMILY_BASE[4] = {15, 21, 27, 33};
constexpr std::string_view FAMILY_NAME[4] = {"script", "style", "textarea", "title"};

template <int F>
constexpr GrammarRule family_rule(uint32_t offset) {
  return rule_at(FAMILY_BASE[F], offset);
}

}  // namespace

bool html_text_container(ParseState& st) {
  return call_rule<GrammarRule::HtmlTextContainer>(st, [&] {
    return raw_text_element<0>(st) || raw_text_element<1>(st) || raw_text_element<2>(st) ||
           raw_text_element<3>(st);
  });
}

template <int F>
bool raw_text_element(ParseState& st) {
  return call_rule<family_rule<F>(0)>(st, [&] {
    if (!raw_text_start_tag<F>(st)) return false;
    RawTextMemo& memo = st.raw_text[F];
    const uint32_t content_start = st.pos;
    // Seen before: the content scan would pass the same items to the same stop and the
    // end tag would fail there again. The bookkeeping (when tracked) already holds every
    // attempt such a repeat would record (its failure position is at or past the stop),
    // so failing at once leaves the outcome unchanged.
    if (st.memoize && memo.valid && memo.content_start <= content_start &&
        content_start < memo.stop && (!st.tracks_failures || st.fail_pos >= memo.stop)) {
      auto it = std::upper_bound(
          memo.items.begin(), memo.items.end(), content_start,
          [](uint32_t pos, const RawTextItem& item) { return pos < item.start; });
      if (it != memo.items.begin()) {
        const RawTextItem& item = *std::prev(it);
        if (item.start == content_start || (item.is_text && content_start < item.end)) return false;
      }
    }
    st.raw_text_scratch.clear();
    st.raw_text_scratch.reserve(8);  // one allocation per run for the usual few items
    if (!raw_text_content<F>(st)) return false;
    const uint32_t stop = st.pos;
    if (raw_text_end_tag<F>(st)) return true;
    memo.valid = true;
    memo.content_start = content_start;
    memo.stop = stop;
    memo.items.swap(st.raw_text_scratch);
    return false;
  });
}

template <int F>
bool raw_text_start_tag(ParseState& st) {
  return call_rule<family_rule<F>(1)>(st, [&] {
    return literal(st, "<") && tag_name_attributes_spacing(st, raw_text_tag_name<F>) &&
           literal(st, ">");
  });
}

template <int F>
bool raw_text_end_tag(ParseState& st) {
  return call_rule<family_rule<F>(2)>(st, [&] {
    return literal(st, "</") && tag_name_attributes_spacing(st, raw_text_tag_name<F>) &&
           literal(st, ">");
  });
}

template <int F>
bool raw_text_content(ParseState& st) {
  return call_rule<family_rule<F>(3)>(st, [&] {
    for (;;) {
      const uint32_t start = st.pos;
      if (template_expression(st) || template_comment(st)) {
        st.raw_text_scratch.push_back({start, st.pos, false});
        continue;
      }
      if (!raw_text_text<F>(st)) break;
      st.raw_text_scratch.push_back({start, st.pos, true});
    }
    return true;
  });
}

template <int F>
bool raw_text_text(ParseState& st) {
  return call_rule<family_rule<F>(4)>(st, [&] {
    const uint32_t start = st.pos;
    while (!at_end(st)) {
      // The end-tag test fails at once unless the text begins with "</" there; skipping
      // it elsewhere records nothing different, since a failing test attempt is not
      // tracked.
      const char c = st.text[st.pos];
      if (c == '<' && starts_with(st, "</") &&
          !not_followed_by(st, [&] { return raw_text_end_tag<F>(st); }))
        break;
      if (c == '{' && (starts_with(st, "{{") || starts_with(st, "{#"))) break;
      // Every stop begins with an ASCII byte, never part of a longer character, so
      // stepping by bytes stops where stepping by characters would.
      ++st.pos;
    }
    return st.pos > start;
  });
}

template <int F>
bool raw_text_tag_name(ParseState& st) {
  return call_rule<family_rule<F>(5)>(st,
                                      [&] { return case_insensitive_literal(st, FAMILY_NAME[F]); });
}

template bool raw_text_element<0>(ParseState&);
template bool raw_text_element<1>(ParseState&);
template bool raw_text_element<2>(ParseState&);
template bool raw_text_element<3>(ParseState&);
template bool raw_text_start_tag<0>(ParseState&);
template bool raw_text_start_tag<1>(ParseState&);
template bool raw_text_start_tag<2>(ParseState&);
template bool raw_text_start_tag<3>(ParseState&);
template bool raw_text_end_tag<0>(ParseState&);
template bool raw_text_end_tag<1>(ParseState&);
template bool raw_text_end_tag<2>(ParseState&);
template bool raw_text_end_tag<3>(ParseState&);
template bool raw_text_content<0>(ParseState&);
template bool raw_text_content<1>(ParseState&);
template bool raw_text_content<2>(ParseState&);
template bool raw_text_content<3>(ParseState&);
template bool raw_text_text<0>(ParseState&);
template bool raw_text_text<1>(ParseState&);
template bool raw_text_text<2>(ParseState&);
template bool raw_text_text<3>(ParseState&);
template bool raw_text_tag_name<0>(ParseState&);
template bool raw_text_tag_name<1>(ParseState&);
template bool raw_text_tag_name<2>(ParseState&);
template bool raw_text_tag_name<3>(ParseState&);

}  // namespace nuvra::grammar::internal
