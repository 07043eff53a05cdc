// Suppressed regions end to end: "fmt: off"/"fmt: on" regions, "fmt: skip" lines, and the
// verbatim writer. Every output is formatted again and must come back unchanged, and every
// comment of the source is written exactly once.
#include <gtest/gtest.h>

#include "driver.h"
#include "expect.h"
#include "fexo_python_formatter/verbatim.h"

namespace nuvra::fexo_python::testing {
namespace {

TEST(PythonSuppressed, Regions) {
  const FormatCase cases[] = {
      // Everything between off and on is kept, spacing, comments and empty lines included.
      {"x = [1,2]\n# fmt: off\ny  =  [1,\n   2]  # keep\n\nz=(  3 )\n# fmt: on\nw  =  4\n",
       "x = [1, 2]\n# fmt: off\ny  =  [1,\n   2]  # keep\n\nz=(  3 )\n# fmt: on\nw = 4\n"},
      {"a\n# fmt: off\nb  +  c\n# fmt: on\n(d)\n", "a\n# fmt: off\nb  +  c\n# fmt: on\n(d)\n"},
      // A region never closed runs to the end of the suite, trailing comments included.
      {"a\n# fmt: off\nb  ;  c\n#  tail\n", "a\n# fmt: off\nb  ;  c\n#  tail\n"},
      // "fmt: off" at the end of a line acts like "fmt: skip".
      {"(a)  ;  (b)  # fmt: off\nc  #x\n", "(a)  ;  (b)  # fmt: off\nc  # x\n"},
      {"a;b  # fmt: skip\n", "a;b  # fmt: skip\n"},
      {"f(a,  #c\n  b)  # fmt: skip\n", "f(a,  #c\n  b)  # fmt: skip\n"},
      {"import  a  # fmt: skip\nimport  b\n", "import  a  # fmt: skip\nimport b\n"},
      // A trailing own-line off comment: the statement is formatted, what follows is kept.
      {"f(a,b )\n\n# fmt: off\n#  keep\n", "f(a, b)\n\n# fmt: off\n#  keep\n"},
      {"f(a,b )\n# fmt: off\n#  keep\n# fmt: on\n#x\n", "f(a, b)\n# fmt: off\n#  keep\n# fmt: on\n# x\n"},
      // Carriage returns become the configured line ending.
      {"a\r\n# fmt: off\nb  =  1\r\nc  =  2\r\n", "a\n# fmt: off\nb  =  1\nc  =  2\n"},
      // An "fmt: on" inside the brackets of a suppressed statement does not end the region.
      {"# fmt: off\nx  =  [\n  # fmt: on\n  1]\ny  =  2\n", "# fmt: off\nx  =  [\n  # fmt: on\n  1]\ny  =  2\n"},
      // An empty line inside a region stays one; none appears right after the off comment.
      {"a\n# fmt: off\nb  =  1\n\n\n\nc  =  2\n", "a\n# fmt: off\nb  =  1\n\n\n\nc  =  2\n"},
      {"a\n\n\n\n# fmt: off\nb  =  1\n# fmt: on\n\n\n\nc\n", "a\n\n\n# fmt: off\nb  =  1\n# fmt: on\n\n\nc\n"},
      // A region running to the end takes a semicolon after the last statement with it.
      {"a\n# fmt: off\nb  ;\n", "a\n# fmt: off\nb  ;\n"},
      // A yapf directive works the same.
      {"# yapf: disable\nx  =  1\n# yapf: enable\ny\n", "# yapf: disable\nx  =  1\n# yapf: enable\ny\n"},
      // A logical line inside brackets is one text: its continuation lines keep their blanks.
      {"def f():\n    # fmt: off\n    x = [\n        1,   2,\n    ]\n    # fmt: on\n    y\n",
       "def f():\n  # fmt: off\n  x = [\n        1,   2,\n    ]\n  # fmt: on\n  y\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

TEST(PythonSuppressed, VerbatimSourceRewritesCarriageReturnsOnly) {
  EXPECT_EQ(rewrite_carriage_returns("a\nb"), std::nullopt);
  EXPECT_EQ(rewrite_carriage_returns("a\r\nb\rc\r"), std::optional<std::string>("a\nb\nc\n"));
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
