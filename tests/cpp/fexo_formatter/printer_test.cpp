// Golden printer outputs: each row is a small document, the print options and the exact
// text (or error message) printed. Covers groups, indents, align, conditional content,
// fills, line suffixes, best fitting, BestFitParenthesize and document errors.
#include <gtest/gtest.h>

#include "doc_helpers.h"

namespace nuvra::fexo_formatter {
namespace {

using namespace testing;

// One golden row: the label streamed into a failure message, the element list to print, the print
// options, and the exact text print must return; for malformed documents that text is the "ERROR:
// Invalid document: ..." message.
struct Case {
  const char* name;
  Els doc;
  PrintOptions options;
  std::string expected;
};

// Uses EXPECT_EQ rather than ASSERT_EQ, so a wrong row is reported under its name and the
// remaining rows still run.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(print(c.doc, c.options), c.expected) << c.name;
  }
}

// Shorthand for a bare end tag, used where a document must be built unbalanced or tag by tag
// instead of through the balanced helpers.
FormatElement end(TagKind kind) { return FormatElement::end(kind); }

// Width arithmetic for the first rows: "aaaa bbbbb" is 4 + 1 + 5 = 10 columns and fits width 10,
// while "bbbbbb" makes 11 and the soft break turns into a line feed. In the trailing-text row,
// "aaa bbb" plus "cccccc" on the same line is 13 > 10, so the group breaks even though its own
// content is only 7 wide.
TEST(Printer, GroupsAndLines) {
  run_cases({
      {"flat content of exactly the width fits", group(t("aaaa"), soft(), t("bbbbb")), width(10), "aaaa bbbbb"},
      {"one column more breaks", group(t("aaaa"), soft(), t("bbbbbb")), width(10), "aaaa\nbbbbbb"},
      {"BreakOrNothing prints nothing when flat", group(t("f("), soft0(), t("x"), soft0(), t(")")), width(80), "f(x)"},
      {"text after the group on the same line counts", seq(group(t("aaa"), soft(), t("bbb")), t("cccccc")), width(10),
       "aaa\nbbbcccccc"},
      {"a hard break after the group ends the measure as fitting",
       seq(group(t("aaa"), soft(), t("bbb")), hard(), t("cccccccccccccc")), width(10), "aaa bbb\ncccccccccccccc"},
      {"hard break inside forces the group and its parents to expand",
       group(t("a"), soft(), group(t("b"), hard(), t("c")), soft(), t("d")), width(80), "a\nb\nc\nd"},
      {"two AlwaysBreak lines make one line ending", seq(t("a"), hard(), hard(), t("b")), width(80), "a\nb"},
      {"AlwaysBreak then BlankLine leaves one empty line", seq(t("a"), hard(), blank(), t("b")), width(80), "a\n\nb"},
      {"two BlankLines leave two empty lines", seq(t("a"), blank(), blank(), t("b")), width(80), "a\n\n\nb"},
      {"AlwaysBreak at the start writes nothing", seq(hard(), t("a")), width(80), "a"},
      {"BlankLine alone prints one line ending", seq(blank()), width(80), "\n"},
      {"CRLF line endings for hard breaks", seq(t("a"), hard(), t("b")),
       width(80, 2, IndentStyle::Spaces, LineEnding::CrLf), "a\r\nb"},
      {"CR line endings", seq(t("a"), hard(), t("b")), width(80, 2, IndentStyle::Spaces, LineEnding::Cr), "a\rb"},
      {"multi-line text prints its line feeds as CRLF", seq(owned("x\ny"), t("!")),
       width(80, 2, IndentStyle::Spaces, LineEnding::CrLf), "x\r\ny!"},
      {"single-line text with a carriage return is copied as is", seq(owned("a\rb")),
       width(80, 2, IndentStyle::Spaces, LineEnding::CrLf), "a\rb"},
      {"multi-line text is not re-indented", indent(hard(), t("a"), owned("b\nc"), hard(), t("d")), width(80),
       "  ab\nc\n  d"},
      {"shared list used in two groups",
       [] {
         // The same shared element sits in both groups, so its soft break follows whichever group
         // prints it: "ab cd" is 5 and fits in 8, while "xyz ab cd" is 9 and breaks.
         FormatElement list = shared(seq(t("ab"), soft(), t("cd")));
         return seq(group(list), hard(), group(t("xyz "), list));
       }(),
       width(8), "ab cd\nxyz ab\ncd"},
      {"Labelled content prints transparently",
       wrap(FormatElement::start_labelled(LabelId{4}), TagKind::Labelled, t("a")), width(80), "a"},
      {"Space is printed after pending indentation", indent(hard(), sp(), t("a")), width(80), "   a"},
  });
}

