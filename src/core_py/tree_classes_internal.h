// Shared by the tree class files: the object layout (Box<T>: a borrow counter and one
// native value), and the conversions between native tree values and Python objects
// (to_py copies a value out, from_py copies one in, field_form writes a value's repr text).
// Token texts may view the source str a tree was parsed from; only the object the parse
// made keeps that str, so both copy directions make every text they copy owned.
// Every overload is declared before any template that calls it, since the templates
// call each other and their argument types live in another namespace.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core_py/tree_classes.h"

namespace nuvra::core_py {

// ---------------------------------------------------------------------------------------
// Object layout.

template <class T>
struct Box {
  PyObject_HEAD
  std::atomic<int32_t> borrow;
  T value;
  PyObject* source;  // owned; the str the value's token texts view, or null (tp_alloc zeroes it)
};

template <class T>
Box<T>* box(PyObject* o) {
  return reinterpret_cast<Box<T>*>(o);
}

// A shared borrow for the duration of one read; -1 would be an exclusive borrow, which
// no operation of these classes takes.
class SharedBorrow {
 public:
  explicit SharedBorrow(std::atomic<int32_t>& counter) : counter_(counter) {
    int32_t seen = counter_.load(std::memory_order_relaxed);
    while (true) {
      if (seen == -1) {
        PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
        return;
      }
      if (counter_.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire)) {
        ok_ = true;
        return;
      }
    }
  }
  ~SharedBorrow() {
    if (ok_) counter_.fetch_sub(1, std::memory_order_release);
  }
  bool ok() const { return ok_; }

 private:
  std::atomic<int32_t>& counter_;
  bool ok_ = false;
};

template <class T>
Ref alloc_box(PyObject* type_obj, T&& value) {
  auto* type = reinterpret_cast<PyTypeObject*>(type_obj);
  Ref obj = Ref::steal(type->tp_alloc(type, 0));
  if (!obj) {
    if (!PyErr_Occurred())
      PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    return obj;
  }
  auto* b = box<std::decay_t<T>>(obj.get());
  new (&b->borrow) std::atomic<int32_t>(0);
  new (&b->value) std::decay_t<T>(std::forward<T>(value));
  return obj;
}

template <class T>
void box_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  box<T>(self)->value.~T();
  Py_XDECREF(box<T>(self)->source);  // after the value, whose texts may view it
  type->tp_free(self);
  Py_DECREF(type);
}

// ---------------------------------------------------------------------------------------
// Class objects by native type (borrowed; nullptr with an exception on failure). Each
// record class is defined by its field table in tree_records.cpp.
template <class R>
PyObject* record_class();
template <> PyObject* record_class<template_parser::Token>();
template <> PyObject* record_class<template_parser::Comment>();
template <> PyObject* record_class<template_parser::Text>();
template <> PyObject* record_class<template_parser::Expr>();
template <> PyObject* record_class<template_parser::FillDataField>();
template <> PyObject* record_class<template_parser::FillDataPattern>();
template <> PyObject* record_class<template_parser::HtmlAttr>();
template <> PyObject* record_class<template_parser::HtmlStartTag>();
template <> PyObject* record_class<template_parser::HtmlEndTag>();
template <> PyObject* record_class<template_parser::StaticNamedSlot>();
template <> PyObject* record_class<template_parser::Template>();
template <> PyObject* record_class<template_parser::TagRules>();
template <> PyObject* record_class<template_parser::ParseDiagnostic>();
template <> PyObject* record_class<template_parser::HtmlAttrKind>();

// Enum families: [enum class, variant 0, variant 1, ...] in one tuple, created together.
PyObject* template_element_family();
PyObject* node_family();

// The bare class name of a class object, for cast messages.
std::string class_display_name(PyObject* type);

// ---------------------------------------------------------------------------------------
// Native -> Python.

using SlotFields = std::map<std::string, std::vector<std::string>>;

Ref to_py(const std::string& v);
Ref to_py(const template_parser::TokenText& v);
Ref to_py(uint32_t v);
Ref to_py(bool v);
Ref to_py(const template_parser::LineCol& v);
Ref to_py(char32_t c);
Ref to_py(const SlotFields& map);
Ref to_py(const std::shared_ptr<template_parser::Template>& body);
template <class T> Ref to_py(const T& v);
template <class T> Ref to_py(const std::optional<T>& v);
template <class T> Ref to_py(const template_parser::Boxed<T>& v);
template <class T> Ref to_py(const std::vector<T>& items);
template <class T> Ref to_py(const ThinList<T>& items);

Ref wrap(template_parser::Node value);
Ref wrap(template_parser::TemplateElement value);
template <class T>
Ref wrap(T value) {
  PyObject* type = record_class<T>();
  if (!type) return Ref();
  return alloc_box(type, std::move(value));
}

template <class T>
Ref to_py(const T& v) {
  template_parser::TokenText::OwningCopies owning;
  return wrap(T(v));
}

template <class T>
Ref to_py(const std::optional<T>& v) {
  if (!v) return Ref::borrow(Py_None);
  return to_py(*v);
}

template <class T>
Ref to_py(const template_parser::Boxed<T>& v) {
  if (!v) return Ref::borrow(Py_None);
  return to_py(*v);
}

