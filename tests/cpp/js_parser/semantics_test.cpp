// Scope analysis: which declaration each reference resolves to (shadowing, hoisting,
// TDZ-free resolution, catch, class, function-name, for, switch and static-block scopes),
// reference flags, per-symbol reference lists, the module's unresolved names, and the
// semantic errors.
#include <gtest/gtest.h>

#include <string>

#include "js_parser/js_parser.h"
#include "js_test_util.h"

namespace nuvra::js_parser {
namespace {

std::string resolve_source(std::string_view source) {
  ParsedProgram parsed = parse_javascript_program(source);
  EXPECT_TRUE(parsed.errors.empty()) << source;
  Semantics sem = build_javascript_semantics(parsed);
  EXPECT_TRUE(sem.errors.empty()) << source;
  return testing::resolution(parsed, sem);
}

TEST(JsSemantics, ReferencesResolveThroughTheScopeChain) {
  struct Case {
    std::string_view source;
    std::string_view resolution;
  } cases[] = {
      // Shadowing by a block and by a parameter.
      {"let a = 1; { let a = 2; a; } a; function f(a) { a; }", "a@24 -> 17\na@29 -> 4\na@48 -> 43\n"},
      // Hoisting: functions and vars are visible before their declarations, a var from
      // inside a block belongs to the function.
      {"f(); x; function f() {} var x; function g() { y; { var y; } }", "f@0 -> 17\nx@5 -> 28\ny@46 -> 55\n"},
      // No temporal dead zone in resolution: a use before `let` still means that `let`.
      {"let t = t; { t; let t; }", "t@8 -> 4\nt@13 -> 20\n"},
      {"try {} catch (e) { e; } e;", "e@19 -> 14\ne@24 free\n"},
      // A class declaration's name is seen inside and outside; a class expression's name
      // only inside.
      {"class C { m() { C; } } C; x = class D { m() { D; } }; D;",
       "C@16 -> 6\nC@23 -> 6\nx@26 free\nD@46 -> 36\nD@54 free\n"},
      {"x = function f() { f; }; f;", "x@0 free\nf@19 -> 13\nf@25 free\n"},
      {"for (let i = 0; i < 1; i++) { i; } i;", "i@16 -> 9\ni@23 -> 9\ni@30 -> 9\ni@35 free\n"},
      {"for (const k of k) { k; }", "k@16 -> 11\nk@21 -> 11\n"},
      {"switch (a) { case 1: let b; default: b; }", "a@8 free\nb@37 -> 25\n"},
      {"class S { static { var v; v; } } v;", "v@26 -> 23\nv@33 free\n"},
      {"import { a } from 'm'; a; let e; export { e };", "a@23 -> 9\ne@42 -> 30\n"},
      // Destructuring targets, shorthand values and update operands are references.
      {"[p, { q }] = r; x = { s }; u++;", "p@1 free\nq@6 free\nr@13 free\nx@16 free\ns@22 free\nu@27 free\n"},
      // `arguments` is implicit in functions, not in arrows or at the top level.
      {"function f() { arguments; } () => arguments; arguments;",
       "arguments@15 -> implicit\narguments@34 free\narguments@45 free\n"},
      // Defaults of non-simple parameters do not see the body's vars.
      {"let z; function f(a = z) { var z; z; }", "z@22 -> 4\nz@34 -> 31\n"},
      // Block-level functions stay in their block (strict code).
      {"{ function bf() {} } bf;", "bf@21 free\n"},
      // Labels, property names, object keys and `this` are not references.
      {"l: for (;;) { this.l; x = { l: 1 }; break l; }", "x@22 free\n"},
      {"({ [k]: v } = o);", "k@4 free\nv@8 free\no@14 free\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_source(c.source), c.resolution) << c.source;
}

TEST(JsSemantics, FlagsSymbolReferencesAndUnresolvedNames) {
  std::string_view source = "let n = 0; n += 1; [n] = m; n++; m(n); m;";
  ParsedProgram parsed = parse_javascript_program(source);
  ASSERT_TRUE(parsed.errors.empty());
  Semantics sem = build_javascript_semantics(parsed);
  ASSERT_TRUE(sem.errors.empty());

  const Node* binding = parsed.program->list[0]->list[0]->a;
  uint32_t n = sem.symbol_of(*binding);
  ASSERT_NE(n, NO_INDEX);
  EXPECT_EQ(sem.symbols[n].name, "n");
  EXPECT_EQ(sem.symbols[n].kind, SymbolKind::Let);
  EXPECT_EQ(sem.reference_of(*binding), NO_INDEX);

  std::vector<std::pair<uint32_t, uint8_t>> uses;
  for (uint32_t r : sem.symbols[n].references)
    uses.emplace_back(sem.references[r].identifier->range.start, sem.references[r].flags);
  using namespace reference_flags;
  std::vector<std::pair<uint32_t, uint8_t>> expected = {
      {11, Read | Write}, {20, Write}, {28, Read | Write}, {35, Read}};
  EXPECT_EQ(uses, expected);

  ASSERT_EQ(sem.unresolved.size(), 1u);
  EXPECT_EQ(sem.unresolved[0].name, "m");
  ASSERT_EQ(sem.unresolved[0].references.size(), 3u);  // every occurrence, source order
  EXPECT_EQ(sem.references[sem.unresolved[0].references[2]].identifier->range.start, 39u);
  for (const Reference& r : sem.references) EXPECT_EQ(sem.reference_of(*r.identifier), &r - sem.references.data());
}

TEST(JsSemantics, SemanticErrors) {
  struct Case {
    std::string_view source;
    ErrorCode code;
    uint32_t start;
  } cases[] = {
      {"let a; let a;", ErrorCode::Redeclaration, 11},
      {"var a; let a;", ErrorCode::Redeclaration, 11},
      {"let a; { var a; }", ErrorCode::Redeclaration, 13},
      {"{ var a; } let a;", ErrorCode::Redeclaration, 15},
      {"function f() {} function f() {}", ErrorCode::Redeclaration, 25},
      {"{ function f() {} function f() {} }", ErrorCode::Redeclaration, 27},
      {"function g(a) { let a; }", ErrorCode::Redeclaration, 20},
      {"function g(a = 1) { let a; }", ErrorCode::Redeclaration, 24},
      {"function g(a, a) {}", ErrorCode::Redeclaration, 14},
      {"try {} catch (e) { let e; }", ErrorCode::Redeclaration, 23},
      {"try {} catch ([e]) { var e; }", ErrorCode::Redeclaration, 25},
      {"import x from 'm'; let x;", ErrorCode::Redeclaration, 23},
      {"switch (a) { case 1: let b; case 2: let b; }", ErrorCode::Redeclaration, 40},
      {"export { a };", ErrorCode::UndefinedExport, 9},
      {"let a; export { a }; export { a };", ErrorCode::DuplicateExport, 30},
      {"export default 1; export default 2;", ErrorCode::DuplicateExport, 18},
  };
  for (const auto& c : cases) {
    ParsedProgram parsed = parse_javascript_program(c.source);
    ASSERT_TRUE(parsed.errors.empty()) << c.source;
    Semantics sem = build_javascript_semantics(parsed);
    ASSERT_FALSE(sem.errors.empty()) << c.source;
    EXPECT_EQ(sem.errors[0].code, c.code) << c.source;
    EXPECT_EQ(sem.errors[0].range.start, c.start) << c.source;
  }
  // Allowed repetitions.
  for (std::string_view ok : {"var a; var a;", "function g(a) { var a; function a() {} }",
                              "try {} catch (e) { var e; }", "function g() { function f() {} function f() {} }",
                              "let a; export { a as b, a as c };"}) {
    ParsedProgram parsed = parse_javascript_program(ok);
    ASSERT_TRUE(parsed.errors.empty()) << ok;
    EXPECT_TRUE(build_javascript_semantics(parsed).errors.empty()) << ok;
  }
}

// The component analysis reads a `$component` initializer's scope binding and its uses.
TEST(JsSemantics, ComponentInitializerExample) {
  std::string_view source = "$component(({ scope }) => { scope.count = 1; Object.assign(scope, { a: 2 }); })";
  ParsedProgram parsed = parse_javascript_program(source);
  ASSERT_TRUE(parsed.errors.empty());
  Semantics sem = build_javascript_semantics(parsed);
  ASSERT_TRUE(sem.errors.empty());
  EXPECT_EQ(testing::resolution(parsed, sem), "$component@0 free\nscope@28 -> 14\nObject@45 free\nscope@59 -> 14\n");
  const Node* arrow = parsed.program->list[0]->a->list[0];
  ASSERT_EQ(arrow->kind, NodeKind::ArrowFunction);
  const Node* local = arrow->list[0]->list[0]->b;
  ASSERT_EQ(local->kind, NodeKind::BindingIdentifier);
  EXPECT_EQ(local->range, (ByteRange{14, 19}));
  EXPECT_EQ(sem.symbols[sem.symbol_of(*local)].references.size(), 2u);
}

}  // namespace
}  // namespace nuvra::js_parser

namespace nuvra::js_parser {
namespace {

// The browser analysis wraps an expression or statements in a fixed async function and
// reports the module's unresolved references; these rows pin what it relies on.
TEST(JsSemantics, WrappedBrowserSources) {
  const std::string expression = "async function __nuvra_browser_expression__() { return (\n";
  const std::string statement = "async function __nuvra_browser_expression__() {\n";
  struct Case {
    bool is_expression;
    std::string_view input;
    bool ok;
    std::string_view free;  // "name@start" relative to the input, in source order
  } cases[] = {
      {true, "count + 1", true, "count@0 "},
      {true, "a + a", true, "a@0 a@4 "},
      {false, "let n = 1; total += n", true, "total@11 "},
      {true, "items.map(item => item.id)", true, "items@0 "},
      {true, "'\xC3\xA9' + x", true, "x@7 "},
      {true, "", false, ""},
      {false, "", true, ""},
      {true, "a // note", true, "a@0 "},
      {true, "a); b(", true, "a@0 b@4 "},
      {false, "x =", false, ""},
      {true, "__nuvra_browser_expression__", true, ""},
      {false, "await fetch(url); return data", true, "fetch@6 url@12 data@25 "},
      {true, "{ a, b: c }", true, "a@2 c@8 "},
      {true, "arguments", true, ""},  // the wrapper's own `arguments`
  };
  for (const auto& c : cases) {
    std::string prefix = c.is_expression ? expression : statement;
    std::string text = prefix + std::string(c.input) + (c.is_expression ? "\n); }" : "\n}");
    ParsedProgram parsed = parse_javascript_program(text);
    Semantics sem = build_javascript_semantics(parsed);
    bool ok = parsed.errors.empty() && sem.errors.empty();
    EXPECT_EQ(ok, c.ok) << c.input;
    if (!ok) continue;
    std::string free;
    for (const UnresolvedName& u : sem.unresolved)
      for (uint32_t r : u.references)
        free += std::string(u.name) + "@" +
                std::to_string(sem.references[r].identifier->range.start - prefix.size()) + " ";
    EXPECT_EQ(free, c.free) << c.input;
  }
}

}  // namespace
}  // namespace nuvra::js_parser
