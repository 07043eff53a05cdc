// Structural checks on hand-built trees: what template text cannot reach (trees built from
// Python with spans off the source, bare slot names) and where a validated node is attached.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "template_parser/classify.h"
#include "template_parser/parser_context.h"
#include "template_parser/validate_internal.h"
#include "util/internal_error.h"

namespace nuvra::template_parser {
namespace {

// One-line source; tokens are slices of it.
struct Fixture {
  std::string source;
  ParserShared shared;
  ParserContext ctx;

  // The parser reads the source in place, so the fixture keeps it and is never copied.
  explicit Fixture(std::string text)
      : source(std::move(text)),
        shared{std::make_shared<UserTagRules>(),
               &select_expression_language(TemplateLanguage::Python),
               source,
               {}},
        ctx{&shared, nullptr} {}
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  Token tok(std::string_view part, int occurrence = 0) const {
    size_t at = source.find(part);
    for (int i = 0; i < occurrence; ++i) at = source.find(part, at + 1);
    EXPECT_NE(at, std::string::npos) << part;
    auto start = static_cast<uint32_t>(at);
    return Token{std::string(part), start, start + static_cast<uint32_t>(part.size()), {1, start + 1}};
  }
  HtmlAttr attr(std::string_view whole, std::string_view key, std::optional<std::string_view> value,
                HtmlAttrKind kind = HtmlAttrKind::Static) const {
    HtmlAttr a;
    a.token = tok(whole);
    a.key = tok(key);
    if (value) a.value = a.inner_value = tok(*value);
    a.kind = kind;
    return a;
  }
  Node self_closing(std::string_view whole, std::string_view name, std::vector<HtmlAttr> attrs = {}) const {
    NodeSelfClosing n;
    n.start_tag.token = tok(whole);
    n.start_tag.name = tok(name);
    n.start_tag.attrs = std::move(attrs);
    n.start_tag.is_self_closing = true;
    return Node::make_self_closing(std::move(n));
  }
};

std::string message_of(const TemplateParseError& e) {
  return e.kind == TemplateParseError::Kind::Value ? e.message : e.grammar.kind.message;
}

// Spans that do not fit the source (trees built by hand) give the message-only error.
TEST(Validate, SpansOutsideTheSourceGiveValueErrors) {
  Fixture f("<N-x/>");
  Token far{"N-x", 100, 103, {1, 101}};
  auto r = check_tag_name_case(far, false, f.ctx);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, TemplateParseError::Kind::Value);
  EXPECT_EQ(r.error().message, "Nuvra component tag prefixes are lowercase. Write '<n-x>' instead of '<N-x>'.");

  Token reversed{"N-x", 4, 1, {1, 5}};
  r = check_tag_name_case(reversed, true, f.ctx);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, TemplateParseError::Kind::Value);

  r = check_tag_name_case(f.tok("N-x"), true, f.ctx);
  ASSERT_FALSE(r.ok());
  ASSERT_EQ(r.error().kind, TemplateParseError::Kind::Grammar);
  EXPECT_EQ(r.error().grammar.start, 1u);
  EXPECT_EQ(r.error().grammar.end, 4u);
  EXPECT_EQ(message_of(r.error()), "Nuvra component tag prefixes are lowercase. Write '</n-x>' instead of '</N-x>'.");
}

TEST(Validate, StaticNamedSlotRecord) {
  Fixture f("<n-slot name required n-required=\"r\"/><n-slot name=\"zz\"/><div/>");
  const char* whole = "<n-slot name required n-required=\"r\"/>";
  // A bare `name` gives no static name (only hand-built trees get past the value check).
  EXPECT_EQ(static_named_slot_of(f.self_closing(whole, "n-slot", {f.attr("name", "name", std::nullopt)})),
            std::nullopt);
  EXPECT_EQ(static_named_slot_of(f.self_closing("<div/>", "div")), std::nullopt);

  // No name: `default` at the start tag; the last of required / n-required decides.
  auto slot = static_named_slot_of(f.self_closing(
      whole, "n-slot", {f.attr("n-required=\"r\"", "n-required", "r"), f.attr("required", "required", {})}));
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->token, (Token{"default", 0, 38, {1, 1}}));
  EXPECT_EQ(slot->required, true);
  slot = static_named_slot_of(f.self_closing(
      whole, "n-slot", {f.attr("required", "required", {}), f.attr("n-required=\"r\"", "n-required", "r")}));
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->required, std::nullopt);

  slot = static_named_slot_of(f.self_closing("<n-slot name=\"zz\"/>", "n-slot", {f.attr("name=\"zz\"", "name", "zz")}));
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->token, f.tok("zz"));
  EXPECT_EQ(slot->required, false);
}

// The node goes into the innermost open body, and the sibling checks look there too.
TEST(Validate, AttachesToTheInnermostOpenBody) {
  Fixture f("<n-card><n-if cond=\"c\"/><n-else/></n-card>");
  std::vector<OpenElement> stack(1);
  stack[0].start_tag().token = f.tok("<n-card>");
  stack[0].start_tag().name = f.tok("n-card");
  Template top;

  Node chain_start = f.self_closing("<n-if cond=\"c\"/>", "n-if", {f.attr("cond=\"c\"", "cond", "c")});
  ASSERT_TRUE(validate_tag_attributes(std::move(chain_start), {}, stack, top, f.ctx).ok());
  auto r = validate_tag_attributes(f.self_closing("<n-else/>", "n-else"), {StaticNamedSlot{f.tok("c"), false}}, stack,
                                   top, f.ctx);
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_TRUE(top.elements.empty());
  ASSERT_EQ(stack[0].body().elements.size(), 2u);
  EXPECT_EQ(stack[0].body().slots.size(), 1u);  // the fragment slot came along

  // With nothing open, the same n-else has no predecessor.
  stack.clear();
  r = validate_tag_attributes(f.self_closing("<n-else/>", "n-else"), {}, stack, top, f.ctx);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(message_of(r.error()), "Tag '<n-else>' must follow one of: <n-if>, <n-elif>. No previous tag found.");
  EXPECT_TRUE(top.elements.empty());
}

// Walkers over finished trees report a tree deeper than the bound instead of stopping short.
TEST(Validate, WalkersReportTreesPastTheDepthBound) {
  Fixture f("<n-if cond=\"c\"></n-if>");
  Template tree;
  for (uint32_t level = 0; level <= kMaxTemplateDepth + 1; ++level) {
    NodeWithBody n;
    n.start_tag.token = f.tok("<n-if cond=\"c\">");
    n.start_tag.name = f.tok("n-if");
    *n.body = std::move(tree);
    tree = Template{};
    tree.elements.emplace_back(Node::make_with_body(std::move(n)));
  }
  EXPECT_THROW(collect_fill_nodes(tree.elements), InternalError);
  EXPECT_THROW((void)check_fill_siblings(tree.elements, f.ctx), InternalError);
}

}  // namespace
}  // namespace nuvra::template_parser
