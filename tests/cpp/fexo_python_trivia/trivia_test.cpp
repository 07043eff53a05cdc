// Trivia scanner tables: forward and backward tokens (one "Kind start..end" per token),
// line counts, indentation, pragma and suppression comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fexo_python_trivia/pragmas.h"
#include "fexo_python_trivia/tokenizer.h"
#include "fexo_python_trivia/whitespace.h"
#include "util/internal_error.h"

namespace nuvra::fexo_python {
namespace {

// Formats one token as "Kind start..end", the line format every expected table below uses; a Name
// over bytes 0..1 renders as "Name 0..1".
std::string render(SimpleToken t) {
  return std::string(trivia_token_kind_name(t.kind)) + " " + std::to_string(t.range.start) + ".." +
         std::to_string(t.range.end);
}

// Scans the whole source from offset 0 to its size and adds one rendered line per token, trailing
// newline included. An empty source therefore gives an empty string.
std::string forward_tokens(std::string_view source) {
  TriviaTokenizer tokens(source, ByteRange{0, static_cast<uint32_t>(source.size())});
  std::string out;
  // The loop ends at the first token that converts to false, which is how the scanner reports that
  // nothing is left.
  for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) out += render(t) + "\n";
  return out;
}

// The caller supplies the comment ranges; the scan does not find them itself. "a  # c\nb" with {3,
// 6} comes back with Comment 3..6.
std::string backward_tokens(std::string_view source, std::vector<ByteRange> comments = {}) {
  // up_to takes the offset to scan back from. Passing the source size walks the whole text, last
  // token first.
  auto tokens = BackwardTriviaTokenizer::up_to(static_cast<uint32_t>(source.size()), source, comments);
  std::string out;
  for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) out += render(t) + "\n";
  return out;
}

TEST(TriviaTokenizer, Forward) {
  struct Case {
    std::string_view source, tokens;
  };
  // Offsets are bytes, not characters. In the "lambda match" case each two-byte letter widens its
  // Name, so the last five-byte word spans 18..23. A "\r\n" pair is one Newline two bytes wide.
  const Case cases[] = {
      {"x  # c\n", "Name 0..1\nWhitespace 1..3\nComment 3..6\nNewline 6..7\n"},
      {")**=", "RParen 0..1\nDoubleStarEqual 1..4\n"},
      // A string prefix before a quote: Other, then the rest of the source as one Bogus.
      {"rb'a' + b", "Other 0..2\nBogus 2..9\n"},
      {"12 + x", "Other 0..1\nBogus 1..6\n"},
      // Only names are tested for string prefixes.
      {"if\"a\"", "If 0..2\nOther 2..3\nBogus 3..5\n"},
      {"a\r\n\\\n", "Name 0..1\nNewline 1..3\nContinuation 3..4\nNewline 4..5\n"},
      {"-> -= - :=: ... .. //= // <<= <= < >> >= !=",
       "RArrow 0..2\nWhitespace 2..3\nMinusEqual 3..5\nWhitespace 5..6\nMinus 6..7\nWhitespace 7..8\n"
       "ColonEqual 8..10\nColon 10..11\nWhitespace 11..12\nEllipsis 12..15\nWhitespace 15..16\nDot 16..17\n"
       "Dot 17..18\nWhitespace 18..19\nDoubleSlashEqual 19..22\nWhitespace 22..23\nDoubleSlash 23..25\n"
       "Whitespace 25..26\nLeftShiftEqual 26..29\nWhitespace 29..30\nLessEqual 30..32\nWhitespace 32..33\n"
       "Less 33..34\nWhitespace 34..35\nRightShift 35..37\nWhitespace 37..38\nGreaterEqual 38..40\n"
       "Whitespace 40..41\nNotEqual 41..43\n"},
      {"! x", "Other 0..1\nBogus 1..3\n"},
      {"lambda match True \xC3\xA9t\xC3\xA9", "Lambda 0..6\nWhitespace 6..7\nMatch 7..12\nWhitespace 12..13\nName 13..17\n"
                                          "Whitespace 17..18\nName 18..23\n"},
      {"Rb\"x\" Fr'' bR", "Other 0..2\nBogus 2..13\n"},
      {"", ""},
  };
  // Streaming the source into the failure message shows which case broke.
  for (const Case& c : cases) EXPECT_EQ(forward_tokens(c.source), c.tokens) << c.source;
}

