// Test-only module: format_python(source, expression=False, line_width=80, document=False)
// runs the C++ test driver and returns the printed text (with document set, the dump of the
// document as printed, for debugging); a parse, format or print failure raises ValueError
// with the driver's message, a broken invariant RuntimeError.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <string>

#include "driver.h"

namespace {

using namespace nuvra::fexo_python;

PyObject* format_python(PyObject*, PyObject* args, PyObject* kwargs) {
  const char* source = nullptr;
  Py_ssize_t length = 0;
  int expression = 0;
  int line_width = 80;
  int document = 0;
  static const char* keywords[] = {"source", "expression", "line_width", "document", nullptr};
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s#|pip", const_cast<char**>(keywords), &source, &length,
                                   &expression, &line_width, &document)) {
    return nullptr;
  }
  if (line_width < 1 || line_width > 65535) {
    PyErr_SetString(PyExc_ValueError, "line_width must be between 1 and 65535");
    return nullptr;
  }
  try {
    PythonFormatOptions options;
    options.line_width = static_cast<uint16_t>(line_width);
    auto run = testing::run_formatter(std::string_view(source, static_cast<size_t>(length)),
                                      expression ? testing::ParseMode::Expression : testing::ParseMode::Module, options);
    if (!run->ok()) {
      PyErr_SetString(PyExc_ValueError, run->error.c_str());
      return nullptr;
    }
    const std::string text = document ? testing::dump_document(run->formatted->document, run->source) : run->output;
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
    return nullptr;
  }
}

PyMethodDef methods[] = {
    {"format_python", reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(format_python)),
     METH_VARARGS | METH_KEYWORDS, "Formats Python source with the built-in formatter (test driver)."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module = {PyModuleDef_HEAD_INIT, "_fexo_python_test", nullptr, -1, methods, nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__fexo_python_test() { return PyModule_Create(&module); }