template <class List>
Ref list_to_py(const List& items) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return list;
  for (size_t i = 0; i < items.size(); ++i) {
    Ref item = to_py(items[i]);
    if (!item) return Ref();
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

template <class T>
Ref to_py(const std::vector<T>& items) {
  return list_to_py(items);
}

template <class T>
Ref to_py(const ThinList<T>& items) {
  return list_to_py(items);
}

// ---------------------------------------------------------------------------------------
// Python -> native. Every failure raises; TypeErrors get the argument prefix at the
// parameter level (wrap_argument_error).

bool from_py(PyObject* o, std::string* out);
bool from_py(PyObject* o, template_parser::TokenText* out);
bool from_py(PyObject* o, uint32_t* out);
bool from_py(PyObject* o, bool* out);
bool from_py(PyObject* o, template_parser::LineCol* out);
bool from_py(PyObject* o, char32_t* out);
bool from_py(PyObject* o, template_parser::Node* out);
bool from_py(PyObject* o, template_parser::TemplateElement* out);
bool from_py(PyObject* o, SlotFields* out);
bool from_py(PyObject* o, std::shared_ptr<template_parser::Template>* out);
template <class T> bool from_py(PyObject* o, T* out);
template <class T> bool from_py(PyObject* o, std::vector<T>* out);
template <class T> bool from_py(PyObject* o, ThinList<T>* out);
template <class T> bool from_py(PyObject* o, std::optional<T>* out);
template <class T> bool from_py(PyObject* o, template_parser::Boxed<T>* out);

// A record class's object: a copy of its value.
template <class T>
bool from_py(PyObject* o, T* out) {
  PyObject* type = record_class<T>();
  if (!type) return false;
  if (!PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(type))) {
    raise_cast_error(o, class_display_name(type));
    return false;
  }
  SharedBorrow borrow(box<T>(o)->borrow);
  if (!borrow.ok()) return false;
  template_parser::TokenText::OwningCopies owning;
  *out = box<T>(o)->value;
  return true;
}

// Any sequence but str.
template <class T>
bool from_py(PyObject* o, std::vector<T>* out) {
  if (PyUnicode_Check(o)) {
    PyErr_SetString(PyExc_TypeError, kStrToListMessage);
    return false;
  }
  if (!PySequence_Check(o)) {
    raise_cast_error(o, "Sequence");
    return false;
  }
  out->clear();
  Py_ssize_t hint = PySequence_Size(o);
  if (hint < 0)
    PyErr_Clear();  // the size only reserves room
  else
    out->reserve(static_cast<size_t>(hint));
  Ref iter = Ref::steal(PyObject_GetIter(o));
  if (!iter) return false;
  while (Ref item = Ref::steal(PyIter_Next(iter.get()))) {
    T value{};
    if (!from_py(item.get(), &value)) return false;
    out->push_back(std::move(value));
  }
  return !PyErr_Occurred();
}

template <class T>
bool from_py(PyObject* o, ThinList<T>* out) {
  std::vector<T> items;
  if (!from_py(o, &items)) return false;
  *out = ThinList<T>(std::move(items));
  return true;
}

template <class T>
bool from_py(PyObject* o, std::optional<T>* out) {
  if (o == Py_None) {
    out->reset();
    return true;
  }
  T value{};
  if (!from_py(o, &value)) return false;
  *out = std::move(value);
  return true;
}

template <class T>
bool from_py(PyObject* o, template_parser::Boxed<T>* out) {
  std::optional<T> value;
  if (!from_py(o, &value)) return false;
  *out = std::move(value);
  return true;
}

// Converts one bound argument and applies the argument prefix to a TypeError.
template <class T>
bool arg(const char* name, PyObject* o, T* out) {
  return from_py(o, out) || wrap_argument_error(name);
}

// ---------------------------------------------------------------------------------------
// Repr text of a field value: the tree's debug forms, Some(...) for a present optional.

std::string field_form(const std::string& v);  // quoted with escapes
std::string field_form(const template_parser::TokenText& v);
std::string field_form(uint32_t v);
std::string field_form(bool v);
std::string field_form(char32_t v);
std::string field_form(const template_parser::LineCol& v);  // (line, column)
std::string field_form(const SlotFields& map);
std::string field_form(const std::shared_ptr<template_parser::Template>& body);
template <class T> std::string field_form(const T& v);
template <class T> std::string field_form(const std::optional<T>& v);
template <class T> std::string field_form(const template_parser::Boxed<T>& v);
template <class T> std::string field_form(const std::vector<T>& items);
template <class T> std::string field_form(const ThinList<T>& items);

template <class T>
std::string field_form(const T& v) {
  return template_parser::debug_form(v);
}

template <class T>
std::string field_form(const std::optional<T>& v) {
  return v ? "Some(" + field_form(*v) + ")" : "None";
}

template <class T>
std::string field_form(const template_parser::Boxed<T>& v) {
  return v ? "Some(" + field_form(*v) + ")" : "None";
}

template <class T>
std::string field_form(const std::vector<T>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += field_form(items[i]);
  }
  return out + "]";
}

template <class T>
std::string field_form(const ThinList<T>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += field_form(items[i]);
  }
  return out + "]";
}

// Refuses a tree nested deeper than the bound (RecursionError); returns false.
bool raise_too_deep();

}  // namespace nuvra::core_py
