// The comparison form must call two expressions equal exactly when CPython's `ast` does:
// each pair is checked against a live run of the interpreter's own parser.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "python_parser/comparison.h"
#include "python_parser/python_parser.h"

namespace nuvra::python_parser {
namespace {

// Parses the text as one Python expression and returns its comparison form. A parse failure is
// recorded and yields an empty string.
std::string form_of(const std::string& text) {
  auto parsed = parse_python_expression(text);
  if (!parsed.ok()) {
    ADD_FAILURE() << text << ": " << render_error(parsed.error());
    return {};
  }
  return comparison_form(ref(parsed->expr()), text);
}

// One "1" or "0" per pair: whether CPython's ast dumps of the two texts are equal.
std::string cpython_verdicts(const std::vector<std::pair<std::string, std::string>>& pairs) {
  // Pairs are written NUL-separated to a temp file, so quotes and newlines in the texts need no
  // shell escaping. The script splits on chr(0) and drops the empty piece after the final NUL.
  std::string path = ::testing::TempDir() + "comparison_pairs.txt";
  {
    std::ofstream f(path, std::ios::binary);
    for (const auto& [a, b] : pairs) f << a << '\0' << b << '\0';
  }
  std::string cmd =
      "/usr/bin/python3 -c \"import ast,sys\n"
      "p=open(sys.argv[1],encoding='utf-8').read().split(chr(0))[:-1]\n"
      "d=lambda s: ast.dump(ast.parse(s, mode='eval'))\n"
      "print(''.join('1' if d(p[i])==d(p[i+1]) else '0' for i in range(0,len(p),2)))\" " + path;
  std::string out;
  // If popen fails, out stays empty, and the size check in the test then fails with "CPython did
  // not answer".
  if (FILE* pipe = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(ComparisonForm, AgreesWithCPython) {
  // The rows mix spellings that ast treats as equal with ones it tells apart. No row states its
  // answer; the answer comes from CPython at run time.
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"a+b", "a + b"},
      {"(a)", "a"},
      {"(a, b)", "a, b"},
      {"'x' 'y'", "'xy'"},
      {"'x'", "\"x\""},
      {"0xFF", "0xff"},
      {"0xff", "255"},
      {"1_000", "1000"},
      {"1.", "1.0"},
      {"1e3", "1000.0"},
      {"1j", "1J"},
      {"123456789012345678901234567890", "123_456_789_012_345_678_901_234_567_890"},
      {"a", "b"},
      {"{**a, b: c}", "{a: b, **c}"},
      {"x[1:]", "x[:1]"},
      {"x[::2]", "x[:2]"},
      {"lambda *a: 0", "lambda **a: 0"},
      {"lambda a, /: 0", "lambda a: 0"},
      {"lambda a, *, b: 0", "lambda a, b: 0"},
      {"f'{x}y' 'z'", "f'{x}yz'"},
      {"f'a' f'{x}'", "f'a{x}'"},
      {"f'{x=}'", "f'{x = }'"},
      {"f'{x!r:>{w}}'", "f\"{x!r:>{w}}\""},
      {"f'{x!r}'", "f'{x!s}'"},
      {"f(a)(b)", "f(a, b)"},
      {"f(a, k=1)", "f(a, k = 1)"},
      {"f(*a)", "f(**a)"},
      {"a if b else c", "b if a else c"},
      {"not a", "-a"},
      {"a < b < c", "a < b <= c"},
      {"[x for x in y if z]", "[x for x in y if (z)]"},
      {"f(x for x in y)", "f((x for x in y))"},
      {"b'a' b'b'", "b'ab'"},
      {"x.y", "x . y"},
      {"(a := 1)", "(b := 1)"},
      {"a and b or c", "a and (b or c)"},
      {"{1, 2}", "[1, 2]"},
      {"x[a, b]", "x[(a, b)]"},
  };
  std::string verdicts = cpython_verdicts(pairs);
  ASSERT_EQ(verdicts.size(), pairs.size()) << "CPython did not answer: " << verdicts;
  for (size_t i = 0; i < pairs.size(); ++i) {
    // Our side counts two texts as equal only when their forms match byte for byte.
    bool ours = form_of(pairs[i].first) == form_of(pairs[i].second);
    EXPECT_EQ(ours, verdicts[i] == '1') << pairs[i].first << "  vs  " << pairs[i].second << "\n"
                                        << form_of(pairs[i].first) << "\n"
                                        << form_of(pairs[i].second);
  }
}

// The same call spelt with a line break and with extra spaces must give the same form, so source
// positions must not leak into it.
TEST(ComparisonForm, IgnoresPositions) {
  std::string a = form_of("f(a,\n  b)");
  EXPECT_EQ(a, form_of("f( a , b )"));
  EXPECT_EQ(a.find(".."), std::string::npos);
}

}  // namespace
}  // namespace nuvra::python_parser
