// Record classes from field tables. One table per class lists its fields (name, member,
// doc, how the repr shows it); the constructor signature and docstring, the property
// getters, the repr and the type's slots are all generated from it, so a field is
// named in one place.
#pragma once

#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "core_py/tree_classes_internal.h"
#include "util/internal_error.h"

namespace nuvra::core_py {

// How a field appears in its class's repr.
enum class Shown : uint8_t {
  Debug,   // the value's debug form
  Raw,     // text between single quotes, unescaped (a token's content)
  Hidden,  // left out
};

struct FieldOptions {
  const char* default_text = nullptr;  // optional parameter: its default as the signature shows it
  bool none_is_empty = false;          // None is taken as the empty value
  Shown shown = Shown::Debug;
};

template <class R>
struct Field {
  const char* name;  // parameter, property and repr key
  const char* doc;   // property doc
  getter get;
  bool (*convert)(PyObject* o, const char* name, R* out);  // into the member, with the argument prefix
  std::string (*form)(const R& r);                          // null when the repr leaves it out
  FieldOptions options;
};

template <class R>
struct RecordSpec {
  const char* name;         // class name
  const char* repr_name;    // name the repr writes; the class name when null
  const char* description;  // docstring after the generated signature line
  std::span<const Field<R>> fields;
  bool constructible = true;
  bool comparable = true;             // field-wise ==, unhashable; otherwise identity and hashable
  bool (*check)(const R&) = nullptr;  // after conversion; false with an exception set
};

// What a class's objects hold for record R: R itself, or (for a Node form) the Node.
template <class R>
struct Holder {
  using type = R;
  static const R& view(const R& v) { return v; }
  static R hold(R&& v) { return std::move(v); }
};
template <>
struct Holder<template_parser::NodeWithBody> {
  using type = template_parser::Node;
  static const template_parser::NodeWithBody& view(const template_parser::Node& n) {
    if (n.kind != template_parser::Node::Kind::WithBody) internal_failure("node object holds another variant");
    return n.with_body();
  }
  static template_parser::Node hold(template_parser::NodeWithBody&& v) { return template_parser::Node::make_with_body(std::move(v)); }
};
template <>
struct Holder<template_parser::NodeSelfClosing> {
  using type = template_parser::Node;
  static const template_parser::NodeSelfClosing& view(const template_parser::Node& n) {
    if (n.kind != template_parser::Node::Kind::SelfClosing) internal_failure("node object holds another variant");
    return n.self_closing();
  }
  static template_parser::Node hold(template_parser::NodeSelfClosing&& v) { return template_parser::Node::make_self_closing(std::move(v)); }
};

// The generated pieces of record R's class, filled once when the class is built and read
// by its slots (which cannot run before the class exists).
template <class R>
struct Built {
  static inline const RecordSpec<R>* spec = nullptr;
  static inline std::string display;  // "Token.__new__()"
  static inline std::vector<Param> params;
  static inline std::vector<PyGetSetDef> getset;
};

template <class P>
struct MemberOf;
template <class R, class V>
struct MemberOf<V R::*> {
  using record = R;
  using value = V;
};

template <auto M>
PyObject* member_getter(PyObject* self, void*) noexcept {
  using R = typename MemberOf<decltype(M)>::record;
  using H = typename Holder<R>::type;
  return guard([&]() -> Ref {
    SharedBorrow borrow(box<H>(self)->borrow);
    if (!borrow.ok()) return Ref();
    return to_py(Holder<R>::view(box<H>(self)->value).*M);
  });
}

template <auto M>
bool member_convert(PyObject* o, const char* name, typename MemberOf<decltype(M)>::record* out) {
  return arg(name, o, &(out->*M));
}

template <auto M>
std::string member_form(const typename MemberOf<decltype(M)>::record& r) {
  return field_form(r.*M);
}
template <auto M>
std::string member_raw_form(const typename MemberOf<decltype(M)>::record& r) {
  return "'" + r.*M + "'";
}

// One row of a field table.
template <auto M>
Field<typename MemberOf<decltype(M)>::record> field(const char* name, const char* doc, FieldOptions options = {}) {
  using R = typename MemberOf<decltype(M)>::record;
  std::string (*form)(const R&) = nullptr;
  if (options.shown == Shown::Debug) form = member_form<M>;
  if constexpr (std::is_same_v<typename MemberOf<decltype(M)>::value, template_parser::TokenText>)
    if (options.shown == Shown::Raw) form = member_raw_form<M>;
  return {name, doc, member_getter<M>, member_convert<M>, form, options};
}

// "Name(a=..., b=...)" over the fields the repr shows.
template <class R>
std::string render_repr(const R& r) {
  const RecordSpec<R>& spec = *Built<R>::spec;
  std::string out = spec.repr_name ? spec.repr_name : spec.name;
  out += '(';
  bool first = true;
  for (const Field<R>& f : spec.fields) {
    if (!f.form) continue;
    if (!first) out += ", ";
    first = false;
    out += f.name;
    out += '=';
    out += f.form(r);
  }
  return out + ')';
}

template <class R>
PyObject* record_repr(PyObject* self) noexcept {
  using H = typename Holder<R>::type;
  return guard([&]() -> PyObject* {
    SharedBorrow borrow(box<H>(self)->borrow);
    if (!borrow.ok()) return nullptr;
    return new_str(render_repr(Holder<R>::view(box<H>(self)->value)));
  });
}

// tp_new: bind, convert field by field (an optional parameter not given keeps the
// member's default), check, allocate.
template <class R>
PyObject* record_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return guard([&]() -> Ref {
    const auto& fields = Built<R>::spec->fields;
    std::vector<PyObject*> bound(fields.size());  // one slot per parameter
    if (!bind_call(SignatureView(Built<R>::display.c_str(), Built<R>::params), args, kwargs, bound.data()))
      return Ref();
    R value{};
    for (size_t i = 0; i < fields.size(); ++i) {
      PyObject* a = bound[i];
      if (!a || (a == Py_None && fields[i].options.none_is_empty)) continue;
      if (!fields[i].convert(a, fields[i].name, &value)) return Ref();
    }
    if (Built<R>::spec->check && !Built<R>::spec->check(value)) return Ref();
    return alloc_box(reinterpret_cast<PyObject*>(type), Holder<R>::hold(std::move(value)));
  });
}

