// Cycle check and chain of the fallback map.
#include "i18n/compiler/fallback_graph.h"

#include <set>

namespace nuvra::i18n {

namespace {

// Returns a pointer into the map's own vector, or null when the locale has no entry. The map is
// only read during a walk, so the pointer stays usable for the whole walk.
const std::vector<std::string>* fallbacks_of(const FallbackMap& fallbacks, std::string_view locale) {
  auto found = fallbacks.find(locale);
  return found == fallbacks.end() ? nullptr : &found->second;
}

// One level of the explicit depth-first stack. It holds the locale, its fallback list and the
// index of the next child to enter.
struct Frame {
  std::string_view locale;
  const std::vector<std::string>* list;  // null: no fallbacks
  size_t next = 0;
};

}  // namespace

I18nResult<void> check_fallback_cycles(const FallbackMap& fallbacks) {
  // The done set is shared by all start keys, so each subtree is walked once across the whole
  // check. The visiting set holds only the current path. For example, with en-GB to [en] and en to
  // [], en is finished first; when en-GB later enters en, en is found done, leaves the path at
  // once and is not pushed.
  std::set<std::string_view, std::less<>> done;
  for (const auto& [key, unused] : fallbacks) {
    std::set<std::string_view, std::less<>> visiting;
    std::vector<Frame> stack;
    // visit(L): on the path twice is a cycle; done needs no second walk.
    auto enter = [&](std::string_view locale) -> I18nResult<void> {
      if (!visiting.insert(locale).second) {
        return nuvra::unexpected(make_i18n_error(
            "I18N_FALLBACK_CYCLE", "fallback graph contains a cycle through " + std::string(locale)));
      }
      if (done.contains(locale)) {
        visiting.erase(locale);
        return {};
      }
      stack.push_back({locale, fallbacks_of(fallbacks, locale)});
      return {};
    };
    NUVRA_TRY_VOID(enter(key));
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.list != nullptr && top.next < top.list->size()) {
        std::string_view next = (*top.list)[top.next++];
        // The enter call may push and reallocate the stack, which is why top is not touched after
        // it and the loop takes back() again.
        NUVRA_TRY_VOID(enter(next));
        continue;
      }
      // Every child has been entered, so the locale leaves the path and is recorded as finished.
      visiting.erase(top.locale);
      done.insert(top.locale);
      stack.pop_back();
    }
  }
  return {};
}

void fallback_chain(const FallbackMap& fallbacks, std::string_view locale, std::vector<std::string>& chain) {
  // The listed set is seeded from the caller's chain, so the requested locale is never appended
  // again. A locale reached by two paths appears once, at its first visit, and the set also keeps
  // the walk from looping.
  std::set<std::string, std::less<>> listed(chain.begin(), chain.end());
  std::vector<Frame> stack;
  if (const auto* list = fallbacks_of(fallbacks, locale)) stack.push_back({locale, list});
  while (!stack.empty()) {
    Frame& top = stack.back();
    // The list is never null here, because only locales with a non-null list are pushed.
    if (top.next >= top.list->size()) {
      stack.pop_back();
      continue;
    }
    const std::string& next = (*top.list)[top.next++];
    // A locale that is already listed is skipped together with its subtree. For example, with
    // de-CH to [de-DE, de], de-DE to [de], de to [en] and the chain seeded with [de-CH], the
    // result is [de-CH, de-DE, de, en]; the second de, reached from de-CH, is skipped.
    if (!listed.insert(next).second) continue;
    chain.push_back(next);
    if (const auto* list = fallbacks_of(fallbacks, next)) stack.push_back({next, list});
  }
}

}  // namespace nuvra::i18n
