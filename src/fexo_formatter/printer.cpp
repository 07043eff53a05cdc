// The printing walk: takes elements from a queue of slices, keeps frames on an explicit
// call stack, writes texts, indentation and line endings, defers line suffixes to the end
// of their line and records source markers and verbatim ranges. Layout decisions (groups,
// fills, best fitting) are asked of the measurer in printer_fits.cpp.
#include "fexo_formatter/printer.h"

#include <string>

#include "fexo_formatter/printer_internal.h"
#include "util/internal_error.h"
#include "util/utf8.h"

namespace nuvra::fexo_formatter {
namespace detail {

namespace {

// Fills and best-fitting choices print through nested print_entry calls; real documents
// nest them a few dozen deep at most.
constexpr uint32_t MAX_ENTRY_NESTING = 256;

// A function-local static, so the pointer handed to the queue stays valid for the whole run.
const FormatElement& always_break_element() {
  static const FormatElement e = FormatElement::line(LineKind::AlwaysBreak);
  return e;
}

// Queued after each flushed line suffix so that the LineSuffix frame pushed for it gets popped.
const FormatElement& line_suffix_end_element() {
  static const FormatElement e = FormatElement::end(TagKind::LineSuffix);
  return e;
}

// "(" Indent-start AlwaysBreak: the opening of an expanded BestFitParenthesize.
std::span<const FormatElement> open_parenthesis_slice() {
  // A static array, so the slice pushed onto the queue outlives every call. Its Indent start is
  // taken only after the BestFitParenthesize frame is pushed, so the Indent frame sits above that
  // frame.
  static const FormatElement slice[3] = {FormatElement::static_text("("), FormatElement::start_indent(),
                                         FormatElement::line(LineKind::AlwaysBreak)};
  return slice;
}

std::span<const FormatElement> close_parenthesis_slice() {
  static const FormatElement slice[2] = {FormatElement::line(LineKind::AlwaysBreak), FormatElement::static_text(")")};
  return slice;
}

// Clamps at UINT32_MAX: with a = UINT32_MAX - 1 and b = 5 the result is UINT32_MAX.
uint32_t saturating_add(uint32_t a, uint64_t b) {
  uint64_t sum = uint64_t(a) + b;
  return sum > UINT32_MAX ? UINT32_MAX : uint32_t(sum);
}

std::string_view line_ending_text(LineEnding ending) {
  switch (ending) {
    case LineEnding::Lf:
      return "\n";
    case LineEnding::CrLf:
      return "\r\n";
    case LineEnding::Cr:
      return "\r";
  }
  // Returned only for a value outside the enum.
  return "\n";
}

// Output offsets are 32-bit (markers, verbatim ranges).
void reserve_output(Printer& p, size_t extra) {
  // Checked before every write, because markers and verbatim ranges store output offsets as
  // uint32_t.
  if (p.out.size() + extra > UINT32_MAX) internal_failure("Printed output exceeds 4 GiB");
}

void append(Printer& p, std::string_view bytes) {
  reserve_output(p, bytes.size());
  p.out.append(bytes);
}

// Ties the latest SourceOffset to the output position just before the next text or line ending.
// Consecutive equal markers are stored once.
void record_pending_marker(Printer& p) {
  if (!p.pending_source) return;
  SourceMarker marker{*p.pending_source, static_cast<uint32_t>(p.out.size())};
  p.pending_source.reset();
  if (p.markers.empty() || !(p.markers.back() == marker)) p.markers.push_back(marker);
}

// Starts a new line with width 0. It also clears measured_group_fits for the new line.
void write_line_ending(Printer& p) {
  append(p, line_ending_text(p.options.line_ending));
  p.line_start = p.out.size();
  p.line_width = 0;
  p.measured_group_fits = false;
}

// Indentation is written only when text follows, so lines that stay empty get none. With spaces,
// level 2 and indent width 4 give 8 spaces plus the align spaces. With tabs, the same level gives
// 2 tabs, while the width still counts indent.width(indent_width).
void write_pending_indent(Printer& p) {
  if (p.pending_indent.is_zero()) return;
  Indentation indent = p.pending_indent;
  p.pending_indent = {};
  size_t level_chars =
      p.options.indent_style == IndentStyle::Tabs ? indent.level : size_t(indent.level) * p.options.indent_width;
  reserve_output(p, level_chars + indent.align);
  p.out.append(level_chars, p.options.indent_style == IndentStyle::Tabs ? '\t' : ' ');
  p.out.append(indent.align, ' ');
  p.line_width = saturating_add(p.line_width, indent.width(p.options.indent_width));
}

// The indent is written first, so the marker points at the first byte of the text and not at the
// indentation.
void begin_text(Printer& p) {
  write_pending_indent(p);
  record_pending_marker(p);
}

// width is the column width given by the caller, not the byte count of bytes.
void print_single_line(Printer& p, std::string_view bytes, uint32_t width) {
  begin_text(p);
  append(p, bytes);
  p.line_width = saturating_add(p.line_width, width);
}

// Character by character, so every line feed becomes the configured line ending.
void print_multiline(Printer& p, std::string_view text) {
  // A multiline text stores no width, so each character is measured here, and line_width ends as
  // the width of the last line. A tab counts indent_width columns, as in measure_text_width. A
  // non-ASCII character is decoded so that length gives its byte count.
  begin_text(p);
  size_t i = 0;
  while (i < text.size()) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      write_line_ending(p);
      ++i;
      continue;
    }
    uint32_t length = 1;
    char32_t c = byte < 0x80 ? char32_t(byte) : utf8::decode(text, i, &length);
    append(p, text.substr(i, length));
    uint32_t width = c == '\t' ? p.options.indent_width : char_column_width(c);
    p.line_width = saturating_add(p.line_width, width);
    i += length;
  }
}

void print_text_element(Printer& p, const FormatElement& e) {
  // A slice's bytes come from the source text; the other text kinds carry their own bytes.
  std::string_view text = e.kind() == ElementKind::SourceCodeSlice ? source_slice_text(e.slice(), p.source) : e.text();
  TextWidth width = e.text_width();
  if (width.is_multiline()) {
    print_multiline(p, text);
  } else {
    print_single_line(p, text, width.width());
  }
}

void push_frame(Printer& p, TagKind kind, FrameArgs args) { p.stack.push_back(PrintFrame{false, kind, args}); }

// The frame is copied before pop_back, because top refers into the stack vector.
Result<PrintFrame, DocumentError> pop_frame(Printer& p, TagKind kind) {
  const PrintFrame& top = p.top();
  if (!top.is_root && top.kind == kind) {
    PrintFrame frame = top;
    p.stack.pop_back();
    return frame;
  }
  // The error is built while top is still valid, before the pop.
  DocumentError error = pop_error(top, kind);
  if (!top.is_root) p.stack.pop_back();
  return unexpected(error);
}

Result<LayoutMode, DocumentError> condition_mode(Printer& p, Condition condition) {
  // An absent group id means the mode of the enclosing frame.
  if (!condition.group.is_present()) return p.top().args.mode;
  // A group not yet recorded, because it comes later or was never printed, gives UnknownGroupId.
  return p.group_modes.get(condition.group);
}

// Pushes the deferred line suffixes (and then line, if given) so they print next, each
// inside a LineSuffix frame with the arguments current where it was written.
bool flush_line_suffixes(Printer& p, const FormatElement* line) {
  // Returns false and queues nothing when no suffix is waiting, so the caller goes on normally.
  if (p.line_suffixes.empty()) return false;
  // The list is moved out first, so suffix content printed later can defer new suffixes into a
  // fresh list.
  std::vector<LineSuffixEntry> taken = std::move(p.line_suffixes);
  p.line_suffixes.clear();
  p.line_suffix_breaks = false;
  // The queue gives back the last pushed element first. For suffixes S1 (a, end marker) and S2 (b,
  // end marker), followed by line L, the pushes are: frame F2 and its end tag, b, frame F1 and its
  // end tag, a. They come out as a, end F1, b, end F2, L, and each content prints inside its own
  // frame.
  if (line != nullptr) p.queue.push_one(line);
  for (size_t i = taken.size(); i-- > 0;) {
    const LineSuffixEntry& entry = taken[i];
    if (entry.element != nullptr) {
      p.queue.push_one(entry.element);
    } else {
      push_frame(p, TagKind::LineSuffix, entry.args);
      p.queue.push_one(&line_suffix_end_element());
    }
  }
  return true;
}

Status print_line(Printer& p, const FormatElement& e) {
  const FrameArgs args = p.top().args;
  LineKind kind = e.line_kind();
  // In flat mode, SpaceOrBreak prints a space and BreakOrNothing prints nothing; neither flushes
  // suffixes.
  if (args.mode == LayoutMode::Flat && kind == LineKind::SpaceOrBreak) {
    print_single_line(p, " ", 1);
    return {};
  }
  if (args.mode == LayoutMode::Flat && kind == LineKind::BreakOrNothing) return {};
  if (flush_line_suffixes(p, &e)) return {};  // the line comes again after the suffixes
  // A break at the start of a line writes nothing: consecutive breaks never make empty lines.
  if (p.out.size() > p.line_start) {
    // The marker is recorded before the ending, so it points at the end of the line just finished.
    record_pending_marker(p);
    write_line_ending(p);
  }
  // Writes one more ending. Because an ending at the start of a line is skipped, a BlankLine right
  // after a break still gives exactly one empty line.
  if (kind == LineKind::BlankLine) {
    record_pending_marker(p);
    write_line_ending(p);
  }
  // Only stored here; write_pending_indent writes it when text follows.
  p.pending_indent = args.indent;
  return {};
}

// Takes queue elements up to the end tag of kind matching the start just taken (nested
// tags of that kind counted). Each taken element goes to sink unless it is that end tag.
template <class Sink>
Status take_to_end(Printer& p, TagKind kind, Sink sink) {
  // depth counts nested start tags of the same kind. A missing end tag gives a tag error. The
  // matching end tag is consumed and never reaches sink, and a SharedElements element is opened
  // instead of being passed on.
  uint32_t depth = 1;
  while (true) {
    const FormatElement* e = p.queue.next();
    if (e == nullptr) return unexpected(missing_end_error(p.top(), kind));
    if (e->kind() == ElementKind::SharedElements) {
      // Looked into, so tags inside shared lists are counted.
      p.queue.push(e->shared_elements());
      continue;
    }
    if (e->is_start_tag(kind)) {
      ++depth;
    } else if (e->is_end_tag(kind) && --depth == 0) {
      return {};
    }
    sink(e);
  }
}

// When flat does not fit, this measures once more with "(" Indent AlwaysBreak in front, in
// AllLines mode. It uses a frame and a slice that are removed again before the result is used.
Status print_best_fit_parenthesize_start(Printer& p, const FormatElement& e) {
  const FrameArgs args = p.top().args;
  GroupId id = e.group_id();
  NUVRA_TRY(LayoutMode mode, flat_group_print_mode(p, TagKind::BestFitParenthesize, id, args));
  if (mode == LayoutMode::Flat) {
    if (id.is_present()) p.group_modes.record(id, LayoutMode::Flat);
    push_frame(p, TagKind::BestFitParenthesize, args.with_mode(LayoutMode::Flat));
    return {};
  }
  // Expanded is recorded before measuring, so content that refers to this id during measurement
  // reads Expanded.
  if (id.is_present()) p.group_modes.record(id, LayoutMode::Expanded);
  FrameArgs measure_args = args;
  measure_args.measure = MeasureMode::AllLines;
  push_frame(p, TagKind::BestFitParenthesize, measure_args);
  p.queue.push(open_parenthesis_slice());
  auto fits = fits_on_line(p);
  // The slice and the frame are removed even when measuring failed, so the error path leaves queue
  // and stack as they were.
  p.queue.pop_slice();
  p.stack.pop_back();
  if (!fits.ok()) return unexpected(fits.error());
  // A layout that does not fit even parenthesized prints without the parentheses.
  LayoutMode final_mode = fits.value() ? LayoutMode::Expanded : LayoutMode::Flat;
  if (id.is_present()) p.group_modes.record(id, final_mode);
  if (final_mode == LayoutMode::Expanded) p.queue.push(open_parenthesis_slice());
  push_frame(p, TagKind::BestFitParenthesize, args.with_mode(final_mode));
  return {};
}

Status print_best_fit_parenthesize_end(Printer& p) {
  // Expanded means the opening slice ran, so its Indent frame sits above this one and must be
  // popped first.
  if (p.top().args.mode == LayoutMode::Expanded) {
    NUVRA_TRY(PrintFrame indent, pop_frame(p, TagKind::Indent));
    (void)indent;
    // The ")" prints after the frame is gone: on its own line at the outer indentation.
    p.queue.push(close_parenthesis_slice());
  }
  NUVRA_TRY(PrintFrame frame, pop_frame(p, TagKind::BestFitParenthesize));
  (void)frame;
  return {};
}

Status print_start_tag(Printer& p, const FormatElement& e) {
  const FrameArgs args = p.top().args;
  const IndentStyle style = p.options.indent_style;
  switch (e.tag_kind()) {
    case TagKind::Indent: {
      FrameArgs a = args;
      a.indent = args.indent.incremented(style);
      push_frame(p, TagKind::Indent, a);
      return {};
    }
    case TagKind::Align: {
      FrameArgs a = args;
      a.indent = args.indent.aligned(e.align_count());
      push_frame(p, TagKind::Align, a);
      return {};
    }
    case TagKind::Dedent: {
      FrameArgs a = args;
      a.indent = args.indent.dedented(e.dedent_mode());
      push_frame(p, TagKind::Dedent, a);
      return {};
    }
    case TagKind::Group: {
      LayoutMode mode = LayoutMode::Expanded;
      // Forced and Propagated groups print expanded without measuring.
      if (e.group_expand() == GroupExpand::Auto) {
        NUVRA_TRY(LayoutMode measured, flat_group_print_mode(p, TagKind::Group, e.group_id(), args));
        mode = measured;
      }
      // The mode is recorded before the content prints, so later IndentIfGroupBreaks tags and
      // conditions can read it.
      if (e.group_id().is_present()) p.group_modes.record(e.group_id(), mode);
      push_frame(p, TagKind::Group, args.with_mode(mode));
      return {};
    }
    case TagKind::ConditionalGroup: {
      NUVRA_TRY(LayoutMode expected, condition_mode(p, e.condition()));
      // When the condition fails, the frame keeps the enclosing arguments and the group lays out
      // like plain content. The measured mode is never recorded, because the group passes no id.
      if (expected != e.condition().mode) {
        push_frame(p, TagKind::ConditionalGroup, args);
        return {};
      }
      LayoutMode mode = LayoutMode::Expanded;
      if (e.group_expand() == GroupExpand::Auto) {
        NUVRA_TRY(LayoutMode measured, flat_group_print_mode(p, TagKind::ConditionalGroup, GroupId{}, args));
        mode = measured;
      }
      push_frame(p, TagKind::ConditionalGroup, args.with_mode(mode));
      return {};
    }
    case TagKind::ConditionalContent: {
      NUVRA_TRY(LayoutMode mode, condition_mode(p, e.condition()));
      if (mode == e.condition().mode) {
        push_frame(p, TagKind::ConditionalContent, args);
        return {};
      }
      // Content whose condition fails is consumed up to its end tag. Nothing prints and no frame
      // is pushed.
      return take_to_end(p, TagKind::ConditionalContent, [](const FormatElement*) {});
    }
    case TagKind::IndentIfGroupBreaks: {
      // The group must already have been printed; otherwise this gives UnknownGroupId.
      NUVRA_TRY(LayoutMode mode, p.group_modes.get(e.group_id()));
      FrameArgs a = args;
      if (mode == LayoutMode::Expanded) a.indent = args.indent.incremented(style);
      push_frame(p, TagKind::IndentIfGroupBreaks, a);
      return {};
    }
    case TagKind::Fill:
      return print_fill(p);
    case TagKind::Entry:
    case TagKind::Labelled:
    case TagKind::BestFittingEntry:
      push_frame(p, e.tag_kind(), args);
      return {};
    case TagKind::LineSuffix: {
      // The reserved width counts toward the current line unless a pending suffix already holds a
      // hard line.
      if (!p.line_suffix_breaks) p.line_width = saturating_add(p.line_width, e.reserved_width());
      bool breaks = false;
      // The content is collected without printing. Each element pointer is kept for
      // flush_line_suffixes, and the trailing null entry saves the arguments for its frame.
      NUVRA_TRY_VOID(take_to_end(p, TagKind::LineSuffix, [&p, &breaks](const FormatElement* taken) {
        breaks = breaks || (taken->kind() == ElementKind::Line && taken->is_hard_line());
        p.line_suffixes.push_back(LineSuffixEntry{taken, {}});
      }));
      p.line_suffix_breaks = p.line_suffix_breaks || breaks;
      p.line_suffixes.push_back(LineSuffixEntry{nullptr, args});
      return {};
    }
    case TagKind::Verbatim: {
      // The range starts at the current output size: at size 100 with length 12 it is 100..112.
      if (e.verbatim_kind() == VerbatimKind::Source) {
        uint64_t start = p.out.size();
        uint64_t end = start + e.verbatim_length();
        if (end > UINT32_MAX) internal_failure("Verbatim range ends beyond the largest 32-bit offset");
        p.verbatim_ranges.push_back(ByteRange{uint32_t(start), uint32_t(end)});
      }
      push_frame(p, TagKind::Verbatim, args);
      return {};
    }
    case TagKind::FitsExpanded: {
      bool holds = true;
      if (e.has_condition()) {
        NUVRA_TRY(LayoutMode mode, condition_mode(p, e.condition()));
        holds = mode == e.condition().mode;
      }
      // Cleared when there is no condition or the condition holds.
      if (holds) p.measured_group_fits = false;
      push_frame(p, TagKind::FitsExpanded, args);
      return {};
    }
    case TagKind::BestFitParenthesize:
      return print_best_fit_parenthesize_start(p, e);
  }
  return {};
}

}  // namespace

