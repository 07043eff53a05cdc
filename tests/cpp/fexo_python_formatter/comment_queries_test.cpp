// Identifier writing, skip ranges of "fmt: skip" lines, and comment presence queries.
#include <gtest/gtest.h>

#include "driver.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/comments/presence.h"

namespace nuvra::fexo_python::testing {
namespace {

using fexo_formatter::Formatter;
using fexo_formatter::FormatResult;

// Takes the value of the first statement of the module and expects that statement to be an
// expression statement.
const python_parser::Expr* first_expression(const DriverRun& run) {
  return python_parser::as<python_parser::ExprStmt>(run.module->root->body[0])->value;
}

TEST(PythonComments, FormatIdentifier) {
  struct Case {
    std::string_view source, written;
  };
  // Each source spells the same dotted name differently: plain, with blanks around the dot, and
  // split by a backslash continuation. Every one must print as "a.b".
  const Case cases[] = {{"import a.b\n", "a.b"}, {"import a . b\n", "a.b"}, {"import a.\\\n  b\n", "a.b"}};
  for (const Case& c : cases) {
    auto run = prepare(c.source);
    ASSERT_TRUE(run->ok());
    const auto* import = python_parser::as<python_parser::Import>(run->module->root->body[0]);
    // Only the range of the first imported name is given to format_identifier. The printed text is
    // built from that range of the source.
    auto doc = run_formatting(run->context(), [&](Formatter& f) { return format_identifier(import->names[0].name.range, f); });
    ASSERT_TRUE(doc.ok());
    // The source is passed so that source-code slices in the document can be printed as text.
    auto printed = fexo_formatter::print_document(doc->document.elements, {}, fexo_formatter::SourceCode{run->source});
    EXPECT_EQ(printed->text, c.written) << c.source;
    // Only a name written with blanks is rebuilt.
    EXPECT_EQ(doc->document.elements[0].kind() == fexo_formatter::ElementKind::SourceCodeSlice, c.source == "import a.b\n");
  }
}

TEST(PythonComments, SkipCommentRange) {
  struct Case {
    std::string_view source;
    std::optional<ByteRange> range;
  };
  // An expected range runs from the start of the first statement to the end of the last statement
  // on its line. In "a; b  # fmt: skip" that is {0, 4}, and a trailing ";" extends it to 5. "#
  // fmt: off" also counts, and a comment after "noqa" still counts. In the backslash case "b" sits
  // at byte 7, so the range ends at 8.
  const Case cases[] = {
      {"a; b  # fmt: skip\nc\n", ByteRange{0, 4}},
      {"a; b;  # fmt: skip\nc\n", ByteRange{0, 5}},
      {"a  # fmt: off\nb\n", ByteRange{0, 1}},
      {"a; b  # noqa # fmt: skip\n", ByteRange{0, 4}},
      {"a; b  # fmt: on\n", std::nullopt},
      {"a; b  # noqa\n", std::nullopt},
      // The comment must end the line of statements the first one starts.
      {"a\nb  # fmt: skip\n", std::nullopt},
      {"a; \\\n  b  # fmt: skip\n", ByteRange{0, 8}},
  };
  for (const Case& c : cases) {
    auto run = prepare(c.source);
    ASSERT_TRUE(run->ok()) << c.source;
    std::span<python_parser::Stmt* const> body = run->module->root->body;
    // The statements after the first are passed as candidates that may share its line.
    auto range = find_skip_comment_range(body[0], body.subspan(1), *run->comments, run->source);
    EXPECT_EQ(range, c.range) << c.source;
  }
}

TEST(PythonComments, NodeContainsComments) {
  // In the first source the comment sits inside the lambda's body. In the second it follows the
  // expression, so only the module holds it.
  auto with = prepare("(lambda x: (\n  x  # c\n))\n");
  auto without = prepare("(lambda x: (\n  x\n))\n# c\n");
  ASSERT_TRUE(with->ok() && without->ok());
  EXPECT_TRUE(node_contains_comments(*with->comments, python_parser::ref(first_expression(*with))));
  EXPECT_FALSE(node_contains_comments(*without->comments, python_parser::ref(first_expression(*without))));
  EXPECT_TRUE(node_contains_comments(*without->comments, NodeRef{NodeKind::Module, without->module->root}));

  // Identifiers are looked up too; a node's own entry answers without a walk.
  auto run = prepare("a.b(c)\n");
  const auto* call = python_parser::as<python_parser::Call>(first_expression(*run));
  const auto* attribute = python_parser::as<python_parser::Attribute>(call->func);
  // A map built by hand starts empty, so only the entries pushed below can be found.
  CommentMap map;
  EXPECT_FALSE(node_contains_comments(map, python_parser::ref(call)));
  // The comment is attached to the identifier "b" of "a.b", which the call reaches through its
  // callee.
  map.push_trailing(NodeRef{NodeKind::Identifier, &attribute->attr}, SourceComment{});
  EXPECT_TRUE(node_contains_comments(map, python_parser::ref(call)));
  // The argument "c" is outside the attribute, so the comment on "b" does not count for it.
  EXPECT_FALSE(node_contains_comments(map, python_parser::ref(call->arguments.args[0])));
  map.push_leading(python_parser::ref(call), SourceComment{});
  EXPECT_TRUE(node_contains_comments(map, python_parser::ref(call)));
}

}  // namespace
}  // namespace nuvra::fexo_python::testing

