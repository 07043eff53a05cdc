// Structural checks of whole templates: one template per row, with the expected message and
// the text its error span covers (empty message: the template parses). Covers the tag-name
// spelling, n-fill placement, client directive, tag rules, meta placement, attribute loop,
// value checks, control-flow predecessors, slots and fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "template_parser/parser.h"

namespace nuvra::template_parser {
namespace {

// Chooses which caller tag-rule set make_rules builds for a row; None leaves the map empty, so
// only the built-in rules apply.
enum class Rules { None, AllowedHeader, AllowedAB, RequiredAB, SlotData, Widgets, BuiltinOverride };

// Builds a new UserTagRules map on each call, so no row sees another row's rules. The map is keyed
// by tag name, and the cases that need only one entry fill the shared TagRules r and store it
// under "n-card".
SharedUserTagRules make_rules(Rules which) {
  auto rules = std::make_shared<UserTagRules>();
  TagRules r;
  switch (which) {
    case Rules::None: break;
    case Rules::AllowedHeader:
      // Only 'header' is allowed on n-card: the SlotRules rows show that non-whitespace body text
      // then fails as a 'default' slot, while a whitespace-only body passes.
      r.allowed_slots = std::vector<std::string>{"header"};
      (*rules)["n-card"] = r;
      break;
    case Rules::AllowedAB:
      // Two allowed slots. In the SlotRules row, one static fill plus two dynamic fills outside
      // control flow (1 + 2 > 2) fails, but moving one dynamic fill under n-if passes.
      r.allowed_slots = std::vector<std::string>{"a", "b"};
      (*rules)["n-card"] = r;
      break;
    case Rules::RequiredAB:
      // The rows show that a lone fill for 'a' fails the count, body text counts as one fill,
      // fills 'a' and 'c' fail by naming 'b', and a dynamic n-name fill passes alongside 'a'.
      r.required_slots = {"a", "b"};
      (*rules)["n-card"] = r;
      break;
    case Rules::SlotData:
      // Slot 'a' exposes y and z, slot 'b' declares no fields, and no other slot has an entry, so
      // the row that destructures { x } from slot 'c' passes.
      r.slot_data_fields = {{"a", {"y", "z"}}, {"b", {}}};
      (*rules)["n-card"] = r;
      break;
    // Braced because this case declares its own TagRules locals, which a plain case label cannot
    // hold across later labels.
    case Rules::Widgets: {
      TagRules never;
      never.required_attrs = {{}};  // an empty group can never be met
      (*rules)["x-widget"] = never;
      TagRules titled;
      // Limits n-card and div to 'title'. The div row rejects @click, while the n-card row with
      // @click and n-x-on:click passes.
      titled.allowed_attrs = AttrGroups{{"title"}};
      (*rules)["n-card"] = titled;
      (*rules)["div"] = titled;
      TagRules needs_a;
      // Keyed in lower case, so the <MY-CARD> row fails for the missing 'a', which shows that tag
      // names are lower-cased before the lookup.
      needs_a.required_attrs = {{"a"}};
      (*rules)["my-card"] = needs_a;
      (*rules)["My-Other"] = needs_a;  // upper-case keys match no tag
      break;
    }
    case Rules::BuiltinOverride:
      // Both built-in tags get a required 'zzz', yet the row that uses n-if and n-component
      // without it parses, so the built-in rules are the ones applied to these tags.
      r.required_attrs = {{"zzz"}};
      (*rules)["n-if"] = r;
      (*rules)["n-component"] = r;
      break;
  }
  return rules;
}

// One table entry: a template, its expected error text and where that error must point, plus the
// caller rules to parse it with.
struct Row {
  std::string text;
  std::string message;  // empty: success
  std::string span;     // the text the error covers
  // Used by the duplicate-fill row, where 1 selects the second '<n-fill name="a">', the one the
  // duplicate error points at.
  int occurrence = 0;   // which occurrence of `span` in `text`
  Rules rules = Rules::None;
};

// Returns npos when there are fewer matches than asked for. Each search starts one past the
// previous match, so for "aXa", part "a" and occurrence 1, it finds 0 and then 2. The npos check
// matters: npos + 1 wraps to 0, which would restart the search at the beginning.
size_t find_occurrence(const std::string& text, const std::string& part, int occurrence) {
  size_t at = text.find(part);
  for (int i = 0; i < occurrence && at != std::string::npos; ++i) at = text.find(part, at + 1);
  return at;
}

// Parses every row with its own rules. A row with an empty message must parse, and any other row
// must fail with a span-carrying Grammar error whose message and byte range match the row.
void check_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // Tags every failure below with the template text, so a broken row can be found in the table.
    SCOPED_TRACE(row.text);
    auto result = parse_template_core(row.text, TemplateLanguage::Python, make_rules(row.rules));
    if (row.message.empty()) {
      // On an unexpected failure the error's display text is streamed into the report; continue
      // skips the error checks, which apply only to failing rows.
      EXPECT_TRUE(result.ok()) << result.error().display();
      continue;
    }
    // ASSERT returns from check_rows, so the first row that fails here skips the remaining rows of
    // that table.
    ASSERT_FALSE(result.ok()) << "parsed without error";
    const TemplateParseError& e = result.error();
    // Only Grammar errors carry a span; a message-only Value error would stop the row here.
    ASSERT_EQ(e.kind, TemplateParseError::Kind::Grammar) << e.display();
    EXPECT_EQ(e.grammar.kind.message, row.message);
    // Offsets come from the row text, so rows need no hand-counted numbers. For
    // "<n-card></N-card>" and span "N-card", the case-sensitive search skips the lowercase
    // "n-card" and finds 10, so the expected range is 10 to 16.
    size_t start = find_occurrence(row.text, row.span, row.occurrence);
    // A span missing from its own text is a mistake in the table, not in the parser, and it is
    // reported that way.
    ASSERT_NE(start, std::string::npos) << "bad row: span text not found";
    EXPECT_TRUE(e.grammar.is_span);
    EXPECT_EQ(e.grammar.start, start);
    EXPECT_EQ(e.grammar.end, start + row.span.size());
  }
}

