// The graph checks, each a function run in order by check_catalog_graph.
#include "i18n/compiler/catalog_graph.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <tuple>

#include "i18n/compiler/pattern_walk.h"

namespace nuvra::i18n {

namespace {

// The error has no path or position.
auto plain_error(std::string code, std::string message) {
  return nuvra::unexpected(make_i18n_error(std::move(code), std::move(message)));
}

using PackageMap = std::map<std::string, PackageSpec, std::less<>>;
using OwnerMap = std::map<std::string, std::string, std::less<>>;

I18nResult<void> collect_packages_and_owners(const CompileRequest& request, const std::vector<CheckedCatalog>& catalogs,
                                             PackageMap& packages, OwnerMap& owners) {
  // The catalogs of each package, in list order, so each package reads only its own.
  std::map<std::string_view, std::vector<size_t>, std::less<>> catalogs_of;
  // Catalog indexes grouped by package, each group in list order.
  for (size_t i = 0; i < catalogs.size(); ++i) catalogs_of[catalogs[i].package].push_back(i);
  // A package with no catalogs iterates this empty list.
  const std::vector<size_t> none;
  for (const PackageSpec& package : request.packages) {
    if (!packages.emplace(package.name, package).second)
      return plain_error("I18N_DUPLICATE_PACKAGE", "package " + package.name + " is declared more than once");
    std::set<std::string_view> source_ids;
    auto own = catalogs_of.find(package.name);
    for (size_t i : own == catalogs_of.end() ? none : own->second) {
      const CheckedCatalog& c = catalogs[i];
      // Only the package's source-locale catalogs add implicit ownership.
      if (c.locale != package.source_locale) continue;
      for (const auto& [id, entry] : c.parsed->messages) source_ids.insert(id);
    }
    // Explicit exports claim first, and an id exported by two packages fails here.
    for (const std::string& id : package.exports) {
      auto [it, inserted] = owners.emplace(id, package.name);
      if (!inserted) {
        return plain_error("I18N_DUPLICATE_OWNER",
                           "message " + id + " is exported by both " + it->second + " and " + package.name);
      }
    }
    // try_emplace never overrides an owner, so request order decides. If package A defines "hello"
    // in its source locale and a later package B exports "hello", B's export fails as
    // I18N_DUPLICATE_OWNER. If B comes first, A's definition is ignored.
    for (std::string_view id : source_ids) owners.try_emplace(std::string(id), package.name);
  }
  return {};
}

I18nResult<void> check_catalog_packages(const std::vector<CheckedCatalog>& catalogs, const PackageMap& packages) {
  for (const CheckedCatalog& c : catalogs) {
    // Each catalog must name a declared package; the first that doesn't ends the check.
    if (!packages.contains(c.package))
      return plain_error("I18N_UNKNOWN_PACKAGE", "catalog " + c.path + " names unknown package " + c.package);
  }
  return {};
}

I18nError at_identifier(std::string code, std::string message, const CheckedCatalog& c, const fluent::Entry& entry) {
  I18nError error = source_error_at(make_i18n_error(std::move(code), std::move(message)), c.path, c.text,
                                    entry.id.name.start, entry.id.name.end);
  // The error sits on the entry's identifier and carries its name as the message id.
  return with_message_id(std::move(error), entry.id.name.text);
}

I18nResult<void> check_duplicate_layer_outputs(const std::vector<CheckedCatalog>& catalogs) {
  // The key is locale, precedence, layer and id, with no package, so two packages clash here too.
  // The value is the index of the first catalog with that key.
  std::map<std::tuple<std::string_view, int32_t, std::string_view, std::string_view>, size_t> first_definition;
  for (size_t i = 0; i < catalogs.size(); ++i) {
    const CheckedCatalog& c = catalogs[i];
    for (const auto& [id, entry] : c.parsed->messages) {
      auto [it, inserted] = first_definition.emplace(std::tuple(std::string_view(c.locale), c.precedence,
                                                                std::string_view(c.layer), id),
                                                     i);
      if (inserted) continue;
      const CheckedCatalog& earlier = catalogs[it->second];
      // at() finds the entry, because the earlier catalog's own messages produced that key.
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
    // Each owner must define its message in its own source locale. find_definition is scoped to
    // the owner package here.
    if (!find_definition(graph, id, Definition::Rank::Message, {}, package.source_locale, owner)) {
      return plain_error("I18N_OWNER_SOURCE_MISSING", "owner " + owner + " does not define exported message " + id +
                                                          " in source locale " + package.source_locale);
    }
  }
  return {};
}

// The same names with the same type names; descriptions and positions do not count.
bool same_declared_types(const ParamDeclarations& a, const ParamDeclarations& b) {
  // Compared pairwise in iteration order, with lengths compared too. Only names and type names
  // matter.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.first == y.first && x.second.type_name == y.second.type_name;
  });
}

I18nResult<void> check_param_declaration_placement(const CatalogGraph& graph) {
  for (size_t i = 0; i < graph.catalogs.size(); ++i) {
    const CheckedCatalog& c = graph.catalogs[i];
    for (const auto& [id, entry] : c.parsed->messages) {
      // The declarations come from the message's @param comment, through the memoized facts.
      NUVRA_TRY(const MessageFacts* declared, message_facts(graph, i, *entry));
      if (!declared->declarations) continue;
      NUVRA_TRY(size_t k, owner_source_catalog(graph, id));
      // The owner's own source catalog may always declare.
      if (k == i) continue;
      const PackageSpec& owner = graph.packages.at(graph.owners.find(id)->second);
      bool allowed = false;
      if (c.locale == owner.source_locale) {
        NUVRA_TRY(const MessageFacts* source, message_facts(graph, k, *catalog_message(graph.catalogs[k], id)));
        // Elsewhere, declaring is allowed only in the source locale, when the owner source also
        // declares and the declarations match exactly.
        allowed = source->declarations && same_declared_types(*declared->declarations, *source->declarations);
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

using Rank = Definition::Rank;

// The order of DefinitionIndex: the prefix that names a group (message id, rank, attribute,
// the package when asked, locale), then the stacking order within the group.
struct DefinitionOrder {
  const std::vector<CheckedCatalog>& catalogs;
  bool package_first = false;

  // This prefix identifies a group. The package slot is empty unless package_first is set, so
  // by_locale groups span packages.
  auto prefix(const Definition& d) const {
    const CheckedCatalog& c = catalogs[d.catalog];
    return std::tuple(d.message_id(), d.rank, d.attribute,
                      package_first ? std::string_view(c.package) : std::string_view(), std::string_view(c.locale));
  }
  // The key a definition of (message_id, rank, attribute) in `catalog` has.
  auto key_in(std::string_view message_id, Rank rank, std::string_view attribute, uint32_t catalog) const {
    const CheckedCatalog& c = catalogs[catalog];
    // Past the prefix, precedence, layer, path and catalog index order a group. The ascending
    // order puts the highest precedence last, with ties broken by layer, then path, then index.
    return std::tuple(message_id, rank, attribute,
                      package_first ? std::string_view(c.package) : std::string_view(), std::string_view(c.locale),
                      c.precedence, std::string_view(c.layer), std::string_view(c.path), catalog);
  }
  auto key(const Definition& d) const { return key_in(d.message_id(), d.rank, d.attribute, d.catalog); }
  bool operator()(const Definition& a, const Definition& b) const { return key(a) < key(b); }
};

using DefinitionPrefix = std::tuple<std::string_view, Rank, std::string_view, std::string_view, std::string_view>;

}  // namespace

DefinitionIndex index_definitions(const std::vector<CheckedCatalog>& catalogs) {
  DefinitionIndex index;
  // Counted first, so the list is allocated at its final size: grown by doubling, it would
  // hold up to twice its entries through the whole compile.
  size_t count = 0;
  for (const CheckedCatalog& c : catalogs) {
    // Each message adds one Message entry, one Value entry if it has a value, and one entry per
    // attribute.
    for (const auto& [id, message] : c.parsed->messages) count += 1 + message->has_value + message->attributes.size();
  }
  index.by_locale.reserve(count);
  for (size_t i = 0; i < catalogs.size(); ++i) {
    const auto catalog = static_cast<uint32_t>(i);
    for (const auto& [id, message] : catalogs[i].parsed->messages) {
      const ByteRange name = message->id.name.range();
      // The Message rank has no pattern and points at the message name. The Value rank reuses that
      // range.
      index.by_locale.push_back({{}, message, nullptr, name, catalog, Rank::Message});
      if (message->has_value) index.by_locale.push_back({{}, message, &message->value, name, catalog, Rank::Value});
      for (const fluent::Attribute& a : message->attributes) {
        // An attribute's range is its own name.
        index.by_locale.push_back({a.id.name.text, message, &a.value, a.id.name.range(), catalog, Rank::Attribute});
      }
    }
  }
  // An attribute given twice in one message: its first definition is the message's.
  std::stable_sort(index.by_locale.begin(), index.by_locale.end(), DefinitionOrder{catalogs, false});
  const DefinitionOrder same{catalogs, false};
  // Equal full keys mean the same catalog and attribute. Because the sort is stable, unique keeps
  // the first one in source order.
  index.by_locale.erase(
      std::unique(index.by_locale.begin(), index.by_locale.end(),
                  [&](const Definition& a, const Definition& b) { return same.key(a) == same.key(b); }),
      index.by_locale.end());
  // by_package is a permutation of by_locale indexes. The keys are distinct after the dedupe, so
  // the unstable sort still yields a single order.
  index.by_package.resize(index.by_locale.size());
  for (size_t i = 0; i < index.by_package.size(); ++i) index.by_package[i] = static_cast<uint32_t>(i);
  const DefinitionOrder by_package{catalogs, true};
  std::sort(index.by_package.begin(), index.by_package.end(),
            [&](uint32_t a, uint32_t b) { return by_package(index.by_locale[a], index.by_locale[b]); });
  return index;
}

const Definition* find_definition(const CatalogGraph& graph, std::string_view message_id, Rank rank,
                                  std::string_view attribute, std::string_view locale,
                                  std::optional<std::string_view> package) {
  // With no package asked, the package slot is empty, matching by_locale's prefixes.
  const DefinitionPrefix wanted{message_id, rank, attribute, package.value_or(std::string_view()), locale};
  const DefinitionIndex& index = graph.definitions;
  // The last definition of the group is its winner.
  if (!package) {
    const DefinitionOrder order{graph.catalogs, false};
    // upper_bound finds the first definition past the group. The one before it is the group's
    // winner, if its prefix matches.
    auto after = std::upper_bound(index.by_locale.begin(), index.by_locale.end(), wanted,
                                  [&](const DefinitionPrefix& w, const Definition& d) { return w < order.prefix(d); });
    if (after == index.by_locale.begin() || order.prefix(*std::prev(after)) != wanted) return nullptr;
    return &*std::prev(after);
  }
  const DefinitionOrder order{graph.catalogs, true};
  auto after =
      std::upper_bound(index.by_package.begin(), index.by_package.end(), wanted,
                       [&](const DefinitionPrefix& w, uint32_t d) { return w < order.prefix(index.by_locale[d]); });
  // The same search over the package-first permutation, which is resolved through by_locale.
  if (after == index.by_package.begin()) return nullptr;
  const Definition& last = index.by_locale[*std::prev(after)];
  return order.prefix(last) == wanted ? &last : nullptr;
}

const Definition* definition_in(const CatalogGraph& graph, std::string_view message_id, Rank rank,
                                std::string_view attribute, size_t catalog) {
  const DefinitionOrder order{graph.catalogs, false};
  // The full key includes the catalog index, so at most one definition matches.
  const auto wanted = order.key_in(message_id, rank, attribute, static_cast<uint32_t>(catalog));
  const std::vector<Definition>& all = graph.definitions.by_locale;
  auto found = std::lower_bound(all.begin(), all.end(), wanted,
                                [&](const Definition& d, const auto& key) { return order.key(d) < key; });
  return found != all.end() && order.key(*found) == wanted ? &*found : nullptr;
}

const fluent::Entry* catalog_message(const CheckedCatalog& catalog, std::string_view message_id) {
  auto found = catalog.parsed->messages.find(message_id);
  // Looks up only this catalog's own messages; null on a miss.
  return found == catalog.parsed->messages.end() ? nullptr : found->second;
}

I18nResult<size_t> owner_source_catalog(const CatalogGraph& graph, std::string_view message_id) {
  auto owner = graph.owners.find(message_id);
  // Neither exported nor defined in any owner's source locale.
  if (owner == graph.owners.end())
    return plain_error("I18N_UNKNOWN_PUBLIC_MESSAGE", "message " + std::string(message_id) + " has no defining package");
  const PackageSpec& package = graph.packages.at(owner->second);
  // The winner of the owner's source-locale group, so with several source catalogs, the highest
  // precedence wins.
  const Definition* found = find_definition(graph, message_id, Rank::Message, {}, package.source_locale, owner->second);
  if (!found)
    return plain_error("I18N_OWNER_SOURCE_MISSING", "owner source is missing message " + std::string(message_id));
  return found->catalog;
}

I18nResult<CatalogGraph> check_catalog_graph(const CompileRequest& request, std::vector<CheckedCatalog> catalogs) {
  CatalogGraph graph;
  // Packages and owners are checked while catalogs are still the argument. They are moved into the
  // graph only afterwards.
  NUVRA_TRY_VOID(collect_packages_and_owners(request, catalogs, graph.packages, graph.owners));
  NUVRA_TRY_VOID(check_catalog_packages(catalogs, graph.packages));
  NUVRA_TRY_VOID(check_fallback_cycles(request.fallbacks));
  graph.catalogs = std::move(catalogs);
  // The index is built before the checks that call find_definition.
  graph.definitions = index_definitions(graph.catalogs);
  graph.fallbacks = request.fallbacks;
  NUVRA_TRY_VOID(check_duplicate_layer_outputs(graph.catalogs));
  NUVRA_TRY_VOID(check_owner_sources(graph));
  NUVRA_TRY_VOID(check_param_declaration_placement(graph));
  return graph;
}

I18nResult<const MessageFacts*> message_facts(const CatalogGraph& graph, size_t catalog, const fluent::Entry& message) {
  // Facts are memoized per catalog index and entry address. A repeated call returns the stored
  // entry.
  const std::pair key(catalog, &message);
  if (auto done = graph.message_facts.find(key); done != graph.message_facts.end()) return &done->second;
  MessageFacts facts;
  NUVRA_TRY(ParamDeclarations declarations, parse_param_comment(message, graph.catalogs[catalog]));
  // A null declarations pointer means the comment declared nothing.
  if (!declarations.empty()) facts.declarations = std::make_unique<const ParamDeclarations>(std::move(declarations));
  auto on_expression = [&](const fluent::Expression& e) {
    if (e.kind == fluent::ExpressionKind::VariableReference)
      facts.variables.emplace_back(e.id.name.text, e.id.name.range());
    return true;
  };
  auto on_named = [](const fluent::NamedArgument&) {};
  // The value is walked before the attributes, so variables are first listed in walk order.
  if (message.has_value) walk_pattern(message.value, on_expression, on_named);
  for (const fluent::Attribute& a : message.attributes) walk_pattern(a.value, on_expression, on_named);
  // Stable, so the first reference of each name stays in front of its repeats.
  std::stable_sort(facts.variables.begin(), facts.variables.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // unique keeps the first of each run, which the stable sort left as the earliest reference, so
  // first_reference returns it.
  facts.variables.erase(std::unique(facts.variables.begin(), facts.variables.end(),
                                    [](const auto& a, const auto& b) { return a.first == b.first; }),
                        facts.variables.end());
  return &graph.message_facts.emplace(key, std::move(facts)).first->second;
}

const ParamDeclaration* MessageFacts::declaration(std::string_view name) const {
  // Without declarations, every name is undeclared.
  if (!declarations) return nullptr;
  auto found = declarations->find(name);
  return found == declarations->end() ? nullptr : &found->second;
}

std::optional<ByteRange> first_reference(const MessageFacts& facts, std::string_view variable) {
  // A binary search on the name-sorted, repeat-free list.
  auto found = std::lower_bound(facts.variables.begin(), facts.variables.end(), variable,
                                [](const auto& entry, std::string_view name) { return entry.first < name; });
  if (found == facts.variables.end() || found->first != variable) return std::nullopt;
  return found->second;
}

I18nResult<void> check_message_unused_params(const CatalogGraph& graph, size_t catalog, const fluent::Entry& message) {
  NUVRA_TRY(const MessageFacts* found, message_facts(graph, catalog, message));
  // The check runs once per message; later calls return at once.
  if (found->unused_checked) return {};
  if (found->declarations) {
    for (const auto& [name, declaration] : *found->declarations) {
      // The first declared name with no reference in the value or attributes fails.
      if (!first_reference(*found, name))
        return nuvra::unexpected(unused_param_error(message, name, graph.catalogs[catalog]));
    }
  }
  // Marked only after every declared name is found.
  graph.message_facts.at({catalog, &message}).unused_checked = true;
  return {};
}

std::vector<PublicOutput> collect_public_outputs(const CatalogGraph& graph) {
  // Each message of each catalog is looked at once: it counts when its catalog is of the
  // message's owner and in the owner's source locale.
  std::set<PublicOutput> outputs;
  // A std::set removes repeats and sorts the outputs.
  for (const CheckedCatalog& c : graph.catalogs) {
    for (const auto& [id, message] : c.parsed->messages) {
      auto owner = graph.owners.find(id);
      if (owner == graph.owners.end() || owner->second != c.package ||
          graph.packages.at(owner->second).source_locale != c.locale)
        continue;
      // The value is an output with no attribute. A message with neither a value nor attributes
      // adds nothing.
      if (message->has_value) outputs.insert({std::string(id), std::nullopt});
      for (const fluent::Attribute& attribute : message->attributes)
        outputs.insert({std::string(id), std::string(attribute.id.name.text)});
    }
  }
  return {outputs.begin(), outputs.end()};
}

}  // namespace nuvra::i18n
