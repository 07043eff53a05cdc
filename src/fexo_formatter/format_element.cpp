// Element construction and ownership, text widths and the two whole-document walks
// (element_will_break, propagate_expand). Both walks use explicit stacks: shared lists
// and choices nest as deep as the builder made them, and the call stack must not grow
// with that.
#include "fexo_formatter/format_element.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "util/internal_error.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::fexo_formatter {

// Elements stay one small fixed-size record.
static_assert(sizeof(FormatElement) <= 24);

// ---------------------------------------------------------------- widths

uint32_t char_column_width(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return 1;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return 0;
  int width = unicode::char_width(c);
  return width > 0 ? static_cast<uint32_t>(width) : 0;
}

TextWidth measure_text_width(std::string_view text, uint8_t indent_width) {
  uint64_t width = 0;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte == '\n') return TextWidth::multiline();
      width += byte == '\t' ? indent_width : char_column_width(byte);
      ++i;
      continue;
    }
    uint32_t length = 1;
    char32_t c = utf8::decode(text, i, &length);
    width += char_column_width(c);
    i += length;
  }
  return TextWidth::single_line(width);
}

// ---------------------------------------------------------------- shared lists, choices

SharedList* retain_shared(SharedList* list) {
  ++list->refs;
  return list;
}

void release_shared(SharedList* list) {
  if (list != nullptr && --list->refs == 0) delete list;
}

namespace {

std::unique_ptr<ChoiceList> make_choice(std::vector<FormatElement> elements, BestFittingMode mode) {
  auto choice = std::make_unique<ChoiceList>();
  choice->elements = std::move(elements);
  choice->mode = mode;
  const auto& list = choice->elements;
  uint32_t n = static_cast<uint32_t>(list.size());
  uint32_t i = 0;
  while (i < n) {
    uint32_t begin = i;
    if (list[i].is_start_tag(TagKind::BestFittingEntry)) {
      uint32_t depth = 0;
      for (; i < n; ++i) {
        if (list[i].is_start_tag(TagKind::BestFittingEntry)) {
          ++choice->entry_start_count;
          ++depth;
        } else if (list[i].is_end_tag(TagKind::BestFittingEntry) && --depth == 0) {
          ++i;
          break;
        }
      }
    } else {
      // A stray element between variants forms a one-element variant; the printer
      // reports it as ExpectedStart when it reaches it.
      ++i;
    }
    choice->variants.push_back(VariantSpan{begin, i});
  }
  return choice;
}

}  // namespace

void check_best_fitting_variants(const ChoiceList& choice) {
  if (choice.entry_start_count < 2) {
    internal_failure("Requires at least the least expanded and most expanded variants");
  }
  if (!choice.elements.front().is_start_tag(TagKind::BestFittingEntry)) {
    internal_failure("A best-fitting choice must begin with a BestFittingEntry start tag");
  }
}

// ---------------------------------------------------------------- element construction

FormatElement FormatElement::line(LineKind kind) {
  FormatElement e(ElementKind::Line);
  e.line_ = kind;
  return e;
}

FormatElement FormatElement::expand_enclosing(ExpandReach reach) {
  FormatElement e(ElementKind::ExpandEnclosing);
  e.reach_ = reach;
  return e;
}

FormatElement FormatElement::source_offset(uint32_t offset) {
  FormatElement e(ElementKind::SourceOffset);
  e.offset_ = offset;
  return e;
}

FormatElement FormatElement::static_text(std::string_view text) {
  ensure(text.size() < UINT32_MAX, "Static text longer than 4 GiB");
  FormatElement e(ElementKind::StaticText);
  e.text_ = Text{text.data(), static_cast<uint32_t>(text.size()), 0};
  return e;
}

FormatElement FormatElement::owned_text(std::string_view text, TextWidth width) {
  ensure(text.size() < UINT32_MAX, "Owned text longer than 4 GiB");
  FormatElement e(ElementKind::OwnedText);
  char* copy = nullptr;
  if (!text.empty()) {
    copy = new char[text.size()];
    std::memcpy(copy, text.data(), text.size());
  }
  e.text_ = Text{copy, static_cast<uint32_t>(text.size()), width.encoded()};
  return e;
}

FormatElement FormatElement::source_code_slice(SourceCodeSlice slice, TextWidth width) {
  FormatElement e(ElementKind::SourceCodeSlice);
  e.slice_ = Slice{slice.start, slice.end, width.encoded()};
  return e;
}

