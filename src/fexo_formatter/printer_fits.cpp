// The fits measurer and the layout decisions built on it: flat groups, best-fitting
// variants and fills. A measure simulates printing on a copy of the line state: it reads
// its own slices first and then the printer's queue and frames in place (never consuming
// or changing them), and goes on past the content in question until a line break decides.
#include "fexo_formatter/printer_internal.h"
#include "util/internal_error.h"
#include "util/utf8.h"

namespace nuvra::fexo_formatter::detail {

namespace {

// Outcome of one measuring step. Only a line break, or the overflow checks, can settle a measure.
// Text alone can only report DoesNotFit or leave the result Undecided, so the caller keeps reading
// elements until a break decides.
enum class MeasureResult : uint8_t { Fits, DoesNotFit, Undecided };
using Measured = Result<MeasureResult, DocumentError>;

// How one fill step prints its item and the separator after it. Flat prints both flat.
// ItemFlatSeparatorExpanded breaks at the separator. Expanded prints the item expanded.
// ItemMaybeFlat means the item fitted but the flat separator did not, so the item is measured
// again against an expanded separator.
enum class FillPairLayout : uint8_t { Flat, ItemFlatSeparatorExpanded, Expanded, ItemMaybeFlat };

// Widths clamp at UINT32_MAX instead of wrapping, so a huge width still compares as too wide. For
// example, a = UINT32_MAX - 1 and b = 5 give UINT32_MAX, not 3.
uint32_t saturating_add(uint32_t a, uint64_t b) {
  uint64_t sum = uint64_t(a) + b;
  return sum > UINT32_MAX ? UINT32_MAX : uint32_t(sum);
}

// Simulates printing from the printer's current position without changing the printer. Reads are
// layered on top of the printer's queue and frames, and width, indent and line-suffix state are
// copies. Only group_modes and the scratch storage of the printer are written.
class Measurer {
 public:
  // Borrows the printer's scratch vectors so repeated measures reuse their capacity. The line
  // state starts as a copy of the printer's, so the measure continues the current line rather than
  // starting a new one.
  Measurer(Printer& p, bool must_be_flat)
      : p_(p),
        queue_(std::move(p.measure_queue_storage)),
        stack_(std::move(p.measure_stack_storage)),
        pending_indent_(p.pending_indent),
        line_width_(p.line_width),
        has_line_suffix_(!p.line_suffixes.empty()),
        suffix_breaks_(p.line_suffix_breaks),
        must_be_flat_(must_be_flat) {
    // A vector left behind by a move has unspecified contents, so clearing guarantees an empty
    // start.
    queue_.clear();
    stack_.clear();
  }
  Measurer(const Measurer&) = delete;
  Measurer& operator=(const Measurer&) = delete;
  // Hands the storage back empty but with its capacity, ready for the next Measurer.
  ~Measurer() {
    queue_.clear();
    stack_.clear();
    p_.measure_queue_storage = std::move(queue_);
    p_.measure_stack_storage = std::move(stack_);
  }

  // Takes the next element: own slices first, then the printer's slices from the top
  // down (each copied into the own queue when reached, so the printer's stays untouched).
  const FormatElement* next() {
    // The own queue is drained first. When it is empty, the next printer slice down from the top
    // is copied in by value. Advancing the copy's cur leaves the printer's slice where it was, and
    // printer_slices_taken_ records how far down the measure has reached.
    while (true) {
      if (!queue_.empty()) {
        Slice& top = queue_.back();
        if (top.cur != top.end) return top.cur++;
        queue_.pop_back();
        continue;
      }
      const auto& printer_slices = p_.queue.slices();
      if (printer_slices_taken_ >= printer_slices.size()) return nullptr;
      queue_.push_back(printer_slices[printer_slices.size() - 1 - printer_slices_taken_]);
      ++printer_slices_taken_;
    }
  }

  // The next element without taking it, looking into shared lists.
  const FormatElement* peek() {
    // SharedElements are opened in place rather than returned, so callers see the first real
    // element of a shared list.
    while (true) {
      const FormatElement* e = next();
      if (e == nullptr) return nullptr;
      if (e->kind() == ElementKind::SharedElements) {
        push_elements(e->shared_elements());
        continue;
      }
      // Step back: next() just took it from the top own slice.
      --queue_.back().cur;
      return e;
    }
  }

