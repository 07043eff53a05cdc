// The parsed catalogs of a compiler's last compile, keyed by catalog_cache_key, so a later
// compile parses only the catalogs whose source changed. Entries are shared with the
// checked catalogs of the compiles that used them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/compiler/catalog_analysis.h"
#include "i18n/formats/compile_result.h"

namespace nuvra::i18n {

struct CatalogCache {
  std::map<std::string, std::shared_ptr<const ParsedCatalog>, std::less<>> entries;

  // The parsed catalog stored under `key`, or null.
  std::shared_ptr<const ParsedCatalog> find(std::string_view key) const;
  void clear() { entries.clear(); }
};

// The order in which authored catalogs are processed: stable by package, locale,
// precedence, layer, path. Returns indexes into `catalogs`.
std::vector<size_t> catalog_processing_order(const std::vector<CatalogSpec>& catalogs);

// Evicts unrequested keys, then reuses or analyses each catalog in processing order and
// stores every successful analysis at once. Sets the first four counters of `stats`.
// The sources are moved out of `catalogs`; a checked catalog's text is the one its tree views.
I18nResult<std::vector<CheckedCatalog>> run_catalog_cache_step(CatalogCache& cache, std::vector<CatalogSpec>& catalogs,
                                                               CompileStats& stats);

}  // namespace nuvra::i18n
