// Element-name tables, script languages, fragment values and the edge classes of body
// items. Names compare ASCII case-insensitively except the n- control spellings, which
// must be written exactly.
#include "template_formatter/layout.h"

#include <algorithm>
#include <array>

#include "template_parser/classify.h"

namespace nuvra::template_formatter {

namespace {

// Only ASCII letters are lowered; every other byte is compared as it stands, so non-ASCII names
// must match byte for byte.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != b[i]) return false;  // b is lower case
  }
  return true;
}

// Entries are lower case, as iequals requires of its second argument.
constexpr std::array<std::string_view, 50> kBlockNames = {
    "address", "article", "aside",  "blockquote", "body",   "caption", "colgroup", "dd",      "details",
    "dialog",  "dir",     "div",    "dl",         "dt",     "fieldset", "figcaption", "figure", "footer",
    "form",    "h1",      "h2",     "h3",         "h4",     "h5",      "h6",       "head",    "header",
    "hgroup",  "hr",      "html",   "li",         "main",   "menu",    "nav",      "ol",      "p",
    "pre",     "script",  "search", "section",    "style",  "summary", "table",    "tbody",   "td",
    "tfoot",   "th",      "thead",  "tr",         "ul",
};

constexpr std::array<std::string_view, 16> kJavaScriptTypes = {
    "application/ecmascript", "application/javascript", "application/x-ecmascript", "application/x-javascript",
    "text/ecmascript",        "text/javascript",        "text/javascript1.0",       "text/javascript1.1",
    "text/javascript1.2",     "text/javascript1.3",     "text/javascript1.4",       "text/javascript1.5",
    "text/jscript",           "text/livescript",        "text/x-ecmascript",        "text/x-javascript",
};

// These spellings are compared exactly, so "N-IF" is not a control spelling.
bool is_control_spelling(std::string_view name) {
  return name == "n-if" || name == "n-elif" || name == "n-else" || name == "n-for" || name == "n-empty" ||
         name == "n-fill";
}

// `name` ("type" or "language"), or its dynamic spelling with "n-": the logical attribute
// the parser pairs them by is the name without an exact "n-" prefix, in any case.
bool names_attribute(std::string_view key, std::string_view name) {
  // Only a lower-case "n-" prefix is removed. "N-type" is therefore compared whole against "type"
  // and does not match.
  if (key.starts_with("n-")) key.remove_prefix(2);
  return iequals(key, name);
}

// Whether `prefix` + `value` is a JavaScript type name, ignoring case in `value`; `prefix`
// is lower case ("text/" for a "language" value), so no text is put together.
bool is_javascript_type(std::string_view value, std::string_view prefix = {}) {
  return std::any_of(kJavaScriptTypes.begin(), kJavaScriptTypes.end(), [&](std::string_view t) {
    // Only entries that begin with the prefix are considered, and the prefix is cut from each. For
    // example, language "JavaScript" with prefix "text/" matches "text/javascript" through its
    // remainder "javascript".
    return t.starts_with(prefix) && iequals(value, t.substr(prefix.size()));
  });
}

}  // namespace

// An empty text counts as blank.
bool is_layout_blank(std::string_view text) { return std::all_of(text.begin(), text.end(), is_layout_space); }

// Text that is all layout space trims to an empty view.
std::string_view trim_layout_space(std::string_view text) {
  size_t start = 0, end = text.size();
  while (start < end && is_layout_space(text[start])) ++start;
  while (end > start && is_layout_space(text[end - 1])) --end;
  return text.substr(start, end - start);
}

bool is_block_element_name(std::string_view name) {
  return std::any_of(kBlockNames.begin(), kBlockNames.end(), [&](std::string_view b) { return iequals(name, b); });
}

