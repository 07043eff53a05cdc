// The layout vocabulary of template bodies: the body kind of an element name, control
// keywords, the language of script and style bodies, the fragment body of a template-valued
// attribute, and `layout_node`, which gives every item of one body its edge classes. The
// layout planner and the contract projection both classify bodies through these.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "template_formatter/format_error.h"
#include "template_parser/ast.h"
#include "template_parser/errors.h"

namespace nuvra::template_formatter {

// How an element's body is laid out. TopLevelBody is never derived from a name.
enum class BodyKind : uint8_t { TopLevelBody = 0, BlockBody = 1, InlineBody = 2, VerbatimBody = 3 };

// VerbatimBody for pre, textarea, script, style, xmp, listing, plaintext (any case) and
// n-raw; BlockBody for the control tags, the block names, select and optgroup; InlineBody
// otherwise.
BodyKind element_layout_class(std::string_view name);

// The 50 block element names, ASCII case-insensitive.
bool is_block_element_name(std::string_view name);

enum class ControlKeyword : uint8_t { If = 0, Elif = 1, Else = 2, For = 3, Empty = 4, None = 5 };

// Exact spelling: "n-if" If ... "n-empty" Empty; anything else (n-fill too) None.
ControlKeyword match_control_tag(std::string_view name);

enum class ScriptElementKind : uint8_t { Script = 0, Style = 1, Other = 2 };
enum class ScriptLanguage : uint8_t { JavaScript = 0, Css = 1, Unsupported = 2 };

struct ScriptLanguageResult {
  ScriptElementKind element = ScriptElementKind::Other;
  ScriptLanguage language = ScriptLanguage::Unsupported;  // meaningless for Other
  bool operator==(const ScriptLanguageResult&) const = default;
};

// The language of a script or style element's body, from its "type" attribute (a script
// without one: from "language", read as the type "text/" + its value): the default
// (JavaScript, Css) without one or with an empty one; Unsupported for two of them, a
// dynamic one ("n-type", "n-language", or an "n-bind" spread that may set it), or a type
// that is not a JavaScript (or CSS) type.
ScriptLanguageResult classify_script_language(std::string_view name, std::span<const template_parser::HtmlAttr> attrs);

// The body of a template-valued attribute: "<>body</>" (after trimming Unicode White_Space,
// as the parser reads it) is a fragment whose body starts `offset` bytes into the value;
// anything else is its own body at offset 0. `body` points into the value.
struct FragmentValue {
  std::string_view body;
  uint32_t offset = 0;
  bool is_fragment = false;
};
FragmentValue split_fragment_value(std::string_view inner_value);

// "verbatim body is not valid UTF-8 source" (Invariant) over `range`.
FormatError verbatim_body_error(ByteRange range);

// "nested template parsed in the outer document but not in the formatter: {}"
// (Verification, no range) with the parse error's display text.
FormatError nested_template_error(const template_parser::TemplateParseError& error);

// The class of one edge of a body item: Blank items are never neighbours.
enum class LayoutClass : uint8_t { Block = 0, Inline = 1, Blank = 3 };

struct ItemClass {
  bool is_control_tag = false;  // the tag name itself is a control spelling (n-fill included)
  LayoutClass leading = LayoutClass::Inline;
  LayoutClass trailing = LayoutClass::Inline;
  ControlKeyword control = ControlKeyword::None;
  bool operator==(const ItemClass&) const = default;
};

// One ItemClass per element of a body, in element order; `parent` is the enclosing tag's
// name (absent at a template's top level). Control tags take their classes from their own
// bodies, and n-if/n-elif/n-else and n-for/n-empty chains share one class per edge.
// Recursion follows element nesting, which the parser bounds.
std::vector<ItemClass> layout_node(std::span<const template_parser::TemplateElement> items,
                                   std::optional<std::string_view> parent);

// Tab, LF, FF, CR and space: the only white space of template layout (not VT).
inline bool is_layout_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_layout_blank(std::string_view text);
std::string_view trim_layout_space(std::string_view text);

}  // namespace nuvra::template_formatter
