// Comment map storage: contiguous runs in one vector while pushes allow, out-of-order
// lists otherwise; an open-addressing index keyed by (kind, address).
#include "fexo_python_formatter/comments/map.h"

#include <bit>
#include <cstdint>

#include "util/internal_error.h"

namespace nuvra::fexo_python {

// Keeps only the low 32 bits of the address. The rotation brings high bits of the product down
// into the low bits.
uint32_t comment_map_hash(const void* identity) {
  auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(identity));
  return std::rotl(static_cast<uint32_t>(address * 0x93d765ddu), 15);
}

// The hash's low bits come from the address's high bits and its middle bits from the
// alignment zeros, so a mask of the hash would crowd large tables into a fraction of
// their slots: the slot is taken from the top bits of a Fibonacci multiple instead.
size_t CommentMap::home_slot(const void* identity) const {
  // The shift keeps the top slot_bits_ bits, so the result is always below the table size. For 16
  // slots, slot_bits_ is 4 and the shift is 28, giving 0..15. It is reached only after insert has
  // sized the table.
  return static_cast<uint32_t>(comment_map_hash(identity) * 0x9E3779B1u) >> (32 - slot_bits_);
}

const CommentMap::Entry* CommentMap::find(NodeRef node) const {
  // An empty map may have no slots at all, so this returns before indexing slots_.
  if (count_ == 0) return nullptr;
  size_t mask = slots_.size() - 1;
  // Linear probing. It always ends at a free slot, because insert keeps the table at most half
  // full.
  for (size_t i = home_slot(node.node);; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (!s.key) return nullptr;
    if (s.key == node) return &s.entry;
  }
}

CommentMap::Entry* CommentMap::find(NodeRef node) {
  return const_cast<Entry*>(static_cast<const CommentMap*>(this)->find(node));
}

