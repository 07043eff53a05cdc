// I18nError -> I18nCompileError.
#include "core_py/i18n_error_py.h"

namespace nuvra::core_py {

// Builds the exception step by step: the instance from the message first, then `code`, then
// `diagnostic_json`. If any step fails, the half-built instance is dropped and the pending Python
// exception is returned in its place.
PyObject* i18n_error_to_python(i18n::I18nError error) {
  PyObject* type = i18n_compile_error_type();
  if (type == nullptr) return take_pending_exception();
  Ref message = Ref::steal(new_str(error.message));
  if (!message) return take_pending_exception();
  Ref exception = Ref::steal(PyObject_CallOneArg(type, message.get()));
  if (!exception) return take_pending_exception();
  Ref code = Ref::steal(new_str(error.code));
  // A null `code` string and a failed attribute set take the same exit.
  if (!code || PyObject_SetAttrString(exception.get(), "code", code.get()) < 0) return take_pending_exception();
  Ref json = Ref::steal(new_str(i18n::i18n_error_diagnostic_json(error)));
  if (!json || PyObject_SetAttrString(exception.get(), "diagnostic_json", json.get()) < 0)
    return take_pending_exception();
  return exception.release();
}

}  // namespace nuvra::core_py
