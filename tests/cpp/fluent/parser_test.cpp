// Parser behaviour beyond the reference fixtures: slice offsets, CR LF and indentation in
// multi-line patterns, the error list (kinds, texts, ranges), recovery after a failed
// attribute or continuation line, the nesting bound and large pathological inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fluent/fluent.h"
#include "slice_walk.h"

namespace nuvra::fluent {
namespace {

// Text elements joined; a placeable shows as "{}".
std::string pattern_text(const Pattern& pattern) {
  std::string out;
  for (const PatternElement& e : pattern.elements)
    out += e.kind == PatternElementKind::TextElement ? std::string(e.text.text) : std::string("{}");
  return out;
}

void expect_sound_slices(const Resource& resource, std::string_view source) {
  test_support::for_each_slice(resource, [&](const Slice& s) {
    EXPECT_TRUE(test_support::slice_matches_source(s, source)) << s.start << ".." << s.end;
  });
}

TEST(FluentParser, SlicesCarryAbsoluteByteOffsets) {
  std::string source = "hello = Hi { $name }";
  Resource r = parse(source);
  ASSERT_EQ(r.entries.size(), 1u);
  const Entry& m = r.entries[0];
  EXPECT_EQ(m.kind, EntryKind::Message);
  EXPECT_EQ(m.id.name.range(), (ByteRange{0, 5}));
  ASSERT_EQ(m.value.elements.size(), 2u);
  EXPECT_EQ(m.value.elements[0].text.range(), (ByteRange{8, 11}));
  EXPECT_EQ(m.value.elements[0].text.text, "Hi ");
  const Expression& var = *m.value.elements[1].expression;
  EXPECT_EQ(var.kind, ExpressionKind::VariableReference);
  EXPECT_EQ(var.id.name.range(), (ByteRange{14, 18}));
  EXPECT_TRUE(m.attributes.empty());
  EXPECT_TRUE(m.comment.lines.empty());
  EXPECT_TRUE(r.errors.empty());
}

TEST(FluentParser, ReferenceAndLiteralSlicesExcludeTheirSigils) {
  std::string source = "-brand = B\nk = {-brand(case: \"x\")} {msg.attr} {\"a\\u0041\"} {-1.5} {FOO($n, style: \"x\")}\n";
  Resource r = parse(source);
  ASSERT_TRUE(r.errors.empty());
  EXPECT_EQ(r.entries[0].id.name.text, "brand");
  EXPECT_EQ(r.entries[0].id.name.start, 1u);
  std::vector<const Expression*> placeables;
  for (const PatternElement& e : r.entries[1].value.elements)
    if (e.kind == PatternElementKind::Placeable) placeables.push_back(e.expression);
  ASSERT_EQ(placeables.size(), 5u);
  EXPECT_EQ(placeables[0]->id.name.text, "brand");
  EXPECT_EQ(source[placeables[0]->id.name.start - 1], '-');
  EXPECT_TRUE(placeables[0]->has_arguments);
  EXPECT_EQ(placeables[0]->arguments.named[0].value.text, "x");
  EXPECT_EQ(placeables[1]->attribute.name.text, "attr");
  EXPECT_EQ(placeables[2]->value.text, "a\\u0041");  // raw, escapes kept
  EXPECT_EQ(source[placeables[2]->value.start - 1], '"');
  EXPECT_EQ(placeables[3]->value.text, "-1.5");
  const Expression& call = *placeables[4];
  EXPECT_EQ(call.kind, ExpressionKind::FunctionReference);
  ASSERT_EQ(call.arguments.positional.size(), 1u);
  EXPECT_EQ(call.arguments.positional[0].id.name.text, "n");
  ASSERT_EQ(call.arguments.named.size(), 1u);
  EXPECT_EQ(call.arguments.named[0].name.name.text, "style");
  EXPECT_EQ(call.arguments.named[0].value.text, "x");
  expect_sound_slices(r, source);
}

// Pattern text as Fluent 1.0 defines it, the same for LF and CR LF sources.
TEST(FluentParser, MultilinePatternsDedentAndNormaliseLineEnds) {
  struct Case {
    const char* source;
    const char* text;
  };
  const Case cases[] = {
      {"k =\n    a\n    b\n", "a\nb"},
      {"k = a\n    b\n\n\n", "a\nb"},
      {"k =\n    a\n      b\n", "a\n  b"},
      {"k =\n      a\n    b\n", "  a\nb"},
      {"k = a\n      b\n    c\n", "a\n  b\nc"},
      {"k = a\n\n   \n    b\n", "a\n\n\nb"},
      {"k = a   \n    b   \n", "a   \nb"},
      {"k = a\rb\r", "a\rb\r"},  // a lone CR is text, not a line end
      {"k = {\"x\"}\n    \n    b\n", "{}\n\nb"},
      {"k =\n    {\"x\"}\n  b\n", "  {}\nb"},
      {"k =\n{\"x\"}\n    b\n", "{}\n    b"},  // a placeable in column 1: no common indent
      {"k = \ta\n", "\ta"},                  // a tab is text
  };
  for (const Case& c : cases) {
    for (bool crlf : {false, true}) {
      std::string source = c.source;
      if (crlf) {
        std::string converted;
        for (char ch : source) {
          if (ch == '\n') converted += '\r';
          converted += ch;
        }
        source = converted;
      }
      Resource r = parse(source);
      ASSERT_EQ(r.entries.size(), 1u) << c.source;
      EXPECT_TRUE(r.errors.empty()) << c.source;
      EXPECT_EQ(pattern_text(r.entries[0].value), c.text) << c.source << (crlf ? " (CR LF)" : "");
      expect_sound_slices(r, source);
    }
  }
}

// With CR LF the LF of a line end is its own one-byte element, so no slice holds a CR.
TEST(FluentParser, CrLfLineEndsBecomeTheirLfByte) {
  std::string source = "k =\r\n    a\r\n    b";
  Resource r = parse(source);
  const auto& elements = r.entries[0].value.elements;
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[0].text.range(), (ByteRange{9, 10}));
  EXPECT_EQ(elements[1].text.range(), (ByteRange{11, 12}));
  EXPECT_EQ(elements[1].text.text, "\n");
  EXPECT_EQ(elements[2].text.text, "b");
}

TEST(FluentParser, CommentLinesAndAttachment) {
  // An empty "#" line joins the block also before CR LF.
  std::string source = "### R\n\n## G\n\n# a\r\n#\r\n#  b\r\nk = v\n# lone\n\nm = w\n";
  Resource r = parse(source);
  ASSERT_TRUE(r.errors.empty());
  ASSERT_EQ(r.entries.size(), 5u);
  EXPECT_EQ(r.entries[0].kind, EntryKind::ResourceComment);
  EXPECT_EQ(r.entries[1].kind, EntryKind::GroupComment);
  const Entry& k = r.entries[2];
  ASSERT_EQ(k.kind, EntryKind::Message);
  ASSERT_EQ(k.comment.lines.size(), 3u);
  EXPECT_EQ(k.comment.lines[0].text, "a");
  EXPECT_EQ(k.comment.lines[1].text, "");
  EXPECT_EQ(k.comment.lines[2].text, " b");
  EXPECT_EQ(k.range.start, source.find("# a"));
  EXPECT_EQ(r.entries[3].kind, EntryKind::Comment);  // a blank line detaches it
  EXPECT_TRUE(r.entries[4].comment.lines.empty());
  expect_sound_slices(r, source);
}

// One bad entry per row: its error text and where parsing stopped.
TEST(FluentParser, SyntaxErrorsDescribeTheirKindAndPosition) {
  struct Case {
    const char* source;
    const char* message;
    const char* at;  // the error range starts at the first occurrence of this text ("" = end)
  };
  const Case cases[] = {
      {"k", "Expected token: \"=\"", ""},
      {"k\t= v", "Expected token: \"=\"", "\t"},
      {"  k = v", "Expected a message, term or comment", " "},
      {"#x", "Expected token: \" \"", "x"},
      {"k =\n", "Expected message \"k\" to have a value or attributes", "\n"},
      {"-t =\n", "Expected term \"-t\" to have a value", "\n"},
      {"-", "Expected an identifier starting with a letter a-z or A-Z", ""},
      {"k = a }", "Unbalanced closing brace \"}\" in text", "}"},
      {"k = {", "Expected an inline expression", ""},
      {"k = { $x", "Expected token: \"}\"", ""},
      {"k = {\"abc\n", "Unterminated string literal", "\n"},
      {"k = {\"ab\\q\"}", "Unknown escape sequence: \\q", "q"},
      {"k = {\"\\u12x4\"}", "Invalid Unicode escape sequence: \\u12x", "x"},
      {"k = {\"a\\\rb\"}", "Unknown escape sequence: \\U+000D", "\r"},  // stays one line
      {"k = {\"\\U00123\"}", "Invalid Unicode escape sequence: \\U00123\"", "\"}"},
      {"k = {Foo()}", "Only upper-case function names and terms can be called", "()"},
      {"k = {FOO(a: 1, a: 2)}", "Named argument \"a\" is given more than once", ")"},
      {"k = {FOO(a: 1, $x)}", "Positional arguments must come before named arguments", ")"},
      {"k = {FOO($x: 1)}", "Expected an identifier as argument name", ":"},
      {"k = {FOO(a: $x)}", "Expected a string or number literal", "$"},
      {"k = {-t.a}", "Term attributes cannot be used as placeables", "}"},
      {"k = {m ->\n *[a] A\n}", "Message references cannot be used as selectors", "->"},
      {"k = {m.a ->\n *[a] A\n}", "Message attributes cannot be used as selectors", "->"},
      {"k = {-t ->\n *[a] A\n}", "Term values cannot be used as selectors", "->"},
      {"k = {{$x} ->\n *[a] A\n}", "Expected a simple expression as selector", "->"},
      {"k = {$x ->\n}", "Expected at least one variant after \"->\"", "}"},
      {"k = {$x ->\n [a] A\n}", "Expected one variant marked as default (*)", "}"},
      {"k = {$x ->\n *[a] A\n *[b] B\n}", "Only one variant may be marked as default (*)", "*[b]"},
      {"k = {$x ->\n *[a]\n}", "Expected a pattern after \"=\" or the variant key", "\n}"},
      {"k = {$x -> *[a] A}", "Expected a line end", "*"},
      {"k = {$x ->\n *[", "Expected a variant key", ""},
      {"k = {$x ->\n *[-] A\n}", "Expected a digit 0-9", "]"},
      {"k = {1.}", "Expected a digit 0-9", "}"},
  };
  for (const Case& c : cases) {
    std::string source = c.source;
    Resource r = parse(source);
    ASSERT_EQ(r.errors.size(), 1u) << c.source;
    EXPECT_EQ(describe(r.errors[0]), c.message) << c.source;
    size_t at = *c.at == '\0' ? source.size() : source.find(c.at);
    EXPECT_EQ(r.errors[0].range.start, at) << c.source;
    EXPECT_LE(r.errors[0].range.end, source.size()) << c.source;
    ASSERT_FALSE(r.entries.empty());
    EXPECT_EQ(r.entries[0].kind, EntryKind::Junk) << c.source;
  }
}

// A failing attribute, or a placeable that opens a continuation line, ends its message
// before that line; the line becomes Junk and carries the error of what failed there.
// A failure anywhere else takes the whole entry with it.
TEST(FluentParser, RecoveryKeepsTheMessageBeforeAFailedLine) {
  struct Case {
    const char* source;
    std::vector<const char*> entries;  // message ids, or "junk:<content>"
    const char* message;
  };
  const Case cases[] = {
      {"k = V\n    .a = A\n    .b\nm = M\n", {"k", "junk:    .b\n", "m"}, "Expected token: \"=\""},
      {"k = V\n    {1x}\n\nm = M\n", {"k", "junk:    {1x}\n\n", "m"}, "Expected token: \"}\""},
      {"-t = V\n    .a = {\n", {"t", "junk:    .a = {\n"}, "Expected an inline expression"},
      {"k = V\n    .a = a {1x}\nm = M\n", {"junk:k = V\n    .a = a {1x}\n", "m"}, "Expected token: \"}\""},
      {"k =\n    .a\nm = M\n", {"junk:k =\n    .a\n", "m"}, "Expected token: \"=\""},
      {"k = {$x ->\n *[a] A\n   {1x}\n}\n", {"junk:k = {$x ->\n *[a] A\n   {1x}\n}\n"}, "Expected token: \"}\""},
  };
  for (const Case& c : cases) {
    std::string source = c.source;
    Resource r = parse(source);
    ASSERT_EQ(r.entries.size(), c.entries.size()) << c.source;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      std::string_view want = c.entries[i];
      const Entry& e = r.entries[i];
      if (want.substr(0, 5) == "junk:") {
        EXPECT_EQ(e.kind, EntryKind::Junk) << c.source;
        EXPECT_EQ(e.content.text, want.substr(5)) << c.source;
      } else {
        EXPECT_NE(e.kind, EntryKind::Junk) << c.source;
        EXPECT_EQ(e.id.name.text, want) << c.source;
      }
    }
    ASSERT_EQ(r.errors.size(), 1u) << c.source;
    EXPECT_EQ(describe(r.errors[0]), c.message) << c.source;
    expect_sound_slices(r, source);
  }
}

