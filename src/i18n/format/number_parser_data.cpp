// Number parser data from ICU: the symbols record and numbering system the decimal
// formatter loads, sign affixes cut around the integer field of formatted -1 and +1, group
// sizes from the locale's decimal pattern, percent affixes cut from formatted samples.
#include "i18n/format/number_parser_data.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/formattedvalue.h>
#include <unicode/numsys.h>

#include <memory>

#include "i18n/format/number_format.h"
#include "i18n/locale_internal.h"
#include "util/internal_error.h"

namespace nuvra::i18n {
namespace {

namespace nf = icu::number;

// Converts ICU's UTF-16 text to UTF-8, the form every symbol and affix in the parser data is kept
// in.
std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Builds the I18N_NUMBER_PARSE_DATA error with `what` as its last word, so "digits" gives "number
// profile {quoted} did not load decimal digits".
I18nError parse_data_error(std::string_view profile, std::string_view what) {
  std::string message = "number profile ";
  message += quote_text(profile);
  message += " did not load decimal ";
  message += what;
  return make_i18n_error("I18N_NUMBER_PARSE_DATA", std::move(message));
}

// The text before and after the integer field of one formatted sign sample; either part may be
// empty.
struct Affixes {
  std::string prefix, suffix;
};

// The text around the integer digits of `value` written with its own shape.
Result<Affixes, std::string> sign_affixes(NumberFormatterCache& cache, CachedLocale& locale, std::string_view value) {
  // The samples are fixed literals ("-1" and "+1"), so their parse is asserted rather than
  // reported as an error.
  auto decimal = parse_exact_decimal(value);
  ensure(decimal.ok(), "sign sample must parse");
  // The formatter is the cached one for the sample's own shape, so the cut affixes come from the
  // same formatter the decimal formatting path uses for such a value.
  auto formatter = cache.formatter(locale, shape_of(*decimal, NumberStyle::Decimal));
  if (!formatter) return unexpected(std::move(formatter).error());
  UErrorCode status = U_ZERO_ERROR;
  nf::FormattedNumber formatted = (*formatter)->formatDecimal(scientific_text(*decimal), status);
  icu::UnicodeString text = formatted.toString(status);
  icu::ConstrainedFieldPosition position;
  position.constrainField(UFIELD_CATEGORY_NUMBER, UNUM_INTEGER_FIELD);
  // The field search runs only when formatting succeeded; a failed status from either step is
  // reported by its ICU name before the not-found case.
  bool found = U_SUCCESS(status) && formatted.nextPosition(position, status);
  if (U_FAILURE(status)) return unexpected(std::string(u_errorName(status)));
  if (!found) return unexpected(std::string("no integer digits in the formatted sign sample"));
  // Only the first integer field is used. Example: "-1" with the integer field at [1,2) gives
  // prefix "-" and an empty suffix; a text "1-" would give the reverse.
  return Affixes{to_utf8(text.tempSubString(0, position.getStart())), to_utf8(text.tempSubString(position.getLimit()))};
}

// Primary and secondary group sizes of the locale's decimal pattern (secondary = primary
// when the pattern has one size; both 0 when it does not group). An algorithmic numbering
// system has no decimal pattern of its own; ICU's number formatter then falls back to the
// Latin one, and so do we.
Result<std::pair<uint32_t, uint32_t>, std::string> group_sizes(const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(locale, UNUM_DECIMAL, status));
  // A formatter that is not a DecimalFormat has no pattern to read, so the same locale with
  // numbers=latn is tried instead. A failed setKeywordValue leaves status failed, and ICU's
  // createInstance then returns at once, so the check below reports it.
  if (U_SUCCESS(status) && !dynamic_cast<icu::DecimalFormat*>(format.get())) {
    icu::Locale latin(locale);
    latin.setKeywordValue("numbers", "latn", status);
    format.reset(icu::NumberFormat::createInstance(latin, UNUM_DECIMAL, status));
  }
  if (U_FAILURE(status)) return unexpected(std::string(u_errorName(status)));
  auto* decimal = dynamic_cast<icu::DecimalFormat*>(format.get());
  if (!decimal) return unexpected(std::string("no decimal pattern"));
  // Grouping switched off, or a size of zero or less, yields {0, 0}, which the parsers read as a
  // locale that does not group.
  if (!decimal->isGroupingUsed() || decimal->getGroupingSize() <= 0) return std::pair<uint32_t, uint32_t>{0, 0};
  uint32_t primary = static_cast<uint32_t>(decimal->getGroupingSize());
  int32_t secondary = decimal->getSecondaryGroupingSize();
  // ICU reports a missing secondary size as a value below one. Example: "#,##,##0.###" gives {3,
  // 2}, while "#,##0.###" gives {3, 3}.
  return std::pair<uint32_t, uint32_t>{primary, secondary > 0 ? static_cast<uint32_t>(secondary) : primary};
}

}  // namespace

