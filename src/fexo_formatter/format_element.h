// The formatter's document IR: a flat list of small FormatElement records (texts, spaces,
// line breaks, start/end tags around content). Builders write it, propagate_expand marks
// groups that cannot be flat, and the printer lays it out. Also holds the error values
// of documents and printing with their message texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fexo_formatter/group_id.h"
#include "fexo_formatter/source_code.h"
#include "util/byte_range.h"

namespace nuvra::fexo_formatter {

// Every tag kind in order; its name (display_tag_kind) is the enumerator spelled out.
#define NUVRA_FEXO_TAG_KINDS(X) \
  X(Indent) \
  X(Align) \
  X(Dedent) \
  X(Group) \
  X(ConditionalGroup) \
  X(ConditionalContent) \
  X(IndentIfGroupBreaks) \
  X(Fill) \
  X(Entry) \
  X(LineSuffix) \
  X(Verbatim) \
  X(Labelled) \
  X(FitsExpanded) \
  X(BestFittingEntry) \
  X(BestFitParenthesize)

enum class TagKind : uint8_t {
#define NUVRA_FEXO_TAG_KIND(name) name,
  NUVRA_FEXO_TAG_KINDS(NUVRA_FEXO_TAG_KIND)
#undef NUVRA_FEXO_TAG_KIND
};
#define NUVRA_FEXO_TAG_KIND_ONE(name) +1
inline constexpr int TAG_KIND_COUNT = 0 NUVRA_FEXO_TAG_KINDS(NUVRA_FEXO_TAG_KIND_ONE);
#undef NUVRA_FEXO_TAG_KIND_ONE

// Numeric values are what the Python formatter writes.
enum class LineKind : uint8_t { SpaceOrBreak = 0, BreakOrNothing = 1, AlwaysBreak = 2, BlankLine = 3 };
enum class LayoutMode : uint8_t { Flat, Expanded };
enum class GroupExpand : uint8_t { Auto, Forced, Propagated };
enum class DedentMode : uint8_t { OneLevel, ToRoot };
// What an ExpandEnclosing expands. AllEnclosing: every enclosing group up to the next
// boundary. BreakingAfter (written after an end-of-line comment): the printer's next line
// break after the comment decides for the group around it: a line of the group itself
// expands it; one inside nested brackets that break for certain ends the comment's line
// there and leaves the group alone, as the next run, which finds the comment inside them,
// does; with no line of the group after the comment, TailComments decides.
enum class ExpandReach : uint8_t { AllEnclosing, BreakingAfter };
// How a group takes an end-of-line comment that no line of it follows. Expand: it expands.
// PassOn: the group around decides. Groups whose own trailing comments are written after
// them (operator chains) pass tail comments on: a comment ending their last operand then
// lays them out as one after them does, which is where the next run finds it.
enum class TailComments : uint8_t { Expand, PassOn };
enum class BestFittingMode : uint8_t { FirstLine, AllLines };
// Only Source records a verbatim range when printed.
enum class VerbatimKind : uint8_t { Bogus = 0, Suppressed = 1, Source = 2 };

// The group whose recorded mode is tested (absent id: the enclosing frame) and the mode
// the condition asks for.
struct Condition {
  GroupId group;
  LayoutMode mode = LayoutMode::Flat;
  bool operator==(const Condition&) const = default;
};

// Width of a text in columns, or Multiline when it holds a line feed. Encoded as 0 for
// multi-line and width + 1 otherwise (the form the Python formatter stores), so the
// largest single-line width is UINT32_MAX - 1 and sums saturate there.
class TextWidth {
 public:
  static TextWidth multiline() { return TextWidth(0); }
  static TextWidth single_line(uint64_t width) {
    return TextWidth(width >= UINT32_MAX - 1 ? UINT32_MAX : static_cast<uint32_t>(width + 1));
  }
  static TextWidth from_encoded(uint32_t encoded) { return TextWidth(encoded); }
  bool is_multiline() const { return encoded_ == 0; }
  // Only meaningful for single-line widths.
  uint32_t width() const { return encoded_ == 0 ? 0 : encoded_ - 1; }
  uint32_t encoded() const { return encoded_; }
  bool operator==(const TextWidth&) const = default;