template <class R>
PyObject* record_richcompare(PyObject* self, PyObject* other, int op) noexcept {
  return guard([&]() -> PyObject* {
    if (op == Py_NE) {
      Ref eq = Ref::steal(PyObject_RichCompare(self, other, Py_EQ));
      if (!eq) return nullptr;
      int truth = PyObject_IsTrue(eq.get());
      if (truth < 0) return nullptr;
      return PyBool_FromLong(!truth);
    }
    if (op != Py_EQ || !PyObject_TypeCheck(other, Py_TYPE(self))) Py_RETURN_NOTIMPLEMENTED;
    SharedBorrow a(box<R>(self)->borrow);
    if (!a.ok()) return nullptr;
    SharedBorrow b(box<R>(other)->borrow);
    if (!b.ok()) return nullptr;
    return PyBool_FromLong(box<R>(self)->value == box<R>(other)->value);
  });
}

// Generates the signature, getters and docstring of R's class from its table; returns
// the docstring.
template <class R>
std::string prepare_record(const RecordSpec<R>& spec) {
  using B = Built<R>;
  B::spec = &spec;
  B::display = std::string(spec.name) + ".__new__()";
  B::params.clear();
  B::getset.clear();
  std::string doc;
  if (spec.constructible) doc = std::string(spec.name) + "(";
  for (size_t i = 0; i < spec.fields.size(); ++i) {
    const Field<R>& f = spec.fields[i];
    B::getset.push_back({f.name, f.get, nullptr, f.doc, nullptr});
    B::params.push_back({f.name, f.options.default_text == nullptr});
    if (!spec.constructible) continue;
    if (i) doc += ", ";
    doc += f.name;
    if (f.options.default_text) doc += std::string("=") + f.options.default_text;
  }
  B::getset.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
  if (spec.constructible) doc += ")\n--\n\n";
  return doc + spec.description;
}

// A standalone record class (not part of an enum family).
template <class R>
PyObject* make_record_class(const RecordSpec<R>& spec) {
  static_assert(std::is_same_v<typename Holder<R>::type, R>);
  std::string doc = prepare_record(spec);
  reprfunc repr = record_repr<R>;
  std::vector<PyType_Slot> slots = {
      {Py_tp_dealloc, reinterpret_cast<void*>(box_dealloc<R>)},
      {Py_tp_repr, reinterpret_cast<void*>(repr)},
      {Py_tp_str, reinterpret_cast<void*>(repr)},
      {Py_tp_getset, Built<R>::getset.data()},
  };
  if (spec.comparable) {
    slots.push_back({Py_tp_richcompare, reinterpret_cast<void*>(record_richcompare<R>)});
    slots.push_back({Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)});
  }
  if (spec.constructible) slots.push_back({Py_tp_new, reinterpret_cast<void*>(record_new<R>)});
  slots.push_back({0, nullptr});
  TypeOptions options{spec.name, static_cast<int>(sizeof(Box<R>)), doc.c_str()};
  options.instantiable = spec.constructible;
  return freeze_type(make_type(options, slots.data()));
}

// The class of a standalone record, made on first use from its table.
template <class R>
PyObject* record_class_from(const RecordSpec<R>& spec) {
  static OnceCell cell;
  static const RecordSpec<R>* table = &spec;
  return cell.get_or_init([] { return make_record_class(*table); });
}

}  // namespace nuvra::core_py
