// Embedded code: `{{ }}` expressions, `cond`, `each` and `n-for` clauses through the
// expression backend, and `<n-fill>` data bindings through the grammar's fill-data rules.
// Backend positions are relative to the code text and are moved into the template here.
#include <iterator>
#include <optional>
#include <unordered_set>

#include "template_parser/parser_internal.h"
#include "util/unicode.h"

namespace nuvra::template_parser {

namespace {

// Blankness uses Unicode White_Space, so a value holding only such characters counts as blank.
bool is_blank(std::string_view s) { return unicode::trim_white_space(s).empty(); }

// A loop clause's bound names, the names it reads and its comments, in template positions.
struct ForEachClause {
  std::vector<Token> loop_variables;
  std::vector<Token> used_variables;
  std::vector<Comment> comments;
};

// All positions are moved into the template first, so a duplicate error points at the second
// target. Names are compared after NFKC, as Python normalizes identifiers, so two spellings of one
// name collide. For example, "x, x in pairs" fails at the second x.
ParseResult<ForEachClause> parse_for_each(const Token& code, const ParserContext& ctx) {
  auto r = ctx.shared->backend->for_loop_variables(code.content);
  if (!r.ok()) return unexpected(ctx.error_at_token(code, "Failed to parse 'each' attribute: " + r.error()));
  ForLoopVariables vars = std::move(r).value();
  for (Token& t : vars.loop_variables) move_token(t, code);
  for (Token& t : vars.used_variables) move_token(t, code);
  for (Comment& c : vars.comments) {
    move_token(c.token, code);
    move_token(c.value, code);
  }
  std::unordered_set<std::string> seen;
  for (const Token& t : vars.loop_variables)
    if (!seen.insert(unicode::nfkc(t.content)).second)
      return unexpected(ctx.error_at_token(t, "Cannot define variable '" + t.content +
                                                  "' more than once in a '<n-for>' clause. Use a distinct name for "
                                                  "each loop target."));
  return ForEachClause{std::move(vars.loop_variables), std::move(vars.used_variables), std::move(vars.comments)};
}

// A fill-data name must parse as exactly one plain Python variable read.
ParseResult<void> check_fill_identifier(const Token& name, const ParserContext& ctx) {
  // The sandbox must report exactly one read, spanning the whole text and equal to it, with no
  // assignment or comment. Any text beyond the single name fails one of these tests.
  auto r = python_parse_expression(name.content);
  bool ok = r.ok() && r->assigned_variables.empty() && r->comments.empty() && r->used_variables.size() == 1 &&
            r->used_variables[0].content == name.content && r->used_variables[0].start_index == 0 &&
            r->used_variables[0].end_index == name.content.size();
  if (ok) return {};
  return unexpected(ctx.error_at_token(
      name, "<n-fill> data bindings require valid Python identifiers, got " + debug_text(name.content) + "."));
}

// Line and column in a binding text: counted from its start for a few names, from a
// table once there are many, so that a long binding costs linear time.
struct BindingPositions {
  // Without a table, each lookup counts lines from the binding's start. parse_fill_binding builds
  // the table once a destructure has more than 8 items, so many names do not cost quadratic time.
  std::string_view binding;
  std::optional<grammar::LineTable> table;

