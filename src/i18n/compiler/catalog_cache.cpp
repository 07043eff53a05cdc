// The cache step of a compile.
#include "i18n/compiler/catalog_cache.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <tuple>

#include "util/sha256.h"

namespace nuvra::i18n {

// Returns null on a miss. A hit shares ownership with the cache.
std::shared_ptr<const ParsedCatalog> CatalogCache::find(std::string_view key) const {
  auto found = entries.find(key);
  return found == entries.end() ? nullptr : found->second;
}

std::vector<size_t> catalog_processing_order(const std::vector<CatalogSpec>& catalogs) {
  // The indexes 0..n-1 are sorted by their catalogs' fields. Being stable, specs with equal tuples
  // keep their request order.
  std::vector<size_t> order(catalogs.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const CatalogSpec& x = catalogs[a];
    const CatalogSpec& y = catalogs[b];
    return std::tie(x.package, x.locale, x.precedence, x.layer, x.path) <
           std::tie(y.package, y.locale, y.precedence, y.layer, y.path);
  });
  return order;
}

I18nResult<std::vector<CheckedCatalog>> run_catalog_cache_step(CatalogCache& cache, std::vector<CatalogSpec>& catalogs,
                                                               CompileStats& stats) {
  std::vector<std::string> keys;
  keys.reserve(catalogs.size());
  for (const CatalogSpec& c : catalogs) keys.push_back(catalog_cache_key(c));
  // Views into keys, which must outlive the set. std::less<> lets the map's std::string keys be
  // looked up without copies.
  std::set<std::string_view, std::less<>> requested(keys.begin(), keys.end());

  stats.evicted_catalogs = 0;
  // Every cached key that this request does not ask for is erased before any parsing, so the cache
  // ends up holding only requested keys.
  for (auto it = cache.entries.begin(); it != cache.entries.end();) {
    if (requested.contains(it->first)) {
      ++it;
    } else {
      it = cache.entries.erase(it);
      ++stats.evicted_catalogs;
    }
  }

  std::vector<CheckedCatalog> authored;
  authored.reserve(catalogs.size());
  for (size_t i : catalog_processing_order(catalogs)) {
    CatalogSpec& spec = catalogs[i];
    const std::string& key = keys[i];
    // The digest is taken before the source is moved out on the next line.
    std::string digest = sha256_hex(spec.source);
    std::shared_ptr<const ParsedCatalog> parsed;
    auto source = std::make_shared<const std::string>(std::move(spec.source));
    auto cached = cache.entries.find(key);
    // A cached tree is reused only when its digest matches. Otherwise a present entry is counted
    // as invalidated and parsed again.
    if (cached != cache.entries.end() && cached->second->digest == digest) {
      parsed = cached->second;
      ++stats.reused_catalogs;
    } else {
      if (cached != cache.entries.end()) ++stats.invalidated_catalogs;
      // A failing analysis returns at once. Catalogs handled earlier stay stored, and their specs'
      // sources have already been moved out.
      NUVRA_TRY(parsed, analyze_catalog(spec.path, std::move(source)));
      ++stats.parsed_catalogs;
      cache.entries.insert_or_assign(key, parsed);
    }
    CheckedCatalog checked;
    checked.path = std::move(spec.path);
    checked.package = std::move(spec.package);
    checked.layer = std::move(spec.layer);
    checked.locale = std::move(spec.locale);
    // The text the tree views: a reused tree's is the same text (its digest is), so the
    // request's copy goes.
    checked.text = CatalogText(parsed->source);
    // A position table is built on every compile, even for a reused tree.
    checked.positions = catalog_text_positions(checked.text);
    checked.precedence = spec.precedence;
    checked.missing_param_type = spec.missing_param_type;
    checked.parsed = std::move(parsed);
    authored.push_back(std::move(checked));
  }
  return authored;
}

}  // namespace nuvra::i18n
