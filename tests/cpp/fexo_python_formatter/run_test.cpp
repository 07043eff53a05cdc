// Formatting runs end to end through the test driver: outputs, comment placement and
// writing, the run frame (fresh state per run, failures, scoped context), memo cells.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "driver.h"
#include "fexo_formatter/builders.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/memoized.h"
#include "util/internal_error.h"

namespace nuvra::fexo_python::testing {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::Formatter;
using fexo_formatter::FormatResult;

// Source-to-output pairs: statements split onto their own lines, two-space indentation, at most
// two empty lines at the top level, comments normalised to "# ", a trailing comma added when
// brackets break, and no final newline added in expression mode.
TEST(PythonFormatRun, Outputs) {
  struct Case {
    std::string_view source, expected;
    // Defaults to Module, so only the expression cases name a mode.
    ParseMode mode = ParseMode::Module;
  };
  const Case cases[] = {
      {"x((\nname\n))\n", "x((name))\n"},
      {"f(a,b ,\n  c)", "f(a, b, c)\n"},
      {"pass\nbreak;continue\nTrue\nNone\n...\n", "pass\nbreak\ncontinue\nTrue\nNone\n...\n"},
      // Empty lines between statements: at most two at the top level.
      {"x\n\n\n\n\ny\n\nz", "x\n\n\ny\n\nz\n"},
      {"# lead\nx  # trail\n", "# lead\nx  # trail\n"},
      {"#lead\nx  #trail\n", "# lead\nx  # trail\n"},
      // An end-of-line comment after "(" stays on its line; one after the expression
      // expands the parentheses.
      {"( # c\n  x\n)\n", "(  # c\n  x\n)\n"},
      {"(x # c\n)\n", "(\n  x  # c\n)\n"},
      {"(\n  # own\n  x\n)\n", "(\n  # own\n  x\n)\n"},
      {"f(a, # c\n  b)\n", "f(\n  a,  # c\n  b,\n)\n"},
      {"", ""},
      {"\n\n", "\n"},
      {"\n# only\n", "# only\n"},
      // An own-line comment inside brackets keeps them broken.
      {"if x:\n    pass  # c\n# d\ny = [1,\n  # e\n  2]\n", "if x:\n  pass  # c\n# d\ny = [\n  1,\n  # e\n  2,\n]\n"},
      {"a", "a", ParseMode::Expression},
      {" (a) ", "(a)", ParseMode::Expression},
      {"# c\n(\n  a # d\n)", "# c\n(\n  a  # d\n)", ParseMode::Expression},
  };
  for (const Case& c : cases) EXPECT_EQ(format_text(c.source, c.mode), c.expected) << c.source;
}

// Each comment the tokenizer found must be in the map, marked formatted, and written exactly once.
TEST(PythonFormatRun, CommentsOfTheSourceAreAllWrittenOnce) {
  const char* sources[] = {
      "# a\nf(  # b\n  x,  # c\n  # d\n  (y),  # e\n)  # f\n# g\n",
      "class A:  # a\n  def f(self):  # b\n    return 1  # c\n  # d\n# e\n",
      "(  # a\n  # b\n  x  # c\n  # d\n)  # e\n",
      // Comments placed on the names of an alias.
      "from x import (a  # a\n  as b, c as  # b\n  d)\n",
  };
  for (const char* source : sources) {
    auto run = run_formatter(source);
    ASSERT_TRUE(run->ok()) << run->error;
    size_t count = 0;
    run->comments->for_each_comment([&](const SourceComment& c) {
      ++count;
      EXPECT_TRUE(c.formatted) << source << " comment at " << c.range.start;
    });
    // Equal counts mean placement neither dropped nor duplicated a comment.
    EXPECT_EQ(count, run->tokens->comments.size()) << source;
    // The comments are written as in the source (already normalised), each once.
    for (const ByteRange& r : run->tokens->comments) {
      std::string text(std::string_view(run->source).substr(r.start, r.end - r.start));
      // A search from first + 1 must fail, since a second copy of the text would mean the comment
      // was written twice; the comments in each source use distinct letters, so no comment text
      // occurs inside another.
      size_t first = run->output.find(text);
      EXPECT_NE(first, std::string::npos) << source << text;
      EXPECT_EQ(run->output.find(text, first + 1), std::string::npos) << source << text;
    }
  }
}

// Placement without formatting: an end-of-line comment trails the statement before it, an own-line
// one leads the statement after it, and one inside empty call brackets is dangling on the
// arguments.
TEST(PythonFormatRun, DefaultPlacement) {
  auto run = prepare("a  # t\n# l\nb\nf(  # d\n)\n");
  ASSERT_TRUE(run->ok());
  const auto& body = run->module->root->body;
  auto text = [&](CommentSpan span) {
    std::string out;
    for (const SourceComment& c : span) out += std::string(run->source.substr(c.range.start, c.range.end - c.range.start)) + ";";
    return out;
  };
  EXPECT_EQ(text(run->comments->trailing(python_parser::ref(body[0]))), "# t;");
  EXPECT_EQ(run->comments->trailing(python_parser::ref(body[0]))[0].line_position, LinePosition::EndOfLine);
  EXPECT_EQ(text(run->comments->leading(python_parser::ref(body[1]))), "# l;");
  EXPECT_EQ(run->comments->leading(python_parser::ref(body[1]))[0].line_position, LinePosition::OwnLine);
  const auto* call = python_parser::as<python_parser::Call>(python_parser::as<python_parser::ExprStmt>(body[2])->value);
  // The Arguments node is referred to by the address of the call's arguments member.
  EXPECT_EQ(text(run->comments->dangling(NodeRef{NodeKind::Arguments, &call->arguments})), "# d;");
  // No comments: an empty map, every lookup empty.
  auto bare = prepare("a\nb\n");
  // A source without comments gives an empty map, and lookups on it return empty lists.
  EXPECT_TRUE(bare->comments->empty());
  EXPECT_TRUE(bare->comments->leading(python_parser::ref(bare->module->root->body[0])).empty());
}

// Writes a group with a fresh id and the text of the current nesting kind.
FormatResult group_with_id(Formatter& f) {
  // Ids come from the formatter's counter, one per call.
  fexo_formatter::GroupId id = f.next_group_id();
  // Each call writes three elements (start, text, end), so a second call's start element lands at
  // index 3.
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_group(id)));
  NUVRA_TRY_VOID(f.write_element(FormatElement::static_text("x")));
  return f.write_element(FormatElement::end(fexo_formatter::TagKind::Group));
}

