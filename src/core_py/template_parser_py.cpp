// Python face of the template parser and compiler: argument conversion, language
// selection, and turning failures into SyntaxError/ValueError.
#include "core_py/registry.h"
#include "core_py/tree_classes.h"
#include "template_parser/compiler/compiler.h"
#include "template_parser/language.h"

namespace nuvra::py {

namespace {

// `lang`: absent/None -> no language; otherwise a str naming one.
bool convert_language(PyObject* lang, tmpl::TemplateLanguage* out, bool select) {
  *out = tmpl::TemplateLanguage::Unspecified;
  if (!lang || lang == Py_None) return true;
  std::string_view name;
  if (!arg_utf8("lang", lang, &name)) return false;
  if (!select) return true;
  auto language = tmpl::parse_template_language(name);
  if (!language) {
    PyErr_SetString(PyExc_ValueError, tmpl::unknown_language_message(name).c_str());
    return false;
  }
  *out = *language;
  return true;
}

PyObject* compile_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"compile_template()", {{"template"}, {"lang", false}}};
    PyObject* a[2];
    if (!bind_arguments(sig, args, nargs, kwnames, a)) return nullptr;
    tmpl::Template tree;
    if (!(template_from_python(a[0], &tree) || wrap_argument_error("template"))) return nullptr;
    tmpl::TemplateLanguage language;
    if (!convert_language(a[1], &language, true)) return nullptr;
    auto ir = tmpl::compile_template_ir(std::move(tree));
    if (!ir.ok()) {
      std::string message = "Compile error: " + ir.error().message;
      PyErr_SetString(ir.error().kind == 1 ? PyExc_SyntaxError : PyExc_ValueError, message.c_str());
      return nullptr;
    }
    auto code = tmpl::generate_code(language, ir.value());
    if (!code.ok()) {
      PyErr_SetString(PyExc_ValueError, ("Compile error: " + code.error()).c_str());
      return nullptr;
    }
    return new_str(code.value());
  });
}

}  // namespace

PyMethodDef compile_template_def = {
    "compile_template", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(compile_template)),
    METH_FASTCALL | METH_KEYWORDS,
    "compile_template(template, lang=None)\n--\n\n"
    "Compile a parsed Template AST into host-language source code.\n\n"
    "For Python (the default), the output is a `generate_template()` function\n"
    "that returns a list of runtime node objects.\n\n"
    "**Args:**\n\n"
    "- template (Template): The parsed AST from `parse_template`.\n"
    "- lang (str, optional): Target language. One of \"python\" (default),\n"
    "  \"js\", \"php\", \"go\", \"rust\".\n\n"
    "**Returns:**\n\n"
    "- str: The generated source code.\n\n"
    "**Raises:**\n\n"
    "- ValueError: If compilation fails or an unknown language is specified."};

}  // namespace nuvra::py
