// Unicode locale identifiers: our strict parser (hyphen separators only, four fixed
// failure texts), canonicalisation with the CLDR alias data through ICU, the canonical
// BCP 47 writer, and the writing direction of a locale from its (likely) script.
// One idea: a parsed `Locale` is already in normal case and canonical subtag order;
// canonicalisation only applies the alias data to its language identifiers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/formats/i18n_error.h"
#include "util/result.h"

namespace nuvra::i18n {

// ---------------------------------------------------------------------------------------
// Parsed identifiers. Every text is an owned copy in normal case: language, variants and
// every extension subtag lower case, script title case, region upper case.

struct LanguageId {
  std::string language = "und";
  std::string script;                 // empty when absent
  std::string region;                 // empty when absent
  std::vector<std::string> variants;  // sorted, distinct
  bool operator==(const LanguageId&) const = default;
};

// A Unicode `-u-` keyword or a transformed `-t-` field: a two-character key and its value
// subtags joined by "-" (empty for a bare Unicode key).
struct ExtensionField {
  std::string key;
  std::string value;
  bool operator==(const ExtensionField&) const = default;
};

struct OtherExtension {
  char singleton = 0;  // lower-case letter or digit, not 't', 'u' or 'x'
  std::vector<std::string> subtags;
  bool operator==(const OtherExtension&) const = default;
};

struct Locale {
  LanguageId id;
  bool has_unicode = false;
  std::vector<std::string> unicode_attributes;   // sorted, distinct
  std::vector<ExtensionField> unicode_keywords;  // sorted by key; first of a repeated key kept
  bool has_transform = false;
  std::optional<LanguageId> transform_language;
  std::vector<ExtensionField> transform_fields;  // sorted by key; first of a repeated key kept
  std::vector<OtherExtension> other_extensions;  // sorted by singleton
  std::vector<std::string> private_use;          // empty when there is no `-x-`
  bool operator==(const Locale&) const = default;
};

// ---------------------------------------------------------------------------------------
// Strict parsing.

enum class LocaleParseError : uint8_t {
  InvalidLanguage,
  InvalidSubtag,
  InvalidExtension,
  DuplicatedExtension
};

// "The given language subtag is invalid", "Invalid subtag", "Invalid extension",
// "Duplicated extension".
std::string_view locale_parse_error_text(LocaleParseError error);

// Parses a Unicode BCP 47 locale identifier: "-" is the only separator, any letter case is
// accepted, and the empty text is an invalid language. Linear in the text's length.
Result<Locale, LocaleParseError> parse_locale(std::string_view text);

// Canonical BCP 47 text: "-" separators, normal case, extensions in singleton order with
// the private-use sequence last, the transformed language all lower case.
std::string write_locale(const Locale& locale);

// ---------------------------------------------------------------------------------------
// Canonicalisation (UTS #35 alias replacement with ICU's CLDR data: language, script,
// region and variant aliases, in the main identifier and in the transformed language).
// Extension keys and values are left as parsed. Throws InternalError only if ICU refuses
// an identifier our parser accepted.
Locale canonicalize_locale(Locale locale);

enum class LocaleErrorCode : uint8_t { Empty, Invalid };

struct LocaleError {
  LocaleErrorCode code = LocaleErrorCode::Invalid;
  std::string message;  // the ValueError text of the Python functions
  bool operator==(const LocaleError&) const = default;
};

// ---------------------------------------------------------------------------------------
// What ICU can hold. ICU keeps a locale ID in fixed buffers: the whole ID, keywords
// included, in 157 bytes and each keyword value in 96, both with the terminating NUL. Past
// them it truncates (root data), ignores a keyword (a numbering system) or overflows (the
// plural rules abort the process), so a locale ICU cannot hold whole is refused before any
// other ICU call sees it. What counts is ICU's own form of the tag ("en_US_POSIX",
// "en@calendar=gregorian;numbers=latn"), where BCP 47 keys and types take their longer
// legacy names and the "-u-" attributes, "-t-", "-x-" and other extensions are keywords.

inline constexpr size_t ICU_LOCALE_ID_BYTES = 156;
inline constexpr size_t ICU_KEYWORD_VALUE_BYTES = 95;

// Nothing when ICU holds `locale` whole; else the reason, "longer than ICU can hold (more
// than 156 bytes in ICU's form)" or, for one keyword, "{part} longer than ICU can hold (more
// than 95 bytes in ICU's form)" where the part is "\"-u-nu\" value", "\"-u-\" attributes"
// or "\"-x-\" subtags" (the same for "-t-" and the other singletons). A text of more than
// twice the ID limit is refused without asking ICU, whose form is never that much shorter.
Result<void, std::string> check_icu_capacity(const Locale& locale);

// The shared core of the two Python functions: "locale must not be empty" for zero bytes
// (no trimming), "invalid Unicode locale identifier {quoted text}: {reason}" for text the
// parser refuses (the parser's text) or whose canonical form ICU cannot hold
// (check_icu_capacity's reason), else the canonicalised locale.
Result<Locale, LocaleError> parse_and_canonicalize_locale(std::string_view text);

// The canonical text of `text` (core, then write_locale).
Result<std::string, LocaleError> canonical_locale_text(std::string_view text);

// ---------------------------------------------------------------------------------------
// Canonical check of the catalog compiler and the artifact loader: refuses, never rewrites.

// Nothing when `value` parses and equals its canonical text byte for byte; else an error
// with only code and message set: I18N_LOCALE_INVALID "{label} contains invalid locale
// {quoted value}: {parser text}", or with check_icu_capacity's reason when ICU cannot hold
// the canonical form, or I18N_LOCALE_NONCANONICAL "{label} must use canonical locale
// {quoted canonical}, got {quoted value}".
I18nResult<void> check_canonical_locale(std::string_view value, std::string_view label);

// The catalog compiler's check of the locales a compile request names: check_canonical_locale,
// with the canonical form's "-u-nu-" keyword checked before the value is compared with that
// form, so that no I18N_LOCALE_NONCANONICAL error names a form this check refuses. The
// keyword must name a numbering system that ICU can build for the locale (a system's own
// name, or one such as "native" that the locale's data resolves), as no number, date or
// time could be formatted for it otherwise. Else I18N_LOCALE_INVALID "{label} contains
// invalid locale {quoted value}: " followed by "unknown numbering system {quoted name}", or,
// for a bare "nu" key ("-nu-true" canonicalises to one), "keyword "nu" names no numbering
// system" when the value is canonical and "canonical form {quoted canonical} names no
// numbering system" when it is not. The artifact loader keeps to the canonical check, so
// stored artifacts load as before.
I18nResult<void> check_compile_locale(std::string_view value, std::string_view label);

// ---------------------------------------------------------------------------------------
// Writing direction.

enum class Direction : uint8_t { Ltr, Rtl };

// "ltr" or "rtl".
std::string_view direction_text(Direction direction);

// The direction of an ISO 15924 script code in title case; none for codes outside both
// tables (Zinh, Zyyy, Zzzz, Brai, Hrkt, unknown codes).
std::optional<Direction> script_direction(std::string_view script);

// The locale's own script, else the likely script from the CLDR likely-subtags data:
// language and region, then language alone, then "und" and region; "und" without a region
// has none. Lookups never fail; an unknown combination gives none.
std::optional<std::string> likely_script(const LanguageId& id);

// The core, then script_direction(likely_script(...)); none when there is no script or the
// script has no direction.
Result<std::optional<Direction>, LocaleError> locale_direction(std::string_view text);

}  // namespace nuvra::i18n
