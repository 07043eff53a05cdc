// Element sinks that formatting code writes through: the run's ElementBuffer, snapshots to
// try a layout and take it back, and NoSoftBreakBuffer, which forwards everything in its
// flattest form. Every buffer of a run shares one FormatterState (group ids, context).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fexo_formatter/format_element.h"
#include "fexo_formatter/group_id.h"
#include "util/result.h"

namespace nuvra::fexo_formatter {

using FormatResult = Result<void, LayoutError>;

// Per-run state: the group id counter, then the formatter's context. This layer never
// looks into the context; the Python formatter stores its PythonFormatContext there.
struct FormatterState {
  GroupIdCounter group_ids;
  void* context = nullptr;

  GroupId next_group_id() { return group_ids.next(); }
  template <class T>
  T& context_as() const {
    return *static_cast<T*>(context);
  }
};

// A snapshot is a Position (element count) or an Any: a buffer-specific value boxed with
// the name of its type.
struct BufferSnapshot {
  struct AnyValue {
    virtual ~AnyValue() = default;
    virtual const char* type_name() const = 0;
  };
  enum class Kind : uint8_t { Position, Any };
  Kind kind = Kind::Position;
  size_t position = 0;
  std::unique_ptr<AnyValue> any;

  static BufferSnapshot at(size_t position) { return BufferSnapshot{Kind::Position, position, nullptr}; }
};

class Buffer;
using Formatter = Buffer;

// Borrowed reference to formatting content: a callable FormatResult(Formatter&). The
// callable must outlive the call that receives it (pass lambdas directly as arguments).
class FormatFn {
 public:
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, FormatFn>)
      FormatFn(F&& f)  // NOLINT: implicit on purpose, like a function reference
      : ctx_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* ctx, Formatter& out) -> FormatResult {
          return (*static_cast<std::remove_reference_t<F>*>(ctx))(out);
        }) {}
  FormatResult operator()(Formatter& out) const { return call_(ctx_, out); }

 private:
  void* ctx_;
  FormatResult (*call_)(void*, Formatter&);
};

// The buffer interface. One level of virtual dispatch; formatting code sees it as
// Formatter.
class Buffer {
 public:
  virtual ~Buffer() = default;
  // Takes ownership of one element. Never fails (the result keeps the interface uniform).
  virtual FormatResult write_element(FormatElement element) = 0;
  // The elements written so far; valid until the next write or restore.
  virtual std::span<const FormatElement> elements() const = 0;
  virtual const FormatterState& state() const = 0;
  virtual FormatterState& state_mut() = 0;
  virtual BufferSnapshot snapshot() = 0;
  // Misuse (a snapshot of another buffer kind, or one made outdated by an earlier
  // restore) is an internal failure.
  virtual void restore_snapshot(BufferSnapshot snapshot) = 0;

  // Formats each argument into this buffer in order; the first failure is returned at
  // once and elements written before it stay.
  FormatResult write_fmt(std::initializer_list<FormatFn> arguments);
  FormatResult write_fmt(FormatFn argument) { return argument(*this); }
  GroupId next_group_id() { return state_mut().next_group_id(); }
};

// The run's main buffer: a growable element list and the shared state.
class ElementBuffer final : public Buffer {
 public:
  explicit ElementBuffer(FormatterState& state, size_t capacity = 0) : state_(&state) { elements_.reserve(capacity); }

  FormatResult write_element(FormatElement element) override;
  std::span<const FormatElement> elements() const override { return elements_; }
  const FormatterState& state() const override { return *state_; }
  FormatterState& state_mut() override { return *state_; }
  BufferSnapshot snapshot() override { return BufferSnapshot::at(elements_.size()); }
  void restore_snapshot(BufferSnapshot snapshot) override;

  // Moves the written elements out (the buffer is empty afterwards).
  std::vector<FormatElement> take_elements() { return std::move(elements_); }
  Document into_document() { return Document{take_elements()}; }

 private:
  std::vector<FormatElement> elements_;
  FormatterState* state_;
};

// Rewrite cache of NoSoftBreakBuffer: incoming shared list -> its flat rewrite. The cache
// holds a reference to both lists, so an address cannot be reused by another list while
// it is a key.
class SharedRewriteCache {
 public:
  SharedRewriteCache() = default;
  SharedRewriteCache(const SharedRewriteCache&) = delete;
  SharedRewriteCache& operator=(const SharedRewriteCache&) = delete;
  ~SharedRewriteCache();
  SharedList* find(const SharedList* list) const;
  void insert(SharedList* list, SharedList* rewritten);

 private:
  struct Key {
    const SharedList* list;
    size_t length;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.list) ^ (k.length * 0x9E3779B97F4A7C15ull);
    }
  };
  std::unordered_map<Key, std::pair<SharedList*, SharedList*>, KeyHash> map_;
};

// The flattest form of a shared list: SpaceOrBreak -> Space, BreakOrNothing and
// ExpandEnclosing dropped, choices replaced by their first variant, Expanded conditional
// content dropped. Returns a
// new reference (the list itself when nothing changes).
SharedList* clean_shared_elements(SharedList* list, SharedRewriteCache& cache);

// Forwards every element to the inner buffer as if printed flat (see clean_shared_elements).
// elements, state and state_mut forward to the inner buffer.
class NoSoftBreakBuffer final : public Buffer {
 public:
  explicit NoSoftBreakBuffer(Buffer& inner) : inner_(&inner) {}

  FormatResult write_element(FormatElement element) override;
  std::span<const FormatElement> elements() const override { return inner_->elements(); }
  const FormatterState& state() const override { return inner_->state(); }
  FormatterState& state_mut() override { return inner_->state_mut(); }
  BufferSnapshot snapshot() override;
  void restore_snapshot(BufferSnapshot snapshot) override;

 private:
  Buffer* inner_;
  SharedRewriteCache cache_;
  uint32_t conditional_depth_ = 0;  // inside dropped (Expanded) conditional content when > 0
};

}  // namespace nuvra::fexo_formatter