TEST(FluentParser, NestingDeeperThanTheLimitIsAnErrorNotACrash) {
  auto nested = [](uint32_t depth, const char* open, const char* close) {
    std::string s = "k = {";
    for (uint32_t i = 1; i < depth; ++i) s += open;
    s += "$x";
    for (uint32_t i = 1; i < depth; ++i) s += close;
    return s + "}\n";
  };
  for (auto [open, close] : {std::pair{"{", "}"}, std::pair{"FOO(", ")"}}) {
    Resource ok = parse(nested(MAX_NESTING_DEPTH, open, close));
    EXPECT_TRUE(ok.errors.empty()) << open;
    Resource deep = parse(nested(MAX_NESTING_DEPTH + 1, open, close));
    ASSERT_EQ(deep.errors.size(), 1u) << open;
    EXPECT_EQ(deep.errors[0].kind, ErrorKind::NestingTooDeep);
    Resource huge = parse(nested(200000, open, close));
    ASSERT_EQ(huge.errors.size(), 1u);
    EXPECT_EQ(huge.entries.size(), 1u);
  }
  // Selects nest through their variants.
  std::string select = "k = ";
  for (int i = 0; i < 150; ++i) select += "{$x ->\n*[a] ";
  Resource r = parse(select);
  ASSERT_FALSE(r.errors.empty());
  EXPECT_EQ(r.errors[0].kind, ErrorKind::NestingTooDeep);
}