  // Runs the whole remaining queue until a step decides. Reaching the end undecided counts as
  // fitting, unless a line suffix that was allowed to overflow left the current line too wide.
  Result<bool, DocumentError> fits_all() {
    while (const FormatElement* e = next()) {
      NUVRA_TRY(MeasureResult r, fits_element(*e));
      if (r == MeasureResult::Fits) return true;
      if (r == MeasureResult::DoesNotFit) return false;
    }
    return !suffix_overflows();
  }

  Result<bool, DocumentError> fill_entry_fits(LayoutMode mode);

 private:
  // Own frames shadow the printer's. pop_frame refuses root frames, so printer_frames_popped_
  // cannot step past a root frame at the bottom of the printer's stack.
  const PrintFrame& top() const {
    if (!stack_.empty()) return stack_.back();
    const auto& frames = p_.stack;
    if (frames.empty()) internal_failure("Expected `stack` to never be empty.");
    return frames[frames.size() - 1 - printer_frames_popped_];
  }

  void push_frame(TagKind kind, FrameArgs args) { stack_.push_back(PrintFrame{false, kind, args}); }
  void push_elements(std::span<const FormatElement> elements) {
    queue_.push_back({elements.data(), elements.data() + elements.size()});
  }

  // Pop rules of the printer; the printer's frames are stepped over, not removed.
  Result<PrintFrame, DocumentError> pop_frame(TagKind kind) {
    // The frame is copied because popping stack_ would otherwise leave a dangling reference. A
    // frame of the wrong kind is still removed before the error is returned, matching the
    // printer's pop.
    PrintFrame frame = top();
    if (frame.is_root) return unexpected(pop_error(frame, kind));
    if (!stack_.empty()) {
      stack_.pop_back();
    } else {
      ++printer_frames_popped_;
    }
    if (frame.kind != kind) return unexpected(pop_error(frame, kind));
    return frame;
  }

  // Skips to the end tag matching a start of kind just taken; whether a hard line break
  // was skipped.
  bool skip_to_end(TagKind kind) {
    // Depth counts nested start tags of the same kind, so an inner pair does not end the skip
    // early. Shared lists are opened so that their tags are counted too. The returned flag is what
    // tells a line suffix whether it breaks the line.
    uint32_t depth = 1;
    bool hard_line = false;
    while (true) {
      const FormatElement* e = next();
      if (e == nullptr) internal_failure("Missing end signal.");
      if (e->kind() == ElementKind::SharedElements) {
        push_elements(e->shared_elements());
      } else if (e->is_start_tag(kind)) {
        ++depth;
      } else if (e->is_end_tag(kind) && --depth == 0) {
        return hard_line;
      } else if (e->kind() == ElementKind::Line && e->is_hard_line()) {
        hard_line = true;
      }
    }
  }

  // A condition without a group follows the current frame's mode. With a group, the recorded mode
  // is read, and that lookup can fail with a DocumentError.
  Result<LayoutMode, DocumentError> condition_mode(Condition condition) const {
    if (!condition.group.is_present()) return top().args.mode;
    return p_.group_modes.get(condition.group);
  }

  // A line suffix measured where overflow is allowed: the whole line must fit, its reserved
  // width counted wherever on the line the suffix stands. Checked where the line ends, so
  // that a comment written early on its line (say after a tuple target's first name)
  // measures as one written at its end, where it prints and where the next run finds it.
  bool suffix_overflows() const { return suffix_must_fit_ && line_width_ > p_.options.line_width; }

  // The line ends: the result of a check that a line break decides.
  MeasureResult end_of_line(MeasureResult decided) {
    // An allowed-overflow suffix is judged only here, at the end of its line. The flag is then
    // reset, because the new line has no suffix width in it yet.
    if (suffix_overflows()) return MeasureResult::DoesNotFit;
    suffix_must_fit_ = false;
    return decided;
  }

