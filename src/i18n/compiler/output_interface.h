// The parameter interface of a public output: every parameter a caller must pass, with one
// type, whether the output uses it itself, and the declarations or untyped uses it came
// from. Parameters propagate from referenced public messages and private terms, and one
// name must end with one type. Reference chains are tracked on an explicit stack.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/compiler/catalog_graph.h"
#include "i18n/formats/compile_result.h"

namespace nuvra::i18n {

using Interface = TextMap<ParameterMetadata>;

// One link of the chain being expanded: an output, or a private term of one catalog.
struct ReferenceEntry {
  bool is_term = false;
  PublicOutput output;  // when !is_term
  std::string term;     // when is_term: the name without "-"
  size_t catalog = 0;   // when is_term
  bool operator==(const ReferenceEntry&) const = default;
};
// Reference chains are followed recursively; a chain longer than this many outputs and
// terms is refused (I18N_REFERENCE_CYCLE, as the author wrote it) instead of exhausting the
// call stack.
inline constexpr size_t MAX_REFERENCE_DEPTH = 100;

// "reference chain is nested more than 100 deep at {name}", not yet placed.
I18nError reference_depth_error(std::string_view name);

// The depth error met on following `reference` ("id", "id.attribute" or "-term") out of
// `pattern` of `catalog`, placed at that reference: the catalog's path, the reference's
// identifier with its line and column, and `message_id`. Any other error passes unchanged,
// as does one placed already by a caller further down the chain.
I18nError place_reference_depth_error(I18nError error, std::string_view reference, const fluent::Pattern& pattern,
                                      const CheckedCatalog& catalog, std::string_view message_id);

// The chain of outputs and terms being expanded; empty between top-level calls.
struct ReferenceStack {
  std::vector<ReferenceEntry> entries;
};

// "id", or "id.attribute".
std::string output_name(const PublicOutput& output);

// The stacking winner among the catalogs of `locale` (and of `package`, when given) whose
// messages give the output; null when none does.
const Definition* find_output_definition(const CatalogGraph& graph, const PublicOutput& output, std::string_view locale,
                                         std::optional<std::string_view> package);
// The output as catalog `catalog` defines it; null when that catalog does not give it.
const Definition* output_definition_in(const CatalogGraph& graph, const PublicOutput& output, size_t catalog);

// The owner-source definition of an output itself (the owner's source locale and package).
I18nResult<const Definition*> select_owner_source(const CatalogGraph& graph, const PublicOutput& output);

// Public references (message references, repeats kept) and private terms (names without
// "-", repeats kept) of a pattern, in walk order.
std::vector<PublicOutput> pattern_public_references(const fluent::Pattern& pattern);
std::vector<std::string_view> pattern_private_terms(const fluent::Pattern& pattern);

// Adds a parameter, or for a name already present with the same type joins the flags and
// appends the declarations; finish_interface then sorts and de-duplicates every list once,
// which gives what sorting after each merge would (a stable sort of the same sequence),
// without sorting a long list again for every referenced output that adds to it.
I18nResult<void> merge_parameter(Interface& interface, const std::string& name, ParameterMetadata incoming,
                                 const CheckedCatalog& catalog, std::string_view message_id);
void finish_interface(Interface& interface);

I18nResult<Interface> build_output_interface(const CatalogGraph& graph, const PublicOutput& output,
                                             ReferenceStack& stack);
// As build_output_interface, the interface left in the graph's memo (valid as long as the
// graph), so callers that only read it copy nothing.
I18nResult<const Interface*> output_interface(const CatalogGraph& graph, const PublicOutput& output,
                                              ReferenceStack& stack);

I18nResult<Interface> private_term_interface(const CatalogGraph& graph, size_t catalog, std::string_view term,
                                             ReferenceStack& stack, std::string_view message_id);

}  // namespace nuvra::i18n
