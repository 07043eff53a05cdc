// Buffers and builders: snapshots and their misuse, the NoSoftBreakBuffer rewrite and its
// cache, block indentation, best-fitting choices, interning and group id allocation.
#include "fexo_formatter/buffer.h"

#include <gtest/gtest.h>

#include "doc_helpers.h"
#include "fexo_formatter/builders.h"

namespace nuvra::fexo_formatter {
namespace {

using namespace testing;

// A compact dump of elements, one token per element, for golden comparisons.
std::string dump(std::span<const FormatElement> els) {
  // Each element becomes one token: tags as <Kind and Kind>, a space as _, lines by kind, and text
  // in quotes. Shared lists and best-fitting choices are dumped recursively in brackets or
  // choice(...), and any other kind prints ?.
  std::string out;
  for (const FormatElement& e : els) {
    if (!out.empty()) out += ' ';
    switch (e.kind()) {
      case ElementKind::StartTag:
        out += "<" + std::string(display_tag_kind(e.tag_kind()));
        break;
      case ElementKind::EndTag:
        out += std::string(display_tag_kind(e.tag_kind())) + ">";
        break;
      case ElementKind::Space:
        out += "_";
        break;
      case ElementKind::Line: {
        // The table is indexed by the line kind's integer value, so its order must follow the
        // LineKind enumerators.
        const char* names[] = {"soft", "soft0", "hard", "blank"};
        out += names[static_cast<int>(e.line_kind())];
        break;
      }
      case ElementKind::StaticText:
      case ElementKind::OwnedText:
        out += "'" + std::string(e.text()) + "'";
        break;
      case ElementKind::SharedElements:
        out += "[" + dump(e.shared_elements()) + "]";
        break;
      case ElementKind::BestFittingChoice:
        out += "choice(" + dump(e.choice().elements) + ")";
        break;
      default:
        out += "?";
        break;
    }
  }
  return out;
}

FormatResult write_all(Formatter& f, const Els& els) {
  // Elements go in one at a time, in order, through the formatter under test.
  for (const FormatElement& e : els) NUVRA_TRY_VOID(f.write_element(e));
  return {};
}

TEST(ElementBuffer, SnapshotsRestoreAndDetectMisuse) {
  FormatterState state;
  ElementBuffer buffer(state);
  ASSERT_TRUE(write_all(buffer, seq(t("a"), t("b"), t("c"))).ok());
  // The two snapshots mark the buffer at 3 and at 5 elements.
  BufferSnapshot at3 = buffer.snapshot();
  ASSERT_TRUE(write_all(buffer, seq(t("d"), t("e"))).ok());
  BufferSnapshot at5 = buffer.snapshot();
  buffer.restore_snapshot(std::move(at3));
  EXPECT_EQ(dump(buffer.elements()), "'a' 'b' 'c'");
  // After restoring to 3 elements, the snapshot taken at 5 points past the end, so restoring it is
  // an internal failure with this message.
  EXPECT_EQ(internal_failure_text([&] { buffer.restore_snapshot(std::move(at5)); }),
            "Outdated snapshot. This buffer contains fewer elements than at the time the snapshot was taken.\n"
            "Make sure that you take and restore the snapshot in order and that this snapshot belongs to the "
            "current buffer.");

  // A NoSoftBreakBuffer hands out Any snapshots and the element buffer hands out Position ones;
  // each refuses the other kind.
  NoSoftBreakBuffer flat(buffer);
  BufferSnapshot any = flat.snapshot();
  EXPECT_EQ(internal_failure_text([&] { buffer.restore_snapshot(std::move(any)); }),
            "Tried to unwrap Any snapshot as a position.");
  EXPECT_EQ(internal_failure_text([&] { flat.restore_snapshot(BufferSnapshot::at(1)); }),
            "Tried to unwrap Position snapshot as Any snapshot.");
}

TEST(NoSoftBreakBuffer, WritesTheFlattestForm) {
  FormatterState state;
  ElementBuffer inner(state);
  NoSoftBreakBuffer flat(inner);
  // An ExpandEnclosing goes too: nothing flat breaks for it.
  Els input = seq(t("a"), soft(), t("b"), FormatElement::expand_enclosing(), soft0(), hard(),
                  if_mode(LayoutMode::Expanded, 0, t("x"), if_mode(LayoutMode::Flat, 0, t("y")), t("z")),
                  if_mode(LayoutMode::Flat, 0, t("f")),
                  best(BestFittingMode::FirstLine, variant(t("v1"), soft()), variant(t("v2"))), group(t("g")));
  // Trace: soft becomes a space; soft0 and ExpandEnclosing vanish; hard stays. Expanded-only
  // content is dropped with everything nested in it, the inner 'y' included, while Flat-only
  // content 'f' is written without its wrapper. The best fit keeps its first variant, whose soft
  // line becomes a space, and the group stays.
  ASSERT_TRUE(write_all(flat, input).ok());
  EXPECT_EQ(dump(inner.elements()), "'a' _ 'b' hard 'f' 'v1' _ <Group 'g' Group>");

  // The conditional depth is part of the snapshot: restoring inside dropped content
  // keeps dropping.
  ASSERT_TRUE(flat.write_element(FormatElement::start_conditional_content({{}, LayoutMode::Expanded})).ok());
  BufferSnapshot inside = flat.snapshot();
  ASSERT_TRUE(flat.write_element(FormatElement::end(TagKind::ConditionalContent)).ok());
  flat.restore_snapshot(std::move(inside));
  // Had the depth not come back with the snapshot, this text would reach the inner buffer after
  // the end tag closed the region.
  ASSERT_TRUE(flat.write_element(t("dropped")).ok());
  EXPECT_EQ(dump(inner.elements()), "'a' _ 'b' hard 'f' 'v1' _ <Group 'g' Group>");
}

TEST(NoSoftBreakBuffer, RewritesSharedListsOnceAndKeepsUnchangedOnes) {
  FormatterState state;
  ElementBuffer inner(state);
  NoSoftBreakBuffer flat(inner);
  FormatElement soft_list = shared(seq(soft(), t("a")));
  FormatElement plain_list = shared(seq(t("p"), t("q")));
  FormatElement outer = shared(seq(t("o"), soft_list));
  FormatElement expanding = shared(seq(t("e"), FormatElement::expand_enclosing()));
  // soft_list is written twice and also nested in outer; expanding loses its ExpandEnclosing but
  // stays a shared list.
  ASSERT_TRUE(write_all(flat, seq(soft_list, soft_list, plain_list, outer, expanding)).ok());
  auto els = inner.elements();
  ASSERT_EQ(els.size(), 5u);
  EXPECT_EQ(dump(els), "[_ 'a'] [_ 'a'] ['p' 'q'] ['o' [_ 'a']] ['e']");
  EXPECT_EQ(els[0].shared_list(), els[1].shared_list());  // rewritten once
  EXPECT_NE(els[0].shared_list(), soft_list.shared_list());
  EXPECT_EQ(els[2].shared_list(), plain_list.shared_list());  // no change: the list itself
  // The copy nested in outer is the same rewritten list, so one rewrite serves both top-level and
  // nested occurrences.
  EXPECT_EQ(els[3].shared_elements()[1].shared_list(), els[0].shared_list());
}

TEST(Builders, BlockIndent) {
  struct Case {
    BlockIndentMode mode;
    bool empty_content;
    std::string expected;
  } cases[] = {
      {BlockIndentMode::Soft, false, "'x' <Indent soft0 'c' Indent> soft0"},
      {BlockIndentMode::Block, false, "'x' <Indent hard 'c' Indent> hard"},
      {BlockIndentMode::SoftSpace, false, "'x' <Indent soft 'c' Indent> soft"},
      {BlockIndentMode::SoftLineOrSpace, false, "'x' <Indent soft 'c' Indent>"},
      {BlockIndentMode::Block, true, "'x'"},
      {BlockIndentMode::SoftLineOrSpace, true, "'x'"},
  };
  // Each mode wraps the content in an Indent with a leading line, and three modes add a trailing
  // one; SoftLineOrSpace has none after. With no content, only the earlier 'x' remains.
  for (const auto& c : cases) {
    FormatterState state;
    ElementBuffer buffer(state);
    ASSERT_TRUE(buffer.write_element(t("x")).ok());
    auto content = [&](Formatter& f) -> FormatResult {
      if (c.empty_content) return {};
      return f.write_element(t("c"));
    };
    ASSERT_TRUE(write_block_indent(buffer, content, c.mode).ok());
    EXPECT_EQ(dump(buffer.elements()), c.expected) << static_cast<int>(c.mode);
  }

  // A failing content's error comes back unchanged.
  FormatterState state;
  ElementBuffer buffer(state);
  auto failing = [](Formatter&) -> FormatResult { return unexpected(LayoutError::syntax_error("x")); };
  FormatResult result = write_block_indent(buffer, failing, BlockIndentMode::Block);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(display_layout_error(result.error()), "syntax error: x");
}

TEST(Builders, BestFittingAndInterning) {
  FormatterState state;
  ElementBuffer buffer(state);
  auto flat = [](Formatter& f) { return f.write_element(t("flat")); };
  auto expanded = [](Formatter& f) -> FormatResult {
    return f.write_fmt(
        {[](Formatter& g) { return g.write_element(t("a")); }, [](Formatter& g) { return g.write_element(hard()); }});
  };
  // Each variant is written into its own BestFittingEntry, and the whole set becomes a single
  // choice element that carries the mode.
  ASSERT_TRUE(write_best_fitting(buffer, {flat, expanded}, BestFittingMode::AllLines).ok());
  ASSERT_EQ(buffer.elements().size(), 1u);
  EXPECT_EQ(dump(buffer.elements()),
            "choice(<BestFittingEntry 'flat' BestFittingEntry> <BestFittingEntry 'a' hard "
            "BestFittingEntry>)");
  EXPECT_EQ(buffer.elements()[0].choice().mode, BestFittingMode::AllLines);

  auto failing = [](Formatter&) -> FormatResult { return unexpected(LayoutError::poor_layout()); };
  EXPECT_FALSE(write_best_fitting(buffer, {flat, failing}, BestFittingMode::FirstLine).ok());
  EXPECT_EQ(buffer.elements().size(), 1u);  // nothing written on failure

  // Interning returns no element for empty output, the element itself for one, and a
  // SharedElements wrapper for more than one.
  auto none = intern_formatted(buffer, [](Formatter&) -> FormatResult { return {}; });
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  auto one = intern_formatted(buffer, flat);
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(dump(std::span<const FormatElement>(&**one, 1)), "'flat'");
  auto two = intern_formatted(buffer, expanded);
  ASSERT_TRUE(two.ok());
  EXPECT_EQ((*two)->kind(), ElementKind::SharedElements);
  EXPECT_EQ(dump((*two)->shared_elements()), "'a' hard");
  // A failing content's error comes back from interning as well.
  EXPECT_FALSE(intern_formatted(buffer, failing).ok());
}

TEST(Builders, GroupIdsAreSharedByEveryBufferOfARun) {
  FormatterState state;
  // The state carries an untyped context pointer, which any formatter built over it reads back
  // with context_as.
  int context = 7;
  state.context = &context;
  ElementBuffer buffer(state);
  // Ids come from the shared state: 1 here, 2 inside the interning buffer, and 3 from a
  // NoSoftBreakBuffer over the same buffer.
  EXPECT_EQ(buffer.next_group_id(), GroupId{1});
  GroupId inside;
  auto content = [&](Formatter& f) -> FormatResult {
    inside = f.next_group_id();
    EXPECT_EQ(f.state().context_as<int>(), 7);
    return f.write_element(t("x"));
  };
  ASSERT_TRUE(intern_formatted(buffer, content).ok());
  EXPECT_EQ(inside, GroupId{2});
  NoSoftBreakBuffer flat(buffer);
  EXPECT_EQ(flat.next_group_id(), GroupId{3});
}

}  // namespace
}  // namespace nuvra::fexo_formatter