// With indent width 4 and spaces, Align(1,3) is 4 + 3 = 7 spaces and an Indent inside it is 8 + 3
// = 11. Nested aligns of 2 and 1 give 5 spaces: the outer one counts as a 4-column level, plus 1.
TEST(Printer, IndentationAlignAndDedent) {
  // In the tabbed rows, the tab counts as 4 columns for measuring, so "\t   abc d" is 7 + 5 = 12
  // columns: it breaks at width 11 and fits at 12. The IndentIfGroupBreaks rows turn on "abc def"
  // being 7 columns: group 1 expands at width 5 and stays flat at 80.
  run_cases({
      {"nested indents", seq(t("a"), indent(hard(), t("b"), indent(hard(), t("c"))), hard(), t("d")), width(80),
       "a\n  b\n    c\nd"},
      {"soft breaks of an expanded group indent",
       group(t("f("), indent(soft0(), t("a,"), soft(), t("b")), soft0(), t(")")), width(5), "f(\n  a,\n  b\n)"},
      {"Align(1,3) with tabs prints one tab and three spaces; Indent inside is Level(3)",
       seq(t("a"), indent(align(3, hard(), t("x"), indent(hard(), t("y"))))), width(80, 4, IndentStyle::Tabs),
       "a\n\t   x\n\t\t\ty"},
      {"Align(1,3) with spaces; Indent inside is Align(2,3)",
       seq(t("a"), indent(align(3, hard(), t("x"), indent(hard(), t("y"))))), width(80, 4),
       "a\n       x\n           y"},
      {"Align inside Align starts a new level", seq(t("a"), align(2, align(1, hard(), t("x")))), width(80, 4),
       "a\n     x"},
      {"tabbed Align(1,3) counts 7 columns (12 > 11 breaks)",
       seq(t("a"), indent(align(3, hard(), group(t("abc"), soft(), t("d"))))), width(11, 4, IndentStyle::Tabs),
       "a\n\t   abc\n\t   d"},
      {"tabbed Align(1,3) counts 7 columns (12 fits)",
       seq(t("a"), indent(align(3, hard(), group(t("abc"), soft(), t("d"))))), width(12, 4, IndentStyle::Tabs),
       "a\n\t   abc d"},
      {"Dedent one level",
       seq(t("x"), indent(hard(), t("a"), dedent(DedentMode::OneLevel, hard(), t("b")), hard(), t("c"))), width(80),
       "x\n  a\nb\n  c"},
      {"Dedent of an alignment drops the alignment",
       seq(t("x"), indent(align(3, dedent(DedentMode::OneLevel, hard(), t("b"))))), width(80), "x\n  b"},
      {"Dedent to root", seq(t("x"), indent(indent(hard(), t("a"), dedent(DedentMode::ToRoot, hard(), t("b"))))),
       width(80), "x\n    a\nb"},
      {"IndentIfGroupBreaks indents after an expanded group",
       seq(group_id(1, t("abc"), soft(), t("def")), indent_if_breaks(1, hard(), t("g"))), width(5), "abc\ndef\n  g"},
      {"IndentIfGroupBreaks keeps the indentation after a flat group",
       seq(group_id(1, t("abc"), soft(), t("def")), indent_if_breaks(1, hard(), t("g"))), width(80), "abc def\ng"},
  });
}

