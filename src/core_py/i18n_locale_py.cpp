// Python face of the locale core: `canonicalize_locale` and `locale_direction` of the
// i18n submodule. Both take one str `value` (by position or keyword) and raise a plain
// ValueError with the core's message for empty or unparsable text.
#include "core_py/registry.h"
#include "i18n/locale.h"

namespace nuvra::core_py {

namespace {

// Turns a core LocaleError into a pending ValueError with the core's message and always returns
// null, so callers can return its result directly. If the message string cannot be created, no
// ValueError is set.
PyObject* raise_locale_error(const i18n::LocaleError& error) {
  Ref message = make_str(error.message);
  if (message) PyErr_SetObject(PyExc_ValueError, message.get());
  return nullptr;
}

// Binds the single `value` argument, by position or keyword, and requires it to be a str readable
// as UTF-8. It then returns the core's canonical text as a new str, or raises ValueError with the
// core's message.
PyObject* canonicalize_locale(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    const Signature sig{"canonicalize_locale()", {{"value"}}};
    PyObject* bound[1];
    if (!bind_arguments(sig, args, nargs, kwnames, bound)) return nullptr;
    std::string_view value;
    if (!arg_utf8("value", bound[0], &value)) return nullptr;
    Result<std::string, i18n::LocaleError> canonical = i18n::canonical_locale_text(value);
    if (!canonical) return raise_locale_error(canonical.error());
    return new_str(canonical.value());
  });
}

PyObject* locale_direction(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    const Signature sig{"locale_direction()", {{"value"}}};
    PyObject* bound[1];
    if (!bind_arguments(sig, args, nargs, kwnames, bound)) return nullptr;
    std::string_view value;
    if (!arg_utf8("value", bound[0], &value)) return nullptr;
    // The result holds three outcomes: an error, a parsed locale with no direction, or a parsed
    // locale with a direction.
    Result<std::optional<i18n::Direction>, i18n::LocaleError> direction =
        i18n::locale_direction(value);
    if (!direction) return raise_locale_error(direction.error());
    // A locale that parses but yields no direction comes back as None rather than as an error.
    if (!direction.value()) Py_RETURN_NONE;
    return new_str(i18n::direction_text(*direction.value()));
  });
}

}  // namespace

// The double cast passes a fastcall function through PyCFunction's pointer type. METH_FASTCALL |
// METH_KEYWORDS tells CPython the real calling convention. The docstring text before "--" is the
// signature that introspection reads.
PyMethodDef canonicalize_locale_def = {
    "canonicalize_locale",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(canonicalize_locale)),
    METH_FASTCALL | METH_KEYWORDS,
    "canonicalize_locale(value)\n--\n\n"
    "Parse a strict Unicode BCP 47 locale identifier and apply CLDR aliases."};

PyMethodDef locale_direction_def = {
    "locale_direction",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(locale_direction)),
    METH_FASTCALL | METH_KEYWORDS,
    "locale_direction(value)\n--\n\n"
    "Return the writing direction derived from a canonical locale's likely script."};

}  // namespace nuvra::core_py
