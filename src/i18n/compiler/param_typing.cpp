// Missing-parameter-type warnings.
#include "i18n/compiler/param_typing.h"

#include <algorithm>
#include <tuple>

#include "i18n/compiler/param_declarations.h"

namespace nuvra::i18n {

namespace {

using fluent::Expression;
using fluent::ExpressionKind;

// Declared ahead so that argument and expression search can call each other.
void find_in_expression(const Expression& e, std::string_view name, std::optional<ByteRange>& found);

void find_in_arguments(const fluent::CallArguments& arguments, std::string_view name, std::optional<ByteRange>& found) {
  // Named argument values are literals: they hold no variables.
  for (const Expression& p : arguments.positional) find_in_expression(p, name, found);
}

void find_in_expression(const Expression& e, std::string_view name, std::optional<ByteRange>& found) {
  switch (e.kind) {
    case ExpressionKind::VariableReference:
      // Only the first match is recorded. Any later reference leaves found unchanged.
      if (!found && e.id.name.text == name) found = e.id.name.range();
      break;
    case ExpressionKind::FunctionReference: find_in_arguments(e.arguments, name, found); break;
    case ExpressionKind::TermReference:
      // A term reference without arguments holds no variables to search.
      if (e.has_arguments) find_in_arguments(e.arguments, name, found);
      break;
    case ExpressionKind::Placeable: find_in_expression(*e.inner, name, found); break;
    case ExpressionKind::Select:
      // The selector is searched before the variants, and the variants in their authored order.
      find_in_expression(*e.inner, name, found);
      for (const fluent::Variant& v : e.variants) find_first_variable(v.value, name, found);
      break;
    default: break;
  }
}

}  // namespace

void find_first_variable(const fluent::Pattern& pattern, std::string_view name, std::optional<ByteRange>& found) {
  for (const fluent::PatternElement& element : pattern.elements) {
    // Stops before each element once found is set, including when it was already set on entry.
    if (found) return;
    if (element.kind == fluent::PatternElementKind::Placeable) find_in_expression(*element.expression, name, found);
  }
}

I18nResult<std::vector<CompilerDiagnostic>> check_param_types(const CatalogGraph& graph) {
  std::vector<CompilerDiagnostic> warnings;
  for (const auto& [id, owner] : graph.owners) {
    // A failure to resolve any one owner's source catalog aborts the whole check.
    NUVRA_TRY(size_t k, owner_source_catalog(graph, id));
    const CheckedCatalog& catalog = graph.catalogs[k];
    // Only the "warning" policy produces diagnostics here. Other policies are skipped.
    if (catalog.missing_param_type != MissingParamTypePolicy::Warning) continue;
    const fluent::Entry& message = *catalog_message(catalog, id);
    NUVRA_TRY(const MessageFacts* facts, message_facts(graph, k, message));
    for (const auto& [name, first] : facts->variables) {
      // Variables that have an @param line are skipped. Every other variable gets one warning at
      // its first use.
      if (facts->declaration(name)) continue;
      const ByteRange range = first;
      LineColumn at = catalog_position(catalog, range.start);
      warnings.push_back(CompilerDiagnostic{
          std::string(MISSING_PARAM_TYPE_CODE), "warning",
          "Message " + id + " uses $" + std::string(name) + " without an @param type declaration.", catalog.path,
          range.start, range.end, at.line, at.column, id});
    }
  }
  // The sort is stable, so entries with the same path, start and message id keep the order of
  // graph.owners and then of facts->variables.
  std::stable_sort(warnings.begin(), warnings.end(), [](const CompilerDiagnostic& a, const CompilerDiagnostic& b) {
    return std::tie(a.path, a.start, a.message_id) < std::tie(b.path, b.start, b.message_id);
  });
  return warnings;
}

}  // namespace nuvra::i18n
