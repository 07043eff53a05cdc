// @param comment lines: accepted forms, the refusal order of malformed lines with their
// exact texts and ranges, and the unused-declaration check.
#include <gtest/gtest.h>

#include "i18n/compiler/param_declarations.h"
#include "i18n_error_printer.h"

namespace nuvra::i18n {
namespace {

// Analyses the source under path "p.ftl". Failure aborts the process after recording it, because
// every caller dereferences the parsed catalog.
CheckedCatalog checked(std::string source) {
  auto parsed = analyze_catalog("p.ftl", source);
  if (!parsed) {
    ADD_FAILURE() << source;
    std::abort();
  }
  CheckedCatalog c;
  c.path = "p.ftl";
  c.text = std::move(source);
  c.parsed = parsed.value();
  return c;
}

// Reads the @param lines of the comment attached to message "m", which every source in this file
// defines.
I18nResult<ParamDeclarations> parse_comment(const CheckedCatalog& c) {
  return parse_param_comment(*c.parsed->messages.at("m"), c);
}

TEST(ParamComment, AcceptedLines) {
  // These lines show the accepted spacing: extra spaces after "#", tabs as separators, and a bare
  // trailing "-" with no description.
  CheckedCatalog c = checked(
      "# Shown in the inbox.\n"
      "# @param {int} $count - Number of unread items\n"
      "#   @param {Slot} $link\n"
      "# @param {str} $name -\n"
      "# @param\t{Decimal}  $a_1\t-  x  y \n"
      "m = { $count } { $link } { $name } { $a_1 }\n");
  auto parsed = parse_comment(c);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  // The first line is 22 bytes, so count's content starts at 24 and ends at 68, covering 44 bytes.
  // Description ends are trimmed but inner spaces kept ("x  y"), and a "-" with nothing after it
  // gives no description.
  const ParamDeclarations expected{
      // Ranges: the whole content of the comment line, after "# ".
      {"a_1", {"Decimal", "x  y", 118, 149}},
      {"count", {"int", "Number of unread items", 24, 68}},
      {"link", {"Slot", std::nullopt, 71, 92}},
      {"name", {"str", std::nullopt, 95, 115}},
  };
  EXPECT_EQ(*parsed, expected);
  // This gives the same declarations reduced to name and type.
  auto types = collect_param_declarations(*c.parsed->messages.at("m"), c);
  ASSERT_TRUE(types.ok());
  EXPECT_EQ(*types, (DeclaredTypes{{"a_1", "Decimal"}, {"count", "int"}, {"link", "Slot"}, {"name", "str"}}));

  // A message with no comment gives an empty set, not an error.
  CheckedCatalog bare = checked("m = x\n");
  auto none = parse_comment(bare);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST(ParamComment, RefusedLines) {
  struct Row {
    std::string line;
    std::string code;
    std::string message;
  };
  // The messages echo the line as written. "{ int }" keeps its inner spaces as the type name. Type
  // names are case sensitive, so "Str" and "decimal" are refused.
  const Row rows[] = {
      {"@param $count int", "I18N_PARAM_SYNTAX", "invalid @param declaration @param $count int"},
      {"@param {number} $n", "I18N_PARAM_TYPE_UNSUPPORTED", "unsupported @param type number"},
      {"@param { int } $n", "I18N_PARAM_TYPE_UNSUPPORTED", "unsupported @param type  int "},
      {"@param {int} count", "I18N_PARAM_SYNTAX", "invalid @param declaration @param {int} count"},
      {"@param {int} $item-count", "I18N_PARAM_SYNTAX", "invalid @param variable $item-count"},
      {"@param {int} $n Number", "I18N_PARAM_SYNTAX",
       "invalid @param description in @param {int} $n Number; expected '-' before the description"},
      {"@param", "I18N_PARAM_SYNTAX", "invalid @param declaration @param"},
      {"@params {int} $n", "I18N_PARAM_SYNTAX", "invalid @param declaration @params {int} $n"},
      {"@param {int $n", "I18N_PARAM_SYNTAX", "invalid @param declaration @param {int $n"},
      {"@param {int}", "I18N_PARAM_SYNTAX", "invalid @param declaration @param {int}"},
      {"@param {int} $", "I18N_PARAM_SYNTAX", "invalid @param variable $"},
      {"@param {Str} $n", "I18N_PARAM_TYPE_UNSUPPORTED", "unsupported @param type Str"},
      {"@param {decimal} $n", "I18N_PARAM_TYPE_UNSUPPORTED", "unsupported @param type decimal"},
      {"@param {DateTime} $n", "I18N_PARAM_TYPE_UNSUPPORTED", "unsupported @param type DateTime"},
  };
  for (const Row& row : rows) {
    // The refused line is the second of the comment, after a good one.
    CheckedCatalog c = checked("x = 1\n# @param {int} $ok\n#  " + row.line + "  \nm = { $ok } { $n }\n");
    auto parsed = parse_comment(c);
    ASSERT_FALSE(parsed.ok()) << row.line;
    I18nError expected = make_i18n_error(row.code, row.message);
    expected.path = "p.ftl";
    // "x = 1\n" (6 bytes) and the good comment line (19 bytes) put the refused line at byte 25.
    // Its range starts at 27, after "# ", so it includes the extra space.
    expected.start = 27;
    // The end is the extra space, plus the line, plus the two trailing spaces.
    expected.end = 27 + 1 + static_cast<uint32_t>(row.line.size()) + 2;
    expected.line = 3;
    expected.column = 3;
    expected.message_id = "m";
    EXPECT_EQ(parsed.error(), expected) << row.line;
  }
}

TEST(ParamComment, DuplicateAtTheLaterLine) {
  // "# @param {int} $n\n" is 18 bytes, so the error points at the later line's content at byte 20
  // (18 plus "# "), not at the first declaration.
  CheckedCatalog c = checked("# @param {int} $n\n# @param {int} $n - again\nm = { $n }\n");
  auto parsed = parse_comment(c);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().code, "I18N_PARAM_DUPLICATE");
  EXPECT_EQ(parsed.error().message, "duplicate @param for $n");
  EXPECT_EQ(parsed.error().start, 20u);
  EXPECT_EQ(parsed.error().line, 2u);
}

TEST(ParamComment, UnusedDeclarations) {
  struct Row {
    std::string source;
    std::string unused;  // empty: every declaration is used
  };
  // A use counts inside a variant, as a term argument, as a function argument or in an attribute.
  // An undeclared selector such as $x is not checked. Where $b and $a are both unused, only $a is
  // reported.
  const Row rows[] = {
      {"# @param {int} $b\n# @param {int} $a\nm = x\n", "a"},
      {"# @param {int} $n\nm = { $x ->\n    [one] { $n }\n   *[other] x\n}\n", ""},
      {"# @param {str} $n\nm = { -t($n) }\n", ""},
      {"# @param {str} $n\nm = { NUMBER($n) }\n", ""},
      {"# @param {str} $n\nm =\n    .title = { $n }\n", ""},
      {"# @param {str} $n\n# @param {str} $z\nm = { $n }\n", "z"},
  };
  for (const Row& row : rows) {
    CheckedCatalog c = checked(row.source);
    const fluent::Entry& m = *c.parsed->messages.at("m");
    auto types = collect_param_declarations(m, c);
    ASSERT_TRUE(types.ok()) << row.source;
    auto checked_unused = check_unused_params(m, *types, c);
    // An empty unused field means the check must pass.
    if (row.unused.empty()) {
      EXPECT_TRUE(checked_unused.ok()) << row.source;
      continue;
    }
    ASSERT_FALSE(checked_unused.ok()) << row.source;
    const I18nError& e = checked_unused.error();
    EXPECT_EQ(e.code, "I18N_PARAM_UNUSED");
    EXPECT_EQ(e.message, "source message m declares unused $" + row.unused);
    // The error covers one byte: the first letter of the message identifier "m", just after the
    // comment's last newline.
    uint32_t at = static_cast<uint32_t>(row.source.find("\nm =") + 1);
    EXPECT_EQ(e.start, at);
    EXPECT_EQ(e.end, at + 1);
    EXPECT_EQ(e.message_id, "m");
  }
}

}  // namespace
}  // namespace nuvra::i18n
