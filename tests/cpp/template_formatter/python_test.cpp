// The Python of templates through the built-in formatter: results, the checks that prove
// only layout changed, suppression, comment records, dedent, loop clauses, and whole
// templates formatted with the real formatter.
#include "template_formatter/python.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "python_parser/comparison.h"
#include "template_formatter/engine.h"

namespace nuvra::template_formatter {
namespace {

// Records a failed expectation if the text unexpectedly parses and then returns an empty string;
// otherwise returns the parser's rendered error for building expected messages.
std::string parse_error_text(std::string_view text) {
  auto parsed = python_parser::parse_python_expression(text);
  EXPECT_FALSE(parsed.ok()) << text;
  return parsed.ok() ? std::string() : python_parser::render_error(parsed.error());
}

// Comment records come from the parser's tokens of the same text; a parse failure records a failed
// expectation and yields no records.
std::vector<PythonCommentRecord> comments_of(std::string_view text) {
  auto parsed = python_parser::parse_python_expression(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? collect_python_comments(text, parsed->tokens) : std::vector<PythonCommentRecord>{};
}

TEST(DedentText, Cases) {
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"\n\n  a\n    b\n\n", "a\n  b"},
      {"    a\n  \n    b", "a\n  \nb"},      // a blank line shorter than the indentation stays
      {"  a\n      \n  b", "a\n    \nb"},    // a longer one is cut like the others
      {"\r\n  a\r\n  b\r\n", "a\nb"},
      {"\r  a\r\tb", " a\nb"},               // tabs and spaces count as one byte each
      {"\ta\n\tb", "a\nb"},
      {"  a\n\xe3\x80\x80", "a\n\xe3\x80\x80"},  // the cut would split a character
      {"   ", "   "},
      {"", ""},
      {"a\n  b", "a\n  b"},
  };
  // Worked example: "\r  a\r\tb" has lines "  a" and "\tb"; the common cut is one byte, giving "
  // a" and "b", joined with LF although the input broke lines with CR alone.
  for (const Case& c : cases) EXPECT_EQ(dedent_text(c.input), c.output) << c.input;
}

// The trailing comment ends a code line and the own-line comment does not, yet with no code
// between them they share the same tokens before and after.
TEST(PythonComments, RecordsAndEquality) {
  auto records = comments_of("f(a,  # one\n  # two\n  b)");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "one");
  EXPECT_TRUE(records[0].trailing);
  EXPECT_EQ(records[0].after, records[1].after);
  EXPECT_EQ(records[0].before, records[1].before);
  EXPECT_FALSE(records[1].trailing);
  EXPECT_NE(records[0].before, std::nullopt);
  EXPECT_NE(*records[0].before, *records[0].after);

  // A comment before any code has no token before it but still has one after.
  auto leading = comments_of("# first\na");
  ASSERT_EQ(leading.size(), 1u);
  EXPECT_EQ(leading[0].before, std::nullopt);
  EXPECT_FALSE(leading[0].trailing);
  EXPECT_NE(leading[0].after, std::nullopt);

  // The base comment's text is stored without its extra spaces, so the first case, written with "#
  // c", matches it on text.
  const auto base = comments_of("f(a,  #  c \n b)");
  struct Case {
    const char* other;
    bool equal;
  };
  // Equality ignores where lines break but compares text, the trailing flag and both neighbouring
  // tokens; each false case changes exactly one of these.
  const Case cases[] = {
      {"f(\n  a,  # c\n  b\n)", true},  // only layout moved
      {"f(a,\n  # c\n  b)", false},      // no longer ends a code line
      {"f(a, b  # c\n)", false},         // other neighbours
      {"f(a,  # d\n b)", false},         // other text
  };
  for (const Case& c : cases) {
    auto other = comments_of(c.other);
    ASSERT_EQ(other.size(), base.size()) << c.other;
    EXPECT_EQ(python_comments_equal(base, other), c.equal) << c.other;
  }
}

TEST(SuppressionComment, Expressions) {
  struct Case {
    const char* text;
    bool suppressed;
  };
  // fmt: skip, fmt: off, fmt: on and yapf: disable each count as suppression; text that does not
  // parse yields false rather than an error.
  const Case cases[] = {
      {"f( a )  # fmt: skip", true},
      {"f(a,  # fmt: off\n b)", true},
      {"f(a,  # fmt: on\n b)", true},
      {"f( a )  # yapf: disable", true},
      {"f( a )  # note", false},
      {"f( a )", false},
      {"f( a  # fmt: skip", false},  // does not parse
  };
  for (const Case& c : cases) EXPECT_EQ(expression_has_suppression_comment(c.text), c.suppressed) << c.text;
}

