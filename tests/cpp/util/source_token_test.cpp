// Token texts: which constructions view and which own, and that copies never leave a view
// where the owner could die first.
#include <gtest/gtest.h>

#include <string>

#include "util/source_token.h"

namespace nuvra::template_parser {
namespace {

TEST(TokenText, ViewsOnlyWhenAskedAndSlicesKeepTheirKind) {
  const std::string source = "<div class=\"card\">";
  const TokenText view = TokenText::view(source);
  const TokenText owned = TokenText(source);
  struct Case {
    const char* what;
    TokenText text;
    std::string_view expected;
    const char* views_at;  // where the text must point when it is a view; null: owned
  } cases[] = {
      {"view", TokenText::view(source), source, source.data()},
      {"copy of a view", view, source, source.data()},
      {"slice of a view", view.slice(5, 5), "class", source.data() + 5},
      {"slice to the end", view.slice(12), "card\">", source.data() + 12},
      {"from std::string", TokenText(source), source, nullptr},
      {"from string_view", TokenText(std::string_view(source).substr(1, 3)), "div", nullptr},
      {"from a literal", TokenText("div"), "div", nullptr},
      {"copy of owned", owned, source, nullptr},
      {"slice of owned", owned.slice(1, 3), "div", nullptr},
      {"default", TokenText(), "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(std::string_view(c.text), c.expected);
    EXPECT_EQ(c.text.is_view(), c.views_at != nullptr);
    if (c.views_at) {
      EXPECT_EQ(c.text.data(), c.views_at);
    } else if (!c.expected.empty()) {
      EXPECT_NE(c.text.data(), source.data());
    }
  }
  EXPECT_NE(owned.data(), TokenText(owned).data());  // an owned copy has its own bytes
}

TEST(TokenText, AssignmentAndOwningCopies) {
  std::string source = "name";
  TokenText t = TokenText::view(source);
  t = std::string("other");  // assigned text is the token's own
  EXPECT_FALSE(t.is_view());
  EXPECT_EQ(t, "other");

  TokenText view = TokenText::view(source);
  Token token{view, 0, 4, {1, 1}};
  Token copied_out;
  {
    TokenText::OwningCopies owning;
    copied_out = token;
    EXPECT_FALSE(TokenText(view).is_view());
  }
  EXPECT_TRUE(TokenText(view).is_view());  // the scope has ended
  source.assign("XXXX");                   // the viewed bytes change; the owned copy keeps its text
  EXPECT_FALSE(copied_out.content.is_view());
  EXPECT_EQ(copied_out.content, "name");

  TokenText long_copy;  // past the in-place room: on the heap
  {
    TokenText original = TokenText(std::string(40, 'x'));
    long_copy = original;
    TokenText moved = std::move(original);
    EXPECT_EQ(moved, std::string(40, 'x'));
  }
  EXPECT_EQ(long_copy, std::string(40, 'x'));  // outlives both

  TokenText moved_from = TokenText("abc");
  TokenText moved = std::move(moved_from);
  EXPECT_EQ(moved, "abc");
  EXPECT_TRUE(moved_from.empty());
}

// Owned texts on both sides of the in-place room, and views longer than any count a byte or
// three could hold: each keeps its bytes and size through copies and moves.
TEST(TokenText, EveryLengthKeepsItsBytes) {
  const std::string big(size_t{1} << 25, 'b');
  for (size_t n : {size_t{0}, size_t{1}, size_t{10}, size_t{11}, size_t{12}, size_t{63}, size_t{64}, size_t{300}}) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
    TokenText owned(text);
    TokenText copy = owned;
    TokenText moved = std::move(copy);
    EXPECT_EQ(std::string_view(owned), text) << n;
    EXPECT_EQ(std::string_view(moved), text) << n;
    EXPECT_FALSE(moved.is_view());
  }
  TokenText view = TokenText::view(big);
  TokenText tail = view.slice(big.size() - 3);
  EXPECT_EQ(view.size(), big.size());
  EXPECT_EQ(view.data(), big.data());
  EXPECT_EQ(tail.data(), big.data() + big.size() - 3);
  EXPECT_EQ(tail, "bbb");
}

TEST(TokenText, ReadsLikeAString) {
  const std::string source = "n-for";
  TokenText t = TokenText::view(source);
  EXPECT_TRUE(t == "n-for" && t == std::string("n-for") && t == std::string_view("n-for") && t == TokenText("n-for"));
  EXPECT_TRUE(std::string("n-for") == t);
  EXPECT_TRUE(t < "n-if" && t > std::string("n-else") && t != "n-fo");
  EXPECT_EQ("'" + t + "'", "'n-for'");
  EXPECT_EQ(std::string("<") + t + '>', "<n-for>");
  EXPECT_EQ(t + t, "n-forn-for");
  EXPECT_EQ(t.substr(2), "for");
  EXPECT_TRUE(t.starts_with("n-") && t.ends_with('r') && t.find('-') == 1 && t.front() == 'n' && t.back() == 'r');
  EXPECT_EQ(t.compare(0, 2, "n-"), 0);
}

}  // namespace
}  // namespace nuvra::template_parser
