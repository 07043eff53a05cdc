// The whole-request graph of a compile: packages, the owner package of every public
// message, the checked catalogs and the fallback map, with the checks that build it and
// the lookups that later checks share.
//
// Catalogs of one locale stack by precedence, then layer, then path (greatest wins; on a
// full tie the later catalog). A catalog is referred to by its index in `catalogs`.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "i18n/compiler/catalog_analysis.h"
#include "i18n/compiler/fallback_graph.h"
#include "i18n/formats/compile_request.h"
#include "i18n/formats/compile_result.h"

namespace nuvra::i18n {

// A message (no attribute) or one of its attributes; ordered by id, then the value before
// every attribute, then attribute name.
struct PublicOutput {
  std::string message_id;
  std::optional<std::string> attribute;
  auto operator<=>(const PublicOutput&) const = default;
  bool operator==(const PublicOutput&) const = default;
};

struct CatalogGraph {
  std::vector<CheckedCatalog> catalogs;  // linked, then authored in processing order
  std::map<std::string, PackageSpec, std::less<>> packages;
  std::map<std::string, std::string, std::less<>> owners;  // message id to owner package
  FallbackMap fallbacks;
  // Parameter interfaces already built, by output and by (catalog, private term). An
  // interface is a function of the graph alone (a reference chain that would make it fail
  // would have failed its first expansion too), so each is built once per compile
  // instead of once per path and per request, which keeps shared and long reference
  // chains from costing exponential or cubic time. Only successes are kept.
  mutable std::map<PublicOutput, TextMap<ParameterMetadata>, std::less<>> output_interfaces;
  mutable std::map<std::pair<size_t, std::string>, TextMap<ParameterMetadata>, std::less<>> term_interfaces;
};

// Packages and owners, catalog packages, fallback cycles, duplicate definitions per
// locale, layer and precedence, owner sources and @param placement, in that order. Takes
// over the catalog list.
I18nResult<CatalogGraph> check_catalog_graph(const CompileRequest& request, std::vector<CheckedCatalog> catalogs);

// The index of the stacking winner among the catalogs of `package` in `locale` that define
// `message_id`, or none.
std::optional<size_t> find_owner_source_catalog(const std::vector<CheckedCatalog>& catalogs,
                                                std::string_view message_id, std::string_view package,
                                                std::string_view locale);

// The index of the catalog that holds the source message of `message_id`.
I18nResult<size_t> owner_source_catalog(const CatalogGraph& graph, std::string_view message_id);

// The message `message_id` of a catalog (null when it does not define it).
const fluent::Entry* catalog_message(const CheckedCatalog& catalog, std::string_view message_id);

// Every value and attribute that any owner's source-locale catalog defines for an owned id.
std::vector<PublicOutput> collect_public_outputs(const CatalogGraph& graph);

}  // namespace nuvra::i18n
