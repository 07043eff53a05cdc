// The parse driver: runs the grammar, walks its flat sequence of element matches with an
// explicit stack of open elements (so nesting costs no native recursion), pairs start and
// end tags, hands finished nodes to validation, and ends with the variable bookkeeping.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "template_parser/classify.h"
#include "template_parser/parser.h"
#include "template_parser/parser_internal.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::template_parser {

// ---------------------------------------------------------------------------------------
// Positions.

LineCol TextIndex::at_far(uint32_t position) {
  if (position > text_.size()) position = static_cast<uint32_t>(text_.size());
  const char* data = text_.data();
  if (position < offset_) {
    // A short step back on the cursor's line is counted off the cursor.
    if (offset_ - position <= kShortStep &&
        !std::memchr(data + position, '\n', offset_ - position)) {
      column_ -= characters_between(text_, position, offset_);
      offset_ = position;
      return {line_, column_};
    }
    // Further behind: look the line up, and carry on forward from there.
    if (!lines_) lines_ = LineIndex::build(text_, LineBreak::newline);
    LineColumn lc = lines_->at(text_, position);
    offset_ = position;
    line_ = lc.line;
    column_ = lc.column;
    return {line_, column_};
  }
  if (position - offset_ <= kShortStep) return at(position);  // clamped onto the short step
  uint32_t from = offset_;
  while (const void* found = std::memchr(data + from, '\n', position - from)) {
    ++line_;
    from = static_cast<uint32_t>(static_cast<const char*>(found) - data) + 1;
    column_ = 1;
  }
  column_ += characters_between(text_, from, position);
  offset_ = position;
  return {line_, column_};
}

// ---------------------------------------------------------------------------------------
// Match helpers.

std::optional<MatchView> first_child(MatchView m) {
  auto children = m.children();
  if (children.empty()) return std::nullopt;
  return *children.begin();
}

ParseResult<void> rule_mismatch(const ParserContext& ctx, MatchView m, GrammarRule rule) {
  return unexpected(error_at_span(ctx.text(), 0, m.start(), m.end(),
                                  "Expected " + std::string(grammar::rule_name(rule)) + ", got " +
                                      std::string(grammar::rule_name(m.rule()))));
}

ParseResult<void> rules_mismatch(const ParserContext& ctx, MatchView m, std::initializer_list<GrammarRule> rules) {
  std::string names = "[";
  bool first = true;
  for (GrammarRule r : rules) {
    if (!first) names += ", ";
    first = false;
    names += grammar::rule_name(r);
  }
  names += "]";
  return unexpected(error_at_span(ctx.text(), 0, m.start(), m.end(),
                                  "Expected one of " + names + ", got " + std::string(grammar::rule_name(m.rule()))));
}

namespace {
ParseResult<MatchView> inner_pair(const ParserContext& ctx, MatchView m, GrammarRule rule) {
  auto child = first_child(m);
  if (!child)
    return unexpected(error_at_span(ctx.text(), 0, m.start(), m.end(),
                                    "pair " + std::string(grammar::rule_name(m.rule())) + " should contain a pair " +
                                        std::string(grammar::rule_name(rule))));
  NUVRA_TRY_VOID(expect_rule(ctx, *child, rule));
  return *child;
}
}  // namespace

ParseResult<Comment> comment_from_match(const ParserContext& ctx, MatchView m) {
  Comment c;
  c.token = ctx.token(m);
  if (c.token.content.size() < 4)
    return unexpected(ctx.error_at_match(m, "Invalid comment: too short (" + c.token.content + ")"));
  c.value.content = c.token.content.slice(2, c.token.content.size() - 4);
  c.value.start_index = c.token.start_index + 2;
  c.value.end_index = c.token.end_index - 2;
  c.value.line_col = {c.token.line_col.line, c.token.line_col.column + 2};
  return c;
}

