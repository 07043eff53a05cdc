// Writing direction of a locale: the locale's own script or its likely script from the
// CLDR likely-subtags data (read from ICU's table by exact key, so no fallback chain of
// ICU's own applies), looked up in two sorted script tables.
#include <unicode/ures.h>

#include <algorithm>
#include <array>

#include "i18n/locale.h"
#include "i18n/locale_internal.h"

namespace nuvra::i18n {

namespace {

constexpr std::array<std::string_view, 37> kRightToLeftScripts = {
    "Adlm", "Arab", "Armi", "Avst", "Chrs", "Cprt", "Elym", "Gara", "Hatr", "Hebr",
    "Hung", "Khar", "Lydi", "Mand", "Mani", "Mend", "Merc", "Mero", "Narb", "Nbat",
    "Nkoo", "Orkh", "Ougr", "Palm", "Phli", "Phlp", "Phnx", "Prti", "Rohg", "Samr",
    "Sarb", "Sidt", "Sogd", "Sogo", "Syrc", "Thaa", "Yezi"};

constexpr std::array<std::string_view, 140> kLeftToRightScripts = {
    "Aghb", "Ahom", "Armn", "Bali", "Bamu", "Bass", "Batk", "Beng", "Berf", "Bhks", "Bopo", "Brah",
    "Bugi", "Buhd", "Cakm", "Cans", "Cari", "Cham", "Cher", "Copt", "Cpmn", "Cyrl", "Deva", "Diak",
    "Dogr", "Dsrt", "Dupl", "Egyp", "Elba", "Ethi", "Geor", "Glag", "Gong", "Gonm", "Goth", "Gran",
    "Grek", "Gujr", "Gukh", "Guru", "Hanb", "Hang", "Hani", "Hano", "Hans", "Hant", "Hira", "Hluw",
    "Hmng", "Hmnp", "Ital", "Jamo", "Java", "Jpan", "Kali", "Kana", "Kawi", "Khmr", "Khoj", "Kits",
    "Knda", "Kore", "Krai", "Kthi", "Lana", "Laoo", "Latn", "Lepc", "Limb", "Lina", "Linb", "Lisu",
    "Lyci", "Mahj", "Maka", "Marc", "Medf", "Mlym", "Modi", "Mong", "Mroo", "Mtei", "Mult", "Mymr",
    "Nagm", "Nand", "Newa", "Nshu", "Ogam", "Olck", "Onao", "Orya", "Osge", "Osma", "Pauc", "Perm",
    "Phag", "Plrd", "Rjng", "Runr", "Saur", "Sgnw", "Shaw", "Shrd", "Sidd", "Sind", "Sinh", "Sora",
    "Soyo", "Sund", "Sunu", "Sylo", "Tagb", "Takr", "Tale", "Talu", "Taml", "Tang", "Tavt", "Tayo",
    "Telu", "Tfng", "Tglg", "Thai", "Tibt", "Tirh", "Tnsa", "Todr", "Tols", "Toto", "Tutg", "Ugar",
    "Vaii", "Vith", "Wara", "Wcho", "Xpeo", "Xsux", "Yiii", "Zanb"};

static_assert(std::is_sorted(kRightToLeftScripts.begin(), kRightToLeftScripts.end()));
static_assert(std::is_sorted(kLeftToRightScripts.begin(), kLeftToRightScripts.end()));

// The script of the likely-subtags entry for `key` ("ar", "ar_IL", "und_IL"); entries read
// "language_Script_REGION". None when the key has no entry.
std::optional<std::string> script_of_entry(UResourceBundle* table, const std::string& key) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  const UChar* value = ures_getStringByKey(table, key.c_str(), &length, &status);
  if (U_FAILURE(status) || !value) return std::nullopt;
  std::string text;
  for (int32_t i = 0; i < length; ++i) {
    if (value[i] > 0x7F) return std::nullopt;  // entries are ASCII
    text += static_cast<char>(value[i]);
  }
  size_t first = text.find('_');
  if (first == std::string::npos) return std::nullopt;
  std::string script = text.substr(first + 1, text.find('_', first + 1) - first - 1);
  if (script.size() != 4) return std::nullopt;
  return script;
}

}  // namespace

std::string_view direction_text(Direction direction) {
  return direction == Direction::Rtl ? "rtl" : "ltr";
}

std::optional<Direction> script_direction(std::string_view script) {
  if (std::binary_search(kLeftToRightScripts.begin(), kLeftToRightScripts.end(), script))
    return Direction::Ltr;
  if (std::binary_search(kRightToLeftScripts.begin(), kRightToLeftScripts.end(), script))
    return Direction::Rtl;
  return std::nullopt;
}

std::optional<std::string> likely_script(const LanguageId& id) {
  if (!id.script.empty()) return id.script;
  // "und" alone would give the data's default (Latn); an undetermined language has a
  // script only through its region.
  if (id.language == "und" && id.region.empty()) return std::nullopt;

  UErrorCode status = U_ZERO_ERROR;
  Bundle table(ures_openDirect(nullptr, "likelySubtags", &status));
  if (U_FAILURE(status)) return std::nullopt;
  std::optional<std::string> script;
  if (id.language != "und") {
    if (!id.region.empty()) script = script_of_entry(table.get(), id.language + "_" + id.region);
    if (!script) script = script_of_entry(table.get(), id.language);
  }
  if (!script && !id.region.empty()) script = script_of_entry(table.get(), "und_" + id.region);
  return script;
}

Result<std::optional<Direction>, LocaleError> locale_direction(std::string_view text) {
  NUVRA_TRY(Locale locale, parse_and_canonicalize_locale(text));
  std::optional<std::string> script = likely_script(locale.id);
  if (!script) return std::optional<Direction>();
  return script_direction(*script);
}

}  // namespace nuvra::i18n