// The first row checks that skipping Expanded content inside a flat group also skips the tags
// nested in it, so the inner Flat "!" is dropped even though its own condition would hold. In the
// FitsExpanded rows, a hard break fails the flat measure only when the condition is false; when it
// holds, "c d" stays on one line and only the content's own break splits "e".
TEST(Printer, ConditionalContentAndGroups) {
  run_cases({
      {"Expanded content inside a flat group is skipped, nested tags included",
       group(t("a"), if_mode(LayoutMode::Expanded, 0, t(","), if_mode(LayoutMode::Flat, 0, t("!"))), t("b")), width(80),
       "ab"},
      {"Expanded content inside an expanded group prints",
       group(t("a"), if_mode(LayoutMode::Expanded, 0, t(",")), hard(), t("b")), width(80), "a,\nb"},
      {"content conditional on an earlier group id",
       seq(group_id(1, t("a"), soft(), t("b")), if_mode(LayoutMode::Flat, 1, t("[flat]")),
           if_mode(LayoutMode::Expanded, 1, t("[expanded]"))),
       width(80), "a b[flat]"},
      {"ConditionalGroup whose condition holds is measured",
       seq(group_id(1, t("a"), hard(), t("b")), cond_group(LayoutMode::Expanded, 1, t("c"), soft(), t("d"))), width(80),
       "a\nbc d"},
      {"ConditionalGroup whose condition fails keeps the enclosing mode",
       seq(group_id(1, t("a"), hard(), t("b")), cond_group(LayoutMode::Flat, 1, t("c"), soft(), t("d"))), width(80),
       "a\nbc\nd"},
      {"FitsExpanded with a failing condition and a propagated break fails the flat measure",
       seq(group_id(1, t("a"), soft(), t("b")),
           group(t("c"), soft(),
                 wrap(FormatElement::start_fits_expanded(Condition{GroupId{1}, LayoutMode::Expanded}),
                      TagKind::FitsExpanded, t("d"), hard(), t("e")))),
       width(80), "a bc\nd\ne"},
      {"FitsExpanded whose condition holds is measured expanded and lets the group stay flat",
       seq(group_id(1, t("a"), soft(), t("b")),
           group(t("c"), soft(),
                 wrap(FormatElement::start_fits_expanded(Condition{GroupId{1}, LayoutMode::Flat}),
                      TagKind::FitsExpanded, t("d"), hard(), t("e")))),
       width(80), "a bc d\ne"},
  });
}

