// The run-time Fluent bundle of one bundle locale and its four functions: NUVRA_TEXT places
// a checked text argument, SLOT a Slot marker, NUMBER a number through a named number
// profile, and NUVRA_PLURAL picks a numeric select's variant key (exact value first, else the
// CLDR plural category, read exactly however many digits the value has). A refusal is the error value with its reason, which the bundle
// writes as NAME() and records as a formatting error, so message resolution fails.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fluent/bundle.h"
#include "i18n/formats/format_registry.h"
#include "i18n/formats/i18n_error.h"
#include "i18n/locale.h"

namespace nuvra::i18n {

// Number formatting for NUMBER, plugged in by the catalog loader: `format` formats the
// `value` text with the number profile `profile` of `profiles` for the canonical `locale`,
// or returns an I18nError (unknown profile, bad value, missing data), which NUMBER turns
// into its error value with the error's message as the reason. `context` is passed through unchanged (a formatter cache, say); it
// must outlive the bundle. Without `format`, NUMBER always refuses.
struct NumberFormatHook {
  I18nResult<std::string> (*format)(void* context, const ProfileMap<NumberProfile>& profiles,
                                    std::string_view locale, std::string_view profile,
                                    std::string_view value) = nullptr;
  void* context = nullptr;
};

// Registers NUVRA_TEXT, SLOT, NUMBER (capturing a copy of `registry`, the canonical text of
// `locale` and `number_format`) and NUVRA_PLURAL (capturing the locale's cardinal and ordinal
// plural rules) on `bundle`, which must be fresh and should have isolation switched off.
// Fails with I18N_FORMAT_LOCALE "invalid format locale {quoted locale}: {reason}" when ICU
// cannot hold the locale whole (check_icu_capacity), with I18N_PLURAL_DATA when plural rules
// cannot be loaded; the caller then drops the bundle. A name already taken is a broken
// invariant (InternalError).
I18nResult<void> build_runtime_bundle(fluent::Bundle& bundle, const Locale& locale, const FormatRegistrySpec& registry,
                                      NumberFormatHook number_format);

// A value's text: a string's text, a number's shortest round-trip text without exponent;
// none for every other kind.
std::optional<std::string> fluent_value_text(const fluent::Value& value);

// fluent_value_text of the named value `name` (binary search; `named` sorted by name).
std::optional<std::string> named_arg_text(std::span<const fluent::NamedValue> named, std::string_view name);

}  // namespace nuvra::i18n