  grammar::LineColumn at(uint32_t position) const {
    return table ? table->at(position) : grammar::line_column(binding, position);
  }
};

// The token of a match of the binding text, moved into template coordinates.
Token binding_token(MatchView m, const BindingPositions& positions, const Token& code) {
  Token t;
  // Match offsets are relative to `binding`, which is `code`'s text. So slicing `code` keeps the
  // token a view wherever `code` is one.
  t.content = code.content.slice(m.start(), m.end() - m.start());  // `binding` is code's text
  t.start_index = m.start();
  t.end_index = m.end();
  grammar::LineColumn lc = positions.at(m.start());
  t.line_col = {lc.line, lc.column};
  move_token(t, code);
  return t;
}

// Returns the first direct child with the rule, not a deeper match.
std::optional<MatchView> child_of(MatchView m, GrammarRule rule) {
  for (MatchView c : m.children())
    if (c.rule() == rule) return c;
  return std::nullopt;
}

const char* const kInvalidBinding =
    "Invalid <n-fill> data binding. Use a variable name or one-level destructuring such as '{ root_attrs, "
    "table_attrs as inner_table_attrs, **rest }'.";

// Returns the pattern and the names it introduces. The identifier form gives one name. The
// destructure form gives field targets in order, then the rest name: "{ a, b as c, **r }"
// introduces a, c, r.
ParseResult<std::pair<FillDataPattern, std::vector<Token>>> parse_fill_binding(const Token& code,
                                                                               const ParserContext& ctx) {
  std::string_view binding = code.content;
  auto run = grammar::parse_fill_data_pattern(binding);
  if (!run.ok()) return unexpected(ctx.error_at_token(code, kInvalidBinding));
  MatchView root = run->root();
  std::optional<MatchView> form;
  for (MatchView c : root.children())
    if (c.rule() == GrammarRule::FillDataIdentifier || c.rule() == GrammarRule::FillDataDestructure) {
      form = c;
      break;
    }
  if (!form) return unexpected(ctx.error_at_token(code, kInvalidBinding));
  FillDataPattern pattern;
  pattern.token = code;
  std::vector<Token> variables;
  BindingPositions positions{binding, std::nullopt};
  if (form->rule() == GrammarRule::FillDataIdentifier) {
    Token whole = binding_token(*form, positions, code);
    NUVRA_TRY_VOID(check_fill_identifier(whole, ctx));
    variables.push_back(whole);
    pattern.whole = std::move(whole);
    return std::make_pair(std::move(pattern), std::move(variables));
  }
  std::vector<MatchView> items;
  for (MatchView c : form->children())
    if (c.rule() == GrammarRule::FillDataItem) items.push_back(c);
  // Past 8 items, positions come from a line table instead of counting from the start each time.
  if (items.size() > 8) positions.table.emplace(binding);
  std::unordered_set<std::string> read, defined;
  for (size_t i = 0; i < items.size(); ++i) {
    auto inner = first_child(items[i]);
    if (!inner) return unexpected(ctx.error_at_token(code, kInvalidBinding));
    if (inner->rule() == GrammarRule::FillDataField) {
      std::vector<MatchView> ids;
      for (MatchView c : inner->children())
        if (c.rule() == GrammarRule::FillDataIdentifier) ids.push_back(c);
      if (ids.empty()) return unexpected(ctx.error_at_token(code, kInvalidBinding));
      FillDataField field;
      field.source = binding_token(ids[0], positions, code);
      // With "b as c", the first identifier is the source field and the second the local name.
      // Without "as", both are the same token.
      field.target = ids.size() > 1 ? binding_token(ids[1], positions, code) : field.source;
      NUVRA_TRY_VOID(check_fill_identifier(field.source, ctx));
      NUVRA_TRY_VOID(check_fill_identifier(field.target, ctx));
      // A field may be read only once, compared by raw text. Local names, including the rest name,
      // must be distinct after NFKC.
      if (!read.insert(std::string(field.source.content)).second)
        return unexpected(ctx.error_at_token(field.source, "Cannot read slot-data field '" + field.source.content +
                                                               "' more than once in a <n-fill> data binding."));
      if (!defined.insert(unicode::nfkc(field.target.content)).second)
        return unexpected(ctx.error_at_token(field.target, "Cannot define variable '" + field.target.content +
                                                               "' more than once in a <n-fill> data binding."));
      variables.push_back(field.target);
      pattern.fields.push_back(std::move(field));
    } else if (inner->rule() == GrammarRule::FillDataRest) {
      auto id = child_of(*inner, GrammarRule::FillDataIdentifier);
      if (!id) return unexpected(ctx.error_at_token(code, kInvalidBinding));
      Token rest = binding_token(*id, positions, code);
      NUVRA_TRY_VOID(check_fill_identifier(rest, ctx));
      // The rest item must be last. The order check comes after the identifier check, so an
      // invalid rest name is reported first.
      if (i + 1 != items.size())
        return unexpected(
            ctx.error_at_token(rest, "The '**rest' binding must be the last item in a <n-fill> data binding."));
      if (!defined.insert(unicode::nfkc(rest.content)).second)
        return unexpected(ctx.error_at_token(
            rest, "Cannot define variable '" + rest.content + "' more than once in a <n-fill> data binding."));
      pattern.rest = std::move(rest);
    } else {
      return unexpected(ctx.error_at_token(code, kInvalidBinding));
    }
  }
  if (pattern.rest) variables.push_back(*pattern.rest);
  return std::make_pair(std::move(pattern), std::move(variables));
}

// Attributes are scanned in order. An n-bind discards any data or fallback seen before it, and a
// later attribute with the same key replaces an earlier one. A data attribute dropped this way
// still keeps its parsed pattern, and its parse errors still fail the call.
ParseResult<std::vector<Token>> fill_clauses(ThinList<HtmlAttr>& attrs, const ParserContext& ctx) {
  std::optional<std::pair<size_t, std::vector<Token>>> data, fallback;
  for (size_t i = 0; i < attrs.size(); ++i) {
    HtmlAttr& a = attrs[i];
    const TokenText& key = a.key.content;
    if (key == "n-bind") {
      data.reset();
      fallback.reset();
    } else if (key == "fallback" && a.inner_value) {
      fallback = std::make_pair(i, std::vector<Token>{*a.inner_value});
    } else if (key == "data" && a.inner_value) {
      NUVRA_TRY(auto parsed, parse_fill_binding(*a.inner_value, ctx));
      a.fill_data_pattern = std::move(parsed.first);
      data = std::make_pair(i, std::move(parsed.second));
    }
  }
  std::vector<Token> introduced;
  auto append = [&](auto& record) {
    if (record) introduced.insert(introduced.end(), record->second.begin(), record->second.end());
  };
  // Introduced names follow attribute order: a fallback written before data contributes its token
  // first.
  if (data && fallback && fallback->first < data->first) {
    append(fallback);
    append(data);
  } else {
    append(data);
    append(fallback);
  }
  return introduced;
}

}  // namespace

void move_token(Token& t, const Token& code) {
  // A name or comment the token spells as `code` does at its span becomes a view of code's
  // text when that text views the source: the tree then holds no copy of it.
  if (code.content.is_view() && !t.content.is_view() && t.start_index <= t.end_index &&
      t.end_index <= code.content.size() &&
      std::string_view(code.content).substr(t.start_index, t.end_index - t.start_index) == std::string_view(t.content))
    t.content = code.content.slice(t.start_index, t.end_index - t.start_index);
  t.start_index += code.start_index;
  t.end_index += code.start_index;
  if (t.line_col.line == 1) t.line_col.column = t.line_col.column + code.line_col.column - 1;
  t.line_col.line = code.line_col.line + t.line_col.line - 1;
}

ParseResult<ExpressionTokens> parse_expression_text(const Token& code, std::optional<ByteRange> span,
                                                    const ParserContext& ctx) {
  // An error goes on `span` when one is given, otherwise on the whole code token. Assigned names
  // are dropped; only reads and comments are kept.
  auto r = ctx.shared->backend->parse_expression(code.content);
  if (!r.ok()) {
    std::string message = "Failed to parse expression: " + r.error();
    if (span)
      return unexpected(error_at_span(ctx.source(), ctx.base_offset, span->start, span->end, std::move(message)));
    return unexpected(ctx.error_at_token(code, std::move(message)));
  }
  ExpressionAnalysis a = std::move(r).value();
  for (Token& t : a.used_variables) move_token(t, code);
  for (Comment& c : a.comments) {
    move_token(c.token, code);
    move_token(c.value, code);
  }
  return ExpressionTokens{std::move(a.used_variables), std::move(a.comments)};
}

ParseResult<Expr> parse_expression_element(MatchView m, const ParserContext& ctx) {
  Expr e;
  e.token = ctx.token(m);
  MatchView::Children children = m.children();
  // Comments from the element's own children come first, followed by those found inside the
  // expression text.
  NUVRA_TRY(std::vector<Comment> comments, inner_comments(ctx, children));
  auto first_kept = next_kept(children.begin(), children.end());
  if (first_kept == children.end()) return unexpected(ctx.error_at_match(m, "python_expr should contain python_expr"));
  MatchView code = *first_kept;
  e.value = ctx.token(code);
  NUVRA_TRY(ExpressionTokens parsed, parse_expression_text(e.value, code.range(), ctx));
  e.used_variables = std::move(parsed.used_variables);
  e.comments = std::move(comments);
  e.comments.insert(e.comments.end(), std::make_move_iterator(parsed.comments.begin()),
                    std::make_move_iterator(parsed.comments.end()));
  return e;
}

// n-bind is refused on the control-flow tags and n-raw. n-fill hands over to fill_clauses. An
// n-for tag uses its first `each` attribute and returns right away, so its other attributes are
// not scanned.
ParseResult<std::vector<Token>> parse_tag_clauses(std::string_view tag_name, const Token& tag_token,
                                                  ThinList<HtmlAttr>& attrs, const ParserContext& ctx) {
  if (tag_name == "n-if" || tag_name == "n-elif" || tag_name == "n-else" || tag_name == "n-empty" ||
      tag_name == "n-for" || tag_name == "n-raw") {
    for (const HtmlAttr& a : attrs)
      if (a.key.content == "n-bind")
        return unexpected(ctx.error_at_token(
            a.token, "'n-bind' is not supported directly on '<" + std::string(tag_name) +
                         ">'. Put the spread on an element or component inside it, or write control flow on the "
                         "spread host (for example, '<div n-if=\"...\" n-bind=\"...\">')."));
  }
  if (tag_name == "n-fill") return fill_clauses(attrs, ctx);
  std::vector<Token> introduced;
  if (tag_name == "n-for") {
    HtmlAttr* each = nullptr;
    for (HtmlAttr& a : attrs)
      if (a.key.content == "each") {
        each = &a;
        break;
      }
    if (!each) return unexpected(ctx.error_at_token(tag_token, "Tag '<n-for>' must have an 'each' attribute."));
    if (!each->inner_value)
      return unexpected(ctx.error_at_token(each->token, "Tag '<n-for>' attribute 'each' must have a value."));
    NUVRA_TRY(ForEachClause loop, parse_for_each(*each->inner_value, ctx));
    each->kind = HtmlAttrKind::Expression;
    each->used_variables = std::move(loop.used_variables);
    each->comments = std::move(loop.comments);
    return std::move(loop.loop_variables);
  }
  // On other tags, each n-for attribute and, on n-if and n-elif, each cond attribute is parsed.
  // Valueless or blank ones are skipped. When several n-for attributes are present, the last one's
  // loop variables are returned.
  bool is_condition_tag = tag_name == "n-if" || tag_name == "n-elif";
  for (HtmlAttr& a : attrs) {
    // The key first: most attributes are neither clause, and their values need no scan.
    bool is_loop = a.key.content == "n-for";
    if (!is_loop && !(is_condition_tag && a.key.content == "cond")) continue;
    if (!a.inner_value || is_blank(a.inner_value->content)) continue;
    if (is_loop) {
      NUVRA_TRY(ForEachClause loop, parse_for_each(*a.inner_value, ctx));
      a.kind = HtmlAttrKind::Expression;
      a.used_variables = std::move(loop.used_variables);
      a.comments = std::move(loop.comments);
      introduced = std::move(loop.loop_variables);
    } else {
      NUVRA_TRY(ExpressionTokens e, parse_expression_text(*a.inner_value, std::nullopt, ctx));
      a.kind = HtmlAttrKind::Expression;
      a.used_variables = std::move(e.used_variables);
      // Condition comments are appended to the attribute's existing comments, whereas a loop
      // clause replaces them.
      a.comments.insert(a.comments.end(), std::make_move_iterator(e.comments.begin()),
                        std::make_move_iterator(e.comments.end()));
    }
  }
  return introduced;
}

}  // namespace nuvra::template_parser
