// ICU's list formatter, one per kind and length, kept in the cached locale.
#include "i18n/format/list_format.h"

#include <limits>
#include <vector>

#include "i18n/format/profile_lookup.h"

namespace nuvra::i18n {
namespace {

// Cached per locale by kind and length; later calls return the stored pointer.
Result<const icu::ListFormatter*, std::string> list_formatter(CachedLocale& locale, const ListProfile& profile) {
  const std::pair<uint8_t, uint8_t> key{static_cast<uint8_t>(profile.kind), static_cast<uint8_t>(profile.length)};
  auto it = locale.list_formatters.find(key);
  if (it != locale.list_formatters.end()) return it->second.get();
  // Any kind other than And maps to the or-type, and any length other than Wide or Short maps to
  // narrow.
  const UListFormatterType type = profile.kind == ListKind::And ? ULISTFMT_TYPE_AND : ULISTFMT_TYPE_OR;
  const UListFormatterWidth width = profile.length == ListLength::Wide    ? ULISTFMT_WIDTH_WIDE
                                    : profile.length == ListLength::Short ? ULISTFMT_WIDTH_SHORT
                                                                          : ULISTFMT_WIDTH_NARROW;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::ListFormatter> built(icu::ListFormatter::createInstance(locale.locale, type, width, status));
  // A failure is not stored, so the next call tries the build again.
  if (U_FAILURE(status) || !built) return unexpected(std::string(u_errorName(status)));
  const icu::ListFormatter* out = built.get();
  // The map keeps the unique_ptr, so the returned pointer stays valid as long as the cached locale
  // does.
  locale.list_formatters.emplace(key, std::move(built));
  return out;
}

}  // namespace

I18nResult<std::string> format_list_with_profile(NumberFormatterCache& cache, const ProfileMap<ListProfile>& profiles,
                                                 std::string_view locale, std::string_view profile,
                                                 std::span<const std::string> values) {
  // The profile, locale and formatter are all resolved before the list size is looked at, so an
  // unknown profile or a failing formatter fails even for zero or one value.
  NUVRA_TRY(const ListProfile* found, find_list_profile(profiles, profile));
  NUVRA_TRY(CachedLocale * cached, cache.locale(locale));
  auto formatter = list_formatter(*cached, *found);
  if (!formatter) return unexpected(format_data_error("list", profile, formatter.error()));
  // Returned as given, without a round trip through UTF-16.
  if (values.empty()) return std::string();
  if (values.size() == 1) return values.front();
  // ICU takes an int32 count, so longer lists fail instead of being truncated by the cast.
  if (values.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    return unexpected(format_data_error("list", profile, "U_INDEX_OUTOFBOUNDS_ERROR"));
  std::vector<icu::UnicodeString> items;
  items.reserve(values.size());
  // Each value is converted to UTF-16 for ICU; the joined result is converted back to UTF-8 below.
  for (const std::string& value : values) items.push_back(icu::UnicodeString::fromUTF8(value));
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString joined;
  (*formatter)->format(items.data(), static_cast<int32_t>(items.size()), joined, status);
  if (U_FAILURE(status)) return unexpected(format_data_error("list", profile, u_errorName(status)));
  std::string out;
  joined.toUTF8String(out);
  return out;
}

}  // namespace nuvra::i18n
