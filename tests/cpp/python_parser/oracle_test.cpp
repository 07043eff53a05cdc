// Compares our node kinds, byte ranges and tokens with CPython 3.11's `ast` and `tokenize`
// on expressions extracted from the standard library (tools/gen_python_oracle.py writes
// the corpus and documents the convention differences it leaves out). NUVRA_PY_ORACLE
// may name a larger corpus made with `--all`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "python_parser/python_parser.h"

namespace nuvra::python_parser {
namespace {

// Corpus sources keep their newlines, tabs and carriage returns as backslash escapes so each line
// stays one tab-separated record. "\n", "\t" and "\r" become those characters, and any other
// escaped character is kept as is, so "\\\\" yields one backslash. A backslash in the last
// position is kept unchanged.
std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

struct Collector {
  std::vector<std::string> nodes;
};

// Records "Kind:start:end" for every node whose kind value lies in 27..59, plus Keyword and
// Parameter; other kinds are still traversed but not listed. Children of an FString are skipped
// entirely.
WalkAction collect_enter(void* context, NodeRef n) {
  auto& c = *static_cast<Collector*>(context);
  uint32_t k = static_cast<uint32_t>(n.kind);
  bool compared = (k >= 27 && k <= 59) || n.kind == NodeKind::Keyword || n.kind == NodeKind::Parameter;
  if (compared) {
    c.nodes.push_back(std::string(node_kind_name(n.kind)) + ":" + std::to_string(n.range().start) + ":" +
                      std::to_string(n.range().end));
  }
  // Difference 1: nothing inside f-strings.
  return n.kind == NodeKind::FString ? WalkAction::SkipChildren : WalkAction::Traverse;
}

std::string our_nodes(const ParsedExpression& parsed) {
  Collector c;
  walk_source_order(ref(parsed.expr()), SourceOrderVisitor{&c, collect_enter, nullptr});
  // Sorting on the parsed tuple instead of the raw string makes offsets compare as numbers, so
  // "Name:9:10" sorts before "Name:10:11", where a plain string comparison would reverse them.
  std::sort(c.nodes.begin(), c.nodes.end(), [](const std::string& a, const std::string& b) {
    // Python sorts tuples (kind, start, end) with numeric offsets.
    auto key = [](const std::string& s) {
      size_t p1 = s.find(':'), p2 = s.find(':', p1 + 1);
      return std::make_tuple(s.substr(0, p1), std::stoul(s.substr(p1 + 1, p2 - p1 - 1)),
                             std::stoul(s.substr(p2 + 1)));
    };
    return key(a) < key(b);
  });
  std::string out;
  for (const std::string& s : c.nodes) {
    if (!out.empty()) out += ',';
    out += s;
  }
  return out;
}

// Renders each token as "letter:start:end", comma-joined: N for names and keywords, U for numbers,
// S for strings, C for comments, L and W for non-logical and logical line breaks, and O for
// everything else. Indent, Dedent and EndOfFile are dropped, as is any zero-width token, such as
// the Newline 6..6 at the end of unterminated input.
std::string our_tokens(const TokenList& list) {
  std::string out;
  auto add = [&](char k, uint32_t s, uint32_t e) {
    if (!out.empty()) out += ',';
    out += k;
    out += ':' + std::to_string(s) + ':' + std::to_string(e);
  };
  int fdepth = 0;
  uint32_t fstart = 0;
  for (const Token& t : list.tokens) {
    TokenKind k = t.kind;
    // Difference 3: an f-string counts as one string token.
    if (k == TokenKind::FStringStart || k == TokenKind::TStringStart) {
      // Nested f- or t-strings raise the depth. Only the outermost start is kept, so
      // "f\"{f\"{1}\"}\"" yields one S token from its first byte to its last.
      if (fdepth++ == 0) fstart = t.range.start;
      continue;
    }
    if (k == TokenKind::FStringEnd || k == TokenKind::TStringEnd) {
      if (--fdepth == 0) add('S', fstart, t.range.end);
      continue;
    }
    // Middles, braces and names inside an f-string are covered by that single S token, so they are
    // skipped here.
    if (fdepth > 0 || t.range.empty()) continue;
    if (k == TokenKind::Name || is_keyword(k)) {
      add('N', t.range.start, t.range.end);
    } else if (k == TokenKind::Int || k == TokenKind::Float || k == TokenKind::Complex) {
      add('U', t.range.start, t.range.end);
    } else if (k == TokenKind::String) {
      add('S', t.range.start, t.range.end);
    } else if (k == TokenKind::Comment) {
      add('C', t.range.start, t.range.end);
    } else if (k == TokenKind::NonLogicalNewline) {
      add('L', t.range.start, t.range.end);
    } else if (k == TokenKind::Newline) {
      add('W', t.range.start, t.range.end);
    } else if (k == TokenKind::Indent || k == TokenKind::Dedent || k == TokenKind::EndOfFile) {
      continue;
    } else {
      add('O', t.range.start, t.range.end);
    }
  }
  return out;
}

// The corpus path comes from NUVRA_PY_ORACLE when it is set, else the bundled file. Each line is
// "escaped source<TAB>nodes<TAB>tokens". Failures are counted over the whole file, but only the
// first 15 are written to the report. A count above 1000 is required so an empty or truncated
// corpus cannot pass.
TEST(PythonOracle, StdlibExpressionsMatchCPython) {
  const char* override_path = std::getenv("NUVRA_PY_ORACLE");
  std::string path = override_path != nullptr ? override_path
                                              : std::string(NUVRA_TEST_DATA) + "/python_parser/expressions.txt";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing corpus " << path << "; run tools/gen_python_oracle.py";
  std::string line;
  size_t count = 0, failures = 0;
  std::ostringstream report;
  while (std::getline(in, line)) {
    size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    // A line without two tabs stops the test at once, since the split below would be meaningless.
    ASSERT_NE(t2, std::string::npos);
    std::string source = unescape(std::string_view(line).substr(0, t1));
    std::string want_nodes = line.substr(t1 + 1, t2 - t1 - 1);
    std::string want_tokens = line.substr(t2 + 1);
    ++count;
    auto parsed = parse_python_expression(source);
    std::string problem;
    if (!parsed) {
      problem = "error: " + render_error(parsed.error());
    } else {
      std::string nodes = our_nodes(*parsed);
      std::string tokens = our_tokens(parsed->tokens);
      // Tokens are compared only when the nodes agree, so each failing line reports one
      // difference.
      if (nodes != want_nodes) problem = "nodes\n    ours: " + nodes + "\n    want: " + want_nodes;
      else if (tokens != want_tokens) problem = "tokens\n    ours: " + tokens + "\n    want: " + want_tokens;
    }
    if (!problem.empty()) {
      if (++failures <= 15) report << "--- " << line.substr(0, t1) << "\n  " << problem << "\n";
    }
  }
  EXPECT_GT(count, 1000u);
  EXPECT_EQ(failures, 0u) << failures << " of " << count << " differ\n" << report.str();
}

}  // namespace
}  // namespace nuvra::python_parser
