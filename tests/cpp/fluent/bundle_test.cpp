// Bundle and resolver: references, attributes, terms with arguments, select defaults,
// functions (named values sorted, error values written as NAME() with an error), every
// fallback reported, cycles, isolation, and the budgets (placeables with their boundary,
// depth, runaway expansion).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fluent/bundle.h"

namespace nuvra::fluent {
namespace {

// UPPER(x): x upper-cased (ASCII); error value unless given exactly one string.
Value upper(const void*, const FunctionArgs& args) {
  // Any call other than exactly one string argument, including one whose argument is already an
  // error value, returns a bare error. That is how fn-nested ends up reporting UPPER as failed.
  if (args.positional.size() != 1 || args.positional[0].kind != ValueKind::String) return Value::error();
  std::string text = args.positional[0].text;
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return Value::string(text);
}

// ECHO(...): what it received, "p:" kinds of the positional values, "n:" named ones in order.
Value echo(const void* state, const FunctionArgs& args) {
  // The state pointer is the one make_function stored, here pointing at the "echo:" prefix string.
  // Each positional value adds one letter for its kind.
  std::string out = *static_cast<const std::string*>(state);
  for (const Value& v : args.positional)
    out += v.kind == ValueKind::String ? "s" : v.kind == ValueKind::Number ? "n" : "e";
  for (const NamedValue& n : args.named) {
    out += " " + std::string(n.name) + "=";
    // Non-string named values go through std::to_string, so the number 2 prints as "2.000000".
    // Named values arrive sorted, which is why alpha precedes zeta although zeta is written first.
    out += n.value.kind == ValueKind::String ? n.value.text : std::to_string(n.value.number);
  }
  return Value::string(out);
}

Value fail_always(const void*, const FunctionArgs&) { return Value::error(); }
// The reason string appears in the error after the call, as "Function failed: WHY(): not today".
Value refuse_with_reason(const void*, const FunctionArgs&) { return Value::error("not today"); }
// WORDY(): refuses with a 1 MiB reason.
Value wordy_refusal(const void*, const FunctionArgs&) { return Value::error(std::string(1 << 20, 'r')); }

// The formatted text plus each error passed through describe, in the order the resolver reported
// them.
struct Formatted {
  std::string text;
  std::vector<std::string> errors;
};

// Registers six functions, then adds the parsed resource. A parse error or an add_resource error
// fails the calling test, while the bundle is still returned.
Bundle make_bundle(const std::string& source, bool isolating = false) {
  Bundle bundle("en", BundleOptions{isolating});
  EXPECT_TRUE(bundle.add_function("UPPER", Function{upper}));
  EXPECT_TRUE(bundle.add_function("ECHO", make_function<std::string>(echo, "echo:")));
  EXPECT_TRUE(bundle.add_function("FAIL", Function{fail_always}));
  EXPECT_TRUE(bundle.add_function("WHY", Function{refuse_with_reason}));
  // An empty Function is accepted at registration. Calling it formats as "HOLLOW()" with a
  // "Function failed" error.
  EXPECT_TRUE(bundle.add_function("HOLLOW", Function{}));
  EXPECT_TRUE(bundle.add_function("WORDY", Function{wordy_refusal}));
  OwnedResource resource = parse_owned(source);
  EXPECT_TRUE(resource.resource.errors.empty()) << source;
  EXPECT_TRUE(bundle.add_resource(std::move(resource)).empty());
  return bundle;
}

// Formats message `id` (or "id.attr").
Formatted format(const Bundle& bundle, std::string_view id, std::vector<NamedValue> args = {}) {
  // Arguments are sorted by name, with later duplicates winning, before any pattern is formatted.
  sort_arguments(args);
  std::string_view attr;
  // Splits at the first '.', so "menu.title" selects message "menu" and its attribute "title".
  if (size_t dot = id.find('.'); dot != std::string_view::npos) {
    attr = id.substr(dot + 1);
    id = id.substr(0, dot);
  }
  const Entry* message = bundle.find_message(id);
  EXPECT_NE(message, nullptr) << id;
  // A missing message yields an empty result, after the EXPECT has already recorded the failure.
  if (!message) return {};
  const Pattern* pattern = attr.empty() ? &message->value : find_attribute(*message, attr);
  EXPECT_NE(pattern, nullptr) << attr;
  std::vector<FormatError> errors;
  // format_pattern returns the text and appends errors to the out-parameter, so one call can
  // report several.
  Formatted out{format_pattern(bundle, *pattern, args, errors), {}};
  for (const FormatError& e : errors) out.errors.push_back(describe(e));
  return out;
}

struct Case {
  std::string id;
  std::string expected;
  std::vector<std::string> errors;
};

// The entries deliberately cover every fallback. sel-num picks [2.0] for the number 2, and
// literals checks that 1.50 prints as "1.5" and 007 as "7". cycle-a and cycle-b refer to each
// other, and self-attr reaches its own attribute without a cycle.
const char* const SOURCE = R"(plain = Just text
hello = Hello, { $name }!
ref = [{ hello }]
attr-ref = { menu.title }
menu = Menu
    .title = The menu
only-attrs =
    .a = A
no-value = { only-attrs }
missing-msg = { nope }
missing-attr = { menu.nope }
missing-var = x{ $nope }y
-brand = { $case ->
    [gen] Firefox's
   *[nom] Firefox
 }
    .gender = masculine
term-default = { -brand }
term-arg = { -brand(case: "gen") }
term-attr = { -brand.gender ->
    [masculine] he
   *[other] it
 }
missing-term = { -nope }
-greet = Hi { $who }
term-var = { -greet }
term-var-arg = { -greet(who: "Ann") }
-shout = { UPPER($who) ->
    [ANN] ann
   *[other] someone
 }
term-call-var = { -shout }
sel-str = { $kind ->
    [a] chose a
   *[b] chose b
 }
sel-num = { 2 ->
    [1] one
    [2.0] two
   *[other] many
 }
sel-fail = { FAIL() ->
    [FAIL] no
   *[d] default
 }
sel-missing = { $nope ->
   *[d] default
    [x] x
 }
literals = { "a\"b\\c\u00e9\U01F600" } { 1.50 } { -3 } { 007 }
echo = { ECHO(1, "s", $name, zeta: "z", alpha: 2) }
fn-error = <{ FAIL($name) }>
fn-nested = { UPPER(FAIL()) }
fn-upper = { UPPER(hello) }
fn-reason = { WHY() }
fn-hollow = { HOLLOW() }
fn-unknown = { NOPE(1) }
cycle-a = a{ cycle-b }
cycle-b = b{ cycle-a }
self-attr = { self-attr.t }
    .t = fine
self = x{ self }
nested = { { $name } }
)";

TEST(FluentBundle, ResolvesTable) {
  Bundle bundle = make_bundle(SOURCE);
  // Both arguments are passed to every case; cases that do not use them ignore them.
  std::vector<NamedValue> args = {{"name", Value::string("Ann")}, {"kind", Value::string("a")}};
  // Missing references render as their source in braces with an error, such as "{nope}". A failed
  // function renders as "NAME()" without braces. In cycle-a the text already produced, "ab", is
  // kept before the cyclic "{cycle-a}". In term-call-var the unknown $who makes UPPER fail, so the
  // default variant is chosen.
  const Case cases[] = {
      {"plain", "Just text", {}},
      {"hello", "Hello, Ann!", {}},
      {"ref", "[Hello, Ann!]", {}},
      {"attr-ref", "The menu", {}},
      {"menu.title", "The menu", {}},
      {"no-value", "{only-attrs}", {"No value: only-attrs"}},
      {"missing-msg", "{nope}", {"Unknown message: nope"}},
      {"missing-attr", "{menu.nope}", {"Unknown attribute: menu.nope"}},
      {"missing-var", "x{$nope}y", {"Unknown variable: $nope"}},
      {"term-default", "Firefox", {}},
      {"term-arg", "Firefox's", {}},
      {"term-attr", "he", {}},
      {"missing-term", "{-nope}", {"Unknown term: -nope"}},
      // A term's variable that the reference did not pass is silent only as the selector
      // itself (term-default); in text or in the selector's call it is unknown.
      {"term-var", "Hi {$who}", {"Unknown variable: $who"}},
      {"term-var-arg", "Hi Ann", {}},
      {"term-call-var", "someone", {"Unknown variable: $who", "Function failed: UPPER()"}},
      {"sel-str", "chose a", {}},
      {"sel-num", "two", {}},
      {"sel-fail", "default", {"Function failed: FAIL()"}},
      {"sel-missing", "default", {"Unknown variable: $nope"}},
      {"literals", "a\"b\\c\xC3\xA9\xF0\x9F\x98\x80 1.5 -3 7", {}},
      {"echo", "echo:nss alpha=2.000000 zeta=z", {}},
      {"fn-error", "<FAIL()>", {"Function failed: FAIL()"}},
      {"fn-nested", "UPPER()", {"Function failed: FAIL()", "Function failed: UPPER()"}},
      {"fn-reason", "WHY()", {"Function failed: WHY(): not today"}},
      {"fn-hollow", "HOLLOW()", {"Function failed: HOLLOW()"}},
      {"fn-upper", "HELLO, ANN!", {}},
      {"fn-unknown", "{NOPE()}", {"Unknown function: NOPE()"}},
      {"cycle-a", "ab{cycle-a}", {"Cyclic reference: cycle-a"}},
      {"self-attr", "fine", {}},
      {"self", "x{self}", {"Cyclic reference: self"}},
      {"nested", "Ann", {}},
  };
  for (const Case& c : cases) {
    Formatted got = format(bundle, c.id, args);
    EXPECT_EQ(got.text, c.expected) << c.id;
    EXPECT_EQ(got.errors, c.errors) << c.id;
  }
  // A selector string that matches no key selects the default.
  EXPECT_EQ(format(bundle, "sel-str", {{"kind", Value::string("zzz")}}).text, "chose b");
}

TEST(FluentBundle, IsolatesPlaceablesOnlyWhenAsked) {
  const std::string source = "a = Hi { $x }!\nb = { $x }\nc = { FAIL() } { hello }\nhello = Hello\n";
  std::vector<NamedValue> args = {{"x", Value::string("X")}};
  Bundle isolating = make_bundle(source, true);
  // With isolation on, a placeable surrounded by other text is wrapped in a pair of three-byte
  // marks.
  EXPECT_EQ(format(isolating, "a", args).text, "Hi \xE2\x81\xA8X\xE2\x81\xA9!");
  EXPECT_EQ(format(isolating, "b", args).text, "X");  // a lone placeable is not wrapped
  // Function failures and message references get the same marks when other text sits beside them.
  EXPECT_EQ(format(isolating, "c").text, "\xE2\x81\xA8" "FAIL()\xE2\x81\xA9 \xE2\x81\xA8Hello\xE2\x81\xA9");
  Bundle plain = make_bundle(source, false);
  // Without the option the same message gains no marks.
  EXPECT_EQ(format(plain, "a", args).text, "Hi X!");
}

std::string repeat(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(FluentBundle, PlaceableLimitBoundary) {
  const std::string too_many = "Too many placeables expanded: more than 100";
  struct Row {
    std::string body;  // the value of message m
    bool fails;
  };
  // The limit is 100 placeables: 100 literal placeables pass and 101 fail. Each "{ one }" costs 2,
  // its own plus the { "1" } inside one, so 50 of them reach exactly 100 and one more literal
  // makes 101. Nested braces also cost 2 each. For the select, its own placeable plus 99 in the
  // chosen variant is 100, and the 500 in the other variant are never counted.
  const Row rows[] = {
      {repeat("{\"x\"}", 100), false},
      {repeat("{\"x\"}", 101), true},
      // Each reference counts its own placeable and those of the referenced pattern.
      {repeat("{ one }", 50), false},
      {repeat("{ one }", 50) + "{\"x\"}", true},
      // A placeable directly inside another counts twice.
      {repeat("{ { \"x\" } }", 50), false},
      {repeat("{ { \"x\" } }", 50) + "{\"x\"}", true},
      // The select's placeable and the chosen variant's placeables count; others do not.
      {"{ 1 ->\n [1] " + repeat("{\"x\"}", 99) + "\n *[other] " + repeat("{\"x\"}", 500) + "\n}", false},
      {"{ 1 ->\n [1] " + repeat("{\"x\"}", 100) + "\n *[other] x\n}", true},
  };
  for (const Row& row : rows) {
    // "one" is defined in every bundle so that the reference rows resolve.
    Bundle bundle = make_bundle("one = { \"1\" }\nm = " + row.body + "\n");
    Formatted got = format(bundle, "m");
    if (row.fails) {
      // Crossing the limit reports exactly one error, not one per extra placeable.
      EXPECT_EQ(got.errors, std::vector<std::string>{too_many}) << row.body;
    } else {
      EXPECT_TRUE(got.errors.empty()) << row.body;
    }
  }
}

TEST(FluentBundle, RunawayExpansionStopsEarly) {
  // m30 would expand to 2^30 copies of m0: the placeable budget ends it at once.
  std::string source = "m0 = x\n";
  // Each message mi is two references to m(i-1), so full expansion doubles at every level.
  for (int i = 1; i <= 30; ++i)
    source += "m" + std::to_string(i) + " = { m" + std::to_string(i - 1) + " }{ m" + std::to_string(i - 1) + " }\n";
  Bundle bundle = make_bundle(source);
  Formatted got = format(bundle, "m30");
  EXPECT_EQ(got.errors, std::vector<std::string>{"Too many placeables expanded: more than 100"});
  // Each m0 writes one "x", so a budget of 100 placeables keeps the text at 100 bytes or less.
  EXPECT_LE(got.text.size(), 100u);
}

TEST(FluentBundle, DepthLimitOnReferenceChains) {
  // Each message nests 90 calls around a reference to the previous one: few placeables,
  // but the resolver's recursion grows by 91 per message.
  std::string source = "m0 = x\n";
  // Each message adds 91 levels: 90 calls and one reference. m2 needs about 2 × 91 = 182, under
  // 200, and m3 about 273, over it.
  for (int i = 1; i <= 3; ++i)
    source += "m" + std::to_string(i) + " = { " + repeat("UPPER(", 90) + "m" + std::to_string(i - 1) +
              repeat(")", 90) + " }\n";
  Bundle bundle = make_bundle(source);
  // m2 applies UPPER to the "x" of m0, which gives "X".
  EXPECT_EQ(format(bundle, "m2").text, "X");
  Formatted deep = format(bundle, "m3");
  EXPECT_EQ(deep.errors, std::vector<std::string>{"Too many nested expressions and references: more than 200"});
}

TEST(FluentBundle, DeepestPatternsTheParserAcceptsResolve) {
  // Nesting at the parser's bound stays inside the resolver's depth budget.
  const int n = static_cast<int>(MAX_NESTING_DEPTH);
  const std::string sources[] = {
      "m = { " + repeat("UPPER(", n - 1) + "\"y\"" + repeat(")", n - 1) + " }\n",
      "m = " + repeat("{ ", n) + "\"y\"" + repeat(" }", n) + "\n",
      "m = " + repeat("{ 1 ->\n *[x] ", n) + "y" + repeat("\n }", n) + "\n",
  };
  for (const std::string& source : sources) {
    Bundle bundle = make_bundle(source);
    Formatted got = format(bundle, "m");
    EXPECT_TRUE(got.errors.empty()) << source;
    EXPECT_TRUE(got.text == "y" || got.text == "Y") << source;
  }
}

TEST(FluentBundle, ProducedTextIsBounded) {
  // 70 placeables of a 1 MiB argument would write 70 MiB.
  Bundle bundle = make_bundle("m = " + repeat("{ $x }", 70) + "\n");
  // 70 placeables of 1 MiB each would be 70 MiB, over the 64 MiB cap.
  Formatted got = format(bundle, "m", {{"x", Value::string(std::string(1 << 20, 'x'))}});
  EXPECT_EQ(got.errors, std::vector<std::string>{"Formatted text is larger than 64 MiB"});
  // The text stops at MAX_PRODUCED_BYTES instead of growing past it.
  EXPECT_LE(got.text.size(), MAX_PRODUCED_BYTES);

  // Reasons of refusals count too.
  Bundle refusing = make_bundle("m = " + repeat("{ WORDY() }", 70) + "\n");
  got = format(refusing, "m");
  ASSERT_FALSE(got.errors.empty());
  EXPECT_EQ(got.errors.back(), "Formatted text is larger than 64 MiB");
  size_t error_bytes = 0;
  for (const std::string& error : got.errors) error_bytes += error.size();
  EXPECT_LE(error_bytes, MAX_PRODUCED_BYTES);
}

TEST(FluentBundle, ResourcesKeepFirstDefinitionAndFunctionsAreUnique) {
  Bundle bundle("en", BundleOptions{false});
  EXPECT_TRUE(bundle.add_resource(parse_owned("a = first\n-t = T\n")).empty());
  // Both repeats are refused, and each is reported once.
  std::vector<FormatError> errors = bundle.add_resource(parse_owned("a = second\n-t = U\nb = { a }{ -t }\n"));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(describe_all(errors),
            "[Attempt to override an existing message: a, Attempt to override an existing term: -t]");
  // "b" resolves through the first definitions, a = first and -t = T, giving "firstT".
  EXPECT_EQ(format(bundle, "b").text, "firstT");
  // Messages and terms are looked up separately, so message b is no term and term -t is no message
  // named "t".
  EXPECT_EQ(bundle.find_term("b"), nullptr);
  EXPECT_EQ(bundle.find_message("t"), nullptr);

  // The counter is static so that the captureless drop lambda can reach it.
  static int drops = 0;
  auto counted = [](int) {
    return Function{fail_always, nullptr, [](void*) { ++drops; }};
  };
  {
    Bundle functions("en");
    EXPECT_TRUE(functions.add_function("F", counted(0)));
    // The refused duplicate's state is dropped at once, which takes the count to 1.
    EXPECT_FALSE(functions.add_function("F", counted(0)));  // refused: its state is dropped now
    EXPECT_EQ(drops, 1);
    Bundle moved = std::move(functions);
    EXPECT_NE(moved.find_function("F"), nullptr);
  }
  // Leaving the scope drops the registered function exactly once, across the moved-from bundle and
  // the moved one together.
  EXPECT_EQ(drops, 2);
}

TEST(FluentBundle, RepeatsInOneResourceAreReportedInEntryOrder) {
  Bundle bundle("en", BundleOptions{false});
  EXPECT_TRUE(bundle.add_resource(parse_owned("c = C\n")).empty());
  std::vector<FormatError> errors =
      bundle.add_resource(parse_owned("b = 1\n-t = T\nb = 2\nc = 3\n-t = U\na = A\nb = 4\n-a = term\n"));
  EXPECT_EQ(describe_all(errors),
            "[Attempt to override an existing message: b, Attempt to override an existing message: c, "
            "Attempt to override an existing term: -t, Attempt to override an existing message: b]");
  // The first definition in entry order wins: b is "1", not "2" or "4".
  EXPECT_EQ(format(bundle, "b").text, "1");
  EXPECT_EQ(format(bundle, "c").text, "C");
  EXPECT_EQ(format(bundle, "a").text, "A");
  EXPECT_NE(bundle.find_term("a"), nullptr);
  EXPECT_EQ(bundle.find_term("b"), nullptr);
  EXPECT_EQ(bundle.find_message("-t"), nullptr);
  // An empty id finds nothing.
  EXPECT_EQ(bundle.find_message(""), nullptr);
}

TEST(FluentBundle, SortArgumentsKeepsTheLaterDuplicate) {
  std::vector<NamedValue> args = {
      {"b", Value::string("1")}, {"a", Value::string("2")}, {"b", Value::string("3")}, {"B", Value::string("4")}};
  // Names sort by byte value, so "B" comes before "a". Of the two "b" entries, the later value "3"
  // survives, which leaves three arguments.
  sort_arguments(args);
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0].name, "B");
  EXPECT_EQ(args[1].name, "a");
  EXPECT_EQ(args[2].value.text, "3");
}

}  // namespace
}  // namespace nuvra::fluent