TEST(FormatPythonExpression, Results) {
  struct Case {
    const char* name;
    std::string input;
    uint32_t width;
    std::string newline;
    std::string output;
  };
  // The output always breaks lines with LF whatever newline the template uses; a broken call
  // indents its arguments by two spaces and gains a trailing comma, and width 0 breaks every call
  // with more than one argument.
  const Case cases[] = {
      {"name", "x", 80, "\n", "x"},
      {"call spacing, white space around", "\n   f( a ,b )  \n", 80, "\n", "f(a, b)"},
      {"lone string literal is an argument, quotes kept", "'abc'", 80, "\n", "'abc'"},
      {"too long call breaks inside its own brackets", "f(aaaaaaaaaa, bbbbbbbbbb, cccccccccc)", 20, "\n",
       "f(\n  aaaaaaaaaa,\n  bbbbbbbbbb,\n  cccccccccc,\n)"},
      {"CR LF template still gets LF", "f(aaaaaaaaaa, bbbbbbbbbb, cccccccccc)", 20, "\r\n",
       "f(\n  aaaaaaaaaa,\n  bbbbbbbbbb,\n  cccccccccc,\n)"},
      {"lone CR template still gets LF", "f(aaaaaaaaaa,\r bbbbbbbbbb)", 20, "\r",
       "f(\n  aaaaaaaaaa,\n  bbbbbbbbbb,\n)"},
      {"width 0 still formats", "g( a, b )", 0, "\n", "g(\n  a,\n  b,\n)"},
      {"fits again: joined", "f(\n    a,\n    b)", 80, "\n", "f(a, b)"},
      {"end-of-line comment kept in place", "f(a,  # c\n b)", 80, "\n", "f(\n  a,  # c\n  b,\n)"},
      {"suppressed: byte for byte", "f( a ,\n      b )  # fmt: skip", 80, "\n", "f( a ,\n      b )  # fmt: skip"},
      {"suppressed region", "f( a ,  # fmt: off\n b )", 80, "\r\n", "f( a ,  # fmt: off\n b )"},
  };
  // Each output is formatted again with LF at the same width and must come back unchanged, so
  // every result is stable.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = format_python_expression(c.input, c.width, c.newline);
    ASSERT_TRUE(out.ok()) << out.error().message;
    EXPECT_EQ(*out, c.output);
    auto again = format_python_expression(*out, c.width, "\n");
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(*again, *out) << "not stable";
  }
}

