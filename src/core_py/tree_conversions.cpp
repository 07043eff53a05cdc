// Conversions of tree values that are not records: texts, numbers, positions, characters,
// the slot-field dict and a node's body; and the repr forms of the same values.
#include <cstring>
#include <string>

#include "core_py/tree_classes_internal.h"

namespace nuvra::core_py {

using namespace nuvra::template_parser;

// Returns the text after the last dot of tp_name, or the whole name when it has no dot; for
// "builtins.Token" that is "Token", so cast messages name the bare class.
std::string class_display_name(PyObject* type) {
  const char* full = reinterpret_cast<PyTypeObject*>(type)->tp_name;  // "builtins.Token"
  const char* dot = std::strrchr(full, '.');
  return dot ? dot + 1 : full;
}

// ---------------------------------------------------------------------------------------
// Native -> Python.

Ref to_py(const std::string& v) { return make_str(v); }
Ref to_py(const TokenText& v) { return make_str(v); }
// unsigned long is at least 32 bits, so every uint32_t value converts exactly.
Ref to_py(uint32_t v) { return Ref::steal(PyLong_FromUnsignedLong(v)); }
Ref to_py(bool v) { return Ref::steal(PyBool_FromLong(v)); }
// A position becomes a plain (line, column) tuple; the "k" format takes unsigned long, hence the
// casts, and from_py below reads the same two-item shape back.
Ref to_py(const LineCol& v) {
  return Ref::steal(Py_BuildValue("(kk)", (unsigned long)v.line, (unsigned long)v.column));
}
// Builds a one-character str from a single 4-byte code unit, so the character needs no UTF-8
// encoding step.
Ref to_py(char32_t c) {
  Py_UCS4 ch = static_cast<Py_UCS4>(c);
  return Ref::steal(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, &ch, 1));
}

// std::map walks keys in sorted order, so the dict's insertion order is sorted too; a failed key,
// value or insert drops the partial dict and returns null with the error set.
Ref to_py(const SlotFields& map) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return dict;
  for (const auto& [key, value] : map) {
    Ref k = to_py(key);
    Ref v = to_py(value);
    if (!k || !v || PyDict_SetItem(dict.get(), k.get(), v.get()) < 0) return Ref();
  }
  return dict;
}

// A body is never null in a built node; an empty template stands in if it were.
Ref to_py(const std::shared_ptr<Template>& body) {
  // Kept alive across the copy so the copied tree's texts own their bytes instead of viewing a
  // source str that only the parse's object keeps.
  TokenText::OwningCopies owning;
  return wrap(body ? Template(*body) : Template{});
}

// ---------------------------------------------------------------------------------------
// Python -> native.

bool from_py(PyObject* o, std::string* out) {
  // The view points into the str's UTF-8 buffer; assign copies it before the function returns.
  std::string_view view;
  if (!to_utf8(o, &view)) return false;
  out->assign(view);
  return true;
}
bool from_py(PyObject* o, TokenText* out) {
  std::string_view view;
  if (!to_utf8(o, &view)) return false;
  *out = TokenText(view);  // owned: the str is not kept
  return true;
}
bool from_py(PyObject* o, uint32_t* out) { return to_u32(o, out); }
bool from_py(PyObject* o, bool* out) { return to_bool(o, out); }

bool from_py(PyObject* o, LineCol* out) {
  if (!PyTuple_Check(o)) {
    raise_cast_error(o, "tuple");
    return false;
  }
  Py_ssize_t n = PyTuple_GET_SIZE(o);
  if (n != 2) {
    PyErr_Format(PyExc_ValueError, "expected tuple of length 2, but got tuple of length %zd", n);
    return false;
  }
  return to_u32(PyTuple_GET_ITEM(o, 0), &out->line) && to_u32(PyTuple_GET_ITEM(o, 1), &out->column);
}

// Takes exactly one character: "" and "ab" both raise ValueError, and a non-str raises the cast
// error.
bool from_py(PyObject* o, char32_t* out) {
  if (!PyUnicode_Check(o)) {
    raise_cast_error(o, "str");
    return false;
  }
  if (PyUnicode_GET_LENGTH(o) != 1) {
    PyErr_SetString(PyExc_ValueError, "expected a string of length 1");
    return false;
  }
  *out = static_cast<char32_t>(PyUnicode_READ_CHAR(o, 0));
  return true;
}

// Entries are merged into *out, which is not cleared: a key already present is overwritten and
// other keys stay; values must be sequences of str, and a bare str is refused by the vector
// conversion.
bool from_py(PyObject* o, SlotFields* out) {
  if (!PyDict_Check(o)) {
    raise_cast_error(o, "dict");
    return false;
  }
  // Holds a reference to the dict for the whole walk, since converting a value may run Python
  // code.
  Ref dict = Ref::borrow(o);
  // The dict's version changes on every mutation; converting a value may run Python code
  // (a custom sequence) that mutates the dict, which would invalidate the entry walk.
  uint64_t version = reinterpret_cast<PyDictObject*>(o)->ma_version_tag;
  Py_ssize_t pos = 0;
  PyObject *key, *value;
  while (PyDict_Next(o, &pos, &key, &value)) {
    // Keys and values come borrowed from the dict; taking references keeps them alive if that
    // Python code removes them.
    Ref k = Ref::borrow(key), v = Ref::borrow(value);
    std::string name;
    if (!from_py(k.get(), &name)) return false;
    std::vector<std::string> fields;
    if (!from_py(v.get(), &fields)) return false;
    // Checked after each entry's conversion; e.g. an __iter__ that inserts a key changes the tag
    // and stops with RuntimeError, leaving the entries already merged in *out.
    if (reinterpret_cast<PyDictObject*>(o)->ma_version_tag != version) {
      PyErr_SetString(PyExc_RuntimeError, "dictionary changed during iteration");
      return false;
    }
    (*out)[std::move(name)] = std::move(fields);
  }
  return true;
}

// Allocates an empty Template only when the pointer is null; an existing target is overwritten in
// place, so every other shared_ptr to it sees the new tree.
bool from_py(PyObject* o, std::shared_ptr<Template>* out) {
  if (!*out) *out = std::make_shared<Template>();
  return from_py(o, out->get());
}

// ---------------------------------------------------------------------------------------
// Repr forms.

std::string field_form(const std::string& v) { return debug_text(v); }
std::string field_form(const TokenText& v) { return debug_text(v); }
std::string field_form(uint32_t v) { return std::to_string(v); }
std::string field_form(bool v) { return v ? "true" : "false"; }
std::string field_form(char32_t v) { return debug_char(v); }
std::string field_form(const LineCol& v) {
  return "(" + std::to_string(v.line) + ", " + std::to_string(v.column) + ")";
}
// Keys are written with debug_text and values in list form, in sorted key order.
std::string field_form(const SlotFields& map) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ", ";
    first = false;
    out += debug_text(key) + ": " + field_form(value);
  }
  return out + "}";
}
// A null body shows as an empty template, as to_py converts it.
std::string field_form(const std::shared_ptr<Template>& body) { return debug_form(body ? *body : Template{}); }

// Always returns false, so a check can be written as `condition || raise_too_deep()`, as
// check_body_depth does.
bool raise_too_deep() {
  PyErr_Format(PyExc_RecursionError, "template nesting is deeper than %u elements",
               static_cast<unsigned>(kMaxTemplateDepth));
  return false;
}

}  // namespace nuvra::core_py
