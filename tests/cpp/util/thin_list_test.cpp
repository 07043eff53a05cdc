// The one-pointer list: every edit leaves the same items as the same edit on a std::vector,
// including edits whose argument lives in the list itself, and an empty list holds no block.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "util/thin_list.h"

namespace nuvra {
namespace {

// Heap-owning items, so a lost destructor, a double free or a read of a moved-from slot
// shows under the sanitizers and as a wrong value here.
std::string item(int i) { return "item number " + std::to_string(i) + " with a long enough tail"; }

// Each case applies the same edits to a ThinList and a std::vector, then requires equal items,
// size and emptiness, equality with a list built from the vector, and, after shrink_to_fit, a
// capacity equal to the size with the items unchanged.
TEST(ThinList, EditsMatchAVector) {
  using L = ThinList<std::string>;
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    std::function<void(L&)> on_list;
    std::function<void(V&)> on_vector;
  };
  auto fill = [](auto& c, int n) {
    for (int i = 0; i < n; ++i) c.push_back(item(i));
  };
  const Case cases[] = {
      {"push many", [&](L& l) { fill(l, 100); }, [&](V& v) { fill(v, 100); }},
      {"push own front while full",
       [&](L& l) {
         fill(l, 4);
         // The argument is a reference into the list's own storage, so any growth must copy it
         // before the old block is released.
         l.push_back(l.front());
         l.emplace_back(l[2]);
       },
       [&](V& v) {
         fill(v, 4);
         v.push_back(v.front());
         v.emplace_back(v[2]);
       }},
      {"append own range",
       [&](L& l) {
         fill(l, 3);
         // The list is handed iterators into itself; the vector side copies first, because
         // std::vector::insert forbids a range from the same vector.
         l.insert(l.end(), l.begin(), l.end());
       },
       [&](V& v) {
         fill(v, 3);
         V copy = v;
         v.insert(v.end(), copy.begin(), copy.end());
       }},
      {"insert in the middle",
       [&](L& l) {
         fill(l, 5);
         V more = {item(7), item(8)};
         l.insert(l.begin() + 2, more.begin(), more.end());
         l.insert(l.begin(), item(9));
       },
       [&](V& v) {
         fill(v, 5);
         V more = {item(7), item(8)};
         v.insert(v.begin() + 2, more.begin(), more.end());
         v.insert(v.begin(), item(9));
       }},
      {"erase and erase_if",
       [&](L& l) {
         fill(l, 10);
         l.erase(l.begin() + 1);
         l.erase(l.begin() + 2, l.begin() + 5);
         // Trace: ten items, erasing index 1 leaves 0,2..9; erasing positions 2..4 drops items
         // 3,4,5, leaving 0,2,6,7,8,9; only item 8's text holds an '8', so 0,2,6,7,9 remain.
         erase_if(l, [](const std::string& s) { return s.find('8') != std::string::npos; });
       },
       [&](V& v) {
         fill(v, 10);
         v.erase(v.begin() + 1);
         v.erase(v.begin() + 2, v.begin() + 5);
         std::erase_if(v, [](const std::string& s) { return s.find('8') != std::string::npos; });
       }},
      {"clear then reuse, pop, resize",
       [&](L& l) {
         fill(l, 6);
         l.clear();
         fill(l, 3);
         l.pop_back();
         // Two items remain after the pop; growing to four adds two empty strings, and shrinking
         // to one keeps only item 0.
         l.resize(4);
         l.resize(1);
       },
       [&](V& v) {
         fill(v, 6);
         v.clear();
         fill(v, 3);
         v.pop_back();
         v.resize(4);
         v.resize(1);
       }},
      {"copy, move and assign",
       [&](L& l) {
         L a = {item(1), item(2)};
         L b = a;
         L c = std::move(a);
         b = c;
         c = std::move(b);
         // After the copies and moves, c holds item 1 and item 2, so appending its back yields the
         // three items set on the vector.
         l = c;
         l.push_back(c.back());
       },
       [&](V& v) { v = {item(1), item(2), item(2)}; }},
  };
  for (const Case& c : cases) {
    L list;
    V vector;
    c.on_list(list);
    c.on_vector(vector);
    EXPECT_EQ(list.to_vector(), vector) << c.what;
    EXPECT_EQ(list.size(), vector.size()) << c.what;
    EXPECT_EQ(list.empty(), vector.empty()) << c.what;
    EXPECT_TRUE(list == L(vector)) << c.what;
    list.shrink_to_fit();
    EXPECT_EQ(list.capacity(), list.size()) << c.what;
    EXPECT_EQ(list.to_vector(), vector) << c.what;
  }
}

TEST(ThinList, EmptyHoldsNoBlockAndComparesByItems) {
  // The whole list is a single pointer, so an empty list can only be one without a block.
  static_assert(sizeof(ThinList<std::string>) == sizeof(void*));
  ThinList<std::string> list = {item(1)};
  list.erase(list.begin());
  list.shrink_to_fit();
  EXPECT_EQ(list.data(), nullptr);
  EXPECT_EQ(list.begin(), list.end());
  EXPECT_TRUE(list == ThinList<std::string>());
  // Equality compares lengths as well as items: a shorter prefix is not equal.
  EXPECT_FALSE(ThinList<int>({1, 2}) == ThinList<int>({1, 3}));
  EXPECT_FALSE(ThinList<int>({1, 2}) == ThinList<int>({1}));
}

}  // namespace
}  // namespace nuvra
