// The editor's view of one Fluent source: its definitions (messages, attributes, terms)
// and its message and term references, with byte ranges, after the same checks the
// compiler runs on a catalog. Stateless; the compiler's cache is not involved.
#pragma once

#include <string>
#include <string_view>

#include "i18n/formats/i18n_error.h"

namespace nuvra::i18n {

// {"schema_version":1,"definitions":[...],"references":[...]}, each item {kind, token,
// start, end}, both lists sorted by (start, end, token). The source is analysed as one
// catalog of the package and layer "nuvra-editor" in en-US; the first failure of the
// analysis or of a message's @param comment is returned.
I18nResult<std::string> analyze_source_json(std::string_view path, std::string_view source);

}  // namespace nuvra::i18n
