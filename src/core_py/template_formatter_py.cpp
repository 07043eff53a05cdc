// Python face of the template formatter: format_template, the two phases of embedded
// formatting with their opaque plan class, and the conversion of a refusal into
// TemplateFormatError.
#include <memory>
#include <utility>

#include "core_py/registry.h"
#include "core_py/tree_classes.h"
#include "template_formatter/embedded_plan.h"
#include "template_formatter/provider.h"

namespace nuvra::core_py {

namespace {

// The pinned identity of the built-in Python expression formatter.
constexpr const char* kPythonExpressionProvider = "fexo@0.16.2+5b48a04097";

// Takes `value` by value, so its reference is dropped when this returns whether or not the
// attribute was set. A null `value` means the step that made it failed and left its exception
// pending; that counts as failure here too.
bool set_attr(PyObject* exception, const char* name, Ref value) {
  return value && PyObject_SetAttrString(exception, name, value.get()) == 0;
}

// The TemplateFormatError for a refusal, or the exception of a step that failed while
// making it (the attributes after that step stay unset). Never null.
PyObject* template_format_error(template_formatter::FormatError error) {
  PyObject* type = template_format_error_type();
  if (type == nullptr) return take_pending_exception();
  Ref message = make_str(error.message);
  if (!message) return take_pending_exception();
  // The message is the constructor's only argument, so str() of the exception gives the refusal
  // text; the same text is then stored again as the `message` attribute.
  Ref exception = Ref::steal(PyObject_CallOneArg(type, message.get()));
  if (!exception) return take_pending_exception();
  PyObject* e = exception.get();
  // `code` is the stable text of the error kind from format_error_code, the value Python code is
  // meant to branch on rather than the message.
  if (!set_attr(e, "code", make_str(template_formatter::format_error_code(error.kind)))) return take_pending_exception();
  if (!set_attr(e, "message", make_str(error.message))) return take_pending_exception();
  // A refusal with a span gets `range` as a (start, end) tuple of ints, for example (4, 9);
  // without one it is None. `range` and `diagnostic` are always set on success, so Python code can
  // read them without hasattr.
  Ref range = error.range ? Ref::steal(Py_BuildValue("(II)", error.range->start, error.range->end))
                          : Ref::borrow(Py_None);
  if (!set_attr(e, "range", std::move(range))) return take_pending_exception();
  // A parser diagnostic, when the refusal carries one, is moved into a new ParseDiagnostic object;
  // otherwise the attribute is None.
  Ref diagnostic = error.diagnostic ? parse_diagnostic_object(std::move(*error.diagnostic)) : Ref::borrow(Py_None);
  if (!set_attr(e, "diagnostic", std::move(diagnostic))) return take_pending_exception();
  return exception.release();
}

// Raises whatever template_format_error returned, using that object's own type, so a failure while
// building the error surfaces as its own exception instead of a TemplateFormatError.
// PyErr_SetObject takes its own references, hence the Py_DECREF; the null return lets callers
// write `return raise_template_format_error(...)`.
PyObject* raise_template_format_error(template_formatter::FormatError error) {
  PyObject* exception = template_format_error(std::move(error));
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception);
  Py_DECREF(exception);
  return nullptr;
}

// An absent language becomes a new reference to None; a present one becomes its text from
// embedded_language_text.
Ref make_language(std::optional<template_formatter::ScriptLanguage> language) {
  return language ? make_str(template_formatter::embedded_language_text(*language)) : Ref::borrow(Py_None);
}

// Builds a tuple from owned items; null (with the exception) when any item is null.
Ref make_tuple(std::initializer_list<Ref*> items) {
  // Checks every item before allocating, so no half-filled tuple is ever built. A null item means
  // the step that made it already set an exception, which stays pending; the caller's Refs then
  // free the items that did succeed.
  for (Ref* item : items)
    if (!*item) return {};
  Ref tuple = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
  if (!tuple) return {};
  Py_ssize_t i = 0;
  // PyTuple_SET_ITEM steals the reference, which release() hands over, leaving each caller Ref
  // empty.
  for (Ref* item : items) PyTuple_SET_ITEM(tuple.get(), i++, item->release());
  return tuple;
}

Ref make_notice(const template_formatter::EmbeddedNotice& notice) {
  // Builds the 4-tuple (code, message, region_id, language), with language None when the notice
  // names none.
  Ref code = make_str(notice.code);
  Ref message = make_str(notice.message);
  Ref region = make_str(notice.region_id);
  Ref language = make_language(notice.language);
  return make_tuple({&code, &message, &region, &language});
}

Ref make_request(const template_formatter::EmbeddedRequest& request) {
  // Builds the 8-tuple (region_id, language, kind, source_text, dedented_text, (start, end),
  // indent, newline). All items are made first, and make_tuple fails as a whole if any of them
  // failed.
  Ref region = make_str(request.region_id);
  Ref language = make_language(request.language);
  Ref kind = make_str(template_formatter::embedded_kind_text(request.kind));
  Ref source = make_str(request.source_text);
  Ref dedented = make_str(request.dedented_text);
  Ref range = Ref::steal(Py_BuildValue("(II)", request.range.start, request.range.end));
  Ref indent = Ref::steal(PyLong_FromUnsignedLong(request.indent));
  Ref newline = make_str(request.newline);
  return make_tuple({&region, &language, &kind, &source, &dedented, &range, &indent, &newline});
}

template <class T, class F>
Ref make_list(const std::vector<T>& items, F make_item) {
  // The list is allocated at full length and each slot filled once from make_item. The first
  // failed item returns null with its exception, and the unfinished list is released by its Ref.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return {};
  for (size_t i = 0; i < items.size(); ++i) {
    Ref item = make_item(items[i]);
    if (!item) return {};
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// ---------------------------------------------------------------------------------------
// _EmbeddedFormatPlan: owns one plan that never changes.

struct PlanObject {
  // `plan` is owned by the object: new_plan_object sets it once and plan_dealloc deletes it. No
  // operation replaces it, so every getter reads the same plan.
  PyObject_HEAD
  template_formatter::EmbeddedPlan* plan;
};

// Valid only for objects of the plan class. finish_embedded_format checks the exact type before
// calling this.
const template_formatter::EmbeddedPlan& plan_of(PyObject* self) { return *reinterpret_cast<PlanObject*>(self)->plan; }

void plan_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  // The native plan is freed before the object memory. The type reference is dropped last because
  // each instance of a heap type holds one on its class.
  delete reinterpret_cast<PlanObject*>(self)->plan;
  type->tp_free(self);
  Py_DECREF(type);
}

// Each read builds new Python objects from the plan, so callers may change what they get without
// touching the plan. `requests` and `notices` give lists of tuples in plan order.
PyObject* get_id(PyObject* self, void*) noexcept {
  return guard([&] { return make_str(plan_of(self).id); });
}
PyObject* get_formatted_source(PyObject* self, void*) noexcept {
  return guard([&] { return make_str(plan_of(self).formatted_source); });
}
PyObject* get_requests(PyObject* self, void*) noexcept {
  return guard([&] { return make_list(plan_of(self).requests, make_request); });
}
PyObject* get_notices(PyObject* self, void*) noexcept {
  return guard([&] { return make_list(plan_of(self).notices, make_notice); });
}

// Every property has a null setter, so all four are read-only from Python.
PyGetSetDef g_plan_getset[] = {
    {"id", get_id, nullptr, nullptr, nullptr},
    {"formatted_source", get_formatted_source, nullptr, nullptr, nullptr},
    {"requests", get_requests, nullptr, nullptr, nullptr},
    {"notices", get_notices, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Holds the single plan class, created on first use by embedded_format_plan_class.
OnceCell g_plan_cell;

PyObject* make_plan_class() {
  // No Py_tp_new slot is given, so Python code has no constructor. Plan objects come only from
  // new_plan_object, after a successful prepare_embedded_format.
  PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(plan_dealloc)},
      {Py_tp_getset, g_plan_getset},
      {0, nullptr},
  };
  TypeOptions options{"_EmbeddedFormatPlan", static_cast<int>(sizeof(PlanObject)),
                      "Opaque source-bound handle used to finish an embedded-formatting pass."};
  return freeze_type(make_type(options, slots));
}

PyObject* new_plan_object(template_formatter::EmbeddedPlan plan) {
  PyObject* type = embedded_format_plan_class();
  if (!type) return nullptr;
  // The plan moves into a unique_ptr before allocation, so a failed tp_alloc still frees it.
  // Ownership passes to the object only after allocation succeeds.
  auto owned = std::make_unique<template_formatter::EmbeddedPlan>(std::move(plan));
  PyObject* obj = reinterpret_cast<PyTypeObject*>(type)->tp_alloc(reinterpret_cast<PyTypeObject*>(type), 0);
  if (!obj) return nullptr;
  reinterpret_cast<PlanObject*>(obj)->plan = owned.release();
  return obj;
}

// ---------------------------------------------------------------------------------------
// Functions.

PyObject* python_expression_provider(PyObject*, PyObject*) noexcept {
  // Returns the pinned constant as a new str each call; it takes no arguments, since the def uses
  // METH_NOARGS.
  return guard([] { return new_str(kPythonExpressionProvider); });
}

// The single `source` argument of format_template and prepare_embedded_format.
bool source_arg(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                std::string_view* source) {
  PyObject* a[1];
  // Binding and the UTF-8 read stop at the first failure; the view then points into the argument
  // str, which the caller's argument array keeps alive for the whole call.
  return bind_arguments(sig, args, nargs, kwnames, a) && arg_utf8("source", a[0], source);
}

PyObject* format_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"format_template()", {{"source"}}};
    std::string_view source;
    if (!source_arg(sig, args, nargs, kwnames, &source)) return nullptr;
    // Formats with the built-in expression formatter. A refusal is turned into
    // TemplateFormatError; success returns the formatted text as a new str.
    auto formatted = template_formatter::format_template_source(source, template_formatter::template_expression_formatter());
    if (!formatted.ok()) return raise_template_format_error(std::move(formatted).error());
    return new_str(*formatted);
  });
}