// Reserved widths are added to the columns already on the line. "aaaaaaa" is 7 and 7 + 5 = 12 >
// 10, so the group breaks; in the same-line row, "aaaa" plus "bb c" is 8 and 8 + 5 = 13 > 10. With
// reserve 0 the 9-column "aaaaaaa b" fits.
TEST(Printer, LineSuffixes) {
  // In the expanded-measure rows, "eeeeeeee" is 8 and 8 + 3 = 11 > 10, so the FitsExpanded content
  // no longer fits and the outer group breaks. Without a suffix, the 12-column line in the later
  // row may overflow and "c d" stays flat.
  run_cases({
      {"suffix printed at the end of its line", seq(t("a"), suffix(0, t(" # c")), t(";"), hard(), t("b")), width(80),
       "a; # c\nb"},
      {"suffix at the very end of the document", seq(t("a"), suffix(0, t(" # c"))), width(80), "a # c"},
      {"suffixes print in the order they were written",
       seq(t("a"), suffix(0, t(" #1")), t("b"), suffix(0, t(" #2")), hard(), t("c")), width(80), "ab #1 #2\nc"},
      {"suffix content keeps the indentation where it was written",
       seq(t("a"), indent(suffix(0, hard(), t("#c")), t("x")), hard(), t("b")), width(80), "ax\n  #c\nb"},
      {"reserved width 5 at column 7 of 10 does not fit", group(t("aaaaaaa"), suffix(5, t(" #c")), soft(), t("b")),
       width(10), "aaaaaaa #c\nb"},
      {"reserved width 0 never fails the measure", group(t("aaaaaaa"), suffix(0, t(" #c")), soft(), t("b")), width(10),
       "aaaaaaa b #c"},
      {"reserved width counts on the line where the suffix was written",
       seq(t("aaaa"), suffix(5, t(" #xx")), group(t("bb"), soft(), t("c"))), width(10), "aaaabb #xx\nc"},
      // Where overflow is allowed (content measured expanded), a line with a suffix must
      // still fit as a whole, wherever on the line the suffix was written.
      {"reserved width at the end of a line measured expanded",
       group(t("c"), soft(), fits_expanded(t("d"), hard(), t("eeeeeeee"), suffix(3, t(" #x")))), width(10),
       "c\nd\neeeeeeee #x"},
      {"reserved width early on a line measured expanded",
       group(t("c"), soft(), fits_expanded(t("d"), hard(), t("ee"), suffix(3, t(" #x")), t("eeeeee"))), width(10),
       "c\nd\neeeeeeee #x"},
      {"a suffix after one that breaks the line reserves no width on it",
       seq(t("aaaa"), suffix(0, hard(), t("#own")), suffix(5, t(" #xx")), group(t("bb"), soft(), t("c"))), width(10),
       "aaaabb c\n#own #xx"},
      {"text alone may overflow a line measured expanded",
       group(t("c"), soft(), fits_expanded(t("d"), hard(), t("eeeeeeeeeeee"))), width(10), "c d\neeeeeeeeeeee"},
      {"LineSuffixFlush prints pending suffixes and breaks",
       seq(t("a"), suffix(0, t(" #c")), FormatElement::line_suffix_flush(), t("b")), width(80), "a #c\nb"},
      {"LineSuffixFlush without suffixes does nothing", seq(t("a"), FormatElement::line_suffix_flush(), t("b")),
       width(80), "ab"},
      {"LineSuffixFlush inside a group makes the measure fail when suffixes are pending",
       seq(t("a"), suffix(0, t(" #c")), group(t("b"), soft(), t("c"), FormatElement::line_suffix_flush())), width(80),
       "ab #c\nc"},
      {"a measured line break has written the pending suffixes: a later LineSuffixFlush still fits",
       seq(best(BestFittingMode::AllLines,
                variant(t("a"), suffix(0, t(" #c")), group(t("b"), hard(), t("c")), FormatElement::line_suffix_flush(),
                        t("d")),
                variant(t("z")))),
       width(80), "ab #c\ncd"},
  });
}

