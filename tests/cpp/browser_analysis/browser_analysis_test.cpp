// Browser-expression and component-source analysis: tables of inputs with their exact
// reports (offsets into the input), the refusals, the wrapper's open points (`arguments`,
// closing the wrapper early) and the property that every range slices out its name.
#include <gtest/gtest.h>

#include <string>

#include "browser_analysis/browser_analysis.h"
#include "js_parser/js_parser.h"

namespace nuvra::browser_analysis {
namespace {

using Mode = BrowserExpressionMode;

// "ok|name start end; ..." or "fail".
std::string browser_summary(std::string_view input, Mode mode) {
  BrowserAnalysis r = analyze_browser_source(input, mode);
  if (!r.ok) return r.free_references.empty() ? "fail" : "fail with references";
  std::string out = "ok|";
  for (const FreeReference& f : r.free_references) {
    out += f.name + " " + std::to_string(f.start) + " " + std::to_string(f.end) + ";";
    EXPECT_EQ(input.substr(f.start, f.end - f.start), f.name) << input;
  }
  return out;
}

TEST(BrowserSource, FreeIdentifiersOfWrappedInput) {
  struct Case {
    Mode mode;
    std::string_view input;
    std::string_view expected;
  } cases[] = {
      {Mode::Expression, "count + 1", "ok|count 0 5;"},
      {Mode::Expression, "a + a", "ok|a 0 1;a 4 5;"},
      {Mode::Statement, "let n = 1; total += n", "ok|total 11 16;"},
      {Mode::Expression, "items.map(item => item.id)", "ok|items 0 5;"},
      {Mode::Expression, "'\xC3\xA9' + x", "ok|x 7 8;"},
      {Mode::Expression, "", "fail"},
      {Mode::Statement, "", "ok|"},
      {Mode::Expression, "a // note", "ok|a 0 1;"},
      {Mode::Expression, "a); b(", "ok|a 0 1;b 4 5;"},
      {Mode::Expression, "x =", "fail"},
      {Mode::Statement, "x =", "fail"},
      {Mode::Expression, "__nuvra_browser_expression__", "ok|"},
      // Declarations inside the input, labels, keys, properties and `this` are not free;
      // a shorthand property is a reference.
      {Mode::Statement, "function f(p) { return p + q } class C {} try {} catch (e) { e }", "ok|q 27 28;"},
      {Mode::Statement, "l: for (;;) { this.k; ({ k: 1, v }); break l }", "ok|v 31 32;"},
      // await in both modes, return only in statement mode.
      {Mode::Expression, "await load(id)", "ok|load 6 10;id 11 13;"},
      {Mode::Statement, "return await go()", "ok|go 13 15;"},
      {Mode::Expression, "return 1", "fail"},
      // Early errors of the module grammar make the text invalid.
      {Mode::Statement, "let a; let a;", "fail"},
      {Mode::Statement, "with (o) {}", "fail"},
      // `arguments` is the wrapper function's own, so never free; inside a nested arrow
      // it still is.
      {Mode::Expression, "arguments[0] + (() => arguments)()", "ok|"},
      // Sorted by start then end, names that only differ later in the text come later.
      {Mode::Expression, "b(a, b)", "ok|b 0 1;a 2 3;b 5 6;"},
      // Assignment to an undeclared name counts.
      {Mode::Statement, "open = !open; n++", "ok|open 0 4;open 8 12;n 14 15;"},
  };
  for (const Case& c : cases) EXPECT_EQ(browser_summary(c.input, c.mode), c.expected) << c.input;
}

TEST(BrowserSource, ModeIsExactAndItsRefusalQuotesTheText) {
  EXPECT_EQ(*browser_expression_mode("expression"), Mode::Expression);
  EXPECT_EQ(*browser_expression_mode("statement"), Mode::Statement);
  struct Case {
    std::string_view mode;
    std::string_view message;
  } cases[] = {
      {"Expr", "unknown browser analysis mode: \"Expr\""},
      {"Expression", "unknown browser analysis mode: \"Expression\""},
      {"", "unknown browser analysis mode: \"\""},
      {"a\"b\\c\td\re\nf", "unknown browser analysis mode: \"a\\\"b\\\\c\\td\\re\\nf\""},
      {std::string_view("x\0y", 3), "unknown browser analysis mode: \"x\\0y\""},
      // A byte that is not UTF-8 (only a native caller can pass one) shows as U+FFFD.
      {"\xFF", "unknown browser analysis mode: \"\xEF\xBF\xBD\""},
      // Control, format and combining characters are escaped; é, ' and space are not.
      {"\x01\xC2\x85\xE2\x80\x8B\xCC\x81 \xC3\xA9'", "unknown browser analysis mode: \"\\u{1}\\u{85}\\u{200b}\\u{301} \xC3\xA9'\""},
  };
  for (const Case& c : cases) {
    auto r = browser_expression_mode(c.mode);
    ASSERT_FALSE(r.ok()) << c.mode;
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().code, static_cast<uint32_t>(BrowserErrorCode::UnknownMode));
  }
}

std::string component_summary(std::string_view source) {
  ComponentSourceFacts f = analyze_component_js(source);
  std::string out = f.ok ? "ok" : "fail";
  for (const FreeReference& r : f.free_references) {
    out += "|free " + r.name + " " + std::to_string(r.start) + " " + std::to_string(r.end);
    EXPECT_EQ(source.substr(r.start, r.end - r.start), r.name) << source;
  }
  for (const BindingFact& b : f.binding_facts) {
    out += "|bind " + b.key + " " + b.local + " " + std::to_string(b.start) + " " + std::to_string(b.end);
    EXPECT_EQ(source.substr(b.start, b.end - b.start), b.local) << source;
    for (auto [s, e] : b.references) {
      out += " " + std::to_string(s) + "-" + std::to_string(e);
      EXPECT_EQ(source.substr(s, e - s), b.local) << source;
    }
  }
  for (const ScopeWrite& w : f.scope_writes) {
    out += "|write " + w.name + " " + std::to_string(w.key_start) + " " + std::to_string(w.key_end) + " " +
           std::to_string(w.value_start) + " " + std::to_string(w.value_end);
    EXPECT_LE(w.key_end, source.size());
    EXPECT_LE(w.value_end, source.size());
  }
  return out;
}

TEST(ComponentSource, FactsOfInitializers) {
  struct Case {
    std::string_view source;
    std::string_view expected;
  } cases[] = {
      {"$component(({ scope }) => { scope.count = 1; Object.assign(scope, { a: 2 }); })",
       "ok|free Object 45 51|bind scope scope 14 19 28-33 59-64|write count 34 39 42 43|write a 68 69 71 72"},
      {"$component(({ scope }) => { scope = {}; scope.x = 1; })", "ok|bind scope scope 14 19 28-33 40-45"},
      {"$component(({ scope }) => { scope.a = 1; scope = {}; })",
       "ok|bind scope scope 14 19 28-33 41-46|write a 34 35 38 39"},
      {"$component(({ scope }) => { setTimeout(() => { scope.t = 1 }); })",
       "ok|free setTimeout 28 38|bind scope scope 14 19 47-52"},
      {"$component(({ count = 0, label: text, nested: { deep } }) => text)",
       "ok|bind count count 14 19|bind label text 32 36 61-65"},
      {"$component({ init() { count++ } })", "ok|free count 22 27"},
      {"$component(function ({ scope }) { Object.assign(scope, { open: true }); })",
       "ok|free Object 34 40|bind scope scope 23 28 48-53|write open 57 61 63 67"},
      {"$component(({ scope }) => Object.assign(scope, { a: 1 }))",
       "ok|free Object 26 32|bind scope scope 14 19 40-45|write a 49 50 52 53"},
      {"$component(({ scope }) => { scope['b'] = x; scope.c += 1; scope.d++; })",
       "ok|free x 41 42|bind scope scope 14 19 28-33 44-49 58-63|write b 34 37 41 42"},
      {"const $component = make; $component(({ scope }) => { scope.a = 1 })", "ok"},
      {"$component(() => {", "fail"},
      {"let a; let a;", "fail"},
      {"return 1", "fail"},
      {"", "ok"},
      {"$component()", "ok"},
      {"$component(...inits)", "ok"},
      {"window.$component(() => {})", "ok"},
      {"new $component(() => {})", "ok"},
      {"f(() => x)", "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(component_summary(c.source), c.expected) << c.source;
}

TEST(ComponentSource, InitializerForms) {
  struct Case {
    std::string_view source;
    std::string_view expected;
  } cases[] = {
      // Parentheses, async and generator functions, a hoisted-nothing callee in parens.
      {"($component)(((async ({ scope: s }) => { s.a = v })))",
       "ok|free v 47 48|bind scope s 31 32 41-42|write a 43 44 47 48"},
      {"$component(function* g({ scope }) { scope.a = 1 })", "ok|bind scope scope 25 30 36-41|write a 42 43 46 47"},
      // `init` under any property kind and string key; a nested object literal too.
      {"$component({ 'init': { init: ({ x }) => y } })", "ok|free y 40 41|bind x x 32 33"},
      {"$component({ get init() { return z } })", "ok|free z 33 34"},
      {"$component({ ...o, initx() { a }, init: 1 })", "ok"},
      // A default for the whole parameter changes nothing; later parameters are not read.
      {"$component(({ scope } = {}, { other }) => { scope.a = 1 })",
       "ok|bind scope scope 14 19 44-49|write a 50 51 54 55"},
      // The first property named scope with a plain binding wins; a nested pattern is
      // passed over.
      {"$component(({ scope: { x }, scope: s = d }) => { s.k = 1 })",
       "ok|free d 39 40|bind scope s 35 36 49-50|write k 51 52 55 56"},
      // Two nested initializers: both recorded, lists sorted as a whole; the inner call
      // names the undeclared $component inside the outer initializer, so it is free.
      {"$component(({ scope }) => { $component(({ scope: t }) => { t.b = 1 }); scope.a = 2 })",
       "ok|free $component 28 38|bind scope scope 14 19 71-76|bind scope t 49 50 59-60|write b 61 62 65 66|write a 77 78 81 82"},
      // An optional call of $component counts; one whose name is declared later does not.
      {"$component?.(() => q)", "ok|free q 19 20"},
      {"$component(() => q); function $component() {}", "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(component_summary(c.source), c.expected) << c.source;
}

TEST(ComponentSource, ScopeWriteRules) {
  struct Case {
    std::string_view source;
    std::string_view expected_writes;  // the "|write ..." part only
  } cases[] = {
      // Template keys, parenthesised object, writes in blocks, loops, try, switch, class
      // static blocks and field initialisers; none in nested functions or methods.
      {"$component(({ scope }) => { scope[`t`] = 1; (scope).p = 2 })", "|write t 34 37 41 42|write p 52 53 56 57"},
      {"$component(({ scope }) => { if (a) { for (;;) { try { scope.x = 1 } finally {} } } })",
       "|write x 60 61 64 65"},
      {"$component(({ scope }) => { class K { static { scope.s = 1 } f = (scope.g = 2); m() { scope.m = 3 } } })",
       "|write s 53 54 57 58|write g 72 73 76 77"},
      {"$component(({ scope }) => { function f() { scope.a = 1 } const g = function () { scope.b = 2 } })", ""},
      // Computed keys that are not literals, private-like names and logical assignments record nothing.
      {"$component(({ scope }) => { scope[k] = 1; scope['a' + 'b'] = 2; scope.x ||= 3 })", ""},
      // A shadowing declaration is a different symbol.
      {"$component(({ scope }) => { { let scope = {}; scope.a = 1 } })", ""},
      // Object.assign variants: bracketed key, optional call, computed and shorthand
      // properties, spread skipped, third argument ignored; parenthesised literal not.
      {"$component(({ scope }) => { Object['assign'](scope, { [`k`]: 1, v, ...r, [q]: 2 }, { z: 3 }) })",
       "|write k 55 58 61 62|write v 64 65 64 65"},
      {"$component(({ scope }) => { Object?.assign(scope, { a: 1 }) })", "|write a 52 53 55 56"},
      {"$component(({ scope }) => { Object.assign(scope, ({ a: 1 })) })", ""},
      {"$component(({ scope }) => { Object.assign(...scope, { a: 1 }) })", ""},
      // Numeric, BigInt, null and regular-expression keys.
      {"$component(({ scope }) => { Object.assign(scope, { 1.50: a, 1e3: b, 0x1fn: c, [null]: d, [/x/g]: e }) })",
       "|write 1.5 51 55 57 58|write 1000 60 63 65 66|write 0x1f 68 73 75 76|write null 79 83 86 87"
       "|write /x/g 90 94 97 98"},
      // The cut-off: an assignment to the scope variable, even in parentheses, ends the
      // writes that follow it; writes before it are kept.
      {"$component(({ scope }) => { scope.a = 1; (scope) = {}; scope.b = 2 })", "|write a 34 35 38 39"},
      // Order is by key position, not by the order of the statements.
      {"$component(({ scope }) => { scope.b = 1; scope.a = 2 })", "|write b 34 35 38 39|write a 47 48 51 52"},
  };
  for (const Case& c : cases) {
    std::string summary = component_summary(c.source);
    ASSERT_TRUE(summary.starts_with("ok")) << c.source;
    auto at = summary.find("|write");
    EXPECT_EQ(at == std::string::npos ? "" : summary.substr(at), c.expected_writes) << c.source;
  }
}

TEST(ComponentSource, ArgumentsIsFreeOnlyWithoutAFunctionOfItsOwn) {
  // An arrow initializer at the top level has no `arguments`; a function expression has.
  EXPECT_EQ(component_summary("$component(() => arguments)"), "ok|free arguments 17 26");
  EXPECT_EQ(component_summary("$component(function () { arguments })"), "ok");
}

TEST(StaticPropertyKeyName, LiteralForms) {
  struct Case {
    std::string_view key;  // parsed as `({ KEY: 0 })`
    std::optional<std::string> name;
  } cases[] = {
      {"a", "a"}, {"'s'", "s"}, {"1.50", "1.5"}, {"1e3", "1000"}, {"0.1", "0.1"}, {"1e21", "1000000000000000000000"},
      {"1e-7", "0.0000001"}, {"0x10", "16"}, {"1_000", "1000"}, {"1e400", "Infinity"}, {"10n", "10"},
      {"[null]", "null"}, {"[/a\\/b/gi]", "/a\\/b/gi"}, {"[`t\\x41`]", "tA"}, {"[`a${b}`]", std::nullopt},
      {"[true]", std::nullopt}, {"[k]", std::nullopt}, {"['c']", "c"}, {"[1.0]", "1"},
  };
  for (const Case& c : cases) {
    std::string source = "({ " + std::string(c.key) + ": 0 })";
    js_parser::ParsedProgram parsed = js_parser::parse_javascript_program(source);
    ASSERT_TRUE(parsed.errors.empty()) << source;
    const js_parser::Node* object = js_parser::skip_parentheses(parsed.program->list[0]->a);
    EXPECT_EQ(static_property_key_name(*object->list[0]->a), c.name) << source;
  }
}

TEST(BrowserSource, RangesStayInsideArbitraryInput) {
  // Fragments that close the wrapper, leave strings open or hold multi-byte text.
  const std::string_view pieces[] = {"a", ")", "(", "}", "{", "'", "`", "${", "\xC3\xA9", " ", "=>", "//", "\n", "let", ";", "$"};
  std::string input;
  for (int round = 0; round < 400; ++round) {
    input += pieces[(round * 7 + round / 3) % std::size(pieces)];
    for (Mode mode : {Mode::Expression, Mode::Statement}) {
      BrowserAnalysis r = analyze_browser_source(input, mode);
      if (!r.ok) {
        EXPECT_TRUE(r.free_references.empty());
      }
      for (const FreeReference& f : r.free_references) {
        ASSERT_LT(f.start, f.end);
        ASSERT_LE(f.end, input.size());
      }
    }
    analyze_component_js(input);
  }
}

TEST(ComponentSource, DeepNestingStaysWithinBounds) {
  // Deeply nested initializers (close to the parser's bound), each with its own binding.
  std::string nested;
  const int depth = 30;
  for (int i = 0; i < depth; ++i) nested += "$component(({ scope }) => { scope.a = [";
  for (int i = 0; i < depth; ++i) nested += "] })";
  ComponentSourceFacts facts = analyze_component_js(nested);
  ASSERT_TRUE(facts.ok);
  EXPECT_EQ(facts.binding_facts.size(), depth);
  EXPECT_EQ(facts.scope_writes.size(), depth);
  // Deeper than the parser's bound: refused as bad input, never a crash.
  std::string deep(100000, '(');
  EXPECT_FALSE(analyze_component_js(deep).ok);
  EXPECT_FALSE(analyze_browser_source(deep, Mode::Expression).ok);
}

}  // namespace
}  // namespace nuvra::browser_analysis