FormatElement FormatElement::shared(SharedList* list) {
  ensure(list != nullptr, "SharedElements without a list");
  FormatElement e(ElementKind::SharedElements);
  e.shared_ = list;
  return e;
}

FormatElement FormatElement::shared(std::vector<FormatElement> elements) {
  auto* list = new SharedList{1, std::move(elements)};
  return shared(list);
}

FormatElement FormatElement::best_fitting_choice(std::vector<FormatElement> elements, BestFittingMode mode) {
  FormatElement e(ElementKind::BestFittingChoice);
  e.choice_ = make_choice(std::move(elements), mode).release();
  return e;
}

FormatElement FormatElement::start(TagKind kind) {
  FormatElement e(ElementKind::StartTag);
  e.tag_.kind = kind;
  return e;
}

FormatElement FormatElement::end(TagKind kind) {
  FormatElement e(ElementKind::EndTag);
  e.tag_.kind = kind;
  return e;
}

FormatElement FormatElement::start_align(uint8_t count) {
  ensure(count != 0, "Align count must not be 0");
  FormatElement e = start(TagKind::Align);
  e.tag_.mode = count;
  return e;
}

FormatElement FormatElement::start_dedent(DedentMode mode) {
  FormatElement e = start(TagKind::Dedent);
  e.tag_.mode = static_cast<uint8_t>(mode);
  return e;
}

FormatElement FormatElement::start_group(GroupId id, GroupExpand expand, TailComments tail) {
  FormatElement e = start(TagKind::Group);
  e.tag_.group = id.value;
  e.tag_.expand = static_cast<uint8_t>(expand);
  if (tail == TailComments::PassOn) e.tag_.flags = FLAG_PASS_ON;
  return e;
}

FormatElement FormatElement::start_conditional_group(Condition condition, GroupExpand expand, TailComments tail) {
  FormatElement e = start(TagKind::ConditionalGroup);
  e.tag_.group = condition.group.value;
  e.tag_.mode = static_cast<uint8_t>(condition.mode);
  e.tag_.expand = static_cast<uint8_t>(expand);
  e.tag_.flags = FLAG_HAS_CONDITION;
  if (tail == TailComments::PassOn) e.tag_.flags |= FLAG_PASS_ON;
  return e;
}

FormatElement FormatElement::start_conditional_content(Condition condition) {
  FormatElement e = start(TagKind::ConditionalContent);
  e.tag_.group = condition.group.value;
  e.tag_.mode = static_cast<uint8_t>(condition.mode);
  e.tag_.flags = FLAG_HAS_CONDITION;
  return e;
}

FormatElement FormatElement::start_indent_if_group_breaks(GroupId id) {
  ensure(id.is_present(), "IndentIfGroupBreaks requires a group id");
  FormatElement e = start(TagKind::IndentIfGroupBreaks);
  e.tag_.group = id.value;
  return e;
}

FormatElement FormatElement::start_line_suffix(uint32_t reserved_width) {
  FormatElement e = start(TagKind::LineSuffix);
  e.tag_.value = reserved_width;
  return e;
}

FormatElement FormatElement::start_verbatim(VerbatimKind kind, uint32_t length) {
  FormatElement e = start(TagKind::Verbatim);
  e.tag_.mode = static_cast<uint8_t>(kind);
  e.tag_.value = length;
  return e;
}

FormatElement FormatElement::start_labelled(LabelId label) {
  FormatElement e = start(TagKind::Labelled);
  e.tag_.value = label.value;
  return e;
}

FormatElement FormatElement::start_fits_expanded(std::optional<Condition> condition, bool propagated_expand) {
  FormatElement e = start(TagKind::FitsExpanded);
  if (condition) {
    e.tag_.group = condition->group.value;
    e.tag_.mode = static_cast<uint8_t>(condition->mode);
    e.tag_.flags |= FLAG_HAS_CONDITION;
  }
  if (propagated_expand) e.tag_.flags |= FLAG_PROPAGATED;
  return e;
}

FormatElement FormatElement::start_best_fit_parenthesize(GroupId id) {
  FormatElement e = start(TagKind::BestFitParenthesize);
  e.tag_.group = id.value;
  return e;
}

// ---------------------------------------------------------------- ownership

