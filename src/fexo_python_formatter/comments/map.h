// The comments of a formatting run, attached to syntax nodes: for every node that carries
// any, its leading, dangling and trailing comments, each list in source order. Nodes whose
// comments arrive one after another keep them as adjacent runs of one shared vector; a
// node whose comments arrive interleaved with another node's (or trailing before leading)
// moves to three lists of its own. Lookups hand out views into that storage, and writers
// mark comments formatted through them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "python_parser/ast.h"
#include "util/byte_range.h"

namespace nuvra::fexo_python {

using python_parser::NodeKind;
using python_parser::NodeRef;

// Numeric values are fixed.
enum class LinePosition : uint8_t {
  EndOfLine = 0,  // code precedes the comment on its line
  OwnLine = 1,    // only spaces, tabs or form feeds precede it
};

struct SourceComment {
  ByteRange range{};  // "#" to the end of the text, line break excluded
  // The only state that changes after the map is built: set by the writer of the comment
  // through the map's read-only views, checked by every other writer.
  mutable bool formatted = false;
  LinePosition line_position = LinePosition::OwnLine;

  bool is_own_line() const { return line_position == LinePosition::OwnLine; }
  void mark_formatted() const { formatted = true; }
};

using CommentSpan = std::span<const SourceComment>;

struct LeadingDanglingTrailing {
  CommentSpan leading, dangling, trailing;
};

class CommentMap {
 public:
  // Appends to the node's list. Pushes for one node in the order leading, dangling,
  // trailing with no other node's push in between keep the node in the shared vector.
  void push_leading(NodeRef node, SourceComment comment);
  void push_dangling(NodeRef node, SourceComment comment);
  void push_trailing(NodeRef node, SourceComment comment);

  // Views into the map, valid while it lives and is not pushed to; empty for a node
  // without comments. A corrupt entry is an internal failure.
  CommentSpan leading(NodeRef node) const { return leading_dangling_trailing(node).leading; }
  CommentSpan dangling(NodeRef node) const { return leading_dangling_trailing(node).dangling; }
  CommentSpan trailing(NodeRef node) const { return leading_dangling_trailing(node).trailing; }
  LeadingDanglingTrailing leading_dangling_trailing(NodeRef node) const;

  // Whether the node carries any comment.
  bool has(NodeRef node) const { return find(node) != nullptr; }
  bool empty() const { return count_ == 0; }
  size_t node_count() const { return count_; }

  // Every comment of the map, for checks: the shared vector's live runs and the lists.
  template <class F>
  void for_each_comment(F&& f) const {
    for (const Slot& s : slots_) {
      if (!s.key) continue;
      LeadingDanglingTrailing l = lookup(s.entry);
      for (CommentSpan span : {l.leading, l.dangling, l.trailing}) {
        for (const SourceComment& c : span) f(c);
      }
    }
  }

 private:
  // Four words, each an index plus one (0 = unset): leading start; leading end (for an
  // out-of-order node: the index of its leading list); dangling end; trailing end.
  struct Entry {
    uint32_t words[4] = {0, 0, 0, 0};
    bool out_of_order() const { return words[0] == 0; }
  };
  struct Slot {
    NodeRef key;  // null node: free
    Entry entry;
  };

  size_t home_slot(const void* identity) const;
  Entry* find(NodeRef node);
  const Entry* find(NodeRef node) const;
  Entry& insert(NodeRef node);
  LeadingDanglingTrailing lookup(const Entry& entry) const;
  uint32_t append(SourceComment comment);  // appends to parts, answers the old size
  void to_out_of_order(Entry& entry);
  static uint32_t entry_end(const Entry& entry);

  std::vector<SourceComment> parts_;
  std::vector<std::vector<SourceComment>> out_of_order_;
  std::vector<Slot> slots_;  // open addressing, power-of-two size, at most half full
  uint32_t slot_bits_ = 0;
  size_t count_ = 0;
};

// The table's hash: a fixed multiplicative hash of the node's address, so probe order
// never depends on the process.
uint32_t comment_map_hash(const void* identity);

}  // namespace nuvra::fexo_python
