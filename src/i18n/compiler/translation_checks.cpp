// Translation graph checks of one candidate locale.
#include "i18n/compiler/translation_checks.h"

#include <algorithm>

#include "i18n/compiler/param_typing.h"

namespace nuvra::i18n {

namespace {

// Makes an error carrying only a code and a message, with no source position or message id.
auto plain_error(std::string code, std::string message) {
  return nuvra::unexpected(make_i18n_error(std::move(code), std::move(message)));
}

// A linear search, on a stack that MAX_REFERENCE_DEPTH keeps short.
bool on_stack(const std::vector<ReferenceEntry>& stack, const ReferenceEntry& entry) {
  return std::find(stack.begin(), stack.end(), entry) != stack.end();
}

}  // namespace

// Depth-first over the outputs reachable from `output`. For each one it records in
// `locale_graph.outputs` the index of the catalog whose definition the locale selects. `stack`
// holds the entries on the current reference path.
I18nResult<void> check_translation_output(const CatalogGraph& graph, std::string_view locale,
                                          const PublicOutput& output, LocaleGraph& locale_graph,
                                          std::vector<ReferenceEntry>& stack) {
  // false marks a public output; the term fields stay empty.
  ReferenceEntry self{false, output, {}, 0};
  // The cycle check comes before the visited check. An output is recorded before its references
  // are walked, so testing "visited" first would let a cycle pass unseen.
  if (on_stack(stack, self))
    return plain_error("I18N_REFERENCE_CYCLE", "public reference cycle reaches " + output_name(output));
  // An output already reached by another path is done, so shared references are checked once.
  if (locale_graph.outputs.contains(output)) return {};
  const Definition* selected = find_output_definition(graph, output, locale, std::nullopt);
  if (!selected)
    return plain_error("I18N_CANDIDATE_INCOMPLETE", "locale " + std::string(locale) + " is missing " + output_name(output));
  // `w` is the index that gets recorded, and private terms are looked up in that same catalog.
  const size_t w = selected->catalog;
  const CheckedCatalog& catalog = graph.catalogs[w];
  const fluent::Pattern& pattern = *selected->pattern;
  if (stack.size() >= MAX_REFERENCE_DEPTH) return nuvra::unexpected(reference_depth_error(output_name(output)));
  stack.push_back(self);

  // The output's declared interface, resolved on a separate stack, lists the variables a
  // translation may use.
  ReferenceStack source_stack;
  NUVRA_TRY(const Interface* source, output_interface(graph, output, source_stack));
  // The first undeclared variable ends the check. The error points at the variable's first
  // occurrence, or at the definition's identifier when no occurrence is found.
  for (std::string_view variable : pattern_variables(pattern)) {
    if (source->contains(variable)) continue;
    std::optional<ByteRange> first;
    find_first_variable(pattern, variable, first);
    ByteRange range = first.value_or(selected->identifier);
    I18nError error = source_error_at(make_i18n_error("I18N_TRANSLATION_VARIABLE_ADDED",
                                                      "translation of " + output_name(output) +
                                                          " introduces undeclared variable $" + std::string(variable)),
                                      catalog.path, catalog.text, range.start, range.end);
    return nuvra::unexpected(with_message_id(std::move(error), output.message_id));
  }
  locale_graph.outputs.emplace(output, w);
  // A failure from a referenced output is re-placed at that reference in this pattern.
  for (const PublicOutput& reference : pattern_public_references(pattern)) {
    auto checked = check_translation_output(graph, locale, reference, locale_graph, stack);
    if (!checked)
      return nuvra::unexpected(place_reference_depth_error(std::move(checked).error(), output_name(reference), pattern,
                                                           catalog, output.message_id));
  }
  for (std::string_view term : pattern_private_terms(pattern)) {
    auto checked = check_translation_term(graph, locale, w, term, locale_graph, stack, output.message_id);
    if (!checked)
      return nuvra::unexpected(place_reference_depth_error(std::move(checked).error(), "-" + std::string(term),
                                                           pattern, catalog, output.message_id));
  }
  // The entry is popped only when every reference and term passed.
  stack.pop_back();
  return {};
}

// Terms are keyed by catalog index and name, so equal term names in different catalogs are checked
// separately. `message_id` is passed down so errors cite the message that led here.
I18nResult<void> check_translation_term(const CatalogGraph& graph, std::string_view locale, size_t w,
                                        std::string_view term, LocaleGraph& locale_graph,
                                        std::vector<ReferenceEntry>& stack, std::string_view message_id) {
  // true marks a term; the output field stays empty.
  ReferenceEntry self{true, {}, std::string(term), w};
  if (on_stack(stack, self))
    return plain_error("I18N_REFERENCE_CYCLE", "message/term reference cycle reaches -" + std::string(term));
  std::pair<size_t, std::string> key(w, std::string(term));
  // A term already checked through another path is done.
  if (locale_graph.terms.contains(key)) return {};
  const CheckedCatalog& catalog = graph.catalogs[w];
  auto found = catalog.parsed->terms.find(term);
  // A missing term is reported with the locale and the catalog's layer.
  if (found == catalog.parsed->terms.end()) {
    return plain_error("I18N_CANDIDATE_INCOMPLETE", "locale " + std::string(locale) + " layer " + catalog.layer +
                                                        " is missing private term -" + std::string(term));
  }
  const fluent::Pattern& value = found->second->value;
  // A term that uses any variable is rejected, whatever the variable's name.
  if (!pattern_variables(value).empty()) {
    return nuvra::unexpected(catalog_error_at("I18N_UNSUPPORTED_TERM_VARIABLE",
                                              "private term -" + std::string(term) +
                                                  " uses variables; parameterized private terms are not supported yet",
                                              catalog, message_id));
  }
  if (stack.size() >= MAX_REFERENCE_DEPTH) return nuvra::unexpected(reference_depth_error("-" + std::string(term)));
  stack.push_back(self);
  // The term is recorded before its references are walked, matching the order used for outputs.
  locale_graph.terms.insert(std::move(key));
  // Public references are checked as outputs of the same locale. Nested terms are looked up in the
  // same catalog `w`.
  for (const PublicOutput& reference : pattern_public_references(value)) {
    auto checked = check_translation_output(graph, locale, reference, locale_graph, stack);
    if (!checked)
      return nuvra::unexpected(place_reference_depth_error(std::move(checked).error(), output_name(reference), value,
                                                           catalog, message_id));
  }
  for (std::string_view nested : pattern_private_terms(value)) {
    auto checked = check_translation_term(graph, locale, w, nested, locale_graph, stack, message_id);
    if (!checked)
      return nuvra::unexpected(place_reference_depth_error(std::move(checked).error(), "-" + std::string(nested),
                                                           value, catalog, message_id));
  }
  stack.pop_back();
  return {};
}

}  // namespace nuvra::i18n
