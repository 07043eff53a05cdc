// Shared utilities: UTF-8 validation and decoding, White_Space trimming, NFKC, SHA-256.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "util/arena.h"
#include "util/ascii.h"
#include "util/line_index.h"
#include "util/sha256.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra {

TEST(Utf8, ValidationRejectsMalformedSequences) {
  struct Case {
    std::string text;
    std::optional<size_t> first_bad;
  } cases[] = {
      {"plain ascii", std::nullopt},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", std::nullopt},
      {"\xC0\x80", 0},            // overlong NUL
      {"ab\xED\xA0\x80", 2},      // surrogate
      {"\xF4\x90\x80\x80", 0},    // above U+10FFFF
      {"ok\xE2\x82", 2},          // truncated
      {"\x80", 0},                // lone continuation
  };
  for (const auto& c : cases) EXPECT_EQ(utf8::first_invalid(c.text), c.first_bad) << c.text;
}

TEST(Utf8, DecodeForwardAndBackward) {
  std::string s = "a\xC3\xA9\xF0\x9F\x98\x80";
  uint32_t len = 0;
  EXPECT_EQ(utf8::decode(s, 1, &len), U'\u00E9');
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(utf8::decode_before(s, s.size(), &len), U'\U0001F600');
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(utf8::encode(U'\U0001F600'), "\xF0\x9F\x98\x80");
  EXPECT_FALSE(utf8::is_boundary(s, 2));
  EXPECT_EQ(utf8::count_code_points(s), 3u);
}

TEST(Unicode, TrimNormalizeAndProperties) {
  EXPECT_EQ(unicode::trim_white_space("\xE2\x80\x83 x y\t\n\xC2\xA0"), "x y");  // em space, NBSP
  EXPECT_EQ(unicode::nfkc("\xEF\xAC\x81"), "fi");                              // ligature
  EXPECT_TRUE(unicode::is_grapheme_extend(U'\u0301'));
  EXPECT_EQ(unicode::char_width(U'\u4E2D'), 2);
}

// ASCII is answered without ICU; the answers must still be ICU's.
TEST(Unicode, AsciiWhiteSpaceAgreesWithIcu) {
  for (char32_t cp = 0; cp < 0x80; ++cp)
    EXPECT_EQ(unicode::is_white_space(cp), static_cast<bool>(u_isUWhiteSpace(static_cast<UChar32>(cp)))) << static_cast<uint32_t>(cp);
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Ascii, FoldsAsciiOnly) {
  EXPECT_EQ(ascii::to_lower("N-If\xC3\x89Z"), "n-if\xC3\x89z");  // É's bytes pass unchanged
  EXPECT_TRUE(ascii::iequals("N-ELSE", "n-else"));
  EXPECT_FALSE(ascii::iequals("\xC3\x89", "\xC3\xA9"));
  EXPECT_FALSE(ascii::iequals("n-if", "n-i"));
  EXPECT_TRUE(ascii::starts_with("n-fill", "n-"));
  EXPECT_FALSE(ascii::starts_with("n", "n-"));
  EXPECT_TRUE(ascii::is_ascii(std::string(17, 'a') + "\x7F"));
  EXPECT_FALSE(ascii::is_ascii(std::string(17, 'a') + "\xC3\x89"));
}

// A lent first block serves until it is full; later chunks come from the heap, and a moved
// arena keeps every allocation where it was.
TEST(Arena, LentBlockThenHeapChunks) {
  alignas(std::max_align_t) std::byte block[64];
  Arena arena{std::span<std::byte>(block)};
  auto* first = static_cast<std::byte*>(arena.allocate(40, 8));
  EXPECT_TRUE(first >= block && first + 40 <= block + sizeof block);
  std::string_view big = arena.intern(std::string(5000, 'x'));
  EXPECT_FALSE(big.data() >= reinterpret_cast<char*>(block) && big.data() < reinterpret_cast<char*>(block + 64));
  auto* small = arena.make<uint64_t>(uint64_t{7});
  Arena moved = std::move(arena);
  EXPECT_EQ(big, std::string(5000, 'x'));
  EXPECT_EQ(*small, 7u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(moved.allocate(8, 8)) % 8, 0u);
  EXPECT_NE(arena.allocate(8, 8), nullptr);  // a moved-from arena starts afresh
}

TEST(LineIndex, AllThreeLineBreaks) {
  auto index = LineIndex::build("a\nb\r\nc\rd");
  EXPECT_EQ(index.line_starts, (std::vector<uint32_t>{0, 2, 5, 7}));
  EXPECT_EQ(index.line_of(6), 2u);
}

// Every way of asking agrees with the table built under the same rule, at every offset.
TEST(LineIndex, OneAnswerPerRule) {
  const std::string_view texts[] = {"a\nb\r\nc\rd", "\r\n\r\r\n", "\xC3\xA9\r\xC3\xA9\n\xE2\x82\xAC", ""};
  for (LineBreak rule : {LineBreak::any, LineBreak::newline}) {
    for (std::string_view text : texts) {
      auto index = LineIndex::build(text, rule);
      LineCursor cursor(index, text);
      auto positions = TextPositions::build(text, rule);
      for (uint32_t offset = 0; offset <= text.size() + 1; ++offset) {
        LineColumn expected = index.at(text, offset);
        EXPECT_EQ(line_column(text, offset, rule), expected) << text << " @" << offset;
        EXPECT_EQ(cursor.at(offset), expected) << text << " @" << offset;
        EXPECT_EQ(positions.at(text, offset), expected) << text << " @" << offset;
      }
    }
  }
  // Long lines across many checkpoints, in any order of asking, with characters of every
  // length straddling checkpoint boundaries.
  std::string long_text;
  for (int i = 0; i < 700; ++i) {
    long_text += i % 97 == 0 ? "\n"
                 : i % 3 == 0 ? "\xC3\xA9"
                 : i % 5 == 0 ? "\xF0\x9F\x98\x80"
                 : i % 7 == 0 ? "\xE2\x82\xAC"
                              : "ab";
  }
  const auto long_index = LineIndex::build(long_text, LineBreak::newline);
  const auto long_positions = TextPositions::build(long_text, LineBreak::newline);
  for (uint32_t offset = static_cast<uint32_t>(long_text.size()) + 1; offset-- > 0;)
    EXPECT_EQ(long_positions.at(long_text, offset), long_index.at(long_text, offset)) << offset;
  EXPECT_EQ(LineIndex::build("a\rb\r\nc", LineBreak::newline).line_starts, (std::vector<uint32_t>{0, 5}));
  EXPECT_EQ(LineIndex::build("a\rb").at("a\rb", 3), (LineColumn{2, 2}));
  EXPECT_EQ(LineIndex::build("\xC3\xA9x").at("\xC3\xA9x", 1), (LineColumn{1, 2}));  // inside a character
  EXPECT_EQ(advance({3, 4}, "\xC3\xA9\nab", LineBreak::newline), (LineColumn{4, 3}));
  EXPECT_EQ(advance({1, 1}, "a\r\nb\r", LineBreak::any), (LineColumn{3, 1}));
}

}  // namespace nuvra
