// Rule names and the out-of-line parts of the runtime: the case-insensitive literal.
#include "template_parser/grammar/runtime.h"

#include "util/ascii.h"
#include "util/internal_error.h"

namespace nuvra::grammar {

namespace {

// One name per rule, in the order NUVRA_GRAMMAR_RULES lists them, indexed by the rule's numeric
// value.
constexpr std::string_view RULE_NAMES[GRAMMAR_RULE_COUNT] = {
#define NUVRA_RULE_NAME(id, name, kind) name,
    NUVRA_GRAMMAR_RULES(NUVRA_RULE_NAME)
#undef NUVRA_RULE_NAME
};

}  // namespace

std::string_view rule_name(GrammarRule rule) {
  auto index = static_cast<uint32_t>(rule);
  // Any value outside the table is rejected before indexing.
  ensure(index < GRAMMAR_RULE_COUNT, "grammar rule out of range");
  return RULE_NAMES[index];
}

namespace internal {

bool case_insensitive_literal(ParseState& st, std::string_view lit) {
  const auto n = static_cast<uint32_t>(lit.size());
  // Fails when fewer bytes remain than the literal holds, so the loop never reads past the text.
  if (st.size - st.pos < n) return false;
  // The match must end on a character boundary, never inside a multi-byte sequence.
  if (!utf8::is_boundary(st.text, st.pos + n)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    // Compares byte by byte after ASCII lowering on both sides.
    if (ascii::to_lower(st.text[st.pos + i]) != ascii::to_lower(lit[i])) return false;
  }
  st.pos += n;
  return true;
}

}  // namespace internal
}  // namespace nuvra::grammar