BodyKind element_layout_class(std::string_view name) {
  // Verbatim first: pre, script and style are in the block table too. A browser shows the
  // bodies of xmp, listing and plaintext as preformatted text, as it shows pre's.
  if (iequals(name, "pre") || iequals(name, "textarea") || iequals(name, "script") || iequals(name, "style") ||
      iequals(name, "xmp") || iequals(name, "listing") || iequals(name, "plaintext") || name == "n-raw") {
    return BodyKind::VerbatimBody;
  }
  // The control spellings include n-fill, so its body is laid out as a block.
  if (is_control_spelling(name) || is_block_element_name(name)) return BodyKind::BlockBody;
  // select and optgroup are not in the block table, yet their bodies are laid out as blocks.
  if (iequals(name, "select") || iequals(name, "optgroup")) return BodyKind::BlockBody;
  return BodyKind::InlineBody;
}

// n-fill yields None here even though it is a control spelling.
ControlKeyword match_control_tag(std::string_view name) {
  if (name == "n-if") return ControlKeyword::If;
  if (name == "n-elif") return ControlKeyword::Elif;
  if (name == "n-else") return ControlKeyword::Else;
  if (name == "n-for") return ControlKeyword::For;
  if (name == "n-empty") return ControlKeyword::Empty;
  return ControlKeyword::None;
}

ScriptLanguageResult classify_script_language(std::string_view name, std::span<const template_parser::HtmlAttr> attrs) {
  ScriptLanguageResult out;
  if (iequals(name, "script")) {
    out = {ScriptElementKind::Script, ScriptLanguage::JavaScript};
  } else if (iequals(name, "style")) {
    out = {ScriptElementKind::Style, ScriptLanguage::Css};
  } else {
    // Any element other than script or style comes back as the default-constructed result.
    return out;
  }
  const ScriptLanguageResult unsupported{out.element, ScriptLanguage::Unsupported};
  const bool is_script = out.element == ScriptElementKind::Script;
  const template_parser::HtmlAttr* type = nullptr;
  const template_parser::HtmlAttr* language = nullptr;
  for (const template_parser::HtmlAttr& attr : attrs) {
    // A spread may set the type when the page renders, so the body's language is unknown.
    if (attr.key.content == "n-bind") return unsupported;
    // Only "type" attributes, and for scripts "language" attributes, are looked at; every other
    // attribute is skipped.
    const template_parser::HtmlAttr** slot = nullptr;
    if (names_attribute(attr.key.content, "type"))
      slot = &type;
    else if (is_script && names_attribute(attr.key.content, "language"))
      slot = &language;
    else
      continue;
    // A second attribute for the same slot, such as both type and n-type, makes the language
    // Unsupported.
    if (*slot != nullptr) return unsupported;
    *slot = &attr;
  }
  if (type == nullptr && language != nullptr) {
    // Without a type, a browser takes a script's type from "language": "text/" followed by
    // the value as written, untrimmed; an empty one keeps the default.
    if (language->kind != template_parser::HtmlAttrKind::Static) return unsupported;
    // A language attribute with no value, or an empty one, keeps the default JavaScript.
    if (!language->inner_value || language->inner_value->content.empty()) return out;
    const std::string_view value = language->inner_value->content;
    // For example, language="ecmascript" reads as "text/ecmascript", which is in the table, so the
    // result is JavaScript.
    return is_javascript_type(value, "text/") ? out : unsupported;
  }
  // With neither attribute present, the element's default language holds.
  if (type == nullptr) return out;
  // A dynamic type is only known when the page renders.
  if (type->kind != template_parser::HtmlAttrKind::Static) return unsupported;
  if (!type->inner_value) return out;
  // The type value is trimmed, unlike the language value above.
  std::string_view value = trim_layout_space(type->inner_value->content);
  if (value.empty()) return out;
  // A script whose type is "module" or a JavaScript type keeps JavaScript; any other type, such as
  // "text/plain", is Unsupported.
  if (is_script) return iequals(value, "module") || is_javascript_type(value) ? out : unsupported;
  // A style keeps CSS only for "text/css".
  return iequals(value, "text/css") ? out : unsupported;
}

FragmentValue split_fragment_value(std::string_view inner_value) {
  auto fragment = template_parser::find_fragment_delimiters(inner_value);
  // Without fragment delimiters, the whole value is the fragment, at offset 0, and the flag is
  // false.
  if (!fragment) return {inner_value, 0, false};
  return {fragment->inner, fragment->start, true};
}