// Group ids restart at 1 in every run_formatting call on the same context, and two full runs of
// one source give identical documents and outputs.
TEST(PythonFormatRun, EveryRunStartsAfresh) {
  auto run = prepare("f(a, (b), c)  # c\n");
  ASSERT_TRUE(run->ok());
  for (int i = 0; i < 2; ++i) {
    auto doc = run_formatting(run->context(), [](Formatter& f) -> FormatResult {
      NUVRA_TRY_VOID(group_with_id(f));
      return group_with_id(f);
    });
    ASSERT_TRUE(doc.ok());
    // The same ids on both passes show the counter does not carry over from the first pass.
    EXPECT_EQ(doc->document.elements[0].group_id().value, 1u);
    EXPECT_EQ(doc->document.elements[3].group_id().value, 2u);
  }
  auto first = run_formatter("f(a, (b), c)  # c\n");
  auto second = run_formatter("f(a, (b), c)  # c\n");
  ASSERT_TRUE(first->ok() && second->ok());
  EXPECT_EQ(dump_document(first->formatted->document, first->source),
            dump_document(second->formatted->document, second->source));
  EXPECT_EQ(first->output, second->output);
}

// Brackets as deep as the parser allows, or short of it by fewer pairs than the layout
// nests: the output parses (formats again) and is a fixed point.
TEST(PythonFormatRun, BracketsNearTheNestingLimitStayWithinIt) {
  // nested(3) gives "f(f(f()))".
  auto nested = [](size_t depth) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += "f(";
    return s + std::string(depth, ')');
  };
  std::string lambdas;
  // 25 chained lambdas ahead of a conditional whose else branch holds 185 nested calls.
  for (int i = 0; i < 25; ++i) lambdas += "lambda: ";
  const std::string sources[] = {
      "x = a, " + nested(200) + "\n",
      "for x in a, " + nested(200) + ":\n  pass\n",
      "@a + " + nested(200) + "\ndef g():\n  pass\n",
      "x = " + lambdas + "a if b else " + nested(185) + "\n",
  };
  for (const std::string& source : sources) {
    const std::string output = format_text(source);
    // A failed format comes back as text starting with "error: ".
    ASSERT_FALSE(output.starts_with("error: ")) << output;
    // Formatting the output again must change nothing; only the first 40 characters of the long
    // source go into the failure message.
    EXPECT_EQ(format_text(output), output) << source.substr(0, 40);
  }
  // Lambdas the parser reads, but not once the layout parenthesizes each body (recursion
  // past its limit): the source as it stands, in either mode.
  std::string deep;
  // 650 chained lambdas: the expected output is the input unchanged, plus the newline in module
  // mode.
  for (int i = 0; i < 650; ++i) deep += "lambda: ";
  deep += "a if b else c";
  EXPECT_EQ(format_text(deep + "\n"), deep + "\n");
  EXPECT_EQ(format_text(deep, ParseMode::Expression), deep);
}