// Python is read as the runtime reads it, inside parentheses over lines: what only that
// reading accepts formats too, and lines inside a string literal keep every byte.
TEST(FormatPythonExpression, ReadAsTheRuntimeReadsIt) {
  struct Case {
    std::string input;
    uint32_t width;
    std::string output;
  };
  // The text is read inside parentheses: "" reads as an empty tuple and stays empty, "1) + (2"
  // reads as "(1) + (2)" and comes out so, and string literals that span lines keep every byte.
  const Case cases[] = {
      {"x +\n y", 80, "x + y"},
      {"a := 1", 80, "a := 1"},
      {"(a := 1)", 80, "(a := 1)"},  // its own parentheses stay
      {"*a, b", 80, "*a, b"},
      {"(a  # c\n)", 80, "a  # c"},  // the reading's parentheses are as good as its own
      {"(\n  # leading\n  a\n)", 80, "# leading\na"},
      {"", 80, ""},  // an empty tuple
      {"# only\n", 80, "# only"},
      {"1) + (2", 80, "(1) + (2)"},  // parentheses that pair with the reading's
      {"aaaaaaaaaa := bbbbbbbbbb + cccccccccc", 20, "(\n  aaaaaaaaaa\n  := bbbbbbbbbb\n  + cccccccccc\n)"},
      {"'''a\nb'''", 80, "'''a\nb'''"},
      {"_('''Multi\n  line''')", 80, "_('''Multi\n  line''')"},
      {"f'''{x}\n  y'''", 80, "f'''{x}\n  y'''"},
      {"'a\\\n  b'", 80, "'a\\\n  b'"},
      {"f(aaaaaaaaaa, '''x\n  y''', bbbbbbbbbb)", 20, "f(\n  aaaaaaaaaa,\n  '''x\n  y''',\n  bbbbbbbbbb,\n)"},
      {"[\n      '''x\ny''',\n      1]", 20, "[\n  '''x\ny''',\n  1,\n]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // The template newline here is CR LF, yet every expected output uses LF.
    auto out = format_python_expression(c.input, c.width, "\r\n");
    ASSERT_TRUE(out.ok()) << out.error().message;
    EXPECT_EQ(*out, c.output);
    auto again = format_python_expression(*out, c.width, "\n");
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(*again, *out) << "not stable";
  }
  // The formatter would move these comments to other neighbours; the template formatter
  // keeps such expressions as written.
  for (const char* moved : {"a and  # why\n b", "f(a)  # c\n  .g()"}) {
    auto out = format_python_expression(moved, 80, "\n");
    ASSERT_FALSE(out.ok()) << moved;
    EXPECT_EQ(out.error().message, "Python expression provider changed Python comments");
  }
}

TEST(SuppressionComment, ReadAsTheRuntimeReadsIt) {
  EXPECT_TRUE(expression_has_suppression_comment("x  +\n y  # fmt: skip"));
  EXPECT_TRUE(expression_has_suppression_comment("a :=  1  # fmt: skip"));
}

// Whatever the formatter makes of a kind, the result is the same expression with the same
// comments and no wrapper left over.
TEST(FormatPythonExpression, ChecksHoldForEveryKind) {
  // Every kind is formatted at widths 0, 20 and 80; each result must have no CR, no leftover "x("
  // wrapper, the same comparison form and the same comment records as the input.
  const char* inputs[] = {
      "a+b",
      "x   in   items",
      "[1,2,  3]",
      "{'a':1,  **rest}",
      "not  a or  b and c",
      "lambda  x: x+1",
      "a if  b else  c",
      "f'{a!r:>{w}}'",
      "(a,\n  # between\n  b)",
      "[x  for x in  xs  if x]",
      "a[1:2,  ::3]",
      "-x ** 2",
      "(yield)",
      "\"\"\"doc\"\"\"",
      "(aaaaaaaaaaaaaaaaaaaa + bbbbbbbbbbbbbbbbbbbbbbb + ccccccccccccccccccc + dddddddddddddddddd)",
  };
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    for (uint32_t width : {0u, 20u, 80u}) {
      auto out = format_python_expression(input, width, "\r\n");
      ASSERT_TRUE(out.ok()) << out.error().message;
      EXPECT_EQ(out->find('\r'), std::string::npos);
      EXPECT_FALSE(out->starts_with("x(")) << *out;
      auto before = python_parser::parse_python_expression(input);
      auto after = python_parser::parse_python_expression(*out);
      ASSERT_TRUE(before.ok() && after.ok());
      EXPECT_EQ(python_parser::comparison_form(python_parser::ref(before->expr()), input),
                python_parser::comparison_form(python_parser::ref(after->expr()), *out));
      EXPECT_EQ(comments_of(input), comments_of(*out));
    }
  }
}

TEST(FormatPythonExpression, Refusals) {
  struct Case {
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {"f(", "Nuvra accepted a Python expression that the formatter provider rejected: " + parse_error_text("f(")},
      {"f( a  # fmt: skip", "Nuvra accepted a Python expression that the formatter provider rejected: " +
                                parse_error_text("f( a  # fmt: skip")},
      {"a = 1", "Nuvra accepted a Python expression that the formatter provider rejected: " + parse_error_text("a = 1")},
  };
  for (const Case& c : cases) {
    auto out = format_python_expression(c.input, 80, "\n");
    ASSERT_FALSE(out.ok()) << c.input;
    // Each refusal is of kind Verification, carries the parser's rendered error after a fixed
    // prefix, and has both optional fields empty.
    EXPECT_EQ(out.error(), (FormatError{FormatErrorKind::Verification, c.message, std::nullopt, std::nullopt}));
  }
}

