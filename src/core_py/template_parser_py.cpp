// Python face of the template parser and compiler: argument conversion, language
// selection, and turning failures into SyntaxError/ValueError.
#include <iterator>

#include "core_py/registry.h"
#include "core_py/tree_classes.h"
#include "template_parser/compiler/compiler.h"
#include "template_parser/language.h"
#include "template_parser/parser.h"

namespace nuvra::core_py {

namespace {

// `lang`: absent/None -> no language; otherwise a str naming one.
bool convert_language(PyObject* lang, template_parser::TemplateLanguage* out, bool select) {
  *out = template_parser::TemplateLanguage::Unspecified;
  // Both an omitted `lang` and None leave the language Unspecified.
  if (!lang || lang == Py_None) return true;
  std::string_view name;
  if (!arg_utf8("lang", lang, &name)) return false;
  // In the checking pass only the str type is verified. parse_template uses it so that a non-str
  // `lang` is reported before any `user_rules` error, while an unknown name is reported only after
  // the rules converted.
  if (!select) return true;
  // A name the parser does not know raises ValueError with the parser's own message; the output
  // stays Unspecified.
  auto language = template_parser::parse_template_language(name);
  if (!language) {
    PyErr_SetString(PyExc_ValueError, template_parser::unknown_language_message(name).c_str());
    return false;
  }
  *out = *language;
  return true;
}

// user_rules: a dict (or subclass) of str -> TagRules, copied into a native map.
bool convert_user_rules(PyObject* obj, template_parser::SharedUserTagRules* out) {
  // Omitted or None leaves `out` empty, meaning no user rules at all.
  if (!obj || obj == Py_None) return true;
  // PyDict_Check accepts dict subclasses as well; any other mapping type raises a TypeError under
  // the `user_rules` parameter.
  if (!PyDict_Check(obj)) {
    raise_cast_error(obj, "dict");
    return wrap_argument_error("user_rules");
  }
  auto rules = std::make_shared<template_parser::UserTagRules>();
  Py_ssize_t pos = 0;
  PyObject *key, *value;
  // Each key must be a str and each value a TagRules, which is copied, so changing the Python
  // objects later cannot affect the parse. The first bad entry stops the loop.
  while (PyDict_Next(obj, &pos, &key, &value)) {
    std::string_view name;
    if (!to_utf8(key, &name)) return wrap_argument_error("user_rules");
    template_parser::TagRules copy;
    if (!tag_rules_from_python(value, &copy)) return wrap_argument_error("user_rules");
    (*rules)[std::string(name)] = std::move(copy);
  }
  *out = std::move(rules);
  return true;
}

// The Python exception type of each compile error kind, in the kind's order.
PyObject* compile_error_type(template_parser::CompileErrorKind kind) {
  // Indexed by the kind's value: the first kind is ValueError and Syntax is SyntaxError.
  static PyObject* const* const TYPES[] = {&PyExc_ValueError, &PyExc_SyntaxError};
  // Requires Syntax to be the last kind, so the table and the enum cannot drift apart unnoticed.
  static_assert(std::size(TYPES) == static_cast<size_t>(template_parser::CompileErrorKind::Syntax) + 1);
  return *TYPES[static_cast<size_t>(kind)];
}

PyObject* raise_parse_error(const template_parser::TemplateParseError& error) {
  template_parser::ParseDiagnostic record = template_parser::parse_error_to_diagnostic(error);
  // Grammar errors raise SyntaxError and all other parse errors raise ValueError, matching the
  // parse_template docstring.
  PyObject* type = error.kind == template_parser::TemplateParseError::Kind::Grammar ? PyExc_SyntaxError : PyExc_ValueError;
  Ref message = make_str(record.message);
  if (!message) return nullptr;
  Ref diagnostic = parse_diagnostic_object(std::move(record));
  if (!diagnostic) return nullptr;
  // The exception is built first and then given its `diagnostic` attribute; any failing step
  // returns null with that step's exception pending instead.
  Ref exc = Ref::steal(PyObject_CallOneArg(type, message.get()));
  if (!exc) return nullptr;
  if (PyObject_SetAttrString(exc.get(), "diagnostic", diagnostic.get()) < 0) return nullptr;
  // Raised with the instance already built, so Python code sees the `diagnostic` attribute on the
  // caught exception.
  PyErr_SetObject(type, exc.get());
  return nullptr;
}

PyObject* parse_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    // `lang` and `user_rules` are optional; bind_arguments leaves their slots null when omitted.
    static const Signature sig{"parse_template()", {{"input"}, {"lang", false}, {"user_rules", false}}};
    PyObject* a[3];
    if (!bind_arguments(sig, args, nargs, kwnames, a)) return nullptr;
    std::string_view input;
    if (!arg_utf8("input", a[0], &input)) return nullptr;
    template_parser::TemplateLanguage language;
    // This first pass only checks the type. The real selection follows the `user_rules`
    // conversion, so a wrong-typed `lang` fails first while an unknown name fails after the rules;
    // see convert_language.
    if (!convert_language(a[1], &language, false)) return nullptr;
    template_parser::SharedUserTagRules rules;
    if (!convert_user_rules(a[2], &rules)) return nullptr;
    if (!convert_language(a[1], &language, true)) return nullptr;
    // The tree's token texts view `input`, the str's own UTF-8, which the Template keeps.
    auto parsed = template_parser::parse_template_core(input, language, std::move(rules),
                                                       template_parser::TokenTexts::ViewSource);
    if (!parsed.ok()) return raise_parse_error(parsed.error());
    // The input str is passed along so the Template object keeps it alive for the token texts that
    // view it.
    return template_object(std::move(parsed).value(), a[0]).release();
  });
}

