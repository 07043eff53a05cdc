// The compact writer's exact bytes, the float text, and the round trip: any accepted text
// read and written gives a text that reads back to the same value and writes the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "json/json.h"
#include "util/sha256.h"

namespace nuvra::json {
namespace {

// Reads one value of any type. A refusal is recorded as a non-fatal failure with its message, and
// a default Value comes back so the test can go on.
Value read_or_die(std::string_view text) {
  auto v = read_text<Value>(text, [](Reader& r) { return read_value(r); });
  EXPECT_TRUE(v.ok()) << text << ": " << (v ? "" : v.error().display());
  return v ? std::move(v).value() : Value{};
}

// Writes v into a fresh Writer and hands it to finish_writing, which yields the text or the
// writer's recorded error. On error it records a non-fatal failure and returns an empty string.
std::string write_or_die(const Value& v) {
  Writer w;
  write_value(w, v);
  auto out = finish_writing(std::move(w));
  EXPECT_TRUE(out.ok());
  return out ? std::move(out).value() : std::string();
}

TEST(JsonWriter, CompactRecordAndEscapes) {
  // A record written field by field in declared order.
  Writer w;
  begin_object(w);
  // write_key puts a comma before every key but the first, as the expected text shows, so the same
  // is_first must be passed to every call.
  bool is_first = true;
  const std::pair<const char*, uint64_t> stats[] = {{"parsed_catalogs", 2}, {"reused_catalogs", 0},
                                                    {"invalidated_catalogs", 1}, {"evicted_catalogs", 0},
                                                    {"linked_outputs", 7}};
  for (auto [key, value] : stats) {
    write_key(w, is_first, key);
    write_u64(w, value);
  }
  end_object(w);
  EXPECT_EQ(w.out,
            R"({"parsed_catalogs":2,"reused_catalogs":0,"invalidated_catalogs":1,"evicted_catalogs":0,"linked_outputs":7})");

  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"a\t\"b", R"("a\t\"b")"},
      {"\\", R"("\\")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
      // The solidus, U+007F and non-ASCII stay raw; nothing is normalised.
      {"\xC3\xA9/\x7F", "\"\xC3\xA9/\x7F\""},
      {"e\xCC\x81", "\"e\xCC\x81\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    Writer sw;
    write_string(sw, c.text);
    EXPECT_EQ(sw.out, c.written) << c.text;
  }
  // write_i64 and write_u64 add no separator of their own, so -2147483648 and then 0 run together
  // into -21474836480. Only the second write_separator, with first_element now cleared, puts a
  // comma before false.
  Writer iw;
  write_i64(iw, -2147483648LL);
  bool first_element = true;
  write_separator(iw, first_element);
  write_u64(iw, 0);
  write_separator(iw, first_element);
  write_bool(iw, false);
  EXPECT_EQ(iw.out, "-21474836480,false");
}

// A read map keeps one entry per key with the later value winning, so b ends as 3, and it is
// written in the byte order of its keys.
TEST(JsonWriter, MapsComeOutSortedAndLaterDuplicateWins) {
  EXPECT_EQ(write_or_die(read_or_die(R"({"b":1,"a":2})")), R"({"a":2,"b":1})");
  EXPECT_EQ(write_or_die(read_or_die(R"({"b":1,"a":2,"b":3,"ab":[],"":{}})")), R"({"":{},"a":2,"ab":[],"b":3})");
  // Byte order: upper case before lower case, a prefix before its extensions, é after z.
  EXPECT_EQ(write_or_die(read_or_die("{\"z\":0,\"\xC3\xA9\":0,\"Z\":0,\"zz\":0}")),
            "{\"Z\":0,\"z\":0,\"zz\":0,\"\xC3\xA9\":0}");
}

// The writer keeps taking values after a bad string. finish_writing reports the UTF-8 fault rather
// than the infinite double written later, and since that error has no position, display() is the
// bare message.
TEST(JsonWriter, RefusesWhatWouldBeInvalidJson) {
  Writer w;
  write_string(w, "ok");
  write_string(w, "bad\xFF");
  write_f64(w, 1.0 / 0.0);
  auto out = finish_writing(std::move(w));
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().message, "cannot write a text that is not valid UTF-8");
  EXPECT_FALSE(out.error().has_position);
  EXPECT_EQ(out.error().display(), "cannot write a text that is not valid UTF-8");
}

// Shortest digits that read back to the same double. Values from 1e-5 to 1e15 come out as plain
// decimals with a trailing .0 where needed, e.g. 1e-5 is 0.00001. Values outside that span use
// exponent form, so 1e-6 stays 1e-6 and 1e16 stays 1e16.
TEST(JsonWriter, FloatTexts) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},          {2.5, "2.5"},          {-0.0, "-0.0"},
      {0.0, "0.0"},          {1e100, "1e100"},      {1.5e-7, "1.5e-7"},
      {0.001, "0.001"},      {1e-5, "0.00001"},     {1e-6, "1e-6"},
      {1e15, "1000000000000000.0"},                 {1e16, "1e16"},
      {123456.789, "123456.789"},                   {1.8446744073709552e19, "1.8446744073709552e19"},
      {5e-324, "5e-324"},    {0.1, "0.1"},          {1.7976931348623157e308, "1.7976931348623157e308"},
      {-1234.5e30, "-1.2345e33"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_double(c.value), c.text) << c.text;
}