  // Text never proves a fit on its own. Outside AllLinesAllowOverflow, a line already past
  // line_width fails at once. In that mode, overflow is tolerated until the line's own end is
  // checked.
  MeasureResult end_of_text(const FrameArgs& args) const {
    if (args.measure == MeasureMode::AllLinesAllowOverflow) return MeasureResult::Undecided;
    return line_width_ > p_.options.line_width ? MeasureResult::DoesNotFit : MeasureResult::Undecided;
  }

  // Indentation only counts once something is printed on the line, and it is cleared so it is
  // added once per line. For example, two levels at indent_width 2 add 4 columns before the first
  // text.
  void add_pending_indent() {
    line_width_ = saturating_add(line_width_, pending_indent_.width(p_.options.indent_width));
    pending_indent_ = {};
  }

  MeasureResult measure_single_line(uint32_t width, const FrameArgs& args) {
    add_pending_indent();
    line_width_ = saturating_add(line_width_, width);
    return end_of_text(args);
  }

  // Scans byte by byte, taking ASCII directly and decoding other UTF-8 sequences to get their
  // length and column width. A tab counts as indent_width. For example, in FirstLine mode with 78
  // columns used, "ab\ncd" reaches 80 at the newline, which is not above 80, so the result is
  // Fits.
  MeasureResult measure_multiline(std::string_view text, const FrameArgs& args) {
    add_pending_indent();
    size_t i = 0;
    while (i < text.size()) {
      unsigned char byte = static_cast<unsigned char>(text[i]);
      if (byte == '\n') {
        // A newline inside text can never be flat, and any suffix that overflowed this line fails
        // first.
        if (must_be_flat_ || end_of_line(MeasureResult::Undecided) == MeasureResult::DoesNotFit) {
          return MeasureResult::DoesNotFit;
        }
        bool too_wide = line_width_ > p_.options.line_width;
        if (args.measure == MeasureMode::FirstLine) {
          return too_wide ? MeasureResult::DoesNotFit : MeasureResult::Fits;
        }
        // Every line must fit in AllLines mode, the lines inside one text included.
        if (args.measure == MeasureMode::AllLines && too_wide) return MeasureResult::DoesNotFit;
        // Text lines after the first start at column 0 with no indent, because pending_indent_ was
        // already spent.
        line_width_ = 0;
        ++i;
        continue;
      }
      uint32_t length = 1;
      char32_t c = byte < 0x80 ? char32_t(byte) : utf8::decode(text, i, &length);
      line_width_ = saturating_add(line_width_, c == '\t' ? p_.options.indent_width : char_column_width(c));
      i += length;
    }
    return end_of_text(args);
  }

  // Single-line widths are precomputed, so only multiline text is scanned. A source slice is read
  // from the printer's source, because the element holds no text of its own.
  MeasureResult measure_text(const FormatElement& e, const FrameArgs& args) {
    TextWidth width = e.text_width();
    if (!width.is_multiline()) return measure_single_line(width.width(), args);
    std::string_view text =
        e.kind() == ElementKind::SourceCodeSlice ? source_slice_text(e.slice(), p_.source) : e.text();
    return measure_multiline(text, args);
  }

  // A group forced to expand measures as Expanded, which a must-be-flat measure rejects outright.
  // The mode is written to the printer's group_modes, so conditional content later in the same
  // measure sees it.
  MeasureResult fits_group(TagKind kind, GroupExpand expand, GroupId id) {
    if (expand != GroupExpand::Auto && must_be_flat_) return MeasureResult::DoesNotFit;
    const FrameArgs args = top().args;
    LayoutMode mode = expand != GroupExpand::Auto ? LayoutMode::Expanded : args.mode;
    push_frame(kind, args.with_mode(mode));
    if (id.is_present()) p_.group_modes.record(id, mode);
    return MeasureResult::Undecided;
  }