const PrintFrame& Printer::top() const {
  if (stack.empty()) internal_failure("Expected `stack` to never be empty.");
  return stack.back();
}

DocumentError pop_error(const PrintFrame& top, TagKind kind) {
  if (top.is_root) return DocumentError::start_tag_missing(kind);
  return DocumentError::start_end_tag_mismatch(top.kind, kind);
}

DocumentError missing_end_error(const PrintFrame& top, TagKind kind) {
  if (top.is_root) return DocumentError::start_tag_missing(kind);
  return DocumentError::start_end_tag_mismatch(kind, top.kind);
}

void GroupModes::record(GroupId id, LayoutMode mode) {
  if (id.value < DENSE_LIMIT) {
    if (dense_.size() <= id.value) dense_.resize(size_t(id.value) + 1, 0);
    dense_[id.value] = mode == LayoutMode::Flat ? 1 : 2;
  } else {
    sparse_[id.value] = mode;
  }
}

Result<LayoutMode, DocumentError> GroupModes::get(GroupId id) const {
  if (id.value < DENSE_LIMIT) {
    if (id.value < dense_.size() && dense_[id.value] != 0) {
      return dense_[id.value] == 1 ? LayoutMode::Flat : LayoutMode::Expanded;
    }
  } else if (auto it = sparse_.find(id.value); it != sparse_.end()) {
    return it->second;
  }
  return unexpected(DocumentError::unknown_group_id(id));
}

