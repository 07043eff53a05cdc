// The sandbox pipeline's tokens, comments and relocated parse errors.
#include <gtest/gtest.h>

#include "python_safe_eval/safe_eval.h"

namespace nuvra::python_safe_eval {
namespace {

// Renders "content@start..end:line:column". Lines and columns start at 1 and the column counts
// characters, so "z" after "\xC3\xA9 + " has byte offset 5 and column 5.
std::string describe(const template_parser::Token& t) {
  return t.content + "@" + std::to_string(t.start_index) + ".." + std::to_string(t.end_index) + ":" +
         std::to_string(t.line_col.line) + ":" + std::to_string(t.line_col.column);
}

// A failure comes back as a single "error: ..." entry so it can be compared in the same vector
// form.
std::vector<std::string> used(std::string_view source) {
  auto r = transform_safe_expression(source);
  if (!r.ok()) return {"error: " + r.error().message};
  std::vector<std::string> out;
  for (const auto& t : r->used_variables) out.push_back(describe(t));
  return out;
}

TEST(Pipeline, UsedVariablesArePositionedInTheCallersText) {
  EXPECT_EQ(used("my_var + 1"), (std::vector<std::string>{"my_var@0..6:1:1"}));
  EXPECT_EQ(used("a +\n  b"), (std::vector<std::string>{"a@0..1:1:1", "b@6..7:2:3"}));
  EXPECT_EQ(used("x + x"), (std::vector<std::string>{"x@0..1:1:1", "x@4..5:1:5"}));
  // Only the iterable "x" at 12 is a used variable; the two others are bound by the comprehension.
  EXPECT_EQ(used("[x for x in x]"), (std::vector<std::string>{"x@12..13:1:13"}));
  // "\r\n" counts as one line break: the second line starts at byte 7, so "y" at 9 is column 3.
  EXPECT_EQ(used("x # a\r\n+ y"), (std::vector<std::string>{"x@0..1:1:1", "y@9..10:2:3"}));
  EXPECT_EQ(used("\xC3\xA9 + z"), (std::vector<std::string>{"\xC3\xA9@0..2:1:1", "z@5..6:1:5"}));
}

std::string repeat(std::string_view piece, std::string_view separator, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += separator;
    out += piece;
  }
  return out;
}

// Many names on one line are placed in one walk over the text: the bytes counted stay
// within twice its length (used and assigned names), whatever the shape.
TEST(Pipeline, NamesOnOneLongLineArePlacedInLinearWork) {
  const int n = 20000;
  struct Case {
    std::string source;
    std::string name;
    size_t used, assigned;
  } cases[] = {
      {repeat("a", " < ", n), "a", n, 0},
      {repeat("a", " and ", n), "a", n, 0},
      {repeat("a", ", ", n), "a", n, 0},
      {"f'" + repeat("{a}", "", n) + "'", "a", n, 0},
      {"f'" + repeat("{a:{a}}", "", n) + "'", "a", 2 * n, 0},
      {repeat("(b := \xC3\xA9)", ", ", n), "\xC3\xA9", n, n},
  };
  for (const auto& c : cases) {
    auto r = transform_safe_expression(c.source);
    ASSERT_TRUE(r.ok()) << r.error().message.substr(0, 200);
    ASSERT_EQ(r->used_variables.size(), c.used) << c.source.substr(0, 40);
    EXPECT_EQ(r->assigned_variables.size(), c.assigned) << c.source.substr(0, 40);
    // The last name, as line_column_at places it: column counted in characters.
    auto last = static_cast<uint32_t>(c.source.rfind(c.name));
    uint32_t column = 1;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which is one per
    // character before the name.
    for (uint32_t i = 0; i < last; ++i) column += (static_cast<unsigned char>(c.source[i]) & 0xC0) != 0x80;
    EXPECT_EQ(describe(r->used_variables.back()), c.name + "@" + std::to_string(last) + ".." +
                                                      std::to_string(last + c.name.size()) + ":1:" +
                                                      std::to_string(column));
    // position_work counts bytes walked to place names. The bound is about twice the text's
    // length, since used and assigned names are placed separately, which would fail if each name
    // were placed by rescanning from the start.
    EXPECT_LE(r->position_work, 2 * (c.source.size() + 4)) << c.source.substr(0, 40);
  }
}

// Names are listed in text order however the rewrite meets them (a comprehension's element
// after its iterables and conditions).
TEST(Pipeline, NamesAreListedInTextOrder) {
  EXPECT_EQ(used("[a for x in b if c] + d"),
            (std::vector<std::string>{"a@1..2:1:2", "b@12..13:1:13", "c@17..18:1:18", "d@22..23:1:23"}));
  EXPECT_EQ(used("{k: v for k in m}\n+ [w for _ in n]"),
            (std::vector<std::string>{"v@4..5:1:5", "m@15..16:1:16", "w@21..22:2:4", "n@32..33:2:15"}));
}

TEST(Pipeline, AssignedVariables) {
  auto r = transform_safe_expression("(y := x) + y");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->assigned_variables.size(), 1u);
  // Only the walrus target is assigned; its position is that of "y" inside the parentheses.
  EXPECT_EQ(describe(r->assigned_variables[0]), "y@1..2:1:2");
}