  // In Flat mode, SpaceOrBreak costs one column and BreakOrNothing costs nothing. Hard breaks
  // still end the line, which decides Fits unless the measure must be flat. In Expanded mode,
  // FirstLine settles at the first break. Other modes check the finished line and then continue on
  // a new line at the frame's indent.
  Measured fits_line(const FormatElement& e, const FrameArgs& args) {
    if (args.mode == LayoutMode::Flat) {
      switch (e.line_kind()) {
        case LineKind::SpaceOrBreak:
          return measure_single_line(1, args);
        case LineKind::BreakOrNothing:
          return MeasureResult::Undecided;
        case LineKind::AlwaysBreak:
        case LineKind::BlankLine:
          return must_be_flat_ ? MeasureResult::DoesNotFit : end_of_line(MeasureResult::Fits);
      }
    }
    if (args.measure == MeasureMode::FirstLine) return end_of_line(MeasureResult::Fits);
    if (end_of_line(MeasureResult::Undecided) == MeasureResult::DoesNotFit) return MeasureResult::DoesNotFit;
    // The printer writes pending line suffixes before this break.
    has_line_suffix_ = false;
    suffix_breaks_ = false;
    line_width_ = 0;
    pending_indent_ = args.indent;
    return MeasureResult::Undecided;
  }

  // An Expanded frame measures the last variant. Otherwise the first variant is measured under the
  // choice's measure mode. The variant's own start tag is skipped because the pushed frame stands
  // in for it, and its end tag pops that frame.
  Measured fits_best_fitting(const FormatElement& e, const FrameArgs& args) {
    const ChoiceList& choice = e.choice();
    check_best_fitting_variants(choice);
    VariantSpan variant = choice.variants.front();
    FrameArgs variant_args = args;
    if (args.mode == LayoutMode::Expanded) {
      variant = choice.variants.back();
    } else {
      variant_args.measure = measure_mode_of(choice.mode);
    }
    const FormatElement* first = choice.elements.data() + variant.begin;
    if (!first->is_start_tag(TagKind::BestFittingEntry)) {
      return unexpected(DocumentError::expected_start(TagKind::BestFittingEntry, ActualElement::of(first)));
    }
    push_frame(TagKind::BestFittingEntry, variant_args);
    queue_.push_back({first + 1, choice.elements.data() + variant.end});
    return MeasureResult::Undecided;
  }

