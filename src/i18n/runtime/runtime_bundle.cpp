// build_runtime_bundle and the four run-time functions. Each function reads its
// (positional, sorted named) values and returns a string value or the error value; the
// plural rules are ICU's, loaded once per bundle and captured by NUVRA_PLURAL.
#include "i18n/runtime/runtime_bundle.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/ures.h>

#include <algorithm>
#include <memory>

#include "i18n/format/number_format.h"
#include "i18n/format/plural_selection.h"
#include "i18n/runtime/text_shapes.h"
#include "util/internal_error.h"

namespace nuvra::i18n {

using fluent::FunctionArgs;
using fluent::NamedValue;
using fluent::Value;
using fluent::ValueKind;

// Only String and Number values have text; every other kind gives none, which each function below
// turns into its NO_TEXT refusal.
std::optional<std::string> fluent_value_text(const Value& value) {
  if (value.kind == ValueKind::String) return value.text;
  if (value.kind == ValueKind::Number) return fluent::number_value_text(value.number);
  return std::nullopt;
}

std::optional<std::string> named_arg_text(std::span<const NamedValue> named, std::string_view name) {
  // The comparator looks only at names, so `named` must already be sorted by name. A missing name
  // and a value with no text both come back as none, so callers cannot tell the two apart.
  auto it = std::lower_bound(named.begin(), named.end(), name,
                             [](const NamedValue& a, std::string_view n) { return a.name < n; });
  if (it == named.end() || it->name != name) return std::nullopt;
  return fluent_value_text(it->value);
}

namespace {

// Wraps the text in FSI and PDI so the surrounding message's direction cannot leak into it. The
// reserve assumes the two marks take six bytes together.
std::string isolated(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 6);
  out += fluent::FSI;
  out += text;
  out += fluent::PDI;
  return out;
}

// The reasons of the refusals, for the formatting error the resolver records.
constexpr std::string_view ONE_POSITIONAL = "takes one positional argument and no named ones";
constexpr std::string_view NO_TEXT = "its argument has no text";

// The reason becomes the error value's text, which the bundle records as the formatting error.
Value refuse(std::string_view reason) { return Value::error(std::string(reason)); }

// Bidi controls and paragraph boundaries are refused before isolating, because either one could
// end the isolate early or split the surrounding paragraph.
Value nuvra_text(const void*, const FunctionArgs& args) {
  if (!args.named.empty() || args.positional.empty()) return refuse(ONE_POSITIONAL);
  std::optional<std::string> text = fluent_value_text(args.positional[0]);
  if (!text) return refuse(NO_TEXT);
  if (contains_bidi_control(*text)) return refuse("the text contains a bidi-control character");
  if (contains_paragraph_boundary(*text)) return refuse("the text contains a paragraph boundary");
  return Value::string(isolated(*text));
}

// The marker is passed through unchanged and not isolated, so check_required_slots can still find
// it byte for byte in the resolved text.
Value slot(const void*, const FunctionArgs& args) {
  if (!args.named.empty() || args.positional.empty()) return refuse(ONE_POSITIONAL);
  std::optional<std::string> text = fluent_value_text(args.positional[0]);
  if (!text) return refuse(NO_TEXT);
  if (!is_slot_marker_text(*text)) return refuse("its argument is not a Slot marker");
  return Value::string(std::move(*text));
}

// A per-bundle copy of the registry, the canonical locale text and the hook, owned by the NUMBER
// function.
struct NumberState {
  FormatRegistrySpec registry;
  std::string locale;
  NumberFormatHook hook;
};

Value number(const void* state_ptr, const FunctionArgs& args) {
  const auto& state = *static_cast<const NumberState*>(state_ptr);
  if (args.positional.empty()) return refuse("needs a number operand");
  std::optional<std::string> value = fluent_value_text(args.positional[0]);
  if (!value) return refuse(NO_TEXT);
  std::optional<std::string> profile = named_arg_text(args.named, "profile");
  // The profile lookup comes first, and then the size check rules out any other named argument
  // next to profile.
  if (!profile || args.named.size() != 1) return refuse("takes exactly one named argument, profile");
  if (!state.hook.format) return refuse("no number formatting is plugged in");
  I18nResult<std::string> formatted =
      state.hook.format(state.hook.context, state.registry.number, state.locale, *profile, *value);
  // A hook failure keeps only the error's message, which becomes NUMBER's refusal reason.
  if (!formatted) return Value::error(formatted.error().message);
  return Value::string(isolated(*formatted));
}

// Owns both rule sets; the struct is moved into NUVRA_PLURAL's function so the rules live as long
// as the bundle.
struct PluralState {
  std::unique_ptr<icu::PluralRules> cardinal;
  std::unique_ptr<icu::PluralRules> ordinal;
};

Value nuvra_plural(const void* state_ptr, const FunctionArgs& args) {
  const auto& state = *static_cast<const PluralState*>(state_ptr);
  // Unknown named arguments are refused before the operand is checked.
  for (const NamedValue& named : args.named)
    if (named.name != "mode" && named.name != "exact") return refuse("takes only the named arguments mode and exact");
  if (args.positional.empty()) return refuse("needs a number operand");
  std::optional<std::string> value = fluent_value_text(args.positional[0]);
  if (!value) return refuse(NO_TEXT);
  std::optional<std::string> exact = named_arg_text(args.named, "exact");
  std::string mode = named_arg_text(args.named, "mode").value_or("cardinal");
  // The canonical form is used only to match exact items; ICU is still given the value exactly as
  // written.
  std::optional<std::string> canon = canonical_decimal_text(*value);
  if (!canon) return refuse("its value is not a canonical decimal");
  // `exact` is a comma-separated list of number:key items, and the first item whose number matches
  // wins. For example, with exact "0:none,1:single" and value "1", the first item does not match
  // and the second returns "single". An item whose number is not a canonical decimal is skipped,
  // but an item without ':' refuses the whole call, and an empty list counts as such an item.
  if (exact) {
    std::string_view items = *exact;
    while (true) {
      size_t comma = items.find(',');
      std::string_view item = items.substr(0, comma);
      size_t colon = item.find(':');
      if (colon == std::string_view::npos) return refuse("an exact item has no ':'");
      std::optional<std::string> number = canonical_decimal_text(item.substr(0, colon));
      // The key is everything after the first ':', so later colons stay part of the key.
      if (number && *number == *canon) return Value::string(std::string(item.substr(colon + 1)));
      if (comma == std::string_view::npos) break;
      items.remove_prefix(comma + 1);
    }
  }
  // When mode is absent it defaults to cardinal; any other mode has no rules and is refused.
  const icu::PluralRules* rules = mode == "ordinal"    ? state.ordinal.get()
                                 : mode == "cardinal" ? state.cardinal.get()
                                                      : nullptr;
  if (!rules) return refuse("its mode is neither cardinal nor ordinal");
  // Operands come from the value as given, so visible fraction digits count (1.0 is not 1).
  auto category = select_plural(*rules, *value);
  if (!category) return refuse("the plural operands of its value cannot be computed: " + category.error());
  return Value::string(std::move(*category));
}

// Whether ICU's plural data holds ordinal rules for exactly the locale `name` (ICU form).
bool has_ordinal_data(const char* name) {
  // ICU calls do nothing once status holds a failure, so the single check after all three lookups
  // covers the whole path down to the locale's entry.
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* plurals = ures_openDirect(nullptr, "plurals", &status);
  UResourceBundle* table = ures_getByKey(plurals, "locales_ordinals", nullptr, &status);
  UResourceBundle* entry = ures_getByKey(table, name, nullptr, &status);
  bool found = U_SUCCESS(status);
  ures_close(entry);
  ures_close(table);
  ures_close(plurals);
  return found;
}

I18nError plural_data_error(std::string_view kind, const std::string& locale, std::string_view reason) {
  return make_i18n_error("I18N_PLURAL_DATA", "could not load " + std::string(kind) + " plural rules for " + locale +
                                                 ": " + std::string(reason));
}

}  // namespace