namespace {
// The template comments of one match that a split takes out (a template comment element, or
// spacing with comments at any depth), appended to `out` in text order. False: the match is kept.
ParseResult<bool> take_comments_of(const ParserContext& ctx, MatchView m, std::vector<Comment>& out) {
  if (m.rule() == GrammarRule::TemplateElement) {
    auto child = first_child(m);
    if (!child || child->rule() != GrammarRule::TemplateComment) return false;
    NUVRA_TRY(Comment c, comment_from_match(ctx, *child));
    out.push_back(std::move(c));
    return true;
  }
  if (m.rule() != GrammarRule::Spacing && m.rule() != GrammarRule::SpacingWithWhitespace) return false;
  // The matches are stored in preorder, so the spacing's descendants are the run up to its
  // subtree end: one forward scan enters nested spacing, takes comments and steps over
  // anything else whole.
  const std::vector<grammar::RuleMatch>& all = m.tree->matches;
  uint32_t end = all[m.index].subtree_end;
  for (uint32_t i = m.index + 1; i < end;) {
    GrammarRule rule = all[i].rule;
    if (rule == GrammarRule::Spacing || rule == GrammarRule::SpacingWithWhitespace) {
      ++i;
      continue;
    }
    if (rule == GrammarRule::TemplateComment) {
      NUVRA_TRY(Comment c, comment_from_match(ctx, MatchView{m.tree, i}));
      out.push_back(std::move(c));
    }
    i = all[i].subtree_end;
  }
  return true;
}

}  // namespace

ParseResult<std::vector<Comment>> inner_comments(const ParserContext& ctx, MatchView::Children matches) {
  std::vector<Comment> comments;
  for (MatchView m : matches) NUVRA_TRY_VOID(take_comments_of(ctx, m, comments));
  return comments;
}

// ---------------------------------------------------------------------------------------
// Nodes.

namespace {
void add_tag_comments(ThinList<Comment>& into, const HtmlStartTag& start) {
  for (const HtmlAttr& a : start.attrs) into.insert(into.end(), a.comments.begin(), a.comments.end());
  into.insert(into.end(), start.comments.begin(), start.comments.end());
}

size_t tag_comment_count(const HtmlStartTag& start) {
  size_t count = start.comments.size();
  for (const HtmlAttr& a : start.attrs) count += a.comments.size();
  return count;
}
}  // namespace

void gather_node_comments(NodeWithBody& w) {
  const Template& body = *w.body;
  size_t count = body.comments.size() + w.end_tag.comments.size() + tag_comment_count(w.start_tag);
  if (!count) return;
  w.comments.reserve(w.comments.size() + count);
  w.comments.insert(w.comments.end(), body.comments.begin(), body.comments.end());
  w.comments.insert(w.comments.end(), w.end_tag.comments.begin(), w.end_tag.comments.end());
  add_tag_comments(w.comments, w.start_tag);
}

void gather_node_comments(NodeSelfClosing& s) {
  size_t count = tag_comment_count(s.start_tag);
  if (!count) return;
  s.comments.reserve(s.comments.size() + count);
  s.comments.insert(s.comments.end(), s.start_tag.comments.begin(), s.start_tag.comments.end());
  for (const HtmlAttr& a : s.start_tag.attrs) s.comments.insert(s.comments.end(), a.comments.begin(), a.comments.end());
}

Node assemble_with_body(HtmlStartTag&& start, HtmlEndTag&& end, Template&& body, ThinList<Token>&& introduced) {
  // Filled where it will live: a node form is large, and building it aside would cost
  // moves and the destruction of the emptied copies.
  auto form = std::make_unique<NodeWithBody>();
  NodeWithBody& w = *form;
  // Used variables are left empty here and in the containers: the last step of the parse
  // (propagate_used_variables) fills every node's and every body's list, and nothing reads
  // them before that.
  w.introduced_variables = std::move(introduced);
  w.start_tag = std::move(start);
  w.end_tag = std::move(end);
  *w.body = std::move(body);
  gather_node_comments(w);
  return Node(std::move(form));
}

namespace {
// Whether a body holds an n-fill, directly or inside control flow: a control-flow child that
// was attached before has the answer for its own body already, so no level is walked twice.
bool holds_fill_node(const ThinList<TemplateElement>& elements) {
  for (const TemplateElement& e : elements) {
    if (e.kind != TemplateElement::Kind::Node) continue;
    const Node& n = e.node();
    std::string_view name = n.start_tag().name.content;
    if (name == "n-fill") return true;
    if (n.kind == Node::Kind::WithBody && n.with_body().contains_fills && is_control_flow_tag(name)) return true;
  }
  return false;
}
}  // namespace