  // Indent, Align and Dedent only change the indentation that the next line break hands on. Most
  // other tags push a frame with the current args, so their end tags pop it.
  Measured fits_start_tag(const FormatElement& e, const FrameArgs& args) {
    const IndentStyle style = p_.options.indent_style;
    switch (e.tag_kind()) {
      case TagKind::Indent: {
        FrameArgs a = args;
        a.indent = args.indent.incremented(style);
        push_frame(TagKind::Indent, a);
        return MeasureResult::Undecided;
      }
      case TagKind::Align: {
        FrameArgs a = args;
        a.indent = args.indent.aligned(e.align_count());
        push_frame(TagKind::Align, a);
        return MeasureResult::Undecided;
      }
      case TagKind::Dedent: {
        FrameArgs a = args;
        a.indent = args.indent.dedented(e.dedent_mode());
        push_frame(TagKind::Dedent, a);
        return MeasureResult::Undecided;
      }
      case TagKind::Group:
        return fits_group(TagKind::Group, e.group_expand(), e.group_id());
      // When the condition holds, the tag measures like a group with no id. Otherwise it is a
      // pass-through frame in the current mode.
      case TagKind::ConditionalGroup: {
        NUVRA_TRY(LayoutMode mode, condition_mode(e.condition()));
        if (mode == e.condition().mode) return fits_group(TagKind::ConditionalGroup, e.group_expand(), GroupId{});
        push_frame(TagKind::ConditionalGroup, args);
        return MeasureResult::Undecided;
      }
      // Content whose condition fails is skipped up to its end tag, so it adds no width.
      case TagKind::ConditionalContent: {
        NUVRA_TRY(LayoutMode mode, condition_mode(e.condition()));
        if (mode == e.condition().mode) {
          push_frame(TagKind::ConditionalContent, args);
        } else {
          skip_to_end(TagKind::ConditionalContent);
        }
        return MeasureResult::Undecided;
      }
      case TagKind::IndentIfGroupBreaks: {
        NUVRA_TRY(LayoutMode mode, p_.group_modes.get(e.group_id()));
        FrameArgs a = args;
        if (mode == LayoutMode::Expanded) a.indent = args.indent.incremented(style);
        push_frame(TagKind::IndentIfGroupBreaks, a);
        return MeasureResult::Undecided;
      }
      case TagKind::Fill:
      case TagKind::Entry:
      case TagKind::Verbatim:
      case TagKind::Labelled:
      case TagKind::BestFittingEntry:
        push_frame(e.tag_kind(), args);
        return MeasureResult::Undecided;
      // The suffix's reserved width counts on this line unless an earlier suffix broke the line.
      // For example, 70 used plus 12 reserved is 82, above 80, so the result is DoesNotFit. In
      // AllLinesAllowOverflow mode that check waits until the line ends. The suffix's content is
      // skipped, because it prints after the line.
      case TagKind::LineSuffix: {
        // After a suffix that breaks the line, this one prints on that suffix's last line.
        if (e.reserved_width() > 0 && !suffix_breaks_) {
          line_width_ = saturating_add(line_width_, e.reserved_width());
          if (args.measure == MeasureMode::AllLinesAllowOverflow) {
            suffix_must_fit_ = true;
          } else if (line_width_ > p_.options.line_width) {
            return MeasureResult::DoesNotFit;
          }
        }
        suffix_breaks_ = skip_to_end(TagKind::LineSuffix) || suffix_breaks_;
        has_line_suffix_ = true;
        return MeasureResult::Undecided;
      }
      // In a flat frame whose condition holds, the content is measured expanded and may overflow.
      // When the condition fails and the element is marked as propagated, the flat layout is
      // rejected.
      case TagKind::FitsExpanded: {
        if (args.mode == LayoutMode::Expanded) {
          push_frame(TagKind::FitsExpanded, args);
          return MeasureResult::Undecided;
        }
        bool holds = true;
        if (e.has_condition()) {
          NUVRA_TRY(LayoutMode mode, condition_mode(e.condition()));
          holds = mode == e.condition().mode;
        }
        if (holds) {
          FrameArgs a = args.with_mode(LayoutMode::Expanded);
          a.measure = MeasureMode::AllLinesAllowOverflow;
          push_frame(TagKind::FitsExpanded, a);
        } else if (e.fits_expanded_propagated()) {
          return MeasureResult::DoesNotFit;
        } else {
          push_frame(TagKind::FitsExpanded, args);
        }
        return MeasureResult::Undecided;
      }
      // The group is recorded in the mode it is measured in, for conditions later in the measure.
      case TagKind::BestFitParenthesize:
        if (e.group_id().is_present()) p_.group_modes.record(e.group_id(), args.mode);
        push_frame(TagKind::BestFitParenthesize, args);
        return MeasureResult::Undecided;
    }
    return MeasureResult::Undecided;
  }

  // A LineSuffix end tag should not be reached, because its start tag skips past it. Meeting one
  // here means the start is missing.
  Measured fits_end_tag(const FormatElement& e, const FrameArgs& args) {
    switch (e.tag_kind()) {
      case TagKind::LineSuffix:
        return unexpected(missing_end_error(top(), TagKind::LineSuffix));
      case TagKind::BestFitParenthesize: {
        const PrintFrame& frame = top();
        // In an expanded frame whose top is the Indent frame opened inside the parenthesize, the
        // closing ")" goes on its own line. That line uses the parenthesize frame's indent and
        // costs one column.
        if (args.mode == LayoutMode::Expanded && !frame.is_root && frame.kind == TagKind::Indent) {
          NUVRA_TRY(PrintFrame indent, pop_frame(TagKind::Indent));
          (void)indent;
          NUVRA_TRY(PrintFrame parenthesize, pop_frame(TagKind::BestFitParenthesize));
          if (end_of_line(MeasureResult::Undecided) == MeasureResult::DoesNotFit) return MeasureResult::DoesNotFit;
          line_width_ = 0;
          pending_indent_ = parenthesize.args.indent;
          return measure_single_line(1, parenthesize.args);  // ")"
        }
        NUVRA_TRY(PrintFrame parenthesize, pop_frame(TagKind::BestFitParenthesize));
        (void)parenthesize;
        return MeasureResult::Undecided;
      }
      default: {
        NUVRA_TRY(PrintFrame frame, pop_frame(e.tag_kind()));
        (void)frame;
        return MeasureResult::Undecided;
      }
    }
  }