// Expected when no component tag encloses the fill at all, including when only control flow wraps
// it.
const std::string kFillOutside = "Tag '<n-fill>' must be inside a component tag (e.g., '<n-component>' or '<n-MyComp>').";
// Suffix after the offending subject, such as "Expression" or "Tag '<div>'".
const std::string kNextToFills =
    " cannot appear next to '<n-fill>' tags. When a component body contains '<n-fill>' tags, all other content must "
    "be inside the fills.";
// Completes "Tag '<x>' cannot follow '<y>'" for a tag placed among fill-grouped siblings.
const std::string kGrouped = " here. '<n-fill>' (and control flow) tags must be grouped together, not mixed with other tags.";
// Begins with the closing quote of the logical name, so rows end their message text just after
// that name.
const std::string kLogical = "'. Choose one explicit spelling; use 'n-bind' for values supplied dynamically.";
// Shared prefix, completed by the reason: content in between, no previous tag, or the wrong tag
// found.
const std::string kChain = "Tag '<n-else>' must follow one of: <n-if>, <n-elif>. ";

// Only the "n-" prefix is lower-cased in the suggestion for component tags ('<N-IF>' becomes
// '<n-IF>'), while reserved structural names must be fully lowercase. Closing tags get a '</...>'
// suggestion. Mixed case after the prefix (n-Card, DIV) is accepted. A fill passes through control
// flow to its component, but a div or n-slot in between is rejected.
TEST(ValidateText, TagNameCaseAndFillPlacement) {
  check_rows({
      {"<N-card is=\"x\"></N-card>",
       "Nuvra component tag prefixes are lowercase. Write '<n-card>' instead of '<N-card>'.", "N-card"},
      {"<n-card></N-card>", "Nuvra component tag prefixes are lowercase. Write '</n-card>' instead of '</N-card>'.",
       "N-card"},
      {"<N-IF/>", "Nuvra component tag prefixes are lowercase. Write '<n-IF>' instead of '<N-IF>'.", "N-IF"},
      {"<n-IF cond=\"x\"></n-IF>", "Reserved Nuvra structural tags are lowercase. Write '<n-if>' instead of '<n-IF>'.",
       "n-IF"},
      {"<n-if cond=\"x\"></n-IF>",
       "Reserved Nuvra structural tags are lowercase. Write '</n-if>' instead of '</n-IF>'.", "n-IF"},
      {"<n-Card></n-Card><DIV></DIV><n-if cond=\"x\"></n-if>", "", ""},
      {"<div><n-fill name=\"a\"></n-fill></div>",
       "Tag '<n-fill>' cannot be inside '<div>'. It must be inside a component tag (e.g., '<n-component>' or "
       "'<n-MyComp>').",
       "<n-fill name=\"a\">"},
      {"<n-card><n-slot><n-fill name=\"a\"/></n-slot></n-card>",
       "Tag '<n-fill>' cannot be inside '<n-slot>'. It must be inside a component tag (e.g., '<n-component>' or "
       "'<n-MyComp>').",
       "<n-fill name=\"a\"/>"},
      {"<n-fill name=\"a\"></n-fill>", kFillOutside, "<n-fill name=\"a\">"},
      {"<n-if cond=\"x\"><n-fill name=\"a\"/></n-if>", kFillOutside, "<n-fill name=\"a\"/>"},
      {"<n-card><n-if cond=\"x\"><n-fill name=\"a\"/></n-if></n-card>", "", ""},
      {"<n-element is=\"div\"><n-for each=\"s in ss\"><n-fill name=\"default\"/></n-for></n-element>", "", ""},
  });
}