 private:
  explicit TextWidth(uint32_t encoded) : encoded_(encoded) {}
  uint32_t encoded_ = 1;
};

// Column width of a text: tab = indent width, line feed makes it Multiline, printable
// ASCII 1, control characters 0, others their Unicode column width.
TextWidth measure_text_width(std::string_view text, uint8_t indent_width);
// Width of one character outside the tab/line-feed cases (shared with the printer).
uint32_t char_column_width(char32_t c);

enum class ElementKind : uint8_t {
  StartTag,
  EndTag,
  Space,
  Line,
  ExpandEnclosing,
  SourceOffset,
  StaticText,
  OwnedText,
  SourceCodeSlice,
  LineSuffixFlush,
  SharedElements,
  BestFittingChoice,
};

class FormatElement;
struct SharedList;
struct ChoiceList;

// One element. Fixed size; only OwnedText, SharedElements and BestFittingChoice own
// storage. Copying an OwnedText or a choice copies it; copying a SharedElements adds a
// reference to the same immutable list.
class FormatElement {
 public:
  // --- single elements
  static FormatElement space() { return FormatElement(ElementKind::Space); }
  static FormatElement line(LineKind kind);
  static FormatElement expand_enclosing(ExpandReach reach = ExpandReach::AllEnclosing);
  static FormatElement source_offset(uint32_t offset);
  // text must live as long as every document holding the element (a literal).
  static FormatElement static_text(std::string_view text);
  // Copies text. The width is stored as given (see measure_text_width).
  static FormatElement owned_text(std::string_view text, TextWidth width);
  static FormatElement source_code_slice(SourceCodeSlice slice, TextWidth width);
  static FormatElement line_suffix_flush() { return FormatElement(ElementKind::LineSuffixFlush); }
  // Adopts one reference of list (the caller's reference moves into the element).
  static FormatElement shared(SharedList* list);
  // A new shared list holding elements, referenced once by the result.
  static FormatElement shared(std::vector<FormatElement> elements);
  // Variants each enclosed in BestFittingEntry tags, flattest first. The shape is checked
  // where the choice is read, not here.
  static FormatElement best_fitting_choice(std::vector<FormatElement> elements, BestFittingMode mode);

  // --- start tags
  static FormatElement start_indent() { return start(TagKind::Indent); }
  // count 0 is an internal failure: an alignment always moves.
  static FormatElement start_align(uint8_t count);
  static FormatElement start_dedent(DedentMode mode);
  static FormatElement start_group(GroupId id = {}, GroupExpand expand = GroupExpand::Auto,
                                   TailComments tail = TailComments::Expand);
  static FormatElement start_conditional_group(Condition condition, GroupExpand expand = GroupExpand::Auto,
                                               TailComments tail = TailComments::Expand);
  static FormatElement start_conditional_content(Condition condition);
  // id must be present.
  static FormatElement start_indent_if_group_breaks(GroupId id);
  static FormatElement start_fill() { return start(TagKind::Fill); }
  static FormatElement start_entry() { return start(TagKind::Entry); }
  static FormatElement start_line_suffix(uint32_t reserved_width);
  // length: bytes of source text the content reproduces (recorded only for Source).
  static FormatElement start_verbatim(VerbatimKind kind, uint32_t length = 0);
  static FormatElement start_labelled(LabelId label);
  static FormatElement start_fits_expanded(std::optional<Condition> condition = std::nullopt,
                                           bool propagated_expand = false);
  static FormatElement start_best_fitting_entry() { return start(TagKind::BestFittingEntry); }
  static FormatElement start_best_fit_parenthesize(GroupId id = {});
  static FormatElement end(TagKind kind);

  FormatElement(const FormatElement& other);
  FormatElement(FormatElement&& other) noexcept;
  FormatElement& operator=(const FormatElement& other);
  FormatElement& operator=(FormatElement&& other) noexcept;
  ~FormatElement();