// A cached result is returned as a copy at once. Only a full success is stored, so a failed load
// is tried again on the next call.
I18nResult<NumberParserData> load_number_parser_data(NumberFormatterCache& cache, CachedLocale& locale,
                                                     std::string_view profile) {
  if (locale.number_data) return *locale.number_data;
  auto data_error = [&](std::string_view failure) { return format_data_error("number parser", profile, failure); };
  UErrorCode status = U_ZERO_ERROR;
  // The numbering system is the one ICU picks for the locale, and the symbols are loaded for that
  // system, so the digits and separators match it.
  std::unique_ptr<icu::NumberingSystem> system(icu::NumberingSystem::createInstance(locale.locale, status));
  if (U_FAILURE(status) || !system) return unexpected(data_error(u_errorName(status)));
  icu::DecimalFormatSymbols symbols(locale.locale, *system, status);
  if (U_FAILURE(status)) return unexpected(data_error(u_errorName(status)));

  NumberParserData data;
  // An algorithmic system (hebr, roman, ...) has no digits of its own: ICU's symbols and
  // digits, and so the formatter's output, are then the Latin ones.
  data.numbering_system = system->isAlgorithmic() || system->getRadix() != 10 ? "latn" : system->getName();
  data.decimal = to_utf8(symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
  data.grouping = to_utf8(symbols.getConstSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
  auto minus = sign_affixes(cache, locale, "-1");
  if (!minus) return unexpected(data_error(minus.error()));
  auto plus = sign_affixes(cache, locale, "+1");
  if (!plus) return unexpected(data_error(plus.error()));
  auto groups = group_sizes(locale.locale);
  if (!groups) return unexpected(data_error(groups.error()));
  data.minus_prefix = std::move(minus->prefix);
  data.minus_suffix = std::move(minus->suffix);
  data.plus_prefix = std::move(plus->prefix);
  data.plus_suffix = std::move(plus->suffix);
  data.primary_group = groups->first;
  data.secondary_group = groups->second;
  // The separators are checked only after every ICU step has succeeded, so an ICU failure is
  // reported ahead of an empty-symbol error.
  if (data.decimal.empty() || data.grouping.empty()) return unexpected(parse_data_error(profile, "symbols"));

  // The array is indexed by digit value, which gives digits[i] the code point for i.
  static constexpr icu::DecimalFormatSymbols::ENumberFormatSymbol DIGIT_SYMBOLS[10] = {
      icu::DecimalFormatSymbols::kZeroDigitSymbol,  icu::DecimalFormatSymbols::kOneDigitSymbol,
      icu::DecimalFormatSymbols::kTwoDigitSymbol,   icu::DecimalFormatSymbols::kThreeDigitSymbol,
      icu::DecimalFormatSymbols::kFourDigitSymbol,  icu::DecimalFormatSymbols::kFiveDigitSymbol,
      icu::DecimalFormatSymbols::kSixDigitSymbol,   icu::DecimalFormatSymbols::kSevenDigitSymbol,
      icu::DecimalFormatSymbols::kEightDigitSymbol, icu::DecimalFormatSymbols::kNineDigitSymbol};
  for (size_t i = 0; i < 10; ++i) {
    const icu::UnicodeString& digit = symbols.getConstSymbol(DIGIT_SYMBOLS[i]);
    // countChar32 counts code points, so a digit outside the BMP still counts as one. An empty
    // digit symbol, or one longer than a single code point, rejects the locale data.
    if (digit.countChar32() != 1) return unexpected(parse_data_error(profile, "digits"));
    data.digits[i] = static_cast<char32_t>(digit.char32At(0));
  }
  // The cached locale keeps its own copy, and the caller gets another.
  locale.number_data = std::make_unique<NumberParserData>(data);
  return data;
}

I18nResult<PercentParserData> load_percent_parser_data(NumberFormatterCache& cache, CachedLocale& locale,
                                                       std::string_view profile) {
  if (locale.percent_data) return *locale.percent_data;
  // Loading the number data first also caches it, and its errors pass through unchanged.
  NUVRA_TRY(NumberParserData numbers, load_number_parser_data(cache, locale, profile));
  constexpr std::string_view kind = "percent parser";
  auto sample = [](std::string_view text) {
    auto decimal = parse_exact_decimal(text);
    ensure(decimal.ok(), "percent sample must parse");
    return std::move(decimal).value();
  };
  // Seven integer digits and two fraction digits bring out both the grouping and the decimal
  // separator wherever the locale writes them. The decimal text of the positive sample must then
  // appear whole inside each percent text.
  const ExactDecimal positive = sample("1234567.89"), negative = sample("-1234567.89"),
                     explicit_plus = sample("+1234567.89");
  NUVRA_TRY(std::string localized,
            format_exact_decimal(cache, locale, positive, NumberStyle::Decimal, {}, kind, profile));
  NUVRA_TRY(std::string s, format_exact_decimal(cache, locale, positive, NumberStyle::Percent, {}, kind, profile));
  NUVRA_TRY(std::string n, format_exact_decimal(cache, locale, negative, NumberStyle::Percent, {}, kind, profile));
  NUVRA_TRY(std::string p,
            format_exact_decimal(cache, locale, explicit_plus, NumberStyle::Percent, {}, kind, profile));

  PercentParserData data;
  data.numbers = std::move(numbers);
  // The order n, p, s fills patterns[0..2] as negative, explicit plus and standard, the order the
  // parser tries them; only index 0 is marked negative.
  const std::string* texts[3] = {&n, &p, &s};
  for (size_t i = 0; i < 3; ++i) {
    // The '%' is swapped before cutting, so the affixes carry the same sign that
    // format_percent_with_profile writes for arab and arabext.
    std::string text = percent_sign_for_numbering_system(*texts[i], data.numbers.numbering_system);
    // find takes the first match. Example: "-1,234,567.89%" cut around "1,234,567.89" gives prefix
    // "-" and suffix "%".
    size_t at = text.find(localized);
    if (at == std::string::npos) {
      std::string message = "percent profile ";
      message += quote_text(profile);
      message += " did not preserve its localized number";
      return unexpected(make_i18n_error("I18N_PERCENT_PARSE_DATA", std::move(message)));
    }
    PercentAffixPattern& pattern = data.patterns[i];
    // Marks are removed from both affixes because the percent scanner ignores them in typed input,
    // so its affixes are compared without them too.
    pattern.prefix = strip_directional_marks(std::string_view(text).substr(0, at));
    pattern.suffix = strip_directional_marks(std::string_view(text).substr(at + localized.size()));
    pattern.negative = i == 0;
  }
  locale.percent_data = std::make_unique<PercentParserData>(data);
  return data;
}

std::string percent_sign_for_numbering_system(std::string text, std::string_view numbering_system) {
  if (numbering_system != "arab" && numbering_system != "arabext") return text;
  // With no '%' in it, the text is returned without building a new string.
  if (text.find('%') == std::string::npos) return text;
  std::string out;
  // Each replacement grows the text by one byte, so the extra four bytes cover up to four signs
  // without the string having to grow.
  out.reserve(text.size() + 4);
  for (char c : text) {
    if (c == '%')
      out += "\xd9\xaa";  // U+066A
    else
      out += c;
  }
  return out;
}

std::string strip_directional_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    std::string_view rest = text.substr(i);
    // U+200E, U+200F (E2 80 8E/8F) and U+061C (D8 9C).
    if (rest.size() >= 3 && rest[0] == '\xe2' && rest[1] == '\x80' && (rest[2] == '\x8e' || rest[2] == '\x8f')) {
      // Skips the last two bytes of the three-byte mark; the loop's ++i skips the first. E2 and D8
      // are UTF-8 lead bytes, so a match can only start at a character boundary.
      i += 2;
      continue;
    }
    if (rest.size() >= 2 && rest[0] == '\xd8' && rest[1] == '\x9c') {
      // Skips the second byte of the two-byte mark.
      i += 1;
      continue;
    }
    out += text[i];
  }
  return out;
}

bool contains_embedding_or_isolate(std::string_view text) {
  // U+202A..U+202E are E2 80 AA..AE; U+2066..U+2069 are E2 81 A6..A9.
  for (size_t at = text.find('\xe2'); at != std::string_view::npos && at + 2 < text.size();
       at = text.find('\xe2', at + 1)) {
    unsigned char b1 = static_cast<unsigned char>(text[at + 1]), b2 = static_cast<unsigned char>(text[at + 2]);
    if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) return true;
  }
  return false;
}

}  // namespace nuvra::i18n