// Fill packing at width 10: "aaa bbb" is 7 columns, and adding " ccc" would make 11, so the
// separator before "ccc" breaks; "ccc dd" is 6 and fits. A single item wider than the width prints
// as is, since there is no separator to break.
TEST(Printer, FillAndBestFitting) {
  Els words = fill_doc(entry(t("aaa")), entry(soft()), entry(t("bbb")), entry(soft()), entry(t("ccc")), entry(soft()),
                       entry(t("dd")));
  // Best-fitting arithmetic at width 10: variants of 12 and 15 columns fail, so the last prints
  // expanded as "c\nd", though its inner group "c d" is still measured and fits. For the
  // multi-line text "ab\n0123456789ABC", FirstLine checks only "ab" (2 columns), while AllLines
  // also sees the 13-column line and falls back to "z".
  run_cases({
      {"fill packs items per line", words, width(10), "aaa bbb\nccc dd"},
      {"fill all on one line", words, width(80), "aaa bbb ccc dd"},
      {"fill with a single item", fill_doc(entry(t("only"))), width(2), "only"},
      {"fill item with a hard break prints expanded",
       fill_doc(entry(t("a"), hard(), t("b")), entry(soft()), entry(t("c"))), width(80), "a\nb\nc"},
      {"fill item too wide on its own breaks around it",
       fill_doc(entry(t("aa")), entry(soft()), entry(t("bbbbbbbbbbbb")), entry(soft()), entry(t("c"))), width(10),
       "aa\nbbbbbbbbbbbb\nc"},
      {"an item that stops fitting after FitsExpanded content printed flat prints expanded",
       fill_doc(entry(fits_expanded(t("aaaaaaaaaa"), soft())), entry(soft()), entry(t("bbbbbbbbbbbbbbb")),
                entry(t(","), soft()), entry(t("d"))),
       width(17), "aaaaaaaaaa  bbbbbbbbbbbbbbb,\nd"},
      {"fill inside a flat measured group prints flat", group(fill_doc(entry(t("a")), entry(soft()), entry(t("b")))),
       width(80), "a b"},
      {"first fitting variant wins",
       seq(best(BestFittingMode::FirstLine, variant(t("short")), variant(t("x"), hard(), t("y")))), width(10), "short"},
      {"no non-final variant fits: the last prints expanded",
       seq(best(BestFittingMode::FirstLine, variant(t("aaaaaaaaaaaa")), variant(t("bbbbbbbbbbbbbbb")),
                variant(t("c"), soft(), t("d")))),
       width(10), "c\nd"},
      {"the last variant prints expanded but its groups are still measured",
       seq(best(BestFittingMode::FirstLine, variant(t("aaaaaaaaaaaa")), variant(group(t("c"), soft(), t("d"))))),
       width(10), "c d"},
      {"FirstLine measures only the first line of a variant",
       seq(best(BestFittingMode::FirstLine, variant(owned("ab\n0123456789ABC")), variant(t("z")))), width(10),
       "ab\n0123456789ABC"},
      {"AllLines needs every line to fit",
       seq(best(BestFittingMode::AllLines, variant(owned("ab\n0123456789ABC")), variant(t("z")))), width(10), "z"},
      {"AllLines checks the lines inside a multi-line text too",
       seq(best(BestFittingMode::AllLines, variant(owned("0123456789ABC\nab")), variant(t("z")))), width(10), "z"},
      {"a choice inside flat measured content prints its first variant",
       group(t("a"), soft(), best(BestFittingMode::FirstLine, variant(t("b")), variant(t("c"), hard(), t("d")))),
       width(80), "a b"},
  });
}

// At width 12, "x = aaa bbb" is 11 columns and fits flat. "x = aaaaaa bbb" is 14, but the
// parenthesized inner line "  aaaaaa bbb" is 12 and fits. "  " plus 15 a's is 17 > 10 even inside
// parentheses, so the content prints flat with none. When parentheses are used, group id 1 counts
// as expanded, so the conditional ";" follows ")".
TEST(Printer, BestFitParenthesize) {
  run_cases({
      {"fits flat: no parentheses", seq(t("x = "), bfp(1, group(t("aaa"), soft(), t("bbb")))), width(12),
       "x = aaa bbb"},
      {"parenthesized when that fits", seq(t("x = "), bfp(1, group(t("aaaaaa"), soft(), t("bbb")))), width(12),
       "x = (\n  aaaaaa bbb\n)"},
      {"too wide even parenthesized: flat without parentheses", seq(t("x = "), bfp(1, t("aaaaaaaaaaaaaaa"))), width(10),
       "x = aaaaaaaaaaaaaaa"},
      {"its group id records the decision",
       seq(t("x = "), bfp(1, group(t("aaaaaa"), soft(), t("bbb"))), if_mode(LayoutMode::Expanded, 1, t(";"))),
       width(12), "x = (\n  aaaaaa bbb\n);"},
  });
}

