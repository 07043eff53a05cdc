// Link units on the compiler's side: building one from the catalogs a compile has just
// checked (their parsed trees come from the cache, their sources are replaced by layouts),
// and turning the units of a request back into checked catalogs beside the authored ones.
#pragma once

#include <string>
#include <vector>

#include "i18n/compiler/catalog_analysis.h"
#include "i18n/compiler/catalog_cache.h"
#include "i18n/formats/compile_request.h"
#include "i18n/formats/link_unit.h"

namespace nuvra::i18n {

// I18N_LINK_UNIT_NESTED when the request carries link units: a unit is built only from
// authored catalogs.
I18nResult<void> refuse_nested_link_units(const CompileRequest& request);

// The link catalogs of `catalogs` in ascending catalog_cache_key order, each with the
// parsed tree the cache holds for it (I18N_LINK_UNIT_CACHE when it holds none).
I18nResult<std::vector<LinkCatalog>> build_link_catalogs(const CatalogCache& cache,
                                                         const std::vector<CatalogSpec>& catalogs);

// The whole producing side, for a caller that has read the request and holds the cache's
// lock: refuses nested units, compiles a copy of the request with `cache` (the result is
// dropped; the compile checks the catalogs and brings the cache up to date), builds the
// unit, checks it as a reader would (so a unit that could not be linked, such as one with
// two catalogs of the same path, package and locale, is refused here) and writes it.
I18nResult<std::string> compile_link_unit(CatalogCache& cache, const CompileRequest& request);

// One unit of a request, read and checked: its packages, and its catalogs as checked
// catalogs at the input's layer and precedence, positioned on their diagnostic layouts.
struct LinkedUnit {
  std::vector<PackageSpec> packages;
  std::vector<CheckedCatalog> catalogs;
};
I18nResult<LinkedUnit> load_link_unit_input(const LinkUnitInput& input);

}  // namespace nuvra::i18n
