// Whether one candidate locale holds a complete and consistent translation of an output:
// the selected definitions of the output and of everything it reaches in that locale,
// checked against the output's source interface. A missing definition makes the candidate
// incomplete (I18N_CANDIDATE_INCOMPLETE), which the caller answers with the next candidate;
// every other error ends the compile.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "i18n/compiler/output_interface.h"

namespace nuvra::i18n {

struct LocaleGraph {
  std::string locale;
  std::map<PublicOutput, size_t> outputs;        // output to its selected catalog
  std::set<std::pair<size_t, std::string>> terms;  // (catalog index, term name)
};

I18nResult<void> check_translation_output(const CatalogGraph& graph, std::string_view locale,
                                          const PublicOutput& output, LocaleGraph& locale_graph,
                                          std::vector<ReferenceEntry>& stack);

I18nResult<void> check_translation_term(const CatalogGraph& graph, std::string_view locale, size_t catalog,
                                        std::string_view term, LocaleGraph& locale_graph,
                                        std::vector<ReferenceEntry>& stack, std::string_view message_id);

}  // namespace nuvra::i18n