Status print_element(Printer& p, const FormatElement& e) {
  switch (e.kind()) {
    case ElementKind::Space:
      print_single_line(p, " ", 1);
      return {};
    case ElementKind::Line:
      return print_line(p, e);
    case ElementKind::ExpandEnclosing:
      return {};  // it acted through propagate_expand
    case ElementKind::SourceOffset:
      // Only the latest offset is kept: a second SourceOffset before any text replaces the first.
      p.pending_source = e.offset();
      return {};
    case ElementKind::StaticText:
    case ElementKind::OwnedText:
    case ElementKind::SourceCodeSlice:
      print_text_element(p, e);
      return {};
    case ElementKind::LineSuffixFlush:
      // Prints the pending suffixes followed by a hard break. With no suffixes pending, even the
      // break is not written.
      flush_line_suffixes(p, &always_break_element());
      return {};
    case ElementKind::SharedElements:
      p.queue.push(e.shared_elements());
      return {};
    case ElementKind::BestFittingChoice:
      return print_best_fitting(p, e);
    case ElementKind::StartTag:
      return print_start_tag(p, e);
    case ElementKind::EndTag:
      // This end may first need to pop the Indent frame of the opening slice.
      if (e.tag_kind() == TagKind::BestFitParenthesize) return print_best_fit_parenthesize_end(p);
      {
        NUVRA_TRY(PrintFrame frame, pop_frame(p, e.tag_kind()));
        (void)frame;
      }
      return {};
  }
  return {};
}

