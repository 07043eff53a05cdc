// Quote choice and body rewriting of string parts, driven by literals parsed with our own
// parser: each row is a literal as written, a request and the literal as it comes out.
#include <gtest/gtest.h>

#include <string>

#include "fexo_formatter/buffer.h"
#include "fexo_formatter/format_element.h"
#include "fexo_python_formatter/string/normalize.h"
#include "python_parser/python_parser.h"
#include "util/internal_error.h"

namespace nuvra::fexo_python {
namespace {

using python_parser::StringFlags;

// The first part of the string expression `source`; the parse stays alive with the fixture.
struct ParsedPart {
  // parsed owns the tree; part points into it and stays null when the source does not parse or is
  // not a string expression.
  python_parser::ParsedExpression parsed;
  const python_parser::StringPart* part = nullptr;
};

// Only the first part is taken, so a concatenation would test its first literal alone. Failures
// are reported here, and callers skip the row.
ParsedPart parse_part(const std::string& source) {
  auto result = python_parser::parse_python_expression(source);
  if (!result.ok()) {
    ADD_FAILURE() << "does not parse: " << source << ": " << python_parser::render_error(result.error());
    return {};
  }
  ParsedPart out{std::move(result).value()};
  const python_parser::Expr* e = out.parsed.expr();
  // Each as<> yields null for the other kinds, so at most one of these four lines sets part.
  if (auto* s = python_parser::as<python_parser::StringExpr>(e)) out.part = s->parts[0];
  if (auto* b = python_parser::as<python_parser::BytesExpr>(e)) out.part = b->parts[0];
  if (auto* f = python_parser::as<python_parser::FStringExpr>(e)) out.part = f->parts[0];
  if (auto* t = python_parser::as<python_parser::TStringExpr>(e)) out.part = t->parts[0];
  if (out.part == nullptr) ADD_FAILURE() << "not a string: " << source;
  return out;
}

// Preserve by default. The rows pass their quote request separately, and only the nested-string
// and f-string tests set a preference here.
StringContext context_for(std::string_view source, QuoteStyle preference = QuoteStyle::Preserve) {
  StringContext context;
  context.source = source;
  context.quote_preference = preference;
  return context;
}

// The literal as normalize_string_part would have it written.
std::string normalized(const StringContext& context, QuoteStyle request, const python_parser::StringPart& part) {
  // Prefix and quote come from the returned flags, not the part's, so a flipped quote or canonical
  // prefix shows in the result.
  NormalizedString n = normalize_string_part(context, request, part);
  std::string out(string_prefix_text(n.flags));
  out += string_quote_text(n.flags);
  out += n.body.text();
  out += string_quote_text(n.flags);
  return out;
}

struct PartCase {
  const char* source;
  QuoteStyle request;
  const char* expected;
};

// The context keeps Preserve as its preference, so each row's result comes from its request alone.
// Rows that did not parse were already reported and are skipped.
void check_parts(std::initializer_list<PartCase> cases) {
  for (const PartCase& c : cases) {
    ParsedPart p = parse_part(c.source);
    if (p.part == nullptr) continue;
    StringContext context = context_for(c.source);
    EXPECT_EQ(normalized(context, c.request, *p.part), c.expected) << "source: " << c.source;
  }
}

constexpr QuoteStyle Single = QuoteStyle::Single;
constexpr QuoteStyle Double = QuoteStyle::Double;
constexpr QuoteStyle Preserve = QuoteStyle::Preserve;

// Canonical prefixes drop u and lower-case b, f and t. The raw letter goes first and keeps its
// case: BR and bR give Rb, while rB and Br give rb.
TEST(StringNormalize, PrefixesAreCanonical) {
  check_parts({
      {"U'x'", Preserve, "'x'"},
      {"u\"x\"", Single, "'x'"},
      {"BR'x'", Preserve, "Rb'x'"},
      {"bR'x'", Preserve, "Rb'x'"},
      {"rB'x'", Preserve, "rb'x'"},
      {"Br'x'", Preserve, "rb'x'"},
      {"B'x'", Preserve, "b'x'"},
      {"R'x'", Double, "R\"x\""},
  });
  // f- and t-string prefixes come from the same table.
  struct {
    const char* source;
    const char* prefix;
  } interpolated[] = {{"F'x'", "f"}, {"T'x'", "t"}, {"fR'{x}'", "Rf"}, {"Rt'{x}'", "Rt"}, {"tr'{x}'", "rt"}};
  for (const auto& c : interpolated) {
    ParsedPart p = parse_part(c.source);
    if (p.part == nullptr) continue;
    // The prefix text comes straight from the parsed flags, so the canonical order holds before
    // any normalisation.
    EXPECT_EQ(string_prefix_text(p.part->flags), c.prefix) << c.source;
  }
}

// With no quotes or escapes in the body, the request alone picks the quote. This holds for empty,
// raw and triple-quoted bodies too, and Preserve leaves the quote as written.
TEST(StringNormalize, BodiesWithoutSpecialCharactersTakeThePreferredQuote) {
  check_parts({
      {"'abc'", Double, "\"abc\""},
      {"''", Double, "\"\""},
      {"r'a\\d'", Double, "r\"a\\d\""},
      {"'''abc'''", Double, "\"\"\"abc\"\"\""},
      {"\"abc\"", Single, "'abc'"},
      {"'abc'", Preserve, "'abc'"},
  });
}

// The choice counts unescaped quotes of each kind in the body. For 'a"b"c' under Double, two
// double quotes against none keep the single quote. Once the quote is decided, escapes are
// adjusted so the value stays the same.
TEST(StringNormalize, QuoteCountsDecideAndTheRewriteKeepsTheValue) {
  check_parts({
      // More of the preferred quote inside: keep the source quote.
      {"'a\"b\"c'", Double, "'a\"b\"c'"},
      {"\"it's\"", Single, "\"it's\""},
      // Flip, dropping the escape of the quote that is now the other one.
      {"'a\\'b'", Double, "\"a'b\""},
      {"\"a\\\"b\"", Single, "'a\"b'"},
      // Ties take the preference: escape it, unescape the other.
      {"'a\\'b\"c'", Double, "\"a'b\\\"c\""},
      {"\"a'b\\\"c\"", Single, "'a\\'b\"c'"},
      // An escaped backslash before a quote is no quote escape.
      {"'a\\\\'", Double, "\"a\\\\\""},
      {"b'\\'x'", Double, "b\"'x\""},
  });
}

// Preserve keeps the quote but still drops needless escapes of the other quote and lower-cases hex
// digits. It also turns carriage-return line ends, alone or before a line feed, into a line feed.
TEST(StringNormalize, PreserveStillRewritesTheBody) {
  check_parts({
      {"'a\\\"b'", Preserve, "'a\"b'"},
      {"\"a\\'b\"", Preserve, "\"a'b\""},
      {"'a\\'b'", Preserve, "'a\\'b'"},
      {"'\\xAB'", Preserve, "'\\xab'"},
      {"'''a\r\nb\r'''", Preserve, "'''a\nb\n'''"},
  });
}

TEST(StringNormalize, EscapesAreCaseNormalised) {
  check_parts({
      {"'\\xAB'", Double, "\"\\xab\""},
      {"b'\\xAB'", Double, "b\"\\xab\""},
      {"'\\u00E9\\U0001F600'", Double, "\"\\u00e9\\U0001f600\""},
      {"b'\\u00E9'", Double, "b\"\\u00E9\""},
      {"'\\N{bullet}'", Double, "\"\\N{BULLET}\""},
      {"'\\N{Latin Small Letter A}'", Double, "\"\\N{LATIN SMALL LETTER A}\""},
      {"b'\\N{bullet}'", Double, "b\"\\N{bullet}\""},
      {"'\\\\xAB'", Double, "\"\\\\xAB\""},
      {"r'\\xAB'", Double, "r\"\\xAB\""},
  });
}

// The ending and three-in-a-row checks look at unescaped quotes only, so '''a\"''' still becomes
// double-quoted: its final quote follows a backslash.
TEST(StringNormalize, TripleQuotedStrings) {
  check_parts({
      // Triple-quoted parts prefer double quotes whatever the preference ...
      {"'''a'''", Single, "\"\"\"a\"\"\""},
      {"'''a\"\"b'''", Double, "\"\"\"a\"\"b\"\"\""},
      // ... unless the body ends in one or holds three in a row.
      {"'''a\"'''", Double, "'''a\"'''"},
      {"'''a\"\"'''", Double, "'''a\"\"'''"},
      {"'''a\"\"\"b'''", Double, "'''a\"\"\"b'''"},
      {"'''a\\\"'''", Double, "\"\"\"a\\\"\"\"\""},
      // Quotes in triple-quoted bodies are never escaped or unescaped.
      {"'''it\\'s \"x\" y'''", Double, "\"\"\"it\\'s \"x\" y\"\"\""},
      {"'''a\r\nb\rc'''", Double, "\"\"\"a\nb\nc\"\"\""},
      {"'''a'''", Preserve, "'''a'''"},
  });
}

// Raw bodies cannot be re-escaped, so the quote changes only when the body has no unescaped copy
// of the new quote. r'a"' stays, while r'a\"' flips because its quote follows a backslash. Line
// ends are still normalised, and raw bytes keep their upper-case hex.
TEST(StringNormalize, RawStringsOnlyChangeQuotesTheBodyAllows) {
  check_parts({
      {"r'a\"'", Double, "r'a\"'"},
      {"r'a\\\"'", Double, "r\"a\\\"\""},
      {"r'\\''", Double, "r\"\\'\""},
      {"r\"a'b\"", Single, "r\"a'b\""},
      {"R'''a\"'''", Double, "R'''a\"'''"},
      {"r'''a\"b'''", Double, "r\"\"\"a\"b\"\"\""},
      {"r'''a\r\nb'''", Double, "r\"\"\"a\nb\"\"\""},
      {"rb'\\xAB\\''", Double, "rb\"\\xAB\\'\""},
  });
}

// Under FromOptions the docstring quote outranks the Double preference. With docstring_quote
// Double the part turns to ''', and with Single it stays """.
TEST(StringNormalize, DocstringExamplesPreferTheOtherQuote) {
  const std::string source = "\"\"\"a\"\"\"";
  ParsedPart p = parse_part(source);
  ASSERT_NE(p.part, nullptr);
  StringContext context = context_for(source, Double);
  context.docstring_quote = Quote::Double;
  EXPECT_EQ(normalized(context, QuoteStyle::FromOptions, *p.part), "'''a'''");
  context.docstring_quote = Quote::Single;
  EXPECT_EQ(normalized(context, QuoteStyle::FromOptions, *p.part), "\"\"\"a\"\"\"");
}

// Strings inside an interpolation: the rows vary the target, the enclosing string and the
// options, for the plain part 'x' and the triple-quoted part '''x'''.
TEST(StringNormalize, NestedStringsFollowTheirEnclosingString) {
  using I = StringContext::Interpolation;
  StringFlags single{};
  StringFlags double_quoted{StringFlags::DOUBLE_QUOTE};
  StringFlags triple_double{StringFlags::DOUBLE_QUOTE | StringFlags::TRIPLE};
  struct Case {
    uint8_t minor;
    I interpolation;
    StringFlags parent;
    QuoteStyle preference;
    bool follow;
    QuoteStyle plain, triple;
  } cases[] = {
      {10, I::Inside, single, Single, false, Double, Double},
      {10, I::Inside, double_quoted, Double, false, Single, Single},
      {10, I::Inside, double_quoted, Preserve, false, Single, Single},
      {10, I::Nested, single, Double, false, Preserve, Preserve},
      // Inside a triple-quoted parent a plain string is free; a triple-quoted one is not.
      {10, I::Inside, triple_double, Single, false, Single, Single},
      {12, I::Nested, single, Double, false, Double, Double},
      {12, I::Inside, single, Preserve, false, Preserve, Preserve},
      {12, I::Inside, double_quoted, Double, true, Double, Double},
      {12, I::Inside, double_quoted, Double, false, Single, Single},
      {12, I::Inside, triple_double, Double, false, Double, Single},
  };
  // Each part is parsed from its own source. The context's source is switched before the triple
  // row because a part's ranges index into the text it came from.
  const std::string plain_source = "'x'";
  const std::string triple_source = "'''x'''";
  ParsedPart plain = parse_part(plain_source);
  ParsedPart triple = parse_part(triple_source);
  ASSERT_NE(plain.part, nullptr);
  ASSERT_NE(triple.part, nullptr);
  // Two rows worked through. At minor 10 inside a single-quoted parent, a nested string takes the
  // double quote even under Single. At minor 12 inside a double-quoted parent under Double, the
  // result is Double only with nested_quotes_follow_preference set, otherwise Single.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    StringContext context = context_for(plain_source, c.preference);
    context.target_minor = c.minor;
    context.interpolation = c.interpolation;
    context.interpolation_parent_flags = c.parent;
    context.nested_quotes_follow_preference = c.follow;
    EXPECT_EQ(preferred_quote_style(context, QuoteStyle::FromOptions, *plain.part), c.plain) << "row " << i;
    context.source = triple_source;
    EXPECT_EQ(preferred_quote_style(context, QuoteStyle::FromOptions, *triple.part), c.triple) << "row " << i;
  }
}

// f- and t-strings: quotes the debug text or nested literals pin, and quote counts of
// literal text only. Expected: the quote character chosen, or 0 for preserved.
TEST(StringNormalize, InterpolatedStringQuotes) {
  // An expected 0 means the quote is pinned: preferred_quote_style reports Preserve and the flags
  // come back unchanged. At minor 12, f'{x:"^5}' under Double keeps ' because a specification
  // without debug text counts like literal text. f'{x=:"^5}', which has debug text, is pinned.
  struct Case {
    const char* source;
    uint8_t minor;
    QuoteStyle preference;
    char expected;
  } cases[] = {
      {"f'{x}'", 10, Double, '"'},
      {"f'{x=}'", 10, Double, '"'},
      {"f'{x[\"a\"]=}'", 10, Double, 0},
      {"f'{x[\"a\"]=}'", 12, Double, '"'},
      {"f'{x!r:{\"a\"}}'", 10, Double, '"'},
      {"f'{x=:\"^5}'", 12, Double, 0},
      {"f'{x:{y=:\"^5}}'", 12, Double, 0},
      {"f'{x:\"^5}'", 12, Double, '\''},
      {"f'{\"\"\"a\"b\"\"\"}'", 10, Double, 0},
      {"f'{\"\"\"ab\"\"\"}'", 10, Double, '"'},
      {"f'{\"\"\"a\"b\"\"\"}'", 12, Double, '"'},
      {"f'{f\"\"\"{y}\"\"\"}'", 10, Double, '"'},
      {"f'{x:{\"\"\"a\"b\"\"\"}}'", 10, Double, 0},
      // Counts cover literal text and specifications without debug text, not expressions.
      {"f'it\\'s {x}'", 10, Double, '"'},
      {"f\"a\\\"b {x}\"", 10, Single, '\''},
      {"f\"a\\\"b\\\"c {x!r:'}\"", 10, Double, '\''},
      {"f\"{x['a']}\"", 12, Single, '\''},
      {"f'''a\"{x}'''", 12, Single, '\''},
      {"f'''{x}a\"'''", 12, Double, '\''},
      {"t'{x=:\"^5}'", 10, Double, 0},
      {"t'{x}'", 10, Double, '"'},
      {"F'{x}'", 10, Preserve, 0},
  };
  for (const Case& c : cases) {
    ParsedPart p = parse_part(c.source);
    if (p.part == nullptr) continue;
    StringContext context = context_for(c.source, c.preference);
    context.target_minor = c.minor;
    const QuoteChoice choice = choose_string_quotes(context, QuoteStyle::FromOptions, *p.part);
    const char written = choice.flags.quote_char();
    if (c.expected == 0) {
      EXPECT_EQ(preferred_quote_style(context, QuoteStyle::FromOptions, *p.part), Preserve) << c.source;
      EXPECT_EQ(choice.flags, p.part->flags) << c.source;
    } else {
      EXPECT_EQ(written, c.expected) << c.source;
      // Apart from the quote bit, the chosen flags keep every prefix and triple bit of the part.
      EXPECT_EQ(choice.flags.bits & ~StringFlags::DOUBLE_QUOTE, p.part->flags.bits & ~StringFlags::DOUBLE_QUOTE)
          << c.source;
    }
  }
}

// The literal text of an f-string is rewritten for the chosen quote like a body; the
// interpolations are left to their own writer (copied here).
TEST(StringNormalize, InterpolatedLiteralText) {
  struct Case {
    const char* source;
    QuoteStyle preference;
    const char* expected;
  } cases[] = {
      {"f'a\\'{x}\\N{em dash}b'", Double, "f\"a'{x}\\N{EM DASH}b\""},
      {"F'{{\\x4F}}{x!r:>{w}}'", Preserve, "f'{{\\x4f}}{x!r:>{w}}'"},
      {"rf'a\\'{x}'", Double, "rf\"a\\'{x}\""},
  };
  // The loop rewrites literal elements and copies interpolations, with no check on their quotes.
  // Under " the escape of \' is dropped, \N{} names are upper-cased and \x digits lower-cased,
  // while the raw rf part keeps its \'.
  for (const Case& c : cases) {
    ParsedPart p = parse_part(c.source);
    if (p.part == nullptr) continue;
    // Every row is an f-string, so the part is an InterpolatedString.
    const auto& part = static_cast<const python_parser::InterpolatedString&>(*p.part);
    StringContext context = context_for(c.source, c.preference);
    const QuoteChoice choice = choose_string_quotes(context, QuoteStyle::FromOptions, part);
    std::string out(string_prefix_text(choice.flags));
    out += string_quote_text(choice.flags);
    for (const python_parser::InterpolatedElement* element : part.elements) {
      std::string_view text = context.source.substr(element->range.start, element->range.size());
      out += element->kind == python_parser::ElementKind::Literal ? normalize_string_body(text, 0, choice.flags, false).text()
                                                           : text;
    }
    out += string_quote_text(choice.flags);
    EXPECT_EQ(out, c.expected) << c.source;
  }
}

// Rewrites the parser does not let through (malformed escapes), offsets and brace doubling.
TEST(StringNormalize, BodyRewrite) {
  constexpr uint16_t D = StringFlags::DOUBLE_QUOTE;
  struct Case {
    const char* text;
    uint16_t flags;
    uint32_t start;
    bool escape_braces;
    const char* expected;
  } cases[] = {
      {"\\xZ1\\x4", 0, 0, false, "\\xZ1\\x4"},
      {"\\xA", 0, 0, false, "\\xA"},
      {"\\uABCG", 0, 0, false, "\\uABCG"},
      {"\\N{b}\\N{ab\\N{a_b}\\N{", 0, 0, false, "\\N{b}\\N{ab\\N{a_b}\\N{"},
      {"\\N{ab}\\N{a-b 1}", 0, 0, false, "\\N{AB}\\N{A-B 1}"},
      {"\\N{ab}\\xAB", StringFlags::PREFIX_B, 0, false, "\\N{ab}\\xab"},
      {"a\rb\r\nc\r", 0, 0, false, "a\nb\nc\n"},
      {"\"x\"", D, 1, false, "\"x\\\""},
      {"'\\'", 0, 1, false, "'\\'"},
      {"a{b}", 0, 0, true, "a{{b}}"},
      {"\\N{dash}{", StringFlags::PREFIX_F, 0, true, "\\N{DASH}{{"},
      {"a\\'{\r\n", StringFlags::RAW_LOWER, 0, true, "a\\'{{\n"},
      {"a\\'\"b", D | StringFlags::TRIPLE, 0, false, "a\\'\"b"},
      {"end\\", 0, 0, false, "end\\"},
  };
  for (const Case& c : cases) {
    const BodyText body = normalize_string_body(c.text, c.start, StringFlags{c.flags}, c.escape_braces);
    EXPECT_EQ(body.text(), c.expected) << "text: " << c.text;
    // is_owned is true exactly when the text changed; an unchanged body is a view of c.text.
    EXPECT_EQ(body.is_owned(), std::string_view(c.text) != c.expected) << "text: " << c.text;
  }
}

// The body holds a double quote, so Double keeps ' and nothing changes. The body is then a view at
// offset 1 of the source, the bytes of content {1, 5} between the quotes.
TEST(StringNormalize, UnchangedBodiesAreViewsOfTheSource) {
  const std::string source = "'abc\"'";
  ParsedPart p = parse_part(source);
  ASSERT_NE(p.part, nullptr);
  NormalizedString n = normalize_string_part(context_for(source), Double, *p.part);
  EXPECT_FALSE(n.body.is_owned());
  EXPECT_EQ(n.body.text().data(), source.data() + 1);
  EXPECT_EQ(n.content, (ByteRange{1, 5}));
}

// The quote searched for is the one the flags do not select: ' when DOUBLE_QUOTE is set, "
// otherwise. A backslash hides it unless the backslash is itself escaped, as in a\\"b, or the
// string is raw. In a triple-quoted body only a run of three counts.
TEST(StringNormalize, ContainsUnescapedQuote) {
  constexpr uint16_t D = StringFlags::DOUBLE_QUOTE;
  struct Case {
    const char* text;
    uint16_t flags;
    bool expected;
  } cases[] = {
      {"a\"b", 0, true},       {"a\\\"b", 0, false},    {"a\\\\\"b", 0, true},
      {"a'b", D, true},        {"a\"b", D, false},      {"a\\\"", StringFlags::RAW_LOWER, true},
      {"a\"\"b", StringFlags::TRIPLE, false}, {"a\"\"\"b", StringFlags::TRIPLE, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contains_unescaped_quote(c.text, StringFlags{c.flags}), c.expected) << c.text << " " << c.flags;
  }
}

// Content ranges strip the prefix and opening quotes from the start and the closing quotes from
// the end, in absolute offsets. u'ab' at {0, 5} gives {2, 4}, and an f''' part at {10, 17} gives
// the empty {14, 14}. An unclosed part loses no closing quote.
TEST(StringNormalize, ContentRange) {
  using K = StringPartKind;
  struct Case {
    K kind;
    ByteRange part;
    uint16_t flags;
    ByteRange expected;
  } cases[] = {
      {K::String, {0, 5}, StringFlags::PREFIX_U, {2, 4}},
      {K::String, {0, 4}, 0, {1, 3}},
      {K::Bytes, {0, 6}, StringFlags::PREFIX_B | StringFlags::RAW_UPPER, {3, 5}},
      {K::FString, {10, 17}, StringFlags::PREFIX_F | StringFlags::TRIPLE, {14, 14}},
      {K::String, {0, 3}, StringFlags::TRIPLE | STRING_FLAG_UNCLOSED, {3, 3}},
      {K::String, {0, 5}, STRING_FLAG_UNCLOSED, {1, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(string_content_range(c.kind, c.part, StringFlags{c.flags}), c.expected) << c.flags;
  }
  // A 4-byte triple-quoted part cannot hold six quote characters, and the call throws
  // InternalError instead of returning a range.
  EXPECT_THROW(string_content_range(K::String, {0, 4}, StringFlags{StringFlags::TRIPLE}), InternalError);
}

// Each literal writes three elements: opening quote, body and closing quote, with no prefix
// element since U is dropped. The unchanged ab body goes out as source slice {2, 4} of width 2.
// Under Preserve, '\"' is unescaped to '"' and written as owned text.
TEST(StringNormalize, WriteStringLiteral) {
  const std::string source = "U'ab' + '\\\"'";
  auto parsed = python_parser::parse_python_expression(source);
  ASSERT_TRUE(parsed.ok());
  const auto* binop = python_parser::as<python_parser::BinOp>(parsed->expr());
  ASSERT_NE(binop, nullptr);
  const auto* left = python_parser::as<python_parser::StringExpr>(binop->left);
  const auto* right = python_parser::as<python_parser::StringExpr>(binop->right);
  ASSERT_TRUE(left != nullptr && right != nullptr);
  StringContext context = context_for(source);

  fexo_formatter::FormatterState state;
  fexo_formatter::ElementBuffer buffer(state);
  ASSERT_TRUE(write_string_literal(normalize_string_part(context, Double, *left->parts[0]), context, buffer).ok());
  ASSERT_TRUE(write_string_literal(normalize_string_part(context, Preserve, *right->parts[0]), context, buffer).ok());
  auto elements = buffer.elements();
  ASSERT_EQ(elements.size(), 6u);
  EXPECT_EQ(elements[0].text(), "\"");
  ASSERT_EQ(elements[1].kind(), fexo_formatter::ElementKind::SourceCodeSlice);
  EXPECT_EQ(elements[1].slice(), (fexo_formatter::SourceCodeSlice{2, 4}));
  EXPECT_EQ(elements[1].text_width(), fexo_formatter::TextWidth::single_line(2));
  EXPECT_EQ(elements[2].text(), "\"");
  EXPECT_EQ(elements[3].text(), "'");
  ASSERT_EQ(elements[4].kind(), fexo_formatter::ElementKind::OwnedText);
  EXPECT_EQ(elements[4].text(), "\"");
  EXPECT_EQ(elements[5].text(), "'");
}

}  // namespace
}  // namespace nuvra::fexo_python