FormatError verbatim_body_error(ByteRange range) {
  return FormatError{FormatErrorKind::Invariant, "verbatim body is not valid UTF-8 source", range, std::nullopt};
}

FormatError nested_template_error(const template_parser::TemplateParseError& error) {
  return FormatError{FormatErrorKind::Verification,
                     "nested template parsed in the outer document but not in the formatter: " + error.display(),
                     std::nullopt, std::nullopt};
}

// ---------------------------------------------------------------------------------------
// layout_node

namespace {

ControlKeyword element_control(const template_parser::HtmlStartTag& tag) {
  // The tag name is checked first. After it, any n-if, n-elif or n-else attribute wins over n-for
  // or n-empty, wherever each appears among the attributes.
  ControlKeyword k = match_control_tag(tag.name.content);
  if (k != ControlKeyword::None) return k;
  for (const template_parser::HtmlAttr& a : tag.attrs) {
    ControlKeyword ak = match_control_tag(a.key.content);
    if (ak == ControlKeyword::If || ak == ControlKeyword::Elif || ak == ControlKeyword::Else) return ak;
  }
  for (const template_parser::HtmlAttr& a : tag.attrs) {
    ControlKeyword ak = match_control_tag(a.key.content);
    if (ak == ControlKeyword::For || ak == ControlKeyword::Empty) return ak;
  }
  return ControlKeyword::None;
}

bool has_attribute(const template_parser::HtmlStartTag& tag, std::string_view key) {
  return std::any_of(tag.attrs.begin(), tag.attrs.end(), [&](const template_parser::HtmlAttr& a) { return a.key.content == key; });
}

ItemClass classify_text(std::string_view text, bool top_level) {
  ItemClass c;
  // Blank text and a complete HTML comment have a Blank leading edge, which keeps them out of
  // chains in layout_node.
  if (is_layout_blank(text) || (text.size() > 3 && text.starts_with("<!--") && text.ends_with("-->"))) {
    c.leading = LayoutClass::Blank;
    c.trailing = LayoutClass::Block;
  } else if (top_level && text.size() > 1 && (text.starts_with("<!") || text.starts_with("<?")) &&
             text.ends_with(">")) {
    c.leading = c.trailing = LayoutClass::Block;
  }
  return c;
}

ItemClass classify_element(const template_parser::Node& node, std::optional<std::string_view> parent) {
  const template_parser::HtmlStartTag& tag = node.start_tag();
  std::string_view name = tag.name.content;
  ItemClass c;
  c.control = element_control(tag);
  // n-fill counts among the control spellings here: like them it takes its edges from its body.
  c.is_control_tag = is_control_spelling(name);
  if (c.is_control_tag) {
    c.leading = LayoutClass::Blank;
    c.trailing = LayoutClass::Block;
    if (node.kind == template_parser::Node::Kind::WithBody) {
      // A control tag with a body takes its leading edge from the first child whose leading edge
      // is not Blank, and its trailing edge from the last child with neither edge Blank.
      std::vector<ItemClass> children = layout_node(node.with_body().body->elements, name);
      auto first = std::find_if(children.begin(), children.end(),
                                [](const ItemClass& k) { return k.leading != LayoutClass::Blank; });
      auto last = std::find_if(children.rbegin(), children.rend(), [](const ItemClass& k) {
        return k.leading != LayoutClass::Blank && k.trailing != LayoutClass::Blank;
      });
      if (first != children.end()) c.leading = first->leading;
      if (first != children.end() && last != children.rend()) c.trailing = last->trailing;
    }
  } else {
    bool in_select = parent && iequals(*parent, "select");
    bool in_optgroup = parent && iequals(*parent, "optgroup");
    // option inside select or optgroup, and optgroup inside select, are blocks even though neither
    // is in the block table.
    bool block = (iequals(name, "option") && (in_optgroup || in_select)) || (iequals(name, "optgroup") && in_select) ||
                 is_block_element_name(name);
    c.leading = c.trailing = block ? LayoutClass::Block : LayoutClass::Inline;
  }
  bool conditional = c.control == ControlKeyword::If || c.control == ControlKeyword::Elif ||
                     c.control == ControlKeyword::Else;
  // A Blank leading edge on a conditional that also loops makes resolve_chain set its whole chain
  // to Inline on both edges.
  if (conditional && (has_attribute(tag, "n-for") || has_attribute(tag, "n-empty"))) c.leading = LayoutClass::Blank;
  return c;
}

// Resolves one chain: every member takes Block on an edge only when every listed class of
// that edge is Block; a chain missing its closing member lists one Blank more.
void resolve_chain(std::vector<ItemClass>& classes, std::span<const size_t> members, bool complete) {
  // An incomplete chain starts from false, so every member ends up Inline. For example, n-if with
  // an n-else, both Block, stays Block, but n-if alone becomes Inline.
  bool leading_block = complete, trailing_block = complete;
  for (size_t i : members) {
    LayoutClass leading = classes[i].leading;
    // A Blank leading edge also counts as a Blank trailing edge.
    LayoutClass trailing = leading == LayoutClass::Blank ? LayoutClass::Blank : classes[i].trailing;
    leading_block = leading_block && leading == LayoutClass::Block;
    trailing_block = trailing_block && trailing == LayoutClass::Block;
  }
  for (size_t i : members) {
    classes[i].leading = leading_block ? LayoutClass::Block : LayoutClass::Inline;
    classes[i].trailing = trailing_block ? LayoutClass::Block : LayoutClass::Inline;
  }
}

}  // namespace

