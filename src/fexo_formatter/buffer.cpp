// ElementBuffer, NoSoftBreakBuffer and the cached flat rewrite of shared lists.
// Rewriting is cached per list identity, so a list shared n times is rewritten once and a
// list that needs no change is returned as is.
#include "fexo_formatter/buffer.h"

#include <cstring>
#include <string>

#include "util/internal_error.h"

namespace nuvra::fexo_formatter {

namespace {

// Shared lists nest only as deep as the formatter's memoized content; the bound keeps a
// malformed document from exhausting the call stack.
constexpr int MAX_SHARED_NESTING = 512;

}  // namespace

// Each argument is called with this buffer in list order. NUVRA_TRY_VOID stops at the first
// failing argument, so later arguments never run.
FormatResult Buffer::write_fmt(std::initializer_list<FormatFn> arguments) {
  for (const FormatFn& argument : arguments) {
    NUVRA_TRY_VOID(argument(*this));
  }
  return {};
}

// ---------------------------------------------------------------- ElementBuffer

FormatResult ElementBuffer::write_element(FormatElement element) {
  // Indices into a document are 32-bit.
  if (elements_.size() >= UINT32_MAX) internal_failure("Element buffer grew beyond its addressable size");
  // The guard above ensures every stored index still fits in 32 bits before the element is added.
  elements_.push_back(std::move(element));
  return {};
}

// Only Position snapshots are accepted. Restoring truncates back to the recorded length, so a
// snapshot taken at 5 elements and restored at 8 drops the last 3.
void ElementBuffer::restore_snapshot(BufferSnapshot snapshot) {
  if (snapshot.kind != BufferSnapshot::Kind::Position) {
    internal_failure("Tried to unwrap Any snapshot as a position.");
  }
  // A position beyond the current size means the buffer already shrank below it, which would leave
  // nothing valid to erase back to.
  if (elements_.size() < snapshot.position) {
    internal_failure(
        "Outdated snapshot. This buffer contains fewer elements than at the time the snapshot was taken.\n"
        "Make sure that you take and restore the snapshot in order and that this snapshot belongs to the current "
        "buffer.");
  }
  elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(snapshot.position), elements_.end());
}

// ---------------------------------------------------------------- rewrite cache

SharedRewriteCache::~SharedRewriteCache() {
  // Each entry was retained twice by insert, once for the key list and once for its rewrite. Both
  // are released here, even when the two are the same list.
  for (auto& [key, lists] : map_) {
    release_shared(lists.first);
    release_shared(lists.second);
  }
}

// The key pairs the list's address with its element count, so a list that has grown since it was
// cached misses. A hit is returned without an added reference.
SharedList* SharedRewriteCache::find(const SharedList* list) const {
  auto it = map_.find(Key{list, list->elements.size()});
  return it == map_.end() ? nullptr : it->second.second;
}

void SharedRewriteCache::insert(SharedList* list, SharedList* rewritten) {
  // try_emplace keeps the first entry for a key. Only a newly inserted entry is retained, which
  // keeps the counts in balance with the destructor.
  auto [it, inserted] = map_.try_emplace(Key{list, list->elements.size()}, list, rewritten);
  if (!inserted) return;
  retain_shared(list);
  retain_shared(rewritten);
}

