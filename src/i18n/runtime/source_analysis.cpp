// analyze_source_json: analysis, entry index, @param checks per message in id order, then
// definitions and references of messages and terms.
#include "i18n/runtime/source_analysis.h"

#include "i18n/compiler/catalog_analysis.h"
#include "i18n/compiler/param_declarations.h"

namespace nuvra::i18n {

// Steps run in a fixed order and stop at the first failure: analyze_catalog, then for each message
// the @param declarations are collected and checked for unused ones. Definitions and references
// are only gathered while those checks pass.
I18nResult<std::string> analyze_source_json(std::string_view path, std::string_view source) {
  NUVRA_TRY(std::shared_ptr<const ParsedCatalog> parsed, analyze_catalog(path, source));
  // The CheckedCatalog gives the parameter checks the context they take. Its package, layer and
  // locale are fixed values, not read from the source.
  CheckedCatalog catalog;
  catalog.path = std::string(path);
  catalog.package = "nuvra-editor";
  catalog.layer = "nuvra-editor";
  catalog.locale = "en-US";
  catalog.text = std::string(source);
  catalog.parsed = parsed;

  std::vector<SourceItem> definitions;
  std::vector<SourceItem> references;
  for (const auto& [id, message] : parsed->messages) {
    NUVRA_TRY(DeclaredTypes declared, collect_param_declarations(*message, catalog));
    NUVRA_TRY_VOID(check_unused_params(*message, declared, catalog));
    definitions.push_back({"message", std::string(id), message->id.name.start, message->id.name.end});
    if (message->has_value) collect_source_references(message->value, references);
    for (const fluent::Attribute& attribute : message->attributes) {
      // An attribute's token joins the message id and the attribute name with a dot, so attribute
      // title on message greeting becomes "greeting.title".
      definitions.push_back({"attribute", std::string(id) + "." + std::string(attribute.id.name.text),
                             attribute.id.name.start, attribute.id.name.end});
      collect_source_references(attribute.value, references);
    }
  }
  for (const auto& [name, term] : parsed->terms) {
    // A term's token carries the leading "-", so term brand becomes "-brand".
    definitions.push_back({"term", "-" + std::string(name), term->id.name.start, term->id.name.end});
    collect_source_references(term->value, references);
    // Term attributes are scanned for references but, unlike message attributes, are not listed as
    // definitions.
    for (const fluent::Attribute& attribute : term->attributes) collect_source_references(attribute.value, references);
  }
  // Messages and terms are gathered in separate passes, so their byte positions interleave until
  // both lists are sorted.
  sort_source_items(definitions);
  sort_source_items(references);

  json::Writer w;
  json::begin_object(w);
  bool first = true;
  json::write_key(w, first, "schema_version");
  json::write_u64(w, 1);
  write_source_items_json(w, first, "definitions", definitions);
  write_source_items_json(w, first, "references", references);
  json::end_object(w);
  json::Result<std::string> text = json::finish_writing(std::move(w));
  // A writer failure is reported as an internal JSON error, not as a fault in the source.
  if (!text) return unexpected(internal_json_error(text.error()));
  return std::move(text).value();
}

}  // namespace nuvra::i18n