  // Every element is measured against the frame that is on top before it is handled.
  Measured fits_element(const FormatElement& e) {
    const FrameArgs args = top().args;
    switch (e.kind()) {
      case ElementKind::Space:
        return measure_single_line(1, args);
      case ElementKind::Line:
        return fits_line(e, args);
      case ElementKind::ExpandEnclosing:
        // This element forces its enclosing content to expand, so a must-be-flat measure fails
        // here.
        return must_be_flat_ ? MeasureResult::DoesNotFit : MeasureResult::Undecided;
      case ElementKind::SourceOffset:
        return MeasureResult::Undecided;
      case ElementKind::StaticText:
      case ElementKind::OwnedText:
      case ElementKind::SourceCodeSlice:
        return measure_text(e, args);
      case ElementKind::LineSuffixFlush:
        // A flush while suffixes are pending forces a line break, so the content cannot stay on
        // this line.
        return has_line_suffix_ ? MeasureResult::DoesNotFit : MeasureResult::Undecided;
      case ElementKind::SharedElements:
        push_elements(e.shared_elements());
        return MeasureResult::Undecided;
      case ElementKind::BestFittingChoice:
        return fits_best_fitting(e, args);
      case ElementKind::StartTag:
        return fits_start_tag(e, args);
      case ElementKind::EndTag:
        return fits_end_tag(e, args);
    }
    return MeasureResult::Undecided;
  }