namespace {

// True for the elements that the flat rewrite drops or replaces: soft lines, best-fitting choices,
// expand markers, and conditional-content or best-fitting-entry tags.
bool must_change(const FormatElement& e) {
  switch (e.kind()) {
    case ElementKind::Line:
      return e.line_kind() == LineKind::SpaceOrBreak || e.line_kind() == LineKind::BreakOrNothing;
    case ElementKind::BestFittingChoice:
    case ElementKind::ExpandEnclosing:
      return true;
    case ElementKind::StartTag:
    case ElementKind::EndTag:
      return e.tag_kind() == TagKind::ConditionalContent || e.tag_kind() == TagKind::BestFittingEntry;
    default:
      return false;
  }
}

// Returns a retained reference, either to list itself when nothing changes or to a new flat copy.
// The first loop only finds where a change starts and does not copy anything.
SharedList* clean_nested(SharedList* list, SharedRewriteCache& cache, int nesting) {
  // A cache hit is retained before it is returned, because find adds no reference.
  if (SharedList* hit = cache.find(list)) return retain_shared(hit);
  if (nesting > MAX_SHARED_NESTING) internal_failure("Shared element lists nest too deeply");

  const std::vector<FormatElement>& elements = list->elements;
  // first starts at size(), meaning no element needs a change.
  size_t first = elements.size();
  for (size_t i = 0; i < elements.size(); ++i) {
    const FormatElement& e = elements[i];
    if (must_change(e)) {
      first = i;
      break;
    }
    if (e.kind() == ElementKind::SharedElements) {
      // Cached, so the rewrite below reuses it.
      SharedList* nested = clean_nested(e.shared_list(), cache, nesting + 1);
      // The lists are compared by address. The nested reference is dropped right away because the
      // cache keeps its own, and the later rewrite finds it there.
      bool differs = nested != e.shared_list();
      release_shared(nested);
      if (differs) {
        first = i;
        break;
      }
    }
  }
  if (first == elements.size()) {
    cache.insert(list, list);
    return retain_shared(list);
  }

  // Elements before first are copied as is; rewriting starts at first.
  std::vector<FormatElement> out(elements.begin(), elements.begin() + first);
  struct Span {
    const FormatElement* cur;
    const FormatElement* end;
  };
  // The rewrite walks a stack of element spans. A best-fitting choice pushes a span for its first
  // variant instead of recursing.
  std::vector<Span> work{{elements.data() + first, elements.data() + elements.size()}};
  // depth counts ConditionalContent tags nested inside an Expanded one, and everything inside is
  // skipped. For example, Expanded start gives 1, a nested start 2, an end 1, and the final end 0,
  // which is skipped too.
  uint32_t depth = 0;
  while (!work.empty()) {
    Span& s = work.back();
    if (s.cur == s.end) {
      work.pop_back();
      continue;
    }
    const FormatElement& e = *s.cur++;
    if (depth > 0) {
      if (e.is_start_tag(TagKind::ConditionalContent)) {
        ++depth;
      } else if (e.is_end_tag(TagKind::ConditionalContent)) {
        --depth;
      }
      continue;
    }
    switch (e.kind()) {
      case ElementKind::Line:
        // SpaceOrBreak becomes a plain space and BreakOrNothing is dropped. Every other line kind
        // is kept.
        if (e.line_kind() == LineKind::SpaceOrBreak) {
          out.push_back(FormatElement::space());
        } else if (e.line_kind() != LineKind::BreakOrNothing) {
          out.push_back(e);
        }
        break;
      case ElementKind::SharedElements:
        // The nested rewrite was often cached by the first loop. Its returned reference is owned
        // by the new shared element.
        out.push_back(FormatElement::shared(clean_nested(e.shared_list(), cache, nesting + 1)));
        break;
      case ElementKind::ExpandEnclosing:
        break;
      // Only the first variant's elements are kept, the range from 0 to variants.front().end.
      // check_best_fitting_variants runs before front() is read.
      case ElementKind::BestFittingChoice: {
        const ChoiceList& choice = e.choice();
        check_best_fitting_variants(choice);
        const FormatElement* begin = choice.elements.data();
        work.push_back({begin, begin + choice.variants.front().end});
        break;
      }
      case ElementKind::StartTag:
        if (e.tag_kind() == TagKind::ConditionalContent) {
          // A conditional start tag is always dropped. Its contents are kept unless its mode is
          // Expanded.
          if (e.condition().mode == LayoutMode::Expanded) depth = 1;
        } else if (e.tag_kind() != TagKind::BestFittingEntry) {
          out.push_back(e);
        }
        break;
      case ElementKind::EndTag:
        if (e.tag_kind() != TagKind::ConditionalContent && e.tag_kind() != TagKind::BestFittingEntry) {
          out.push_back(e);
        }
        break;
      default:
        out.push_back(e);
        break;
    }
  }
  // The new list starts with a count of 1, which goes to the caller, and insert adds the cache's
  // own reference.
  auto* rewritten = new SharedList{1, std::move(out)};
  cache.insert(list, rewritten);
  return rewritten;  // the creation reference becomes the caller's
}

// The snapshot pairs the inner buffer's snapshot with the conditional depth. NAME is compared
// against type_name() before restore_snapshot downcasts to this type.
struct NoSoftBreakSnapshot final : BufferSnapshot::AnyValue {
  static constexpr const char* NAME = "NoSoftBreakBufferSnapshot";
  BufferSnapshot inner;
  uint32_t depth = 0;
  const char* type_name() const override { return NAME; }
};

}  // namespace

