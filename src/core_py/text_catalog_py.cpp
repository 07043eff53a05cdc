// Python face of TextCatalog: a checked plain-text Fluent source of one locale. Every
// failure of construction or formatting is a plain ValueError carrying the catalog
// error's display text; the object never changes after construction.
#include <optional>
#include <string_view>

#include "core_py/registry.h"
#include "i18n/runtime/text_catalog.h"

namespace nuvra::core_py {

namespace {

// `catalog` is owned by the object: set once in text_catalog_new and deleted in
// text_catalog_dealloc.
struct TextCatalogObject {
  PyObject_HEAD
  i18n::TextCatalog* catalog;
};

i18n::TextCatalog& catalog_of(PyObject* self) { return *reinterpret_cast<TextCatalogObject*>(self)->catalog; }

// If building the message str fails, that failure stays pending instead of the ValueError; either
// way null is returned for the caller to pass on.
PyObject* raise_catalog_error(const i18n::TextCatalogError& error) {
  Ref message = Ref::steal(new_str(i18n::text_catalog_error_text(error)));
  if (message) PyErr_SetObject(PyExc_ValueError, message.get());
  return nullptr;
}

PyObject* text_catalog_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return guard([&]() -> PyObject* {
    // All three parameters are required, and bind_call reads them from the tp_new argument tuple
    // and keyword dict.
    static const Signature sig{"TextCatalog.__new__()", {{"locale"}, {"source"}, {"origin"}}};
    PyObject* bound[3];
    if (!bind_call(sig, args, kwargs, bound)) return nullptr;
    std::string_view locale, source, origin;
    if (!arg_utf8("locale", bound[0], &locale) || !arg_utf8("source", bound[1], &source) ||
        !arg_utf8("origin", bound[2], &origin))
      return nullptr;
    // The catalog is built and checked before any object exists, so a bad source raises ValueError
    // without allocating.
    Result<i18n::TextCatalog, i18n::TextCatalogError> built = i18n::build_text_catalog(locale, source, origin);
    if (!built) return raise_catalog_error(built.error());
    // The catalog is held in a unique_ptr until tp_alloc succeeds, so a failed allocation still
    // frees it.
    auto catalog = std::make_unique<i18n::TextCatalog>(std::move(built).value());
    PyObject* self = type->tp_alloc(type, 0);
    if (!self) return nullptr;
    reinterpret_cast<TextCatalogObject*>(self)->catalog = catalog.release();
    return self;
  });
}

void text_catalog_dealloc(PyObject* self) noexcept {
  PyTypeObject* type = Py_TYPE(self);
  delete reinterpret_cast<TextCatalogObject*>(self)->catalog;
  type->tp_free(self);
  Py_DECREF(type);
}

// Returns a new list of (id, has_value, attributes) tuples in catalog entry order; for example, an
// entry with a value and no attributes gives (id, True, []).
PyObject* text_catalog_entries(PyObject* self, PyObject*) noexcept {
  return guard([&]() -> PyObject* {
    const std::vector<i18n::TextCatalogEntry>& entries = catalog_of(self).entries;
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(entries.size())));
    if (!list) return nullptr;
    for (size_t i = 0; i < entries.size(); ++i) {
      Ref id = Ref::steal(new_str(entries[i].id));
      if (!id) return nullptr;
      Ref attributes = Ref::steal(new_str_list(entries[i].attributes));
      if (!attributes) return nullptr;
      // PyTuple_Pack takes its own references, so the Refs still drop theirs when they go out of
      // scope.
      PyObject* tuple = PyTuple_Pack(3, id.get(), entries[i].has_value ? Py_True : Py_False, attributes.get());
      if (!tuple) return nullptr;
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), tuple);
    }
    return list.release();
  });
}

PyObject* text_catalog_format(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"format()", {{"message_id"}, {"attribute", false}}};
    PyObject* bound[2];
    if (!bind_arguments(sig, args, nargs, kwnames, bound)) return nullptr;
    std::string_view message_id;
    if (!arg_utf8("message_id", bound[0], &message_id)) return nullptr;
    std::optional<std::string_view> attribute;
    // An omitted `attribute` and None both mean the message's value itself; only a str selects a
    // named attribute.
    if (bound[1] && bound[1] != Py_None) {
      std::string_view name;
      if (!arg_utf8("attribute", bound[1], &name)) return nullptr;
      attribute = name;
    }
    // Formatting errors, such as an unknown message id, become the same plain ValueError as
    // construction errors.
    Result<std::string, i18n::TextCatalogError> text = i18n::format_text_catalog(catalog_of(self), message_id, attribute);
    if (!text) return raise_catalog_error(text.error());
    return new_str(text.value());
  });
}

PyObject* text_catalog_origin(PyObject* self, void*) noexcept {
  return guard([&]() -> PyObject* { return new_str(catalog_of(self).origin); });
}

PyMethodDef g_text_catalog_methods[] = {
    {"entries", text_catalog_entries, METH_NOARGS, "entries($self)\n--\n\n"},
    {"format", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(text_catalog_format)),
     METH_FASTCALL | METH_KEYWORDS, "format($self, message_id, attribute=None)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef g_text_catalog_getset[] = {
    {"origin", text_catalog_origin, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* make_text_catalog_class() {
  PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(text_catalog_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(text_catalog_dealloc)},
      {Py_tp_methods, g_text_catalog_methods},
      {Py_tp_getset, g_text_catalog_getset},
      {0, nullptr},
  };
  TypeOptions options{"TextCatalog", static_cast<int>(sizeof(TextCatalogObject)),
                      "TextCatalog(locale, source, origin)\n--\n\n"
                      "A checked expression-free source unit kept for compatibility."};
  // The only class in these files with a Python constructor among the i18n classes shown, enabled
  // through Py_tp_new and `instantiable`.
  options.instantiable = true;
  return freeze_type(make_type(options, slots));
}

}  // namespace

PyObject* text_catalog_class() {
  // The class is built once on first request; later calls return the same borrowed class, or null
  // with an exception if building failed.
  static OnceCell cell;
  return cell.get_or_init(make_text_catalog_class);
}

}  // namespace nuvra::core_py
