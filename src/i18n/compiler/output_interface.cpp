// Output interfaces: direct variables first, then referenced outputs, then private terms.
#include "i18n/compiler/output_interface.h"

#include <algorithm>
#include <tuple>

#include "i18n/compiler/param_declarations.h"
#include "i18n/compiler/pattern_walk.h"

namespace nuvra::i18n {

namespace {

// Builds an error with a code and message but no source position.
auto plain_error(std::string code, std::string message) {
  return nuvra::unexpected(make_i18n_error(std::move(code), std::move(message)));
}

// An attribute output is looked up at attribute rank under its attribute name. A value output uses
// value rank and an empty attribute.
Definition::Rank output_rank(const PublicOutput& output) {
  return output.attribute ? Definition::Rank::Attribute : Definition::Rank::Value;
}

std::string_view output_attribute(const PublicOutput& output) {
  return output.attribute ? std::string_view(*output.attribute) : std::string_view();
}

bool on_stack(const ReferenceStack& stack, const ReferenceEntry& entry) {
  // This is a linear scan over a stack that the depth limit keeps to at most MAX_REFERENCE_DEPTH
  // entries.
  return std::find(stack.entries.begin(), stack.entries.end(), entry) != stack.entries.end();
}

bool declaration_before(const ParameterDeclarationMetadata& a, const ParameterDeclarationMetadata& b) {
  // Orders declarations by path, then start, then end, then description. finish_interface sorts
  // with this order so that equal declarations become adjacent before unique removes them.
  return std::tie(a.path, a.start, a.end, a.description) < std::tie(b.path, b.start, b.end, b.description);
}

ParameterDeclarationMetadata declaration_at(const CheckedCatalog& catalog, ByteRange range,
                                            std::optional<std::string> description, bool annotated) {
  // Line and column are taken from the catalog's positions at the range's start byte.
  LineColumn at = catalog_position(catalog, range.start);
  return {catalog.path, range.start, range.end, at.line, at.column, std::move(description), annotated};
}

// Merges every parameter of `from`, in name order, clearing `direct` when asked.
I18nResult<void> merge_all(Interface& into, Interface from, bool clear_direct, const CheckedCatalog& catalog,
                           std::string_view message_id) {
  for (auto& [name, metadata] : from) {
    // Public-reference merges pass true, so parameters inherited through another public output are
    // marked as not direct. Term merges pass false and keep each parameter's flag.
    if (clear_direct) metadata.direct = false;
    NUVRA_TRY_VOID(merge_parameter(into, name, std::move(metadata), catalog, message_id));
  }
  return {};
}

}  // namespace

// The message depends only on the name, so place_reference_depth_error can recognise this error by
// equality.
I18nError reference_depth_error(std::string_view name) {
  return make_i18n_error("I18N_REFERENCE_CYCLE", "reference chain is nested more than " +
                                                     std::to_string(MAX_REFERENCE_DEPTH) + " deep at " +
                                                     std::string(name));
}

I18nError place_reference_depth_error(I18nError error, std::string_view reference, const fluent::Pattern& pattern,
                                      const CheckedCatalog& catalog, std::string_view message_id) {
  // Only an error without a path that was raised for exactly this reference is placed. Any other
  // error, including a depth error raised further down for another name, is returned unchanged.
  if (error.path || error != reference_depth_error(reference)) return error;
  std::optional<ByteRange> at;
  auto on_expression = [&](const fluent::Expression& e) {
    if (at) return false;
    if (e.kind == fluent::ExpressionKind::MessageReference) {
      const PublicOutput output{std::string(e.id.name.text),
                                e.has_attribute ? std::optional<std::string>(e.attribute.name.text) : std::nullopt};
      // A message reference matches by its output name; for example, id greeting with attribute
      // title matches "greeting.title".
      if (output_name(output) == reference) at = e.id.name.range();
    } else if (e.kind == fluent::ExpressionKind::TermReference) {
      // A term reference is passed with a leading '-', so "-brand" matches the term brand.
      if (reference.starts_with('-') && reference.substr(1) == e.id.name.text) at = e.id.name.range();
    }
    // Returning false once a match is found stops the walk at the first matching reference in
    // pattern order.
    return !at;
  };
  auto on_named = [](const fluent::NamedArgument&) {};
  walk_pattern(pattern, on_expression, on_named);
  if (!at) return error;
  return with_message_id(source_error_at(std::move(error), catalog.path, catalog.text, at->start, at->end),
                         message_id);
}

std::string output_name(const PublicOutput& output) {
  return output.attribute ? output.message_id + "." + *output.attribute : output.message_id;
}

const Definition* find_output_definition(const CatalogGraph& graph, const PublicOutput& output, std::string_view locale,
                                         std::optional<std::string_view> package) {
  return find_definition(graph, output.message_id, output_rank(output), output_attribute(output), locale, package);
}

const Definition* output_definition_in(const CatalogGraph& graph, const PublicOutput& output, size_t catalog) {
  return definition_in(graph, output.message_id, output_rank(output), output_attribute(output), catalog);
}

I18nResult<const Definition*> select_owner_source(const CatalogGraph& graph, const PublicOutput& output) {
  // The owner map links the message id to its package. The definition is then searched in that
  // package's source locale.
  auto owner = graph.owners.find(output.message_id);
  if (owner == graph.owners.end())
    return plain_error("I18N_UNKNOWN_PUBLIC_MESSAGE", "message " + output.message_id + " has no defining package");
  const PackageSpec& package = graph.packages.at(owner->second);
  const Definition* found = find_output_definition(graph, output, package.source_locale, owner->second);
  if (!found) return plain_error("I18N_OWNER_SOURCE_OUTPUT_MISSING", "owner source is missing output " + output_name(output));
  return found;
}

std::vector<PublicOutput> pattern_public_references(const fluent::Pattern& pattern) {
  // References are collected in walk order with repeats kept. Merging the same interface twice
  // only duplicates declarations, and finish_interface removes those duplicates.
  std::vector<PublicOutput> references;
  auto on_expression = [&](const fluent::Expression& e) {
    if (e.kind == fluent::ExpressionKind::MessageReference) {
      references.push_back({std::string(e.id.name.text),
                            e.has_attribute ? std::optional<std::string>(e.attribute.name.text) : std::nullopt});
    }
    return true;
  };
  auto on_named = [](const fluent::NamedArgument&) {};
  walk_pattern(pattern, on_expression, on_named);
  return references;
}

std::vector<std::string_view> pattern_private_terms(const fluent::Pattern& pattern) {
  std::vector<std::string_view> terms;
  auto on_expression = [&](const fluent::Expression& e) {
    if (e.kind == fluent::ExpressionKind::TermReference) terms.push_back(e.id.name.text);
    return true;
  };
  auto on_named = [](const fluent::NamedArgument&) {};
  walk_pattern(pattern, on_expression, on_named);
  return terms;
}

I18nResult<void> merge_parameter(Interface& interface, const std::string& name, ParameterMetadata incoming,
                                 const CheckedCatalog& catalog, std::string_view message_id) {
  auto found = interface.find(name);
  // The first occurrence of a name is inserted as it is. Any later occurrence must have the same
  // type_name, its direct flag is ORed in, and its declarations are appended for finish_interface
  // to sort and deduplicate.
  if (found == interface.end()) {
    interface.emplace(name, std::move(incoming));
    return {};
  }
  ParameterMetadata& present = found->second;
  if (present.type_name != incoming.type_name) {
    return nuvra::unexpected(catalog_error_at("I18N_TRANSITIVE_TYPE_CONFLICT",
                                              "$" + name + " is inherited as both " + present.type_name + " and " +
                                                  incoming.type_name,
                                              catalog, message_id));
  }
  present.direct = present.direct || incoming.direct;
  auto& list = present.declarations;
  list.insert(list.end(), std::make_move_iterator(incoming.declarations.begin()),
              std::make_move_iterator(incoming.declarations.end()));
  return {};
}

void finish_interface(Interface& interface) {
  for (auto& [name, metadata] : interface) {
    auto& list = metadata.declarations;
    std::stable_sort(list.begin(), list.end(), declaration_before);
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
}

I18nResult<Interface> build_output_interface(const CatalogGraph& graph, const PublicOutput& output,
                                             ReferenceStack& stack) {
  NUVRA_TRY(const Interface* interface, output_interface(graph, output, stack));
  return *interface;
}

I18nResult<const Interface*> output_interface(const CatalogGraph& graph, const PublicOutput& output,
                                              ReferenceStack& stack) {
  // The checks run in a fixed order. The cycle check comes before the cache, so a re-entered
  // output fails even when it is cached. The cache comes before the depth limit, so a finished
  // output is returned at any depth. The output is pushed before its references are walked, so
  // re-entry can be detected.
  ReferenceEntry self{false, output, {}, 0};
  if (on_stack(stack, self))
    return plain_error("I18N_REFERENCE_CYCLE", "public reference cycle reaches " + output_name(output));
  if (auto done = graph.output_interfaces.find(output); done != graph.output_interfaces.end()) return &done->second;
  // At the limit, the error names this output. The caller's place_reference_depth_error then
  // positions it at the reference in the caller's pattern.
  if (stack.entries.size() >= MAX_REFERENCE_DEPTH) return nuvra::unexpected(reference_depth_error(output_name(output)));
  stack.entries.push_back(self);

  NUVRA_TRY(const Definition* source, select_owner_source(graph, output));
  const size_t k = source->catalog;
  const CheckedCatalog& catalog = graph.catalogs[k];
  const fluent::Entry& message = *source->message;
  const fluent::Pattern& pattern = *source->pattern;
  NUVRA_TRY(const MessageFacts* facts, message_facts(graph, k, message));
  NUVRA_TRY_VOID(check_message_unused_params(graph, k, message));

  Interface interface;
  for (std::string_view variable : pattern_variables(pattern)) {
    std::string name(variable);
    ParameterMetadata metadata;
    metadata.direct = true;
    // A declared variable takes its type and position from its @param. An undeclared one fails
    // under the Error policy; otherwise it becomes scalar, anchored at its first reference or at
    // the message id, and marked unannotated.
    if (const ParamDeclaration* d = facts->declaration(name)) {
      metadata.type_name = d->type_name;
      metadata.declarations.push_back(declaration_at(catalog, {d->start, d->end}, d->description, true));
    } else if (catalog.missing_param_type == MissingParamTypePolicy::Error) {
      return nuvra::unexpected(catalog_error_at(
          "I18N_PARAM_MISSING", "message " + output.message_id + " uses $" + name + " without an @param declaration",
          catalog, output.message_id));
    } else {
      metadata.type_name = "scalar";
      metadata.declarations.push_back(declaration_at(
          catalog, first_reference(*facts, name).value_or(message.id.name.range()), std::nullopt, false));
    }
    NUVRA_TRY_VOID(merge_parameter(interface, name, std::move(metadata), catalog, output.message_id));
  }
  for (const PublicOutput& reference : pattern_public_references(pattern)) {
    auto inherited = output_interface(graph, reference, stack);
    if (!inherited)
      return nuvra::unexpected(place_reference_depth_error(std::move(inherited).error(), output_name(reference),
                                                           pattern, catalog, output.message_id));
    NUVRA_TRY_VOID(merge_all(interface, **inherited, true, catalog, output.message_id));
  }
  // Terms are resolved in catalog k, the catalog of the owner's source definition.
  for (std::string_view term : pattern_private_terms(pattern)) {
    auto inherited = private_term_interface(graph, k, term, stack, output.message_id);
    if (!inherited)
      return nuvra::unexpected(place_reference_depth_error(std::move(inherited).error(), "-" + std::string(term),
                                                           pattern, catalog, output.message_id));
    NUVRA_TRY_VOID(merge_all(interface, std::move(*inherited), false, catalog, output.message_id));
  }
  stack.entries.pop_back();
  finish_interface(interface);
  // The finished interface is stored in the graph's cache, so later calls return it without
  // walking the pattern again. The output is popped from the stack first, so only outputs on the
  // current path count as cycles.
  return &graph.output_interfaces.emplace(output, std::move(interface)).first->second;
}

I18nResult<Interface> private_term_interface(const CatalogGraph& graph, size_t catalog_index, std::string_view term,
                                             ReferenceStack& stack, std::string_view message_id) {
  // A term is keyed by catalog index and name, so terms with the same name in different catalogs
  // are kept apart.
  ReferenceEntry self{true, {}, std::string(term), catalog_index};
  if (on_stack(stack, self))
    return plain_error("I18N_REFERENCE_CYCLE", "message/term reference cycle reaches -" + std::string(term));
  if (auto done = graph.term_interfaces.find(std::pair(catalog_index, std::string(term)));
      done != graph.term_interfaces.end())
    return done->second;
  const CheckedCatalog& catalog = graph.catalogs[catalog_index];
  auto found = catalog.parsed->terms.find(term);
  if (found == catalog.parsed->terms.end()) {
    return nuvra::unexpected(catalog_error_at("I18N_OWNER_SOURCE_OUTPUT_MISSING",
                                              "source message references missing private term -" + std::string(term),
                                              catalog, message_id));
  }
  const fluent::Pattern& value = found->second->value;
  // A term may not use variables, so its interface holds only what it inherits from its
  // references.
  if (!pattern_variables(value).empty()) {
    return nuvra::unexpected(catalog_error_at("I18N_UNSUPPORTED_TERM_VARIABLE",
                                              "private term -" + std::string(term) +
                                                  " uses variables; parameterized private terms are not supported yet",
                                              catalog, message_id));
  }
  // The depth limit is checked after the lookup and the variable check. A missing term or a term
  // that uses variables is therefore reported before depth.
  if (stack.entries.size() >= MAX_REFERENCE_DEPTH)
    return nuvra::unexpected(reference_depth_error("-" + std::string(term)));
  stack.entries.push_back(self);
  Interface interface;
  for (const PublicOutput& reference : pattern_public_references(value)) {
    auto inherited = output_interface(graph, reference, stack);
    if (!inherited)
      return nuvra::unexpected(place_reference_depth_error(std::move(inherited).error(), output_name(reference), value,
                                                           catalog, message_id));
    NUVRA_TRY_VOID(merge_all(interface, **inherited, true, catalog, message_id));
  }
  for (std::string_view nested : pattern_private_terms(value)) {
    auto inherited = private_term_interface(graph, catalog_index, nested, stack, message_id);
    if (!inherited)
      return nuvra::unexpected(place_reference_depth_error(std::move(inherited).error(), "-" + std::string(nested),
                                                           value, catalog, message_id));
    NUVRA_TRY_VOID(merge_all(interface, std::move(*inherited), false, catalog, message_id));
  }
  stack.entries.pop_back();
  finish_interface(interface);
  // The cache keeps its own copy of the interface, and the caller receives a separate copy by
  // value.
  graph.term_interfaces.emplace(std::pair(catalog_index, std::string(term)), interface);
  return interface;
}

}  // namespace nuvra::i18n
