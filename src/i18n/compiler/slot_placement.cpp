// Slot counting. Counts of an output depend only on the output (the contract is shared by
// the whole check), so each is computed once per check: shared reference chains stay
// linear instead of doubling per level.
#include "i18n/compiler/slot_placement.h"

#include <algorithm>

#include "i18n/compiler/source_ranges.h"

namespace nuvra::i18n {

namespace {

using fluent::Expression;
using fluent::ExpressionKind;

// Shared state for one check. `stack` holds the outputs whose counting is in progress and is used
// to find cycles. `done` keeps finished counts per output, so an output reached through several
// references is counted only once. `contract` is the checked output's contract, and it is applied
// to every referenced output's pattern too.
struct SlotContext {
  const CatalogGraph& graph;
  const std::vector<CheckedCatalog>& catalogs;
  const LocaleGraph& locale_graph;
  const TextMap<std::string>& contract;
  std::vector<PublicOutput> stack;
  std::map<PublicOutput, SlotCounts> done;
};

// Where errors of the pattern being counted point.
struct Site {
  const CheckedCatalog& catalog;
  std::string_view message_id;
};

// Only a variable reference whose contract type is exactly "Slot" qualifies. A variable that is
// missing from the contract is never a Slot.
bool is_slot_variable(const SlotContext& context, const Expression& e) {
  if (e.kind != ExpressionKind::VariableReference) return false;
  auto found = context.contract.find(e.id.name.text);
  return found != context.contract.end() && found->second == "Slot";
}

// Places the error at the expression's range in the site's catalog and tags it with the site's
// message id. If that range cannot be computed, the source-map error is returned instead of the
// intended one.
nuvra::Unexpected<I18nError> error_at(const Site& site, const Expression& e, std::string code, std::string message) {
  I18nError error = make_i18n_error(std::move(code), std::move(message));
  auto range = catalog_inline_range(e, site.catalog);
  if (!range) return nuvra::unexpected(std::move(range).error());
  return nuvra::unexpected(
      with_message_id(source_error_at(std::move(error), site.catalog.path, site.catalog.text, range->start, range->end),
                      site.message_id));
}

// Placeables in sequence add up, for example {a:1} plus {a:1, b:2} gives {a:2, b:2}.
void add_counts(SlotCounts& into, const SlotCounts& more) {
  for (const auto& [name, count] : more) into[name] += count;
}

// Counting outputs, patterns and expressions recurse into each other, so these are declared ahead.
I18nResult<SlotCounts> count_output_slots(const PublicOutput& output, SlotContext& context);
I18nResult<SlotCounts> count_pattern_slots(const fluent::Pattern& pattern, const Site& site, SlotContext& context);

I18nResult<SlotCounts> count_expression_slots(const Expression& e, const Site& site, SlotContext& context) {
  switch (e.kind) {
    case ExpressionKind::Select: {
      // The selector is checked before any variant is counted.
      if (is_slot_variable(context, *e.inner))
        return error_at(site, *e.inner, "I18N_SLOT_SELECTOR", "Slot values cannot be selectors");
      // The smallest count of each name over the variants. Names that some variant does
      // not place are dropped rather than kept at 0 (nothing tells the two apart), and
      // each merge walks the smaller side, so many variants cost no more than their size.
      SlotCounts result;
      // The first variant seeds the result. With no variants the result stays empty.
      bool first = true;
      for (const fluent::Variant& variant : e.variants) {
        NUVRA_TRY(SlotCounts counts, count_pattern_slots(variant.value, site, context));
        if (first) {
          result = std::move(counts);
          first = false;
          continue;
        }
        // Worked example: result {a:2, b:1} and counts {a:1} make `small` the counts. `both`
        // becomes {a:1}, and b is dropped because one side lacks it.
        const bool result_smaller = result.size() <= counts.size();
        const SlotCounts& small = result_smaller ? result : counts;
        const SlotCounts& large = result_smaller ? counts : result;
        SlotCounts both;
        for (const auto& [name, count] : small) {
          auto other = large.find(name);
          // Entries whose minimum is 0 are left out, so the result only ever holds placed names.
          if (other != large.end() && std::min(count, other->second) != 0)
            both.emplace_hint(both.end(), name, std::min(count, other->second));
        }
        result = std::move(both);
      }
      return result;
    }
    case ExpressionKind::VariableReference:
      // A bare Slot counts once here. Wrapped in an inner placeable, it is rejected by the
      // Placeable case instead.
      if (is_slot_variable(context, e)) return SlotCounts{{std::string(e.id.name.text), 1u}};
      return SlotCounts{};
    // A reference contributes the counts of the referenced output (with its attribute, if any), as
    // if its pattern were placed inline.
    case ExpressionKind::MessageReference:
      return count_output_slots({std::string(e.id.name.text), e.has_attribute
                                                                  ? std::optional<std::string>(e.attribute.name.text)
                                                                  : std::nullopt},
                                context);
    case ExpressionKind::FunctionReference:
      // Fluent named argument values are literals, so only positional arguments can be a variable.
      // A call's result counts nothing.
      for (const Expression& argument : e.arguments.positional) {
        if (is_slot_variable(context, argument)) {
          return error_at(site, argument, "I18N_SLOT_FUNCTION",
                          "Slot values cannot be passed to authored Fluent functions");
        }
      }
      return SlotCounts{};
    // Any Slot counted inside a nested placeable is rejected, whether it is placed directly or
    // through a referenced message.
    case ExpressionKind::Placeable: {
      NUVRA_TRY(SlotCounts inner, count_expression_slots(*e.inner, site, context));
      for (const auto& [name, count] : inner) {
        if (count != 0) return error_at(site, e, "I18N_SLOT_NESTED", "Slot values must be direct standalone placeables");
      }
      return SlotCounts{};
    }
    // Literals and term references count nothing; terms are not followed here.
    default: return SlotCounts{};
  }
}

// Text elements contribute nothing, and each placeable's counts are added.
I18nResult<SlotCounts> count_pattern_slots(const fluent::Pattern& pattern, const Site& site, SlotContext& context) {
  SlotCounts counts;
  for (const fluent::PatternElement& element : pattern.elements) {
    if (element.kind != fluent::PatternElementKind::Placeable) continue;
    NUVRA_TRY(SlotCounts more, count_expression_slots(*element.expression, site, context));
    add_counts(counts, more);
  }
  return counts;
}

I18nResult<SlotCounts> count_output_slots(const PublicOutput& output, SlotContext& context) {
  // The cycle check runs before the cache lookup. An output enters `done` only after it leaves the
  // stack, so no output is in both.
  if (std::find(context.stack.begin(), context.stack.end(), output) != context.stack.end()) {
    return nuvra::unexpected(
        make_i18n_error("I18N_REFERENCE_CYCLE", "public reference cycle reaches " + output_name(output)));
  }
  if (auto done = context.done.find(output); done != context.done.end()) return done->second;
  // `locale_graph.outputs` gives the index of the catalog whose definition was selected. If that
  // entry or the definition is missing, the result is an I18N_INTERNAL_GRAPH error.
  auto selected = context.locale_graph.outputs.find(output);
  const Definition* definition = selected == context.locale_graph.outputs.end()
                                     ? nullptr
                                     : output_definition_in(context.graph, output, selected->second);
  if (!definition) {
    return nuvra::unexpected(make_i18n_error("I18N_INTERNAL_GRAPH",
                                             "linked graph omitted public reference " + output_name(output)));
  }
  context.stack.push_back(output);
  auto counts =
      count_pattern_slots(*definition->pattern, Site{context.catalogs[selected->second], output.message_id}, context);
  // The pop happens on failure too, but only successful counts are cached.
  context.stack.pop_back();
  if (counts) context.done.emplace(output, *counts);
  return counts;
}

}  // namespace

std::vector<std::string> slot_parameters(const TextMap<std::string>& contract) {
  std::vector<std::string> names;
  for (const auto& [name, type] : contract) {
    if (type == "Slot") names.push_back(name);
  }
  return names;
}

I18nResult<void> check_output_slots(const CatalogGraph& graph, const PublicOutput& output,
                                    const LocaleGraph& locale_graph, const TextMap<std::string>& contract) {
  const std::vector<std::string> required = slot_parameters(contract);
  // Without Slot parameters, counting and its cycle checks are skipped entirely.
  if (required.empty()) return {};
  const std::vector<CheckedCatalog>& catalogs = graph.catalogs;
  // A fresh context is built per call, so the cache lasts only for this output's check.
  SlotContext context{graph, catalogs, locale_graph, contract, {}, {}};
  NUVRA_TRY(SlotCounts counts, count_output_slots(output, context));
  for (const std::string& name : required) {
    auto found = counts.find(name);
    // A name passes only when it is present with a nonzero count, and the first failing name in
    // `required` order is reported. For example, Slots a and b with counts {a:1} report b. `at`
    // finds the output because counting it succeeded.
    if (found != counts.end() && found->second != 0) continue;
    return nuvra::unexpected(catalog_error_at("I18N_REQUIRED_SLOT_MISSING",
                                              "translation of " + output_name(output) + " omits required Slot $" +
                                                  name + " on a reachable path",
                                              catalogs[locale_graph.outputs.at(output)], output.message_id));
  }
  return {};
}

}  // namespace nuvra::i18n
