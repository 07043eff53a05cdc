// Building and linking link units.
#include "i18n/compiler/link_units.h"

#include <algorithm>

#include "i18n/compiler/compile_driver.h"

namespace nuvra::i18n {

I18nResult<void> refuse_nested_link_units(const CompileRequest& request) {
  // A request with no link units passes. Even a single unit in the request is refused.
  if (request.link_units.empty()) return {};
  return nuvra::unexpected(
      make_i18n_error("I18N_LINK_UNIT_NESTED", "a package link unit must be compiled directly from authored catalogs"));
}

I18nResult<std::vector<LinkCatalog>> build_link_catalogs(const CatalogCache& cache,
                                                         const std::vector<CatalogSpec>& catalogs) {
  std::vector<std::pair<std::string, const CatalogSpec*>> keyed;
  keyed.reserve(catalogs.size());
  // Each key is computed once. The stable sort keeps request order among catalogs with equal keys.
  for (const CatalogSpec& c : catalogs) keyed.emplace_back(catalog_cache_key(c), &c);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<LinkCatalog> linked;
  linked.reserve(keyed.size());
  for (const auto& [key, spec] : keyed) {
    std::shared_ptr<const ParsedCatalog> parsed = cache.find(key);
    // The lookup finds nothing when the compile did not retain a parsed tree for this catalog.
    if (!parsed) {
      return nuvra::unexpected(
          make_i18n_error("I18N_LINK_UNIT_CACHE", "checked catalog " + spec->path + " was not retained"));
    }
    LinkCatalog link;
    link.path = spec->path;
    link.package = spec->package;
    link.locale = spec->locale;
    link.source_digest = parsed->digest;
    // The catalog's source text is not carried into the unit; only its diagnostic layout is
    // stored.
    link.diagnostic_layout = build_diagnostic_layout(spec->source);
    link.missing_param_type = spec->missing_param_type;
    link.parsed = std::move(parsed);  // immutable, so sharing it is as good as a copy
    linked.push_back(std::move(link));
  }
  return linked;
}

I18nResult<std::string> compile_link_unit(CatalogCache& cache, const CompileRequest& request) {
  NUVRA_TRY_VOID(refuse_nested_link_units(request));
  // This compile must come before build_link_catalogs, because the cache lookups there need the
  // parsed trees this compile leaves in the cache. Its result is discarded, but any error it
  // returns ends the unit.
  NUVRA_TRY_VOID(compile_catalogs(cache, request));
  LinkUnit unit;
  unit.packages = request.packages;
  NUVRA_TRY(unit.catalogs, build_link_catalogs(cache, request.catalogs));
  // Revision and writer failures come back as JSON errors and are converted with
  // link_unit_json_error. Other steps already return I18n errors and pass through the try macros.
  auto revision = link_unit_revision(unit.packages, unit.catalogs);
  if (!revision) return nuvra::unexpected(link_unit_json_error(revision.error()));
  unit.revision = std::move(revision).value();
  NUVRA_TRY_VOID(check_link_unit(unit));
  auto text = write_link_unit_json(unit);
  if (!text) return nuvra::unexpected(link_unit_json_error(text.error()));
  return std::move(text).value();
}

I18nResult<LinkedUnit> load_link_unit_input(const LinkUnitInput& input) {
  NUVRA_TRY(LinkUnit unit, load_link_unit(input.artifact_json));
  LinkedUnit linked;
  linked.packages = std::move(unit.packages);
  linked.catalogs.reserve(unit.catalogs.size());
  for (LinkCatalog& link : unit.catalogs) {
    CheckedCatalog checked;
    checked.path = std::move(link.path);
    checked.package = std::move(link.package);
    // Layer and precedence come from the request's input, not from the artifact.
    checked.layer = input.layer;
    checked.locale = std::move(link.locale);
    checked.text = std::move(link.diagnostic_layout);
    // The positions are computed from checked.text after the layout has been moved into it,
    // because link.diagnostic_layout is empty by this point.
    checked.positions = catalog_text_positions(checked.text);
    checked.precedence = input.precedence;
    checked.missing_param_type = link.missing_param_type;
    checked.parsed = std::move(link.parsed);
    checked.linked = true;
    linked.catalogs.push_back(std::move(checked));
  }
  return linked;
}

}  // namespace nuvra::i18n