std::vector<ItemClass> layout_node(std::span<const template_parser::TemplateElement> items,
                                   std::optional<std::string_view> parent) {
  std::vector<ItemClass> classes;
  classes.reserve(items.size());
  for (const template_parser::TemplateElement& item : items) {
    switch (item.kind) {
      case template_parser::TemplateElement::Kind::Expr: classes.push_back(ItemClass{}); break;
      // Text counts as top level only when the body has no parent element.
      case template_parser::TemplateElement::Kind::Text: classes.push_back(classify_text(item.text().token.content, !parent)); break;
      case template_parser::TemplateElement::Kind::Node: classes.push_back(classify_element(item.node(), parent)); break;
    }
  }
  // Chains run over the items that take part in layout or in control flow.
  std::vector<size_t> considered;
  for (size_t i = 0; i < classes.size(); ++i) {
    // Blank text is left out of considered, so white space between n-if and n-else does not break
    // their chain.
    if (classes[i].control != ControlKeyword::None || classes[i].leading != LayoutClass::Blank) considered.push_back(i);
  }
  std::vector<size_t> members;
  for (size_t k = 0; k < considered.size();) {
    ControlKeyword kw = classes[considered[k]].control;
    members.assign(1, considered[k]);
    size_t next = k + 1;
    // An If chain takes the following Elif items and stops after the first Else or at any other
    // item. Only a chain ended by Else is complete.
    if (kw == ControlKeyword::If) {
      bool closed = false;
      while (next < considered.size()) {
        ControlKeyword n = classes[considered[next]].control;
        if (n != ControlKeyword::Elif && n != ControlKeyword::Else) break;
        members.push_back(considered[next++]);
        if (n == ControlKeyword::Else) {
          closed = true;
          break;
        }
      }
      resolve_chain(classes, members, closed);
    } else if (kw == ControlKeyword::For) {
      // A For chain is complete only when the next considered item is an Empty.
      bool closed = next < considered.size() && classes[considered[next]].control == ControlKeyword::Empty;
      if (closed) members.push_back(considered[next++]);
      resolve_chain(classes, members, closed);
    }
    // Items taken into a chain are skipped. A lone Elif, Else or Empty, or any other item, forms
    // no chain and keeps its own classes.
    k = next;
  }
  return classes;
}

}  // namespace nuvra::template_formatter
