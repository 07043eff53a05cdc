// Comment map storage: in-order and out-of-order pushes, lookups, keys.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "fexo_python_formatter/comments/map.h"
#include "util/internal_error.h"

namespace nuvra::fexo_python {
namespace {

// These nodes are only distinct addresses for keys: A and B share a kind, and C is never pushed,
// so each case also checks a lookup that misses.
python_parser::Node nodes[4];
const NodeRef A{NodeKind::Name, &nodes[0]};
const NodeRef B{NodeKind::Name, &nodes[1]};
const NodeRef C{NodeKind::Call, &nodes[2]};

// Each comment spans one byte from its start, so the start names it in the output of lists, and
// the pushes below number them 0, 1, 2 in push order.
SourceComment comment(uint32_t start) { return SourceComment{ByteRange{start, start + 1}, false, LinePosition::OwnLine}; }

// "l:0,1 d: t:2" with each comment named by its start.
std::string lists(const CommentMap& map, NodeRef node) {
  // Joins the starts in a span with commas; an empty span gives an empty string, which is how "l:
  // d: t:" reads for a node with no comments.
  auto one = [](CommentSpan span) {
    std::string out;
    for (const SourceComment& c : span) out += (out.empty() ? "" : ",") + std::to_string(c.range.start);
    return out;
  };
  // Each call to lists also checks that the combined lookup and the three separate accessors
  // return the same comments.
  LeadingDanglingTrailing l = map.leading_dangling_trailing(node);
  EXPECT_EQ(one(map.leading(node)), one(l.leading));
  EXPECT_EQ(one(map.dangling(node)), one(l.dangling));
  EXPECT_EQ(one(map.trailing(node)), one(l.trailing));
  return "l:" + one(l.leading) + " d:" + one(l.dangling) + " t:" + one(l.trailing);
}

TEST(CommentMap, Pushes) {
  enum Op { L, D, T };
  struct Push {
    NodeRef node;
    Op op;
  };
  struct Case {
    const char* name;
    std::vector<Push> pushes;
    std::string a, b;
  };
  // Lists keep category, not push order: in "trailing then leading", comment 0 is pushed as
  // trailing and 1 as leading, so A reads "l:1 d: t:0".
  const Case cases[] = {
      {"in order", {{A, L}, {A, L}, {A, D}, {A, T}, {A, T}}, "l:0,1 d:2 t:3,4", "l: d: t:"},
      {"dangling only", {{A, D}, {A, D}}, "l: d:0,1 t:", "l: d: t:"},
      {"dangling then trailing", {{A, D}, {A, T}}, "l: d:0 t:1", "l: d: t:"},
      {"leading then trailing", {{A, L}, {A, T}}, "l:0 d: t:1", "l: d: t:"},
      {"trailing then leading", {{A, T}, {A, L}}, "l:1 d: t:0", "l: d: t:"},
      {"trailing then dangling", {{A, T}, {A, D}}, "l: d:1 t:0", "l: d: t:"},
      {"interleaved", {{A, L}, {B, L}, {A, L}, {B, T}, {A, T}}, "l:0,2 d: t:4", "l:1 d: t:3"},
      {"out of order keeps growing", {{A, L}, {B, L}, {A, D}, {A, D}, {A, T}, {A, L}}, "l:0,5 d:2,3 t:4", "l:1 d: t:"},
      {"leading after dangling", {{A, D}, {A, L}}, "l:1 d:0 t:", "l: d: t:"},
  };
  for (const Case& c : cases) {
    CommentMap map;
    uint32_t start = 0;
    for (const Push& p : c.pushes) {
      SourceComment sc = comment(start++);
      if (p.op == L) map.push_leading(p.node, sc);
      if (p.op == D) map.push_dangling(p.node, sc);
      if (p.op == T) map.push_trailing(p.node, sc);
    }
    EXPECT_EQ(lists(map, A), c.a) << c.name;
    EXPECT_EQ(lists(map, B), c.b) << c.name;
    // has(B) must be true exactly when B holds at least one comment, whatever list it is in.
    EXPECT_EQ(map.has(B), c.b != "l: d: t:") << c.name;
    EXPECT_FALSE(map.has(C)) << c.name;
  }
}

TEST(CommentMap, KeysAndViews) {
  CommentMap map;
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(lists(map, A), "l: d: t:");
  // Same address, different kinds: different keys.
  const NodeRef a_as_call{NodeKind::Call, &nodes[0]};
  // Both pushes use the address of nodes[0], but each lookup sees only the comment pushed under
  // its own kind.
  map.push_leading(A, comment(0));
  map.push_trailing(a_as_call, comment(1));
  EXPECT_EQ(lists(map, A), "l:0 d: t:");
  EXPECT_EQ(lists(map, a_as_call), "l: d: t:1");
  // Marks set through a view show in every later lookup.
  map.leading(A)[0].mark_formatted();
  EXPECT_TRUE(map.leading(A)[0].formatted);
  EXPECT_FALSE(map.trailing(a_as_call)[0].formatted);
}

TEST(CommentMap, ManyNodesGrowTheTable) {
  static python_parser::Node many[300];
  CommentMap map;
  // Each node's single trailing comment starts at that node's index, which the loop below checks.
  for (uint32_t i = 0; i < 300; ++i) map.push_trailing(NodeRef{NodeKind::Name, &many[i]}, comment(i));
  // Interleaving moves the first node out of order; the others stay.
  map.push_leading(NodeRef{NodeKind::Name, &many[0]}, comment(1000));
  // The extra leading push lands on an existing key, so the count stays at 300.
  EXPECT_EQ(map.node_count(), 300u);
  for (uint32_t i = 1; i < 300; ++i) {
    ASSERT_EQ(lists(map, NodeRef{NodeKind::Name, &many[i]}), "l: d: t:" + std::to_string(i));
  }
  // many[0] keeps its first trailing comment 0 and gains the later leading 1000.
  EXPECT_EQ(lists(map, NodeRef{NodeKind::Name, &many[0]}), "l:1000 d: t:0");
}

TEST(CommentMap, Hash) {
  // rotate_left(address * 0x93d765dd mod 2^32, 15) of the low address bits.
  EXPECT_EQ(comment_map_hash(reinterpret_cast<const void*>(uintptr_t{1})), std::rotl(0x93d765ddu, 15));
  // The address 0x100000010 hashes the same as 0x10, so address bits above the low 32 play no
  // part.
  EXPECT_EQ(comment_map_hash(reinterpret_cast<const void*>(uintptr_t{0x100000010})),
            std::rotl(static_cast<uint32_t>(0x10u * 0x93d765ddu), 15));
}

}  // namespace
}  // namespace nuvra::fexo_python