TEST(ValidateText, ClientDirectiveAndMetaPlacement) {
  check_rows({
      {"<n-card $N-PROPS=\"{a: 1}\"></n-card>",
       "Nuvra client directive names are lowercase. Write '$n-props' or 'n-$n-props' instead of '$N-PROPS'.",
       "$N-PROPS=\"{a: 1}\""},
      {"<p></p>\n<div  $n-props=\"{a: 1}\"></div>",
       "'$n-props' is not supported on '<div>' (line 2, column 7). It is a client props directive and belongs on a "
       "Nuvra component tag, including '<n-component>'.",
       "$n-props=\"{a: 1}\""},
      {"<n-element is=\"p\" $n-props=\"{}\"></n-element>",
       "'$n-props' is not supported on '<n-element>' (line 1, column 19). It is a client props directive and belongs "
       "on a Nuvra component tag, including '<n-component>'.",
       "$n-props=\"{}\""},
      {"<n-card $n-props=\" \"></n-card>",
       "'$n-props' must have a non-empty client expression value, e.g. $n-props=\"{ theme: currentTheme }\".",
       "$n-props=\" \""},
      {"<n-card $n-props=\"{a: 1}\" n-$n-props=\"p\"></n-card><n-component is=\"x\" $n-props=\"{}\"/>", "", ""},
      {"<n-if cond=\"x\" #n-key=\"k\"></n-if>",
       "'#n-key' is not supported on '<n-if>' (line 1, column 16). It belongs on a plain HTML element (the morph "
       "pairing key) or on a component tag (the key of the child instance).",
       "#n-key=\"k\""},
      {"<n-slot #n-ignore></n-slot>",
       "'#n-ignore' is not supported on '<n-slot>' (line 1, column 9). It belongs on a plain HTML element (the "
       "ignored subtree) or on a component tag (the ignored component range).",
       "#n-ignore"},
      {"<div #n-key=\"k\"></div><n-card #n-key=\"k\" #n-ignore/><n-element is=\"p\" #n-key=\"k\"></n-element>", "",
       ""},
      {"<div id=\"a\" N-$N-PROPS=\"x\"></div>",
       "Nuvra client directive names are lowercase. Write '$n-props' or 'n-$n-props' instead of 'N-$N-PROPS'.",
       "N-$N-PROPS=\"x\""},
  });
}