I18nResult<void> build_runtime_bundle(fluent::Bundle& bundle, const Locale& locale, const FormatRegistrySpec& registry,
                                      NumberFormatHook number_format) {
  ensure(bundle.add_function("NUVRA_TEXT", fluent::Function{nuvra_text}), "NUVRA_TEXT registration failed");
  ensure(bundle.add_function("SLOT", fluent::Function{slot}), "SLOT registration failed");
  // The same canonical text feeds NUMBER's state, the ICU locale and every error message.
  std::string text = write_locale(locale);
  ensure(bundle.add_function("NUMBER", fluent::make_function(number, NumberState{registry, text, number_format})),
         "NUMBER registration failed");

  // ICU's plural loader copies the locale's name into a fixed buffer.
  if (auto fits = check_icu_capacity(locale); !fits) return unexpected(format_locale_error(text, fits.error()));
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale icu_locale = icu::Locale::forLanguageTag(text, status);
  // A language tag that ICU cannot parse is reported as a failure to load the cardinal rules.
  if (U_FAILURE(status)) return unexpected(plural_data_error("cardinal", text, u_errorName(status)));
  PluralState plurals;
  plurals.cardinal.reset(icu::PluralRules::forLocale(icu_locale, UPLURAL_TYPE_CARDINAL, status));
  if (U_FAILURE(status) || !plurals.cardinal)
    return unexpected(plural_data_error("cardinal", text, u_errorName(status)));

  // ICU itself would fall back to built-in rules silently; walk the chain to find real
  // data, asking root last (its rules give every value "other", as most languages need).
  std::string name = icu_locale.getBaseName();
  // Strips one '_' subtag at a time until a name has ordinal data. For example, "sr_Latn_RS" tries
  // "sr_Latn_RS", then "sr_Latn", then "sr", and if none of them has data the name becomes empty.
  while (!name.empty() && name != "root" && !has_ordinal_data(name.c_str())) {
    size_t cut = name.rfind('_');
    name = cut == std::string::npos ? std::string() : name.substr(0, cut);
  }
  if (name.empty()) name = "root";
  // When the walk ends at root, root itself must have ordinal data, or the bundle fails.
  if (name == "root" && !has_ordinal_data("root"))
    return unexpected(plural_data_error("ordinal", text, "no ordinal plural data in the locale's fallback chain"));
  // The rules are loaded for the name found by the walk, not for the requested locale, so ICU's
  // own fallback never applies.
  plurals.ordinal.reset(icu::PluralRules::forLocale(icu::Locale(name.c_str()), UPLURAL_TYPE_ORDINAL, status));
  if (U_FAILURE(status) || !plurals.ordinal) return unexpected(plural_data_error("ordinal", text, u_errorName(status)));

  // NUVRA_PLURAL is registered last, so it exists only once both rule sets have loaded.
  ensure(bundle.add_function("NUVRA_PLURAL", fluent::make_function(nuvra_plural, std::move(plurals))),
         "NUVRA_PLURAL registration failed");
  return {};
}

}  // namespace nuvra::i18n