void FormatElement::release() {
  switch (kind_) {
    case ElementKind::OwnedText:
      delete[] text_.ptr;
      break;
    case ElementKind::SharedElements:
      release_shared(shared_);
      break;
    case ElementKind::BestFittingChoice:
      delete choice_;
      break;
    default:
      break;
  }
  kind_ = ElementKind::Space;
}

void FormatElement::copy_from(const FormatElement& other) {
  kind_ = other.kind_;
  switch (other.kind_) {
    case ElementKind::OwnedText: {
      char* copy = nullptr;
      if (other.text_.length != 0) {
        copy = new char[other.text_.length];
        std::memcpy(copy, other.text_.ptr, other.text_.length);
      }
      text_ = Text{copy, other.text_.length, other.text_.width};
      break;
    }
    case ElementKind::SharedElements:
      shared_ = retain_shared(other.shared_);
      break;
    case ElementKind::BestFittingChoice:
      choice_ = new ChoiceList(*other.choice_);
      break;
    default:
      // Every other payload is plain data; the largest union member covers it.
      std::memcpy(static_cast<void*>(&text_), static_cast<const void*>(&other.text_), sizeof(Text));
      break;
  }
}

FormatElement::FormatElement(const FormatElement& other) : kind_(ElementKind::Space) { copy_from(other); }

FormatElement::FormatElement(FormatElement&& other) noexcept : kind_(other.kind_) {
  std::memcpy(static_cast<void*>(&text_), static_cast<const void*>(&other.text_), sizeof(Text));
  other.kind_ = ElementKind::Space;
}

FormatElement& FormatElement::operator=(const FormatElement& other) {
  if (this != &other) {
    FormatElement copy(other);
    *this = std::move(copy);
  }
  return *this;
}

FormatElement& FormatElement::operator=(FormatElement&& other) noexcept {
  if (this != &other) {
    release();
    kind_ = other.kind_;
    std::memcpy(static_cast<void*>(&text_), static_cast<const void*>(&other.text_), sizeof(Text));
    other.kind_ = ElementKind::Space;
  }
  return *this;
}

FormatElement::~FormatElement() { release(); }

TextWidth FormatElement::text_width() const {
  switch (kind_) {
    case ElementKind::StaticText:
      return TextWidth::single_line(text_.length);
    case ElementKind::OwnedText:
      return TextWidth::from_encoded(text_.width);
    case ElementKind::SourceCodeSlice:
      return TextWidth::from_encoded(slice_.width);
    default:
      return TextWidth::single_line(0);
  }
}

std::span<const FormatElement> FormatElement::shared_elements() const {
  return std::span<const FormatElement>(shared_->elements);
}

// ---------------------------------------------------------------- element_will_break

namespace {

bool is_multiline_text(const FormatElement& e) {
  return (e.kind() == ElementKind::OwnedText || e.kind() == ElementKind::SourceCodeSlice) &&
         e.text_width().is_multiline();
}

}  // namespace

bool element_will_break(std::span<const FormatElement> elements) {
  struct Walk {
    const FormatElement* cur;
    const FormatElement* end;
    uint32_t ignore_depth;
  };
  std::vector<Walk> walks{{elements.data(), elements.data() + elements.size(), 0}};
  // A list walked once without a break never breaks; shared lists nested in shared lists
  // would otherwise be walked once per path to them.
  std::unordered_set<const SharedList*> walked;
  while (!walks.empty()) {
    Walk& w = walks.back();
    if (w.cur == w.end) {
      walks.pop_back();
      continue;
    }
    const FormatElement& e = *w.cur++;
    if (e.is_start_tag(TagKind::LineSuffix) || e.is_start_tag(TagKind::FitsExpanded)) {
      ++w.ignore_depth;
      continue;
    }
    if (e.is_end_tag(TagKind::LineSuffix) || e.is_end_tag(TagKind::FitsExpanded)) {
      if (w.ignore_depth > 0) --w.ignore_depth;
      continue;
    }
    if (w.ignore_depth > 0) continue;
    switch (e.kind()) {
      case ElementKind::Line:
        if (e.is_hard_line()) return true;
        break;
      case ElementKind::ExpandEnclosing:
        return true;
      case ElementKind::OwnedText:
      case ElementKind::SourceCodeSlice:
        if (is_multiline_text(e)) return true;
        break;
      case ElementKind::StartTag:
        if (e.tag_kind() == TagKind::Group && e.group_expand() != GroupExpand::Auto) return true;
        break;
      case ElementKind::SharedElements: {
        const SharedList* list = e.shared_list();
        if (walked.insert(list).second) {
          walks.push_back({list->elements.data(), list->elements.data() + list->elements.size(), 0});
        }
        break;
      }
      case ElementKind::BestFittingChoice: {
        const ChoiceList& choice = e.choice();
        check_best_fitting_variants(choice);
        const FormatElement* first = choice.elements.data();
        walks.push_back({first, first + choice.variants.front().end, 0});
        break;
      }
      default:
        break;
    }
  }
  return false;
}