  ElementKind kind() const { return kind_; }
  bool is_tag() const { return kind_ == ElementKind::StartTag || kind_ == ElementKind::EndTag; }
  bool is_start_tag(TagKind tag) const { return kind_ == ElementKind::StartTag && tag_.kind == tag; }
  bool is_end_tag(TagKind tag) const { return kind_ == ElementKind::EndTag && tag_.kind == tag; }
  bool is_line(LineKind line) const { return kind_ == ElementKind::Line && line_ == line; }
  bool is_hard_line() const {
    return kind_ == ElementKind::Line && (line_ == LineKind::AlwaysBreak || line_ == LineKind::BlankLine);
  }

  // Tag fields (valid for tags of the matching kind only).
  TagKind tag_kind() const { return tag_.kind; }
  GroupId group_id() const { return GroupId{tag_.group}; }
  GroupExpand group_expand() const { return static_cast<GroupExpand>(tag_.expand); }
  void set_group_expand(GroupExpand expand) { tag_.expand = static_cast<uint8_t>(expand); }
  bool has_condition() const { return tag_.flags & FLAG_HAS_CONDITION; }
  Condition condition() const { return Condition{GroupId{tag_.group}, static_cast<LayoutMode>(tag_.mode)}; }
  bool fits_expanded_propagated() const { return tag_.flags & FLAG_PROPAGATED; }
  TailComments tail_comments() const { return tag_.flags & FLAG_PASS_ON ? TailComments::PassOn : TailComments::Expand; }
  void set_fits_expanded_propagated() { tag_.flags |= FLAG_PROPAGATED; }
  uint8_t align_count() const { return tag_.mode; }
  DedentMode dedent_mode() const { return static_cast<DedentMode>(tag_.mode); }
  uint32_t reserved_width() const { return tag_.value; }
  VerbatimKind verbatim_kind() const { return static_cast<VerbatimKind>(tag_.mode); }
  uint32_t verbatim_length() const { return tag_.value; }
  LabelId label_id() const { return LabelId{tag_.value}; }

  LineKind line_kind() const { return line_; }
  ExpandReach expand_reach() const { return reach_; }
  uint32_t offset() const { return offset_; }
  // StaticText and OwnedText: the bytes.
  std::string_view text() const { return std::string_view(text_.ptr, text_.length); }
  // OwnedText and SourceCodeSlice: the stored width. StaticText: its byte length.
  TextWidth text_width() const;
  SourceCodeSlice slice() const { return SourceCodeSlice{slice_.start, slice_.end}; }
  SharedList* shared_list() const { return shared_; }
  std::span<const FormatElement> shared_elements() const;
  const ChoiceList& choice() const { return *choice_; }
  ChoiceList& choice_mut() { return *choice_; }

 private:
  static constexpr uint8_t FLAG_HAS_CONDITION = 1;
  static constexpr uint8_t FLAG_PROPAGATED = 2;
  static constexpr uint8_t FLAG_PASS_ON = 4;
  struct Tag {
    TagKind kind;
    uint8_t mode;    // LayoutMode / align count / DedentMode / VerbatimKind
    uint8_t expand;  // GroupExpand
    uint8_t flags;
    uint32_t group;
    uint32_t value;  // reserved width / verbatim length / label
  };
  struct Text {
    const char* ptr;
    uint32_t length;
    uint32_t width;  // TextWidth encoding (OwnedText)
  };
  struct Slice {
    uint32_t start, end, width;
  };

  // Zeroes the whole payload, so copies never read indeterminate bytes.
  explicit FormatElement(ElementKind kind) : kind_(kind) { text_ = Text{nullptr, 0, 0}; }
  static FormatElement start(TagKind kind);
  void release();
  void copy_from(const FormatElement& other);

