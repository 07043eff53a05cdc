// The graph checks, each a function run in order by check_catalog_graph.
#include "i18n/compiler/catalog_graph.h"

#include <set>
#include <tuple>

#include "i18n/compiler/param_declarations.h"

namespace nuvra::i18n {

namespace {

auto plain_error(std::string code, std::string message) {
  return nuvra::unexpected(make_i18n_error(std::move(code), std::move(message)));
}

using PackageMap = std::map<std::string, PackageSpec, std::less<>>;
using OwnerMap = std::map<std::string, std::string, std::less<>>;

I18nResult<void> collect_packages_and_owners(const CompileRequest& request, const std::vector<CheckedCatalog>& catalogs,
                                             PackageMap& packages, OwnerMap& owners) {
  for (const PackageSpec& package : request.packages) {
    if (!packages.emplace(package.name, package).second)
      return plain_error("I18N_DUPLICATE_PACKAGE", "package " + package.name + " is declared more than once");
    std::set<std::string_view> source_ids;
    for (const CheckedCatalog& c : catalogs) {
      if (c.package != package.name || c.locale != package.source_locale) continue;
      for (const auto& [id, entry] : c.parsed->messages) source_ids.insert(id);
    }
    for (const std::string& id : package.exports) {
      auto [it, inserted] = owners.emplace(id, package.name);
      if (!inserted) {
        return plain_error("I18N_DUPLICATE_OWNER",
                           "message " + id + " is exported by both " + it->second + " and " + package.name);
      }
    }
    for (std::string_view id : source_ids) owners.try_emplace(std::string(id), package.name);
  }
  return {};
}

I18nResult<void> check_catalog_packages(const std::vector<CheckedCatalog>& catalogs, const PackageMap& packages) {
  for (const CheckedCatalog& c : catalogs) {
    if (!packages.contains(c.package))
      return plain_error("I18N_UNKNOWN_PACKAGE", "catalog " + c.path + " names unknown package " + c.package);
  }
  return {};
}

I18nError at_identifier(std::string code, std::string message, const CheckedCatalog& c, const fluent::Entry& entry) {
  I18nError error = source_error_at(make_i18n_error(std::move(code), std::move(message)), c.path, c.text,
                                    entry.id.name.start, entry.id.name.end);
  return with_message_id(std::move(error), entry.id.name.text);
}

I18nResult<void> check_duplicate_layer_outputs(const std::vector<CheckedCatalog>& catalogs) {
  std::map<std::tuple<std::string_view, int32_t, std::string_view, std::string_view>, size_t> first_definition;
  for (size_t i = 0; i < catalogs.size(); ++i) {
    const CheckedCatalog& c = catalogs[i];
    for (const auto& [id, entry] : c.parsed->messages) {
      auto [it, inserted] = first_definition.emplace(std::tuple(std::string_view(c.locale), c.precedence,
                                                                std::string_view(c.layer), id),
                                                     i);
      if (inserted) continue;
      const CheckedCatalog& earlier = catalogs[it->second];
      const fluent::Entry& earlier_entry = *earlier.parsed->messages.at(id);
      I18nError error = at_identifier("I18N_DUPLICATE_LAYER_OUTPUT",
                                      "message " + std::string(id) + " is defined more than once in locale " +
                                          c.locale + ", layer " + c.layer + ", precedence " +
                                          std::to_string(c.precedence),
                                      c, *entry);
      return nuvra::unexpected(
          with_related(std::move(error), related_at("previous definition is here", earlier.path, earlier.text,
                                                    earlier_entry.id.name.start, earlier_entry.id.name.end)));
    }
  }
  return {};
}

I18nResult<void> check_owner_sources(const CatalogGraph& graph) {
  for (const auto& [id, owner] : graph.owners) {
    const PackageSpec& package = graph.packages.at(owner);
    if (!find_owner_source_catalog(graph.catalogs, id, owner, package.source_locale)) {
      return plain_error("I18N_OWNER_SOURCE_MISSING", "owner " + owner + " does not define exported message " + id +
                                                          " in source locale " + package.source_locale);
    }
  }
  return {};
}

I18nResult<void> check_param_declaration_placement(const CatalogGraph& graph) {
  for (size_t i = 0; i < graph.catalogs.size(); ++i) {
    const CheckedCatalog& c = graph.catalogs[i];
    for (const auto& [id, entry] : c.parsed->messages) {
      NUVRA_TRY(DeclaredTypes declared, collect_param_declarations(*entry, c));
      if (declared.empty()) continue;
      NUVRA_TRY(size_t k, owner_source_catalog(graph, id));
      if (k == i) continue;
      const PackageSpec& owner = graph.packages.at(graph.owners.find(id)->second);
      bool allowed = false;
      if (c.locale == owner.source_locale) {
        const CheckedCatalog& source = graph.catalogs[k];
        NUVRA_TRY(DeclaredTypes source_types, collect_param_declarations(*catalog_message(source, id), source));
        allowed = declared == source_types;
      }
      if (!allowed) {
        return nuvra::unexpected(at_identifier(
            "I18N_TRANSLATION_PARAM_DECLARATION",
            "only the defining owner's source message or an exact source-locale override may declare @param values "
            "for " +
                std::string(id),
            c, *entry));
      }
    }
  }
  return {};
}

}  // namespace

const fluent::Entry* catalog_message(const CheckedCatalog& catalog, std::string_view message_id) {
  auto found = catalog.parsed->messages.find(message_id);
  return found == catalog.parsed->messages.end() ? nullptr : found->second;
}

std::optional<size_t> find_owner_source_catalog(const std::vector<CheckedCatalog>& catalogs,
                                                std::string_view message_id, std::string_view package,
                                                std::string_view locale) {
  std::optional<size_t> best;
  for (size_t i = 0; i < catalogs.size(); ++i) {
    const CheckedCatalog& c = catalogs[i];
    if (c.package != package || c.locale != locale || catalog_message(c, message_id) == nullptr) continue;
    if (best) {
      const CheckedCatalog& b = catalogs[*best];
      if (std::tie(c.precedence, c.layer, c.path) < std::tie(b.precedence, b.layer, b.path)) continue;
    }
    best = i;  // greater or equal: on a full tie the later catalog wins
  }
  return best;
}

I18nResult<size_t> owner_source_catalog(const CatalogGraph& graph, std::string_view message_id) {
  auto owner = graph.owners.find(message_id);
  if (owner == graph.owners.end())
    return plain_error("I18N_UNKNOWN_PUBLIC_MESSAGE", "message " + std::string(message_id) + " has no defining package");
  const PackageSpec& package = graph.packages.at(owner->second);
  auto found = find_owner_source_catalog(graph.catalogs, message_id, owner->second, package.source_locale);
  if (!found)
    return plain_error("I18N_OWNER_SOURCE_MISSING", "owner source is missing message " + std::string(message_id));
  return *found;
}

I18nResult<CatalogGraph> check_catalog_graph(const CompileRequest& request, std::vector<CheckedCatalog> catalogs) {
  CatalogGraph graph;
  NUVRA_TRY_VOID(collect_packages_and_owners(request, catalogs, graph.packages, graph.owners));
  NUVRA_TRY_VOID(check_catalog_packages(catalogs, graph.packages));
  NUVRA_TRY_VOID(check_fallback_cycles(request.fallbacks));
  graph.catalogs = std::move(catalogs);
  graph.fallbacks = request.fallbacks;
  NUVRA_TRY_VOID(check_duplicate_layer_outputs(graph.catalogs));
  NUVRA_TRY_VOID(check_owner_sources(graph));
  NUVRA_TRY_VOID(check_param_declaration_placement(graph));
  return graph;
}

std::vector<PublicOutput> collect_public_outputs(const CatalogGraph& graph) {
  std::set<PublicOutput> outputs;
  for (const auto& [id, owner] : graph.owners) {
    const std::string& locale = graph.packages.at(owner).source_locale;
    for (const CheckedCatalog& c : graph.catalogs) {
      if (c.package != owner || c.locale != locale) continue;
      const fluent::Entry* message = catalog_message(c, id);
      if (message == nullptr) continue;
      if (message->has_value) outputs.insert({id, std::nullopt});
      for (const fluent::Attribute& attribute : message->attributes)
        outputs.insert({id, std::string(attribute.id.name.text)});
    }
  }
  return {outputs.begin(), outputs.end()};
}

}  // namespace nuvra::i18n