// ---------------------------------------------------------------- propagate_expand

void propagate_expand(std::span<FormatElement> elements) {
  enum class FrameKind : uint8_t { Group, ConditionalGroup, FitsExpanded, BestFitting, BestFitParenthesize };
  struct Frame {
    FrameKind kind;
    FormatElement* tag;
    bool saved_expands;
    // A BreakingAfter expansion met in this group and not yet followed by a line of it.
    bool pending = false;
  };
  enum class WalkKind : uint8_t { Root, Shared, Choice };
  // What a walked list does to the frame it stands in, cached per shared list: it expands
  // it; it holds a line at its own level (which settles a pending expansion from before
  // it); it leaves a pending expansion behind.
  struct Effect {
    bool expands = false;
    bool line = false;
    bool pending = false;
    // A line settles an expansion pending since earlier in the list: the list itself
    // expands the frame.
    void record_line() {
      if (pending) expands = true;
      line = true;
      pending = false;
    }
  };
  struct Walk {
    FormatElement* cur;
    FormatElement* end;
    WalkKind kind;
    size_t base;  // the frame depth of the list's own level
    const SharedList* list;
    Effect effect;
  };

  std::vector<Frame> frames;
  std::vector<Walk> walks{{elements.data(), elements.data() + elements.size(), WalkKind::Root, 0, nullptr, {}}};
  std::unordered_map<const SharedList*, Effect> cache;

  auto mark = [](Frame& frame) {
    switch (frame.kind) {
      case FrameKind::Group:
        if (frame.tag->group_expand() == GroupExpand::Auto) frame.tag->set_group_expand(GroupExpand::Propagated);
        break;
      case FrameKind::ConditionalGroup:
        frame.tag->set_group_expand(GroupExpand::Propagated);
        break;
      case FrameKind::FitsExpanded:
        frame.tag->set_fits_expanded_propagated();
        break;
      case FrameKind::BestFitting:
      case FrameKind::BestFitParenthesize:
        break;
    }
  };
  // An expanding element sets the current list's flag and marks the innermost frame.
  auto expand = [&] {
    walks.back().effect.expands = true;
    if (!frames.empty()) mark(frames.back());
  };
  // Frames with a pending expansion that wait for the next line, and those whose next line
  // came inside a nested frame (that frame, the pending frame): when the nested group is
  // sure to expand, the comment's line ends there and the pending frame is left alone.
  std::vector<size_t> waiting;
  std::vector<std::pair<size_t, size_t>> awaiting;
  // A line settles the innermost frame's pending expansion (the group expands) and makes
  // the innermost frame the one that decides for the pending frames around it.
  auto line = [&] {
    Walk& w = walks.back();
    if (frames.size() == w.base) w.effect.record_line();
    if (frames.empty()) return;
    const size_t top = frames.size() - 1;
    for (size_t index : waiting) {
      if (index != top) awaiting.emplace_back(top, index);
    }
    waiting.clear();
    if (!frames.back().pending) return;
    frames.back().pending = false;
    mark(frames.back());
  };
  // A BreakingAfter expansion waits for the next line in a group; any other frame is
  // marked at once. A list records it either way: where it is used again, the frame
  // around decides.
  auto pend = [&] {
    Walk& w = walks.back();
    if (frames.size() == w.base) w.effect.pending = true;
    if (frames.empty()) return;
    Frame& top = frames.back();
    if (top.kind != FrameKind::Group && top.kind != FrameKind::ConditionalGroup) {
      mark(top);
    } else if (!top.pending) {
      top.pending = true;
      waiting.push_back(frames.size() - 1);
    }
  };
  auto apply = [&](const Effect& effect) {
    if (effect.line) line();
    if (effect.expands) expand();
    if (effect.pending) pend();
  };
  auto pop = [&]() -> std::optional<Frame> {
    if (frames.empty()) return std::nullopt;
    const size_t index = frames.size() - 1;
    Frame f = frames.back();
    frames.pop_back();
    std::erase(waiting, index);
    // The entries naming this frame as candidate were added after every entry naming an
    // outer one.
    const bool expanded = (f.kind == FrameKind::Group || f.kind == FrameKind::ConditionalGroup) &&
                          f.tag->group_expand() != GroupExpand::Auto;
    while (!awaiting.empty() && awaiting.back().first == index) {
      const size_t pending = awaiting.back().second;
      awaiting.pop_back();
      if (!frames[pending].pending) continue;
      if (expanded) {
        frames[pending].pending = false;
      } else {
        waiting.push_back(pending);
      }
    }
    return f;
  };

  while (!walks.empty()) {
    Walk& w = walks.back();
    if (w.cur == w.end) {
      Walk done = w;
      walks.pop_back();
      if (done.kind == WalkKind::Shared) {
        cache[done.list] = done.effect;
        // The frames saw the list's elements as they came; the enclosing list's own
        // record still needs them.
        Walk& outer = walks.back();
        if (frames.size() == outer.base) {
          if (done.effect.line) outer.effect.record_line();
          if (done.effect.pending) outer.effect.pending = true;
        }
        if (done.effect.expands) expand();
      } else if (done.kind == WalkKind::Choice) {
        pop();  // the BestFitting frame; the choice never expands its parent
      }
      continue;
    }
    FormatElement& e = *w.cur++;
    bool expands = false;
    switch (e.kind()) {
      case ElementKind::StartTag:
        switch (e.tag_kind()) {
          case TagKind::Group:
            frames.push_back({FrameKind::Group, &e, false});
            break;
          case TagKind::ConditionalGroup:
            frames.push_back({FrameKind::ConditionalGroup, &e, false});
            break;
          case TagKind::FitsExpanded:
            frames.push_back({FrameKind::FitsExpanded, &e, w.effect.expands});
            break;
          case TagKind::BestFitParenthesize:
            frames.push_back({FrameKind::BestFitParenthesize, &e, w.effect.expands});
            w.effect.expands = false;
            break;
          default:
            break;
        }
        break;
      case ElementKind::EndTag:
        switch (e.tag_kind()) {
          case TagKind::Group:
          case TagKind::ConditionalGroup: {
            FrameKind want = e.tag_kind() == TagKind::Group ? FrameKind::Group : FrameKind::ConditionalGroup;
            auto f = pop();
            expands = f && f->kind == want && f->tag->group_expand() != GroupExpand::Auto;
            // No line of the group came after the comment: it expands, or hands the
            // expansion to the group around it.
            if (!expands && f && f->pending) {
              if (f->tag->tail_comments() == TailComments::PassOn) {
                pend();
              } else {
                mark(*f);
                expands = true;
              }
            }
            break;
          }
          case TagKind::FitsExpanded: {
            auto f = pop();
            if (f && f->kind == FrameKind::FitsExpanded) w.effect.expands = f->saved_expands;
            break;
          }
          case TagKind::BestFitParenthesize: {
            auto f = pop();
            if (f && f->kind == FrameKind::BestFitParenthesize) w.effect.expands = f->saved_expands;
            break;
          }
          default:
            break;
        }
        break;
      case ElementKind::Line:
        line();
        expands = e.is_hard_line();
        break;
      case ElementKind::ExpandEnclosing:
        if (e.expand_reach() == ExpandReach::BreakingAfter) {
          pend();
        } else {
          expands = true;
        }
        break;
      case ElementKind::OwnedText:
      case ElementKind::SourceCodeSlice:
        expands = is_multiline_text(e);
        break;
      case ElementKind::SharedElements: {
        SharedList* list = e.shared_list();
        auto it = cache.find(list);
        if (it != cache.end()) {
          apply(it->second);
        } else {
          // Marked as walking, so a (malformed) list containing itself cannot loop.
          cache[list] = Effect{};
          walks.push_back({list->elements.data(), list->elements.data() + list->elements.size(), WalkKind::Shared,
                           frames.size(), list, {}});
        }
        break;
      }
      case ElementKind::BestFittingChoice: {
        frames.push_back({FrameKind::BestFitting, &e, false});
        auto& list = e.choice_mut().elements;
        walks.push_back({list.data(), list.data() + list.size(), WalkKind::Choice, frames.size(), nullptr, {}});
        break;
      }
      default:
        break;
    }
    if (expands) expand();
  }
}

}  // namespace nuvra::fexo_formatter