CommentMap::Entry& CommentMap::insert(NodeRef node) {
  ensure(static_cast<bool>(node), "comment attached to no node");
  // Keeps the table at most half full. The first insert allocates 16 slots. With 8 keys, the ninth
  // gives 18 > 16 and doubles the table to 32.
  if ((count_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    slot_bits_ = static_cast<uint32_t>(std::countr_zero(slots_.size()));
    ensure(slot_bits_ < 32, "comment map index too large");
    size_t mask = slots_.size() - 1;
    // Keys are unique, so each one is re-placed at its new home slot without any comparison.
    for (const Slot& s : old) {
      if (!s.key) continue;
      size_t i = home_slot(s.key.node);
      while (slots_[i].key) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }
  size_t mask = slots_.size() - 1;
  size_t i = home_slot(node.node);
  while (slots_[i].key) i = (i + 1) & mask;
  slots_[i].key = node;
  ++count_;
  return slots_[i].entry;
}

uint32_t CommentMap::append(SourceComment comment) {
  // Positions are stored plus one, so the largest index must leave room for that.
  ensure(parts_.size() < UINT32_MAX - 1, "comment map position overflowed");
  parts_.push_back(comment);
  return static_cast<uint32_t>(parts_.size() - 1);
}

// Returns the exclusive end of the node's run in parts_, taken from the last word that is set. For
// {5,7,0,0}, the end is 6.
uint32_t CommentMap::entry_end(const Entry& e) {
  if (e.words[3] != 0) return e.words[3] - 1;
  if (e.words[2] != 0) return e.words[2] - 1;
  return e.words[1] - 1;
}

void CommentMap::to_out_of_order(Entry& entry) {
  // The spans still point into parts_, so they are read before the entry is reset. The old run
  // stays in parts_ with no entry pointing to it.
  LeadingDanglingTrailing lists = lookup(entry);
  auto index = static_cast<uint32_t>(out_of_order_.size());
  ensure(index < UINT32_MAX - 3, "comment map position overflowed");
  for (CommentSpan span : {lists.leading, lists.dangling, lists.trailing}) {
    out_of_order_.emplace_back(span.begin(), span.end());
  }
  // A zero first word marks the entry as out of order. Its leading, dangling and trailing lists
  // sit at words[1], +1 and +2.
  entry = Entry{};
  entry.words[1] = index;
}

void CommentMap::push_leading(NodeRef node, SourceComment comment) {
  Entry* e = find(node);
  if (e == nullptr) {
    uint32_t n = append(comment);
    Entry& fresh = insert(node);
    fresh.words[0] = n + 1;
    fresh.words[1] = n + 2;
    return;
  }
  // The node grows in place only while its run ends at the end of parts_ (its comment was the last
  // one appended) and no dangling or trailing end is set yet.
  if (!e->out_of_order() && e->words[2] == 0 && entry_end(*e) == parts_.size()) {
    append(comment);
    e->words[1] += 1;
    return;
  }
  if (!e->out_of_order()) to_out_of_order(*e);
  out_of_order_[e->words[1]].push_back(comment);
}

void CommentMap::push_dangling(NodeRef node, SourceComment comment) {
  Entry* e = find(node);
  if (e == nullptr) {
    uint32_t n = append(comment);
    Entry& fresh = insert(node);
    fresh.words[0] = n + 1;
    fresh.words[1] = n + 1;
    fresh.words[2] = n + 2;
    return;
  }
  if (!e->out_of_order() && e->words[3] == 0 && entry_end(*e) == parts_.size()) {
    append(comment);
    // With no dangling end set, the dangling run starts empty at the leading end and now holds one
    // comment.
    e->words[2] = e->words[2] != 0 ? e->words[2] + 1 : e->words[1] + 1;
    return;
  }
  if (!e->out_of_order()) to_out_of_order(*e);
  out_of_order_[e->words[1] + 1].push_back(comment);
}

void CommentMap::push_trailing(NodeRef node, SourceComment comment) {
  Entry* e = find(node);
  if (e == nullptr) {
    uint32_t n = append(comment);
    Entry& fresh = insert(node);
    fresh.words[0] = n + 1;
    fresh.words[1] = n + 1;
    fresh.words[2] = n + 1;
    fresh.words[3] = n + 2;
    return;
  }
  if (!e->out_of_order() && entry_end(*e) == parts_.size()) {
    append(comment);
    // Example: the entry {5,6,0,0} with parts_ size 6 becomes {5,6,6,7}. That gives leading [4,5),
    // an empty dangling list and trailing [5,6).
    if (e->words[2] == 0 && e->words[3] == 0) {
      e->words[2] = e->words[1];
      e->words[3] = e->words[1] + 1;
    } else if (e->words[3] == 0) {
      e->words[3] = e->words[2] + 1;
    } else {
      e->words[3] += 1;
    }
    return;
  }
  if (!e->out_of_order()) to_out_of_order(*e);
  out_of_order_[e->words[1] + 2].push_back(comment);
}

LeadingDanglingTrailing CommentMap::lookup(const Entry& e) const {
  if (e.out_of_order()) {
    size_t l = e.words[1];
    ensure(l + 2 < out_of_order_.size(), "comment map entry beyond its out-of-order lists");
    return {out_of_order_[l], out_of_order_[l + 1], out_of_order_[l + 2]};
  }
  // Ends that are unset fall back to the previous end, so missing lists come out as empty spans.
  if (e.words[3] != 0 && e.words[2] == 0) internal_failure("Trailing end shouldn't be set if trailing start is none");
  uint32_t leading_start = e.words[0] - 1;
  uint32_t leading_end = e.words[1] - 1;
  uint32_t dangling_end = e.words[2] != 0 ? e.words[2] - 1 : leading_end;
  uint32_t trailing_end = e.words[3] != 0 ? e.words[3] - 1 : dangling_end;
  ensure(leading_start <= leading_end && leading_end <= dangling_end && dangling_end <= trailing_end &&
             trailing_end <= parts_.size(),
         "comment map entry out of order or beyond its comments");
  CommentSpan parts(parts_);
  return {parts.subspan(leading_start, leading_end - leading_start),
          parts.subspan(leading_end, dangling_end - leading_end),
          parts.subspan(dangling_end, trailing_end - dangling_end)};
}

LeadingDanglingTrailing CommentMap::leading_dangling_trailing(NodeRef node) const {
  const Entry* e = find(node);
  // A node with no entry gets three empty spans.
  if (e == nullptr) return {};
  return lookup(*e);
}

}  // namespace nuvra::fexo_python
