// Python face of the expression sandbox.
#include <iterator>

#include "core_py/registry.h"
#include "python_safe_eval/safe_eval.h"

namespace nuvra::core_py {

namespace {

// The Python exception type of each sandbox error kind, in the kind's order.
PyObject* sandbox_error_type(python_safe_eval::SandboxErrorKind kind) {
  // Each entry is the address of a CPython exception type variable, not its value, because those
  // variables are not constant expressions; the table can still be a static const array and is
  // read through when a type is needed. Every kind currently maps to SyntaxError.
  static PyObject* const* const TYPES[] = {
      &PyExc_SyntaxError,  // Parse
      &PyExc_SyntaxError,  // UnsupportedExpression
      &PyExc_SyntaxError,  // NamedExpressionTarget
      &PyExc_SyntaxError,  // RebindComprehensionVariable
      &PyExc_SyntaxError,  // RebindLambdaParameter
      &PyExc_SyntaxError,  // AsyncComprehension
      &PyExc_SyntaxError,  // UnsupportedComprehensionTarget
      &PyExc_SyntaxError,  // ReservedName
      &PyExc_SyntaxError,  // TooManyBrackets
  };
  // Ties the row count to the number of sandbox error kinds, so adding a kind without a row here
  // stops the build instead of indexing past the table.
  static_assert(std::size(TYPES) == python_safe_eval::kSandboxErrorKinds);
  return *TYPES[static_cast<size_t>(kind)];
}

// Binds one argument named `source`, reads it as UTF-8 and rewrites it through the sandbox; the
// Python result is the rewritten expression text.
PyObject* safe_eval(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"safe_eval()", {{"source"}}};
    PyObject* a[1];
    if (!bind_arguments(sig, args, nargs, kwnames, a)) return nullptr;
    std::string_view source;
    if (!arg_utf8("source", a[0], &source)) return nullptr;
    auto result = python_safe_eval::safe_eval_source(source);
    if (!result.ok()) {
      // A refusal becomes an exception of the kind's type whose message is the sandbox error's
      // message, unchanged.
      PyErr_SetString(sandbox_error_type(result.error().kind), result.error().message.c_str());
      return nullptr;
    }
    // On success the rewritten source is returned as a new str, so the caller gets text to
    // evaluate, not a code object.
    return new_str(result.value());
  });
}

}  // namespace

PyMethodDef safe_eval_def = {
    "safe_eval", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(safe_eval)),
    METH_FASTCALL | METH_KEYWORDS,
    "safe_eval(source)\n--\n\n"
    "Transform a Python expression string to make it safe for evaluation.\n\n"
    "Every variable read, call, attribute access, subscript, slice, assignment\n"
    "expression and formatted string is rewritten into a call of a sandbox helper\n"
    "(`variable`, `call`, `attribute`, `subscript`, `slice`, `assign`, `format`,\n"
    "`template`, `interpolation`) that receives `context`, `source` and the byte range\n"
    "of the construct in `source`. Names bound inside the expression (lambda\n"
    "parameters, comprehension variables) stay plain.\n\n"
    "Raises SyntaxError (\"Parse error: ...\", \"Validation Error: ...\" or\n"
    "\"SyntaxError: ...\") for expressions that cannot be parsed or made safe."};

}  // namespace nuvra::core_py
