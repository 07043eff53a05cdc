// Pattern compilation. Recursion follows the parsed nesting, which the parser bounds.
#include "i18n/compiler/pattern_compiler.h"

#include <algorithm>
#include <set>

#include "i18n/compiler/source_ranges.h"
#include "util/sha256.h"

namespace nuvra::i18n {

namespace {

using fluent::Expression;
using fluent::ExpressionKind;

// Continuation lines of a top-level block pattern get four spaces. Those inside a variant value
// get eight, one level deeper than the variant key line.
constexpr std::string_view TOP_INDENT = "    ";
constexpr std::string_view VARIANT_INDENT = "        ";

// An error with no source position, used when the graph or contract lacks something compilation
// relies on.
auto plain_error(std::string code, std::string message) {
  return nuvra::unexpected(make_i18n_error(std::move(code), std::move(message)));
}

// Places the error in the current catalog's text and tags it with the output's message id.
auto positioned(const PatternContext& context, std::string code, std::string message, ByteRange range) {
  const CheckedCatalog& catalog = context.catalogs[context.catalog];
  return nuvra::unexpected(with_message_id(
      source_error_at(make_i18n_error(std::move(code), std::move(message)), catalog.path, catalog.text, range.start,
                      range.end),
      context.output.message_id));
}

const CheckedCatalog& current_catalog(const PatternContext& context) { return context.catalogs[context.catalog]; }

// Returns null when the contract has no type for the name. Each caller chooses which error that
// becomes.
const std::string* contract_type(const PatternContext& context, std::string_view name) {
  auto found = context.contract.find(name);
  return found == context.contract.end() ? nullptr : &found->second;
}

// Profile names allow ASCII letters, digits, '-' and '_', at least one character. A profile such
// as "a.b" or "" is rejected.
bool is_profile_name(std::string_view p) {
  if (p.empty()) return false;
  return std::all_of(p.begin(), p.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Only literal text elements count, so a line break that appears only inside a placeable does not
// make the pattern a block.
bool has_line_break(const fluent::Pattern& pattern) {
  for (const fluent::PatternElement& element : pattern.elements) {
    if (element.kind == fluent::PatternElementKind::TextElement && element.text.text.find('\n') != std::string_view::npos)
      return true;
  }
  return false;
}

// A first line beginning with one of these would read as a variant key, default marker or
// attribute in block position; such text was authored inline, where its continuation
// lines already have no common indent left, so inline is lossless for it.
bool starts_with_block_sigil(const fluent::Pattern& pattern) {
  // Reads elements[0] without a check. It is reached only after has_line_break found a text
  // element, so the pattern is non-empty there.
  const fluent::PatternElement& first = pattern.elements[0];
  if (first.kind != fluent::PatternElementKind::TextElement || first.text.text.empty()) return false;
  char c = first.text.text[0];
  return c == '[' || c == '*' || c == '.';
}

// Every '\n' is followed by the indent. For example, "a\nb" with four spaces becomes "a\n    b",
// and a trailing newline also gets an indent.
void append_indented(std::string& out, std::string_view text, std::string_view indent) {
  size_t from = 0;
  for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', from)) {
    out.append(text.substr(from, lf + 1 - from));
    out.append(indent);
    from = lf + 1;
  }
  out.append(text.substr(from));
}

I18nResult<CompiledFragment> compile_elements(const fluent::Pattern& pattern, const PatternContext& context,
                                              std::string_view indent);

// Select expressions go to compile_select. Everything else goes through compile_pattern's switch.
I18nResult<CompiledFragment> compile_placeable_content(const Expression& e, const PatternContext& context) {
  if (e.kind == ExpressionKind::Select) return compile_select(e, context);
  return compile_pattern(e, context);
}

// The checks run in a fixed order: function name, single variable operand, operand type, then
// exactly one profile option. The first check that fails decides the error.
I18nResult<CompiledFragment> compile_function(const Expression& e, ByteRange range, const PatternContext& context) {
  const std::string name(e.id.name.text);
  auto fail = [&](std::string code, std::string message) { return positioned(context, std::move(code), std::move(message), range); };
  if (name != "NUMBER" && name != "DATETIME")
    return fail("I18N_FUNCTION_UNSUPPORTED", "authored function " + name + " is not supported");
  if (e.arguments.positional.size() != 1 || e.arguments.positional[0].kind != ExpressionKind::VariableReference)
    return fail("I18N_FORMAT_OPERAND", name + " requires exactly one variable operand");
  const std::string variable(e.arguments.positional[0].id.name.text);
  const std::string* type = contract_type(context, variable);
  // NUMBER accepts int or Decimal and DATETIME accepts only datetime. A variable missing from the
  // contract also fails and is reported as None.
  const bool accepted = type && (name == "NUMBER" ? (*type == "int" || *type == "Decimal") : *type == "datetime");
  if (!accepted) {
    return fail("I18N_FORMAT_TYPE", name + " cannot format $" + variable + " with type " +
                                        (type ? "Some(\"" + *type + "\")" : std::string("None")));
  }
  if (e.arguments.named.size() != 1)
    return fail("I18N_FORMAT_PROFILE", name + " requires one literal profile and no other options");
  const fluent::NamedArgument& option = e.arguments.named[0];
  if (option.name.name.text != "profile") return fail("I18N_FORMAT_PROFILE", name + " requires a literal profile");
  if (option.value_kind != fluent::LiteralKind::String)
    return fail("I18N_FORMAT_PROFILE", name + " profile must be a string literal");
  const std::string profile(option.value.text);
  if (!is_profile_name(profile)) return fail("I18N_FORMAT_PROFILE", "invalid formatter profile " + profile);
  CompiledFragment fragment;
  // Emits, for example, NUMBER($count, profile: "short") as one mapped span of kind "number" whose
  // detail is the profile.
  push_mapped(fragment, name + "($" + variable + ", profile: \"" + profile + "\")",
              name == "NUMBER" ? "number" : "datetime", profile, range);
  return fragment;
}

// The variable of a selector and whether it asks for ordinal categories.
struct SelectorVariable {
  std::string_view name;
  bool ordinal = false;
};

I18nResult<SelectorVariable> classify_selector(const Expression& selector, ByteRange range,
                                               const PatternContext& context) {
  // A bare variable selects cardinal categories. Only NUMBER with one variable and exactly the
  // option type: "ordinal" selects ordinal ones, and every other selector form is rejected.
  if (selector.kind == ExpressionKind::VariableReference) return SelectorVariable{selector.id.name.text, false};
  if (selector.kind == ExpressionKind::FunctionReference && selector.id.name.text == "NUMBER") {
    const fluent::CallArguments& arguments = selector.arguments;
    if (arguments.positional.size() != 1 || arguments.positional[0].kind != ExpressionKind::VariableReference)
      return positioned(context, "I18N_ORDINAL_SELECTOR", "ordinal selector requires exactly one variable", range);
    if (arguments.named.size() != 1 || arguments.named[0].name.name.text != "type" ||
        arguments.named[0].value_kind != fluent::LiteralKind::String || arguments.named[0].value.text != "ordinal") {
      return positioned(context, "I18N_SELECTOR_UNSUPPORTED",
                        "NUMBER selector must use the literal option type: \"ordinal\"", range);
    }
    return SelectorVariable{arguments.positional[0].id.name.text, true};
  }
  return positioned(context, "I18N_SELECTOR_UNSUPPORTED",
                    "selector must be a numeric variable or NUMBER($value, type: \"ordinal\")", range);
}

bool is_plural_category(std::string_view key) {
  // The six plural category keywords. Any other identifier key on a numeric selector is rejected.
  return key == "zero" || key == "one" || key == "two" || key == "few" || key == "many" || key == "other";
}

// Appends "\n    [key] " (with "*" before the default) and the compiled variant pattern.
I18nResult<void> append_variant(CompiledFragment& fragment, const fluent::Variant& variant, std::string_view key,
                                 const PatternContext& context) {
  // Each variant starts on its own line, indented four spaces, with the default marker before the
  // bracket, for example "\n    *[other] ".
  fragment.text += "\n    ";
  if (variant.is_default) fragment.text += '*';
  fragment.text += '[';
  fragment.text += key;
  fragment.text += "] ";
  NUVRA_TRY(CompiledFragment value, compile_elements(variant.value, context, VARIANT_INDENT));
  append_fragment(fragment, std::move(value));
  return {};
}

I18nResult<CompiledFragment> compile_elements(const fluent::Pattern& pattern, const PatternContext& context,
                                              std::string_view indent) {
  CompiledFragment fragment;
  const bool block = has_line_break(pattern);
  // A block pattern starts on a fresh indented line unless its first character would read as block
  // syntax. In that case its text stays on the opening line.
  if (block && !starts_with_block_sigil(pattern)) {
    fragment.text += '\n';
    fragment.text += indent;
  }
  for (const fluent::PatternElement& element : pattern.elements) {
    if (element.kind == fluent::PatternElementKind::TextElement) {
      // Each text element is checked for bidi controls before anything from it is emitted.
      if (contains_bidi_control(element.text.text)) {
        return positioned(context, "I18N_BIDI_CONTROL_CATALOG",
                          "decoded catalog text contains a prohibited bidi-control character", element.text.range());
      }
      // Block text is re-indented at each line break. Inline text is copied as it stands.
      if (block) append_indented(fragment.text, element.text.text, indent);
      else fragment.text += element.text.text;
      continue;
    }
    // Each placeable is wrapped in "{ " and " }". append_fragment shifts the inner fragment's
    // operations past the opening brace.
    fragment.text += "{ ";
    NUVRA_TRY(CompiledFragment inner, compile_placeable_content(*element.expression, context));
    append_fragment(fragment, std::move(inner));
    fragment.text += " }";
  }
  return fragment;
}

}  // namespace

void append_fragment(CompiledFragment& head, CompiledFragment tail) {
  // Tail offsets are moved by the head's length so they index the joined text. With a 10-byte
  // head, a tail operation at [2,5) becomes [12,15).
  const auto shift = static_cast<uint32_t>(head.text.size());
  head.text += tail.text;
  for (SourceMapOperation& operation : tail.operations) {
    operation.generated_start += shift;
    operation.generated_end += shift;
    head.operations.push_back(std::move(operation));
  }
}

void push_mapped(CompiledFragment& fragment, std::string_view text, std::string_view kind,
                 std::optional<std::string> detail, ByteRange authored) {
  // The operation records the generated range [start, end) of the appended text next to the
  // authored range it came from.
  const auto start = static_cast<uint32_t>(fragment.text.size());
  fragment.text += text;
  fragment.operations.push_back(
      {std::move(detail), kind, authored.start, authored.end, start, static_cast<uint32_t>(fragment.text.size())});
}

// Equal canonical values always give the same key, so a key depends only on the canonical text.
std::string exact_key(std::string_view canonical) { return "exact-" + sha256_hex(canonical); }

namespace {

// Parts are joined with NUL separators, so ("ab","c") and ("a","bc") hash differently. Only the
// first 20 hex characters are kept.
std::string id_digest(std::initializer_list<std::string_view> parts) {
  std::string bytes;
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) bytes += '\0';
    bytes += part;
    first = false;
  }
  return sha256_hex(bytes).substr(0, 20);
}

}  // namespace

