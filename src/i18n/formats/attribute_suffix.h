// The attribute suffix of the text-catalog error texts that name a message: nothing for
// the message's value, "." + the attribute name (as it is, not quoted) for an attribute.
// It follows the quoted message ID directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nuvra::i18n {

inline void format_text_catalog_error(std::string& out, std::optional<std::string_view> attribute) {
  if (!attribute) return;
  out += '.';
  out += *attribute;
}

}  // namespace nuvra::i18n
