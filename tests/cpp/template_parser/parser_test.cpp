// The template parser on template text: structure, positions, variables, and the errors
// of the driver, tags, attributes, expressions, loop clauses, fill-data bindings and scopes.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "template_parser/language.h"
#include "template_parser/parser.h"
#include "template_parser/parser_context.h"
#include "util/line_index.h"

namespace nuvra::template_parser {
namespace {

// Parses with Python as the default template language and passes null as the third argument of
// parse_template_core; every test below goes through here unless it needs another language or a
// token-text mode.
ParseResult<Template> parse(std::string_view text, TemplateLanguage lang = TemplateLanguage::Python) {
  return parse_template_core(text, lang, nullptr);
}

// Renders an error's location as the golden tables spell it. A value error has no grammar span and
// prints "value". A grammar error prints "start..end" when it is a span and "start..start"
// otherwise, so a point error at 7 reads "7..7".
std::string span_of(const TemplateParseError& e) {
  if (e.kind == TemplateParseError::Kind::Value) return "value";
  return std::to_string(e.grammar.start) + ".." + std::to_string(e.grammar.is_span ? e.grammar.end : e.grammar.start);
}

// Takes the message from whichever half of the error is filled: the free text of a value error, or
// the grammar kind's fixed message.
std::string message_of(const TemplateParseError& e) {
  return e.kind == TemplateParseError::Kind::Value ? e.message : e.grammar.kind.message;
}

// Formats a token as "content@start..end:line:column", with byte offsets for the span and the
// token's own line and column, so one string checks text, span and placement together.
std::string pos(const Token& t) {
  return t.content + "@" + std::to_string(t.start_index) + ".." + std::to_string(t.end_index) + ":" +
         std::to_string(t.line_col.line) + ":" + std::to_string(t.line_col.column);
}

// Keeps the tokens' order, so a comparison also checks the order in which the parser recorded the
// variables.
std::vector<std::string> names(std::span<const Token> tokens) {
  std::vector<std::string> out;
  for (const Token& t : tokens) out.push_back(pos(t));
  return out;
}

// Each case must fail, and both the exact message and the exact span must match; the span shows
// which part of the text the error points at.
TEST(Parser, Errors) {
  struct Case {
    std::string text;
    std::string message;  // exact
    std::string span;
  } cases[] = {
      {"<div></span>", "Mismatched tags: expected closing tag '</div>', found '</span>'", "5..12"},
      {"</p>", "Unexpected closing tag '</p>': no matching opening tag", "0..4"},
      {"<div><p>", "Unclosed tag <p>: expected </p> before end of template", "5..8"},
      {"<br></br>", "Unexpected closing tag '</br>': no matching opening tag", "4..9"},
      {"<n-raw/>",
       "Tag name 'n-raw' is reserved and cannot be used as a regular HTML tag. Use the special syntax instead.", "1..6"},
      {"<div></div class=\"x\">", "html_end_tag must not contain any attributes", "11..20"},
      {"<n-for></n-for>", "Tag '<n-for>' must have an 'each' attribute.", "0..7"},
      {"<n-for each>x</n-for>", "Tag '<n-for>' attribute 'each' must have a value.", "7..11"},
      {"<n-for each='[a, b] in pairs'></n-for>",
       "Failed to parse 'each' attribute: Invalid expression type in loop variable: expected variable name, tuple, or "
       "starred expression, but found: Discriminant(29)",
       "13..28"},
      {"<n-for each='() in xs'></n-for>",
       "Failed to parse 'each' attribute: Tag '<n-for>' 'each' attribute: each 'for ... in ...' clause must have at "
       "least one loop variable.",
       "13..21"},
      {"<n-for each='x in xs) or (y'></n-for>",
       "Failed to parse 'each' attribute: Tag '<n-for>' 'each' attribute must be a comprehension expression (e.g., "
       "'target in iterable' or 'x in range(3) for y in range(2) if x > y').",
       "13..27"},
      {"<n-for each='x, x in xs'></n-for>",
       "Cannot define variable 'x' more than once in a '<n-for>' clause. Use a distinct name for each loop target.",
       "16..17"},
      {"<div n-else='x'></div>", "'n-else' takes no value. Write it as a bare control-flow marker.", "5..15"},
      {"<div #n-key=' '></div>",
       "'#n-key' must have an expression value whose result is the node's key, e.g. #n-key=\"item.id\".", "5..15"},
      {"<div #n-ignore=''></div>",
       "'#n-ignore' takes no value. Write the bare marker ('#n-ignore') to opt the element subtree or component range "
       "out of morphing.",
       "5..17"},
      {"<div #n-keys='a'></div>",
       "Unknown '#n-*' attribute '#n-keys'. The '#n-*' channel is reserved for framework metadata about the node, and "
       "has exactly two members: '#n-key' and '#n-ignore'.",
       "5..12"},
      {"<div n-if='<>x</>'></div>", "'n-if' condition must be an expression; template values are not allowed.",
       "5..18"},
      {"<div n-for='<br>'></div>",
       "'n-for' must contain a for-loop clause expression; template values are not allowed.", "5..17"},
      {"<n-c><n-fill name='x' data='{ a, a as b }'></n-fill></n-c>",
       "Cannot read slot-data field 'a' more than once in a <n-fill> data binding.", "33..34"},
      {"<n-c><n-fill name='x' data='{ a as x, b as x }'></n-fill></n-c>",
       "Cannot define variable 'x' more than once in a <n-fill> data binding.", "43..44"},
      {"<n-c><n-fill name='x' data='{ **r, a }'></n-fill></n-c>",
       "The '**rest' binding must be the last item in a <n-fill> data binding.", "32..33"},
      {"<n-c><n-fill name='x' data='{ class }'></n-fill></n-c>",
       "<n-fill> data bindings require valid Python identifiers, got \"class\".", "30..35"},
      {"<n-c><n-fill name='x' data='None'></n-fill></n-c>",
       "<n-fill> data bindings require valid Python identifiers, got \"None\".", "28..32"},
      {"<n-c><n-fill name='x' data='{ a.b }'></n-fill></n-c>",
       "Invalid <n-fill> data binding. Use a variable name or one-level destructuring such as '{ root_attrs, "
       "table_attrs as inner_table_attrs, **rest }'.",
       "28..35"},
      {"<n-c><n-fill name='a' data='x' fallback='x'></n-fill></n-c>",
       "Cannot define variable 'x' more than once in tag '<n-fill>'. Use a distinct name for each binding.", "41..42"},
      {"<n-if n-bind='x' cond='a'></n-if>",
       "'n-bind' is not supported directly on '<n-if>'. Put the spread on an element or component inside it, or "
       "write control flow on the spread host (for example, '<div n-if=\"...\" n-bind=\"...\">').",
       "6..16"},
      {"{{ item }}<n-for each='item in items'>{{ item }}</n-for>",
       "Cannot define variable 'item' in tag '<n-for>' - variable name is already taken. Variable shadowing is not "
       "allowed, use a different name.",
       "23..27"},
      // A loop's iterable is read outside the loop, on the tag as on an element; names
      // compare in NFKC form ("\uFB01" is "fi").
      {"<n-for each='x in x'>{{ x }}</n-for>",
       "Cannot define variable 'x' in tag '<n-for>' - variable name is already taken. Variable shadowing is not "
       "allowed, use a different name.",
       "13..14"},
      {"<li n-for='x in x'>{{ x }}</li>",
       "Cannot define variable 'x' in tag '<li>' - variable name is already taken. Variable shadowing is not "
       "allowed, use a different name.",
       "11..12"},
      {"<n-for each='\xEF\xAC\x81 in fi'>{{ \xEF\xAC\x81 }}</n-for>",
       "Cannot define variable 'fi' in tag '<n-for>' - variable name is already taken. Variable shadowing is not "
       "allowed, use a different name.",
       "13..16"},
      {"<li n-for='\xEF\xAC\x81 in fi'>{{ \xEF\xAC\x81 }}</li>",
       "Cannot define variable 'fi' in tag '<li>' - variable name is already taken. Variable shadowing is not "
       "allowed, use a different name.",
       "11..14"},
      {"<n-for each='x in a'><n-for each='x in b'>{{ x }}</n-for></n-for>",
       "Cannot define variable 'x' in tag '<n-for>' - variable name is already taken. Variable shadowing is not "
       "allowed, use a different name.",
       "34..35"},
      {"<div n-for='x in xs' n-title='<><n-for each=\"x in ys\">{{ x }}</n-for></>'></div>",
       "Cannot define variable 'x' in nested template attribute - variable name is already taken. Variable shadowing "
       "is not allowed, use a different name.",
       "45..46"},
      {"{{ (yield) }}", "Failed to parse expression: Validation Error: Unsupported expression: Yield(3..8)", "3..11"},
  };
  // The ASSERT stops the test at the first case that parses, because calling error() on a success
  // would not be meaningful.
  for (const auto& c : cases) {
    auto r = parse(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(message_of(r.error()), c.message) << c.text;
    EXPECT_EQ(span_of(r.error()), c.span) << c.text;
  }
}

TEST(Parser, ExpressionErrorsKeepTheBackendMessage) {
  // The expression sits on the second line, so a backend parse error must still come out with the
  // wrapper prefix; only the prefix is fixed, the backend's own wording is left open.
  auto r = parse("<p>\n  {{ a + }}</p>");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(message_of(r.error()).starts_with("Failed to parse expression: Parse error: ")) << message_of(r.error());
  // With Go as the language any "{{ }}" expression fails with the fixed message, while markup
  // without expressions still parses under Go.
  auto go = parse("{{ x }}", TemplateLanguage::Go);
  ASSERT_FALSE(go.ok());
  EXPECT_EQ(message_of(go.error()),
            "Failed to parse expression: Go expression parsing is not yet implemented. Expressions use Expr or "
            "CEL-Go syntax, not raw Go code.");
  EXPECT_TRUE(parse("<p>plain</p>", TemplateLanguage::Go).ok());
}

TEST(Parser, Positions) {
  auto crlf = parse("\r\n\r\n{{ x }}");
  ASSERT_TRUE(crlf.ok());
  EXPECT_EQ(pos(crlf->elements[1].expr().token), "{{ x }}@4..11:3:1");
  // The two-byte character before the expression puts it at byte 2 but column 2, so columns count
  // characters, not bytes.
  auto wide = parse("\xC3\xA9{{ x }}");
  ASSERT_TRUE(wide.ok());
  EXPECT_EQ(pos(wide->elements[1].expr().token), "{{ x }}@2..9:1:2");
  // A variable on the second line of a multi-line expression.
  auto multi = parse("<p>\n\n\n      {{ a +\n  b }}</p>");
  ASSERT_TRUE(multi.ok());
  EXPECT_EQ(names(multi->used_variables), (std::vector<std::string>{"a@15..16:4:10", "b@21..22:5:3"}));
  // Tokens of a fragment value are positioned in the whole template.
  auto fragment = parse("<div\n  n-title='<>{{ a }}\n{{ b }}</>'></div>");
  ASSERT_TRUE(fragment.ok());
  EXPECT_EQ(names(fragment->used_variables), (std::vector<std::string>{"a@21..22:2:17", "b@29..30:3:4"}));
  auto each = parse("<n-for each='item in items'>{{ item }}</n-for>");
  ASSERT_TRUE(each.ok());
  // The loop node lists the target it introduces apart from the iterable it reads: item at byte
  // 13, items at byte 21.
  const Node& loop = each->elements[0].node();
  EXPECT_EQ(names(loop.introduced_variables()), (std::vector<std::string>{"item@13..17:1:14"}));
  EXPECT_EQ(names(loop.used_variables()), (std::vector<std::string>{"items@21..26:1:22"}));
  // Loop targets and iterables over lines and wide characters, several clauses.
  auto clauses = parse("<n-for each='\xC3\xA9 in a\n  for y in \xC3\xA9 if z'></n-for>");
  ASSERT_TRUE(clauses.ok());
  const Node& two = clauses->elements[0].node();
  EXPECT_EQ(names(two.introduced_variables()), (std::vector<std::string>{"\xC3\xA9@13..15:1:14", "y@27..28:2:7"}));
  EXPECT_EQ(names(two.used_variables()), (std::vector<std::string>{"a@19..20:1:19", "z@38..39:2:17"}));
}

// Every token's line and column agree with a plain count from the start of the text: lines,
// wide characters, positions met out of order (a tag's parts, then its body, then its end).
TEST(Parser, EveryTokenIsPlacedAsAPlainCountPlacesIt) {
  // Mixes attributes across lines, multi-byte characters of two, three and four bytes, a CRLF,
  // comments, a raw script body and a multi-line expression. The parser then meets positions out
  // of order across a tag, its body and its end tag.
  const std::string text =
      "<div class='\xC3\xA9t\xC3\xA9'\n     n-if='a'>\xE2\x82\xAC {{ b }}<br>\n"
      "  <p\n   id=x>{# c #}\xF0\x9F\x98\x80<!-- d --></p>\r\n</div>{{ e +\n f }}\n<script>{{ g }}</script>";
  auto parsed = parse(text);
  ASSERT_TRUE(parsed.ok()) << message_of(parsed.error());
  std::vector<const Token*> tokens;
  // Works as a stack of templates still to visit; each element with a body pushes its nested
  // template, so every level's tokens are gathered without recursion.
  std::vector<const Template*> pending = {&*parsed};
  while (!pending.empty()) {
    const Template* t = pending.back();
    pending.pop_back();
    for (const Token& u : t->used_variables) tokens.push_back(&u);
    for (const Comment& c : t->comments) tokens.insert(tokens.end(), {&c.token, &c.value});
    for (const TemplateElement& e : t->elements) {
      if (e.kind == TemplateElement::Kind::Text) tokens.push_back(&e.text().token);
      if (e.kind == TemplateElement::Kind::Expr) tokens.insert(tokens.end(), {&e.expr().token, &e.expr().value});
      if (e.kind != TemplateElement::Kind::Node) continue;
      const Node& n = e.node();
      tokens.insert(tokens.end(), {&n.start_tag().token, &n.start_tag().name});
      for (const HtmlAttr& a : n.start_tag().attrs) {
        tokens.insert(tokens.end(), {&a.token, &a.key});
        if (a.value) tokens.push_back(&*a.value);
        if (a.inner_value) tokens.push_back(&*a.inner_value);
      }
      if (n.kind != Node::Kind::WithBody) continue;
      tokens.insert(tokens.end(), {&n.with_body().end_tag.token, &n.with_body().end_tag.name});
      pending.push_back(n.with_body().body.get());
    }
  }
  // A floor on the count keeps the check from passing if the walk gathered nothing.
  EXPECT_GT(tokens.size(), 30u);
  for (const Token* t : tokens) {
    // Each token's recorded line and column must equal an independent count from the start of the
    // text, with only "\n" breaking lines.
    LineColumn plain = line_column(text, t->start_index, LineBreak::newline);
    EXPECT_EQ(pos(*t), t->content + "@" + std::to_string(t->start_index) + ".." + std::to_string(t->end_index) +
                           ":" + std::to_string(plain.line) + ":" + std::to_string(plain.column));
  }
}

// The parser's position index answers any order of queries as a plain count does: forward
// on one line and across lines, back to an earlier line or column, inside a wide character,
// past the end.
TEST(Parser, TextIndexAgreesWithAPlainCount) {
  const std::string text = "ab\xC3\xA9\n\n  \xE2\x82\xAC x\r\ny\n\xF0\x9F\x98\x80z";
  // The positions include offsets inside multi-byte characters, a repeat and offsets past the end,
  // so the index must give what the plain count gives even there.
  const std::vector<std::vector<uint32_t>> orders = {
      {0, 1, 2, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 21, 22},  // every character start, in order
      {22, 0},                                          // the end, then back to the start
      {12, 3, 9, 13, 2, 5, 5, 20, 6},                   // back and forth, inside wide characters
      {7, 7, 8, 40},                                    // a repeated position, then past the end
  };
  // Each order of positions asked of one index gets what a plain count from the start gives.
  auto check = [](const std::string& source, const std::vector<std::vector<uint32_t>>& sequences) {
    // A fresh index for each order, so that no order's earlier queries shape the answers to
    // another.
    for (const auto& order : sequences) {
      TextIndex index(source);
      for (uint32_t p : order) {
        SCOPED_TRACE(p);
        LineColumn plain = line_column(source, p, LineBreak::newline);
        LineCol got = index.at(p);
        EXPECT_EQ(got.line, plain.line);
        EXPECT_EQ(got.column, plain.column);
      }
    }
  };
  check(text, orders);
  // Steps longer than a few bytes, on one long line and across lines, both ways.
  const std::string wide = std::string(100, 'a') + "\xC3\xA9" + std::string(100, 'b') + "\n" + text + "\n" +
                           std::string(150, 'c');
  const std::vector<std::vector<uint32_t>> long_steps = {
      {150, 20, 203, 120, 204, 330, 210, 60, 229},  // across the first line break and back
      {380, 330, 260, 0, 202},
  };
  check(wide, long_steps);
  // Forward sweeps with every step length up to past the short step, over ASCII runs of
  // varied length broken by line feeds and wide characters (so these fall at every place
  // within a step and within eight bytes).
  std::string mixed;
  // Run i has i % 13 ASCII bytes, followed by a newline when i is a multiple of 3 and by a
  // two-byte character otherwise. Breaks thus fall at every offset within short runs.
  for (int i = 0; i < 60; ++i) mixed += std::string(i % 13, 'x') + (i % 3 ? "\xC3\xA9" : "\n");
  std::vector<std::vector<uint32_t>> sweeps(70);
  // Sweep k visits 0, k, 2k, and so on up to the text's size, for every k from 1 to 70, so each
  // stride meets breaks and wide characters at shifting places.
  for (uint32_t step = 1; step <= 70; ++step)
    for (uint32_t p = 0; p <= mixed.size(); p += step) sweeps[step - 1].push_back(p);
  check(mixed, sweeps);
}

// A long expression line in "{{ }}" or in a loop clause: many names, each placed where a
// position counted from the line start puts it (the names are placed in one walk).
TEST(Parser, LongExpressionLines) {
  // 20000 names on one line check that placing names stays correct at that size; they are placed
  // in one walk.
  const int n = 20000;
  std::string chain = "a";
  for (int i = 1; i < n; ++i) chain += " < a";
  auto expr = parse("<p>\n  {{ " + chain + " }}</p>");
  ASSERT_TRUE(expr.ok());
  ASSERT_EQ(expr->used_variables.size(), static_cast<size_t>(n));
  uint32_t last = 9 + 4 * (n - 1);
  EXPECT_EQ(pos(expr->used_variables.back()),
            "a@" + std::to_string(last) + ".." + std::to_string(last + 1) + ":2:" + std::to_string(last - 3));
  auto loop = parse("<n-for each='x in f(" + std::string(chain) + ")'></n-for>");
  ASSERT_TRUE(loop.ok());
  const auto& used = loop->elements[0].node().used_variables();
  // n plus one used names: the call's f and the n names of the chain.
  ASSERT_EQ(used.size(), static_cast<size_t>(n) + 1);
  last = 20 + 4 * (n - 1);
  EXPECT_EQ(pos(used.back()), "a@" + std::to_string(last) + ".." + std::to_string(last + 1) + ":1:" +
                                  std::to_string(last + 1));
}

// The template's comment list holds every comment at its place in the text, wherever the
// comment stands: void elements' attributes, raw elements' tags and loop clauses included.
TEST(Parser, CommentListIsComplete) {
  struct Case {
    const char* text;
    std::vector<std::string> comments;  // sorted
  };
  // Each case hides a comment where a walk could skip it: a void element's fragment attribute, an
  // expression attribute on a void element, a raw element's start and end tags, and loop clauses
  // on the tag and on an element. The text inside n-raw is not a comment.
  const Case cases[] = {
      {"<img n-x=\"<>{# c #}<b>x</b></>\">", {"{# c #}"}},
      {"<img n-if=\"x  # c\n\">", {"# c"}},
      {"<n-raw {# c #}>{# not a comment #}</n-raw {# e #}>", {"{# c #}", "{# e #}"}},
      {"<n-for each=\"x in items  # c\n\">{{ x }}</n-for>", {"# c"}},
      {"<p n-for=\"x in items  # c\n\">{{ x }}</p>", {"# c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = parse(c.text);
    ASSERT_TRUE(t.ok()) << t.error().display();
    std::vector<std::string> got;
    for (const Comment& comment : t->comments) {
      std::string_view text = c.text;
      // A comment token's content must be the source bytes at its span, so its recorded offsets
      // are checked as well as its text.
      EXPECT_EQ(text.substr(comment.token.start_index, comment.token.end_index - comment.token.start_index),
                comment.token.content);
      got.push_back(comment.token.content.str());
    }
    // Sorting drops the list's order, which this test does not fix; only completeness and
    // placement are checked.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.comments);
  }
}

TEST(Parser, CommentsAndVariables) {
  auto t = parse("{# a #}<div>{# b #}</div>");
  ASSERT_TRUE(t.ok());
  // The b comment inside the div is counted in the template's list, and the node's own comment
  // list stays empty.
  ASSERT_EQ(t->comments.size(), 2u);
  EXPECT_EQ(t->comments[0].value.content, " a ");
  EXPECT_TRUE(t->elements[0].node().comments().empty());
  auto order = parse("<x><!-- h --></x>{# t #}");
  ASSERT_TRUE(order.ok());
  // The list is not in text order: the top-level "{# t #}" comes before the HTML comment inside x,
  // though it appears later in the text.
  EXPECT_EQ(order->comments[0].value.content, " t ");
  EXPECT_EQ(order->comments[1].value.content, " h ");
  // n-for on an element: the body's x is removed, the loop's iterable is not filtered.
  auto loop = parse("<div n-for='x in xs'>{{ x }}{{ y }}</div>");
  ASSERT_TRUE(loop.ok());
  const Node& div = loop->elements[0].node();
  std::vector<std::string> node_used;
  for (const Token& u : div.used_variables()) node_used.push_back(u.content.str());
  // The loop target x is removed from the node's used names, leaving the body's y, then the
  // iterable xs, which is kept even though it is read from outside the loop.
  EXPECT_EQ(node_used, (std::vector<std::string>{"y", "xs"}));
  // The body template keeps both x and y unfiltered; filtering happens only at the loop node.
  EXPECT_EQ(div.with_body().body->used_variables.size(), 2u);
  auto twice = parse("{{ a }}{{ a }}");
  ASSERT_TRUE(twice.ok());
  // The same name used twice is recorded twice, once per occurrence.
  EXPECT_EQ(twice->used_variables.size(), 2u);
}

TEST(Parser, ElementsAndAttributes) {
  auto t = parse("<p n-if='a'></p><div class=\"a b\" disabled n-else x=1></div>");
  ASSERT_TRUE(t.ok()) << message_of(t.error());
  const auto& attrs = t->elements[1].node().start_tag().attrs;
  ASSERT_EQ(attrs.size(), 4u);
  // value keeps the quotes and inner_value drops them; quote_char records which quote was used.
  EXPECT_EQ(attrs[0].value->content, "\"a b\"");
  EXPECT_EQ(attrs[0].inner_value->content, "a b");
  EXPECT_EQ(attrs[0].quote_char, U'"');
  // A bare attribute has no value and is Static, n-else is an Expression attribute, and an
  // unquoted value has an inner value but no quote char.
  EXPECT_FALSE(attrs[1].value.has_value());
  EXPECT_EQ(attrs[1].kind, HtmlAttrKind::Static);
  EXPECT_EQ(attrs[2].kind, HtmlAttrKind::Expression);
  EXPECT_EQ(attrs[3].inner_value->content, "1");
  EXPECT_FALSE(attrs[3].quote_char.has_value());
  auto self = parse("<br><br/><img src=a>");
  ASSERT_TRUE(self.ok());
  // A void element written without "/" is not marked self-closing; only the "/>" form sets the
  // flag.
  EXPECT_FALSE(self->elements[0].node().start_tag().is_self_closing);
  EXPECT_TRUE(self->elements[1].node().start_tag().is_self_closing);
  auto frag = parse("<div n-x='  <>hi</>  '></div>");
  ASSERT_TRUE(frag.ok());
  // Whitespace around "<>...</>" still makes the value a template fragment.
  EXPECT_EQ(frag->elements[0].node().start_tag().attrs[0].kind, HtmlAttrKind::Template);
  auto markup = parse("<div n-x='<br>'></div><div n-y='<span>x'></div>");
  ASSERT_FALSE(markup.ok());  // a non-void start tag followed by text is an expression value
  auto fill = parse("<n-c><n-fill name='s' fallback='fb' data='{ a, b as c, **more }'>{{ c }}</n-fill></n-c>");
  ASSERT_TRUE(fill.ok()) << message_of(fill.error());
  const Node& fill_node = fill->elements[0].node().with_body().body->elements[0].node();
  std::vector<std::string> introduced;
  for (const Token& v : fill_node.introduced_variables()) introduced.push_back(v.content.str());
  // The fallback name comes first, then the data fields in order, with the alias target c standing
  // in place of its source b, and last the rest name.
  EXPECT_EQ(introduced, (std::vector<std::string>{"fb", "a", "c", "more"}));
  // The component node reports that it contains a fill.
  EXPECT_TRUE(fill->elements[0].node().contains_fills());
}

// Every token of a tree, for checks that hold for all of them.
struct TokenWalk {
  // Pointers into the parsed tree, valid as long as that tree lives.
  std::vector<const Token*> tokens;
  void add(const Token& t) { tokens.push_back(&t); }
  // Absent optional tokens are skipped, so the walk holds only tokens that exist.
  void add(const std::optional<Token>& t) {
    if (t) add(*t);
  }
  void add(const Comment& c) {
    add(c.token);
    add(c.value);
  }
  // Lists are walked item by item through the matching overload, so nested lists of attributes,
  // comments or tokens all reach add(const Token&).
  template <class T>
  void add(const ThinList<T>& items) {
    for (const T& item : items) add(item);
  }
  void add(const HtmlAttr& a) {
    // Every token an attribute can hold, including its fill-data pattern's whole, rest, and each
    // field's source and target.
    add(a.token), add(a.key), add(a.value), add(a.inner_value), add(a.comments), add(a.used_variables);
    if (a.fill_data_pattern) {
      const FillDataPattern& p = *a.fill_data_pattern;
      add(p.token), add(p.whole), add(p.rest);
      for (const FillDataField& f : p.fields) add(f.source), add(f.target);
    }
  }
  void add(const HtmlStartTag& t) { add(t.token), add(t.name), add(t.attrs), add(t.comments); }
  void add(const TemplateElement& e) {
    // Text elements hold only their token. The comma expressions in the returns just run several
    // adds in one statement.
    if (e.kind == TemplateElement::Kind::Text) return add(e.text().token);
    if (e.kind == TemplateElement::Kind::Expr)
      return add(e.expr().token), add(e.expr().value), add(e.expr().used_variables), add(e.expr().comments);
    const Node& n = e.node();
    add(n.start_tag()), add(n.used_variables()), add(n.introduced_variables()), add(n.comments());
    // Only nodes with a body have an end tag and a nested template, which is walked in turn.
    if (n.kind == Node::Kind::WithBody) {
      const HtmlEndTag& end = n.with_body().end_tag;
      add(end.token), add(end.name), add(end.comments), add(*n.with_body().body);
    }
  }
  void add(const Template& t) {
    add(t.elements), add(t.comments), add(t.used_variables);
    // Slots hold tokens too, so a built slot name is reached by the walk.
    for (const StaticNamedSlot& s : t.slots) add(s.token);
  }
};

TEST(Parser, TokensViewTheSourceAtTheirSpanWhenAskedTo) {
  // The source covers comments, expression and template attributes, a loop with a comment, slots
  // (one of them unnamed), a component with a fill binding, and multi-byte text, so both modes
  // produce many kinds of token.
  const std::string source =
      "<!-- c --><ul n-class=\"{'a': on}\">{# note #}\n"
      "  <li n-for=\"item in items  # each\" title='{{ item.name }}'>{{ item.label(x) }}</li>\n"
      "  <n-slot name=\"main\" required></n-slot><n-slot/>\n"
      "  <n-card n-footer=\"<b n-if='ok'>{{ total }}</b>\"> "
      "<n-fill name=\"row\" data=\"{ cells as c, **rest }\">\u00e9t\u00e9 {{ f(c, y) }}</n-fill></n-card>\n"
      "</ul>";
  auto copied = parse_template_core(source, TemplateLanguage::Python, nullptr);
  // The same text is parsed twice: copying token texts, and with TokenTexts::ViewSource. The debug
  // forms must match, so the mode changes only how texts are stored.
  auto viewed = parse_template_core(source, TemplateLanguage::Python, nullptr, TokenTexts::ViewSource);
  // The message comes from whichever of the two parses failed.
  ASSERT_TRUE(copied.ok() && viewed.ok()) << message_of((copied.ok() ? viewed : copied).error());
  EXPECT_EQ(debug_form(*viewed), debug_form(*copied));

  TokenWalk copies, views;
  copies.add(*copied);
  views.add(*viewed);
  std::vector<std::string> owning;
  // In copying mode no token's content may be a view.
  for (const Token* t : copies.tokens) EXPECT_FALSE(t->content.is_view()) << pos(*t);
  for (const Token* t : views.tokens) {
    // Tokens that own their bytes even in view mode are collected and checked against an exact
    // list below.
    if (!t->content.is_view()) {
      owning.push_back(pos(*t));
      continue;
    }
    // A view is the source's own bytes at the token's span (never a slice of a wrong offset).
    EXPECT_EQ(t->content.data(), source.data() + t->start_index) << pos(*t);
    EXPECT_EQ(t->content.size(), t->end_index - t->start_index) << pos(*t);
  }
  // Only built texts own their bytes: the unnamed slot's "default", in each list of slots that holds it.
  EXPECT_EQ(owning, (std::vector<std::string>{"default@170..179:3:41", "default@170..179:3:41"}));
}

// A fill-data binding of few or many fields (many are placed through a line table) over
// several lines with wide characters: every field is placed as a plain count places it.
TEST(Parser, FillBindingFieldsArePlacedAsAPlainCountPlacesThem) {
  // Three fields stay below the field count at which the line table is used, and twelve go past
  // it. Every third field is a two-byte name, others are "f as g" renames, and some separators
  // hold a newline.
  for (int fields : {3, 12}) {
    std::string binding = "{ ";
    for (int i = 0; i < fields; ++i) {
      binding += i % 3 == 0 ? "\xC3\xA9" + std::to_string(i) : "f" + std::to_string(i) + " as g" + std::to_string(i);
      binding += i % 4 == 1 ? ",\n   " : ", ";
    }
    binding += "**rest }";
    const std::string text = "<n-c>\n <n-fill name='s'\n   data='" + binding + "'>x</n-fill></n-c>";
    auto parsed = parse(text);
    ASSERT_TRUE(parsed.ok()) << message_of(parsed.error());
    // Element 0 of the component's body is the text "\n " before the fill, so the fill is element
    // 1; attribute 0 is name and attribute 1 is data.
    const Node& fill = parsed->elements[0].node().with_body().body->elements[1].node();
    const FillDataPattern& pattern = *fill.start_tag().attrs[1].fill_data_pattern;
    std::vector<const Token*> tokens;
    for (const FillDataField& f : pattern.fields) tokens.insert(tokens.end(), {&f.source, &f.target});
    tokens.push_back(&*pattern.rest);
    for (const Token& v : fill.introduced_variables()) tokens.push_back(&v);
    // Each field gives a source, a target and one introduced name; rest gives its token and its
    // introduced name. That makes 3 * fields + 2 in all.
    ASSERT_EQ(tokens.size(), 3u * fields + 2);
    for (const Token* t : tokens) {
      LineColumn plain = line_column(text, t->start_index, LineBreak::newline);
      EXPECT_EQ(text.substr(t->start_index, t->end_index - t->start_index), t->content);
      EXPECT_EQ(pos(*t), t->content + "@" + std::to_string(t->start_index) + ".." + std::to_string(t->end_index) +
                             ":" + std::to_string(plain.line) + ":" + std::to_string(plain.column));
    }
  }
}

// The commonest loop clause is answered without the parser; every clause, common or not,
// gets what the whole parse gives: variables, positions, comments, errors.
TEST(Parser, LoopClauseShortcutAgreesWithTheWholeParse) {
  // Flattens a result into one string: the error text, or every loop target, used name and comment
  // with positions. Two results then compare in one EXPECT.
  auto describe = [](const Result<ForLoopVariables, std::string>& r) {
    if (!r.ok()) return "error " + r.error();
    std::string out = "loop";
    for (const Token& t : r->loop_variables) out += " " + pos(t);
    out += " used";
    for (const Token& t : r->used_variables) out += " " + pos(t);
    out += " comments";
    for (const Comment& c : r->comments) out += " " + pos(c.token);
    return out;
  };
  // The clauses include plain and dotted iterables, keywords and None in each slot, missing spaces
  // or parts, empty input, a comment, a condition, tuples, calls, a trailing "\r", multi-byte
  // names and malformed dots. Both the common form and the clauses next to it are covered.
  const char* cases[] = {
      "x in xs", "row in page.rows", "  item\n in\t\n  data.a.b  \n", "_ in _", "x in x.y", "context in source",
      "match in type.case", "x in a.b.c.d.e.f.g.h", "x in a.b.c.d.e.f.g.h.i", "a.b in xs", "x in in", "in in xs",
      "None in xs", "x in None", "x inxs", "xin xs", "x in", "in xs", "", "x in xs # c", "x in xs if x", "k, v in d",
      "x in f(y)", "x in xs\r", "\xC3\xA9 in xs", "x in \xC3\xA9", "x in a..b", "x in a.", "x  in  xs  ",
  };
  // The shortcut must agree with the full parse on every field, errors included.
  for (const char* each : cases)
    EXPECT_EQ(describe(python_for_loop_variables(each)), describe(python_for_loop_variables_parsed(each))) << each;
}

TEST(Parser, DeepNestingIsAnErrorNotACrash) {
  std::string deep;
  // 5000 unclosed nested divs must come back as a failed result.
  for (int i = 0; i < 5000; ++i) deep += "<div>";
  auto r = parse(deep);
  ASSERT_FALSE(r.ok());
  std::string nested = "<div n-x='<>x</>'></div>";
  for (int i = 0; i < 100; ++i) {
    std::string escaped;
    for (char c : nested) escaped += c == '\'' ? std::string("&") : std::string(1, c);
    // Each round wraps the previous text in a fragment attribute of a new div, so nesting grows to
    // about 100 levels of template attributes.
    nested = "<div n-x='<>" + nested + "</>'></div>";
  }
  (void)parse(nested);  // must simply return
}

}  // namespace
}  // namespace nuvra::template_parser
