// Helpers shared by the locale files of this folder: the quoted form used in locale
// messages, the writer of one language identifier, and ownership of ICU resource bundles.
#pragma once

#include <unicode/ures.h>

#include <memory>
#include <string>
#include <string_view>

#include "i18n/locale.h"

namespace nuvra::i18n {

// The text as a double-quoted literal: '"' and '\' escaped with a backslash; LF, CR, tab
// and NUL as \n, \r, \t, \0; other control and non-printable characters as \u{hex}; bytes
// that are not UTF-8 as \x plus two hex digits; everything else as itself.
std::string quote_text(std::string_view text);

// Appends "language[-Script][-REGION][-variant...]" in normal case.
void append_language_id(std::string& out, const LanguageId& id);

struct BundleCloser {
  void operator()(UResourceBundle* b) const { ures_close(b); }
};
using Bundle = std::unique_ptr<UResourceBundle, BundleCloser>;

}  // namespace nuvra::i18n