// Built-in rules: n-else and n-raw take no attributes (shown as ''), n-component needs is, n-is or
// n-bind spelled exactly, so IS fails there, while n-element accepts IS and n-IS. n-slot accepts
// unknown attributes. Errors cover the whole start tag.
TEST(ValidateText, TagRules) {
  check_rows({
      {"<n-card><n-fill name=\"a\" n-name=\"b\"></n-fill></n-card>",
       "Tag '<n-fill>' must have only one of the attributes: name, n-name, but found multiple: name, n-name.",
       "<n-fill name=\"a\" n-name=\"b\">"},
      {"<n-if cond=\"a\"></n-if><n-else x></n-else>",
       "Tag '<n-else>' can only have the following attributes: ''. Found invalid attributes: x.", "<n-else x>"},
      {"<n-for each=\"s in ss\" cond=\"a\" x></n-for>",
       "Tag '<n-for>' can only have the following attributes: 'each'. Found invalid attributes: cond, x.",
       "<n-for each=\"s in ss\" cond=\"a\" x>"},
      {"<n-raw x>text</n-raw>", "Tag '<n-raw>' can only have the following attributes: ''. Found invalid attributes: x.",
       "<n-raw x>"},
      {"<n-component></n-component>",
       "Tag '<n-component>' must have one of the following attributes: 'is', 'n-is', 'n-bind'.", "<n-component>"},
      {"<n-component IS=\"div\"></n-component>",
       "Tag '<n-component>' must have one of the following attributes: 'is', 'n-is', 'n-bind'.",
       "<n-component IS=\"div\">"},
      {"<n-if></n-if>", "Tag '<n-if>' must have a 'cond' attribute.", "<n-if>"},
      {"<n-component n-bind=\"attrs\"></n-component><n-element IS=\"div\"></n-element><n-ELEMENT n-IS=\"t\"/>", "",
       ""},
      {"<n-Component is=\"x\"></n-Component><n-slot anything=\"1\" name=\"s\"></n-slot><x-widget a b c/>", "", ""},
      // Caller rules: looked up lower-cased; empty groups are never met; built-ins win.
      {"<x-widget></x-widget>", "Tag '<x-widget>' must have one of the following attributes: ''.", "<x-widget>", 0,
       Rules::Widgets},
      {"<x-widget n-bind=\"attrs\"/><n-card title=\"t\" @click=\"go\" n-x-on:click=\"go()\"></n-card>", "", "", 0,
       Rules::Widgets},
      {"<div title=\"t\" @click=\"go\"></div>",
       "Tag '<div>' can only have the following attributes: 'title'. Found invalid attributes: @click.",
       "<div title=\"t\" @click=\"go\">", 0, Rules::Widgets},
      {"<MY-CARD></MY-CARD>", "Tag '<MY-CARD>' must have a 'a' attribute.", "<MY-CARD>", 0, Rules::Widgets},
      {"<My-Other></My-Other>", "", "", 0, Rules::Widgets},
      {"<n-if cond=\"x\"></n-if><n-component is=\"p\"/>", "", "", 0, Rules::BuiltinOverride},
  });
}

// On div, class and style may appear in both the static and n- spellings, but other names may not,
// and on n-card even class conflicts. Duplicates are matched case-insensitively on div but exactly
// on n-card. n-bind may repeat. The error points at the later attribute. Each control-flow group
// allows one member, and n-if with n-empty gets its own message.
TEST(ValidateText, AttributeLoop) {
  check_rows({
      {"<div class=\"a\" n-class=\"b\" style=\"c\" n-style=\"d\"></div>", "", ""},
      {"<div title=\"a\" n-title=\"b\"></div>",
       "Attributes 'title' and 'n-title' provide the same logical attribute 'title" + kLogical, "n-title=\"b\""},
      {"<div TITLE=\"a\" n-title=\"b\"></div>",
       "Attributes 'TITLE' and 'n-title' provide the same logical attribute 'title" + kLogical, "n-title=\"b\""},
      {"<n-card class=\"a\" n-class=\"b\"></n-card>",
       "Attributes 'class' and 'n-class' provide the same logical attribute 'class" + kLogical, "n-class=\"b\""},
      {"<n-card @click=\"a\" n-@click=\"b\" $n-props=\"{}\" n-$n-props=\"p\"></n-card>", "", ""},
      {"<div x-on:click=\"a\" n-x-on:click=\"b\"></div>",
       "Attributes 'x-on:click' and 'n-x-on:click' provide the same logical attribute 'x-on:click" + kLogical,
       "n-x-on:click=\"b\""},
      {"<div n-bind=\"a\" n-bind=\"b\"></div><n-card Class=\"a\" class=\"b\"></n-card>", "", ""},
      {"<div class=\"a\" CLASS=\"b\"></div>",
       "Duplicate attribute 'CLASS' found. Each attribute name can only appear once (except 'n-bind').",
       "CLASS=\"b\""},
      {"<n-card x=\"a\" x=\"b\"></n-card>",
       "Duplicate attribute 'x' found. Each attribute name can only appear once (except 'n-bind').", "x=\"b\""},
      {"<div n-if=\"a\" n-else></div>",
       "Cannot have both 'n-if' and 'n-else' attributes on the same tag. Only one control flow attribute from the "
       "group [n-if, n-elif, n-else] is allowed.",
       "n-else"},
      {"<ul n-for=\"x in xs\" n-empty></ul>",
       "Cannot have both 'n-for' and 'n-empty' attributes on the same tag. Only one control flow attribute from the "
       "group [n-for, n-empty] is allowed.",
       "n-empty"},
      {"<div n-if=\"a\" n-empty></div>",
       "Cannot have 'n-if' together with 'n-empty'. 'n-if' has higher priority and will wrap the content before "
       "'n-empty'.",
       "n-empty"},
      {"<div n-if=\"a\"></div><li n-for=\"x in xs\" n-else>{{ x }}</li>", "", ""},
      // Without n- keys only repeats are looked for: with few keys and with one more than
      // a short list, in n-element's case-insensitive names and a component's exact ones.
      {"<div a0 a1 a2 a3 a4 a5 a6 A6=\"w\"></div>",
       "Duplicate attribute 'A6' found. Each attribute name can only appear once (except 'n-bind').", "A6=\"w\""},
      {"<div a0 a1 a2 a3 a4 a5 a6 a7 A6=\"w\"></div>",
       "Duplicate attribute 'A6' found. Each attribute name can only appear once (except 'n-bind').", "A6=\"w\""},
      {"<n-element is=\"p\" ID=\"a\" id=\"b\"></n-element>",
       "Duplicate attribute 'id' found. Each attribute name can only appear once (except 'n-bind').", "id=\"b\""},
      {"<n-card ID=\"a\" id=\"b\" a0 a1 a2 a3 a4 a5 a6></n-card>", "", ""},
  });
}

