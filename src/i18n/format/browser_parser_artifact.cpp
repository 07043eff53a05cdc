// The artifact is written twice over the same part writers: once inside the revision
// payload and once as the artifact, so the digest covers exactly the bytes a client reads.
#include "i18n/format/browser_parser_artifact.h"

#include "util/sha256.h"
#include "util/utf8.h"

namespace nuvra::i18n {
namespace {

// Writes a key and its string value as one object member; `is_first` is shared with the caller's
// other members so that only the first member goes without a separator.
void write_text_member(json::Writer& writer, bool& is_first, std::string_view key, std::string_view text) {
  json::write_key(writer, is_first, key);
  json::write_string(writer, text);
}

// The `uint32_t` widens to the writer's 64-bit integer, so the JSON holds the plain number, for
// example 3 for a primary group of three digits.
void write_u32_member(json::Writer& writer, bool& is_first, std::string_view key, uint32_t value) {
  json::write_key(writer, is_first, key);
  json::write_u64(writer, value);
}

// Every writer failure in this file surfaces under the one code I18N_BROWSER_PARSER_JSON, with the
// writer's own message as the text.
I18nError browser_json_error(const json::Error& failure) {
  return make_i18n_error("I18N_BROWSER_PARSER_JSON", failure.display());
}

}  // namespace

// A field-by-field copy that leaves out the numbering system; the caller picks the notation, so
// percent profiles can force Decimal while number profiles pass their own input notation.
BrowserNumberSymbols browser_number_symbols(const NumberParserData& data, NumberNotation notation) {
  BrowserNumberSymbols out;
  out.decimal = data.decimal;
  out.digits = data.digits;
  out.grouping = data.grouping;
  out.minus_prefix = data.minus_prefix;
  out.minus_suffix = data.minus_suffix;
  out.notation = notation;
  out.plus_prefix = data.plus_prefix;
  out.plus_suffix = data.plus_suffix;
  out.primary_group = data.primary_group;
  out.secondary_group = data.secondary_group;
  return out;
}

// Members are emitted in ascending key order (decimal, digits, grouping, minus_*, notation,
// plus_*, primary_group, secondary_group). The steps ignore their results, so the status is read
// once at the end.
json::Status write_number_symbols_json(json::Writer& writer, const BrowserNumberSymbols& symbols) {
  json::begin_object(writer);
  bool is_first = true;
  write_text_member(writer, is_first, "decimal", symbols.decimal);
  json::write_key(writer, is_first, "digits");
  json::begin_array(writer);
  bool digit_first = true;
  // Always ten digits, in array order, each as its own one-character string.
  for (char32_t digit : symbols.digits) {
    json::write_separator(writer, digit_first);
    json::write_string(writer, utf8::encode(digit));  // a surrogate is refused by the writer
  }
  json::end_array(writer);
  write_text_member(writer, is_first, "grouping", symbols.grouping);
  write_text_member(writer, is_first, "minus_prefix", symbols.minus_prefix);
  write_text_member(writer, is_first, "minus_suffix", symbols.minus_suffix);
  (void)write_notation_field(writer, is_first, symbols.notation);  // failures stay in the writer
  write_text_member(writer, is_first, "plus_prefix", symbols.plus_prefix);
  write_text_member(writer, is_first, "plus_suffix", symbols.plus_suffix);
  write_u32_member(writer, is_first, "primary_group", symbols.primary_group);
  write_u32_member(writer, is_first, "secondary_group", symbols.secondary_group);
  json::end_object(writer);
  return json::writer_status(writer);
}

// The map orders names with `std::less<>`, so profile keys come out in ascending byte order. A
// nested failure is not checked here because the writer keeps it and `writer_status` reports it.
json::Status write_number_profiles_json(json::Writer& writer, const BrowserProfileMap<BrowserNumberSymbols>& profiles) {
  json::begin_object(writer);
  bool is_first = true;
  for (const auto& [name, symbols] : profiles) {
    json::write_key(writer, is_first, name);
    (void)write_number_symbols_json(writer, symbols);
  }
  json::end_object(writer);
  return json::writer_status(writer);
}

// Each profile is an object with affix, numbers and patterns in that key order. The patterns stay
// in their stored array order, because their position carries their role.
json::Status write_percent_patterns_json(json::Writer& writer,
                                         const BrowserProfileMap<BrowserPercentProfile>& profiles) {
  json::begin_object(writer);
  bool is_first = true;
  for (const auto& [name, profile] : profiles) {
    json::write_key(writer, is_first, name);
    json::begin_object(writer);
    bool member_first = true;
    (void)write_affix_field(writer, member_first, profile.affix);
    json::write_key(writer, member_first, "numbers");
    (void)write_number_symbols_json(writer, profile.numbers);
    json::write_key(writer, member_first, "patterns");
    json::begin_array(writer);
    bool pattern_first = true;
    for (const PercentAffixPattern& pattern : profile.patterns) {
      json::write_separator(writer, pattern_first);
      json::begin_object(writer);
      bool key_first = true;
      json::write_key(writer, key_first, "negative");
      json::write_bool(writer, pattern.negative);
      write_text_member(writer, key_first, "prefix", pattern.prefix);
      write_text_member(writer, key_first, "suffix", pattern.suffix);
      json::end_object(writer);
    }
    json::end_array(writer);
    json::end_object(writer);
  }
  json::end_object(writer);
  return json::writer_status(writer);
}

// The locale is resolved first, so an unknown locale fails before any profile is loaded. A profile
// whose data fails to load ends the call with that error.
I18nResult<std::string> browser_parser_artifact_json(NumberFormatterCache& cache, const FormatRegistrySpec& registry,
                                                     std::string_view formats_revision, std::string_view locale) {
  NUVRA_TRY(CachedLocale * cached, cache.locale(locale));
  BrowserProfileMap<BrowserNumberSymbols> numbers;
  for (const auto& [name, profile] : registry.number) {
    NUVRA_TRY(NumberParserData data, load_number_parser_data(cache, *cached, name));
    numbers.emplace(name, browser_number_symbols(data, profile.input.notation));
  }
  BrowserProfileMap<BrowserPercentProfile> percents;
  for (const auto& [name, profile] : registry.percent) {
    NUVRA_TRY(PercentParserData data, load_percent_parser_data(cache, *cached, name));
    percents.emplace(
        name, BrowserPercentProfile{profile.input.affix, browser_number_symbols(data.numbers, NumberNotation::Decimal),
                                    data.patterns});
  }

  // The payload is a positional array [1, locale, formats_revision, number, percent] with no keys.
  // It exists only to be hashed into the revision.
  json::Writer payload;
  json::begin_array(payload);
  bool is_first = true;
  // The first separator call writes nothing, so the array does not open with a comma.
  json::write_separator(payload, is_first);
  json::write_u64(payload, 1);
  json::write_separator(payload, is_first);
  json::write_string(payload, locale);
  json::write_separator(payload, is_first);
  json::write_string(payload, formats_revision);
  json::write_separator(payload, is_first);
  (void)write_number_profiles_json(payload, numbers);
  json::write_separator(payload, is_first);
  (void)write_percent_patterns_json(payload, percents);
  json::end_array(payload);
  auto payload_text = json::finish_writing(std::move(payload));
  // Failures collected by the part writers are reported here, when the text is finished.
  if (!payload_text) return unexpected(browser_json_error(payload_text.error()));

  json::Writer artifact;
  json::begin_object(artifact);
  // The flag is reset for the new writer; otherwise the artifact's first key would be preceded by
  // a comma.
  is_first = true;
  write_text_member(artifact, is_first, "formats_revision", formats_revision);
  write_text_member(artifact, is_first, "locale", locale);
  json::write_key(artifact, is_first, "number");
  (void)write_number_profiles_json(artifact, numbers);
  json::write_key(artifact, is_first, "percent");
  (void)write_percent_patterns_json(artifact, percents);
  // Written after "percent" and before "schema_version" to keep the keys in byte order; the value
  // is the SHA-256 hex of the payload text.
  write_text_member(artifact, is_first, "revision", sha256_hex(*payload_text));
  write_u32_member(artifact, is_first, "schema_version", 1);
  json::end_object(artifact);
  auto text = json::finish_writing(std::move(artifact));
  if (!text) return unexpected(browser_json_error(text.error()));
  return std::move(*text);
}

}  // namespace nuvra::i18n
