// The input scanners: each step either settles the result or hands a narrower view of the
// text to the next; the value text is built only once the groups and digits are judged.
#include "i18n/format/number_input_parser.h"

#include <vector>

#include "i18n/format/profile_lookup.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::i18n {
namespace {

// Each result kind sets only its own field: a valid result has a value and an empty error, the
// other two an error and an empty value.
NumberParseResult incomplete(std::string_view error) { return {ParseState::Incomplete, {}, error}; }
NumberParseResult invalid(std::string_view error) { return {ParseState::Invalid, {}, error}; }
NumberParseResult valid(std::string value) { return {ParseState::Valid, std::move(value), {}}; }

// substr clamps to the text's size, so a text shorter than the prefix compares unequal instead of
// throwing.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// True (and the view narrowed) when `text` carries both affixes around at least nothing.
bool strip_affixes(std::string_view& text, std::string_view prefix, std::string_view suffix) {
  // A locale with neither affix for a sign must not match, or every input would count as that
  // sign; false lets the caller try the next sign form.
  if (prefix.empty() && suffix.empty()) return false;
  // The size check keeps the affixes from overlapping: prefix "-" and suffix "-" on the text "-"
  // fail, as 1 < 2.
  if (text.size() < prefix.size() + suffix.size() || !starts_with(text, prefix) || !ends_with(text, suffix))
    return false;
  text = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  return true;
}

// Appends the ASCII digit of every character of `text`; false at the first character that
// is not one of the locale's digits.
bool append_digits(std::string& out, std::string_view text, const NumberParserData& data) {
  // decode gives the code point at i and its byte length in len; a digit's value is its index
  // among the locale's ten digits, so the character at index 3 appends '3'.
  for (size_t i = 0; i < text.size();) {
    uint32_t len = 0;
    char32_t cp = utf8::decode(text, i, &len);
    size_t value = 0;
    while (value < 10 && data.digits[value] != cp) ++value;
    // `out` may already hold the digits before the bad character; every caller then returns
    // invalid and drops it.
    if (value == 10) return false;
    out += static_cast<char>('0' + value);
    i += len;
  }
  return true;
}

// Decimal text -> the exact decimal, when within the limits.
bool to_decimal(std::string_view text, ExactDecimal& out) {
  // Only a range check: parse_exact_decimal sets the limits, and `out` is left untouched on
  // failure.
  auto parsed = parse_exact_decimal(text);
  if (!parsed) return false;
  out = std::move(parsed).value();
  return true;
}

// Keeps the writer's display text as the message, under the caller's code.
I18nError json_error(std::string_view code, const json::Error& error) {
  return make_i18n_error(std::string(code), error.display());
}

}  // namespace

std::string_view parse_state_text(ParseState state) {
  switch (state) {
    case ParseState::Valid:
      return "valid";
    case ParseState::Incomplete:
      return "incomplete";
    case ParseState::Invalid:
      return "invalid";
  }
  // Reached only for a value outside the enumerators.
  return "invalid";
}