PyObject* compile_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"compile_template()", {{"template"}, {"lang", false}}};
    PyObject* a[2];
    if (!bind_arguments(sig, args, nargs, kwnames, a)) return nullptr;
    // A borrowed pointer into the argument's box. It is valid while `a[0]` lives, which covers
    // this call, and null means a TypeError is already set.
    const template_parser::Template* tree = template_in_python(a[0]);
    if (!tree) {
      wrap_argument_error("template");
      return nullptr;
    }
    template_parser::TemplateLanguage language;
    if (!convert_language(a[1], &language, true)) return nullptr;
    // The compiled values and the writer die before the str is made.
    PyObject* error_type = PyExc_ValueError;
    using Pieces = std::vector<std::string>;
    // The lambda runs at once, so the writer and any IR are destroyed when it returns.
    // `error_type` stays ValueError unless a compile step reports a SyntaxError kind.
    Result<Pieces, std::string> code = [&]() -> Result<Pieces, std::string> {
      // Python output is written straight to a piece writer, while other languages first compile
      // to IR and then run a code generator.
      if (template_parser::generates_python(language)) {
        // Written as compiled: no value of the template is ever held, only the text.
        template_parser::PythonCodeWriter writer(true);
        auto done = template_parser::compile_template_python(*tree, writer);
        if (!done.ok()) {
          error_type = compile_error_type(done.error().kind);
          return unexpected(std::move(done.error().message));
        }
        return template_parser::python_finish_code_pieces(std::move(writer));
      }
      auto ir = template_parser::compile_template_ir(*tree);
      if (!ir.ok()) {
        error_type = compile_error_type(ir.error().kind);
        return unexpected(std::move(ir.error().message));
      }
      auto text = template_parser::generate_code(language, ir.value());
      // A generator failure has no kind, so it is raised as ValueError.
      if (!text.ok()) return unexpected(std::move(text.error()));
      // Non-Python output is always a single piece.
      return Pieces{std::move(text.value())};
    }();
    if (!code.ok()) {
      // Every compile failure is prefixed with "Compile error: ", so a message "x" reaches Python
      // as "Compile error: x".
      PyErr_SetString(error_type, ("Compile error: " + code.error()).c_str());
      return nullptr;
    }
    return make_str_from_pieces(code.value()).release();
  });
}

}  // namespace

// Docstrings use the CPython "name(args)\n--\n\n" opening from which inspect reads the signature.
PyMethodDef parse_template_def = {
    "parse_template", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(parse_template)),
    METH_FASTCALL | METH_KEYWORDS,
    "parse_template(input, lang=None, user_rules=None)\n--\n\n"
    "Parse a Nuvra template string into a Template AST.\n\n"
    "**Args:**\n\n"
    "- input (str): The template string to parse.\n"
    "- lang (str, optional): Expression language. One of \"python\" (default),\n"
    "  \"js\", \"php\", \"go\", \"rust\".\n"
    "- user_rules (dict[str, TagRules], optional): Custom validation rules\n"
    "  keyed by tag name.\n\n"
    "**Returns:**\n\n"
    "- Template: The parsed AST.\n\n"
    "**Raises:**\n\n"
    "- SyntaxError: If the template has invalid syntax.\n"
    "- ValueError: If an unknown language is specified or a semantic error occurs."};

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

}  // namespace nuvra::core_py
