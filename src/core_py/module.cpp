// PyInit__native: refuses a second interpreter, creates the module once per process and
// registers the five submodules and their contents in one fixed order (the order is what
// callers see in every __all__ list).
#include <atomic>
#include <string_view>
#include <utility>
#include <vector>

#include "core_py/registry.h"
#include "core_py/tree_classes.h"
#include "html_transform/void_elements.h"
#include "template_parser/classify.h"

namespace nuvra::core_py {

namespace {

constexpr const char* kModuleDoc =
    "Native core of nuvra_core.\n\n"
    "This single extension module brings all the other native components together and\n"
    "exposes each of them as a submodule: html_transform, i18n, safe_eval,\n"
    "template_formatter and template_parser.\n\n"
    "Note: the module's name must match the module name configured in the package's\n"
    "build configuration.";

// The method table is null and the state size is 0, so the module has no per-module state and gets
// all of its contents from module_body.
PyModuleDef g_module_def = {PyModuleDef_HEAD_INIT, "_native", kModuleDoc, 0,
                            nullptr, nullptr, nullptr, nullptr, nullptr};

// Id of the first interpreter that ran PyInit__native; -1 means none has yet. It is claimed once
// by a compare-exchange and never reset.
std::atomic<int64_t> g_owner_interpreter{-1};
OnceCell g_module_cell;

// The child is attached only as an attribute of the parent, so it is reached as `parent.name`. On
// success the caller gets its own reference while the parent holds another.
PyObject* new_submodule(PyObject* parent, const char* name) {
  PyObject* child = PyModule_New(name);  // not entered in sys.modules
  if (!child) return nullptr;
  if (!module_add(parent, name, child)) {
    // Drops the only reference from PyModule_New when attaching fails.
    Py_DECREF(child);
    return nullptr;
  }
  return child;  // new reference; the parent holds another
}

// A frozenset of the names (any range of string views; a braced list works too).
template <class Names = std::initializer_list<std::string_view>>
Ref frozenset_of(const Names& items) {
  // The set starts empty and is filled with PySet_Add, which CPython allows on a frozenset that
  // has not yet been shared.
  Ref set = Ref::steal(PyFrozenSet_New(nullptr));
  if (!set) return set;
  for (std::string_view item : items) {
    Ref s = Ref::steal(PyUnicode_FromStringAndSize(item.data(), static_cast<Py_ssize_t>(item.size())));
    // Any failure discards the partly filled set and returns an empty Ref, leaving the Python
    // error pending.
    if (!s || PySet_Add(set.get(), s.get()) < 0) return Ref();
  }
  return set;
}

// The defaulted template parameter lets a braced list of names deduce its type at the call site.
template <class Names = std::initializer_list<std::string_view>>
bool add_frozenset(PyObject* module, const char* name, const Names& items) {
  Ref set = frozenset_of(items);
  return set && module_add(module, name, set.get());
}

bool add_template_parser_constants(PyObject* m) {
  if (!add_frozenset(m, "HTML_VOID_ELEMENTS", html_transform::VOID_ELEMENTS)) return false;
  if (!add_frozenset(m, "RESERVED_TAG_NAMES", template_parser::RESERVED_TAG_NAMES)) return false;
  // The directive names are all control-flow tags followed by five attribute-style names, so this
  // set is a superset of CONTROL_FLOW_TAGS.
  std::vector<std::string_view> directives(template_parser::CONTROL_FLOW_TAGS.begin(), template_parser::CONTROL_FLOW_TAGS.end());
  for (std::string_view d : {"n-bind", "#n-key", "#n-ignore", "$n-props", "n-$n-props"}) directives.push_back(d);
  if (!add_frozenset(m, "NUVRA_DIRECTIVE_NAMES", directives)) return false;

  struct Entry {
    const char* tag;
    std::initializer_list<std::string_view> attrs;
  };
  // Maps each structural tag to the attribute names it accepts. For example, "n-for" maps to
  // {"each"}, while "n-else", "n-empty" and "n-raw" map to an empty frozenset.
  const Entry entries[] = {
      {"n-if", {"cond"}},
      {"n-elif", {"cond"}},
      {"n-else", {}},
      {"n-for", {"each"}},
      {"n-empty", {}},
      {"n-raw", {}},
      {"n-fill", {"name", "n-name", "data", "fallback", "n-bind"}},
      {"n-slot",
       {"name", "n-name", "required", "n-required", "n-bind", "n-if", "n-elif", "n-else", "n-for",
        "n-empty"}},
  };
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return false;
  for (const Entry& e : entries) {
    Ref set = frozenset_of(e.attrs);
    if (!set || PyDict_SetItemString(dict.get(), e.tag, set.get()) < 0) return false;
  }
  // Wrapping the dict in types.MappingProxyType gives Python a read-only view. Once the local Ref
  // goes, the dict is held only through the proxy.
  Ref types = Ref::steal(PyImport_ImportModule("types"));
  if (!types) return false;
  Ref proxy_type = Ref::steal(PyObject_GetAttrString(types.get(), "MappingProxyType"));
  if (!proxy_type) return false;
  Ref proxy = Ref::steal(PyObject_CallOneArg(proxy_type.get(), dict.get()));
  if (!proxy) return false;
  return module_add(m, "STRUCTURAL_TAG_ATTRIBUTE_NAMES", proxy.get());
}

// A null from the cell ends registration and leaves that cell's error pending.
bool add_class(PyObject* module, const char* name, PyObject* (*cell)()) {
  PyObject* type = cell();
  return type && module_add(module, name, type);
}

bool add_template_parser_classes(PyObject* m) {
  // Classes are registered in table order, which is the order callers see.
  const std::pair<const char*, PyObject* (*)()> classes[] = {
      {"ParseDiagnostic", parse_diagnostic_class},
      {"Token", token_class},
      {"Comment", comment_class},
      {"HtmlAttrKind", html_attr_kind_class},
      {"FillDataField", fill_data_field_class},
      {"FillDataPattern", fill_data_pattern_class},
      {"HtmlAttr", html_attr_class},
      {"HtmlStartTag", html_start_tag_class},
      {"HtmlEndTag", html_end_tag_class},
      {"Expr", expr_class},
      {"Text", text_class},
      {"Node", node_class},
      {"TemplateElement", template_element_class},
      {"StaticNamedSlot", static_named_slot_class},
      {"Template", template_class},
      {"TagRules", tag_rules_class},
  };
  for (const auto& [name, cell] : classes)
    if (!add_class(m, name, cell)) return false;
  return true;
}

bool add_exception(PyObject* module, const char* short_name, PyObject* (*cell)()) {
  PyObject* type = cell();
  return type && module_add(module, short_name, type);
}

// The module body, strictly in registration order; the first failing step ends it.
bool module_body(PyObject* m) {
  {
    // Each block's Ref drops this function's reference to the submodule at the closing brace; the
    // parent module keeps its own.
    Ref sub = Ref::steal(new_submodule(m, "html_transform"));
    if (!sub) return false;
    if (!module_add_function(sub.get(), &transform_html_def)) return false;
    if (!module_add_function(sub.get(), &mark_html_def)) return false;
  }
  {
    Ref sub = Ref::steal(new_submodule(m, "i18n"));
    if (!sub) return false;
    if (!module_add_function(sub.get(), &canonicalize_locale_def)) return false;
    if (!module_add_function(sub.get(), &locale_direction_def)) return false;
    if (!add_class(sub.get(), "TextCatalog", text_catalog_class)) return false;
    if (!add_class(sub.get(), "CatalogCompiler", catalog_compiler_class)) return false;
    if (!add_class(sub.get(), "CompiledCatalog", compiled_catalog_class)) return false;
    // The exception type is registered only after the i18n classes.
    if (!add_exception(sub.get(), "I18nCompileError", i18n_compile_error_type)) return false;
  }
  {
    Ref sub = Ref::steal(new_submodule(m, "safe_eval"));
    if (!sub) return false;
    if (!module_add_function(sub.get(), &safe_eval_def)) return false;
  }
  {
    Ref sub = Ref::steal(new_submodule(m, "template_formatter"));
    if (!sub) return false;
    if (!module_add_function(sub.get(), &format_template_def)) return false;
    if (!module_add_function(sub.get(), &python_expression_provider_def)) return false;
    if (!module_add_function(sub.get(), &prepare_embedded_format_def)) return false;
    if (!module_add_function(sub.get(), &finish_embedded_format_def)) return false;
    if (!add_class(sub.get(), "_EmbeddedFormatPlan", embedded_format_plan_class)) return false;
    if (!add_exception(sub.get(), "TemplateFormatError", template_format_error_type)) return false;
  }
  {
    Ref sub = Ref::steal(new_submodule(m, "template_parser"));
    if (!sub) return false;
    if (!module_add_function(sub.get(), &parse_template_def)) return false;
    if (!module_add_function(sub.get(), &compile_template_def)) return false;
    if (!module_add_function(sub.get(), &analyze_browser_source_def)) return false;
    if (!module_add_function(sub.get(), &analyze_component_scope_writes_def)) return false;
    if (!module_add_function(sub.get(), &analyze_component_source_def)) return false;
    if (!add_template_parser_classes(sub.get())) return false;
    // Constants come last, after every template_parser class.
    if (!add_template_parser_constants(sub.get())) return false;
  }
  return true;
}

PyObject* create_module() {
  Ref m = Ref::steal(PyModule_Create(&g_module_def));
  if (!m) return nullptr;
  if (!module_body(m.get())) return nullptr;  // the half-built module is released here
  return m.release();
}

}  // namespace

}  // namespace nuvra::core_py

extern "C" PyMODINIT_FUNC PyInit__native() {
  using namespace nuvra::core_py;
  return guard([]() -> PyObject* {
    // An id of -1 means CPython could not report the interpreter and has set an error.
    int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (id == -1) return nullptr;
    int64_t expected = -1;
    // The first caller stores its id. A repeat call from the same interpreter fails the exchange,
    // but `expected` then equals `id`, so it passes. For example, after interpreter 0 claims the
    // module, a call from interpreter 0 passes, while one from interpreter 3 sees `expected` 0,
    // which differs from 3, and gets ImportError.
    if (!g_owner_interpreter.compare_exchange_strong(expected, id) && expected != id) {
      PyErr_SetString(PyExc_ImportError,
                      "nuvra_core._native does not yet support sub-interpreters: it can be "
                      "imported in only one interpreter per process (see the binding layer's "
                      "open issue on sub-interpreter support)");
      return nullptr;
    }
    // The module object comes from the process-wide cell, which create_module fills.
    PyObject* m = g_module_cell.get_or_init(create_module);
    if (!m) return nullptr;
    // The cell keeps its reference, and the increment gives the caller the new reference an init
    // function must return.
    Py_INCREF(m);
    return m;
  });
}
