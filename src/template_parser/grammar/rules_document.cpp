// Document structure: `template`, the choice of `template_element`, HTML comments,
// declarations, processing instructions and the verbatim `n-raw` element. Bodies that run
// to a terminator are one memoised forward search each.
#include "template_parser/grammar/runtime.h"
#include "util/ascii.h"

namespace nuvra::grammar::internal {

namespace {

uint32_t find_literal(const ParseState& st, uint32_t from, std::string_view lit) {
  size_t at = st.text.find(lit, from);
  return at == std::string_view::npos ? st.size : static_cast<uint32_t>(at);
}

}  // namespace

bool eoi(ParseState& st) {
  return call_rule<GrammarRule::Eoi>(st, [&] { return at_end(st); });
}

bool template_rule(ParseState& st) {
  return call_rule<GrammarRule::Template>(st, [&] {
    while (template_element(st)) {
    }
    return eoi(st);
  });
}

namespace {

// Whether the text at `at` begins with `lower` in either case (ASCII letters only).
bool has_prefix_ignoring_case(const ParseState& st, uint32_t at, std::string_view lower) {
  if (st.size - at < lower.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i)
    if (ascii::to_lower(st.text[at + i]) != lower[i]) return false;
  return true;
}

// The choices of template_element in their order, leaving out those whose leading
// literals cannot match here. Only for untracked runs, where a failed attempt leaves no
// trace: a tracked run must make every attempt so that it is counted.
bool element_by_first_bytes(ParseState& st) {
  const uint32_t p = st.pos;
  const char c = st.text[p];
  const char next = p + 1 < st.size ? st.text[p + 1] : '\0';
  if (c == '{') return template_expression(st) || template_comment(st) || text(st);
  if (c != '<') return text(st);
  if (next == '!') return html_comment(st) || html_directive(st) || text(st);
  if (next == '?') return html_processing_instruction(st) || text(st);
  if (next == '/') return html_tag(st) || text(st);
  const bool may_be_raw = next == 'n' && st.text.substr(p + 1).starts_with("n-raw");
  const char lower = ascii::to_lower(next);
  const bool may_be_text_container =
      (lower == 's' && (has_prefix_ignoring_case(st, p + 1, "script") ||
                        has_prefix_ignoring_case(st, p + 1, "style"))) ||
      (lower == 't' && (has_prefix_ignoring_case(st, p + 1, "textarea") ||
                        has_prefix_ignoring_case(st, p + 1, "title")));
  return (may_be_raw && html_raw(st)) || (may_be_text_container && html_text_container(st)) ||
         html_tag(st) || text(st);
}

}  // namespace

bool template_element(ParseState& st) {
  if (takes_quick_path(st)) {
    if (at_end(st)) return false;
    const uint32_t p = st.pos;
    const uint32_t index = open_match(st, GrammarRule::TemplateElement, p);
    if (!element_by_first_bytes(st)) {
      undo(st, p, index);
      return false;
    }
    close_match(st, index);
    return true;
  }
  // The order decides every overlap: comments before declarations ("<!"), n-raw and the
  // raw-text elements before ordinary tags, markup before text.
  return call_rule<GrammarRule::TemplateElement>(st, [&] {
    if (!st.tracks_failures) return !at_end(st) && element_by_first_bytes(st);
    return html_comment(st) || html_directive(st) || html_processing_instruction(st) ||
           html_raw(st) || html_text_container(st) || html_tag(st) ||
           template_expression(st) || template_comment(st) || text(st);
  });
}

bool html_comment(ParseState& st) {
  return call_rule<GrammarRule::HtmlComment>(st, [&] {
    return literal(st, "<!--") && html_comment_content(st) && literal(st, "-->");
  });
}

bool html_comment_content(ParseState& st) {
  return call_rule<GrammarRule::HtmlCommentContent>(st, [&] {
    st.pos = st.html_comment_end.find(st.pos, [&](uint32_t from) {
      return find_literal(st, from, "-->");
    });
    return true;
  });
}

namespace {
void skip_to_greater_than(ParseState& st) {
  st.pos = st.greater_than.find(st.pos, [&](uint32_t from) {
    return find_literal(st, from, ">");
  });
}
}  // namespace

bool html_directive(ParseState& st) {
  return call_rule<GrammarRule::HtmlDirective>(st, [&] {
    return literal(st, "<!") && directive_content(st) && literal(st, ">");
  });
}

bool directive_content(ParseState& st) {
  return call_rule<GrammarRule::DirectiveContent>(st, [&] {
    skip_to_greater_than(st);
    return true;
  });
}

bool html_processing_instruction(ParseState& st) {
  return call_rule<GrammarRule::HtmlProcessingInstruction>(st, [&] {
    return literal(st, "<?") && processing_instruction_content(st) && literal(st, ">");
  });
}

bool processing_instruction_content(ParseState& st) {
  return call_rule<GrammarRule::ProcessingInstructionContent>(st, [&] {
    skip_to_greater_than(st);
    return true;
  });
}

bool html_raw(ParseState& st) {
  return call_rule<GrammarRule::HtmlRaw>(st, [&] {
    return html_raw_start_tag(st) && html_raw_content(st) && html_raw_end_tag(st);
  });
}

bool html_raw_start_tag(ParseState& st) {
  return call_rule<GrammarRule::HtmlRawStartTag>(st, [&] {
    return literal(st, "<") && tag_name_attributes_spacing(st, html_raw_tag_name) &&
           literal(st, ">");
  });
}

bool html_raw_end_tag(ParseState& st) {
  return call_rule<GrammarRule::HtmlRawEndTag>(st, [&] {
    return literal(st, "</") && tag_name_attributes_spacing(st, html_raw_tag_name) &&
           literal(st, ">");
  });
}

bool html_raw_content(ParseState& st) {
  return call_rule<GrammarRule::HtmlRawContent>(st, [&] {
    // Where the content stops depends only on the text from there on (the first point
    // where a whole end tag matches, or the end), so an earlier scan that passed this
    // position already knows the answer. Repeating the tests could only re-record
    // attempts that the bookkeeping already holds.
    st.pos = st.raw_content_end.find(st.pos, [&](uint32_t) {
      while (!at_end(st)) {
        // The end-tag attempt fails at once unless the text here begins with "</".
        if (st.text[st.pos] == '<' && starts_with(st, "</") &&
            !not_followed_by(st, [&] { return html_raw_end_tag(st); }))
          break;
        ++st.pos;  // "</" is ASCII: stepping by bytes stops where stepping by characters would
      }
      return st.pos;
    });
    return true;
  });
}

bool html_raw_tag_name(ParseState& st) {
  return call_rule<GrammarRule::HtmlRawTagName>(st, [&] { return literal(st, "n-raw"); });
}

}  // namespace nuvra::grammar::internal