TEST(TriviaTokenizer, ForwardStaysInsideItsRangeUntilBogus) {
  std::string_view source = "(a, b) 1 c";
  // The range 1..5 covers "a, b" inside the parentheses. The scan stops at 5 and never reports the
  // ")" that starts there.
  TriviaTokenizer tokens(source, ByteRange{1, 5});
  std::string out;
  for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) out += render(t) + "\n";
  EXPECT_EQ(out, "Name 1..2\nComma 2..3\nWhitespace 3..4\nName 4..5\n");
  // A Bogus token runs to the end of the whole source, not just the range.
  TriviaTokenizer bogus(source, ByteRange{7, 8});
  // The range 7..8 holds only the digit. After its Other token the scan is already at the range
  // end and yields nothing more.
  EXPECT_EQ(render(bogus.next_token()), "Other 7..8");
  EXPECT_FALSE(bogus.next_token());
  TriviaTokenizer bogus2(source, ByteRange{7, 10});
  bogus2.next_token();
  // Here the range end and the source end are both 10, so the Bogus after the digit covers 8..10.
  EXPECT_EQ(render(bogus2.next_token()), "Bogus 8..10");
  EXPECT_FALSE(bogus2.next_token());
}

TEST(TriviaTokenizer, Backward) {
  struct Case {
    std::string_view source;
    std::vector<ByteRange> comments;
    std::string_view tokens;
  };
  // Expected lists run from the end of the source toward 0. In "1abc" the backward scan meets a
  // run that begins with a digit, so the last byte becomes Other 3..4 and everything before it one
  // Bogus 0..3. "a != ?" ends the same way at the "?".
  const Case cases[] = {
      {"a ==== b", {}, "Name 7..8\nWhitespace 6..7\nEqEqual 4..6\nEqEqual 2..4\nWhitespace 1..2\nName 0..1\n"},
      {"x.y", {}, "Name 2..3\nDot 1..2\nName 0..1\n"},
      // The identifier run does not begin with an identifier start.
      {"1abc", {}, "Other 3..4\nBogus 0..3\n"},
      // "==" then "=" forwards, so backwards "=" comes first.
      {"===", {}, "Equals 2..3\nEqEqual 0..2\n"},
      {"a  # c\nb", {{3, 6}}, "Name 7..8\nNewline 6..7\nComment 3..6\nWhitespace 1..3\nName 0..1\n"},
      {"a\r\n\\\r\n", {}, "Newline 4..6\nContinuation 3..4\nNewline 1..3\nName 0..1\n"},
      {"f(**k)->x: y -= 1", {}, "Other 16..17\nBogus 0..16\n"},
      {"f(**k)->x: y -= z",
       {},
       "Name 16..17\nWhitespace 15..16\nMinusEqual 13..15\nWhitespace 12..13\nName 11..12\nWhitespace 10..11\n"
       "Colon 9..10\nName 8..9\nRArrow 6..8\nRParen 5..6\nName 4..5\nDoubleStar 2..4\nLParen 1..2\nName 0..1\n"},
      {"from .. import", {}, "Import 8..14\nWhitespace 7..8\nDot 6..7\nDot 5..6\nWhitespace 4..5\nFrom 0..4\n"},
      {"\xC3\xA9t\xC3\xA9 if", {}, "If 6..8\nWhitespace 5..6\nName 0..5\n"},
      {"a != ?", {}, "Other 5..6\nBogus 0..5\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(backward_tokens(c.source, c.comments), c.tokens) << c.source;
}

// Backwards and forwards agree on every operator run (the run cache included).
TEST(TriviaTokenizer, BackwardMatchesForwardOnOperatorRuns) {
  // 301 is not a multiple of three, so where the leftover Dot lands depends on how the run is
  // split, and the backward scan must split it as the forward one does. "a ==-= b" checks that the
  // run splits as EqEqual then MinusEqual in both directions.
  const std::string sources[] = {
      "a " + std::string(301, '.') + " b", "a **= -b", "x //= y >>= z", "a ->= b", "p @= q <<= r", "a ==-= b",
      "x = y == z != w <= v >= u < t > s",
  };
  for (const std::string& s : sources) {
    std::vector<std::string> fwd;
    TriviaTokenizer f(s, ByteRange{0, static_cast<uint32_t>(s.size())});
    for (SimpleToken t = f.next_token(); t; t = f.next_token()) fwd.push_back(render(t));
    std::vector<std::string> bwd;
    auto b = BackwardTriviaTokenizer::up_to(static_cast<uint32_t>(s.size()), s, {});
    // Inserting at the front reverses the backward order. Both vectors then list tokens in source
    // order and compare directly.
    for (SimpleToken t = b.next_token(); t; t = b.next_token()) bwd.insert(bwd.begin(), render(t));
    EXPECT_EQ(bwd, fwd) << s;
  }
}

TEST(TriviaTokenizer, BackwardUpToKeepsOnlyEarlierComments) {
  std::string_view source = "a # one\nb # two";
  std::vector<ByteRange> comments{{2, 7}, {10, 15}};
  // Scanning back from 9 puts the second comment range, 10..15, past the start point. Only the
  // earlier range is used, and the first token is the Name just before 9.
  auto tokens = BackwardTriviaTokenizer::up_to(9, source, comments);
  EXPECT_EQ(render(tokens.next_token()), "Name 8..9");
  EXPECT_EQ(render(tokens.next_token()), "Newline 7..8");
  EXPECT_EQ(render(tokens.next_token()), "Comment 2..7");
}

TEST(TriviaTokenizer, Queries) {
  EXPECT_EQ(match_python_keyword("yield"), TriviaTokenKind::Yield);
  EXPECT_EQ(match_python_keyword("type"), TriviaTokenKind::Type);
  // "None" gets no keyword kind of its own. "nonlocals" shows that a word with a keyword as its
  // prefix is still a Name.
  EXPECT_EQ(match_python_keyword("None"), TriviaTokenKind::Name);
  EXPECT_EQ(match_python_keyword("nonlocals"), TriviaTokenKind::Name);
  // From offset 1 the search passes whitespace, the comment, the newline, a space, the
  // continuation with its newline and more spaces. It stops at the comma at byte 12.
  EXPECT_EQ(render(first_non_trivia_token(1, "a  # c\n \\\n  , b")), "Comma 12..13");
  // When only trivia follows the offset, the result converts to false.
  EXPECT_FALSE(first_non_trivia_token(1, "a  # c\n"));
  // The two closing parentheses and the spaces around them are skipped; the first other token is
  // the comma at 5.
  EXPECT_EQ(render(first_token_skipping_closing_parens(ByteRange{1, 8}, "a) ) , b")), "Comma 5..6");
  // The range 1..4 holds nothing but closing parentheses and a space, so the call throws
  // InternalError instead of returning.
  EXPECT_THROW(first_token_skipping_closing_parens(ByteRange{1, 4}, "a) )"), InternalError);
  // A range starting at byte 1 falls inside a two-byte UTF-8 character and is rejected at
  // construction.
  EXPECT_THROW(TriviaTokenizer("\xC3\xA9", ByteRange{1, 2}), InternalError);
  // A range whose start lies after its end is rejected the same way.
  EXPECT_THROW(TriviaTokenizer("ab", ByteRange{2, 1}), InternalError);
}

TEST(TriviaWhitespace, LineCounts) {
  struct Case {
    std::string_view source;
    uint32_t offset, after, before, after_eol;
  };
  // "\r\n" counts as one line, so "  \r\n\n  x" has 2 lines after offset 0. In "x  # c\n\n\n" the
  // comment stops lines_after at 0, while the end-of-line count skips the comment and sees all 3
  // newlines. In "a\r\r\nb" a lone "\r" also ends a line, which gives 2.
  const Case cases[] = {
      {"  \r\n\n  x", 0, 2, 0, 2},
      {"a\r\n\r\n  ", 7, 0, 2, 0},
      {"x  # c\n\n\n", 1, 0, 0, 3},
      {"x; y", 1, 0, 0, 0},
      // A continuation stops the plain counts but not the end-of-line count.
      {"x \\\n\n y", 1, 0, 0, 2},
      {"a\r\r\nb", 1, 2, 0, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines_after(c.offset, c.source), c.after) << c.source;
    EXPECT_EQ(lines_before(c.offset, c.source), c.before) << c.source;
    EXPECT_EQ(lines_after_end_of_line_trivia(c.offset, c.source), c.after_eol) << c.source;
  }
}

TEST(TriviaWhitespace, IndentationAndTrims) {
  // The indentation is the run of spaces and tabs between the start of the line and the offset;
  // here that is "\t " after the newline.
  EXPECT_EQ(indentation_at_offset(3, "\n\t y"), "\t ");
  // Non-whitespace earlier on the same line means there is no indentation, hence nullopt.
  EXPECT_EQ(indentation_at_offset(3, "x y"), std::nullopt);
  EXPECT_EQ(indentation_at_offset(0, "y"), "");
  // A three-byte byte order mark at the start of the source is passed over, so only the two spaces
  // after it are returned.
  EXPECT_EQ(indentation_at_offset(5, "\xEF\xBB\xBF  y"), "  ");
  // A lone "\r" starts a new line. Offset 3 in "a\r y" therefore has indentation " ", while offset
  // 1 still sits right after "a".
  EXPECT_EQ(indentation_at_offset(1, "a\r y"), std::nullopt);
  EXPECT_EQ(indentation_at_offset(3, "a\r y"), " ");
  // Space, tab and form feed are trimmed at both ends; the inner space stays.
  EXPECT_EQ(trim_python_whitespace(" \t\fa b\f \t"), "a b");
  // The leading two-byte non-ASCII character is not trimmed. Trimming stops there, so the space
  // after it stays too.
  EXPECT_EQ(trim_python_whitespace_start("\xC2\xA0 a "), "\xC2\xA0 a ");
  // A trailing newline is not trimmed, so the space before it stays as well.
  EXPECT_EQ(trim_python_whitespace_end(" a \n"), " a \n");
}

TEST(TriviaPragmas, PragmaComments) {
  struct Case {
    std::string_view comment;
    bool pragma;
  };
  const Case cases[] = {
      {"#NOQA", true},           {"#   nosec", true},     {"# type: int", true},    {"#fexo: off", true},
      {"# pyright:", true},      {"# pyright :", false},  {"# nose", false},        {"# noq", false},
      {"#\xE2\x80\x83noqa", true}, {"noqa", false},       {"# mypy: x", false},     {"# isort:skip", true},
      {"# Nosec", false},        {"# x # noqa", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_pragma_comment(c.comment), c.pragma) << c.comment;
}

TEST(TriviaPragmas, SuppressionComments) {
  using S = SuppressionKind;
  struct Case {
    std::string_view comment;
    S kind;
  };
  // "fmt:" and "yapf:" comments map to On, Off or Skip. Spaces and tabs around the parts are
  // optional and trailing whitespace is allowed, but any extra word makes the comment
  // NotSuppression. A "fmt: skip" may be any of several '#' parts and wins over an earlier "fmt:
  // off"; "FMT: OFF" in capitals does not match.
  const Case cases[] = {
      {"# fmt: off", S::Off},
      {"#fmt:off", S::Off},
      {"# fmt: off because", S::NotSuppression},
      {"# fmt: on", S::On},
      {"# fmt: skip # noqa", S::Skip},
      {"# noqa # fmt: skip", S::Skip},
      {"# noqa #fmt:skip  ", S::Skip},
      {"# FMT: OFF", S::NotSuppression},
      {"# yapf: enable ", S::On},
      {"# yapf: disable", S::Off},
      {"# yapf: disable # x", S::NotSuppression},
      {"# fmt: skip please", S::NotSuppression},
      {"# fmt: off # fmt: skip", S::Skip},
      {"\t#\tfmt:\tskip", S::Skip},
      {"#", S::NotSuppression},
  };
  for (const Case& c : cases) EXPECT_EQ(suppression_comment_kind(c.comment), c.kind) << c.comment;
}

}  // namespace
}  // namespace nuvra::fexo_python
