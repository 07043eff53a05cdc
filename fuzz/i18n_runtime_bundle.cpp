// Fuzz target for the Fluent resolver with the run-time functions: any valid UTF-8 text is
// parsed into a run-time bundle and every message value and attribute is formatted with
// fixed arguments. Nothing may crash, every text stays valid UTF-8 and within the budget.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fluent/bundle.h"
#include "i18n/runtime/runtime_bundle.h"
#include "util/utf8.h"

namespace {

nuvra::i18n::I18nResult<std::string> echo_number(void*, const nuvra::i18n::ProfileMap<nuvra::i18n::NumberProfile>&,
                                                 std::string_view, std::string_view profile, std::string_view value) {
  return std::string(value) + "/" + std::string(profile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nuvra;
  if (size > 64 * 1024) return 0;
  std::string source(reinterpret_cast<const char*>(data), size);
  if (!utf8::is_valid(source)) return 0;  // callers validate text when it comes in
  static const i18n::Locale locale = *i18n::parse_locale("en");
  fluent::Bundle bundle("en", fluent::BundleOptions{false});
  if (!i18n::build_runtime_bundle(bundle, locale, i18n::FormatRegistrySpec{}, {echo_number, nullptr}).ok())
    std::abort();
  fluent::OwnedResource owned = fluent::parse_owned(std::move(source));
  std::vector<const fluent::Entry*> messages;
  for (const fluent::Entry& entry : owned.resource.entries)
    if (entry.kind == fluent::EntryKind::Message) messages.push_back(&entry);
  (void)bundle.add_resource(std::move(owned));
  std::vector<fluent::NamedValue> args = {{"count", fluent::Value::string("1")},
                                          {"n", fluent::Value::string("-2.50")},
                                          {"name", fluent::Value::string("Ann")},
                                          {"x", fluent::Value::number_value(3.5)}};
  auto check = [&](const fluent::Pattern& pattern) {
    std::vector<fluent::FormatError> errors;
    std::string text = fluent::format_pattern(bundle, pattern, args, errors);
    if (!utf8::is_valid(text) || text.size() > fluent::MAX_PRODUCED_BYTES) std::abort();
    if (fluent::describe_all(errors).find('\n') != std::string::npos) std::abort();
  };
  for (const fluent::Entry* message : messages) {
    if (message->has_value) check(message->value);
    for (const fluent::Attribute& attribute : message->attributes) check(attribute.value);
  }
  return 0;
}
