// TextCatalog construction and formatting.
#include "i18n/runtime/text_catalog.h"

#include <algorithm>
#include <set>

#include "i18n/formats/attribute_suffix.h"
#include "i18n/locale.h"
#include "i18n/locale_internal.h"
#include "i18n/runtime/text_shapes.h"

namespace nuvra::i18n {

namespace {

using Kind = TextCatalogErrorKind;

// The deduced unexpected wrapper converts into any Result whose error type is TextCatalogError, so
// every check below can return it directly.
auto fail(TextCatalogError error) { return nuvra::unexpected(std::move(error)); }

// Joins the descriptions with ", " inside brackets: two errors give "[a, b]". It is only called
// with a non-empty list.
std::string render_parse_errors(const std::vector<fluent::ParseError>& errors) {
  std::string out = "[";
  for (size_t i = 0; i < errors.size(); ++i) {
    if (i) out += ", ";
    out += fluent::describe(errors[i]);
  }
  return out + "]";
}

// The bundle's language identifier takes language, script, region and variants only: the
// first extension or private-use singleton of a canonical locale is a subtag it refuses.
Result<std::string, std::string> bundle_language_id(const Locale& locale) {
  // Any Unicode or transform extension, other extension or private-use part rejects the locale
  // with a fixed reason. Only the language id is appended on success.
  if (locale.has_unicode || locale.has_transform || !locale.other_extensions.empty() || !locale.private_use.empty())
    return nuvra::unexpected(std::string("Parser error: Invalid subtag"));
  std::string out;
  append_language_id(out, locale.id);
  return out;
}

// The first placeable, or the first text holding a bidi control, ends the check.
Result<void, TextCatalogError> check_plain_pattern(const fluent::Pattern& pattern, std::string_view origin,
                                                   std::string_view message_id,
                                                   std::optional<std::string_view> attribute) {
  // Elements are examined in source order and the first offending one decides the kind. Any
  // non-text element is an Expression fault, and text is checked for bidi controls. So "Hi { $name
  // }" fails as Expression at its placeable.
  for (const fluent::PatternElement& element : pattern.elements) {
    std::optional<Kind> kind;
    if (element.kind != fluent::PatternElementKind::TextElement) kind = Kind::Expression;
    else if (contains_bidi_control(element.text.text)) kind = Kind::Bidi;
    if (!kind) continue;
    TextCatalogError error{*kind, std::string(origin), {}, std::string(message_id), {}, {}};
    // The attribute is recorded only when the fault lies in an attribute, so the error text can
    // name it.
    if (attribute) error.attribute = std::string(*attribute);
    return fail(std::move(error));
  }
  return {};
}

Result<TextCatalogEntry, TextCatalogError> check_message(const fluent::Entry& entry, std::string_view origin) {
  std::string_view id = entry.id.name.text;
  TextCatalogEntry checked{std::string(id), entry.has_value, {}};
  if (entry.has_value) NUVRA_TRY_VOID(check_plain_pattern(entry.value, origin, id, std::nullopt));
  std::set<std::string_view> seen;
  for (const fluent::Attribute& attribute : entry.attributes) {
    std::string_view name = attribute.id.name.text;
    // Duplicate names are caught before the repeated attribute's pattern is checked. A repeated
    // name therefore fails as DuplicateAttribute even if its pattern would also fail.
    if (!seen.insert(name).second)
      return fail({Kind::DuplicateAttribute, std::string(origin), {}, std::string(id), std::string(name), {}});
    NUVRA_TRY_VOID(check_plain_pattern(attribute.value, origin, id, name));
  }
  // Filled from the std::set, the names come out distinct and in ascending byte order.
  // format_text_catalog's binary_search needs that order.
  checked.attributes.assign(seen.begin(), seen.end());
  return checked;
}

const TextCatalogEntry* find_entry(const std::vector<TextCatalogEntry>& entries, std::string_view id) {
  // Needs entries sorted by id, which build_text_catalog does. Returns null when the id is absent.
  auto it = std::lower_bound(entries.begin(), entries.end(), id,
                             [](const TextCatalogEntry& e, std::string_view key) { return e.id < key; });
  return it != entries.end() && it->id == id ? &*it : nullptr;
}

}  // namespace

std::string text_catalog_error_text(const TextCatalogError& e) {
  std::string out;
  // Every case returns. The trailing return is reached only for a kind value outside the
  // enumerators, and then yields an empty string.
  switch (e.kind) {
    case Kind::Locale:
      return "invalid Fluent locale " + quote_text(e.subject) + ": " + e.reason;
    case Kind::Source:
      return "invalid Fluent source in " + e.origin + ": " + e.reason;
    case Kind::Expression:
      out = "unsupported Fluent expression in " + e.origin + ", message " + quote_text(e.message_id);
      format_text_catalog_error(out, e.attribute);
      return out + "; TextCatalog accepts only text values and attributes";
    case Kind::Term:
      return "unsupported Fluent term " + quote_text(e.subject) + " in " + e.origin +
             "; use CatalogCompiler for linked terms";
    case Kind::DuplicateMessage:
      return "duplicate Fluent message ID " + quote_text(e.message_id) + " in " + e.origin;
    case Kind::DuplicateAttribute:
      // The attribute is optional in the struct, so an absent one is shown as an empty quoted
      // name.
      return "duplicate Fluent attribute " + quote_text(e.attribute.value_or("")) + " on message " +
             quote_text(e.message_id) + " in " + e.origin;
    case Kind::Bidi:
      out = "authored bidi-control character in " + e.origin + ", message " + quote_text(e.message_id);
      format_text_catalog_error(out, e.attribute);
      return out;
    case Kind::Install:
      return "could not install Fluent source " + e.origin + ": " + e.reason;
    case Kind::UnknownMessage:
      return "unknown Fluent message ID " + quote_text(e.message_id);
    case Kind::MissingPart:
      // With an attribute asked for, the text names that attribute; without one, it says the
      // message has no main value.
      return "message " + quote_text(e.message_id) + " has no " +
             (e.attribute ? "attribute " + quote_text(*e.attribute) : std::string("main value"));
    case Kind::Format:
      return "could not format Fluent message " + quote_text(e.message_id) + ": " + e.reason;
  }
  return out;
}

Result<TextCatalog, TextCatalogError> build_text_catalog(std::string_view locale_text, std::string_view source,
                                                         std::string_view origin) {
  auto locale_error = [&](std::string reason) {
    return fail({Kind::Locale, {}, std::string(locale_text), {}, {}, std::move(reason)});
  };
  // Locale problems fail before the source is parsed. The raw locale text becomes the error
  // subject.
  Result<Locale, LocaleParseError> parsed_locale = parse_locale(locale_text);
  if (!parsed_locale) return locale_error(std::string(locale_parse_error_text(parsed_locale.error())));
  // The locale is canonicalised before the extension test, so that test judges the canonical form.
  Result<std::string, std::string> language_id = bundle_language_id(canonicalize_locale(std::move(parsed_locale).value()));
  if (!language_id) return locale_error(std::move(language_id).error());

  auto source_error = [&](Kind kind, std::string reason) {
    return fail({kind, std::string(origin), {}, {}, {}, std::move(reason)});
  };
  fluent::OwnedResource owned = fluent::parse_owned(std::string(source));
  const fluent::Resource& resource = owned.resource;
  // Any syntax error rejects the whole source before entries are walked.
  if (!resource.errors.empty()) return source_error(Kind::Source, render_parse_errors(resource.errors));

  std::vector<TextCatalogEntry> entries;
  std::set<std::string_view> ids;
  for (const fluent::Entry& entry : resource.entries) {
    switch (entry.kind) {
      case fluent::EntryKind::Comment:
      case fluent::EntryKind::GroupComment:
      case fluent::EntryKind::ResourceComment:
        break;
      // Junk fails the build even when the parse error list is empty.
      case fluent::EntryKind::Junk:
        return source_error(Kind::Source, "source contains a Junk entry");
      case fluent::EntryKind::Term:
        // Any term fails the build. The subject is the term name, without "-" in the message text.
        return fail({Kind::Term, std::string(origin), std::string(entry.id.name.text), {}, {}, {}});
      case fluent::EntryKind::Message: {
        std::string_view id = entry.id.name.text;
        // The repeat is caught before check_message runs, so a second message with the same id is
        // reported as DuplicateMessage.
        if (!ids.insert(id).second)
          return fail({Kind::DuplicateMessage, std::string(origin), {}, std::string(id), {}, {}});
        NUVRA_TRY(TextCatalogEntry checked, check_message(entry, origin));
        entries.push_back(std::move(checked));
        break;
      }
    }
  }
  // find_entry's lower_bound needs this order. Ids are distinct because of the ids set.
  std::sort(entries.begin(), entries.end(),
            [](const TextCatalogEntry& a, const TextCatalogEntry& b) { return a.id < b.id; });

  // Entries hold their own string copies, so moving the owned resource into the bundle leaves them
  // intact.
  auto bundle = std::make_unique<fluent::Bundle>(std::move(language_id).value());
  std::vector<fluent::FormatError> installed = bundle->add_resource(std::move(owned));
  // Any bundle error on installation fails the whole build, with all errors described in the
  // reason.
  if (!installed.empty()) return source_error(Kind::Install, fluent::describe_all(installed));
  return TextCatalog{std::string(origin), std::move(entries), std::move(bundle)};
}

Result<std::string, TextCatalogError> format_text_catalog(const TextCatalog& catalog, std::string_view message_id,
                                                          std::optional<std::string_view> attribute) {
  auto error = [&](Kind kind, std::string reason = {}) {
    TextCatalogError e{kind, {}, {}, std::string(message_id), {}, std::move(reason)};
    // Per the error table, the attribute is kept only for MissingPart. UnknownMessage and Format
    // carry just the message id.
    if (kind == Kind::MissingPart && attribute) e.attribute = std::string(*attribute);
    return fail(std::move(e));
  };
  const TextCatalogEntry* entry = find_entry(catalog.entries, message_id);
  const fluent::Entry* message = catalog.bundle->find_message(message_id);
  // The id must be known both to the checked entry list and to the bundle.
  if (!entry || !message) return error(Kind::UnknownMessage);
  const fluent::Pattern* pattern = nullptr;
  if (attribute) {
    // An attribute counts only if the checked list has it; otherwise pattern stays null and the
    // call ends in MissingPart.
    if (std::binary_search(entry->attributes.begin(), entry->attributes.end(), *attribute))
      pattern = fluent::find_attribute(*message, *attribute);
  } else if (entry->has_value && message->has_value) {
    pattern = &message->value;
  }
  if (!pattern) return error(Kind::MissingPart);
  std::vector<fluent::FormatError> errors;
  // No arguments are passed. Any collected error fails the call instead of returning the partial
  // text.
  std::string text = fluent::format_pattern(*catalog.bundle, *pattern, {}, errors);
  if (!errors.empty()) return error(Kind::Format, fluent::describe_all(errors));
  return text;
}

}  // namespace nuvra::i18n