PyObject* prepare_embedded_format(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"prepare_embedded_format()", {{"source"}}};
    std::string_view source;
    if (!source_arg(sig, args, nargs, kwnames, &source)) return nullptr;
    // The first phase runs with the same expression formatter as format_template. Its plan is
    // wrapped in an opaque object, which the caller later passes back to finish_embedded_format
    // with the provider replies.
    auto plan = template_formatter::prepare_embedded_format(source, template_formatter::template_expression_formatter());
    if (!plan.ok()) return raise_template_format_error(std::move(plan).error());
    return new_plan_object(std::move(plan).value());
  });
}

// A str, or None when `may_be_none`.
bool reply_field(PyObject* obj, bool may_be_none, std::optional<std::string_view>* out) {
  // Example: with `may_be_none` true, None gives an empty optional. With it false, None is not a
  // str and raises a TypeError naming "str"; for an optional field the name is "Optional[str]".
  if (may_be_none && obj == Py_None) {
    *out = std::nullopt;
    return true;
  }
  if (!PyUnicode_Check(obj)) {
    raise_cast_error(obj, may_be_none ? "Optional[str]" : "str");
    return false;
  }
  std::string_view text;
  if (!to_utf8(obj, &text)) return false;
  *out = text;
  return true;
}

// `results`: a sequence (not a str) of 6-tuples (status, plan_id, region_id, text,
// provider, message). The views point into the strs, which `keep` holds.
bool results_arg(PyObject* obj, std::vector<template_formatter::EmbeddedResult>* out, std::vector<Ref>* keep) {
  // to_sequence gives a fast sequence of the argument. Every error, including a malformed item or
  // field, is reported under the `results` parameter name, so a list holding a 5-tuple fails as a
  // `results` TypeError.
  Ref fast;
  if (!to_sequence(obj, &fast)) return wrap_argument_error("results");
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.get());
  out->reserve(static_cast<size_t>(n));
  keep->reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(fast.get(), i);
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 6) {
      raise_cast_error(item, "tuple[str, str, str, Optional[str], Optional[str], Optional[str]]");
      return wrap_argument_error("results");
    }
    // Holding each tuple keeps its strs alive, and with them the UTF-8 buffers that the
    // string_views stored in `out` point into, for as long as `keep` lives.
    keep->push_back(Ref::borrow(item));
    std::optional<std::string_view> fields[6];
    for (Py_ssize_t f = 0; f < 6; ++f) {
      if (!reply_field(PyTuple_GET_ITEM(item, f), f >= 3, &fields[f])) return wrap_argument_error("results");
    }
    // Fields 0 to 2 were read with `may_be_none` false, so dereferencing them is always valid;
    // fields 3 to 5 stay optional.
    out->push_back(template_formatter::EmbeddedResult{*fields[0], *fields[1], *fields[2], fields[3], fields[4], fields[5]});
  }
  return true;
}

