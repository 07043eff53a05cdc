// Tokenizer goldens: one "Kind start..end" per token, comment ranges, logical versus
// non-logical line breaks, Indent/Dedent, f-/t-string parts and Unknown tokens.
#include <gtest/gtest.h>

#include <string>

#include "python_parser/python_parser.h"

namespace nuvra::python_parser {
namespace {

// tokenize returns its tokens even when it also reports an error; the error line is appended after
// them, as the Unknown-token goldens show.
std::string token_lines(std::string_view source) {
  TokenList list = tokenize(source);
  std::string out;
  for (const Token& t : list.tokens) {
    out += std::string(token_kind_name(t.kind)) + " " + std::to_string(t.range.start) + ".." +
           std::to_string(t.range.end) + "\n";
  }
  if (list.error) out += "error: " + render_error(*list.error) + "\n";
  return out;
}

TEST(PythonTokenizer, Goldens) {
  struct Case {
    std::string_view source;
    std::string_view tokens;
  };
  // Patterns in the goldens: input without a final newline ends in an empty Newline. A Dedent is
  // zero-width at the start of the next line. "1if" splits into Int and If. A backslash
  // continuation leaves no token. A bad character or unmatched unindent becomes an Unknown token
  // plus an error while tokenizing continues. A comment followed by "\r\n" gets a two-byte
  // NonLogicalNewline.
  const Case cases[] = {
      {"a.b(1)  # c\n",
       "Name 0..1\nDot 1..2\nName 2..3\nLParen 3..4\nInt 4..5\nRParen 5..6\nComment 8..11\nNewline 11..12\n"
       "EndOfFile 12..12\n"},
      // Inside brackets a line break is non-logical; a blank or comment-only line too.
      {"(a,\n b)\n\n# x\r\nc",
       "LParen 0..1\nName 1..2\nComma 2..3\nNonLogicalNewline 3..4\nName 5..6\nRParen 6..7\nNewline 7..8\n"
       "NonLogicalNewline 8..9\nComment 9..12\nNonLogicalNewline 12..14\nName 14..15\nNewline 15..15\n"
       "EndOfFile 15..15\n"},
      {"if x:\n    y\nz\n",
       "If 0..2\nName 3..4\nColon 4..5\nNewline 5..6\nIndent 6..10\nName 10..11\nNewline 11..12\nDedent 12..12\n"
       "Name 12..13\nNewline 13..14\nEndOfFile 14..14\n"},
      {"a := b ** c //= d -> ... != e",
       "Name 0..1\nColonEqual 2..4\nName 5..6\nDoubleStar 7..9\nName 10..11\nDoubleSlashEqual 12..15\nName 16..17\n"
       "RArrow 18..20\nEllipsis 21..24\nNotEqual 25..27\nName 28..29\nNewline 29..29\nEndOfFile 29..29\n"},
      {"rb'x' f\"a{b!r:>{c}}d\"",
       "String 0..5\nFStringStart 6..8\nFStringMiddle 8..9\nLBrace 9..10\nName 10..11\nExclamation 11..12\n"
       "Name 12..13\nColon 13..14\nFStringMiddle 14..15\nLBrace 15..16\nName 16..17\nRBrace 17..18\nRBrace 18..19\n"
       "FStringMiddle 19..20\nFStringEnd 20..21\nNewline 21..21\nEndOfFile 21..21\n"},
      {"t'{{x}}'", "TStringStart 0..2\nTStringMiddle 2..7\nTStringEnd 7..8\nNewline 8..8\nEndOfFile 8..8\n"},
      {"1if x else 2", "Int 0..1\nIf 1..3\nName 4..5\nElse 6..10\nInt 11..12\nNewline 12..12\nEndOfFile 12..12\n"},
      {"a\\\n+ b", "Name 0..1\nPlus 3..4\nName 5..6\nNewline 6..6\nEndOfFile 6..6\n"},
      {"a ? b",
       "Name 0..1\nUnknown 2..3\nName 4..5\nNewline 5..5\nEndOfFile 5..5\n"
       "error: invalid character at byte range 2..3\n"},
      {"if x:\n    y\n  z\n",
       "If 0..2\nName 3..4\nColon 4..5\nNewline 5..6\nIndent 6..10\nName 10..11\nNewline 11..12\nUnknown 12..14\n"
       "Dedent 14..14\nName 14..15\nNewline 15..16\nEndOfFile 16..16\n"
       "error: unindent does not match any outer indentation level at byte range 12..14\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(token_lines(c.source), c.tokens) << "source: " << c.source;
  }
}

// Whatever the input, tokens are sorted and disjoint (index_at relies on it).
TEST(PythonTokenizer, TokensStaySortedOnErrors) {
  // Each source here has an error. Every token must start at or after the previous one's end, and
  // the last must end at the text's end, so the tokens still reach the end of input after the
  // error.
  for (std::string_view source : {"f'{x", "f'{a:{b", "if x:\n\ty\n        z\n", "if x:\n    y\n  z\n",
                                  "f'a\nb'", "'abc\n\"", "rb'\\xff' $ \\ x", "f'{f'{f'{"}) {
    TokenList list = tokenize(source);
    EXPECT_TRUE(list.error.has_value()) << source;
    uint32_t last_end = 0;
    for (const Token& t : list.tokens) {
      EXPECT_LE(last_end, t.range.start) << source << " at " << token_kind_name(t.kind);
      EXPECT_LE(t.range.start, t.range.end);
      last_end = t.range.end;
    }
    EXPECT_EQ(last_end, source.size()) << source;
  }
}

TEST(PythonTokenizer, CommentRangesAndLookup) {
  std::string_view text = "x = [  # one\n  1,  # two\r\n]\n# three";
  TokenList list = tokenize(text);
  ASSERT_EQ(list.comments.size(), 3u);
  EXPECT_EQ(list.comments[0], (ByteRange{7, 12}));
  // Offset 15 is the "1" on the second line, so its Int token is found. An offset past the end
  // yields the last token, EndOfFile.
  EXPECT_EQ(list.comments[1], (ByteRange{19, 24}));  // stops before "\r\n"
  EXPECT_EQ(list.comments[2], (ByteRange{28, 35}));
  // index_at finds the token that covers or follows an offset.
  const Token& t = list.tokens[list.index_at(15)];
  EXPECT_EQ(t.kind, TokenKind::Int);
  EXPECT_EQ(list.tokens[list.index_at(1000)].kind, TokenKind::EndOfFile);
}

// Comments inside f-string fields (PEP 701) are comments too; a "#" in literal text is not.
TEST(PythonTokenizer, HashInsideStrings) {
  // The "#" at offset 2 and 11 is f-string literal text, and '# no' is a plain string; only "# c"
  // at 6..9, inside the replacement field, is a comment.
  TokenList list = tokenize("f'#{a # c\n}#' '# no'");
  ASSERT_EQ(list.comments.size(), 1u);
  EXPECT_EQ(list.comments[0], (ByteRange{6, 9}));
  EXPECT_FALSE(list.error.has_value());
}

}  // namespace
}  // namespace nuvra::python_parser