TEST(Pipeline, CommentScan) {
  struct Case {
    const char* source;
    // Each entry is the whole comment token, then "|", then its value: the text after "#"
    // including any leading space. For "x  # note" that gives " note" at 4..9. A comment stops
    // before "\r\n", and "#" inside any string form, including an escaped quote or a triple-quoted
    // string across lines, is not a comment.
    std::vector<std::string> comments;  // token | value
  } cases[] = {
      {"x  # note", {"# note@3..9:1:4| note@4..9:1:5"}},
      {"x # a\r\n+ y", {"# a@2..5:1:3| a@3..5:1:4"}},
      {"'#' + x", {}},
      {"'''\n# b''' + x", {}},
      {"'it\\'s' # c", {"# c@8..11:1:9| c@9..11:1:10"}},
      {"'' # e", {"# e@3..6:1:4| e@4..6:1:5"}},
      {"# only", {"# only@0..6:1:1| only@1..6:1:2"}},
  };
  for (const auto& c : cases) {
    auto r = transform_safe_expression(c.source);
    ASSERT_TRUE(r.ok()) << c.source << ": " << r.error().message;
    std::vector<std::string> got;
    for (const auto& cm : r->comments) got.push_back(describe(cm.token) + "|" + describe(cm.value));
    EXPECT_EQ(got, c.comments) << c.source;
  }
}

TEST(Pipeline, ParseErrorsAreRelocated) {
  // The message is prefixed "Parse error: ". It carries the range in the caller's text followed by
  // the quoted bytes there, here ')' at 4..5.
  auto r = transform_safe_expression("a + )");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().message.starts_with("Parse error: ")) << r.error().message;
  EXPECT_NE(r.error().message.find("byte range 4..5: ')'"), std::string::npos) << r.error().message;
  // For "x +", only 3 bytes long, the reported range 4..5 lies past the text, so no quoted bytes
  // follow it.
  auto end = transform_safe_expression("x +");
  ASSERT_FALSE(end.ok());
  EXPECT_NE(end.error().message.find("byte range 4..5"), std::string::npos) << end.error().message;
  EXPECT_EQ(end.error().message.find("'"), std::string::npos) << end.error().message;
}