void attach_node(Node&& node, std::vector<StaticNamedSlot> fragment_slots, Template& container) {
  if (node.kind == Node::Kind::WithBody)
    node.with_body().contains_fills = holds_fill_node(node.with_body().body->elements);
  if (node.start_tag().name.content == "n-slot")
    if (auto slot = static_named_slot_of(node)) container.slots.push_back(std::move(*slot));
  for (StaticNamedSlot& s : fragment_slots) container.slots.push_back(std::move(s));
  if (node.kind == Node::Kind::WithBody)
    for (const StaticNamedSlot& s : node.with_body().body->slots) container.slots.push_back(s);
  const auto& comments = node.comments();
  container.comments.insert(container.comments.end(), comments.begin(), comments.end());
  // Built in place: an element is large, and a temporary would cost a move and a destruction.
  container.elements.emplace_back(std::move(node));
}

// ---------------------------------------------------------------------------------------
// The driver.

namespace {

bool same_tag_name(std::string_view a, std::string_view b) { return ascii_iequals(a, b); }

// The parse error for a grammar failure, placed in the outermost source.
TemplateParseError grammar_failure(const ParserContext& ctx, const grammar::GrammarError& g) {
  std::string message = "Failed to parse template: " + grammar::grammar_error_message(g);
  auto shift = [&](uint32_t p) { return p > UINT32_MAX - ctx.base_offset ? UINT32_MAX : p + ctx.base_offset; };
  std::string_view source = ctx.source();
  uint32_t s = shift(g.start), e = shift(g.is_span ? g.end : g.start);
  auto fits = [&](uint32_t p) { return p <= source.size() && utf8::is_boundary(source, p); };
  TemplateParseError error;
  if (!g.is_span && fits(s)) {
    error.kind = TemplateParseError::Kind::Grammar;
    error.grammar = grammar::grammar_error_at_position(grammar::GrammarErrorKind::with_message(message), source, s);
  } else if (g.is_span && s <= e && fits(s) && fits(e)) {
    error.kind = TemplateParseError::Kind::Grammar;
    error.grammar = grammar::grammar_error_at_span(grammar::GrammarErrorKind::with_message(message), source, s, e);
  } else {
    error.message = message;
  }
  return error;
}

// Whether a start tag names a void element, read off its name match before the tag is
// parsed (so that the tag goes straight into the right node form).
bool names_void_element(MatchView start_tag, std::string_view text) {
  MatchView::Children children = start_tag.children();
  MatchView::ChildIterator name = next_kept(children.begin(), children.end());
  return name != children.end() && is_void_element((*name).text(text));
}

class Driver {
 public:
  explicit Driver(ParserContext& ctx) : ctx_(ctx), saved_holds_fill_(ctx.body_holds_fill) {
    ctx_.body_holds_fill = &holds_fill_;
  }
  ~Driver() { ctx_.body_holds_fill = saved_holds_fill_; }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
  ParseResult<Template> run();

 private:
  // Runs the grammar and builds the tree from its matches (used variables still empty).
  ParseResult<void> build();
  // Builds a batch of top-level template_element matches; template comments go to
  // `template_comments`.
  ParseResult<void> build_elements(MatchView::Children elements, std::vector<Comment>& template_comments);

  ParserContext& ctx_;
  Template top_;
  std::vector<OpenElement> stack_;
  std::vector<uint8_t> holds_fill_ = {0};  // one entry per open body, the top level first
  std::vector<uint8_t>* saved_holds_fill_;