// Large inputs built to make a parser backtrack or rescan: each must parse (these run in
// linear time; a quadratic parser would not finish here in reasonable time).
TEST(FluentParser, PathologicalInputsParse) {
  const size_t size = 1 << 20;
  std::vector<std::string> inputs;
  auto repeat = [&](std::string_view unit) {
    std::string s;
    while (s.size() < size) s += unit;
    return s;
  };
  inputs.push_back(repeat("k = {\n"));
  inputs.push_back("k = { FOO(\n" + repeat("a,\n"));
  inputs.push_back("k = a\n" + repeat("    {1x}\n"));
  inputs.push_back("k = a\n" + repeat("    .a\n"));
  inputs.push_back("k = {FOO(" + repeat("a: 1, ") + "a: 1)}");
  inputs.push_back(repeat("# c\n"));
  inputs.push_back(repeat("\n\n  \n"));
  inputs.push_back(repeat("{"));
  inputs.push_back("k = " + repeat("\"\\"));
  // Runs of CRs, which LoneCr::LineEnd reads as line ends or text, in both readings.
  const size_t with_crs = inputs.size();
  inputs.push_back(repeat("\r"));
  inputs.push_back(repeat("k = a\r\r\n"));
  inputs.push_back("k = a\n" + repeat("    \r \r\r\n"));
  inputs.push_back("k = " + repeat("\r\r{"));
  for (size_t i = 0; i < inputs.size(); ++i) {
    for (LoneCr lone_cr : {LoneCr::Text, LoneCr::LineEnd}) {
      if (lone_cr == LoneCr::LineEnd && i < with_crs) continue;
      Resource r = parse(inputs[i], lone_cr);
      expect_sound_slices(r, inputs[i]);
      for (const ParseError& e : r.errors) EXPECT_LE(e.range.end, inputs[i].size());
    }
  }
}

