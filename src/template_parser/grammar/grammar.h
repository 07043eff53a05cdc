// The template language's grammar: 75 numbered rules run by a small parsing-expression
// runtime, the tree of rule matches a successful run yields, and GrammarError, the
// positioned failure value that grammar runs and the template parser share, with its
// message and its rendering (the text users read after "Parse error: ").
// One idea to read it by: a match tree is a flat preorder array; each match knows the
// index just past its subtree, so children are found by hopping from sibling to sibling.
//
// Contract for callers (the template parser):
// - Run `grammar_parse(GrammarRule::Template, text)` for a template or a fragment value
//   (with Detail::Outline when nothing reads inside python_expr; or TemplateElementStream
//   to read its top-level elements a batch at a time), and
//   `parse_fill_data_pattern(text)` for an n-fill data binding. No whitespace is ever
//   skipped implicitly; literals are case-sensitive except the raw-text tag names.
// - Shapes the walker may rely on: `template` holds the `template_element` matches in text
//   order, then one zero-length `EOI`; each `template_element`, `html_text_container`,
//   `html_tag`, `html_attribute_value`, `fill_data_item` and `template_expression` holds
//   exactly one inner match (for `template_expression`: `python_expr`, whose span begins
//   after the leading whitespace and runs to "}}"); `html_attribute` holds its name, then
//   `html_attribute_value` when a value is present; start and end tags hold the tag-name
//   match, then per attribute one `spacing_with_whitespace` and one `html_attribute`, then
//   one `spacing` per trailing whitespace character or comment; `fill_data_pattern` holds
//   `fill_data_destructure` or `fill_data_identifier`, then `EOI`.
// - Silent rules (python_esc, python_nested_curly, fill_data_ws, fill_data_ws_required,
//   WHITESPACE) and the rules reached only inside atomic ones (directive_content,
//   processing_instruction_content, template_comment_content, and everything inside
//   names, values, strings, comments and text) never appear in a tree or an error list.
// - Everything here is pure: no state survives a run, and runs may happen on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/byte_range.h"
#include "util/line_index.h"
#include "util/result.h"