TEST(PythonFormatRun, FailureReleasesTheMapAndRestoresTheContext) {
  auto run = prepare("x\n");
  ASSERT_TRUE(run->ok());
  // A comment range that does not hold a comment: writing it fails.
  auto map = std::make_shared<CommentMap>();
  map->push_leading(python_parser::ref(run->module->root->body[0]), SourceComment{ByteRange{0, 1}, false, LinePosition::OwnLine});
  PythonFormatContext context = run->context();
  context.comments = map;
  auto failed = format_python_root(std::move(context), run->root);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "Didn't find expected comment token `#`");
  // A use count of 1 means the failed run kept no reference to the map.
  EXPECT_EQ(map.use_count(), 1);

  // Scoped changes come back on errors and on internal failures alike.
  NestingLevel seen;
  auto doc = run_formatting(run->context(), [&](Formatter& f) -> FormatResult {
    // Set before the failing calls so that its restoration can be checked below.
    context_of(f).indent_level = 7;
    auto fail = [](Formatter&) -> FormatResult { return unexpected(fexo_formatter::LayoutError::poor_layout()); };
    // The content always fails with a poor-layout error; afterwards the nesting level must be back
    // to its default.
    auto result = format_in_parentheses({"(", {}, fail, ")", false}, f);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(context_of(f).nesting_level, NestingLevel{});
    try {
      // The changes made through the scope are undone when the exception from internal_failure
      // leaves it.
      ScopedContext scope(f);
      scope.context().nesting_level.kind = NestingKind::Parentheses;
      scope.context().indent_level = 9;
      scope.context().interpolation_state.kind = InterpolationKind::Inside;
      internal_failure("boom");
    } catch (const InternalError&) {
    }
    // Captured here and compared after run_formatting returns, outside the formatter.
    seen = context_of(f).nesting_level;
    // 7 is the value set before the scope; the 9 set inside it must not survive the exception.
    EXPECT_EQ(context_of(f).indent_level, 7);
    EXPECT_EQ(context_of(f).interpolation_state, InterpolationState{});
    // Returning success makes the whole run succeed, showing the earlier failures were contained.
    return {};
  });
  EXPECT_TRUE(doc.ok());
  EXPECT_EQ(seen, NestingLevel{});
}

// Formats `content` inside a run over `source` (comments of the source placed) and prints it.
std::string print_content(std::string_view source, const std::function<FormatResult(Formatter&, DriverRun&)>& content,
                          NestingKind nesting = NestingKind::TopLevel, PythonFormatOptions options = {}) {
  // Builds a run over source with the options, sets the nesting kind, formats content and prints
  // it; a layout failure returns "error: " plus its message and a print failure returns "print
  // failure". EXPECT is used, not ASSERT, because gtest's fatal assertions need a void function.
  auto run = prepare(source, ParseMode::Module, options);
  EXPECT_TRUE(run->ok()) << run->error;
  PythonFormatContext context = run->context();
  context.nesting_level.kind = nesting;
  auto doc = run_formatting(std::move(context), [&](Formatter& f) { return content(f, *run); });
  if (!doc) return "error: " + fexo_formatter::display_layout_error(doc.error());
  auto printed = fexo_formatter::print_document(doc->document.elements, print_options(options), fexo_formatter::SourceCode{run->source});
  return printed ? printed->text : "print failure";
}

