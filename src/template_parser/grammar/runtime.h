// The parsing-expression runtime the grammar rules are written against: one ParseState
// per run, operations as small inline functions, and call_rule, which applies a rule's
// kind (recording mode), records its match in a flat preorder array (truncated on
// failure), and keeps the furthest-failure bookkeeping that decides the expected lists.
// A run first goes without that bookkeeping, which only a failed run reads; a failed
// run is then repeated with it (see `tracks_failures`).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "template_parser/grammar/grammar.h"
#include "util/utf8.h"

namespace nuvra::grammar::internal {

enum class RuleKind : uint8_t { Normal, CompoundAtomic, Atomic, Silent };
enum class Mode : uint8_t { NonAtomic, Compound, Atomic };

inline constexpr std::array<RuleKind, GRAMMAR_RULE_COUNT> RULE_KINDS = {
#define NUVRA_RULE_KIND(id, name, kind) RuleKind::kind,
    NUVRA_GRAMMAR_RULES(NUVRA_RULE_KIND)
#undef NUVRA_RULE_KIND
};
constexpr RuleKind rule_kind(GrammarRule rule) { return RULE_KINDS[static_cast<uint32_t>(rule)]; }

// Remembers the answer of the last forward search for a terminator so that a later search
// from a position inside the already searched stretch costs nothing: the first occurrence
// at or after `from` is also the first at or after any position in [from, found].
struct SearchCache {
  uint32_t from = 1;  // from > found marks "empty"
  uint32_t found = 0;
  bool enabled = true;  // off only in tests that compare against the unmemoised run
  template <class Search>
  uint32_t find(uint32_t position, Search&& search) {
    if (enabled && from <= position && position <= found) return found;
    from = position;
    found = search(position);
    return found;
  }
};

// One item of a raw-text content scan: a text match, or an expression or comment.
struct RawTextItem {
  uint32_t start;
  uint32_t end;
  bool is_text;
};

// Memo of one failed raw-text element (script, style, textarea, title): its content scan
// began at `content_start`, passed `items` and stopped at `stop`, where the end tag failed.
// A later element of the same family whose content begins at one of those items, or
// inside one of the text items, would scan the same items to the same stop and fail the
// same way, so it fails at once.
struct RawTextMemo {
  bool valid = false;
  uint32_t content_start = 0;
  uint32_t stop = 0;
  std::vector<RawTextItem> items;
};

struct ParseState {
  std::string_view text;
  uint32_t pos = 0;
  uint32_t size = 0;
  std::vector<RuleMatch> matches;  // preorder; subtree_end filled when the rule closes
  Mode mode = Mode::NonAtomic;
  uint32_t lookahead = 0;  // nesting depth of running not-followed-by tests

  // Failure bookkeeping: furthest position P, expected list E, unexpected list U.
  uint32_t fail_pos = 0;
  std::vector<GrammarRule> expected;
  std::vector<GrammarRule> unexpected;

  // Brace-depth guard: once crossed, every rule call fails and the run reports it.
  uint32_t brace_depth = 0;
  bool aborted = false;
  uint32_t abort_pos = 0;

  // Forward-search memos (one per terminator set) that keep pathological texts linear.
  SearchCache html_comment_end;    // "-->"
  SearchCache greater_than;        // ">"
  SearchCache template_comment_end;  // "#}"
  SearchCache double_quote;        // '"' (attribute values)
  SearchCache single_quote;        // "'" (attribute values)
  SearchCache python_comment_end;  // CR, LF or "}}"
  SearchCache triple_double;       // '"""'
  SearchCache triple_single;       // "'''"
  // Python one-line strings: the closing quote found from an opening quote; a later
  // opening quote inside the scanned stretch was escaped there, so it ends the same way.
  SearchCache python_str_double_end;
  SearchCache python_str_single_end;
  SearchCache raw_content_end;  // n-raw content stop
  std::array<RawTextMemo, 4> raw_text;  // script, style, textarea, title
  std::vector<RawTextItem> raw_text_scratch;
  bool memoize = true;