namespace nuvra::grammar {

// The 75 rules, in number order: X(enumerator, name, kind). The number is the rule's
// identity and its sort key in messages; the name (rule_name) is the identifier users read
// in "expected ..." lists; the kind is the recording mode call_rule applies (runtime.h).
#define NUVRA_GRAMMAR_RULES(X) \
  X(Eoi, "EOI", Normal) \
  X(Template, "template", CompoundAtomic) \
  X(TemplateElement, "template_element", Normal) \
  X(HtmlComment, "html_comment", Normal) \
  X(HtmlCommentContent, "html_comment_content", Atomic) \
  X(HtmlDirective, "html_directive", Atomic) \
  X(DirectiveContent, "directive_content", Atomic) \
  X(HtmlProcessingInstruction, "html_processing_instruction", Atomic) \
  X(ProcessingInstructionContent, "processing_instruction_content", Atomic) \
  X(HtmlRaw, "html_raw", Normal) \
  X(HtmlRawStartTag, "html_raw_start_tag", Normal) \
  X(HtmlRawEndTag, "html_raw_end_tag", Normal) \
  X(HtmlRawContent, "html_raw_content", Atomic) \
  X(HtmlRawTagName, "html_raw_tag_name", Atomic) \
  X(HtmlTextContainer, "html_text_container", Normal) \
  X(HtmlScript, "html_script", Normal) \
  X(HtmlScriptStartTag, "html_script_start_tag", Normal) \
  X(HtmlScriptEndTag, "html_script_end_tag", Normal) \
  X(HtmlScriptContent, "html_script_content", Normal) \
  X(HtmlScriptText, "html_script_text", Atomic) \
  X(HtmlScriptTagName, "html_script_tag_name", Atomic) \
  X(HtmlStyle, "html_style", Normal) \
  X(HtmlStyleStartTag, "html_style_start_tag", Normal) \
  X(HtmlStyleEndTag, "html_style_end_tag", Normal) \
  X(HtmlStyleContent, "html_style_content", Normal) \
  X(HtmlStyleText, "html_style_text", Atomic) \
  X(HtmlStyleTagName, "html_style_tag_name", Atomic) \
  X(HtmlTextarea, "html_textarea", Normal) \
  X(HtmlTextareaStartTag, "html_textarea_start_tag", Normal) \
  X(HtmlTextareaEndTag, "html_textarea_end_tag", Normal) \
  X(HtmlTextareaContent, "html_textarea_content", Normal) \
  X(HtmlTextareaText, "html_textarea_text", Atomic) \
  X(HtmlTextareaTagName, "html_textarea_tag_name", Atomic) \
  X(HtmlTitle, "html_title", Normal) \
  X(HtmlTitleStartTag, "html_title_start_tag", Normal) \
  X(HtmlTitleEndTag, "html_title_end_tag", Normal) \
  X(HtmlTitleContent, "html_title_content", Normal) \
  X(HtmlTitleText, "html_title_text", Atomic) \
  X(HtmlTitleTagName, "html_title_tag_name", Atomic) \
  X(HtmlTag, "html_tag", Normal) \
  X(HtmlStartTag, "html_start_tag", CompoundAtomic) \
  X(HtmlEndTag, "html_end_tag", CompoundAtomic) \
  X(HtmlSelfClosingTag, "html_self_closing_tag", CompoundAtomic) \
  X(HtmlTagName, "html_tag_name", Atomic) \
  X(HtmlAttribute, "html_attribute", Normal) \
  X(HtmlMetaAttributeName, "html_meta_attribute_name", Atomic) \
  X(HtmlAttributeName, "html_attribute_name", Atomic) \
  X(HtmlAttributeValue, "html_attribute_value", Normal) \
  X(DoubleQuotedValue, "double_quoted_value", Atomic) \
  X(SingleQuotedValue, "single_quoted_value", Atomic) \
  X(UnquotedValue, "unquoted_value", Atomic) \
  X(TemplateExpression, "template_expression", CompoundAtomic) \
  X(TemplateComment, "template_comment", Atomic) \
  X(TemplateCommentContent, "template_comment_content", Atomic) \
  X(Text, "text", Atomic) \
  X(PythonExpr, "python_expr", CompoundAtomic) \
  X(PythonComment, "python_comment", Atomic) \
  X(PythonStrTripleDouble, "python_str_triple_double", Atomic) \
  X(PythonStrTripleSingle, "python_str_triple_single", Atomic) \
  X(PythonStrDouble, "python_str_double", Atomic) \
  X(PythonStrSingle, "python_str_single", Atomic) \
  X(PythonEsc, "python_esc", Silent) \
  X(PythonNestedCurly, "python_nested_curly", Silent) \
  X(PythonOtherChar, "python_other_char", Normal) \
  X(FillDataPattern, "fill_data_pattern", CompoundAtomic) \
  X(FillDataDestructure, "fill_data_destructure", Normal) \
  X(FillDataItem, "fill_data_item", Normal) \
  X(FillDataRest, "fill_data_rest", Normal) \
  X(FillDataField, "fill_data_field", Normal) \
  X(FillDataIdentifier, "fill_data_identifier", Atomic) \
  X(FillDataWs, "fill_data_ws", Silent) \
  X(FillDataWsRequired, "fill_data_ws_required", Silent) \
  X(Spacing, "spacing", CompoundAtomic) \
  X(SpacingWithWhitespace, "spacing_with_whitespace", CompoundAtomic) \
  X(Whitespace, "WHITESPACE", Silent)

enum class GrammarRule : uint8_t {
#define NUVRA_RULE_ENUMERATOR(id, name, kind) id,
  NUVRA_GRAMMAR_RULES(NUVRA_RULE_ENUMERATOR)
#undef NUVRA_RULE_ENUMERATOR
};

#define NUVRA_RULE_ONE(id, name, kind) +1
inline constexpr uint32_t GRAMMAR_RULE_COUNT = 0 NUVRA_GRAMMAR_RULES(NUVRA_RULE_ONE);
#undef NUVRA_RULE_ONE
static_assert(GRAMMAR_RULE_COUNT == 75 && static_cast<uint32_t>(GrammarRule::Whitespace) == 74);

// The rule's name exactly as users read it ("html_start_tag", "EOI", "WHITESPACE", ...).
std::string_view rule_name(GrammarRule rule);

// ---------------------------------------------------------------------------------------
// Match tree

// One recorded success of a rule. `start`/`end` are byte offsets into the text given to
// grammar_parse, on UTF-8 character boundaries, start <= end. `subtree_end` is the index
// (in MatchTree::matches) just past this match's last descendant.
// Packed to 13 bytes: a tree holds about one match per three bytes of text, so a
// whole-text tree of a large template is a large block.
struct __attribute__((packed)) RuleMatch {
  GrammarRule rule;
  uint32_t start;
  uint32_t end;
  uint32_t subtree_end;
  ByteRange range() const { return {start, end}; }
};
static_assert(sizeof(RuleMatch) == 13);

struct MatchTree;

// A light handle on one match of a tree; valid while the tree lives.
struct MatchView {
  const MatchTree* tree;
  uint32_t index;

  const RuleMatch& match() const;
  GrammarRule rule() const { return match().rule; }
  uint32_t start() const { return match().start; }
  uint32_t end() const { return match().end; }
  ByteRange range() const { return match().range(); }
  // The matched slice of `text`, which must be the text the tree was made from.
  std::string_view text(std::string_view source) const {
    return source.substr(start(), end() - start());
  }

