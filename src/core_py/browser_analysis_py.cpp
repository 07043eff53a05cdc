// Python face of the browser-expression analysis: `analyze_browser_source`,
// `analyze_component_source` and `analyze_component_scope_writes` of `template_parser`.
// Results are plain tuples and lists built fresh on every call; bad JavaScript never raises.
#include "browser_analysis/browser_analysis.h"
#include "core_py/registry.h"

namespace nuvra::core_py {

namespace {

using browser_analysis::BindingFact;
using browser_analysis::FreeReference;
using browser_analysis::ScopeWrite;

// A list with one element per item, made by `make` (a new reference or null).
template <class T, class F>
PyObject* list_of(const std::vector<T>& items, F make) {
  // PyList_New leaves every slot null, so if an item fails part-way the Ref drops a list whose
  // unfilled slots are still null, and only the items already placed are released with it.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < items.size(); ++i) {
    PyObject* item = make(items[i]);
    if (!item) return nullptr;
    // PyList_SET_ITEM takes over the item's new reference, so the item needs no release of its own
    // here.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

// Each builder stops at the first object it fails to create, so no further interpreter
// call runs with an exception pending; positions become `int` through "I" (unsigned int).
PyObject* free_reference_tuple(const FreeReference& r) {
  Ref name = make_str(r.name);
  // The "O" code adds its own reference to name, so the Ref still releases the one make_str
  // returned once the tuple exists; the result is (name, start, end).
  return name ? Py_BuildValue("(OII)", name.get(), r.start, r.end) : nullptr;
}

// A span becomes an (int, int) pair; this is the element builder for a binding fact's references
// list.
PyObject* span_tuple(const std::pair<uint32_t, uint32_t>& span) {
  return Py_BuildValue("(II)", span.first, span.second);
}

PyObject* binding_fact_tuple(const BindingFact& f) {
  Ref key = make_str(f.key);
  if (!key) return nullptr;
  Ref local = make_str(f.local);
  if (!local) return nullptr;
  // list_of gives a new reference or null, so steal rather than borrow.
  Ref references = Ref::steal(list_of(f.references, span_tuple));
  if (!references) return nullptr;
  // The tuple is (key, local, start, end, references), where references is a list of (start, end)
  // pairs.
  return Py_BuildValue("(OOIIO)", key.get(), local.get(), f.start, f.end, references.get());
}

PyObject* scope_write_tuple(const ScopeWrite& w) {
  Ref name = make_str(w.name);
  if (!name) return nullptr;
  // The tuple is (name, key_start, key_end, value_start, value_end).
  return Py_BuildValue("(OIIII)", name.get(), w.key_start, w.key_end, w.value_start, w.value_end);
}

PyObject* analyze_browser_source(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    // Both parameters are required, so after a successful bind both slots in a hold non-null
    // borrowed references.
    static const Signature sig{"analyze_browser_source()", {{"input"}, {"mode"}}};
    PyObject* a[2];
    if (!bind_arguments(sig, args, nargs, kwnames, a)) return nullptr;
    std::string_view input;
    std::string_view mode_text;
    if (!arg_utf8("input", a[0], &input) || !arg_utf8("mode", a[1], &mode_text)) return nullptr;
    // Only an unknown mode raises, as ValueError with the analysis's own message; if building that
    // message fails, make_str's exception stays pending instead.
    auto mode = browser_analysis::browser_expression_mode(mode_text);
    if (!mode.ok()) {
      Ref message = make_str(mode.error().message);
      if (message) PyErr_SetObject(PyExc_ValueError, message.get());
      return nullptr;
    }
    // Bad JavaScript does not raise here: result.ok reports it, and the free references found so
    // far are still returned.
    browser_analysis::BrowserAnalysis result = browser_analysis::analyze_browser_source(input, *mode);
    Ref references = Ref::steal(list_of(result.free_references, free_reference_tuple));
    if (!references) return nullptr;
    // "O" adds a reference to Py_True or Py_False, so neither is borrowed past this call; the
    // result is (ok, [(name, start, end), ...]).
    return Py_BuildValue("(OO)", result.ok ? Py_True : Py_False, references.get());
  });
}

// Both component functions take one `str` named input.
bool component_input(const char* display, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     std::string_view* input) {
  // The Signature is built on each call rather than held static, because its display name depends
  // on which of the two callers is running.
  const Signature sig{display, {{"input"}}};
  PyObject* a[1];
  return bind_arguments(sig, args, nargs, kwnames, a) && arg_utf8("input", a[0], input);
}

PyObject* analyze_component_source(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    std::string_view input;
    // A false return means the binder or the str conversion has already set the TypeError.
    if (!component_input("analyze_component_source()", args, nargs, kwnames, &input)) return nullptr;
    browser_analysis::ComponentSourceFacts facts = browser_analysis::analyze_component_js(input);
    Ref free = Ref::steal(list_of(facts.free_references, free_reference_tuple));
    if (!free) return nullptr;
    Ref bindings = Ref::steal(list_of(facts.binding_facts, binding_fact_tuple));
    if (!bindings) return nullptr;
    Ref writes = Ref::steal(list_of(facts.scope_writes, scope_write_tuple));
    if (!writes) return nullptr;
    // The result is (ok, free_references, binding_facts, scope_writes); each list is built fresh
    // from this call's facts.
    return Py_BuildValue("(OOOO)", facts.ok ? Py_True : Py_False, free.get(), bindings.get(), writes.get());
  });
}

PyObject* analyze_component_scope_writes(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                         PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    std::string_view input;
    if (!component_input("analyze_component_scope_writes()", args, nargs, kwnames, &input)) return nullptr;
    browser_analysis::ComponentSourceFacts facts = browser_analysis::analyze_component_js(input);
    // The full component analysis runs here as well, but only the scope-write list is returned,
    // without the ok flag.
    return list_of(facts.scope_writes, scope_write_tuple);
  });
}

// This stores a fast-call function in the PyCFunction slot by casting through the generic function
// pointer type; the METH_FASTCALL | METH_KEYWORDS flag in each definition tells the interpreter
// the real signature to call it with.
template <class F>
PyCFunction fastcall(F f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

}  // namespace

// The docstring's "sig\n--\n\n" prefix becomes the function's __text_signature__.
PyMethodDef analyze_browser_source_def = {
    "analyze_browser_source", fastcall(analyze_browser_source), METH_FASTCALL | METH_KEYWORDS,
    "analyze_browser_source(input, mode)\n--\n\n"
    "Parse one Alpine expression/statement and return exact free identifier ranges."};

PyMethodDef analyze_component_scope_writes_def = {
    "analyze_component_scope_writes", fastcall(analyze_component_scope_writes), METH_FASTCALL | METH_KEYWORDS,
    "analyze_component_scope_writes(input)\n--\n\n"
    "Return direct synchronous `$component` scope writes and their source ranges."};

PyMethodDef analyze_component_source_def = {
    "analyze_component_source", fastcall(analyze_component_source), METH_FASTCALL | METH_KEYWORDS,
    "analyze_component_source(input)\n--\n\n"
    "Return detached source facts for runtime `$component` initializers."};

}  // namespace nuvra::core_py