// Prints one entry of a fill or choice: the next element must be a start tag of kind, otherwise
// ExpectedStart. Entry and BestFittingEntry tags share one depth count. Nested entry tags print
// through print_element, and the matching end tag pops the frame without being printed.
Status print_entry(Printer& p, FrameArgs args, TagKind kind) {
  const FormatElement* first = p.queue.peek();
  if (first == nullptr || !first->is_start_tag(kind)) {
    return unexpected(DocumentError::expected_start(kind, ActualElement::of(first)));
  }
  // Caps recursion through print_fill and print_best_fitting.
  if (p.entry_depth >= MAX_ENTRY_NESTING) internal_failure("Fills and best-fitting choices nest too deeply");
  ++p.entry_depth;
  p.queue.next();
  push_frame(p, kind, args);
  uint32_t depth = 1;
  Status status;
  while (true) {
    const FormatElement* e = p.queue.next();
    if (e == nullptr) {
      status = unexpected(missing_end_error(p.top(), kind));
      break;
    }
    bool is_entry_tag = e->is_tag() && (e->tag_kind() == TagKind::Entry || e->tag_kind() == TagKind::BestFittingEntry);
    if (is_entry_tag) {
      if (e->kind() == ElementKind::StartTag) {
        ++depth;
      } else if (--depth == 0) {
        auto popped = pop_frame(p, kind);
        if (!popped.ok()) status = unexpected(popped.error());
        break;
      }
    }
    status = print_element(p, *e);
    if (!status.ok()) break;
  }
  // Every exit leaves the loop with break, so the count is restored on each path, error paths
  // included.
  --p.entry_depth;
  return status;
}

}  // namespace detail

Result<PrintedText, PrintFailure> print_document(std::span<const FormatElement> document, const PrintOptions& options,
                                                 SourceCode source, size_t reserve) {
  using namespace detail;
  Printer p;
  p.options = options;
  p.source = source;
  p.out.reserve(reserve);
  // The root frame is never popped; a stray end tag against it gives StartTagMissing.
  p.stack.push_back(PrintFrame{true, TagKind::Indent, FrameArgs{}});
  p.queue.push(document);

  while (true) {
    const FormatElement* e = p.queue.next();
    if (e == nullptr) {
      // When the queue runs dry, pending suffixes are flushed with no line after them and printing
      // continues, so they appear at the end of the output.
      if (flush_line_suffixes(p, nullptr)) continue;
      break;
    }
    Status status = print_element(p, *e);
    if (!status.ok()) return unexpected(PrintFailure{status.error()});
  }
  // A SourceOffset after the last text maps to the end of the output.
  record_pending_marker(p);
  return PrintedText{std::move(p.out), std::move(p.markers), std::move(p.verbatim_ranges)};
}

}  // namespace nuvra::fexo_formatter