  // Whether attempts are tracked for the failure report. A run that succeeds never reads
  // that bookkeeping, so the first run goes without it; and since an untracked attempt
  // that fails leaves no trace, that run may also skip alternatives whose first bytes
  // cannot match. A failed run is repeated with tracking to find its report.
  bool tracks_failures = true;
  // Detail::Outline: the untracked run skims python_expr without recording inside it.
  bool outline = false;
};

// grammar_parse with the memos and shortcuts switchable, so tests can check that they
// change nothing. With memoize off the run is a single tracked one and always records
// every match (Detail::Full).
struct RunOptions {
  bool memoize = true;
  Detail detail = Detail::Full;
};
Result<MatchTree, GrammarError> grammar_parse_with(GrammarRule start_rule, std::string_view text,
                                                   const RunOptions& options);

// ---- operations -------------------------------------------------------------------------

inline bool at_end(const ParseState& st) { return st.pos >= st.size; }

inline bool starts_with(const ParseState& st, std::string_view lit) {
  return st.text.substr(st.pos).starts_with(lit);
}

inline bool literal(ParseState& st, std::string_view lit) {
  if (!starts_with(st, lit)) return false;
  st.pos += static_cast<uint32_t>(lit.size());
  return true;
}

// Byte length of the character at `pos` (clamped to the text).
inline uint32_t char_length(const ParseState& st, uint32_t pos) {
  uint32_t n = utf8::sequence_length(static_cast<unsigned char>(st.text[pos]));
  return pos + n > st.size ? st.size - pos : n;
}

inline bool any_char(ParseState& st) {
  if (at_end(st)) return false;
  st.pos += char_length(st, st.pos);
  return true;
}

inline bool is_whitespace_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// WHITESPACE is silent and reached only in modes where it records nothing, so it is a
// plain character test.
inline bool whitespace(ParseState& st) {
  if (at_end(st) || !is_whitespace_byte(st.text[st.pos])) return false;
  ++st.pos;
  return true;
}
inline void whitespace_star(ParseState& st) {
  while (whitespace(st)) {
  }
}

bool case_insensitive_literal(ParseState& st, std::string_view lit);

// Whether "{#" begins at the current position.
inline bool at_template_comment(const ParseState& st) {
  return st.pos + 1 < st.size && st.text[st.pos] == '{' && st.text[st.pos + 1] == '#';
}

// Whether an untracked run may skip the attempt of a rule that `can_begin_here` says
// cannot match: such an attempt would fail and, untracked, leave no trace. Tracked runs
// make every attempt, since a failed one may be counted.
inline bool skips_attempt(const ParseState& st, bool can_begin_here) {
  return !st.tracks_failures && !can_begin_here;
}

// resize(n) for the shrinking case, which is the only one met while parsing: erasing the
// tail inlines to a pointer store for these trivially destructible elements, where resize
// is an out-of-line call.
template <class T>
[[gnu::always_inline]] inline void truncate_to(std::vector<T>& v, size_t n) {
  if (n <= v.size())
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(n), v.end());
  else
    v.resize(n);
}

// Runs `body` as a sequence: on failure position and matches return to where they were.
template <class Body>
inline bool sequence(ParseState& st, Body&& body) {
  uint32_t pos = st.pos;
  size_t mark = st.matches.size();
  if (body()) return true;
  st.pos = pos;
  truncate_to(st.matches, mark);
  return false;
}

template <class Body>
inline void zero_or_more(ParseState& st, Body&& body) {
  while (sequence(st, body)) {
  }
}

// Not-followed-by test: succeeds when `body` fails; never moves or records.
template <class Body>
inline bool not_followed_by(ParseState& st, Body&& body) {
  uint32_t pos = st.pos;
  size_t mark = st.matches.size();
  ++st.lookahead;
  bool ok = body();
  --st.lookahead;
  st.pos = pos;
  truncate_to(st.matches, mark);
  return !ok;
}

