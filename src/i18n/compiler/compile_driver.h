// The one entry of the catalog compiler: a parsed compile request and the compiler's
// cache in, one compile result or the first error out. The steps run in a fixed order and
// the first failing check ends the compile; only the cache outlives the call.
#pragma once

#include "i18n/compiler/catalog_cache.h"
#include "i18n/compiler/catalog_graph.h"
#include "i18n/compiler/translation_checks.h"
#include "i18n/formats/compile_request.h"
#include "i18n/formats/compile_result.h"

namespace nuvra::i18n {

inline constexpr uint32_t COMPILE_REQUEST_SCHEMA_VERSION = 1;

I18nResult<CompileResult> compile_catalogs(CatalogCache& cache, CompileRequest request);

// The format-function check that every recorded operation passes before it becomes a
// source-map entry: DATETIME is refused, NUMBER needs a profile the registry declares.
I18nResult<void> check_operation_format(const SourceMapEntry& operation, const FormatRegistrySpec& formats);

// The locales tried for an output requested in `locale`: the locale, its fallbacks depth
// first without repeats, then the owner's source locale unless already listed.
std::vector<std::string> candidate_locales(const CatalogGraph& graph, const std::string& locale,
                                           const std::string& owner_source_locale);

// The first candidate with a complete translation graph of the output; when every one is
// incomplete, the last candidate's error.
I18nResult<LocaleGraph> select_locale_graph(const CatalogGraph& graph, const std::string& locale,
                                            const PublicOutput& output);

}  // namespace nuvra::i18n