// Each row is a malformed document, and print returns the error message in place of output. The
// stray-element row uses width 2 so the 4-column first variant fails and the printer goes on to
// read the next element, meeting the bare text where an entry start tag must be. An unterminated
// LineSuffix is reported as a missing end tag once the document runs out.
TEST(Printer, DocumentErrors) {
  run_cases({
      {"end tag while an Indent frame is open", seq(FormatElement::start_indent(), t("x"), end(TagKind::Group)),
       width(80), "ERROR: Invalid document: Expected end tag of kind Indent but found Group."},
      {"end tag without start", seq(t("x"), end(TagKind::Group)), width(80),
       "ERROR: Invalid document: End tag of kind Group without matching start tag."},
      {"unknown group id", indent_if_breaks(7, t("x")), width(80),
       "ERROR: Invalid document: Encountered unknown group id #7. Ensure that the group with the id #7 exists and "
       "that the group is a parent of or comes before the element referring to it."},
      {"unknown group id in a measured condition", group(t("a"), if_mode(LayoutMode::Flat, 9, t("b"))), width(80),
       "ERROR: Invalid document: Encountered unknown group id #9. Ensure that the group with the id #9 exists and "
       "that the group is a parent of or comes before the element referring to it."},
      {"stray element between best-fitting variants",
       seq(best(BestFittingMode::FirstLine, variant(t("aaaa")), t("x"), variant(t("b")))), width(2),
       "ERROR: Invalid document: Expected start tag of kind BestFittingEntry but found non-tag element."},
      {"line suffix without end tag", seq(t("a"), FormatElement::start_line_suffix(0), t("b")), width(80),
       "ERROR: Invalid document: End tag of kind LineSuffix without matching start tag."},
      {"LineSuffix end tag reached by a measure", group(t("a"), soft(), end(TagKind::LineSuffix)), width(80),
       "ERROR: Invalid document: Expected end tag of kind LineSuffix but found Group."},
      {"fill entry missing its end tag", seq(FormatElement::start_fill(), FormatElement::start_entry(), t("a")),
       width(80), "ERROR: Invalid document: Expected end tag of kind Entry but found Entry."},
  });
}

// Output "ab\n  cxyzq" is 10 bytes. Offset 5 maps to 0. Offset 12 maps to 5, after "ab", the line
// feed and two indent spaces. The Source-kind verbatim "xyz" becomes byte range 6 to 9, the
// Suppressed-kind "q" adds no range, and offset 40 maps to the end at 10.
TEST(Printer, SourceMarkersAndVerbatimRanges) {
  Els doc = seq(FormatElement::source_offset(5), t("ab"), FormatElement::source_offset(9), hard(),
                indent(hard(), FormatElement::source_offset(12), t("c")),
                FormatElement::start_verbatim(VerbatimKind::Source, 3), t("xyz"), end(TagKind::Verbatim),
                FormatElement::start_verbatim(VerbatimKind::Suppressed, 3), t("q"), end(TagKind::Verbatim),
                FormatElement::source_offset(40));
  // print_document returns a result that must be checked with ok() before its text, markers and
  // verbatim ranges are read.
  auto printed = print_document(doc, width(80));
  ASSERT_TRUE(printed.ok());
  EXPECT_EQ(printed->text, "ab\n  cxyzq");
  // Offset 9 is taken at the line ending (output 2); offset 12 after the indentation.
  std::vector<SourceMarker> markers{{5, 0}, {9, 2}, {12, 5}, {40, 10}};
  EXPECT_EQ(printed->markers, markers);
  ASSERT_EQ(printed->verbatim_ranges.size(), 1u);
  EXPECT_EQ(printed->verbatim_ranges[0], (ByteRange{6, 9}));
}

TEST(Printer, SourceCodeSlices) {
  std::string text = "let caf\xC3\xA9 = 1";
  SourceCode source{text};
  // Bytes 4 to 9 of the source are the four characters after "let ", 5 bytes because the last one
  // takes two bytes in UTF-8.
  SourceCodeSlice slice = source_code_slice(source, 4, 9);
  // The slice's width is measured from its text, so the printer counts 4 columns for 5 bytes, and
  // the group "caf\xC3\xA9 x" is 6 columns.
  Els doc = group(FormatElement::source_code_slice(slice, measure_text_width(source_slice_text(slice, source), 2)),
                  soft(), t("x"));
  // "café" is 4 columns wide although 5 bytes long: "café x" fits in 6.
  EXPECT_EQ(print(doc, width(6), source), "caf\xC3\xA9 x");
  // At width 5, the 6-column line no longer fits, so the soft break becomes a line feed.
  EXPECT_EQ(print(doc, width(5), source), "caf\xC3\xA9\nx");
  // The printer must be given the source the slices point into.
  EXPECT_NE(internal_failure_text([&] { (void)print(doc, width(6), SourceCode{"ab"}); }), "");
}