  ElementKind kind_;
  union {
    Tag tag_;
    LineKind line_;
    ExpandReach reach_;
    uint32_t offset_;
    Text text_;
    Slice slice_;
    SharedList* shared_;
    ChoiceList* choice_;
  };
};

// An immutable list shared by several SharedElements elements; its identity (address and
// length) keys every cache. Freed with its last reference. Only propagate_expand may mark
// the group-like start tags inside it.
struct SharedList {
  size_t refs = 1;
  std::vector<FormatElement> elements;
};
// Adds a reference and returns list.
SharedList* retain_shared(SharedList* list);
void release_shared(SharedList* list);

// A variant of a best-fitting choice: [begin, end) indices into ChoiceList::elements,
// start and end tags included.
struct VariantSpan {
  uint32_t begin = 0;
  uint32_t end = 0;
};

struct ChoiceList {
  std::vector<FormatElement> elements;
  BestFittingMode mode = BestFittingMode::FirstLine;
  // Top-level runs split at matched BestFittingEntry tags, computed once on creation.
  std::vector<VariantSpan> variants;
  uint32_t entry_start_count = 0;
};
// Internal failure unless the choice holds two or more BestFittingEntry start tags and
// begins with one. Every reader of a choice calls it first.
void check_best_fitting_variants(const ChoiceList& choice);

// The ordered elements of one formatting run; owns them.
struct Document {
  std::vector<FormatElement> elements;
};

// Whether printing the run must break a line. Contents of line suffixes and FitsExpanded
// are ignored; shared lists and the flattest variant of a choice are looked into.
bool element_will_break(std::span<const FormatElement> elements);

// Marks in place every Group / ConditionalGroup (and FitsExpanded flag) that encloses a
// hard break, climbing up to the nearest FitsExpanded, best-fitting or
// BestFitParenthesize boundary; an ExpandEnclosing that reaches BreakingAfter passes over
// the groups that pass on tail comments and hold no line after it. Run once on a finished
// document, before printing.
void propagate_expand(std::span<FormatElement> elements);
inline void propagate_expand(Document& document) { propagate_expand(std::span<FormatElement>(document.elements)); }

// --- names

std::string_view display_tag_kind(TagKind kind);
void write_tag_kind_name(std::string& out, TagKind kind);

// --- errors

// What was found where a start tag was expected.
enum class ActualElementKind : uint8_t { Content, Start, End, EndOfDocument };
struct ActualElement {
  ActualElementKind kind = ActualElementKind::EndOfDocument;
  TagKind tag = TagKind::Indent;                          // for Start and End
  static ActualElement of(const FormatElement* element);  // nullptr: EndOfDocument
  bool operator==(const ActualElement&) const = default;
};

enum class DocumentErrorKind : uint8_t { StartEndTagMismatch, StartTagMissing, ExpectedStart, UnknownGroupId };

// A structural fault of a document, found by the printer.
struct DocumentError {
  DocumentErrorKind kind = DocumentErrorKind::StartTagMissing;
  TagKind start_kind = TagKind::Indent;  // StartEndTagMismatch; the kind of StartTagMissing;
                                         // expected_start of ExpectedStart
  TagKind end_kind = TagKind::Indent;    // StartEndTagMismatch
  ActualElement actual;                  // ExpectedStart
  GroupId group_id;                      // UnknownGroupId

  static DocumentError start_end_tag_mismatch(TagKind start, TagKind end);
  static DocumentError start_tag_missing(TagKind kind);
  static DocumentError expected_start(TagKind expected, ActualElement actual);
  static DocumentError unknown_group_id(GroupId id);
  bool operator==(const DocumentError&) const = default;
};

// The printer's failure: one variant, an invalid document.
struct PrintFailure {
  DocumentError error;
  bool operator==(const PrintFailure&) const = default;
};

enum class LayoutErrorKind : uint8_t { SyntaxError, RangeError, InvalidDocument, PoorLayout };

// The failure of a formatting operation (FormatResult).
struct LayoutError {
  LayoutErrorKind kind = LayoutErrorKind::PoorLayout;
  std::string message;     // SyntaxError
  ByteRange input, tree;   // RangeError
  DocumentError document;  // InvalidDocument

  static LayoutError syntax_error(std::string message);
  static LayoutError range_error(ByteRange input, ByteRange tree);
  static LayoutError invalid_document(DocumentError error);
  static LayoutError poor_layout();
};

std::string display_document_error(const DocumentError& error);
std::string display_print_failure(const PrintFailure& failure);
std::string display_layout_error(const LayoutError& error);

}  // namespace nuvra::fexo_formatter
