// GoogleTest prints catalog errors as their diagnostic JSON.
#pragma once

#include <ostream>

#include "i18n/formats/i18n_error.h"

namespace nuvra::i18n {

inline void PrintTo(const I18nError& error, std::ostream* os) { *os << i18n_error_diagnostic_json(error); }

}  // namespace nuvra::i18n