// Whitespace, including U+3000 and a newline, counts as empty for static values. A bare 'name' on
// a fill is flagged with a span of just "name". Template values ('<>...</>') are refused for
// n-bind, n-is, n-required and n-name, with the written spelling kept in the message (n-IS), but
// allowed for other dynamic attributes such as n-header.
TEST(ValidateText, AttributeValues) {
  check_rows({
      {"<n-element is=\" \"></n-element>", "Tag '<n-element>' static 'is' must have a non-empty value.", "is=\" \""},
      {"<n-element is=\"\u3000\n\"></n-element>", "Tag '<n-element>' static 'is' must have a non-empty value.",
       "is=\"\u3000\n\""},
      {"<n-slot name=\"\"></n-slot>", "Tag '<n-slot>' static 'name' must have a non-empty value.", "name=\"\""},
      {"<n-card><n-fill name></n-fill></n-card>", "Tag '<n-fill>' static 'name' must have a non-empty value.", "name"},
      {"<div n-bind=\"<>x</>\"></div>",
       "'n-bind' must be an expression that resolves to a mapping; template values are not allowed.",
       "n-bind=\"<>x</>\""},
      {"<n-component n-is=\"<>x</>\"></n-component>",
       "'n-is' on '<n-component>' must be an expression; template values are not allowed.", "n-is=\"<>x</>\""},
      {"<n-slot n-required=\"<>x</>\"></n-slot>",
       "'n-required' on '<n-slot>' must be an expression; template values are not allowed.",
       "n-required=\"<>x</>\""},
      {"<n-card><n-fill n-name=\"<>x</>\"/></n-card>",
       "'n-name' on '<n-fill>' must be an expression; template values are not allowed.", "n-name=\"<>x</>\""},
      {"<n-element n-IS=\"<>x</>\"/>",
       "'n-IS' on '<n-element>' must be an expression; template values are not allowed.", "n-IS=\"<>x</>\""},
      {"<n-card n-header=\"<><b>x</b></>\"></n-card>", "", ""},
      {"<div n-if></div>", "'n-if' attribute must have a non-empty value.", "n-if"},
      {"<div n-x></div>",
       "Dynamic attribute 'n-x' must have a non-empty value. Write 'x' for a static boolean attribute, or give it an "
       "expression: n-x=\"...\".",
       "n-x"},
      {"<n-card n-$n-props=\"\"></n-card>",
       "Dynamic attribute 'n-$n-props' must have a non-empty value. Write '$n-props' for a static boolean attribute, "
       "or give it an expression: n-$n-props=\"...\".",
       "n-$n-props=\"\""},
  });
}

