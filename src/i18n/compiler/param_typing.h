// The policy for variables that a source message uses without an @param line: the
// owner-source catalog's missing_param_type decides ("ignore": nothing, "warning": one
// warning per variable, "error": the interface build fails).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "fluent/fluent.h"
#include "i18n/compiler/catalog_graph.h"
#include "i18n/formats/compile_result.h"

namespace nuvra::i18n {

inline constexpr std::string_view MISSING_PARAM_TYPE_CODE = "nuvra.i18n.missing-param-type";

// The name range (after the "$") of the first reference to `name` in the pattern, walking
// selectors before variants and positional before named arguments; `found` is kept when
// already set, so patterns can be searched one after another.
void find_first_variable(const fluent::Pattern& pattern, std::string_view name, std::optional<ByteRange>& found);

// The warnings of every owned message whose owner-source catalog has the policy
// "warning", sorted stably by path, start and message id.
I18nResult<std::vector<CompilerDiagnostic>> check_param_types(const CatalogGraph& graph);

}  // namespace nuvra::i18n