PyObject* finish_embedded_format(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"finish_embedded_format()", {{"plan"}, {"results"}}};
    PyObject* a[2];
    if (!bind_arguments(sig, args, nargs, kwnames, a)) return nullptr;
    PyObject* type = embedded_format_plan_class();
    if (!type) return nullptr;
    // Exact type identity is checked, since plan_of reads the plan pointer straight from the
    // object layout; any other object raises a TypeError under the `plan` parameter.
    if (Py_TYPE(a[0]) != reinterpret_cast<PyTypeObject*>(type)) {
      raise_cast_error(a[0], "_EmbeddedFormatPlan");
      wrap_argument_error("plan");
      return nullptr;
    }
    std::vector<template_formatter::EmbeddedResult> results;
    std::vector<Ref> keep;
    // `results` views strs that `keep` holds; both live until this lambda returns, which covers
    // the finish call below.
    if (!results_arg(a[1], &results, &keep)) return nullptr;
    // The second phase checks the replies against the plan and composes the final text; a refusal
    // becomes TemplateFormatError just as in the first phase.
    auto composed = template_formatter::finish_embedded_format(plan_of(a[0]), results,
                                                 template_formatter::template_expression_formatter());
    if (!composed.ok()) return raise_template_format_error(std::move(composed).error());
    Ref text = make_str(composed->text);
    Ref notices = make_list(composed->notices, make_notice);
    Ref providers = make_str_list(composed->providers);
    // Returns (text, notices, providers): the composed source, a list of notice 4-tuples and a
    // list of provider strs. A failure in any of the three returns null.
    return make_tuple({&text, &notices, &providers}).release();
  });
}