std::string internal_message_id(std::string_view bundle_locale, const PublicOutput& output,
                                const CheckedCatalog& catalog) {
  const std::string name = output_name(output);
  // The id depends on the bundle locale, the output name and the defining catalog's package, layer
  // and path. The "v1" part keeps it apart from term ids, which hash "v1-term".
  return "nuvra-" + id_digest({"v1", bundle_locale, name, catalog.package, catalog.layer, catalog.path});
}

std::string internal_term_id(std::string_view bundle_locale, std::string_view term, const CheckedCatalog& catalog) {
  // The term id uses whichever catalog is passed in. compile_pattern passes the referencing
  // catalog.
  return "nuvra-term-" + id_digest({"v1-term", bundle_locale, term, catalog.package, catalog.layer, catalog.path});
}

I18nResult<CompiledFragment> compile_message_outputs(const fluent::Pattern& pattern, const PatternContext& context) {
  return compile_elements(pattern, context, TOP_INDENT);
}

I18nResult<CompiledFragment> compile_pattern(const Expression& e, const PatternContext& context) {
  // The inline range is resolved first, so a failure there returns before any text is produced.
  NUVRA_TRY(ByteRange range, catalog_inline_range(e, current_catalog(context)));
  CompiledFragment fragment;
  switch (e.kind) {
    case ExpressionKind::StringLiteral:
      if (literal_has_bidi_control(e.value.text)) {
        return positioned(context, "I18N_BIDI_CONTROL_CATALOG",
                          "decoded Fluent string contains a prohibited bidi-control character", range);
      }
      // A string literal is re-emitted with its raw text between double quotes.
      fragment.text += '"';
      fragment.text += e.value.text;
      fragment.text += '"';
      return fragment;
    case ExpressionKind::NumberLiteral: fragment.text += e.value.text; return fragment;
    case ExpressionKind::VariableReference: {
      const std::string name(e.id.name.text);
      const std::string* type = contract_type(context, name);
      // A variable with no contract type is an internal inconsistency, reported without a
      // position.
      if (!type) return plain_error("I18N_INTERNAL_CONTRACT", "no source type for $" + name);
      // str and scalar become NUVRA_TEXT and Slot becomes SLOT. int, Decimal and datetime must be
      // wrapped in NUMBER or DATETIME.
      if (*type == "str" || *type == "scalar") push_mapped(fragment, "NUVRA_TEXT($" + name + ")", "scalar", name, range);
      else if (*type == "Slot") push_mapped(fragment, "SLOT($" + name + ")", "slot", name, range);
      else
        return positioned(context, "I18N_FORMAT_REQUIRED",
                          "$" + name + " has type " + *type + " and must use NUMBER or DATETIME", range);
      return fragment;
    }
    case ExpressionKind::FunctionReference: return compile_function(e, range, context);
    case ExpressionKind::MessageReference: {
      PublicOutput reference{std::string(e.id.name.text),
                             e.has_attribute ? std::optional<std::string>(e.attribute.name.text) : std::nullopt};
      // The referenced output must be in the locale graph. Its mapped catalog index picks the
      // defining catalog that the internal id hashes.
      auto found = context.locale_graph.outputs.find(reference);
      if (found == context.locale_graph.outputs.end())
        return plain_error("I18N_INTERNAL_GRAPH", "linked graph omitted public reference " + output_name(reference));
      push_mapped(fragment,
                  internal_message_id(context.locale_graph.locale, reference, context.catalogs[found->second]),
                  "public-reference", output_name(reference), range);
      return fragment;
    }
    case ExpressionKind::TermReference:
      // Only bare term references compile. Attributes or arguments are refused here.
      if (e.has_attribute || e.has_arguments) {
        return positioned(context, "I18N_PHASE0_SUBSET_EXPRESSION",
                          "term attributes and term arguments are outside this compiler slice", range);
      }
      push_mapped(fragment,
                  internal_term_id(context.locale_graph.locale, e.id.name.text, context.catalogs[context.catalog]),
                  "private-term", "-" + std::string(e.id.name.text), range);
      return fragment;
    case ExpressionKind::Placeable: {
      fragment.text += "{ ";
      NUVRA_TRY(CompiledFragment inner, compile_placeable_content(*e.inner, context));
      append_fragment(fragment, std::move(inner));
      fragment.text += " }";
      return fragment;
    }
    case ExpressionKind::Select: return compile_select(e, context);
  }
  // Expression kinds not handled by the switch yield an empty fragment.
  return fragment;
}