// Empty lines kept after leading comments depend on the nesting: the source has one blank line
// after "# b" and three after "# c".
TEST(PythonComments, LeadingCommentsAndEmptyLines) {
  // Comments with 1, 2 and 4 line breaks after them, then the statement.
  const std::string_view source = "# a\n# b\n\n# c\n\n\n\nx\n";
  auto leading = [](Formatter& f, DriverRun& run) -> FormatResult {
    NodeRef x = python_parser::ref(run.module->root->body[0]);
    NUVRA_TRY_VOID(format_leading_comments(x, f));
    // Writes nothing, as the first call marked these comments formatted.
    NUVRA_TRY_VOID(format_leading_comments(x, f));  // marked: written once
    return f.write_element(FormatElement::static_text("x"));
  };
  // At the top level two of the three blank lines after "# c" are kept.
  EXPECT_EQ(print_content(source, leading), "# a\n# b\n\n# c\n\n\nx");
  // Inside a compound statement only one is kept.
  EXPECT_EQ(print_content(source, leading, NestingKind::CompoundStatement), "# a\n# b\n\n# c\n\nx");
  // In an expression none are kept, not even the one after "# b".
  EXPECT_EQ(print_content(source, leading, NestingKind::Expression), "# a\n# b\n# c\nx");
  PythonFormatOptions stub;
  stub.source_kind = PythonSourceKind::Stub;
  // A stub file keeps one at the top level.
  EXPECT_EQ(print_content(source, leading, NestingKind::TopLevel, stub), "# a\n# b\n\n# c\n\nx");
}

// Dangling comments inside a call's brackets: an end-of-line one stays after "f(" with two spaces,
// an own-line one goes on its own line.
TEST(PythonComments, DanglingComments) {
  auto dangling = [](Formatter& f, DriverRun& run) -> FormatResult {
    const auto* call = python_parser::as<python_parser::Call>(python_parser::as<python_parser::ExprStmt>(run.module->root->body[0])->value);
    NodeRef args{NodeKind::Arguments, &call->arguments};
    NUVRA_TRY_VOID(f.write_element(FormatElement::static_text("f(")));
    NUVRA_TRY_VOID(format_dangling_comments(args, f));
    NUVRA_TRY_VOID(format_dangling_comments(args, f));  // all marked: not even a separator
    return f.write_element(FormatElement::static_text(")"));
  };
  EXPECT_EQ(print_content("f(  # a\n  # b\n)\n", dangling, NestingKind::Parentheses), "f(  # a\n# b\n)");
  EXPECT_EQ(print_content("f(\n  # a\n)\n", dangling, NestingKind::Parentheses), "f(\n# a\n)");
}

// Comment text as written: a space is put after "#" except in the "#!", "#:", "#|", "#'" and "##"
// cases, trailing white space is dropped, and a single no-break space right after "#" becomes a
// plain space, while two are kept with a space put before them.
TEST(PythonComments, NormalizedText) {
  struct Case {
    std::string_view comment, written;
  };
  const Case cases[] = {
      {"#x", "# x"},         {"#!x", "#!x"},           {"#:x", "#:x"},       {"#|x", "#|x"},
      {"#'x", "#'x"},        {"##x", "##x"},           {"# x \t", "# x"},    {"#", "#"},
      {"#\xC2\xA0x", "# x"}, {"#\xC2\xA0 x", "#  x"},  {"#\xC2\xA0\xC2\xA0 type: int", "# \xC2\xA0\xC2\xA0 type: int"},
      // A no-break space alone leaves nothing to put a space before.
      {"#\xC2\xA0", "#"},    {"#\xC2\xA0 \t", "#"},
      // Trailing white space goes whatever the space: no-break, em or ideographic.
      {"#\xC2\xA0\xC2\xA0", "#"}, {"#\xE2\x80\x83", "#"}, {"# x\xC2\xA0 \xE3\x80\x80", "# x"},
      {"#x\xC2\xA0", "# x"},
  };
  for (const Case& c : cases) {
    std::string source = "x  " + std::string(c.comment) + "\n";
    // Writes only the trailing comment of statement x, at the default top-level nesting.
    std::string written = print_content(source, [](Formatter& f, DriverRun& run) {
      return format_comment(run.comments->trailing(python_parser::ref(run.module->root->body[0]))[0], f);
    });
    EXPECT_EQ(written, c.written) << c.comment;
  }
  // Fails because the range's first byte, "x", is not "#".
  auto bad = normalize_comment_text(ByteRange{0, 1}, "x");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "Didn't find expected comment token `#`");
}