  class ChildIterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = MatchView;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = MatchView;
    ChildIterator() = default;
    ChildIterator(const MatchTree* tree, uint32_t index) : tree_(tree), index_(index) {}
    MatchView operator*() const { return {tree_, index_}; }
    ChildIterator& operator++();
    ChildIterator operator++(int) {
      ChildIterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const ChildIterator& other) const { return index_ == other.index_; }

   private:
    const MatchTree* tree_ = nullptr;
    uint32_t index_ = 0;
  };
  struct Children {
    ChildIterator first, last;
    ChildIterator begin() const { return first; }
    ChildIterator end() const { return last; }
    bool empty() const { return first == last; }
  };
  // The inner matches in text order (which is recording order).
  Children children() const;
  uint32_t child_count() const;
};

// The result of a successful run: every recorded match in preorder (a parent before its
// inner matches, siblings in text order). Holds offsets only; the caller keeps the text.
// Example, for the text "a{{x}}":
//   template@0..6[template_element@0..1[text@0..1]
//                 template_element@1..6[template_expression@1..6[python_expr@3..4[
//                   python_other_char@3..4]]] EOI@6..6]
struct MatchTree {
  std::vector<RuleMatch> matches;

  // The top-level matches. For both start rules there is exactly one, the start rule's
  // match over the whole text.
  MatchView::Children top_level() const;
  // The first top-level match (the start rule's); the tree must not be empty, which holds
  // for every successful run of `template` or `fill_data_pattern`.
  MatchView root() const { return {this, 0}; }
};

// Inline: the parser calls these for every match it reads.
inline const RuleMatch& MatchView::match() const { return tree->matches[index]; }
inline MatchView::ChildIterator& MatchView::ChildIterator::operator++() {
  index_ = tree_->matches[index_].subtree_end;
  return *this;
}
inline MatchView::Children MatchView::children() const {
  return {ChildIterator(tree, index + 1), ChildIterator(tree, match().subtree_end)};
}

// ---------------------------------------------------------------------------------------
// Line and column

// line: 1 + line feeds before the position; column: 1 + characters (not bytes) between
// the line start and the position.
using LineColumn = nuvra::LineColumn;
// `position` must lie on a character boundary, at most text.size(). A carriage return is
// an ordinary character: only line feeds end lines. Costs O(position); for many queries
// over one text use LineTable.
LineColumn line_column(std::string_view text, uint32_t position);

// The same counting for many positions of one text: built once in O(size), each query
// costs O(log lines + 64). Refers to the text, which must outlive the table.
class LineTable {
 public:
  explicit LineTable(std::string_view text);
  // Same contract and result as line_column(text, position).
  LineColumn at(uint32_t position) const;

 private:
  std::string_view text_;
  LineIndex lines_;                          // line feeds only
  std::vector<uint32_t> characters_before_;  // characters in [0, 64 * k)
  uint32_t characters_up_to(uint32_t position) const;
};

// ---------------------------------------------------------------------------------------
// GrammarError

// What went wrong: the rules expected (and those that matched where they must not) at a
// failure position, or a message text.
struct GrammarErrorKind {
  enum class Tag : uint8_t { ExpectedRules, Message };
  Tag tag = Tag::Message;
  std::vector<GrammarRule> expected;    // sorted by rule number, no duplicates
  std::vector<GrammarRule> unexpected;  // sorted by rule number, no duplicates
  std::string message;

  // Sorts both lists by rule number and removes duplicates.
  static GrammarErrorKind expected_rules(std::vector<GrammarRule> expected,
                                         std::vector<GrammarRule> unexpected);
  static GrammarErrorKind with_message(std::string message);
  bool operator==(const GrammarErrorKind&) const = default;
};

// An immutable, self-contained failure value: it owns copies of the line texts it shows
// and keeps no reference to the text it was made for. Lines and columns are 1-based;
// columns count characters; only line feeds end lines. `line_text` and
// `continued_line` are already in the form the rendering shows (CR and LF removed, or
// shown as U+240D and U+240A where the location itself is a line break).
struct GrammarError {
  GrammarErrorKind kind;
  bool is_span = false;
  uint32_t start = 0;  // the position, or the span's start (byte offset)
  uint32_t end = 0;    // the span's end; equal to start for a position
  std::string line_text;                     // prepared text of the start line
  std::optional<std::string> continued_line;  // spans over several lines: the last line
  uint32_t start_line = 1;
  uint32_t start_column = 1;
  uint32_t end_line = 1;    // for a position: equal to start_line
  uint32_t end_column = 1;  // for a position: equal to start_column
  bool operator==(const GrammarError&) const = default;
};