I18nResult<CompiledFragment> compile_select(const Expression& select, const PatternContext& context) {
  // The selector's range is used for every selector-level error below.
  NUVRA_TRY(ByteRange range, catalog_inline_range(*select.inner, current_catalog(context)));
  std::set<std::string_view, std::less<>> identifiers;
  // Duplicate identifier keys are checked before the selector is classified, so a duplicate is
  // reported even when the selector is also invalid.
  for (const fluent::Variant& variant : select.variants) {
    if (variant.key_kind != fluent::VariantKeyKind::Identifier) continue;
    if (!identifiers.insert(variant.key.text).second) {
      return positioned(context, "I18N_SELECTOR_VARIANT_DUPLICATE",
                        "selector variant " + std::string(variant.key.text) + " is declared more than once",
                        variant.key.range());
    }
  }
  NUVRA_TRY(SelectorVariable selector, classify_selector(*select.inner, range, context));
  const std::string name(selector.name);
  const std::string* type = contract_type(context, name);
  CompiledFragment fragment;

  // A non-ordinal str selector keeps identifier keys verbatim without the plural-category check,
  // so [male] and [female] are allowed, but any numeric key fails.
  if (type && *type == "str" && !selector.ordinal) {
    for (const fluent::Variant& variant : select.variants) {
      if (variant.key_kind != fluent::VariantKeyKind::Identifier) {
        return positioned(context, "I18N_STRING_SELECTOR_NUMBER_VARIANT",
                          "string selector $" + name + " cannot use numeric variants", range);
      }
    }
    fragment.text += "$" + name + " ->";
    for (const fluent::Variant& variant : select.variants)
      NUVRA_TRY_VOID(append_variant(fragment, variant, variant.key.text, context));
    fragment.text += '\n';
    return fragment;
  }
  // Every remaining case needs int or Decimal, including an ordinal selector over a str variable.
  if (!type || (*type != "int" && *type != "Decimal"))
    return positioned(context, "I18N_SELECTOR_TYPE", "selector $" + name + " must have type int or Decimal", range);

  // Exact values in variant order; each number key's compiled key.
  std::vector<std::pair<std::string, std::string>> exact;
  std::set<std::string, std::less<>> exact_seen;
  std::vector<std::string> keys;
  keys.reserve(select.variants.size());
  // keys runs parallel to the variants. Identifier keys are kept as written, and each number key
  // becomes its exact key.
  for (const fluent::Variant& variant : select.variants) {
    if (variant.key_kind != fluent::VariantKeyKind::NumberLiteral) {
      keys.emplace_back(variant.key.text);
      continue;
    }
    std::optional<std::string> canonical = canonical_decimal_text(variant.key.text);
    if (!canonical) {
      return positioned(context, "I18N_EXACT_SELECTOR_VALUE",
                        "exact selector value " + std::string(variant.key.text) + " is not canonical numeric input",
                        variant.key.range());
    }
    // Duplicates are compared after canonicalization, so two spellings with the same canonical
    // text collide here.
    if (!exact_seen.insert(*canonical).second) {
      return positioned(context, "I18N_EXACT_SELECTOR_DUPLICATE",
                        "exact selector value " + *canonical + " is declared more than once", variant.key.range());
    }
    std::string key = exact_key(*canonical);
    keys.push_back(key);
    exact.emplace_back(std::move(*canonical), std::move(key));
  }
  // The plural category check comes after every number key has been processed, so number-key
  // errors are reported first.
  for (const fluent::Variant& variant : select.variants) {
    if (variant.key_kind == fluent::VariantKeyKind::Identifier && !is_plural_category(variant.key.text)) {
      return positioned(context, "I18N_SELECTOR_VARIANT",
                        "unsupported plural category " + std::string(variant.key.text), variant.key.range());
    }
  }

  // Builds a call such as NUVRA_PLURAL($n, exact: "0:exact-…,1:exact-…", mode: "ordinal"). Its
  // mapped detail lists only the canonical values, for example "0,1".
  std::string call = "NUVRA_PLURAL($" + name;
  std::optional<std::string> detail;
  if (!exact.empty()) {
    call += ", exact: \"";
    detail.emplace();
    for (size_t i = 0; i < exact.size(); ++i) {
      if (i > 0) {
        call += ',';
        *detail += ',';
      }
      call += exact[i].first + ":" + exact[i].second;
      *detail += exact[i].first;
    }
    call += '"';
  }
  if (selector.ordinal) call += ", mode: \"ordinal\"";
  call += ')';
  push_mapped(fragment, call, selector.ordinal ? "ordinal-selector" : "plural-selector", std::move(detail), range);
  // The variants follow in authored order, each with its compiled key, and a final newline closes
  // the select.
  fragment.text += " ->";
  for (size_t i = 0; i < select.variants.size(); ++i)
    NUVRA_TRY_VOID(append_variant(fragment, select.variants[i], keys[i], context));
  fragment.text += '\n';
  return fragment;
}

}  // namespace nuvra::i18n
