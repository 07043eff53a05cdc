// The fallback map (locale to the locales that may supply what it lacks, in order of
// preference): its cycle check and the depth-first chain of locales searched for one
// requested locale. Both walk with explicit stacks, so a long chain cannot exhaust the
// call stack.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/formats/i18n_error.h"

namespace nuvra::i18n {

using FallbackMap = std::map<std::string, std::vector<std::string>, std::less<>>;

// Depth-first from each key in ascending order; I18N_FALLBACK_CYCLE names the first locale
// met a second time on the current path.
I18nResult<void> check_fallback_cycles(const FallbackMap& fallbacks);

// Appends the depth-first pre-order of the graph below `locale`, skipping locales already
// in `chain`. The caller seeds the chain with the requested locale.
void fallback_chain(const FallbackMap& fallbacks, std::string_view locale, std::vector<std::string>& chain);

}  // namespace nuvra::i18n
