// Locale canonicalisation through ICU's CLDR alias data, the check that ICU can hold a
// locale whole, the shared core of the Python locale functions, and the locale checks of the
// catalog compiler. Canonicalisation hands ICU only short language identifiers (extensions
// are already canonical from our parser), so its Unicode-extension and legacy rewrites (e.g.
// the posix variant) never apply.
#include "i18n/locale.h"

#include <unicode/locid.h>
#include <unicode/numsys.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/ures.h>

#include <algorithm>
#include <memory>

#include "i18n/format/number_format.h"
#include "i18n/locale_internal.h"
#include "util/internal_error.h"
#include "util/utf8.h"

namespace nuvra::i18n {

namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool looks_like_variant(std::string_view s) {
  auto alnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  if (!std::all_of(s.begin(), s.end(), alnum)) return false;
  return (s.size() >= 5 && s.size() <= 8) || (s.size() == 4 && s[0] >= '0' && s[0] <= '9');
}

// Every variant named by a CLDR alias rule: the variant aliases and the language aliases
// keyed by a language plus variants (art_lojban, und_hepburn_heploc, ...). ICU's alias
// replacement is quadratic in the number of variants, so only these variants are handed to
// it; the others cannot match any rule and pass through unchanged. Sorted; nullopt when
// ICU's alias table cannot be read, in which case every variant goes to ICU.
std::optional<std::vector<std::string>> alias_rule_variants() {
  UErrorCode status = U_ZERO_ERROR;
  Bundle metadata(ures_openDirect(nullptr, "metadata", &status));
  Bundle alias(ures_getByKey(metadata.get(), "alias", nullptr, &status));
  Bundle language(ures_getByKey(alias.get(), "language", nullptr, &status));
  Bundle variant(ures_getByKey(alias.get(), "variant", nullptr, &status));
  if (U_FAILURE(status)) return std::nullopt;

  std::vector<std::string> out;
  auto collect = [&](UResourceBundle* table, bool skip_first) {
    int32_t size = ures_getSize(table);
    for (int32_t i = 0; i < size; ++i) {
      UErrorCode item_status = U_ZERO_ERROR;
      Bundle item(ures_getByIndex(table, i, nullptr, &item_status));
      const char* key = U_SUCCESS(item_status) ? ures_getKey(item.get()) : nullptr;
      if (!key) continue;
      std::string_view rest(key);
      bool first = true;
      while (!rest.empty()) {
        size_t sep = rest.find('_');
        std::string_view token = rest.substr(0, sep);
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        if (!(first && skip_first) && looks_like_variant(token)) out.push_back(ascii_lower(token));
        first = false;
      }
    }
  };
  collect(language.get(), true);
  collect(variant.get(), false);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Up to this many variants go to ICU as they are; reading the alias table to filter them
// costs more than ICU's quadratic step on so few.
constexpr size_t kUnfilteredVariants = 8;

LanguageId canonicalize_language_id(const LanguageId& id) {
  std::vector<std::string> to_icu, untouched;
  if (id.variants.size() <= kUnfilteredVariants) {
    to_icu = id.variants;
  } else {
    std::optional<std::vector<std::string>> rule_variants = alias_rule_variants();
    for (const std::string& v : id.variants) {
      bool named =
          !rule_variants || std::binary_search(rule_variants->begin(), rule_variants->end(), v);
      (named ? to_icu : untouched).push_back(v);
    }
  }
  LanguageId probe{id.language, id.script, id.region, std::move(to_icu)};
  std::string tag;
  append_language_id(tag, probe);

  UErrorCode status = U_ZERO_ERROR;
  icu::Locale loc = icu::Locale::forLanguageTag(tag, status);
  if (U_SUCCESS(status)) loc.canonicalize(status);
  if (U_FAILURE(status) || loc.isBogus())
    internal_failure("locale canonicalisation failed for " + tag + ": " + u_errorName(status));
  // Alias replacements that introduce extensions start from language subtags our parser
  // refuses (i_default, zh_min), so the result is a bare language identifier.
  ensure(std::string_view(loc.getName()).find('@') == std::string_view::npos,
         "locale canonicalisation produced keywords");

  LanguageId out;
  out.language = *loc.getLanguage() ? ascii_lower(loc.getLanguage()) : "und";
  if (*loc.getScript()) {
    out.script = ascii_lower(loc.getScript());
    if (out.script[0] >= 'a' && out.script[0] <= 'z')
      out.script[0] = static_cast<char>(out.script[0] - 'a' + 'A');
  }
  out.region = loc.getCountry();
  for (char& c : out.region)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string_view variants(loc.getVariant());
  while (!variants.empty()) {
    size_t sep = variants.find('_');
    std::string_view v = variants.substr(0, sep);
    if (!v.empty()) out.variants.push_back(ascii_lower(v));
    variants = sep == std::string_view::npos ? std::string_view() : variants.substr(sep + 1);
  }
  out.variants.insert(out.variants.end(), untouched.begin(), untouched.end());
  std::sort(out.variants.begin(), out.variants.end());
  out.variants.erase(std::unique(out.variants.begin(), out.variants.end()), out.variants.end());
  return out;
}

void append_hex(std::string& out, uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (n > 0) out += buf[--n];
}

bool is_printable(char32_t cp) {
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    case U_SPACE_SEPARATOR:
      return cp == U' ';
    default:
      return true;
  }
}

}  // namespace

