// Construction helpers of I18nError.
#include "i18n/formats/i18n_error.h"

namespace nuvra::i18n {

I18nError make_i18n_error(std::string code, std::string message) {
  I18nError e;
  e.code = std::move(code);
  e.message = std::move(message);
  return e;
}

I18nError internal_json_error(const json::Error& failure) {
  return make_i18n_error("I18N_INTERNAL_JSON", failure.display());
}

}  // namespace nuvra::i18n