TEST(Printer, DeepNestingUsesNoCallStack) {
  // 20,000 nested groups and indents: the printer walks them with its own stack.
  Els doc;
  // 20,000 levels of group plus indent make 40,000 open tags, enough to expose any recursion that
  // follows document depth.
  const int depth = 20000;
  for (int i = 0; i < depth; ++i) {
    doc.push_back(FormatElement::start_group());
    doc.push_back(FormatElement::start_indent());
  }
  doc.push_back(t("x"));
  for (int i = 0; i < depth; ++i) {
    doc.push_back(end(TagKind::Indent));
    doc.push_back(end(TagKind::Group));
  }
  // Nothing breaks, so none of the nested indents ever shows up in the output.
  EXPECT_EQ(print(doc, width(80)), "x");

  // The same depth where every group breaks: each group measures only up to the width.
  Els breaking;
  // Group k holds "x", a soft break and group k + 1, so each group's flat width is 2 columns per
  // level it contains.
  for (int i = 0; i < depth; ++i) {
    breaking.push_back(FormatElement::start_group());
    breaking.push_back(t("x"));
    breaking.push_back(soft());
  }
  for (int i = 0; i < depth; ++i) breaking.push_back(end(TagKind::Group));
  // Every group breaks after its "x" except the two innermost, which fit together.
  std::string expected;
  // At width 5, the innermost group is "x " (2) and the next out is "x x " (4), both fitting; the
  // third level would be "x x x " (6 > 5), so every outer group breaks after its own "x".
  for (int i = 0; i < depth - 2; ++i) expected += "x\n";
  expected += "x x ";
  std::string out = print(breaking, width(5));
  // Only the last 40 characters are streamed on failure, so a mismatch does not dump the whole
  // 40,000-character output.
  EXPECT_TRUE(out == expected) << out.substr(out.size() > 40 ? out.size() - 40 : 0);
}

TEST(Printer, LongFlatRunsStayLinear) {
  // A long line of many small groups, each followed by a soft break: every group is
  // measured up to the next break only, so this stays fast however many there are.
  Els doc;
  // Each iteration adds a group followed by a hard break, so every measure stops at that break.
  for (int i = 0; i < 50000; ++i) {
    append_part(doc, group(t("ab"), soft(), t("cd")));
    doc.push_back(hard());
  }
  std::string out = print(doc, width(80));
  // Each row prints "ab cd" plus one line feed, 6 bytes, so 50,000 rows give 300,000 bytes.
  EXPECT_EQ(out.size(), 50000u * 6);
}

TEST(Printer, FillAndChoiceNestingIsBounded) {
  // Each nested fill prints through one more nested entry; the printer refuses past its
  // limit instead of exhausting the call stack.
  Els doc;
  // Each level opens a fill and an entry, so the depth grows by one nested entry per iteration,
  // reaching 1,000.
  for (int i = 0; i < 1000; ++i) {
    doc.push_back(FormatElement::start_fill());
    doc.push_back(FormatElement::start_entry());
  }
  // Makes every item too wide to measure flat, so each fill prints its items expanded.
  doc.push_back(FormatElement::expand_enclosing());
  doc.push_back(t("x"));
  for (int i = 0; i < 1000; ++i) {
    doc.push_back(end(TagKind::Entry));
    doc.push_back(end(TagKind::Fill));
  }
  // internal_failure_text captures the message of the printer's internal failure; the test expects
  // the nesting-limit message instead of a stack overflow.
  EXPECT_EQ(internal_failure_text([&] { (void)print(doc, width(80)); }),
            "Fills and best-fitting choices nest too deeply");
}

}  // namespace
}  // namespace nuvra::fexo_formatter