template <class F>
PyCFunction fastcall(F f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

}  // namespace

// Borrowed reference to the plan class, built once; null with an exception if building failed.
PyObject* embedded_format_plan_class() { return g_plan_cell.get_or_init(make_plan_class); }

// The "name(args)\n--\n\n" docstring opening is the CPython convention from which inspect reads
// the call signature.
PyMethodDef format_template_def = {
    "format_template", fastcall(format_template), METH_FASTCALL | METH_KEYWORDS,
    "format_template(source)\n--\n\n"
    "Format authored Nuvra template text without app discovery or global state.\n\n"
    "Raises `TemplateFormatError` with a stable `code`, optional UTF-8 byte\n"
    "`range`, and optional parser `diagnostic` when the formatter refuses the\n"
    "input."};

PyMethodDef python_expression_provider_def = {
    "python_expression_provider", python_expression_provider, METH_NOARGS,
    "python_expression_provider()\n--\n\n"
    "Return the pinned identity of the built-in Python expression formatter."};

PyMethodDef prepare_embedded_format_def = {
    "prepare_embedded_format", fastcall(prepare_embedded_format), METH_FASTCALL | METH_KEYWORDS,
    "prepare_embedded_format(source)\n--\n\n"
    "Prepare structural Nuvra output and discover safe embedded provider regions."};

PyMethodDef finish_embedded_format_def = {
    "finish_embedded_format", fastcall(finish_embedded_format), METH_FASTCALL | METH_KEYWORDS,
    "finish_embedded_format(plan, results)\n--\n\n"
    "Validate provider replies and atomically compose the prepared plan."};

}  // namespace nuvra::core_py