// A range that would cut a character is widened to the characters it touches, so the
// message and its quoted bytes stay whole UTF-8; one past the caller's text is only moved.
TEST(Pipeline, RelocatedRangesNeverCutACharacter) {
  struct Case {
    std::string_view message, expected;
  } cases[] = {
      {"bad at byte range 4..5", "bad at byte range 2..4: '\xC3\xA9'"},
      {"bad at byte range 5..8", "bad at byte range 2..7: '\xC3\xA9\xE2\x82\xAC'"},
      {"bad at byte range 5..10", "bad at byte range 2..8"},
      {"a at byte range 2..3, b at byte range 7..8", "a at byte range 0..1: ' ', b at byte range 4..7: '\xE2\x82\xAC'"},
  };
  // The cases match each range being moved down by 2 and then widened. For example, 4..5 becomes
  // 2..3, which cuts the two-byte character at 2..4, so it widens to 2..4 and quotes it. 5..10
  // becomes 3..8, whose start widens to 2. Its end 8 is one past the 7-byte text, so it is only
  // moved and nothing is quoted.
  const std::string_view unwrapped = " a\xC3\xA9\xE2\x82\xAC";
  for (const Case& c : cases) EXPECT_EQ(relocate_ranges(c.message, unwrapped, 2), c.expected) << c.message;
}

TEST(Pipeline, RefusalWinsOverEverythingElse) {
  // The source also has a comment and parses, yet the result is the validation refusal for the
  // unsupported expression.
  auto r = transform_safe_expression("a  # c\n + (yield)");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().message.starts_with("Validation Error: Unsupported expression: ")) << r.error().message;
}

TEST(Pipeline, DeepNestingIsAParseErrorNotACrash) {
  // 5000 nested parentheses and 3000 nested calls must come back as refusals, not overflow the
  // stack.
  std::string deep(5000, '(');
  deep += "x";
  deep += std::string(5000, ')');
  auto r = safe_eval_source(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().message.starts_with("Parse error: ")) << r.error().message.substr(0, 80);
  std::string calls;
  for (int i = 0; i < 3000; ++i) calls += "f(";
  calls += std::string(3000, ')');
  EXPECT_FALSE(safe_eval_source(calls).ok());
}

// Each refusal carries its kind and the range of what it is about in the caller's text.
TEST(Pipeline, RefusalsAreCodedWithTheirRange) {
  using K = SandboxErrorKind;
  struct Case {
    const char* source;
    K kind;
    const char* about;  // source[range]
    const char* message_start;
  } cases[] = {
      {"a + )", K::Parse, ")", "Parse error: "},
      {"x +", K::Parse, "", "Parse error: "},
      {"x.\xF0\x9D\x90\xA2\xF0\x9D\x90\xAC", K::Parse, "\xF0\x9D\x90\xA2\xF0\x9D\x90\xAC",
       "Parse error: expected a name, found the keyword 'is' once normalized"},
      {"1 + (await x)", K::UnsupportedExpression, "await x", "Validation Error: Unsupported expression: "},
      {"(a.b := 1)", K::NamedExpressionTarget, "a.b", "Validation Error: Named expression target"},
      {"[(x := 1) for x in y]", K::RebindComprehensionVariable, "x",
       "SyntaxError: assignment expression cannot rebind comprehension iteration variable 'x'"},
      {"lambda x: (x := 1)", K::RebindLambdaParameter, "x",
       "SyntaxError: assignment expression cannot rebind lambda parameter 'x'"},
      {"[x async for x in y]", K::AsyncComprehension, "async for x in y", "Validation Error: Async comprehensions"},
      {"[a for [a, b] in c]", K::UnsupportedComprehensionTarget, "[a, b]",
       "Validation Error: Unsupported target type in comprehension: "},
      {"lambda call: call", K::ReservedName, "call", "Validation Error: 'call' is a name the sandbox reserves"},
  };
  for (const auto& c : cases) {
    auto r = safe_eval_source(c.source);
    ASSERT_FALSE(r.ok()) << c.source;
    std::string_view source = c.source;
    const SandboxError& e = r.error();
    EXPECT_EQ(e.kind, c.kind) << c.source;
    ASSERT_LE(e.range.end, source.size()) << c.source;
    EXPECT_EQ(source.substr(e.range.start, e.range.size()), c.about) << c.source;
    EXPECT_TRUE(e.message.starts_with(c.message_start)) << c.source << ": " << e.message;
  }
}