// LoneCr::LineEnd reads a CR that ends a line as part of the line end and a CR at the end
// of a pattern as a trailing blank; a lone CR inside a line stays text.
TEST(FluentParser, LoneCrAsLineEnd) {
  struct Row {
    const char* source;
    const char* value;  // the text of k's value; nullptr: k has none
  };
  const Row rows[] = {
      {"k = a\r", "a"},
      {"k = a\r\r\r", "a"},
      {"k = a \r \r", "a"},
      {"k = a\r\r\n    b\r\r\n", "a\nb"},
      {"k = \r\r\n    b", "b"},
      {"k = a\r  \n    b", "a\r  \nb"},
      {"k = \r\ra\rb", "\r\ra\rb"},
      {"k = { $x }\r", "{}"},
      {"k = \r\r\n    .t = x", nullptr},
      {"k = \r  \n    .t = x", nullptr},
  };
  for (const Row& row : rows) {
    Resource r = parse(row.source, LoneCr::LineEnd);
    ASSERT_EQ(r.entries.size(), 1u) << row.source;
    EXPECT_TRUE(r.errors.empty()) << row.source;
    const Entry& k = r.entries[0];
    EXPECT_EQ(k.has_value, row.value != nullptr) << row.source;
    if (row.value) {
      EXPECT_EQ(pattern_text(k.value), row.value) << row.source;
    }
    expect_sound_slices(r, row.source);
  }
  // Nothing but such CRs is no value, refused as a missing one is.
  Resource refused = parse("k=\r", LoneCr::LineEnd);
  ASSERT_EQ(refused.errors.size(), 1u);
  EXPECT_EQ(refused.errors[0], (ParseError{ErrorKind::MissingMessageValue, {2, 3}, "k"}));
  EXPECT_TRUE(parse("k=\r").errors.empty());  // Fluent 1.0: the value is the CR
  // Comment lines end before the CRs, and the next line still continues the comment.
  Resource comment = parse("# a\r\r\n# b\r\nk = v", LoneCr::LineEnd);
  ASSERT_EQ(comment.entries.size(), 1u);
  ASSERT_EQ(comment.entries[0].comment.lines.size(), 2u);
  EXPECT_EQ(comment.entries[0].comment.lines[0].text, "a");
}

TEST(FluentParser, MovedResourceKeepsItsTree) {
  std::string source = "k = {$x ->\n *[a] A {-t}\n}\n";
  Resource moved;
  {
    Resource r = parse(source);
    moved = std::move(r);
  }
  const Expression& select = *moved.entries[0].value.elements[0].expression;
  ASSERT_EQ(select.kind, ExpressionKind::Select);
  EXPECT_EQ(select.inner->id.name.text, "x");
  EXPECT_EQ(pattern_text(select.variants[0].value), "A {}");
  EXPECT_TRUE(select.variants[0].is_default);
}

TEST(FluentParser, EmptyAndBlankSourcesHaveNoEntries) {
  for (std::string source : {"", "\n", "   ", "\r\n  \r\n"}) {
    Resource r = parse(source);
    EXPECT_TRUE(r.entries.empty()) << source;
    EXPECT_TRUE(r.errors.empty()) << source;
  }
}

}  // namespace
}  // namespace nuvra::fluent