// Makes an error at byte `position` of `text`. Preconditions (callers guarantee them):
// position <= text.size() and on a character boundary; violations are internal errors.
GrammarError grammar_error_at_position(GrammarErrorKind kind, std::string_view text,
                                       uint32_t position);

// Makes an error over the span [start, end) of `text`. Preconditions: start <= end <=
// text.size(), both on character boundaries; violations are internal errors. A span whose
// end lies at column 1 reports its end one column past the character before it.
GrammarError grammar_error_at_span(GrammarErrorKind kind, std::string_view text,
                                   uint32_t start, uint32_t end);

// "expected a, b, or c", "unexpected x; expected y", the held message, or
// "unknown parsing error".
std::string grammar_error_message(const GrammarError& error);

// The full rendered text (location line, gutter, source line(s), marker, message),
// lines joined by "\n", no "\n" at the end.
std::string render_grammar_error(const GrammarError& error);

// ---------------------------------------------------------------------------------------
// Running the grammar

// Braces inside one `{{ }}` expression may nest this deep; a deeper text fails the run
// with a message-kind error at the brace that crossed the limit (no real template comes
// near it, and it keeps the rule recursion off the end of the C stack).
inline constexpr uint32_t MAX_BRACE_DEPTH = 128;

// How much of the tree a successful run records. Full: every match, as described above.
// Outline: the same tree without the matches inside each python_expr (its comments,
// strings, nested braces and characters), which a reader of the expression's text never
// needs, and which would cost one match per character. Failures do not depend on it.
enum class Detail : uint8_t { Full, Outline };

// Runs `start_rule` over the whole of `text` (valid UTF-8, size < UINT32_MAX) from byte 0.
// Only GrammarRule::Template and GrammarRule::FillDataPattern are entries the system uses;
// any rule numbered 1 to 64 is accepted, others are an internal error.
// Success: the match tree, whose one top-level match is the start rule over the whole
// text. Failure: an expected-rules GrammarError at the failure position (the furthest
// position at which a rule began and failed), or the brace-depth message error.
// The tree refers to `text` by offsets only.
Result<MatchTree, GrammarError> grammar_parse(GrammarRule start_rule, std::string_view text,
                                              Detail detail = Detail::Full);

namespace internal {
struct ParseState;
}

// grammar_parse(GrammarRule::Template, text, detail) a few top-level elements at a time,
// for a caller that reads the elements in order and is done with each batch before it
// asks for the next: only the current batch's matches live, not the whole text's.
// The batches together hold exactly the `template_element` matches (with their subtrees)
// that the top level of grammar_parse's tree holds; the closing EOI is not given. A text
// that grammar_parse refuses ends in Failed, possibly after some batches, and failure()
// then gives exactly grammar_parse's error.
// Example, for "a{{x}}" and batches of one element: Batch with
// template_element@0..1[text@0..1], Batch with template_element@1..6[...], then End.
class TemplateElementStream {
 public:
  enum class Step : uint8_t { Batch, End, Failed };

  // `text` must outlive the stream. A batch stops growing once it holds `batch_matches`
  // matches or more (an element is never split, so one large element is one batch).
  explicit TemplateElementStream(std::string_view text, Detail detail = Detail::Full,
                                 uint32_t batch_matches = 1024);
  ~TemplateElementStream();
  TemplateElementStream(const TemplateElementStream&) = delete;
  TemplateElementStream& operator=(const TemplateElementStream&) = delete;

  // Batch: batch() holds the next elements, replacing the previous batch. End: the text
  // is done and every element has been given. Failed: the text does not parse. After End
  // or Failed, later calls give the same answer.
  Step next();
  // The current batch; its top-level matches are the batch's template_element matches.
  const MatchTree& batch() const { return batch_; }
  // After Failed: the error grammar_parse gives for the text. Runs the text again with
  // the failure bookkeeping, which costs a full run and a full match tree: a caller that
  // holds much may drop it first.
  GrammarError failure() const;

 private:
  std::string_view text_;
  uint32_t batch_matches_;
  Step last_ = Step::Batch;
  bool done_ = false;  // the last batch given ended the text
  std::unique_ptr<internal::ParseState> st_;
  MatchTree batch_;
};

// The fill-data pattern entry: grammar_parse(GrammarRule::FillDataPattern, text).
inline Result<MatchTree, GrammarError> parse_fill_data_pattern(std::string_view text) {
  return grammar_parse(GrammarRule::FillDataPattern, text);
}

// Fill-data identifier classes (Unicode 17.0 XID_Start / XID_Continue, plus "_").
bool is_fill_identifier_start(char32_t cp);
bool is_fill_identifier_continue(char32_t cp);

}  // namespace nuvra::grammar
