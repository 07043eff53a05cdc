// Where a Slot may stand: only as a placeable holding nothing but the Slot variable, and
// every Slot parameter of an output must be placed on every reachable path of its selected
// translation, public references followed. A select keeps, per Slot, the smallest count
// over its variants; placeables in sequence add up.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "i18n/compiler/translation_checks.h"

namespace nuvra::i18n {

// Slot name to how often it is placed; a name that is not placed may be absent.
using SlotCounts = std::map<std::string, uint32_t, std::less<>>;

// The names of the contract whose type is exactly Slot, ascending.
std::vector<std::string> slot_parameters(const TextMap<std::string>& contract);

I18nResult<void> check_output_slots(const CatalogGraph& graph, const PublicOutput& output,
                                    const LocaleGraph& locale_graph, const TextMap<std::string>& contract);

}  // namespace nuvra::i18n
