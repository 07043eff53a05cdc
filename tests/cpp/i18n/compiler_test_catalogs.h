// Checked catalogs built straight from sources, in the order given, for the graph tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "i18n/compiler/catalog_graph.h"

namespace nuvra::i18n {

// The defaults are precedence 0, layer "base" and the warning policy, so most graph tests give
// only the path, package, locale and source.
struct Cat {
  std::string path;
  std::string package;
  std::string locale;
  std::string source;
  int32_t precedence = 0;
  std::string layer = "base";
  MissingParamTypePolicy policy = MissingParamTypePolicy::Warning;
};

// Catalogs are analyzed in the order given. A source that does not analyze is reported and then
// aborts the whole test binary, because no graph can be built without it.
inline std::vector<CheckedCatalog> checked_catalogs(const std::vector<Cat>& cats) {
  std::vector<CheckedCatalog> out;
  for (const Cat& cat : cats) {
    auto parsed = analyze_catalog(cat.path, cat.source);
    if (!parsed) {
      ADD_FAILURE() << cat.source;
      std::abort();
    }
    CheckedCatalog c;
    c.path = cat.path;
    c.package = cat.package;
    c.layer = cat.layer;
    c.locale = cat.locale;
    c.text = cat.source;
    c.precedence = cat.precedence;
    c.parsed = parsed.value();
    c.missing_param_type = cat.policy;
    out.push_back(std::move(c));
  }
  return out;
}

// The request has schema version 1 and only "en" active; fallbacks are empty unless passed.
inline CompileRequest request_with(std::vector<PackageSpec> packages, FallbackMap fallbacks = {}) {
  CompileRequest r;
  r.schema_version = 1;
  r.active_locales = {"en"};
  r.packages = std::move(packages);
  r.fallbacks = std::move(fallbacks);
  return r;
}

inline I18nResult<CatalogGraph> graph_of(std::vector<PackageSpec> packages, const std::vector<Cat>& cats,
                                  FallbackMap fallbacks = {}) {
  return check_catalog_graph(request_with(std::move(packages), std::move(fallbacks)), checked_catalogs(cats));
}

// Builds a complete expected error, location and message id included, so a test can compare it
// with one EXPECT_EQ.
inline I18nError error_at(std::string code, std::string message, std::string path, uint32_t start, uint32_t end, uint32_t line,
             uint32_t column, std::string id) {
  I18nError e = make_i18n_error(std::move(code), std::move(message));
  e.path = std::move(path);
  e.start = start;
  e.end = end;
  e.line = line;
  e.column = column;
  e.message_id = std::move(id);
  return e;
}

}  // namespace nuvra::i18n