// Each accepted text must re-read to an equal Value and write the same bytes twice. The texts
// cover integers too large for 64 bits, which turn into floats, and duplicate keys.
TEST(JsonWriter, RoundTripIsByteStable) {
  const char* texts[] = {
      "null", "true", "false", "0", "-1", "18446744073709551615", "-9223372036854775808",
      "18446744073709551616", "-0", "1.5", "1e300", "0.1", "1E-7", "123456789012345678901234567890",
      R"("a\u0000b\/c\ud83d\ude00")", R"([1,[2,[3,{}]],{"k":[]}])",
      " { \"b\" : [ true , null ] , \"a\" : { \"d\" : 1 , \"c\" : -2.50 } } ",
      R"({"x":1,"x":{"y":2}})",
  };
  for (const char* text : texts) {
    auto first = read_text<Value>(text, [](Reader& r) { return read_value(r); });
    if (!first) continue;  // refusals are covered elsewhere
    std::string written = write_or_die(*first);
    Value again = read_or_die(written);
    EXPECT_EQ(again, *first) << text;
    EXPECT_EQ(write_or_die(again), written) << text;
  }
}

TEST(JsonWriter, SinkTakesTheSameBytesPieceByPiece) {
  auto write = [](Writer& w) {
    begin_array(w);
    bool first = true;
    for (int i = 0; i < 2000; ++i) {
      write_separator(w, first);
      write_string(w, std::string(100, static_cast<char>('a' + i % 26)) + "\n");
      drain(w);
    }
    end_array(w);
  };
  Writer whole;
  write(whole);
  drain(whole);  // no sink: nothing moves
  // The whole output must exceed two pieces, so the drained writer has to call its sink more than
  // once.
  ASSERT_GT(whole.out.size(), 2 * DRAIN_BYTES);

  struct Pieces {
    std::string bytes;
    int count = 0;
    size_t largest = 0;
  } pieces;
  Writer drained;
  // The sink is a plain function plus a context pointer, so the lambda captures nothing and
  // reaches pieces through the void*.
  drained.sink = {[](void* context, std::string_view bytes) {
                    auto* p = static_cast<Pieces*>(context);
                    p->bytes += bytes;
                    ++p->count;
                    p->largest = std::max(p->largest, bytes.size());
                  },
                  &pieces};
  write(drained);
  EXPECT_LT(drained.out.size(), DRAIN_BYTES);
  EXPECT_EQ(pieces.bytes + drained.out, whole.out);
  EXPECT_GT(pieces.count, 1);
  // Each element adds at most 105 bytes (comma, two quotes, 100 letters and an escaped newline),
  // so the 200-byte slack covers one element written past the threshold.
  EXPECT_LT(pieces.largest, DRAIN_BYTES + 200);
}

TEST(JsonWriter, SinkTakesOneLongTextPieceByPiece) {
  // Runs without escapes longer than a piece, escapes among them, and one at the very end.
  std::string text(3 * DRAIN_BYTES + 7, 'x');
  // Newlines every 1000 bytes, a quote at 2*DRAIN_BYTES and a backslash as the last byte put
  // escapes early, in the middle and at the very end of one long string.
  for (size_t i = 5; i < DRAIN_BYTES; i += 1000) text[i] = '\n';
  text[2 * DRAIN_BYTES] = '"';
  text.back() = '\\';
  Writer whole;
  write_string(whole, text);

  std::vector<std::string> pieces;
  Writer drained;
  drained.sink = {[](void* context, std::string_view bytes) {
                    static_cast<std::vector<std::string>*>(context)->emplace_back(bytes);
                  },
                  &pieces};
  write_string(drained, text);
  std::string joined;
  for (const std::string& piece : pieces) {
    EXPECT_LT(piece.size(), 2 * DRAIN_BYTES);
    joined += piece;
  }
  EXPECT_GE(pieces.size(), 2u);
  EXPECT_EQ(joined + drained.out, whole.out);
  EXPECT_EQ(drained.drained, joined.size());  // what writer_status counts toward the 4 GiB limit
}

TEST(Sha256Hex, LowerCaseHexOfWrittenBytes) {
  for (std::string_view input : {std::string_view(""), std::string_view("{}"), std::string_view("\xFF\x00", 2)}) {
    std::string digest = sha256_hex(input);
    ASSERT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
  }
}

}  // namespace
}  // namespace nuvra::json