// Called when a rule failed outside a test (or succeeded inside one), at or past the
// furthest failure position. Reports a failure at the furthest position where a rule
// began and failed, naming the outermost rules that began there, unless exactly one
// deeper attempt at the same position already explains the failure. Example: at the end
// of "<x", the start tag's spacing rules each made exactly one attempt there
// (template_comment), which stands in their place. Inline: in `{{ }}` it runs for several
// failed alternatives per character.
[[gnu::always_inline]] inline void track_attempt(ParseState& st, GrammarRule rule, uint32_t p, Mode own,
                                                 uint32_t e0, uint32_t u0, uint32_t t0) {
  if (own == Mode::Atomic) return;
  const uint32_t t1 =
      p == st.fail_pos ? static_cast<uint32_t>(st.expected.size() + st.unexpected.size()) : 0;
  if (t1 == t0 + 1) return;
  if (p == st.fail_pos) {
    truncate_to(st.expected, e0);
    truncate_to(st.unexpected, u0);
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

// Rule call (kind, match recording, failure bookkeeping). `body` returns whether the
// rule's expression matched; on failure call_rule restores position and matches.
template <GrammarRule R, class Body>
inline bool call_rule(ParseState& st, Body&& body) {
  if (st.aborted) return false;
  constexpr RuleKind kind = rule_kind(R);
  if constexpr (kind == RuleKind::Silent) return sequence(st, body);
  const Mode caller_mode = st.mode;
  if (kind == RuleKind::CompoundAtomic) st.mode = Mode::Compound;
  const Mode own = st.mode;
  const uint32_t p = st.pos;
  const size_t mark = st.matches.size();
  const bool record = own != Mode::Atomic && st.lookahead == 0;
  if (record) st.matches.push_back({R, p, p, 0});
  uint32_t e0 = 0, u0 = 0, t0 = 0;
  if (st.tracks_failures && p == st.fail_pos) {
    e0 = static_cast<uint32_t>(st.expected.size());
    u0 = static_cast<uint32_t>(st.unexpected.size());
    t0 = e0 + u0;
  }
  if (kind == RuleKind::Atomic) st.mode = Mode::Atomic;
  const bool ok = body();
  st.mode = own;
  if (ok) {
    if (record) {
      st.matches[mark].end = st.pos;
      st.matches[mark].subtree_end = static_cast<uint32_t>(st.matches.size());
    }
  } else {
    truncate_to(st.matches, mark);
    st.pos = p;
  }
  // Inside an odd number of not-followed-by tests success and failure trade places.
  const bool exchanged = (st.lookahead & 1u) != 0;
  // Attempts behind the furthest failure position never change the bookkeeping.
  if (st.tracks_failures && ok == exchanged && p >= st.fail_pos && !st.aborted)
    track_attempt(st, R, p, own, e0, u0, t0);
  st.mode = caller_mode;
  return ok;
}

// ---- the recording untracked run's shortcuts ---------------------------------------------
// An untracked run leaves no trace of a failed attempt, so the busiest rules (elements,
// tags, text) may run there as plain code that records exactly the matches the rule
// calls would keep, without a call, a mark and a restore per attempt. Only where matches
// are recorded (outside atomic rules and not-followed-by tests) and the run goes on;
// elsewhere the rule calls run.
inline bool takes_quick_path(const ParseState& st) {
  return !st.tracks_failures && st.lookahead == 0 && st.mode != Mode::Atomic && !st.aborted;
}

// Opens a match at `start`; close_match gives it its end and subtree.
[[gnu::always_inline]] inline uint32_t open_match(ParseState& st, GrammarRule rule, uint32_t start) {
  const auto index = static_cast<uint32_t>(st.matches.size());
  st.matches.push_back({rule, start, start, 0});
  return index;
}
[[gnu::always_inline]] inline void close_match(ParseState& st, uint32_t index) {
  st.matches[index].end = st.pos;
  st.matches[index].subtree_end = static_cast<uint32_t>(st.matches.size());
}
// A match from `start` to the current position that holds no inner match.
[[gnu::always_inline]] inline void record_leaf(ParseState& st, GrammarRule rule, uint32_t start) {
  const auto index = static_cast<uint32_t>(st.matches.size());
  st.matches.push_back({rule, start, st.pos, index + 1});
}
// Back to position `pos` and the first `mark` matches.
inline void undo(ParseState& st, uint32_t pos, uint32_t mark) {
  st.pos = pos;
  truncate_to(st.matches, mark);
}

// ---- the rules: one function per rule, defined by construct group ----------------------

// Hidden: the rules call each other across these files, and with default visibility every
// such call in the position-independent build goes through the PLT and cannot be inlined.
#pragma GCC visibility push(hidden)

// Document structure and markup declarations (rules_document.cpp).
bool eoi(ParseState& st);
bool template_rule(ParseState& st);
bool template_element(ParseState& st);
bool html_comment(ParseState& st);
bool html_comment_content(ParseState& st);
bool html_directive(ParseState& st);
bool directive_content(ParseState& st);
bool html_processing_instruction(ParseState& st);
bool processing_instruction_content(ParseState& st);
bool html_raw(ParseState& st);
bool html_raw_start_tag(ParseState& st);
bool html_raw_end_tag(ParseState& st);
bool html_raw_content(ParseState& st);
bool html_raw_tag_name(ParseState& st);

// Raw-text elements (rules_raw_text.cpp). F is the family: 0 script, 1 style,
// 2 textarea, 3 title; instantiated for those four.
bool html_text_container(ParseState& st);
template <int F> bool raw_text_element(ParseState& st);
template <int F> bool raw_text_start_tag(ParseState& st);
template <int F> bool raw_text_end_tag(ParseState& st);
template <int F> bool raw_text_content(ParseState& st);
template <int F> bool raw_text_text(ParseState& st);
template <int F> bool raw_text_tag_name(ParseState& st);

// Tags and attributes (rules_tags.cpp).
bool html_tag(ParseState& st);
bool html_start_tag(ParseState& st);
bool html_end_tag(ParseState& st);
bool html_self_closing_tag(ParseState& st);
bool html_tag_name(ParseState& st);
bool html_attribute(ParseState& st);
bool html_meta_attribute_name(ParseState& st);
bool html_attribute_name(ParseState& st);
bool html_attribute_value(ParseState& st);
bool double_quoted_value(ParseState& st);
bool single_quoted_value(ParseState& st);
bool unquoted_value(ParseState& st);
bool spacing(ParseState& st);
bool spacing_with_whitespace(ParseState& st);
// After "<" or "</": `name`, then attributes (pairs of spacing_with_whitespace and
// html_attribute; a pair whose attribute fails is undone), then any number of spacing.
bool tag_name_attributes_spacing(ParseState& st, bool (*name)(ParseState&));

// Template expressions, comments and text (rules_expression.cpp).
bool template_expression(ParseState& st);
bool template_comment(ParseState& st);
bool template_comment_content(ParseState& st);
bool text(ParseState& st);
bool python_expr(ParseState& st);
bool python_comment(ParseState& st);
bool python_str_triple_double(ParseState& st);
bool python_str_triple_single(ParseState& st);
bool python_str_double(ParseState& st);
bool python_str_single(ParseState& st);
bool python_esc(ParseState& st);
bool python_nested_curly(ParseState& st);
bool python_other_char(ParseState& st);

// Fill-data pattern (rules_fill_data.cpp).
bool fill_data_pattern(ParseState& st);
bool fill_data_destructure(ParseState& st);
bool fill_data_item(ParseState& st);
bool fill_data_rest(ParseState& st);
bool fill_data_field(ParseState& st);
bool fill_data_identifier(ParseState& st);
bool fill_data_ws(ParseState& st);
bool fill_data_ws_required(ParseState& st);

#pragma GCC visibility pop

}  // namespace nuvra::grammar::internal
