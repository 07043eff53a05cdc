// The one conversion of a catalog error into the Python exception that a catalog method
// raises: an I18nCompileError whose only argument is the message, with the attributes
// `code` and `diagnostic_json`.
#pragma once

#include "core_py/binding.h"
#include "i18n/formats/i18n_error.h"

namespace nuvra::core_py {

// The exception value to raise (new reference): the I18nCompileError, or the exception of
// a failed step (creating the type or the instance, setting an attribute). Never null.
PyObject* i18n_error_to_python(i18n::I18nError error);

}  // namespace nuvra::core_py
