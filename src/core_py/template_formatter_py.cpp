// Python face of the template formatter.
#include "core_py/registry.h"

namespace nuvra::py {

namespace {
// The pinned identity of the built-in Python expression formatter.
constexpr const char* kPythonExpressionProvider = "fexo@0.16.2+5b48a04097";

PyObject* python_expression_provider(PyObject*, PyObject*) noexcept {
  return guard([] { return new_str(kPythonExpressionProvider); });
}
}  // namespace

PyMethodDef python_expression_provider_def = {
    "python_expression_provider", python_expression_provider, METH_NOARGS,
    "python_expression_provider()\n--\n\n"
    "Return the pinned identity of the built-in Python expression formatter."};

}  // namespace nuvra::py