// Whitespace between chain members is allowed, but a comment, an expression or text breaks the
// chain. Attribute forms chain like tags, and a <p n-for> is named '<n-for>' in the message. The
// span is the start tag of the later member.
TEST(ValidateText, ControlFlowPredecessors) {
  check_rows({
      {"<n-if cond=\"a\"></n-if>\n  <n-elif cond=\"b\"></n-elif> <n-else></n-else>", "", ""},
      {"<n-if cond=\"a\"></n-if><!-- c --><n-else></n-else>", kChain + "Found other content in between.",
       "<n-else>"},
      {"<n-if cond=\"a\"></n-if>{{ x }}<n-else></n-else>", kChain + "Found other content in between.", "<n-else>"},
      {"<n-if cond=\"a\"></n-if>text<n-else></n-else>", kChain + "Found other content in between.", "<n-else>"},
      {"<div><n-else></n-else></div>", kChain + "No previous tag found.", "<n-else>"},
      {"<div></div><n-elif cond=\"b\"></n-elif>",
       "Tag '<n-elif>' must follow one of: <n-if>, <n-elif>. Found '<div>' instead.", "<n-elif cond=\"b\">"},
      {"<p n-for=\"x in xs\"></p><p n-else></p>", kChain + "Found '<n-for>' instead.", "<p n-else>"},
      {"<p>x</p><n-empty></n-empty>", "Tag '<n-empty>' must follow one of: <n-for>. Found '<p>' instead.",
       "<n-empty>"},
      {"<n-for each=\"x in xs\"></n-for><n-empty></n-empty><p n-if=\"a\"></p><p n-else></p>", "", ""},
  });
}

// Without caller rules, n-element accepts only the 'default' fill. Duplicate fill names count only
// among direct fills, so the same name inside n-if and outside passes. Count errors point at the
// component's start tag. A dynamic fill inside n-for satisfies RequiredAB.
TEST(ValidateText, SlotRules) {
  check_rows({
      {"<n-element is=\"div\">hello</n-element><n-card>  </n-card>", "", "", 0, Rules::AllowedHeader},
      {"<n-card>text</n-card>", "Tag '<n-card>' does not allow a 'default' slot, but body content was provided.",
       "<n-card>", 0, Rules::AllowedHeader},
      {"<n-element is=\"div\"><n-fill name=\"x\"></n-fill></n-element>",
       "Tag '<n-element>' does not allow a slot named 'x'.", "<n-fill name=\"x\">"},
      {"<n-element is=\"div\"><n-fill name=\"default\"></n-fill></n-element>", "", ""},
      {"<n-card><n-fill name=\"a\"></n-fill><n-fill name=\"a\"></n-fill></n-card>",
       "Duplicate <n-fill> with name='a' found. Each fill name can only appear once.", "<n-fill name=\"a\">", 1},
      {"<n-card><n-if cond=\"c\"><n-fill name=\"a\"/></n-if><n-fill name=\"a\"/></n-card>", "", ""},
      {"<n-card><n-fill name=\"a\"/><n-fill n-name=\"p\"/><n-fill n-name=\"q\"/></n-card>",
       "Tag '<n-card>' allows 2 slot(s), but 1 are statically filled and there are 2 additional dynamic fill(s) "
       "outside control flow. The dynamic fill(s) will either duplicate an existing slot or use a non-allowed name.",
       "<n-card>", 0, Rules::AllowedAB},
      {"<n-card><n-fill name=\"a\"/><n-fill n-name=\"p\"/><n-if cond=\"c\"><n-fill n-bind=\"q\"/></n-if></n-card>",
       "", "", 0, Rules::AllowedAB},
      {"<n-card><n-fill name=\"a\"/></n-card>",
       "Tag '<n-card>' requires 2 slot(s), but only 1 <n-fill> tag(s) were provided.", "<n-card>", 0,
       Rules::RequiredAB},
      {"<n-card>body</n-card>", "Tag '<n-card>' requires 2 slot(s), but only 1 <n-fill> tag(s) were provided.",
       "<n-card>", 0, Rules::RequiredAB},
      {"<n-card><n-fill name=\"a\"/><n-fill name=\"c\"/></n-card>", "Tag '<n-card>' must have a slot named 'b'.",
       "<n-card>", 0, Rules::RequiredAB},
      {"<n-card><n-fill name=\"a\"/><n-fill n-name=\"p\"/></n-card>", "", "", 0, Rules::RequiredAB},
      {"<n-card><n-for each=\"s in ss\"><n-fill n-name=\"s\"/></n-for></n-card>", "", "", 0, Rules::RequiredAB},
  });
}