  Template& container() { return stack_.empty() ? top_ : stack_.back().body(); }
  ParseResult<void> element(MatchView m);
  ParseResult<void> tag(MatchView m);
  ParseResult<void> text_container(MatchView m);
  ParseResult<void> raw_element(MatchView m);
  ParseResult<void> self_closing_tag(MatchView m);
  ParseResult<void> attach(Node&& node, std::vector<StaticNamedSlot> slots) {
    return validate_tag_attributes(std::move(node), std::move(slots), stack_, top_, ctx_);
  }
  ParseResult<void> add_expression(MatchView m, Template& into) {
    NUVRA_TRY(Expr e, parse_expression_element(m, ctx_));
    into.comments.insert(into.comments.end(), e.comments.begin(), e.comments.end());
    into.elements.emplace_back(std::move(e));
    return {};
  }
};

ParseResult<Template> Driver::run() {
  // The grammar's matches are gone before the used-variable lists are made, so the two never
  // take room at the same time.
  NUVRA_TRY_VOID(build());
  propagate_used_variables(top_);
  std::vector<std::string> used_keys;
  used_keys.reserve(top_.used_variables.size());
  for (const Token& t : top_.used_variables) used_keys.push_back(unicode::nfkc(t.content));
  std::sort(used_keys.begin(), used_keys.end());
  std::vector<std::string> scope;
  NUVRA_TRY_VOID(check_variable_definition(top_.elements, used_keys, scope, ctx_));
  return std::move(top_);
}

ParseResult<void> Driver::build() {
  // The grammar hands over the top-level elements a batch at a time, and each batch is built
  // before the next is parsed, so the matches of the whole text never take room at once.
  // A grammar failure anywhere outranks every error of the building: after such an error
  // the grammar still runs to the end of the text.
  grammar::TemplateElementStream grammar(ctx_.text(), grammar::Detail::Outline);
  std::vector<Comment> template_comments;
  std::optional<TemplateParseError> build_error;
  for (;;) {
    const grammar::TemplateElementStream::Step step = grammar.next();
    if (step == grammar::TemplateElementStream::Step::End) break;
    if (step == grammar::TemplateElementStream::Step::Failed) {
      // Nothing built is needed for the report, which runs the grammar over the text again.
      top_ = Template{};
      stack_.clear();
      template_comments.clear();
      return unexpected(grammar_failure(ctx_, grammar.failure()));
    }
    if (build_error) continue;
    auto built = build_elements(grammar.batch().top_level(), template_comments);
    if (!built.ok()) {
      build_error = std::move(built).error();
      top_ = Template{};
      stack_.clear();
      template_comments.clear();
    }
  }
  if (build_error) return unexpected(std::move(*build_error));
  if (!stack_.empty()) {
    const HtmlStartTag& open = stack_.back().start_tag();
    const TokenText& name = open.name.content;
    return unexpected(ctx_.error_at_token(
        open.token, "Unclosed tag <" + name + ">: expected </" + name + "> before end of template"));
  }
  // The top level lists every template comment of the text first (the grammar does not nest
  // elements, so they all stand at its top), then the comments gathered while building.
  if (!template_comments.empty()) {
    template_comments.insert(template_comments.end(), std::make_move_iterator(top_.comments.begin()),
                             std::make_move_iterator(top_.comments.end()));
    top_.comments = std::move(template_comments);
  }
  return {};
}

ParseResult<void> Driver::build_elements(MatchView::Children elements, std::vector<Comment>& template_comments) {
  for (MatchView m : elements) {
    if (auto inner = first_child(m); inner && inner->rule() == GrammarRule::TemplateComment) {
      NUVRA_TRY(Comment c, comment_from_match(ctx_, *inner));
      template_comments.push_back(std::move(c));
      continue;
    }
    NUVRA_TRY_VOID(element(m));
  }
  return {};
}

ParseResult<void> Driver::element(MatchView m) {
  NUVRA_TRY_VOID(expect_rule(ctx_, m, GrammarRule::TemplateElement));
  auto inner = first_child(m);
  if (!inner) return unexpected(ctx_.error_at_match(m, "template_element should always have an inner rule"));
  Template& into = container();
  switch (inner->rule()) {
    case GrammarRule::HtmlComment: {
      Comment c;
      c.token = ctx_.token(*inner);
      NUVRA_TRY(MatchView content, inner_pair(ctx_, *inner, GrammarRule::HtmlCommentContent));
      c.value = ctx_.token(content);
      into.elements.emplace_back(Text{c.token});
      into.comments.push_back(std::move(c));
      return {};
    }
    case GrammarRule::HtmlDirective:
    case GrammarRule::HtmlProcessingInstruction:
    case GrammarRule::Text:
      into.elements.emplace_back(parse_text_element(*inner, ctx_));
      return {};
    case GrammarRule::TemplateExpression: return add_expression(*inner, into);
    case GrammarRule::TemplateComment: {
      NUVRA_TRY(Comment c, parse_template_comment(*inner, ctx_));
      into.comments.push_back(std::move(c));
      return {};
    }
    case GrammarRule::HtmlRaw: return raw_element(*inner);
    case GrammarRule::HtmlTextContainer: return text_container(*inner);
    case GrammarRule::HtmlTag: return tag(*inner);
    default:
      return unexpected(ctx_.error_at_match(
          *inner, "Unexpected template element rule: " + std::string(grammar::rule_name(inner->rule()))));
  }
}

ParseResult<void> Driver::tag(MatchView m) {
  auto inner = first_child(m);
  if (!inner) return unexpected(ctx_.error_at_match(m, "html_tag should contain a start, end, or self-closing tag"));
  switch (inner->rule()) {
    case GrammarRule::HtmlStartTag: {
      // Every part is parsed straight into the node that will hold it: a node form is large,
      // and parts moved into it would cost moves and destructions.
      if (names_void_element(*inner, ctx_.text())) {
        auto form = std::make_unique<NodeSelfClosing>();
        std::vector<StaticNamedSlot> slots;
        NUVRA_TRY_VOID(parse_start_tag_into(*inner, ctx_, form->start_tag, form->introduced_variables, slots));
        gather_node_comments(*form);
        return attach(Node(std::move(form)), std::move(slots));
      }
      OpenElement& open = stack_.emplace_back();
      NUVRA_TRY_VOID(
          parse_start_tag_into(*inner, ctx_, open.start_tag(), open.node->introduced_variables, open.fragment_slots));
      if (stack_.size() > kMaxTemplateDepth)
        return unexpected(ctx_.error_at_token(
            open.start_tag().token, "Template nesting is too deep: more than " + std::to_string(kMaxTemplateDepth) +
                                        " elements are open at once"));
      holds_fill_.push_back(0);
      return {};
    }
    case GrammarRule::HtmlEndTag: {
      if (stack_.empty()) {
        NUVRA_TRY(HtmlEndTag end, parse_end_tag(*inner, ctx_));
        return unexpected(ctx_.error_at_token(
            end.token, "Unexpected closing tag '</" + end.name.content + ">': no matching opening tag"));
      }
      OpenElement& open = stack_.back();
      NodeWithBody& w = *open.node;
      NUVRA_TRY_VOID(parse_end_tag_into(*inner, ctx_, w.end_tag));
      const TokenText& open_name = w.start_tag.name.content;
      const HtmlEndTag& end = w.end_tag;
      if (!same_tag_name(open_name, end.name.content))
        return unexpected(ctx_.error_at_token(end.token, "Mismatched tags: expected closing tag '</" + open_name +
                                                             ">', found '</" + end.name.content + ">'"));
      // The body is complete: drop the room its list kept for growth.
      w.body->elements.shrink_to_fit();
      gather_node_comments(w);
      Node node(std::move(open.node));
      std::vector<StaticNamedSlot> slots = std::move(open.fragment_slots);
      stack_.pop_back();
      holds_fill_.pop_back();
      return attach(std::move(node), std::move(slots));
    }
    case GrammarRule::HtmlSelfClosingTag: return self_closing_tag(*inner);
    default:
      return unexpected(
          ctx_.error_at_match(*inner, "Unexpected HTML tag rule: " + std::string(grammar::rule_name(inner->rule()))));
  }
}

ParseResult<void> Driver::self_closing_tag(MatchView m) {
  auto form = std::make_unique<NodeSelfClosing>();  // filled where it will live
  HtmlStartTag& tag = form->start_tag;
  ctx_.fill_token(tag.token, m);
  tag.is_self_closing = true;
  MatchView::Children children = m.children();
  if (may_hold_comments(m)) {
    NUVRA_TRY(tag.comments, inner_comments(ctx_, children));
  }
  MatchView::ChildIterator name = next_kept(children.begin(), children.end());
  if (name == children.end())
    return unexpected(ctx_.error_at_match(m, "html_self_closing_tag should contain html_tag_name"));
  NUVRA_TRY_VOID(expect_rule(ctx_, *name, GrammarRule::HtmlTagName));
  ctx_.fill_token(tag.name, *name);
  if (tag.name.content == "n-raw")
    return unexpected(ctx_.error_at_token(tag.name, "Tag name '" + tag.name.content +
                                                        "' is reserved and cannot be used as a regular HTML tag. Use "
                                                        "the special syntax instead."));
  std::vector<StaticNamedSlot> fragment_slots;
  NUVRA_TRY_VOID(parse_attributes_into(std::next(name), children.end(), ctx_, tag.attrs, fragment_slots));
  NUVRA_TRY(form->introduced_variables, parse_tag_clauses(tag.name.content, tag.token, tag.attrs, ctx_));
  gather_node_comments(*form);
  return attach(Node(std::move(form)), std::move(fragment_slots));
}

ParseResult<void> Driver::text_container(MatchView m) {
  auto kind = first_child(m);
  if (!kind) return unexpected(ctx_.error_at_match(m, "html_text_container should contain one tag-specific rule"));
  GrammarRule text_rule;
  switch (kind->rule()) {
    case GrammarRule::HtmlScript: text_rule = GrammarRule::HtmlScriptText; break;
    case GrammarRule::HtmlStyle: text_rule = GrammarRule::HtmlStyleText; break;
    case GrammarRule::HtmlTextarea: text_rule = GrammarRule::HtmlTextareaText; break;
    case GrammarRule::HtmlTitle: text_rule = GrammarRule::HtmlTitleText; break;
    default:
      return unexpected(ctx_.error_at_match(
          m, "Unexpected HTML text-container rule: " + std::string(grammar::rule_name(kind->rule()))));
  }
  std::vector<MatchView> parts(kind->children().begin(), kind->children().end());
  if (parts.empty()) return unexpected(ctx_.error_at_match(*kind, "HTML text container should contain a start tag"));
  NUVRA_TRY(StartTagResult start, parse_start_tag(parts[0], ctx_));
  if (parts.size() < 2) return unexpected(ctx_.error_at_match(*kind, "HTML text container should contain a body"));
  Template body;
  for (MatchView child : parts[1].children()) {
    if (child.rule() == GrammarRule::TemplateExpression) {
      NUVRA_TRY_VOID(add_expression(child, body));
    } else if (child.rule() == GrammarRule::TemplateComment) {
      NUVRA_TRY(Comment c, parse_template_comment(child, ctx_));
      body.comments.push_back(std::move(c));
    } else if (child.rule() == text_rule) {
      body.elements.emplace_back(parse_text_element(child, ctx_));
    } else {
      return unexpected(ctx_.error_at_match(
          child, "Unexpected HTML text-container body rule: " + std::string(grammar::rule_name(child.rule()))));
    }
  }
  if (parts.size() < 3)
    return unexpected(ctx_.error_at_match(*kind, "HTML text container should contain an end tag"));
  NUVRA_TRY(HtmlEndTag end, parse_end_tag(parts[2], ctx_));
  Node node = assemble_with_body(std::move(start.tag), std::move(end), std::move(body),
                                 std::move(start.introduced_variables));
  return attach(std::move(node), std::move(start.fragment_slots));
}

ParseResult<void> Driver::raw_element(MatchView m) {
  std::vector<MatchView> parts(m.children().begin(), m.children().end());
  static constexpr const char* kMissing[] = {"html_raw should contain html_raw_start_tag",
                                             "html_raw should contain html_raw_content",
                                             "html_raw should contain html_raw_end_tag"};
  static constexpr GrammarRule kRules[] = {GrammarRule::HtmlRawStartTag, GrammarRule::HtmlRawContent,
                                           GrammarRule::HtmlRawEndTag};
  for (size_t i = 0; i < 3; ++i) {
    if (parts.size() <= i) return unexpected(ctx_.error_at_match(m, kMissing[i]));
    NUVRA_TRY_VOID(expect_rule(ctx_, parts[i], kRules[i]));
  }
  NUVRA_TRY(StartTagResult start, parse_start_tag(parts[0], ctx_));
  Template body;
  body.elements.emplace_back(Text{ctx_.token(parts[1])});
  NUVRA_TRY(HtmlEndTag end, parse_end_tag(parts[2], ctx_));
  Node node = assemble_with_body(std::move(start.tag), std::move(end), std::move(body), {});
  NUVRA_TRY_VOID(check_client_directive(node, ctx_));
  NUVRA_TRY_VOID(validate_tag_rules(node, ctx_));
  NUVRA_TRY_VOID(validate_meta_attribute_placement(node, ctx_));
  // The comments of the tags are the container's too, as for every other element.
  const auto& comments = node.comments();
  container().comments.insert(container().comments.end(), comments.begin(), comments.end());
  container().elements.emplace_back(std::move(node));
  return {};
}

}  // namespace

ParseResult<Template> parse_template_elements(ParserContext& ctx) {
  if (ctx.text().empty()) return Template{};
  Driver driver(ctx);
  return driver.run();
}

ParseResult<Template> parse_template_core(std::string_view text, TemplateLanguage language,
                                          SharedUserTagRules user_rules, TokenTexts texts) {
  if (text.empty()) return Template{};
  ParserShared shared;
  shared.user_rules = user_rules ? std::move(user_rules) : std::make_shared<const UserTagRules>();
  shared.backend = &select_expression_language(language);
  shared.source = text;  // the caller keeps it for the whole parse
  shared.view_source = texts == TokenTexts::ViewSource;
  TextIndex index(shared.source);
  ParserContext ctx{&shared, &index};
  return parse_template_elements(ctx);
}

}  // namespace nuvra::template_parser