// Scopes of many names (past the few that are scanned) bind, shadow and unbind as small ones.
TEST(Pipeline, WideScopes) {
  // Forty parameters p0 to p39 go beyond any small scope. The lambda body uses all of them and the
  // free name q, so only q is reported from it. The call argument p3 and the comprehension's
  // iterable p1 are uses, while p0 in the element is bound. The second call shows the last of the
  // forty still counts as a comprehension variable.
  std::string params, uses;
  for (int i = 0; i < 40; ++i) {
    params += (i ? ", p" : "p") + std::to_string(i);
    uses += "p" + std::to_string(i) + " + ";
  }
  std::string source = "(lambda " + params + ": " + uses + "q)(p3) + [p0 for " + params + " in p1]";
  // All text here is ASCII, so the column is the byte offset plus one.
  auto at = [&](std::string_view name, size_t offset) {
    return std::string(name) + "@" + std::to_string(offset) + ".." + std::to_string(offset + name.size()) + ":1:" +
           std::to_string(offset + 1);
  };
  EXPECT_EQ(used(source), (std::vector<std::string>{at("q", source.find("q)")), at("p3", source.find("(p3)") + 1),
                                                    at("p1", source.rfind("p1"))}));
  EXPECT_EQ(used("[(p39 := 1) for " + params + " in x]"),
            (std::vector<std::string>{
                "error: SyntaxError: assignment expression cannot rebind comprehension iteration variable 'p39'"}));
}

// A check builds no rewritten tree but answers as the rewrite does: the same names,
// comments and positions, and the same refusal (the last one met, or a fatal one).
TEST(Pipeline, CheckAgreesWithTheRewrite) {
  // Reduces either outcome to one string: the error's kind, range and message, or every used name,
  // assigned name and comment with positions. Equal summaries mean the check and the rewrite agree
  // on all of these.
  auto summary = [](const auto& r) {
    if (!r.ok()) return "error " + std::to_string(static_cast<int>(r.error().kind)) + " " +
                        std::to_string(r.error().range.start) + ".." + std::to_string(r.error().range.end) + " " +
                        r.error().message;
    std::string out = "used";
    for (const auto& t : r->used_variables) out += " " + describe(t);
    out += " assigned";
    for (const auto& t : r->assigned_variables) out += " " + describe(t);
    out += " comments";
    for (const auto& c : r->comments) out += " " + describe(c.token) + "|" + describe(c.value);
    return out;
  };
  const char* cases[] = {
      "a.b(c, *d, k=e)[f:g:h] if i else j",
      "f'{a!r:>{w}} {{x}} {b=}' + t'{c:{d}} e'",
      "f'{a:{b:{c}}}'",
      "(y := x) + [y for y in z if (q := y)] + (lambda p=d: p + r)()",
      "{k: v for k, v in m.items()} | {*s} | {**t, 'u': u}",
      "a +\r\n  b # one\n+ c # two",
      "\xC3\xA9 + \xE5\x8F\x98 + z",
      "a + )",
      "1 + (await x) + (yield)",
      "(a.b := 1) + [(x := 1) for x in y]",
      "lambda x: (x := 1)",
      "[x async for x in y] + (await z)",
      "(await q) + [a for [a, b] in c] + (yield)",
      "lambda call: [1 for source in x]",
      // Names and chains of attribute reads, which a check answers without the parser.
      "row", "row.title", " \n\t page.meta.title \n", "\n\n  a.b\n  ", "_", "match.case.type", "a1.b_2.C3",
      "a.b.c.d.e.f.g.h", "a.b.c.d.e.f.g.h.i", "None.x", "True", "a.if", "x.await", "async.x", "a..b", "a.", ".a",
      "a . b", "a\r", "a\f", "a\\\n.b", "", " \n ", "1.x", "a.b # c", "a.b()", "\xC3\xA9.x", "a.\xC3\xA9",
  };
  for (const char* source : cases)
    EXPECT_EQ(summary(check_safe_expression(source)), summary(transform_safe_expression(source))) << source;
}

}  // namespace
}  // namespace nuvra::python_safe_eval
