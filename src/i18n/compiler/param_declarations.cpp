// The @param line grammar, checked step by step so each malformed line gets the error of
// the first step it fails.
#include "i18n/compiler/param_declarations.h"

#include <algorithm>

#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::i18n {

namespace {

// The type between the braces must equal one of these five names byte for byte, so "Int" or
// "string" fails with I18N_PARAM_TYPE_UNSUPPORTED.
constexpr std::string_view PARAM_TYPES[] = {"str", "int", "Decimal", "datetime", "Slot"};

// Accepts one or more ASCII letters, digits or underscores. A leading digit is allowed, so "$2nd"
// passes, while "$a-b" or a bare "$" fails.
bool is_param_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The text up to the first White_Space character.
std::string_view first_word(std::string_view text) {
  // The text is walked by decoded code points, so a multi-byte White_Space character ends the word
  // at its first byte and i never lands inside a sequence.
  size_t i = 0;
  while (i < text.size()) {
    uint32_t length = 0;
    char32_t cp = utf8::decode(text, i, &length);
    if (unicode::is_white_space(cp)) break;
    i += length;
  }
  return text.substr(0, i);
}

}  // namespace

I18nError param_error_at(std::string code, std::string message, const CheckedCatalog& catalog,
                         const fluent::Entry& message_entry, uint32_t start, uint32_t end) {
  I18nError error = source_error_at(make_i18n_error(std::move(code), std::move(message)), catalog.path,
                                    catalog.text, start, end);
  return with_message_id(std::move(error), message_entry.id.name.text);
}

I18nResult<ParamDeclarations> parse_param_comment(const fluent::Entry& message, const CheckedCatalog& catalog) {
  ParamDeclarations declarations;
  // Lines are checked in order and the first failing line returns its error, so later lines are
  // never read. A line such as "@params" also starts with "@param" and then fails the brace check.
  for (const fluent::Slice& line : message.comment.lines) {
    auto fail = [&](std::string_view code, std::string text) {
      return nuvra::unexpected(
          param_error_at(std::string(code), std::move(text), catalog, message, line.start, line.end));
    };
    std::string_view l = unicode::trim_white_space(line.text);
    if (!l.starts_with("@param")) continue;
    const std::string invalid_declaration = "invalid @param declaration " + std::string(l);
    // Drops the six bytes of "@param", so "@param {int} $count - Items" leaves "{int} $count -
    // Items".
    std::string_view r = unicode::trim_white_space(l.substr(6));
    if (!r.starts_with('{')) return fail("I18N_PARAM_SYNTAX", invalid_declaration);
    // The search starts after the '{', so the type is everything up to the first '}'. "{int}"
    // gives "int", and "{}" gives an empty type that the next check rejects.
    size_t close = r.find('}', 1);
    if (close == std::string_view::npos) return fail("I18N_PARAM_SYNTAX", invalid_declaration);
    std::string_view type = r.substr(1, close - 1);
    if (std::find(std::begin(PARAM_TYPES), std::end(PARAM_TYPES), type) == std::end(PARAM_TYPES))
      return fail("I18N_PARAM_TYPE_UNSUPPORTED", "unsupported @param type " + std::string(type));
    std::string_view a = unicode::trim_white_space(r.substr(close + 1));
    std::string_view w = first_word(a);
    // The rest must be non-empty and its first word must start with "$", so "{int} count" fails as
    // a syntax error.
    if (a.empty() || !w.starts_with('$')) return fail("I18N_PARAM_SYNTAX", invalid_declaration);
    std::string_view name = w.substr(1);
    if (!is_param_name(name)) return fail("I18N_PARAM_SYNTAX", "invalid @param variable " + std::string(w));
    // Whatever follows the variable must start with '-'. "- " with nothing after it is accepted
    // but leaves the description empty.
    std::string_view t = unicode::trim_white_space(a.substr(w.size()));
    std::optional<std::string> description;
    if (!t.empty()) {
      if (!t.starts_with('-')) {
        return fail("I18N_PARAM_SYNTAX", "invalid @param description in " + std::string(l) +
                                             "; expected '-' before the description");
      }
      std::string_view d = unicode::trim_white_space(t.substr(1));
      if (!d.empty()) description = std::string(d);
    }
    // A second line for a name already seen fails at that later line, even when both lines give
    // the same type.
    if (declarations.contains(name))
      return fail("I18N_PARAM_DUPLICATE", "duplicate @param for $" + std::string(name));
    declarations.emplace(std::string(name),
                         ParamDeclaration{std::string(type), std::move(description), line.start, line.end});
  }
  return declarations;
}

I18nResult<DeclaredTypes> collect_param_declarations(const fluent::Entry& message, const CheckedCatalog& catalog) {
  NUVRA_TRY(ParamDeclarations declarations, parse_param_comment(message, catalog));
  DeclaredTypes types;
  // Both maps share the same ordering, so each insert with an end hint is an append.
  for (auto& [name, declaration] : declarations) types.emplace_hint(types.end(), name, std::move(declaration.type_name));
  return types;
}

I18nResult<void> check_unused_params(const fluent::Entry& message, const DeclaredTypes& declared,
                                     const CheckedCatalog& catalog) {
  std::vector<std::string_view> used;
  // A message with no value is checked against its attributes alone.
  if (message.has_value) used = pattern_variables(message.value);
  for (const fluent::Attribute& attribute : message.attributes) {
    std::vector<std::string_view> more = pattern_variables(attribute.value);
    used.insert(used.end(), more.begin(), more.end());
  }
  // Sorting lets each declared name be looked up by binary search. Repeated uses in the list do no
  // harm.
  std::sort(used.begin(), used.end());
  // The declared names are visited in byte order, so the error names the smallest unused one.
  for (const auto& [name, type] : declared) {
    if (!std::binary_search(used.begin(), used.end(), std::string_view(name)))
      return nuvra::unexpected(unused_param_error(message, name, catalog));
  }
  return {};
}

I18nError unused_param_error(const fluent::Entry& message, std::string_view name, const CheckedCatalog& catalog) {
  std::string_view id = message.id.name.text;
  // This error points at the message's identifier, not at the @param line.
  return catalog_error_at("I18N_PARAM_UNUSED",
                          "source message " + std::string(id) + " declares unused $" + std::string(name), catalog, id);
}

}  // namespace nuvra::i18n