// Each destructured field is checked by its source name ('w' in "w as v"), and the span is that
// name alone. A plain name such as "row", a slot with no declared fields entry, and a fill that
// also carries n-bind all pass without the check.
TEST(ValidateText, SlotDataFields) {
  check_rows({
      {"<n-card><n-fill name=\"a\" data=\"{ y, x }\"></n-fill></n-card>",
       "Slot 'a' on tag '<n-card>' does not expose a slot-data field named 'x'. Available fields: y, z.", "x", 0,
       Rules::SlotData},
      {"<n-card><n-fill name=\"b\" data=\"{ w as v }\"></n-fill></n-card>",
       "Slot 'b' on tag '<n-card>' does not expose a slot-data field named 'w'. This slot's declared data shape has "
       "no fields.",
       "w", 0, Rules::SlotData},
      {"<n-card><n-fill name=\"a\" data=\"{ z as q, y }\">{{ q }}</n-fill><n-fill name=\"b\" data=\"row\"/>"
       "<n-fill name=\"c\" data=\"{ x }\"/></n-card>",
       "", "", 0, Rules::SlotData},
      {"<n-card><n-fill data=\"{ x }\" n-bind=\"m\" name=\"a\"></n-fill></n-card>", "", "", 0, Rules::SlotData},
  });
}

// Whitespace-only text next to fills passes. Other text, expressions and tags fail with the span
// on the offender. When an expression is followed by a tag, the tag's error is reported. A tag
// before a fill flips the message to "'<n-fill>' cannot follow". Control flow beside fills may
// hold only fills, even fills nested inside it.
TEST(ValidateText, FillSiblingsAndGrouping) {
  const std::string text_message =
      "Text cannot appear next to '<n-fill>' tags. When a component body contains '<n-fill>' tags, all other content "
      "must be inside the fills (whitespace-only text is allowed for formatting).";
  check_rows({
      {"<n-card><n-fill name=\"a\"></n-fill>text</n-card>", text_message, "text"},
      {"<n-card>\n  <n-fill name=\"a\"></n-fill>\n  <n-fill name=\"b\"></n-fill>\n</n-card>", "", ""},
      {"<n-card><n-fill name=\"a\"/>{{ x }}</n-card>", "Expression" + kNextToFills, "{{ x }}"},
      {"<n-card><n-fill name=\"a\"/><div></div><n-fill name=\"b\"/></n-card>",
       "Tag '<div>' cannot follow '<n-fill>'" + kGrouped, "<div>"},
      {"<n-card><n-fill name=\"a\"/>{{ x }}<span></span></n-card>", "Tag '<span>' cannot follow '<n-fill>'" + kGrouped,
       "<span>"},
      {"<n-card><p></p><n-fill name=\"a\"/></n-card>", "Tag '<n-fill>' cannot follow '<p>'" + kGrouped,
       "<n-fill name=\"a\"/>"},
      {"<n-card><n-fill name=\"a\"/><n-if cond=\"c\"><n-fill name=\"b\"/></n-if><n-else><n-fill name=\"b\"/></n-else>"
       "<n-fill name=\"c\"/></n-card>",
       "", ""},
      {"<n-card><div></div><n-if cond=\"c\"><n-fill name=\"b\"/></n-if></n-card>", "Tag '<div>'" + kNextToFills,
       "<div>"},
      {"<n-card><n-if cond=\"c\"><n-fill name=\"b\"/>oops</n-if></n-card>", text_message, "oops"},
      {"<n-card><n-fill name=\"a\"/><n-if cond=\"c\">x</n-if></n-card>",
       "Control flow tag '<n-if>' is a sibling of '<n-fill>' but contains non-fill content. When mixed with "
       "'<n-fill>' tags, control flow tags must contain only '<n-fill>' or other control flow tags.",
       "<n-if cond=\"c\">"},
  });
}

// The duplicate and logical-name checks on a tag with many attributes (a larger table than
// a few attributes need), the repeat far from the first spelling.
TEST(ValidateText, AttributeLoopOnLongAttributeLists) {
  // Forty attributes a0 to a39, each written as ` aN="v"` (for i = 7, ` a7="v"`), so the repeat
  // sits far from its first spelling.
  std::string many;
  for (int i = 0; i < 40; ++i) many += " a" + std::to_string(i) + "=\"v\"";
  // A7 repeats a7 case-insensitively on div but passes on n-card, whose names are matched exactly.
  // The logical name of n-A39 is lower-cased to 'a39'. Repeated n-bind and class with n-class
  // still pass on the long list.
  check_rows({
      {"<div" + many + " A7=\"w\"></div>",
       "Duplicate attribute 'A7' found. Each attribute name can only appear once (except 'n-bind').", "A7=\"w\""},
      {"<n-card" + many + " A7=\"w\"></n-card>", "", ""},
      {"<div" + many + " n-A39=\"w\"></div>",
       "Attributes 'a39' and 'n-A39' provide the same logical attribute 'a39" + kLogical, "n-A39=\"w\""},
      {"<div" + many + " n-bind=\"m\" n-bind=\"k\" class=\"c\" n-class=\"d\"></div>", "", ""},
  });
}