  Printer& p_;
  std::vector<Slice> queue_;
  size_t printer_slices_taken_ = 0;
  std::vector<PrintFrame> stack_;
  size_t printer_frames_popped_ = 0;
  Indentation pending_indent_;
  uint32_t line_width_;
  bool has_line_suffix_;
  bool suffix_breaks_;
  bool must_be_flat_;
  bool suffix_must_fit_ = false;
};

// Measures one fill Entry in the given mode, then returns at its end tag with the line state kept,
// so the next call continues on the same line. A Fill frame carrying the mode is pushed for the
// entry to inherit and is popped again at the end. Anything other than a shared list between
// entries is an error.
Result<bool, DocumentError> Measurer::fill_entry_fits(LayoutMode mode) {
  const FormatElement* first = peek();
  if (first == nullptr || !first->is_start_tag(TagKind::Entry)) {
    return unexpected(DocumentError::expected_start(TagKind::Entry, ActualElement::of(first)));
  }
  push_frame(TagKind::Fill, top().args.with_mode(mode));
  uint32_t depth = 0;
  while (const FormatElement* e = next()) {
    NUVRA_TRY(MeasureResult r, fits_element(*e));
    if (r == MeasureResult::Fits) return true;
    if (r == MeasureResult::DoesNotFit) return false;
    if (e->is_start_tag(TagKind::Entry)) {
      ++depth;
    } else if (e->is_end_tag(TagKind::Entry)) {
      if (depth == 0) return unexpected(DocumentError::start_tag_missing(TagKind::Entry));
      if (--depth == 0) {
        NUVRA_TRY(PrintFrame fill, pop_frame(TagKind::Fill));
        (void)fill;
        return true;
      }
    } else if (e->kind() != ElementKind::SharedElements && depth == 0) {
      return unexpected(DocumentError::expected_start(TagKind::Entry, ActualElement::of(e)));
    }
  }
  return true;
}

// A null element, meaning the queue has ended, is not an entry start.
bool is_entry_start(const FormatElement* e) { return e != nullptr && e->is_start_tag(TagKind::Entry); }

}  // namespace

// A plain measure, not must-be-flat, from wherever the printer currently stands.
Result<bool, DocumentError> fits_on_line(Printer& p) {
  Measurer measurer(p, false);
  return measurer.fits_all();
}

// Measures the group's content flat and picks Expanded if it overflows. Flat is recorded before
// measuring so that conditions inside the group see it. The frame is pushed only for the measure
// and removed before the result is checked.
Result<LayoutMode, DocumentError> flat_group_print_mode(Printer& p, TagKind kind, GroupId id, FrameArgs args) {
  // An enclosing measure already covered this content.
  if (args.mode == LayoutMode::Flat && p.measured_group_fits) return LayoutMode::Flat;
  // This flag lets groups nested in flat content that has been measured here skip their own
  // measure.
  p.measured_group_fits = true;
  if (id.is_present()) p.group_modes.record(id, LayoutMode::Flat);
  p.stack.push_back(PrintFrame{false, kind, args.with_mode(LayoutMode::Flat)});
  auto fits = fits_on_line(p);
  p.stack.pop_back();
  if (!fits.ok()) return unexpected(fits.error());
  return fits.value() ? LayoutMode::Flat : LayoutMode::Expanded;
}

// Measures each variant except the last, in order, in flat mode under the choice's measure mode,
// and prints the first one that fits. For example, with three variants, 0 and 1 are measured and 2
// is the fallback.
Status print_best_fitting(Printer& p, const FormatElement& element) {
  const ChoiceList& choice = element.choice();
  check_best_fitting_variants(choice);
  const FrameArgs args = p.top().args;
  const FormatElement* elements = choice.elements.data();

  // This content already sits inside a flat measure that fitted, so the first variant is printed
  // without a measure.
  if (args.mode == LayoutMode::Flat && p.measured_group_fits) {
    VariantSpan first = choice.variants.front();
    p.queue.push(elements + first.begin, elements + first.end);
    return print_entry(p, args, TagKind::BestFittingEntry);
  }
  p.measured_group_fits = true;

  for (size_t i = 0; i + 1 < choice.variants.size(); ++i) {
    VariantSpan variant = choice.variants[i];
    const FormatElement* start = elements + variant.begin;
    if (!start->is_start_tag(TagKind::BestFittingEntry)) {
      return unexpected(DocumentError::expected_start(TagKind::BestFittingEntry, ActualElement::of(start)));
    }
    p.queue.push(start + 1, elements + variant.end);
    FrameArgs measure_args = args.with_mode(LayoutMode::Flat);
    measure_args.measure = measure_mode_of(choice.mode);
    p.stack.push_back(PrintFrame{false, TagKind::BestFittingEntry, measure_args});
    auto fits = fits_on_line(p);
    p.stack.pop_back();
    // The temporary slice and frame are removed before the result is inspected, so an error still
    // leaves the printer as it was.
    p.queue.pop_slice();
    if (!fits.ok()) return unexpected(fits.error());
    if (fits.value()) {
      // The pushed slice now includes the BestFittingEntry start tag, the same form print_entry
      // gets in every branch here.
      p.queue.push(start, elements + variant.end);
      return print_entry(p, args.with_mode(LayoutMode::Flat), TagKind::BestFittingEntry);
    }
  }
  // The most expanded variant is the fallback and is never measured.
  VariantSpan last = choice.variants.back();
  p.queue.push(elements + last.begin, elements + last.end);
  return print_entry(p, args.with_mode(LayoutMode::Expanded), TagKind::BestFittingEntry);
}

// Prints a fill's alternating item and separator entries in steps. Each step measures the item,
// its separator and the next item, counting how many item-separator pairs are followed by a
// fitting item. For example, if items a, b and c all fit, two flat pairs are counted and c prints
// flat with no separator after it.
Status print_fill(Printer& p) {
  const FrameArgs args = p.top().args;
  // Already inside a fitting flat measure, so only the Fill frame is pushed, and the entries are
  // left to the printer's normal loop.
  if (args.mode == LayoutMode::Flat && p.measured_group_fits) {
    p.stack.push_back(PrintFrame{false, TagKind::Fill, args.with_mode(LayoutMode::Flat)});
    return {};
  }
  p.stack.push_back(PrintFrame{false, TagKind::Fill, args});
  const FrameArgs flat_args = args.with_mode(LayoutMode::Flat);

  while (is_entry_start(p.queue.peek())) {
    FillPairLayout layout = FillPairLayout::Flat;
    uint32_t flat_pairs = 0;
    {
      // One measurer per step: measuring a pair's next item is also the first half of
      // measuring the following pair.
      Measurer measurer(p, true);
      // A must-be-flat measure, so any forced break inside an item counts as not fitting.
      NUVRA_TRY(bool item_fits, measurer.fill_entry_fits(LayoutMode::Flat));
      if (!item_fits) {
        layout = FillPairLayout::Expanded;
      } else {
        while (true) {
          if (!is_entry_start(measurer.peek())) {
            layout = FillPairLayout::Flat;
            break;
          }
          NUVRA_TRY(bool separator_fits, measurer.fill_entry_fits(LayoutMode::Flat));
          if (!separator_fits) {
            layout = FillPairLayout::ItemMaybeFlat;
            break;
          }
          if (!is_entry_start(measurer.peek())) {
            layout = FillPairLayout::Flat;
            break;
          }
          NUVRA_TRY(bool next_fits, measurer.fill_entry_fits(LayoutMode::Flat));
          if (!next_fits) {
            layout = FillPairLayout::ItemFlatSeparatorExpanded;
            break;
          }
          ++flat_pairs;
        }
      }
    }
    // Set after the measurer is gone, so groups inside the flat entries printed next take the
    // shortcut in flat_group_print_mode.
    p.measured_group_fits = true;

    // Each confirmed pair is an item and its separator, both printed flat.
    for (uint32_t i = 0; i < flat_pairs; ++i) {
      NUVRA_TRY_VOID(print_entry(p, flat_args, TagKind::Entry));
      NUVRA_TRY_VOID(print_entry(p, flat_args, TagKind::Entry));
    }

    LayoutMode item_mode = LayoutMode::Flat;
    switch (layout) {
      case FillPairLayout::Flat:
      case FillPairLayout::ItemFlatSeparatorExpanded:
        item_mode = LayoutMode::Flat;
        break;
      case FillPairLayout::Expanded:
        item_mode = LayoutMode::Expanded;
        break;
      case FillPairLayout::ItemMaybeFlat: {
        Measurer measurer(p, true);
        NUVRA_TRY(bool item_fits, measurer.fill_entry_fits(LayoutMode::Flat));
        // The item fitted when the step was measured, but content printed since then can
        // sit wider than that measure assumed (FitsExpanded content is measured expanded
        // yet prints in the frame's mode). An item that no longer fits prints expanded
        // rather than failing the whole print.
        if (!item_fits) {
          item_mode = LayoutMode::Expanded;
          break;
        }
        // The separator is retried expanded. If it fits that way, the item before it can stay
        // flat.
        NUVRA_TRY(bool separator_fits, measurer.fill_entry_fits(LayoutMode::Expanded));
        item_mode = separator_fits ? LayoutMode::Flat : LayoutMode::Expanded;
        break;
      }
    }
    NUVRA_TRY_VOID(print_entry(p, args.with_mode(item_mode), TagKind::Entry));

    if (is_entry_start(p.queue.peek())) {
      // Only a fully flat step keeps its separator flat. Every other layout breaks at the
      // separator.
      LayoutMode separator_mode = layout == FillPairLayout::Flat ? LayoutMode::Flat : LayoutMode::Expanded;
      // A group inside an expanded separator measures against the flat forms of the
      // entries that follow.
      p.stack.push_back(PrintFrame{false, TagKind::Fill, flat_args});
      NUVRA_TRY_VOID(print_entry(p, args.with_mode(separator_mode), TagKind::Entry));
      const PrintFrame& top = p.top();
      // The separator must leave the extra Fill frame on top, and that frame is removed here.
      if (top.is_root || top.kind != TagKind::Fill) return unexpected(pop_error(top, TagKind::Fill));
      p.stack.pop_back();
    }
  }

  // The Fill end tag is only peeked here, not taken, and it must be the next element once the
  // entries run out.
  const FormatElement* next = p.queue.peek();
  if (next == nullptr || !next->is_end_tag(TagKind::Fill)) {
    return unexpected(missing_end_error(p.top(), TagKind::Fill));
  }
  return {};
}

}  // namespace nuvra::fexo_formatter::detail
