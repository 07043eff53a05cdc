// Rule table (names and kinds) and the out-of-line parts of the runtime: the failure
// bookkeeping applied after each rule call and the case-insensitive literal.
#include "template_parser/grammar/runtime.h"

#include "util/internal_error.h"

namespace nuvra::grammar {

namespace {

struct RuleInfo {
  std::string_view name;
  internal::RuleKind kind;
};

using internal::RuleKind;
constexpr RuleKind N = RuleKind::Normal;
constexpr RuleKind C = RuleKind::CompoundAtomic;
constexpr RuleKind A = RuleKind::Atomic;
constexpr RuleKind S = RuleKind::Silent;

constexpr RuleInfo RULES[GRAMMAR_RULE_COUNT] = {
    {"EOI", N},
    {"template", C},
    {"template_element", N},
    {"html_comment", N},
    {"html_comment_content", A},
    {"html_directive", A},
    {"directive_content", A},
    {"html_processing_instruction", A},
    {"processing_instruction_content", A},
    {"html_raw", N},
    {"html_raw_start_tag", N},
    {"html_raw_end_tag", N},
    {"html_raw_content", A},
    {"html_raw_tag_name", A},
    {"html_text_container", N},
    {"html_script", N},
    {"html_script_start_tag", N},
    {"html_script_end_tag", N},
    {"html_script_content", N},
    {"html_script_text", A},
    {"html_script_tag_name", A},
    {"html_style", N},
    {"html_style_start_tag", N},
    {"html_style_end_tag", N},
    {"html_style_content", N},
    {"html_style_text", A},
    {"html_style_tag_name", A},
    {"html_textarea", N},
    {"html_textarea_start_tag", N},
    {"html_textarea_end_tag", N},
    {"html_textarea_content", N},
    {"html_textarea_text", A},
    {"html_textarea_tag_name", A},
    {"html_title", N},
    {"html_title_start_tag", N},
    {"html_title_end_tag", N},
    {"html_title_content", N},
    {"html_title_text", A},
    {"html_title_tag_name", A},
    {"html_tag", N},
    {"html_start_tag", C},
    {"html_end_tag", C},
    {"html_self_closing_tag", C},
    {"html_tag_name", A},
    {"html_attribute", N},
    {"html_meta_attribute_name", A},
    {"html_attribute_name", A},
    {"html_attribute_value", N},
    {"double_quoted_value", A},
    {"single_quoted_value", A},
    {"unquoted_value", A},
    {"template_expression", C},
    {"template_comment", A},
    {"template_comment_content", A},
    {"text", A},
    {"python_expr", C},
    {"python_comment", A},
    {"python_str_triple_double", A},
    {"python_str_triple_single", A},
    {"python_str_double", A},
    {"python_str_single", A},
    {"python_esc", S},
    {"python_nested_curly", S},
    {"python_other_char", N},
    {"fill_data_pattern", C},
    {"fill_data_destructure", N},
    {"fill_data_item", N},
    {"fill_data_rest", N},
    {"fill_data_field", N},
    {"fill_data_identifier", A},
    {"fill_data_ws", S},
    {"fill_data_ws_required", S},
    {"spacing", C},
    {"spacing_with_whitespace", C},
    {"WHITESPACE", S},
};

}  // namespace

std::string_view rule_name(GrammarRule rule) {
  auto index = static_cast<uint32_t>(rule);
  ensure(index < GRAMMAR_RULE_COUNT, "grammar rule out of range");
  return RULES[index].name;
}

namespace internal {

RuleKind rule_kind(GrammarRule rule) { return RULES[static_cast<uint32_t>(rule)].kind; }

// Called when a rule failed outside a test (or succeeded inside one). Reports a failure
// at the furthest position where a rule began and failed, naming the outermost rules
// that began there, unless exactly one deeper attempt at the same position already
// explains the failure. Example: at the end of "<x", the start tag's spacing rules each
// made exactly one attempt there (template_comment), which stands in their place.
void track_attempt(ParseState& st, GrammarRule rule, uint32_t p, Mode own, uint32_t e0,
                   uint32_t u0, uint32_t t0) {
  if (own == Mode::Atomic) return;
  const uint32_t t1 =
      p == st.fail_pos ? static_cast<uint32_t>(st.expected.size() + st.unexpected.size()) : 0;
  if (t1 == t0 + 1) return;
  if (p == st.fail_pos) {
    st.expected.resize(e0);
    st.unexpected.resize(u0);
  } else if (p > st.fail_pos) {
    st.expected.clear();
    st.unexpected.clear();
    st.fail_pos = p;
  }
  if (p == st.fail_pos) {
    if (st.lookahead & 1u) {
      st.unexpected.push_back(rule);
    } else {
      st.expected.push_back(rule);
    }
  }
}

bool case_insensitive_literal(ParseState& st, std::string_view lit) {
  const auto n = static_cast<uint32_t>(lit.size());
  if (st.size - st.pos < n) return false;
  if (!utf8::is_boundary(st.text, st.pos + n)) return false;
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  for (uint32_t i = 0; i < n; ++i) {
    if (fold(st.text[st.pos + i]) != fold(lit[i])) return false;
  }
  st.pos += n;
  return true;
}

}  // namespace internal
}  // namespace nuvra::grammar
