// The grammar's entry: runs one start rule over a whole text and returns the flat match
// tree, or turns the furthest-failure bookkeeping into a GrammarError. Also the match
// tree's navigation and line/column counting.
#include <algorithm>
#include <iterator>

#include "template_parser/grammar/runtime.h"
#include "util/internal_error.h"

namespace nuvra::grammar {

using internal::ParseState;
using internal::SearchCache;

// ---- match tree ---------------------------------------------------------------------------

uint32_t MatchView::child_count() const {
  uint32_t n = 0;
  for (auto it = children().begin(); it != children().end(); ++it) ++n;
  return n;
}

MatchView::Children MatchTree::top_level() const {
  return {MatchView::ChildIterator(this, 0),
          MatchView::ChildIterator(this, static_cast<uint32_t>(matches.size()))};
}

LineColumn line_column(std::string_view text, uint32_t position) {
  ensure(position <= text.size(), "line_column: position past the end of the text");
  return nuvra::line_column(text, position, LineBreak::newline);
}

LineTable::LineTable(std::string_view text) : text_(text), lines_(LineIndex::build(text, LineBreak::newline)) {
  ensure(text.size() < UINT32_MAX, "LineTable: text too large");
  characters_before_.reserve(text.size() / 64 + 2);
  uint32_t characters = 0;
  for (uint32_t i = 0; i < text.size(); ++i) {
    if (i % 64 == 0) characters_before_.push_back(characters);
    if (!utf8::is_continuation(static_cast<unsigned char>(text[i]))) ++characters;
  }
  if (text.size() % 64 == 0) characters_before_.push_back(characters);
}

uint32_t LineTable::characters_up_to(uint32_t position) const {
  uint32_t count = characters_before_[position / 64];
  for (uint32_t i = position / 64 * 64; i < position; ++i) {
    if (!utf8::is_continuation(static_cast<unsigned char>(text_[i]))) ++count;
  }
  return count;
}

LineColumn LineTable::at(uint32_t position) const {
  ensure(position <= text_.size(), "LineTable: position past the end of the text");
  const uint32_t line = lines_.line_of(position);
  const uint32_t line_start = lines_.line_starts[line];
  return {line + 1, characters_up_to(position) - characters_up_to(line_start) + 1};
}

// ---- entry --------------------------------------------------------------------------------

namespace {

// The message of the one failure that is not a grammar mismatch.
constexpr std::string_view BRACE_DEPTH_MESSAGE =
    "braces nested more than 128 levels deep in an expression";
static_assert(MAX_BRACE_DEPTH == 128, "keep BRACE_DEPTH_MESSAGE in step");

bool run_start_rule(ParseState& st, GrammarRule rule) {
  using namespace internal;
  switch (rule) {
    case GrammarRule::Template: return template_rule(st);
    case GrammarRule::TemplateElement: return template_element(st);
    case GrammarRule::HtmlComment: return html_comment(st);
    case GrammarRule::HtmlCommentContent: return html_comment_content(st);
    case GrammarRule::HtmlDirective: return html_directive(st);
    case GrammarRule::DirectiveContent: return directive_content(st);
    case GrammarRule::HtmlProcessingInstruction: return html_processing_instruction(st);
    case GrammarRule::ProcessingInstructionContent: return processing_instruction_content(st);
    case GrammarRule::HtmlRaw: return html_raw(st);
    case GrammarRule::HtmlRawStartTag: return html_raw_start_tag(st);
    case GrammarRule::HtmlRawEndTag: return html_raw_end_tag(st);
    case GrammarRule::HtmlRawContent: return html_raw_content(st);
    case GrammarRule::HtmlRawTagName: return html_raw_tag_name(st);
    case GrammarRule::HtmlTextContainer: return html_text_container(st);
    case GrammarRule::HtmlTag: return html_tag(st);
    case GrammarRule::HtmlStartTag: return html_start_tag(st);
    case GrammarRule::HtmlEndTag: return html_end_tag(st);
    case GrammarRule::HtmlSelfClosingTag: return html_self_closing_tag(st);
    case GrammarRule::HtmlTagName: return html_tag_name(st);
    case GrammarRule::HtmlAttribute: return html_attribute(st);
    case GrammarRule::HtmlMetaAttributeName: return html_meta_attribute_name(st);
    case GrammarRule::HtmlAttributeName: return html_attribute_name(st);
    case GrammarRule::HtmlAttributeValue: return html_attribute_value(st);
    case GrammarRule::DoubleQuotedValue: return double_quoted_value(st);
    case GrammarRule::SingleQuotedValue: return single_quoted_value(st);
    case GrammarRule::UnquotedValue: return unquoted_value(st);
    case GrammarRule::TemplateExpression: return template_expression(st);
    case GrammarRule::TemplateComment: return template_comment(st);
    case GrammarRule::TemplateCommentContent: return template_comment_content(st);
    case GrammarRule::Text: return text(st);
    case GrammarRule::PythonExpr: return python_expr(st);
    case GrammarRule::PythonComment: return python_comment(st);
    case GrammarRule::PythonStrTripleDouble: return python_str_triple_double(st);
    case GrammarRule::PythonStrTripleSingle: return python_str_triple_single(st);
    case GrammarRule::PythonStrDouble: return python_str_double(st);
    case GrammarRule::PythonStrSingle: return python_str_single(st);
    case GrammarRule::PythonEsc: return python_esc(st);
    case GrammarRule::PythonNestedCurly: return python_nested_curly(st);
    case GrammarRule::PythonOtherChar: return python_other_char(st);
    case GrammarRule::FillDataPattern: return fill_data_pattern(st);
    default: break;
  }
  // The raw-text families (rules 15 to 38): element, start tag, end tag, content, text,
  // tag name, six rules per family.
  const auto number = static_cast<uint32_t>(rule);
  ensure(number >= 15 && number <= 38, "grammar_parse: rule has no entry");
  const uint32_t family = (number - 15) / 6;
  const uint32_t member = (number - 15) % 6;
  using Fn = bool (*)(ParseState&);
  static constexpr Fn TABLE[4][6] = {
      {raw_text_element<0>, raw_text_start_tag<0>, raw_text_end_tag<0>, raw_text_content<0>,
       raw_text_text<0>, raw_text_tag_name<0>},
      {raw_text_element<1>, raw_text_start_tag<1>, raw_text_end_tag<1>, raw_text_content<1>,
       raw_text_text<1>, raw_text_tag_name<1>},
      {raw_text_element<2>, raw_text_start_tag<2>, raw_text_end_tag<2>, raw_text_content<2>,
       raw_text_text<2>, raw_text_tag_name<2>},
      {raw_text_element<3>, raw_text_start_tag<3>, raw_text_end_tag<3>, raw_text_content<3>,
       raw_text_text<3>, raw_text_tag_name<3>},
  };
  return TABLE[family][member](st);
}

}  // namespace

Result<MatchTree, GrammarError> grammar_parse(GrammarRule start_rule, std::string_view text,
                                              Detail detail) {
  return internal::grammar_parse_with(start_rule, text, {.memoize = true, .detail = detail});
}

namespace {

// One run from byte 0 into `st`, which must be fresh apart from the capacity of its
// match buffer.
bool run_once(ParseState& st, GrammarRule start_rule, std::string_view text, bool memoize) {
  st.text = text;
  st.size = static_cast<uint32_t>(text.size());
  st.matches.clear();
  if (!memoize) {
    st.memoize = false;
    for (SearchCache* cache :
         {&st.html_comment_end, &st.greater_than, &st.template_comment_end, &st.double_quote,
          &st.single_quote, &st.python_comment_end, &st.triple_double, &st.triple_single,
          &st.python_str_double_end, &st.python_str_single_end, &st.raw_content_end}) {
      cache->enabled = false;
    }
  }
  return run_start_rule(st, start_rule) && !st.aborted;
}

// The run with the failure bookkeeping, for a text the untracked run refused (or, with
// the memos off, the only run). `matches` lends its capacity.
Result<MatchTree, GrammarError> tracked_run(GrammarRule start_rule, std::string_view text, bool memoize,
                                            std::vector<RuleMatch> matches) {
  ParseState st;
  st.matches = std::move(matches);
  const bool ok = run_once(st, start_rule, text, memoize);
  if (st.aborted) {
    return unexpected(grammar_error_at_position(
        GrammarErrorKind::with_message(std::string(BRACE_DEPTH_MESSAGE)), text, st.abort_pos));
  }
  if (!ok) {
    return unexpected(grammar_error_at_position(
        GrammarErrorKind::expected_rules(std::move(st.expected), std::move(st.unexpected)), text,
        st.fail_pos));
  }
  ensure(!memoize, "grammar_parse: the tracked run accepted a text the first run refused");
  return MatchTree{std::move(st.matches)};
}

}  // namespace

Result<MatchTree, GrammarError> internal::grammar_parse_with(GrammarRule start_rule,
                                                             std::string_view text,
                                                             const RunOptions& options) {
  const auto number = static_cast<uint32_t>(start_rule);
  ensure(number >= 1 && number <= 64, "grammar_parse: rule has no entry");
  ensure(text.size() < UINT32_MAX, "grammar_parse: text too large");
  std::vector<RuleMatch> matches;
  // Typical templates record a little under one match per two bytes (in outline too:
  // expressions are a small part of them); growing past that is rare.
  matches.reserve(text.size() / 2 + 16);
  if (options.memoize) {
    ParseState quick;
    quick.matches = std::move(matches);
    quick.tracks_failures = false;
    quick.outline = options.detail == Detail::Outline;
    if (run_once(quick, start_rule, text, true)) return MatchTree{std::move(quick.matches)};
    matches = std::move(quick.matches);
  }
  // Failed (or not tried): the tracked run finds the failure report. Both runs take the
  // same path through the text, so this one fails the same way.
  return tracked_run(start_rule, text, options.memoize, std::move(matches));
}

// ---- template element stream ---------------------------------------------------------------

namespace {
// The two match buffers of the last stream on this thread, kept for the next: parsing a
// page of a few kilobytes would otherwise spend a tenth of its time getting and giving back
// the same blocks. Only buffers of an ordinary size are kept, so a large parse leaves none.
struct SpareBuffers {
  std::vector<RuleMatch> run, batch;
  bool held = false;
};
thread_local SpareBuffers spare_buffers;
constexpr size_t kSpareMatches = 8192;
}  // namespace

TemplateElementStream::TemplateElementStream(std::string_view text, Detail detail, uint32_t batch_matches)
    : text_(text), batch_matches_(std::max<uint32_t>(batch_matches, 1)), st_(std::make_unique<ParseState>()) {
  ensure(text.size() < UINT32_MAX, "grammar_parse: text too large");
  ParseState& st = *st_;
  st.text = text;
  st.size = static_cast<uint32_t>(text.size());
  st.tracks_failures = false;
  st.outline = detail == Detail::Outline;
  // Room for a batch and most of a large element after it (matches per byte as in
  // grammar_parse), so that the buffer rarely grows. It is the batch's until next() hands
  // it to the run: one buffer serves every batch.
  if (spare_buffers.held) {
    st.matches = std::move(spare_buffers.run);
    batch_.matches = std::move(spare_buffers.batch);
    spare_buffers.held = false;
  }
  batch_.matches.reserve(std::min<size_t>(text.size() / 2 + 16, 2 * size_t{batch_matches_}));
  // As inside `template`, which is compound-atomic: its elements run in compound mode.
  st.mode = internal::Mode::Compound;
}

TemplateElementStream::~TemplateElementStream() {
  if (spare_buffers.held || st_->matches.capacity() > kSpareMatches || batch_.matches.capacity() > kSpareMatches)
    return;
  st_->matches.clear();
  batch_.matches.clear();
  spare_buffers.run = std::move(st_->matches);
  spare_buffers.batch = std::move(batch_.matches);
  spare_buffers.held = true;
}

TemplateElementStream::Step TemplateElementStream::next() {
  if (last_ != Step::Batch) return last_;
  ParseState& st = *st_;
  // The buffer of the batch just read takes the next one: no new room unless it is larger.
  if (done_) {
    batch_.matches.clear();
    return last_ = Step::End;
  }
  std::swap(st.matches, batch_.matches);
  st.matches.clear();
  // The repetition of `template`, a batch at a time. Each element begins at index 0 of its
  // batch rather than after the matches before it; nothing in a rule depends on where.
  bool more = true;
  while (more && st.matches.size() < batch_matches_) more = internal::template_element(st);
  // Where the repetition ends, `template` requires EOI.
  if (st.aborted || (!more && !internal::at_end(st))) {
    st.matches.clear();
    return last_ = Step::Failed;
  }
  done_ = !more;
  std::swap(st.matches, batch_.matches);
  if (batch_.matches.empty()) return last_ = Step::End;
  return Step::Batch;
}

GrammarError TemplateElementStream::failure() const {
  ensure(last_ == Step::Failed, "TemplateElementStream: failure() before a failed step");
  auto run = tracked_run(GrammarRule::Template, text_, true, {});
  ensure(!run.ok(), "TemplateElementStream: the tracked run accepted a text the stream refused");
  return std::move(run).error();
}

}  // namespace nuvra::grammar