// The grouping check asks whether the enclosing body already holds an n-fill: each open
// body answers for itself, and a nested template value does not disturb the answer.
TEST(ValidateText, FillGroupingCountsOnlyTheEnclosingBody) {
  // In the fourth row the error span runs through the single-quoted template value, so it covers
  // the whole span start tag, not only its name.
  check_rows({
      // The outer body holds a fill; the body of the second fill does not.
      {"<n-card><n-fill name=\"a\"/><n-fill name=\"b\"><div></div><n-if cond=\"c\">x</n-if></n-fill></n-card>", "", ""},
      // A fill inside a closed child does not count for the body around it.
      {"<div><n-card><n-fill name=\"a\"/></n-card><p></p><n-if cond=\"c\">x</n-if></div>", "", ""},
      // The fill is several fill-like siblings back.
      {"<n-card><n-fill name=\"a\"/><n-if cond=\"c\"></n-if><n-else></n-else><n-fill name=\"b\"/><p></p></n-card>",
       "Tag '<p>' cannot follow '<n-fill>'" + kGrouped, "<p>"},
      // A template value parsed between the fill and the offending tag leaves the count alone.
      {"<n-card><n-fill name=\"a\"/><span n-x='<n-card><p></p><n-if cond=\"d\">x</n-if></n-card>'></span></n-card>",
       "Tag '<span>' cannot follow '<n-fill>'" + kGrouped,
       "<span n-x='<n-card><p></p><n-if cond=\"d\">x</n-if></n-card>'>"},
      {"<n-card><n-fill name=\"a\" fallback=\"x\"/></n-card><n-card><p></p><n-if cond=\"c\">x</n-if></n-card>", "",
       ""},
  });
}

// Slot records are collected into every enclosing template, also from fragment values.
TEST(ValidateText, StaticSlotRecords) {
  // Null rules are accepted. The n-name slot yields no record, so five n-slot tags give four
  // records.
  auto result = parse_template_core(
      "<n-slot></n-slot><div><n-slot name=\"s\" required/></div><n-slot n-name=\"d\"/>"
      "<n-slot required n-bind=\"b\" name=\"r\"/><n-card n-x=\"<><n-slot name='f'/></>\"></n-card>",
      TemplateLanguage::Python, nullptr);
  ASSERT_TRUE(result.ok()) << result.error().display();
  const auto& slots = result->slots;
  ASSERT_EQ(slots.size(), 4u);
  // A nameless slot takes 'default' with the range of its start tag "<n-slot>", bytes 0 to 8.
  EXPECT_EQ(slots[0], (StaticNamedSlot{Token{"default", 0, 8, {1, 1}}, false}));
  // "<n-slot></n-slot><div>" takes 22 bytes and '<n-slot name="' 14 more, so 's' starts at 36; on
  // a single line the column is offset + 1.
  EXPECT_EQ(slots[1], (StaticNamedSlot{Token{"s", 36, 37, {1, 37}}, true}));
  EXPECT_EQ(slots[2].token.content, "r");
  // With n-bind on the slot, 'required' is left unset even though the static attribute is present.
  EXPECT_EQ(slots[2].required, std::nullopt);
  EXPECT_EQ(slots[3].token.content, "f");
  // The slot from the fragment value has no required attribute, so it records false.
  EXPECT_EQ(slots[3].required, false);
}

// Valid templates that use every built-in tag, shared with the compiler's tests.
TEST(ValidateText, BuiltinTagFixturesParse) {
  // NUVRA_TEST_DATA is joined to the literal, so it must expand to a string literal.
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(NUVRA_TEST_DATA "/template_parser/valid"))
    files.push_back(entry.path());
  // directory_iterator order is unspecified; sorting keeps the traces in a stable order.
  std::sort(files.begin(), files.end());
  // Without this check an empty directory would pass with nothing parsed.
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    // Binary mode keeps the bytes as stored, with no newline translation, so error offsets match
    // the file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto result = parse_template_core(text.str(), TemplateLanguage::Python, nullptr);
    EXPECT_TRUE(result.ok()) << result.error().display();
  }
}

}  // namespace
}  // namespace nuvra::template_parser