// The wrapper adds two brackets: an expression at the parser's nesting limit parses alone
// but not inside it, and is refused rather than formatted half-way.
TEST(FormatPythonExpression, NestingLimit) {
  // nested(d) opens d parentheses around a; MAX_NESTING_DEPTH - 1 still parses alone, but the
  // wrapper adds two brackets, "x(" and "(", and pushes it past the limit.
  auto nested = [](uint32_t depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); };
  std::string deepest = nested(python_parser::MAX_NESTING_DEPTH - 1);
  ASSERT_TRUE(python_parser::parse_python_expression(deepest).ok());
  std::string wrapper = "x((\n" + deepest + "\n))\n";
  auto module = python_parser::parse_python_module(wrapper);
  ASSERT_FALSE(module.ok());
  auto out = format_python_expression(deepest, 80, "\n");
  ASSERT_FALSE(out.ok());
  // The refusal carries the module parser's own error for the wrapper text, so the two messages
  // must match exactly.
  EXPECT_EQ(out.error().message, "Python expression wrapper failed to parse: " + python_parser::render_error(module.error()));

  // Two levels fewer leaves room for the wrapper's two brackets, so this one formats.
  auto fits = format_python_expression(nested(python_parser::MAX_NESTING_DEPTH - 3), 80, "\n");
  ASSERT_TRUE(fits.ok()) << fits.error().message;
}