std::string quote_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    uint32_t len = utf8::sequence_length(lead);
    if (i + len > text.size() || !utf8::is_valid(text.substr(i, len))) {
      out += "\\x";
      if (lead < 0x10) out += '0';
      append_hex(out, lead);
      ++i;
      continue;
    }
    char32_t cp = utf8::decode(text, i, &len);
    switch (cp) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (is_printable(cp)) {
          out.append(text.substr(i, len));
        } else {
          out += "\\u{";
          append_hex(out, static_cast<uint32_t>(cp));
          out += '}';
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

Locale canonicalize_locale(Locale locale) {
  locale.id = canonicalize_language_id(locale.id);
  if (locale.transform_language)
    locale.transform_language = canonicalize_language_id(*locale.transform_language);
  return locale;
}

static_assert(ICU_LOCALE_ID_BYTES == ULOC_FULLNAME_CAPACITY - 1);
static_assert(ICU_KEYWORD_VALUE_BYTES == ULOC_KEYWORDS_CAPACITY - 1);

namespace {

std::string capacity_reason(std::string_view part, size_t limit) {
  std::string reason(part);
  if (!reason.empty()) reason += ' ';
  reason += "longer than ICU can hold (more than ";
  reason += std::to_string(limit);
  reason += " bytes in ICU's form)";
  return reason;
}

// How a keyword of ICU's form is written in a tag.
std::string tag_part_of_keyword(std::string_view keyword) {
  if (keyword == "attribute") return "\"-u-\" attributes";
  if (keyword.size() == 1) return "\"-" + std::string(keyword) + "-\" subtags";
  const std::string legacy(keyword);
  const char* key = uloc_toUnicodeLocaleKey(legacy.c_str());
  return "\"-u-" + std::string(key ? key : legacy) + "\" value";
}

}  // namespace

Result<void, std::string> check_icu_capacity(const Locale& locale) {
  const std::string text = write_locale(locale);
  // ICU's form drops "und" and shortens a few legacy tags ("art-lojban" is "jbo"), by less
  // than a dozen bytes, so a text this long cannot fit, and ICU never reads a huge one.
  if (text.size() > 2 * ICU_LOCALE_ID_BYTES) return unexpected(capacity_reason({}, ICU_LOCALE_ID_BYTES));
  // ICU joins the attributes into one keyword value, and fails to parse the tag once they
  // reach its keyword-and-value buffer; they are judged like any other value.
  size_t attributes = 0;
  for (const std::string& a : locale.unicode_attributes) attributes += (attributes ? 1 : 0) + a.size();
  if (attributes > ICU_KEYWORD_VALUE_BYTES)
    return unexpected(capacity_reason(tag_part_of_keyword("attribute"), ICU_KEYWORD_VALUE_BYTES));

  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale icu_locale = icu::Locale::forLanguageTag(text, status);
  if (U_FAILURE(status) || icu_locale.isBogus())
    return unexpected(std::string("not readable by ICU (") + u_errorName(status) + ")");
  // "language_Script_REGION_VARIANT@key=value;key=value"
  const std::string_view name(icu_locale.getName());
  if (name.size() > ICU_LOCALE_ID_BYTES) return unexpected(capacity_reason({}, ICU_LOCALE_ID_BYTES));
  const size_t at = name.find('@');
  std::string_view keywords = at == std::string_view::npos ? std::string_view() : name.substr(at + 1);
  while (!keywords.empty()) {
    const size_t end = keywords.find(';');
    const std::string_view keyword = keywords.substr(0, end);
    keywords = end == std::string_view::npos ? std::string_view() : keywords.substr(end + 1);
    const size_t equals = keyword.find('=');
    if (equals == std::string_view::npos || keyword.size() - equals - 1 <= ICU_KEYWORD_VALUE_BYTES) continue;
    return unexpected(capacity_reason(tag_part_of_keyword(keyword.substr(0, equals)), ICU_KEYWORD_VALUE_BYTES));
  }
  return {};
}

Result<Locale, LocaleError> parse_and_canonicalize_locale(std::string_view text) {
  if (text.empty())
    return unexpected(LocaleError{LocaleErrorCode::Empty, "locale must not be empty"});
  auto invalid = [&](std::string_view reason) {
    std::string message = "invalid Unicode locale identifier ";
    message += quote_text(text);
    message += ": ";
    message += reason;
    return unexpected(LocaleError{LocaleErrorCode::Invalid, std::move(message)});
  };
  Result<Locale, LocaleParseError> parsed = parse_locale(text);
  if (!parsed) return invalid(locale_parse_error_text(parsed.error()));
  // Judged on the canonical form, which is what the compiler's check accepts or names.
  Locale canonical = canonicalize_locale(std::move(parsed).value());
  if (Result<void, std::string> fits = check_icu_capacity(canonical); !fits) return invalid(fits.error());
  return canonical;
}

Result<std::string, LocaleError> canonical_locale_text(std::string_view text) {
  NUVRA_TRY(Locale locale, parse_and_canonicalize_locale(text));
  return write_locale(locale);
}

namespace {

I18nError invalid_locale_error(std::string_view label, std::string_view value, std::string_view reason) {
  std::string message(label);
  message += " contains invalid locale ";
  message += quote_text(value);
  message += ": ";
  message += reason;
  return make_i18n_error("I18N_LOCALE_INVALID", std::move(message));
}

struct CanonicalForm {
  Locale locale;
  std::string text;
};

// The canonical form of `value`, or the invalid-locale error of the parser's refusal or of
// a canonical form ICU cannot hold (refused as invalid, so that no noncanonical hint names
// it).
I18nResult<CanonicalForm> canonical_form(std::string_view value, std::string_view label) {
  Result<Locale, LocaleParseError> parsed = parse_locale(value);
  if (!parsed) return unexpected(invalid_locale_error(label, value, locale_parse_error_text(parsed.error())));
  CanonicalForm form{canonicalize_locale(std::move(parsed).value()), {}};
  if (Result<void, std::string> fits = check_icu_capacity(form.locale); !fits)
    return unexpected(invalid_locale_error(label, value, fits.error()));
  form.text = write_locale(form.locale);
  return form;
}

I18nResult<void> check_same_as_canonical(const CanonicalForm& form, std::string_view value, std::string_view label) {
  if (form.text == value) return {};
  std::string message(label);
  message += " must use canonical locale ";
  message += quote_text(form.text);
  message += ", got ";
  message += quote_text(value);
  return unexpected(make_i18n_error("I18N_LOCALE_NONCANONICAL", std::move(message)));
}

// The numbering system of the canonical form's "-u-nu-" keyword, if it has one.
I18nResult<void> check_numbering_system(const CanonicalForm& form, std::string_view value, std::string_view label) {
  const std::vector<ExtensionField>& keywords = form.locale.unicode_keywords;
  auto nu = std::find_if(keywords.begin(), keywords.end(), [](const ExtensionField& field) { return field.key == "nu"; });
  if (nu == keywords.end()) return {};
  // A bare key, which is also what "-nu-true" canonicalises to, names no system (ICU would
  // look for one called "yes"). When the value is not that form, the message shows the form,
  // since the value itself may seem to name one.
  if (nu->value.empty()) {
    std::string reason = form.text == value ? std::string("keyword \"nu\"") : "canonical form " + quote_text(form.text);
    return unexpected(invalid_locale_error(label, value, reason + " names no numbering system"));
  }
  // Asked of ICU for the locale as the formatters load it, since a name such as "native"
  // is resolved through the locale's own data. An algorithmic system (hebr, roman) builds
  // and formats, its numbers in Latin digits; a name ICU does not know fails every number,
  // date and time formatter of the locale.
  I18nResult<icu::Locale> loaded = load_format_locale(form.text);
  if (!loaded) return {};  // cannot happen for a parsed locale; formatting reports it then
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberingSystem> system(icu::NumberingSystem::createInstance(*loaded, status));
  if (U_SUCCESS(status) && system) return {};
  return unexpected(invalid_locale_error(label, value, "unknown numbering system " + quote_text(nu->value)));
}

}  // namespace

I18nResult<void> check_canonical_locale(std::string_view value, std::string_view label) {
  NUVRA_TRY(CanonicalForm form, canonical_form(value, label));
  return check_same_as_canonical(form, value, label);
}

// The canonical form is checked before the value is compared with it: a refusal as
// noncanonical names that form as the one to use, so it must be a form this check accepts.
I18nResult<void> check_compile_locale(std::string_view value, std::string_view label) {
  NUVRA_TRY(CanonicalForm form, canonical_form(value, label));
  NUVRA_TRY_VOID(check_numbering_system(form, value, label));
  return check_same_as_canonical(form, value, label);
}

}  // namespace nuvra::i18n
