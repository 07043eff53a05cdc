// Identifier writing, skip ranges of "fmt: skip" lines, and comment presence queries.
#include <gtest/gtest.h>

#include "driver.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/comments/presence.h"

namespace nuvra::fexo_python::testing {
namespace {

using fexo::Formatter;
using fexo::FormatResult;

const python::Expr* first_expression(const DriverRun& run) {
  return python::as<python::ExprStmt>(run.module->root->body[0])->value;
}

TEST(PythonComments, FormatIdentifier) {
  struct Case {
    std::string_view source, written;
  };
  const Case cases[] = {{"import a.b\n", "a.b"}, {"import a . b\n", "a.b"}, {"import a.\\\n  b\n", "a.b"}};
  for (const Case& c : cases) {
    auto run = prepare(c.source);
    ASSERT_TRUE(run->ok());
    const auto* import = python::as<python::Import>(run->module->root->body[0]);
    auto doc = run_formatting(run->context(), [&](Formatter& f) { return format_identifier(import->names[0].name.range, f); });
    ASSERT_TRUE(doc.ok());
    auto printed = fexo::print_document(doc->document.elements, {}, fexo::SourceCode{run->source});
    EXPECT_EQ(printed->text, c.written) << c.source;
    // Only a name written with blanks is rebuilt.
    EXPECT_EQ(doc->document.elements[0].kind() == fexo::ElementKind::SourceCodeSlice, c.source == "import a.b\n");
  }
}

TEST(PythonComments, SkipCommentRange) {
  struct Case {
    std::string_view source;
    std::optional<ByteRange> range;
  };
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
    std::span<python::Stmt* const> body = run->module->root->body;
    auto range = find_skip_comment_range(body[0], body.subspan(1), *run->comments, run->source);
    EXPECT_EQ(range, c.range) << c.source;
  }
}

TEST(PythonComments, NodeContainsComments) {
  auto with = prepare("(lambda x: (\n  x  # c\n))\n");
  auto without = prepare("(lambda x: (\n  x\n))\n# c\n");
  ASSERT_TRUE(with->ok() && without->ok());
  EXPECT_TRUE(node_contains_comments(*with->comments, python::ref(first_expression(*with))));
  EXPECT_FALSE(node_contains_comments(*without->comments, python::ref(first_expression(*without))));
  EXPECT_TRUE(node_contains_comments(*without->comments, NodeRef{NodeKind::Module, without->module->root}));

  // Identifiers are looked up too; a node's own entry answers without a walk.
  auto run = prepare("a.b(c)\n");
  const auto* call = python::as<python::Call>(first_expression(*run));
  const auto* attribute = python::as<python::Attribute>(call->func);
  CommentMap map;
  EXPECT_FALSE(node_contains_comments(map, python::ref(call)));
  map.push_trailing(NodeRef{NodeKind::Identifier, &attribute->attr}, SourceComment{});
  EXPECT_TRUE(node_contains_comments(map, python::ref(call)));
  EXPECT_FALSE(node_contains_comments(map, python::ref(call->arguments.args[0])));
  map.push_leading(python::ref(call), SourceComment{});
  EXPECT_TRUE(node_contains_comments(map, python::ref(call)));
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