TEST(FormatForClause, ResultsAndRefusals) {
  struct Case {
    std::string clause;
    uint32_t width;
    std::string newline;
    // An absent output means the case is checked only by parsing the clause back.
    std::optional<std::string> output;  // absent: left as written
  };
  const Case cases[] = {
      {"  x in items \n", 80, "\n", "x in items"},
      {"\r\n  x in items\r\n", 80, "\r\n", "x in items"},
      {"x in items  # c\n", 80, "\n", "x in items  # c"},
      {"k, v in f( a ,b ).items()", 0, "\n", std::nullopt},  // checked below for its proofs only
      {"x   in   items  # fmt: skip", 80, "\n", std::nullopt},
      {"x in f( a )  # fmt: off", 80, "\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clause);
    auto out = format_for_clause(c.clause, c.width, c.newline);
    ASSERT_TRUE(out.ok()) << out.error().message;
    // A clause with a suppression comment yields no result at all, so the caller keeps it as
    // written.
    if (c.clause.find("fmt:") != std::string::npos) {
      EXPECT_EQ(*out, std::nullopt);
      continue;
    }
    ASSERT_TRUE(out->has_value());
    if (c.output) {
      EXPECT_EQ(**out, *c.output);
    }
    // The clause reads back as the one written.
    const std::string written = "(None for " + c.clause + "\n)";
    const std::string formatted = "(None for " + **out + "\n)";
    auto before = python_parser::parse_python_expression(written);
    auto after = python_parser::parse_python_expression(formatted);
    ASSERT_TRUE(before.ok() && after.ok()) << **out;
    EXPECT_EQ(python_parser::comparison_form(python_parser::ref(before->expr()), written),
              python_parser::comparison_form(python_parser::ref(after->expr()), formatted));
    auto again = format_for_clause(**out, c.width, "\n");
    ASSERT_TRUE(again.ok() && again->has_value());
    EXPECT_EQ(**again, **out) << "not stable";
  }

  // Each of these fails inside the wrapper "(None for <clause>\n)"; in "x in items)" the extra
  // parenthesis closes the wrapper early, and the message carries the parser's error for the
  // wrapper text.
  const std::string refused = "Nuvra accepted a n-for clause that the formatter provider rejected: ";
  for (const char* clause : {"x in", "x = 1", "x in items)", "x in (items  # fmt: skip"}) {
    auto out = format_for_clause(clause, 80, "\n");
    ASSERT_FALSE(out.ok()) << clause;
    std::string wrapper = std::string("(None for ") + clause + "\n)";
    EXPECT_EQ(out.error(), (FormatError{FormatErrorKind::Verification, refused + parse_error_text(wrapper),
                                        std::nullopt, std::nullopt}));
  }
}

// A whole template is formatted, then formatted again; the second pass must change nothing.
TEST(PythonExpressionFormatter, TemplatesReachAFixedPoint) {
  const ExpressionFormatter python = python_expression_formatter();
  struct Case {
    const char* name;
    std::string input;
    std::optional<std::string> output;  // absent: only the fixed point is checked
  };
  const Case cases[] = {
      {"expressions and attributes",
       "<ul>\n<li n-for=\"  x in items \" n-if=\" f( y ,1) \">{{ g( x, 2 ) }}</li></ul>\n",
       "<ul>\n  <li n-for=\"x in items\" n-if=\"f(y, 1)\">{{ g(x, 2) }}</li></ul>\n"},
      {"expression breaks within the line width",
       "<div>\n  <p>{{ format_price(amount_in_cents, currency_code, locale_identifier, rounding_mode, "
       "show_symbol) }}</p>\n</div>\n",
       "<div>\n  <p>{{\n    format_price(\n      amount_in_cents, currency_code, locale_identifier, rounding_mode, show_symbol\n"
       "    )\n  }}</p>\n</div>\n"},
      {"CR LF template", "<div>\r\n<p #n-key=\" key( item, 1 ) \">{{ label( item ,  'x' ) }}</p></div>\r\n",
       "<div>\r\n  <p #n-key=\"key(item, 1)\">{{ label(item, 'x') }}</p>\r\n</div>\r\n"},
      {"the other quote inside a value", "<p n-if=\"f( 'a', 1 )\" n-show='g( \"b\", 2 )'>t</p>",
       "<p n-if=\"f('a', 1)\" n-show='g(\"b\", 2)'>t</p>"},
      {"suppressed expression left alone", "<p>{{ f( a ,b )  # fmt: skip\n}}</p>", std::nullopt},
      {"comments and other kinds",
       "<n-for each=\" row in rows  # c\n\">{{ f(row,  # why\n  a+b) }}</n-for>\n"
       "<p n-if=\"a  and  not b\">{{ [x  for x in rows] }}</p>\n",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Values keep their quote characters and the first case leaves "</li></ul>" on one line, so
    // only expressions and attribute values are reflowed there.
    auto out = format_template_source(c.input, python);
    ASSERT_TRUE(out.ok()) << out.error().message;
    if (c.output) {
      EXPECT_EQ(*out, *c.output);
    }
    auto again = format_template_source(*out, python);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(*again, *out) << "not a fixed point";
  }
}

// Long inline runs: a tag or expression that no longer fits is laid out from the line it
// starts on, so what follows it on the line does not move right with every such item.
// Output and passes stay proportional to the input whatever its length.
TEST(PythonExpressionFormatter, LongInlineRunsGrowLinearly) {
  // Each shape is built at 30 and 60 repetitions; at either size at most three passes are needed
  // and the output is at most three times the source's size.
  const ExpressionFormatter python = python_expression_formatter();
  struct Shape {
    const char* name;
    std::string open, unit, close;  // the unit repeated n times; `close` repeated too when `nests`
    bool nests = false;
  };
  const std::string wide_tag = "<b class=\"a\" title=\"" + std::string(60, 't') + "\">x</b> ";
  const Shape shapes[] = {
      {"paragraph", "<p>", "Lorem ipsum dolor <a href=\"/x\">link</a> sit amet. ", "</p>\n"},
      {"paragraph with expressions", "<p>", "Lorem ipsum dolor <a href=\"/x\">{{ value.name }}</a> sit amet. ",
       "</p>\n"},
      {"sums", "", "{{ a + b }}", ""},
      {"calls", "", "{{ f(a, b) }}", ""},
      {"conditional blocks", "", "<div n-if='x'>y</div>", ""},
      {"expression attributes", "", "<a n-href='x'>l</a>", ""},
      {"loops", "", "<div n-for='x in y'>z</div>", ""},
      {"nested conditionals", "", "<div n-if='x'>", "</div>", true},
      {"wide tags", "<p>", wide_tag, "</p>"},
      // Each fits only where the one before it is wrapped.
      {"tags that fit where they stand", "<p>", "<a href=\"/docs/install.html\" class=\"internal\">notes</a> and ",
       "</p>"},
      {"block bodies in an inline run", "<span>", "<div><p>a</p>\n      </div> ", "</span>"},
  };
  for (const Shape& shape : shapes) {
    for (int n : {30, 60}) {
      SCOPED_TRACE(std::string(shape.name) + " x" + std::to_string(n));
      std::string source = shape.open;
      for (int k = 0; k < n; ++k) source += shape.unit;
      // A nested shape puts "y" at the centre and closes all n levels; other shapes close once.
      if (shape.nests) source += "y";
      for (int k = 0; k < (shape.nests ? n : 1); ++k) source += shape.close;
      auto out = run_format_passes(source, python);
      ASSERT_TRUE(out.ok()) << out.error().message;
      EXPECT_LE(out->passes, 3u);
      EXPECT_LE(out->text.size(), 3 * source.size());
      // The verified formatter must give the same text as the raw passes, so the checks add
      // nothing to the output.
      auto verified = format_template_source(source, python);
      ASSERT_TRUE(verified.ok()) << verified.error().message;
      EXPECT_EQ(*verified, out->text);
    }
  }
}

}  // namespace
}  // namespace nuvra::template_formatter