// The top-level call starts the nesting count at 0.
SharedList* clean_shared_elements(SharedList* list, SharedRewriteCache& cache) { return clean_nested(list, cache, 0); }

// ---------------------------------------------------------------- NoSoftBreakBuffer

FormatResult NoSoftBreakBuffer::write_element(FormatElement element) {
  // This applies the same flat rewrite as clean_nested, but as a stream. conditional_depth_ stops
  // counting up at UINT32_MAX.
  if (conditional_depth_ > 0) {
    if (element.is_start_tag(TagKind::ConditionalContent)) {
      if (conditional_depth_ < UINT32_MAX) ++conditional_depth_;
    } else if (element.is_end_tag(TagKind::ConditionalContent)) {
      --conditional_depth_;
    }
    return {};
  }
  switch (element.kind()) {
    case ElementKind::Line:
      // A SpaceOrBreak line is written as a space, so words stay apart without a soft break.
      if (element.line_kind() == LineKind::SpaceOrBreak) return inner_->write_element(FormatElement::space());
      if (element.line_kind() == LineKind::BreakOrNothing) return {};
      return inner_->write_element(std::move(element));
    case ElementKind::SharedElements:
      // Shared lists are rewritten through the buffer's own cache_, so a list shared many times is
      // rewritten once.
      return inner_->write_element(FormatElement::shared(clean_shared_elements(element.shared_list(), cache_)));
    case ElementKind::ExpandEnclosing:
      // Nothing flat breaks for it, and outside it would expand groups that the next run,
      // finding no reason (a trailing comma dropped with the soft breaks), leaves flat.
      return {};
    case ElementKind::BestFittingChoice: {
      const ChoiceList& choice = element.choice();
      check_best_fitting_variants(choice);
      // The first variant's elements go back through this same method, so they are filtered like
      // any other element.
      uint32_t end = choice.variants.front().end;
      for (uint32_t i = 0; i < end; ++i) {
        NUVRA_TRY_VOID(write_element(choice.elements[i]));
      }
      return {};
    }
    case ElementKind::StartTag:
      if (element.tag_kind() == TagKind::ConditionalContent) {
        // Only an Expanded condition starts skipping; a conditional tag of any other mode is just
        // dropped.
        if (element.condition().mode == LayoutMode::Expanded) conditional_depth_ = 1;
        return {};
      }
      if (element.tag_kind() == TagKind::BestFittingEntry) return {};
      return inner_->write_element(std::move(element));
    case ElementKind::EndTag:
      if (element.tag_kind() == TagKind::ConditionalContent || element.tag_kind() == TagKind::BestFittingEntry) {
        return {};
      }
      return inner_->write_element(std::move(element));
    default:
      return inner_->write_element(std::move(element));
  }
}

// This snapshot is an Any snapshot, so restore_snapshot can return both the inner buffer and the
// conditional depth to this point.
BufferSnapshot NoSoftBreakBuffer::snapshot() {
  auto value = std::make_unique<NoSoftBreakSnapshot>();
  value->inner = inner_->snapshot();
  value->depth = conditional_depth_;
  BufferSnapshot snapshot;
  snapshot.kind = BufferSnapshot::Kind::Any;
  snapshot.any = std::move(value);
  return snapshot;
}

// The kind and the name are checked before the static_cast. The inner buffer is restored first,
// then the depth.
void NoSoftBreakBuffer::restore_snapshot(BufferSnapshot snapshot) {
  if (snapshot.kind != BufferSnapshot::Kind::Any || !snapshot.any) {
    internal_failure("Tried to unwrap Position snapshot as Any snapshot.");
  }
  const char* type = snapshot.any->type_name();
  // strcmp compares the name's text, not the pointer, so the check works however type_name()
  // stores its string.
  if (std::strcmp(type, NoSoftBreakSnapshot::NAME) != 0) {
    internal_failure(std::string("Tried to unwrap snapshot of type ") + type + " as " + NoSoftBreakSnapshot::NAME);
  }
  auto& value = static_cast<NoSoftBreakSnapshot&>(*snapshot.any);
  inner_->restore_snapshot(std::move(value.inner));
  conditional_depth_ = value.depth;
}

}  // namespace nuvra::fexo_formatter