// Width reserved for an end-of-line comment is two spaces plus the normalised text: "# abcde" and
// "#abcde" both reserve 2 + 7 = 9, "# noqa" reserves 0, "# abcde  # noqa" reserves 9 with
// trailing_pragma set and 2 + 15 = 17 without, and "# type: int" reserves 0 with it set.
TEST(PythonComments, EndOfLineReservedWidth) {
  struct Case {
    std::string_view comment;
    bool trailing_pragma;
    uint32_t reserved;
  };
  const Case cases[] = {
      {"# noqa", false, 0},       {"# abcde", false, 9},        {"#abcde", false, 9},
      {"# abcde  # noqa", true, 9}, {"# abcde  # noqa", false, 17}, {"# type: int", true, 0},
  };
  for (const Case& c : cases) {
    PythonFormatOptions options;
    options.trailing_pragma = c.trailing_pragma;
    std::string source = "x  " + std::string(c.comment) + "\n";
    auto run = prepare(source, ParseMode::Module, options);
    auto doc = run_formatting(run->context(), [&](Formatter& f) {
      return format_end_of_line_comment(run->comments->trailing(python_parser::ref(run->module->root->body[0]))[0], f);
    });
    ASSERT_TRUE(doc.ok());
    // The comment is the first element written, so its reserved width is read at index 0.
    EXPECT_EQ(doc->document.elements[0].reserved_width(), c.reserved) << c.comment;
  }
}

// A memoized expression formats its node once: a plain name becomes a source slice, a
// parenthesized one a shared list, and three uses in a best-fitting choice all point at the same
// list.
TEST(PythonMemoizedExpression, FormatsOnceAndShares) {
  auto run = prepare("name\n(a)\n");
  ASSERT_TRUE(run->ok());
  const auto* name = python_parser::as<python_parser::ExprStmt>(run->module->root->body[0])->value;
  const auto* parenthesized = python_parser::as<python_parser::ExprStmt>(run->module->root->body[1])->value;
  auto doc = run_formatting(run->context(), [&](Formatter& f) -> FormatResult {
    MemoizedExpression single(name, Parentheses::Never);
    MemoizedExpression several(parenthesized, Parentheses::Preserve);
    EXPECT_FALSE(single.will_break(f));
    // get only returns the cached element; nothing is written until single(f) below, which is why
    // the slice comes after the choice in the document.
    EXPECT_EQ(single.get(f).value()->kind(), fexo_formatter::ElementKind::SourceCodeSlice);
    EXPECT_EQ(several.get(f).value()->kind(), fexo_formatter::ElementKind::SharedElements);
    NUVRA_TRY_VOID(fexo_formatter::write_best_fitting(f, {several, several, several}, fexo_formatter::BestFittingMode::FirstLine));
    return single(f);
  });
  ASSERT_TRUE(doc.ok());
  const fexo_formatter::ChoiceList& choice = doc->document.elements[0].choice();
  std::vector<const fexo_formatter::SharedList*> lists;
  for (const FormatElement& e : choice.elements) {
    if (e.kind() == fexo_formatter::ElementKind::SharedElements) lists.push_back(e.shared_list());
  }
  ASSERT_EQ(lists.size(), 3u);
  // Pointer equality: the three variants share one list rather than holding three copies.
  EXPECT_TRUE(lists[0] == lists[1] && lists[1] == lists[2]);
  EXPECT_EQ(doc->document.elements[1].kind(), fexo_formatter::ElementKind::SourceCodeSlice);

  // A failure is kept and answered by every use.
  auto map = std::make_shared<CommentMap>();
  // The range {0, 1} holds the "n" of "name", not a "#", so formatting the name fails.
  map->push_leading(python_parser::ref(name), SourceComment{ByteRange{0, 1}, false, LinePosition::OwnLine});
  PythonFormatContext context = run->context();
  context.comments = map;
  auto failed = run_formatting(std::move(context), [&](Formatter& f) -> FormatResult {
    MemoizedExpression memo(name, Parentheses::Never);
    // The first use fails; will_break then answers false and the last use returns the kept
    // failure, failing the run.
    EXPECT_FALSE(memo(f).ok());
    EXPECT_FALSE(memo.will_break(f));
    return memo(f);
  });
  EXPECT_FALSE(failed.ok());
}

// "'a': 1" spans bytes 1..7, while for "**rest" the range {11, 15} covers "rest" only, leaving out
// the "**" at bytes 9..10.
TEST(PythonMemoizedExpression, DictItemRange) {
  auto run = prepare("{'a': 1, **rest}\n");
  ASSERT_TRUE(run->ok());
  const auto* dict = python_parser::as<python_parser::Dict>(python_parser::as<python_parser::ExprStmt>(run->module->root->body[0])->value);
  EXPECT_EQ(dict_item_range(dict->items[0]), (ByteRange{1, 7}));
  EXPECT_EQ(dict_item_range(dict->items[1]), (ByteRange{11, 15}));
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