NumberParseResult scan_number_input(std::string_view text, const NumberParserData& data) {
  // Empty text is incomplete rather than invalid, since more may still be typed.
  if (text.empty()) return incomplete("empty");
  // Trimming changes the length only when there is leading or trailing white space, which is
  // rejected, not trimmed.
  if (unicode::trim_white_space(text).size() != text.size()) return invalid("whitespace");

  std::string_view rest = text;
  bool negative = false, removed = true;
  // Sign forms tried in order: the locale's minus affixes, its plus affixes, then ASCII '+' or
  // '-'. rest[0] exists because text is non-empty and a failed strip leaves rest unchanged.
  if (strip_affixes(rest, data.minus_prefix, data.minus_suffix)) {
    negative = true;
  } else if (strip_affixes(rest, data.plus_prefix, data.plus_suffix)) {
  } else if (rest[0] == '+' || rest[0] == '-') {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  } else {
    removed = false;
  }
  // A sign with nothing else, such as "-", is incomplete.
  if (removed && rest.empty()) return incomplete("sign_without_digits");

  std::string_view integer = rest, fraction;
  bool has_fraction = false;
  // Split at the first decimal separator; with ".", "1.2.3" is invalid.
  if (size_t at = rest.find(data.decimal); at != std::string_view::npos) {
    integer = rest.substr(0, at);
    fraction = rest.substr(at + data.decimal.size());
    has_fraction = true;
    if (fraction.find(data.decimal) != std::string_view::npos) return invalid("multiple_decimal_separators");
  }
  // With ".", ".5" lacks integer digits and "1." lacks fraction digits; both may still be typed,
  // so both are incomplete.
  if (integer.empty()) return incomplete("missing_integer_digits");
  if (has_fraction && fraction.empty()) return incomplete("missing_fraction_digits");

  std::vector<std::string_view> groups;
  // Each separator ends a group, so "1,234," gives "1", "234", "": a trailing empty group is
  // unfinished, while an empty group elsewhere, as in "1,,234", is invalid.
  for (size_t start = 0;;) {
    size_t at = integer.find(data.grouping, start);
    groups.push_back(integer.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + data.grouping.size();
  }
  if (groups.back().empty()) return incomplete("unfinished_group");
  for (std::string_view group : groups)
    if (group.empty()) return invalid("empty_group");
  // With primary 3 and secondary 2, "12,34,567" passes: last group 3, middle group 2, leading
  // group at most 2. "1,23" is incomplete, and "1,2345" is invalid. Zero sizes mean the locale
  // allows no grouping.
  if (groups.size() >= 2) {
    if (data.primary_group == 0 || data.secondary_group == 0) return invalid("grouping_not_allowed");
    size_t last = utf8::count_code_points(groups.back());
    if (last < data.primary_group) return incomplete("unfinished_group");
    if (last > data.primary_group) return invalid("wrong_primary_group");
    for (size_t i = 1; i + 1 < groups.size(); ++i)
      if (utf8::count_code_points(groups[i]) != data.secondary_group) return invalid("wrong_secondary_group");
    if (utf8::count_code_points(groups.front()) > data.secondary_group) return invalid("wrong_leading_group");
  }

  // The value is ASCII: an optional '-', the integer digits without separators, then '.' and the
  // fraction digits. Each locale digit becomes one byte, so rest.size() + 1 covers the minus.
  std::string value;
  value.reserve(rest.size() + 1);
  if (negative) value += '-';
  for (std::string_view group : groups)
    if (!append_digits(value, group, data)) return invalid("foreign_or_invalid_digit");
  if (has_fraction) {
    // The fraction is checked for separators only after the integer digits convert, so a bad
    // integer digit is reported first.
    if (fraction.find(data.grouping) != std::string_view::npos) return invalid("grouping_in_fraction");
    value += '.';
    if (!append_digits(value, fraction, data)) return invalid("foreign_or_invalid_digit");
  }
  // Range check only; the text returned is the digits as typed, so leading zeros such as "007"
  // stay.
  ExactDecimal checked;
  if (!to_decimal(value, checked)) return invalid("number_out_of_range");
  return valid(std::move(value));
}

// ASCII 'E' or 'e' marks the exponent; a mantissa that is not valid returns its own result
// unchanged.
NumberParseResult scan_scientific_input(std::string_view text, const NumberParserData& data) {
  size_t e = text.find_first_of("Ee");
  if (e == std::string_view::npos) return scan_number_input(text, data);
  if (text.find_first_of("Ee", e + 1) != std::string_view::npos) return invalid("multiple_exponents");
  NumberParseResult mantissa = scan_number_input(text.substr(0, e), data);
  if (mantissa.state != ParseState::Valid) return mantissa;

  std::string_view exponent_text = text.substr(e + 1);
  // "1e" and "1e-" are incomplete. Only ASCII signs are accepted before the exponent digits, which
  // may be the locale's own digits.
  if (exponent_text.empty()) return incomplete("missing_exponent_digits");
  bool negative = false;
  if (exponent_text[0] == '+' || exponent_text[0] == '-') {
    negative = exponent_text[0] == '-';
    exponent_text.remove_prefix(1);
    if (exponent_text.empty()) return incomplete("missing_exponent_digits");
  }
  std::string exponent_digits;
  if (!append_digits(exponent_digits, exponent_text, data)) return invalid("foreign_or_invalid_exponent_digit");
  int32_t exponent = 0;
  // Checked after each digit, so a long run of digits stops as soon as the value passes
  // DECIMAL_MAX_MAGNITUDE, before int32_t can overflow.
  for (char c : exponent_digits) {
    exponent = exponent * 10 + (c - '0');
    if (exponent > DECIMAL_MAX_MAGNITUDE) return invalid("exponent_out_of_range");
  }
  ExactDecimal decimal;
  if (!to_decimal(mantissa.value, decimal)) return invalid("number_out_of_range");
  // A nonzero mantissa that scales to zero is out of range; a zero mantissa, as in "0e-5", stays
  // valid.
  bool had_digits = !is_zero(decimal);
  if (exponent != 0) multiply_pow10(decimal, static_cast<int16_t>(negative ? -exponent : exponent));
  if (had_digits && is_zero(decimal)) return invalid("number_out_of_range");
  // Unlike scan_number_input, the value is rendered from the scaled decimal, not kept as typed.
  return valid(render_decimal(decimal));
}

// The pattern's sign is added unless the value already starts with '-', so "-5" in a negative
// pattern stays -5. The value is then divided by 100: 50 becomes 0.5.
NumberParseResult percent_value(NumberParseResult result, bool negative) {
  if (result.state != ParseState::Valid) return result;
  if (negative && !starts_with(result.value, "-")) result.value.insert(result.value.begin(), '-');
  ExactDecimal decimal;
  if (!to_decimal(result.value, decimal)) return invalid("number_out_of_range");
  bool had_digits = !is_zero(decimal);
  multiply_pow10(decimal, -2);
  if (had_digits && is_zero(decimal)) return invalid("number_out_of_range");
  return valid(render_decimal(decimal));
}

// Keys come in the order state, value, error; value is null unless valid, and error is null only
// when valid.
json::Result<std::string> write_number_parse_result(const NumberParseResult& result) {
  json::Writer writer;
  bool is_first = true;
  json::begin_object(writer);
  json::write_key(writer, is_first, "state");
  json::write_string(writer, parse_state_text(result.state));
  json::write_key(writer, is_first, "value");
  if (result.state == ParseState::Valid)
    json::write_string(writer, result.value);
  else
    json::write_null(writer);
  json::write_key(writer, is_first, "error");
  if (result.state == ParseState::Valid)
    json::write_null(writer);
  else
    json::write_string(writer, result.error);
  json::end_object(writer);
  return json::finish_writing(std::move(writer));
}

// Profile, locale and parser data failures are errors; a rejected input is not, and is reported in
// the JSON state.
I18nResult<std::string> parse_number_json(NumberFormatterCache& cache, const ProfileMap<NumberProfile>& profiles,
                                          std::string_view locale, std::string_view profile,
                                          std::string_view input) {
  NUVRA_TRY(const NumberProfile* found, find_number_profile(profiles, profile));
  NUVRA_TRY(CachedLocale * cached, cache.locale(locale));
  NUVRA_TRY(NumberParserData data, load_number_parser_data(cache, *cached, profile));
  NumberParseResult result = found->input.notation == NumberNotation::DecimalOrScientific
                                 ? scan_scientific_input(input, data)
                                 : scan_number_input(input, data);
  auto json = write_number_parse_result(result);
  if (!json) return unexpected(json_error("I18N_NUMBER_PARSE_JSON", json.error()));
  return std::move(json).value();
}

// Embedding and isolate controls are rejected, while directional marks are stripped before
// matching. The first pattern whose affixes fit decides the result, even if the number inside then
// fails to scan.
NumberParseResult scan_percent_input(std::string_view input, const PercentParserData& data) {
  if (contains_embedding_or_isolate(input)) return invalid("bidi_control");
  std::string text = strip_directional_marks(input);
  for (const PercentAffixPattern& pattern : data.patterns) {
    std::string_view rest = text;
    if (rest.size() >= pattern.prefix.size() + pattern.suffix.size() && starts_with(rest, pattern.prefix) &&
        ends_with(rest, pattern.suffix)) {
      rest = rest.substr(pattern.prefix.size(), rest.size() - pattern.prefix.size() - pattern.suffix.size());
      return percent_value(scan_number_input(rest, data.numbers), pattern.negative);
    }
  }
  if (text.empty()) return incomplete("missing_percent_affix");
  // With no pattern fitting, a text holding either percent sign searched for has a wrong affix;
  // without one, the affix may still be typed.
  if (text.find('%') != std::string::npos || text.find("\xd9\xaa") != std::string::npos)
    return invalid("wrong_percent_affix");
  return incomplete("missing_percent_affix");
}

I18nResult<std::string> parse_percent_json(NumberFormatterCache& cache, const ProfileMap<PercentProfile>& profiles,
                                           std::string_view locale, std::string_view profile,
                                           std::string_view input) {
  NUVRA_TRY(const PercentProfile* found, find_percent_profile(profiles, profile));
  NUVRA_TRY(CachedLocale * cached, cache.locale(locale));
  NUVRA_TRY(PercentParserData data, load_percent_parser_data(cache, *cached, profile));
  // With the affix omitted, the whole input is scanned as a plain number, then divided by 100 as a
  // positive value.
  NumberParseResult result = found->input.affix == PercentAffix::Omit
                                 ? percent_value(scan_number_input(input, data.numbers), false)
                                 : scan_percent_input(input, data);
  auto json = write_number_parse_result(result);
  if (!json) return unexpected(json_error("I18N_PERCENT_PARSE_JSON", json.error()));
  return std::move(json).value();
}

}  // namespace nuvra::i18n
