// Element vocabulary: text widths, source slices, element_will_break, propagate_expand,
// ownership of shared lists and choices, and the message texts of every error value.
#include <gtest/gtest.h>

#include "doc_helpers.h"

namespace nuvra::fexo_formatter {
namespace {

using namespace testing;

TEST(TextWidth, MeasuresColumns) {
  struct Case {
    std::string text;
    uint8_t indent_width;
    std::optional<uint32_t> width;  // nullopt: Multiline
  } cases[] = {
      {"a\tb", 4, 6},
      {"", 4, 0},
      {"x\ny", 4, std::nullopt},
      {"abc\n", 2, std::nullopt},
      {"caf\xC3\xA9", 2, 4},               // é is one column
      {"\xE4\xB8\xAD\xE6\x96\x87", 2, 4},  // two wide CJK characters
      {"a\x01\x7F"
       "b",
       2, 2},               // controls and DEL are 0
      {"\xC2\x85", 2, 0},   // U+0085, a C1 control
      {"e\xCC\x81", 2, 1},  // combining accent adds nothing
      {"\r", 2, 0},
  };
  for (const auto& c : cases) {
    TextWidth w = measure_text_width(c.text, c.indent_width);
    if (c.width) {
      EXPECT_FALSE(w.is_multiline()) << c.text;
      EXPECT_EQ(w.width(), *c.width) << c.text;
    } else {
      EXPECT_TRUE(w.is_multiline()) << c.text;
    }
  }
  // Stored as width + 1, 0 for multi-line; sums saturate.
  EXPECT_EQ(TextWidth::single_line(5).encoded(), 6u);
  EXPECT_EQ(TextWidth::multiline().encoded(), 0u);
  EXPECT_EQ(TextWidth::single_line(uint64_t(1) << 40).width(), UINT32_MAX - 1);
}

TEST(SourceCode, SlicesAreCheckedAgainstTheSource) {
  std::string text = "0123456789";
  SourceCode source{text};
  EXPECT_EQ(source_code_slice(source, 2, 10), (SourceCodeSlice{2, 10}));
  EXPECT_EQ(source_slice_text(SourceCodeSlice{2, 10}, source), "23456789");
  EXPECT_EQ(internal_failure_text([&] { source_code_slice(source, 0, 11); }), "Range end 11 out of bounds 10.");

  std::string utf = "a\xC3\xA9z";  // é occupies bytes 1..3
  SourceCode u{utf};
  EXPECT_EQ(internal_failure_text([&] { source_code_slice(u, 2, 3); }),
            "The range start position 2 is not a char boundary.");
  EXPECT_EQ(internal_failure_text([&] { source_code_slice(u, 0, 2); }),
            "The range end position 2 is not a char boundary.");
  EXPECT_EQ(internal_failure_text([&] {
              (void)source_slice_text(SourceCodeSlice{0, 5}, u);
            }),
            "The range of this slice is out of bounds. Did you provide the correct source code for this slice?");
  EXPECT_NE(internal_failure_text([&] { (void)source_slice_text(SourceCodeSlice{3, 1}, u); }), "");
}

TEST(GroupIds, DisplayAndAllocation) {
  std::string out;
  write_group_id(out, GroupId{12});
  EXPECT_EQ(out, "#12");
  GroupIdCounter counter;
  EXPECT_EQ(counter.next(), GroupId{1});
  EXPECT_EQ(counter.next(), GroupId{2});
}

TEST(ElementWillBreak, LooksThroughSharedListsAndFirstVariants) {
  struct Case {
    const char* name;
    Els els;
    bool breaks;
  } cases[] = {
      {"soft lines and text", seq(t("a"), soft(), soft0(), sp()), false},
      {"AlwaysBreak", seq(t("a"), hard()), true},
      {"BlankLine", seq(blank()), true},
      {"ExpandEnclosing", seq(FormatElement::expand_enclosing()), true},
      {"multi-line owned text", seq(owned("a\nb")), true},
      {"forced group", wrap(FormatElement::start_group({}, GroupExpand::Forced), TagKind::Group, t("a")), true},
      {"hard break inside a line suffix is ignored", seq(suffix(0, hard())), false},
      {"hard break inside FitsExpanded is ignored", seq(fits_expanded(hard())), false},
      {"hard break after a line suffix counts", seq(suffix(0, t("x")), hard()), true},
      {"inside a shared list", seq(shared(seq(t("a"), hard()))), true},
      {"only later variants break", seq(best(BestFittingMode::FirstLine, variant(t("a")), variant(t("b"), hard()))),
       false},
      {"the first variant breaks", seq(best(BestFittingMode::FirstLine, variant(t("a"), hard()), variant(t("b")))),
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(element_will_break(c.els), c.breaks) << c.name;

  Els one_variant = seq(best(BestFittingMode::FirstLine, variant(t("a"))));
  EXPECT_EQ(internal_failure_text([&] { element_will_break(one_variant); }),
            "Requires at least the least expanded and most expanded variants");
}

GroupExpand expand_of(const FormatElement& e) { return e.group_expand(); }

TEST(PropagateExpand, MarksEnclosingGroupsUpToBoundaries) {
  // group0( group1( group2( AlwaysBreak ) ) ): every Auto group up to the root.
  {
    Document doc{group(group(group(t("a"), hard())))};
    propagate_expand(doc);
    EXPECT_EQ(expand_of(doc.elements[0]), GroupExpand::Propagated);
    EXPECT_EQ(expand_of(doc.elements[1]), GroupExpand::Propagated);
    EXPECT_EQ(expand_of(doc.elements[2]), GroupExpand::Propagated);
  }
  // A Forced group stays Forced; a ConditionalGroup becomes Propagated even when Forced.
  {
    Document doc{
        seq(wrap(FormatElement::start_group({}, GroupExpand::Forced), TagKind::Group, hard()),
            wrap(FormatElement::start_conditional_group({}, GroupExpand::Forced), TagKind::ConditionalGroup, hard()))};
    propagate_expand(doc);
    EXPECT_EQ(expand_of(doc.elements[0]), GroupExpand::Forced);
    EXPECT_EQ(expand_of(doc.elements[3]), GroupExpand::Propagated);
  }
  // A hard break inside a line suffix still marks the group around it.
  {
    Document doc{group(t("a"), suffix(0, hard()))};
    EXPECT_FALSE(element_will_break(doc.elements));
    propagate_expand(doc);
    EXPECT_EQ(expand_of(doc.elements[0]), GroupExpand::Propagated);
  }
  // FitsExpanded: its own flag and the groups inside are marked, the outer group is not.
  {
    Document doc{group(t("a"), fits_expanded(group(hard())))};
    propagate_expand(doc);
    EXPECT_EQ(expand_of(doc.elements[0]), GroupExpand::Auto);
    EXPECT_TRUE(doc.elements[2].fits_expanded_propagated());
    EXPECT_EQ(expand_of(doc.elements[3]), GroupExpand::Propagated);
  }
  // A hard break in any variant of a choice never expands the group around it.
  {
    Document doc{group(best(BestFittingMode::FirstLine, variant(group(hard())), variant(hard())))};
    propagate_expand(doc);
    EXPECT_EQ(expand_of(doc.elements[0]), GroupExpand::Auto);
    const ChoiceList& choice = doc.elements[1].choice();
    EXPECT_EQ(expand_of(choice.elements[1]), GroupExpand::Propagated);
  }
  // BestFitParenthesize stops the climb too.
  {
    Document doc{group(bfp(0, group(hard())))};
    propagate_expand(doc);
    EXPECT_EQ(expand_of(doc.elements[0]), GroupExpand::Auto);
    EXPECT_EQ(expand_of(doc.elements[2]), GroupExpand::Propagated);
  }
  // A shared list with a hard break used in two groups marks both (the second from cache).
  {
    FormatElement list = shared(seq(t("a"), hard()));
    Document doc{seq(group(list), group(list))};
    propagate_expand(doc);
    EXPECT_EQ(expand_of(doc.elements[0]), GroupExpand::Propagated);
    EXPECT_EQ(expand_of(doc.elements[3]), GroupExpand::Propagated);
  }
  // Unbalanced end tags pop nothing and do not fail.
  {
    Document doc{seq(FormatElement::end(TagKind::Group), hard())};
    propagate_expand(doc);
  }
}

TEST(PropagateExpand, EndOfLineCommentsPassOverGroupsThatEndFirst) {
  const FormatElement comment = FormatElement::expand_enclosing(ExpandReach::BreakingAfter);
  auto chain = [](const auto&... parts) {
    return wrap(FormatElement::start_group({}, GroupExpand::Auto, TailComments::PassOn), TagKind::Group, parts...);
  };
  // chain( chain( a soft b <comment> c ) soft ): no line of the inner chain follows the
  // comment, so only the outer one, whose line does, expands.
  {
    Document doc{chain(chain(t("a"), soft(), t("b"), comment, t("c")), soft())};
    propagate_expand(doc);
    EXPECT_EQ(expand_of(doc.elements[0]), GroupExpand::Propagated);
    EXPECT_EQ(expand_of(doc.elements[1]), GroupExpand::Auto);
  }
  // A line of the chain after the comment expands it, and the outer group with it.
  {
    Document doc{group(chain(t("a"), comment, soft(), t("b")))};
    propagate_expand(doc);
    EXPECT_EQ(expand_of(doc.elements[0]), GroupExpand::Propagated);
    EXPECT_EQ(expand_of(doc.elements[1]), GroupExpand::Propagated);
  }
  // A group that does not pass tail comments on expands as for any comment.
  {
    Document doc{group(group(t("a"), comment, t("b")))};
    propagate_expand(doc);
    EXPECT_EQ(expand_of(doc.elements[0]), GroupExpand::Propagated);
    EXPECT_EQ(expand_of(doc.elements[1]), GroupExpand::Propagated);
  }
  // The next line lies in brackets that break for certain, behind a boundary: the comment
  // ends its line there, and neither the chain nor the outer group expands.
  {
    Document doc{group(chain(t("a"), soft(), t("b"), comment, fits_expanded(group(soft0(), t("c"), hard()))), soft())};
    propagate_expand(doc);
    EXPECT_EQ(expand_of(doc.elements[0]), GroupExpand::Auto);
    EXPECT_EQ(expand_of(doc.elements[1]), GroupExpand::Auto);
    EXPECT_EQ(expand_of(doc.elements[7]), GroupExpand::Propagated);
  }
  // So is a group that expands for tail comments.
  {
    Document doc{group(t("a"), comment, fits_expanded(group(soft0(), t("c"), hard())))};
    propagate_expand(doc);
    EXPECT_EQ(expand_of(doc.elements[0]), GroupExpand::Auto);
    EXPECT_EQ(expand_of(doc.elements[4]), GroupExpand::Propagated);
  }
  // Brackets that may print flat do not settle it: the outer group's later line does.
  {
    Document doc{chain(chain(t("a"), comment, group(soft0(), t("c"))), soft())};
    propagate_expand(doc);
    EXPECT_EQ(expand_of(doc.elements[0]), GroupExpand::Propagated);
    EXPECT_EQ(expand_of(doc.elements[1]), GroupExpand::Auto);
  }
  // A shared list ending with the comment leaves it pending wherever it is used.
  {
    FormatElement list = shared(seq(t("a"), comment));
    Document doc{seq(chain(chain(list), soft()), chain(chain(list)))};
    propagate_expand(doc);
    EXPECT_EQ(expand_of(doc.elements[0]), GroupExpand::Propagated);
    EXPECT_EQ(expand_of(doc.elements[1]), GroupExpand::Auto);
    EXPECT_EQ(expand_of(doc.elements[6]), GroupExpand::Auto);
    EXPECT_EQ(expand_of(doc.elements[7]), GroupExpand::Auto);
  }
}

TEST(Elements, CopiesShareListsAndCopyOwnedStorage) {
  FormatElement list = shared(seq(t("a"), t("b")));
  EXPECT_EQ(list.shared_list()->refs, 1u);
  {
    FormatElement copy = list;
    EXPECT_EQ(copy.shared_list(), list.shared_list());
    EXPECT_EQ(list.shared_list()->refs, 2u);
  }
  EXPECT_EQ(list.shared_list()->refs, 1u);

  FormatElement text = owned("hello");
  FormatElement text_copy = text;
  EXPECT_NE(text.text().data(), text_copy.text().data());
  EXPECT_EQ(text_copy.text(), "hello");

  FormatElement choice = best(BestFittingMode::AllLines, variant(t("a")), variant(owned("b")));
  FormatElement choice_copy = choice;
  EXPECT_NE(&choice.choice(), &choice_copy.choice());
  EXPECT_EQ(choice_copy.choice().variants.size(), 2u);
  EXPECT_EQ(choice_copy.choice().mode, BestFittingMode::AllLines);
  EXPECT_EQ(internal_failure_text([] { FormatElement::start_align(0); }), "Align count must not be 0");
}

TEST(Errors, MessageTexts) {
  struct Case {
    std::string actual;
    std::string expected;
  } cases[] = {
      {display_document_error(DocumentError::start_end_tag_mismatch(TagKind::Indent, TagKind::Group)),
       "Expected end tag of kind Indent but found Group."},
      {display_document_error(DocumentError::start_tag_missing(TagKind::Group)),
       "End tag of kind Group without matching start tag."},
      {display_document_error(DocumentError::expected_start(TagKind::Entry, ActualElement{})),
       "Expected start tag of kind Entry but at the end of document."},
      {display_document_error(
           DocumentError::expected_start(TagKind::Entry, ActualElement{ActualElementKind::Content, TagKind::Indent})),
       "Expected start tag of kind Entry but found non-tag element."},
      {display_document_error(
           DocumentError::expected_start(TagKind::Fill, ActualElement{ActualElementKind::Start, TagKind::Verbatim})),
       "Expected start tag of kind Fill but found start tag of kind Verbatim."},
      {display_document_error(DocumentError::expected_start(
           TagKind::BestFittingEntry, ActualElement{ActualElementKind::End, TagKind::BestFitParenthesize})),
       "Expected start tag of kind BestFittingEntry but found end tag of kind BestFitParenthesize."},
      {display_document_error(DocumentError::unknown_group_id(GroupId{3})),
       "Encountered unknown group id #3. Ensure that the group with the id #3 exists and that the group is a "
       "parent of or comes before the element referring to it."},
      {display_print_failure(PrintFailure{DocumentError::start_tag_missing(TagKind::Group)}),
       "Invalid document: End tag of kind Group without matching start tag."},
      {display_layout_error(LayoutError::syntax_error("bad {} token")), "syntax error: bad {} token"},
      {display_layout_error(LayoutError::range_error(ByteRange{3, 10}, ByteRange{0, 5})),
       "formatting range 3..10 is larger than syntax tree 0..5"},
      {display_layout_error(LayoutError::invalid_document(DocumentError::start_tag_missing(TagKind::Fill))),
       "Invalid document: End tag of kind Fill without matching start tag.\n\n This is an internal Fexo error. "
       "Please report if necessary."},
      {display_layout_error(LayoutError::poor_layout()),
       "Poor layout: The formatter wasn't able to pick a good layout for your document. This is an internal Fexo "
       "error. Please report if necessary."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);

  const char* names[] = {"Indent",
                         "Align",
                         "Dedent",
                         "Group",
                         "ConditionalGroup",
                         "ConditionalContent",
                         "IndentIfGroupBreaks",
                         "Fill",
                         "Entry",
                         "LineSuffix",
                         "Verbatim",
                         "Labelled",
                         "FitsExpanded",
                         "BestFittingEntry",
                         "BestFitParenthesize"};
  for (int i = 0; i < TAG_KIND_COUNT; ++i) EXPECT_EQ(display_tag_kind(static_cast<TagKind>(i)), names[i]);
}

}  // namespace
}  // namespace nuvra::fexo_formatter