namespace nuvra::fexo_python::testing {
namespace {

// Writes "x" and then the trailing comments pushed by hand (ranges of "# ..." in source).
std::string trailing_output(std::string_view source, std::vector<SourceComment> comments, NestingKind nesting,
                            PythonFormatOptions options = {}) {
  auto run = prepare(source, ParseMode::Module, options);
  EXPECT_TRUE(run->ok()) << run->error;
  auto map = std::make_shared<CommentMap>();
  // The comments are attached by hand as trailing comments of the first statement.
  NodeRef x = python_parser::ref(run->module->root->body[0]);
  for (const SourceComment& c : comments) map->push_trailing(x, c);
  PythonFormatContext context = run->context();
  // The context's own comment map is replaced, so only the hand-pushed comments take part. The
  // nesting kind is what sets how many empty lines are kept.
  context.comments = map;
  context.nesting_level.kind = nesting;
  std::string dump;
  auto doc = run_formatting(std::move(context), [&](Formatter& f) -> FormatResult {
    NUVRA_TRY_VOID(f.write_element(fexo_formatter::FormatElement::static_text("x")));
    // The expected strings hold each comment once, so this first call must be the one that writes
    // them.
    NUVRA_TRY_VOID(format_trailing_comments(x, f));
    return format_trailing_comments(x, f);  // marked: nothing more
  });
  if (!doc) return "error";
  auto printed = fexo_formatter::print_document(doc->document.elements, print_options(options), fexo_formatter::SourceCode{run->source});
  std::string offsets;
  // Source offset elements are listed after the text as " @n".
  for (const fexo_formatter::FormatElement& e : doc->document.elements) {
    if (e.kind() == fexo_formatter::ElementKind::SourceOffset) offsets += " @" + std::to_string(e.offset());
  }
  return printed->text + offsets;
}

TEST(PythonComments, TrailingComments) {
  using LP = LinePosition;
  // The source is laid out as "x" at 0 and three empty lines, then "# c" at bytes 5 to 8 and "# d"
  // at 9 to 12.
  const std::string_view source = "x\n\n\n\n# c\n# d\n";
  const SourceComment own{ByteRange{5, 8}, false, LP::OwnLine};
  const SourceComment end_of_line{ByteRange{9, 12}, false, LP::EndOfLine};
  // The three empty lines from the source are capped at two at top level, one in a compound
  // statement and none inside an expression. A stub file keeps one at top level.
  EXPECT_EQ(trailing_output(source, {own}, NestingKind::TopLevel), "x\n\n\n# c");
  EXPECT_EQ(trailing_output(source, {own}, NestingKind::CompoundStatement), "x\n\n# c");
  EXPECT_EQ(trailing_output(source, {own}, NestingKind::Expression), "x\n# c");
  PythonFormatOptions stub;
  stub.source_kind = PythonSourceKind::Stub;
  EXPECT_EQ(trailing_output(source, {own}, NestingKind::TopLevel, stub), "x\n\n# c");
  // An end-of-line comment follows the node after two spaces.
  EXPECT_EQ(trailing_output(source, {end_of_line}, NestingKind::TopLevel), "x  # d");
  // After an own-line comment, an end-of-line one of the same node goes on its own line too.
  EXPECT_EQ(trailing_output(source, {own, end_of_line}, NestingKind::TopLevel), "x\n\n\n# c\n# d");
  PythonFormatOptions source_map;
  source_map.source_map = true;
  // With a source map, the comment's start and end offsets (9 and 12) are emitted as markers.
  EXPECT_EQ(trailing_output(source, {end_of_line}, NestingKind::TopLevel, source_map), "x  # d @9 @12");
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
