// Compact dumps of grammar results for golden tables: a match tree as
// "rule@start..end[children]" and a failure as "error@position: message".
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <string_view>

#include "template_parser/grammar/grammar.h"

namespace nuvra::grammar::testing {

// With `skip_expression_inside`, python_expr is dumped without its inner matches, as an
// outline run records it.
inline void dump_match(const MatchView& m, std::string& out, bool skip_expression_inside = false) {
  out += rule_name(m.rule());
  out += '@' + std::to_string(m.start()) + ".." + std::to_string(m.end());
  if (m.children().empty()) return;
  if (skip_expression_inside && m.rule() == GrammarRule::PythonExpr) return;
  out += '[';
  bool first = true;
  for (MatchView child : m.children()) {
    if (!first) out += ' ';
    first = false;
    dump_match(child, out, skip_expression_inside);
  }
  out += ']';
}

inline std::string dump_tree(const MatchTree& tree, bool skip_expression_inside = false) {
  std::string out;
  bool first = true;
  for (MatchView m : tree.top_level()) {
    if (!first) out += ' ';
    first = false;
    dump_match(m, out, skip_expression_inside);
  }
  return out;
}

inline std::string dump_result(const Result<MatchTree, GrammarError>& result) {
  if (result.ok()) return dump_tree(result.value());
  return "error@" + std::to_string(result.error().start) + ": " +
         grammar_error_message(result.error());
}

inline std::string run_template(std::string_view text) {
  return dump_result(grammar_parse(GrammarRule::Template, text));
}


// Whether every match lies on character boundaries inside its parent, after its previous
// sibling, with a consistent subtree index. Returns an empty string when all hold.
inline std::string tree_invariant_violation(const MatchTree& tree, std::string_view text) {
  const auto& ms = tree.matches;
  for (uint32_t i = 0; i < ms.size(); ++i) {
    const RuleMatch& m = ms[i];
    if (m.start > m.end || m.end > text.size()) return "bad span at " + std::to_string(i);
    auto boundary = [&](uint32_t o) {
      return o == 0 || o == text.size() || (static_cast<unsigned char>(text[o]) & 0xC0) != 0x80;
    };
    if (!boundary(m.start) || !boundary(m.end)) return "not a boundary at " + std::to_string(i);
    if (m.subtree_end <= i || m.subtree_end > ms.size()) return "bad subtree at " + std::to_string(i);
    uint32_t previous_end = m.start;
    for (uint32_t j = i + 1; j < m.subtree_end; j = ms[j].subtree_end) {
      if (ms[j].subtree_end > m.subtree_end) return "child escapes subtree at " + std::to_string(j);
      if (ms[j].start < previous_end || ms[j].end > m.end) return "child outside at " + std::to_string(j);
      previous_end = ms[j].end;
    }
  }
  return {};
}

struct Row {
  std::string_view input;
  std::string_view expected;  // dump_tree of the matches, or "error@P: message"
};

// Runs every row through `start_rule` and compares the compact dump.
inline void check_rows(GrammarRule start_rule, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    EXPECT_EQ(dump_result(grammar_parse(start_rule, row.input)), row.expected)
        << "input: \"" << row.input << "\"";
  }
}

}  // namespace nuvra::grammar::testing
