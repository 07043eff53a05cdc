// The template tree classes on the binding layer. Three kinds of class:
//  - record classes (Token, Comment, ..., Template, TagRules): Box<T> holds a borrow counter
//    and one native record; field-wise ==, != through the full protocol, unhashable;
//  - enum classes (TemplateElement, Node): no constructor, one class attribute per variant;
//  - variant classes (TemplateElement_Node, ..., Node_SelfClosing): subclasses of their
//    enum class with the same layout, a constructor and __match_args__.
// Conversions are overloads of to_py (copy a native value out) and from_py (copy in).
#include "core_py/tree_classes.h"

#include <atomic>
#include <new>
#include <utility>

#include "util/internal_error.h"
#include "util/utf8.h"

namespace nuvra::py {

using namespace nuvra::tmpl;

namespace {

// ---------------------------------------------------------------------------------------
// Object layout.

template <class T>
struct Box {
  // Layout of every instance of these classes: the object header, a count of active shared readers
  // (0 when none, -1 kept for an exclusive borrow), then the native value. tp_alloc only zeroes
  // this memory, so alloc_box constructs both members in place and box_dealloc destroys the value.
  // An enum base and its variants share the Box of one T, which is why they share a basicsize.
  PyObject_HEAD
  std::atomic<int32_t> borrow;
  T value;
};

template <class T>
Box<T>* box(PyObject* o) {
  // Valid only for objects whose class was made with sizeof(Box<T>) for this same T. Callers
  // either check the type first or run as slots of such a class.
  return reinterpret_cast<Box<T>*>(o);
}

// A shared borrow for the duration of one read; -1 would be an exclusive borrow, which
// no operation of these classes takes.
class SharedBorrow {
 public:
  // Increments the counter unless it is -1. compare_exchange_weak can fail spuriously or because
  // another thread changed the count; on failure it stores the current value in `seen`, so the
  // loop rechecks -1 and retries with the fresh count. On -1 it leaves a RuntimeError set with
  // ok() false.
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
  // Undoes only a successful increment, so a failed borrow never lowers the count held by other
  // readers.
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
    // Ensures a null result always carries an exception, so every caller can just propagate null.
    if (!PyErr_Occurred())
      PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    return obj;
  }
  auto* b = box<std::decay_t<T>>(obj.get());
  // tp_alloc returns raw zeroed memory, so the atomic and the value are constructed in place. For
  // example, wrap(Token) moves the Token into the new box with a reader count of 0; box_dealloc
  // later runs the value's destructor.
  new (&b->borrow) std::atomic<int32_t>(0);
  new (&b->value) std::decay_t<T>(std::forward<T>(value));
  return obj;
}

template <class T>
void box_dealloc(PyObject* self) {
  // Only the value needs an explicit destructor, because the atomic counter's destructor is
  // trivial. The type reference is dropped after tp_free because each instance of a heap type
  // holds one on its class.
  PyTypeObject* type = Py_TYPE(self);
  box<T>(self)->value.~T();
  type->tp_free(self);
  Py_DECREF(type);
}

// ---------------------------------------------------------------------------------------
// Class traits: one per native type held by a class.

template <class T>
struct Class;

// Each native record type: its class name and the getter of its class.
#define NUVRA_NATIVE_CLASS(T, getter)            \
  template <>                                    \
  struct Class<T> {                              \
    static PyObject* type() { return getter(); } \
    static constexpr const char* name = #T;      \
  };
// Each line maps a native type to its class getter and to the name used in type errors, for
// example Class<Token>::name is "Token". Node and TemplateElement have no entry: their classes
// come from the family tuples, with their own wrap and from_py overloads.
NUVRA_NATIVE_CLASS(Token, token_class)
NUVRA_NATIVE_CLASS(Comment, comment_class)
NUVRA_NATIVE_CLASS(Text, text_class)
NUVRA_NATIVE_CLASS(Expr, expr_class)
NUVRA_NATIVE_CLASS(HtmlAttrKind, html_attr_kind_class)
NUVRA_NATIVE_CLASS(FillDataField, fill_data_field_class)
NUVRA_NATIVE_CLASS(FillDataPattern, fill_data_pattern_class)
NUVRA_NATIVE_CLASS(HtmlAttr, html_attr_class)
NUVRA_NATIVE_CLASS(HtmlStartTag, html_start_tag_class)
NUVRA_NATIVE_CLASS(HtmlEndTag, html_end_tag_class)
NUVRA_NATIVE_CLASS(StaticNamedSlot, static_named_slot_class)
NUVRA_NATIVE_CLASS(Template, template_class)
NUVRA_NATIVE_CLASS(TagRules, tag_rules_class)
NUVRA_NATIVE_CLASS(ParseDiagnostic, parse_diagnostic_class)
#undef NUVRA_NATIVE_CLASS

template <class T>
constexpr const char* class_name() {
  return Class<T>::name;
}

// Enum families: [enum class, variant 0, variant 1, ...] in one tuple, created together.
PyObject* template_element_family();
PyObject* node_family();

// All conversion overloads are declared up front: the templates below call each other
// and must see every overload at their point of definition.
Ref to_py(const std::string& v);
Ref to_py(uint32_t v);
Ref to_py(bool v);
Ref to_py(const LineCol& v);
Ref to_py(char32_t c);
Ref to_py(const std::map<std::string, std::vector<std::string>>& map);
Ref to_py(const AttrGroups& groups);
Ref to_py(const std::optional<AttrGroups>& groups);
template <class T> Ref to_py(const T& v);
template <class T> Ref to_py(const std::optional<T>& v);
template <class T> Ref to_py(const Boxed<T>& v);
template <class T> Ref to_py(const std::vector<T>& items);
bool from_py(PyObject* o, std::string* out);
bool from_py(PyObject* o, uint32_t* out);
bool from_py(PyObject* o, bool* out);
bool from_py(PyObject* o, LineCol* out);
bool from_py(PyObject* o, char32_t* out);
bool from_py(PyObject* o, Node* out);
bool from_py(PyObject* o, TemplateElement* out);
template <class T> bool from_py(PyObject* o, std::vector<T>* out);
template <class T> bool from_py(PyObject* o, std::optional<T>* out);
template <class T> bool from_py(PyObject* o, Boxed<T>* out);

// ---------------------------------------------------------------------------------------
// Native -> Python.

Ref to_py(const std::string& v) { return make_str(v); }
// Scalar conversions return a new object, or null with the exception from the C API call;
// to_py(bool) gives a new reference to True or False.
Ref to_py(uint32_t v) { return Ref::steal(PyLong_FromUnsignedLong(v)); }
Ref to_py(bool v) { return Ref::steal(PyBool_FromLong(v)); }
Ref to_py(const LineCol& v) {
  return Ref::steal(Py_BuildValue("(kk)", (unsigned long)v.line, (unsigned long)v.column));
}
Ref to_py(char32_t c) {
  // One code point becomes a one-character str of the UCS4 kind; from_py(char32_t*) accepts only
  // strs of exactly that length.
  Py_UCS4 ch = static_cast<Py_UCS4>(c);
  return Ref::steal(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, &ch, 1));
}

template <class T>
Ref wrap(T value) {
  // Fetches the class of T, creating it on first use, and boxes the value. A null class means its
  // creation failed, and that exception is returned.
  PyObject* type = Class<T>::type();
  if (!type) return Ref();
  return alloc_box(type, std::move(value));
}

Ref wrap(Node value) {
  PyObject* family = node_family();
  if (!family) return Ref();
  // Index 1 of the node family is Node_WithBody and index 2 Node_SelfClosing, the order
  // build_node_family packs them in; any kind other than WithBody goes to index 2.
  PyObject* type = PyTuple_GET_ITEM(family, value.kind == Node::Kind::WithBody ? 1 : 2);
  return alloc_box(type, std::move(value));
}

Ref wrap(TemplateElement value) {
  PyObject* family = template_element_family();
  if (!family) return Ref();
  // Index 1 + kind picks the variant class, so the kinds Node, Expr and Text must count 0, 1, 2 in
  // the order build_template_element_family packs its tuple. For example, an Expr element (kind 1)
  // gets index 2, TemplateElement_Expr.
  PyObject* type = PyTuple_GET_ITEM(family, 1 + static_cast<int>(value.kind));
  return alloc_box(type, std::move(value));
}

template <class T>
Ref to_py(const T& v) {
  // Copies the value into a new box, so each Python object owns its own record and nothing done to
  // the source reaches it. A getter called twice thus gives two distinct but equal objects.
  return wrap(T(v));
}

template <class T>
Ref to_py(const std::optional<T>& v) {
  // An empty optional becomes a new reference to None; a present value converts as the plain type.
  if (!v) return Ref::borrow(Py_None);
  return to_py(*v);
}

template <class T>
Ref to_py(const Boxed<T>& v) {
  // A Boxed value is treated like an optional: empty gives None, present converts the pointed-to
  // value.
  if (!v) return Ref::borrow(Py_None);
  return to_py(*v);
}

// A list of the items' conversions.
template <class Items>
Ref list_of(const Items& items) {
  // The list is allocated at full length and each slot filled once, in order. A failed item
  // returns null with its exception, and the unfinished list is released by its Ref.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return list;
  for (size_t i = 0; i < items.size(); ++i) {
    Ref item = to_py(items[i]);
    if (!item) return Ref();
    // PyList_SET_ITEM steals the reference, so release() hands it over without an extra decrement.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

template <class T>
Ref to_py(const std::vector<T>& items) {
  return list_of(items);
}

// Each key becomes a str and each value a list of strs. The first failed conversion or insertion
// returns null, dropping the partly built dict. std::map iterates by key, so the dict's insertion
// order is sorted by key.
Ref to_py(const std::map<std::string, std::vector<std::string>>& map) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return dict;
  for (const auto& [key, value] : map) {
    Ref k = to_py(key);
    Ref v = to_py(value);
    if (!k || !v || PyDict_SetItem(dict.get(), k.get(), v.get()) < 0) return Ref();
  }
  return dict;
}

// ---------------------------------------------------------------------------------------
// Python -> native. Every failure raises; TypeErrors get the argument prefix at the
// parameter level (wrap_argument_error).

template <class T>
bool record_from_py(PyObject* o, T* out) {
  // PyObject_TypeCheck also accepts subclasses. The value is copied out under a shared borrow, so
  // the native result does not depend on the Python object staying alive. A wrong type raises a
  // TypeError naming the class, for example Token when a str is passed for a token.
  PyObject* type = Class<T>::type();
  if (!type) return false;
  if (!PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(type))) {
    raise_cast_error(o, class_name<T>());
    return false;
  }
  SharedBorrow borrow(box<T>(o)->borrow);
  if (!borrow.ok()) return false;
  *out = box<T>(o)->value;
  return true;
}

// One overload per record type lets the vector, optional and Boxed templates reach records by
// overload resolution.
bool from_py(PyObject* o, Token* out) { return record_from_py(o, out); }
bool from_py(PyObject* o, Comment* out) { return record_from_py(o, out); }
bool from_py(PyObject* o, Text* out) { return record_from_py(o, out); }
bool from_py(PyObject* o, Expr* out) { return record_from_py(o, out); }
bool from_py(PyObject* o, FillDataField* out) { return record_from_py(o, out); }
bool from_py(PyObject* o, FillDataPattern* out) { return record_from_py(o, out); }
bool from_py(PyObject* o, HtmlAttr* out) { return record_from_py(o, out); }
bool from_py(PyObject* o, HtmlStartTag* out) { return record_from_py(o, out); }
bool from_py(PyObject* o, HtmlEndTag* out) { return record_from_py(o, out); }
bool from_py(PyObject* o, StaticNamedSlot* out) { return record_from_py(o, out); }
bool from_py(PyObject* o, Template* out) { return record_from_py(o, out); }
bool from_py(PyObject* o, HtmlAttrKind* out) { return record_from_py(o, out); }

// Enum families: any object of the enum class (i.e. of one of its variant classes).
template <class T>
bool family_from_py(PyObject* o, PyObject* family, const char* name, T* out) {
  // Index 0 of a family tuple is the enum base, so any variant instance passes the check; for
  // example, a Node_SelfClosing is accepted where Node is wanted. The payload is copied out.
  if (!family) return false;
  auto* base = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(family, 0));
  if (!PyObject_TypeCheck(o, base)) {
    raise_cast_error(o, name);
    return false;
  }
  *out = box<T>(o)->value;  // immutable: read without a counter
  return true;
}
bool from_py(PyObject* o, Node* out) { return family_from_py(o, node_family(), "Node", out); }
bool from_py(PyObject* o, TemplateElement* out) {
  return family_from_py(o, template_element_family(), "TemplateElement", out);
}

bool from_py(PyObject* o, std::string* out) {
  std::string_view view;
  // The str's UTF-8 bytes are copied into the std::string; a non-str fails inside to_utf8 with its
  // exception.
  if (!to_utf8(o, &view)) return false;
  out->assign(view);
  return true;
}
// Range and type checks of ints and bools belong to to_u32 and to_bool, shared with the rest of
// the binding layer.
bool from_py(PyObject* o, uint32_t* out) { return to_u32(o, out); }
bool from_py(PyObject* o, bool* out) { return to_bool(o, out); }

bool from_py(PyObject* o, LineCol* out) {
  // Only a real tuple of exactly two ints is accepted: a list such as [3, 7] raises TypeError, and
  // (3, 7, 1) raises ValueError naming length 3.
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

bool from_py(PyObject* o, char32_t* out) {
  if (!PyUnicode_Check(o)) {
    raise_cast_error(o, "str");
    return false;
  }
  // The length counts code points, not bytes, so a single non-ASCII character passes while "ab"
  // raises ValueError.
  if (PyUnicode_GET_LENGTH(o) != 1) {
    PyErr_SetString(PyExc_ValueError, "expected a string of length 1");
    return false;
  }
  *out = static_cast<char32_t>(PyUnicode_READ_CHAR(o, 0));
  return true;
}

template <class T>
bool from_py(PyObject* o, std::vector<T>* out) {
  // A str is rejected before the sequence check because a str is itself a sequence; otherwise
  // "abc" given for a list of strs would become three one-letter items.
  if (PyUnicode_Check(o)) {
    PyErr_SetString(PyExc_TypeError, kStrToListMessage);
    return false;
  }
  if (!PySequence_Check(o)) {
    raise_cast_error(o, "Sequence");
    return false;
  }
  // Clears first so that earlier contents of a reused output never mix with the converted items.
  out->clear();
  Py_ssize_t hint = PySequence_Size(o);
  if (hint < 0)
    PyErr_Clear();  // the size only reserves room
  else
    out->reserve(static_cast<size_t>(hint));
  Ref iter = Ref::steal(PyObject_GetIter(o));
  if (!iter) return false;
  // PyIter_Next returns null both at the end and on an error, so the loop exits either way and the
  // PyErr_Occurred check below tells the two apart. The first item that fails to convert stops the
  // loop with its exception.
  while (Ref item = Ref::steal(PyIter_Next(iter.get()))) {
    T value{};
    if (!from_py(item.get(), &value)) return false;
    out->push_back(std::move(value));
  }
  return !PyErr_Occurred();
}

template <class T>
bool from_py(PyObject* o, std::optional<T>* out) {
  // None clears the optional; anything else must convert as T. For example, None for
  // HtmlAttr.value leaves it empty, and its getter then returns None.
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
bool from_py(PyObject* o, Boxed<T>* out) {
  // Goes through an optional so that None and T share the logic above; the result is then stored
  // into the Boxed.
  std::optional<T> value;
  if (!from_py(o, &value)) return false;
  *out = std::move(value);
  return true;
}

// Converts one bound argument and applies the argument prefix to a TypeError.
template <class T>
bool arg(const char* name, PyObject* o, T* out) {
  // wrap_argument_error runs only when from_py failed, and its result becomes the return value,
  // adding the parameter's name to the error. The || short-circuit leaves a successful conversion
  // untouched.
  return from_py(o, out) || wrap_argument_error(name);
}

// ---------------------------------------------------------------------------------------
// Shared slots.

template <class T>
PyObject* record_repr(PyObject* self) noexcept;

template <class T>
PyObject* record_richcompare(PyObject* self, PyObject* other, int op) noexcept {
  return guard([&]() -> PyObject* {
    // != is answered by asking == through the full protocol and negating. Reflected comparison and
    // the identity fallback therefore apply: for Token != 5, == gives NotImplemented, Python falls
    // back to identity, and the result is True.
    if (op == Py_NE) {
      Ref eq = Ref::steal(PyObject_RichCompare(self, other, Py_EQ));
      if (!eq) return nullptr;
      int truth = PyObject_IsTrue(eq.get());
      if (truth < 0) return nullptr;
      return PyBool_FromLong(!truth);
    }
    // Only == against an instance of self's class or a subclass is compared here. Ordering
    // operators and other types give NotImplemented, which Python turns into a TypeError for <,
    // <=, > and >=.
    if (op != Py_EQ || !PyObject_TypeCheck(other, Py_TYPE(self))) Py_RETURN_NOTIMPLEMENTED;
    // Both values are read under shared borrows, each released when the lambda returns, and
    // compared field by field with the native ==.
    SharedBorrow a(box<T>(self)->borrow);
    if (!a.ok()) return nullptr;
    SharedBorrow b(box<T>(other)->borrow);
    if (!b.ok()) return nullptr;
    return PyBool_FromLong(box<T>(self)->value == box<T>(other)->value);
  });
}

// Property getter over a member of the boxed record.
template <class T, auto Member>
PyObject* member_getter(PyObject* self, void*) noexcept {
  // Each read converts the member afresh: a list field returns a new list every time, so appending
  // to it leaves the record unchanged.
  return guard([&]() -> Ref {
    SharedBorrow borrow(box<T>(self)->borrow);
    if (!borrow.ok()) return Ref();
    return to_py(box<T>(self)->value.*Member);
  });
}

template <class T, auto Member>
PyGetSetDef field(const char* name, const char* doc) {
  // Builds a read-only property (null setter) whose getter is fixed at compile time by the member
  // pointer.
  return {name, member_getter<T, Member>, nullptr, doc, nullptr};
}

constexpr PyGetSetDef kGetSetEnd = {nullptr, nullptr, nullptr, nullptr, nullptr};

template <class T>
PyObject* make_record_class(const char* name, const char* doc, newfunc ctor, PyGetSetDef* getset,
                            reprfunc repr, bool with_eq = true) {
  // The same repr serves repr() and str(). With `with_eq`, == compares values and hashing is
  // turned off, since equal objects must hash equal and the default hash follows identity. Without
  // it the class keeps object's identity equality and hash.
  std::vector<PyType_Slot> slots = {
      {Py_tp_dealloc, reinterpret_cast<void*>(box_dealloc<T>)},
      {Py_tp_repr, reinterpret_cast<void*>(repr)},
      {Py_tp_str, reinterpret_cast<void*>(repr)},
      {Py_tp_getset, getset},
  };
  if (with_eq) {
    slots.push_back({Py_tp_richcompare, reinterpret_cast<void*>(record_richcompare<T>)});
    slots.push_back({Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)});
  }
  // A null ctor adds no Py_tp_new, and `instantiable` is then false, so the class cannot be called
  // from Python.
  if (ctor) slots.push_back({Py_tp_new, reinterpret_cast<void*>(ctor)});
  slots.push_back({0, nullptr});
  TypeOptions options{name, static_cast<int>(sizeof(Box<T>)), doc};
  options.instantiable = ctor != nullptr;
  return freeze_type(make_type(options, slots.data()));
}

// Builds "Name(a={}, b={})" from (field name, debug form) pairs.
std::string repr_of(const char* name, std::initializer_list<std::pair<const char*, std::string>> fields) {
  // Joins the fields in the given order with ", ". For example, repr_of("Text", {{"token", "T"}})
  // gives "Text(token=T)". Values are inserted as already formatted, so each caller chooses
  // quoting via debug_form or debug_text.
  std::string out = name;
  out += '(';
  bool first = true;
  for (const auto& [key, value] : fields) {
    if (!first) out += ", ";
    first = false;
    out += key;
    out += '=';
    out += value;
  }
  out += ')';
  return out;
}

template <class T>
std::string list_form(const std::vector<T>& items) {
  // Renders each item with debug_form inside brackets: items A and B give "[A, B]", and an empty
  // vector gives "[]".
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += debug_form(items[i]);
  }
  return out + "]";
}
template <class T>
std::string optional_form(const std::optional<T>& v) {
  // A present value is shown as Some(...) and an absent one as None, the same style in every
  // nested repr.
  return v ? "Some(" + debug_form(*v) + ")" : "None";
}
template <class T>
std::string optional_form(const Boxed<T>& v) {
  return v ? "Some(" + debug_form(*v) + ")" : "None";
}
// Example: 12 gives "Some(12)"; an empty value gives "None".
std::string optional_u32(const std::optional<uint32_t>& v) {
  return v ? "Some(" + std::to_string(*v) + ")" : "None";
}
// Booleans print in lowercase, true or false, not Python's True or False.
std::string bool_form(bool v) { return v ? "true" : "false"; }

// Returns a str from a repr text under a shared borrow.
template <class T, class F>
PyObject* repr_with(PyObject* self, F&& render) {
  // The render callback reads the value while the borrow is held; the borrow ends when the lambda
  // returns, after the str is made.
  return guard([&]() -> PyObject* {
    SharedBorrow borrow(box<T>(self)->borrow);
    if (!borrow.ok()) return nullptr;
    return new_str(render(box<T>(self)->value));
  });
}

// Constructor skeleton: bind, convert (the callback fills the value), allocate.
template <class T, class F>
PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs, const Signature& sig, F&& convert) {
  // `bound` has one slot per parameter, and the convert callbacks treat a null slot as an omitted
  // optional parameter. The value starts value-initialized, so fields a callback skips keep their
  // defaults. Conversion runs before allocation, so a bad argument never creates an object.
  return guard([&]() -> Ref {
    std::vector<PyObject*> bound(sig.params.size());  // one slot per parameter
    if (!bind_call(sig, args, kwargs, bound.data())) return Ref();
    T value{};
    if (!convert(bound.data(), &value)) return Ref();
    return alloc_box(reinterpret_cast<PyObject*>(type), std::move(value));
  });
}

// ---------------------------------------------------------------------------------------
// Token, Comment, Text, Expr.

PyObject* token_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static const Signature sig{"Token.__new__()", {{"content"}, {"start_index"}, {"end_index"}, {"line_col"}}};
  // Arguments convert in signature order, and && stops at the first failure, so only the first bad
  // argument is reported.
  return construct<Token>(type, args, kwargs, sig, [](PyObject** a, Token* v) {
    return arg("content", a[0], &v->content) && arg("start_index", a[1], &v->start_index) &&
           arg("end_index", a[2], &v->end_index) && arg("line_col", a[3], &v->line_col);
  });
}

PyObject* token_repr(PyObject* self) noexcept {
  return repr_with<Token>(self, [](const Token& t) {
    // The content is written as is, without escaping.
    return "Token(content='" + t.content + "', start_index=" + std::to_string(t.start_index) +
           ", end_index=" + std::to_string(t.end_index) + ", line_col=(" + std::to_string(t.line_col.line) +
           ", " + std::to_string(t.line_col.column) + "))";
  });
}

PyGetSetDef g_token_getset[] = {
    field<Token, &Token::content>("content", "String content of the token"),
    field<Token, &Token::start_index>("start_index", "Start index in the original input string"),
    field<Token, &Token::end_index>("end_index", "End index in the original input string"),
    field<Token, &Token::line_col>("line_col", "Line and column number"),
    kGetSetEnd,
};

PyObject* comment_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static const Signature sig{"Comment.__new__()", {{"token"}, {"value"}}};
  return construct<Comment>(type, args, kwargs, sig, [](PyObject** a, Comment* v) {
    return arg("token", a[0], &v->token) && arg("value", a[1], &v->value);
  });
}
PyObject* comment_repr(PyObject* self) noexcept {
  return repr_with<Comment>(self, [](const Comment& c) {
    return repr_of("Comment", {{"token", debug_form(c.token)}, {"value", debug_form(c.value)}});
  });
}
PyGetSetDef g_comment_getset[] = {
    field<Comment, &Comment::token>(
        "token", "Token containing the entire comment span including `{# #}` or `<!-- ... -->` delimiters"),
    field<Comment, &Comment::value>("value", "Token for the comment text (without the delimiters)"),
    kGetSetEnd,
};

PyObject* text_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static const Signature sig{"Text.__new__()", {{"token"}}};
  return construct<Text>(type, args, kwargs, sig,
                         [](PyObject** a, Text* v) { return arg("token", a[0], &v->token); });
}
PyObject* text_repr(PyObject* self) noexcept {
  return repr_with<Text>(self, [](const Text& t) { return repr_of("Text", {{"token", debug_form(t.token)}}); });
}
PyGetSetDef g_text_getset[] = {
    field<Text, &Text::token>("token", "Token containing the text content and position information"),
    kGetSetEnd,
};

PyObject* expr_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static const Signature sig{"Expr.__new__()", {{"token"}, {"value"}, {"used_variables"}, {"comments"}}};
  return construct<Expr>(type, args, kwargs, sig, [](PyObject** a, Expr* v) {
    return arg("token", a[0], &v->token) && arg("value", a[1], &v->value) &&
           arg("used_variables", a[2], &v->used_variables) && arg("comments", a[3], &v->comments);
  });
}
PyObject* expr_repr(PyObject* self) noexcept {
  return repr_with<Expr>(self, [](const Expr& e) {
    return repr_of("Expr", {{"token", debug_form(e.token)},
                            {"value", debug_form(e.value)},
                            {"used_variables", list_form(e.used_variables)},
                            {"comments", list_form(e.comments)}});
  });
}
PyGetSetDef g_expr_getset[] = {
    field<Expr, &Expr::token>("token", "Token containing the entire expression span including `{{ }}` delimiters"),
    field<Expr, &Expr::value>("value", "A single value inside the expression with optional filters"),
    field<Expr, &Expr::used_variables>("used_variables", "Variables that are used from the outside context"),
    field<Expr, &Expr::comments>("comments", "Comments found in the original source"),
    kGetSetEnd,
};

// ---------------------------------------------------------------------------------------
// HtmlAttrKind: four shared class attributes; int() gives the value; no constructor.

PyObject* attr_kind_repr(PyObject* self) noexcept {
  // Reads without a borrow, because nothing in these classes changes a boxed value after
  // construction.
  return guard([&] { return new_str("HtmlAttrKind::" + debug_form(box<HtmlAttrKind>(self)->value)); });
}
PyObject* attr_kind_int(PyObject* self) noexcept {
  // int() of a kind gives the native enumerator's numeric value.
  return PyLong_FromLong(static_cast<long>(box<HtmlAttrKind>(self)->value));
}

// ---------------------------------------------------------------------------------------
// FillDataField, FillDataPattern, HtmlAttr, HtmlStartTag, HtmlEndTag, StaticNamedSlot.

PyObject* fill_data_field_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static const Signature sig{"FillDataField.__new__()", {{"source"}, {"target"}}};
  return construct<FillDataField>(type, args, kwargs, sig, [](PyObject** a, FillDataField* v) {
    return arg("source", a[0], &v->source) && arg("target", a[1], &v->target);
  });
}
PyObject* fill_data_field_repr(PyObject* self) noexcept {
  return repr_with<FillDataField>(self, [](const FillDataField& f) {
    return repr_of("FillDataField", {{"source", debug_form(f.source)}, {"target", debug_form(f.target)}});
  });
}
PyGetSetDef g_fill_data_field_getset[] = {
    field<FillDataField, &FillDataField::source>("source", "Slot-data key read by this field."),
    field<FillDataField, &FillDataField::target>("target", "Template variable introduced for the field value."),
    kGetSetEnd,
};

PyObject* fill_data_pattern_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static const Signature sig{"FillDataPattern.__new__()", {{"token"}, {"whole"}, {"fields"}, {"rest"}}};
  return construct<FillDataPattern>(type, args, kwargs, sig, [](PyObject** a, FillDataPattern* v) {
    return arg("token", a[0], &v->token) && arg("whole", a[1], &v->whole) &&
           arg("fields", a[2], &v->fields) && arg("rest", a[3], &v->rest);
  });
}
PyObject* fill_data_pattern_repr(PyObject* self) noexcept {
  return repr_with<FillDataPattern>(self, [](const FillDataPattern& p) {
    return repr_of("FillDataPattern", {{"token", debug_form(p.token)},
                                       {"whole", optional_form(p.whole)},
                                       {"fields", list_form(p.fields)},
                                       {"rest", optional_form(p.rest)}});
  });
}
PyGetSetDef g_fill_data_pattern_getset[] = {
    field<FillDataPattern, &FillDataPattern::token>("token", "Token containing the complete binding expression."),
    field<FillDataPattern, &FillDataPattern::whole>(
        "whole", "Variable receiving the whole slot-data record, for `data=\"data\"`."),
    field<FillDataPattern, &FillDataPattern::fields>("fields", "Selected fields, empty for a whole-record binding."),
    field<FillDataPattern, &FillDataPattern::rest>(
        "rest", "Variable receiving unselected fields after `**`, when present."),
    kGetSetEnd,
};

PyObject* html_attr_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static const Signature sig{"HtmlAttr.__new__()",
                             {{"token"},
                              {"key"},
                              {"value"},
                              {"inner_value"},
                              {"quote_char"},
                              {"kind"},
                              {"comments"},
                              {"used_variables"},
                              {"fill_data_pattern", false}}};
  return construct<HtmlAttr>(type, args, kwargs, sig, [](PyObject** a, HtmlAttr* v) {
    // fill_data_pattern is the only optional parameter. When it is omitted, the slot is null and
    // the field keeps its default; an explicit None goes through the optional conversion and also
    // leaves it empty.
    return arg("token", a[0], &v->token) && arg("key", a[1], &v->key) && arg("value", a[2], &v->value) &&
           arg("inner_value", a[3], &v->inner_value) && arg("quote_char", a[4], &v->quote_char) &&
           arg("kind", a[5], &v->kind) && arg("comments", a[6], &v->comments) &&
           arg("used_variables", a[7], &v->used_variables) &&
           (!a[8] || arg("fill_data_pattern", a[8], &v->fill_data_pattern));
  });
}
PyObject* html_attr_repr(PyObject* self) noexcept {
  return repr_with<HtmlAttr>(self, [](const HtmlAttr& h) {
    return repr_of("HtmlAttr", {{"token", debug_form(h.token)},
                                {"key", debug_form(h.key)},
                                {"value", optional_form(h.value)},
                                {"inner_value", optional_form(h.inner_value)},
                                {"quote_char", h.quote_char ? "Some(" + debug_char(*h.quote_char) + ")" : "None"},
                                {"kind", debug_form(h.kind)},
                                {"comments", list_form(h.comments)},
                                {"used_variables", list_form(h.used_variables)},
                                {"fill_data_pattern", optional_form(h.fill_data_pattern)}});
  });
}
PyGetSetDef g_html_attr_getset[] = {
    field<HtmlAttr, &HtmlAttr::token>("token", "Token containing the entire attribute span"),
    field<HtmlAttr, &HtmlAttr::key>("key", "The attribute key/name"),
    field<HtmlAttr, &HtmlAttr::value>("value", "The attribute value with quotes (None for boolean attributes)"),
    field<HtmlAttr, &HtmlAttr::inner_value>("inner_value",
                                            "The attribute value without quotes (None for boolean attributes)"),
    field<HtmlAttr, &HtmlAttr::quote_char>("quote_char",
                                           "Whether the value is quoted, e.g. `key=\"value\"` or `key='value'`"),
    field<HtmlAttr, &HtmlAttr::kind>("kind", "The kind of attribute, determining how it should be processed"),
    field<HtmlAttr, &HtmlAttr::comments>("comments", "All comments found in the attribute"),
    field<HtmlAttr, &HtmlAttr::used_variables>("used_variables", "All variables used in the attribute"),
    field<HtmlAttr, &HtmlAttr::fill_data_pattern>("fill_data_pattern",
                                                  "Parsed binding for a direct `<n-fill data=\"...\">` attribute."),
    kGetSetEnd,
};

PyObject* start_tag_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static const Signature sig{"HtmlStartTag.__new__()",
                             {{"token"}, {"name"}, {"attrs"}, {"is_self_closing"}, {"comments"}}};
  return construct<HtmlStartTag>(type, args, kwargs, sig, [](PyObject** a, HtmlStartTag* v) {
    return arg("token", a[0], &v->token) && arg("name", a[1], &v->name) && arg("attrs", a[2], &v->attrs) &&
           arg("is_self_closing", a[3], &v->is_self_closing) && arg("comments", a[4], &v->comments);
  });
}
PyObject* start_tag_repr(PyObject* self) noexcept {
  return repr_with<HtmlStartTag>(self, [](const HtmlStartTag& t) {
    return repr_of("HtmlStartTag", {{"token", debug_form(t.token)},
                                    {"name", debug_form(t.name)},
                                    {"attrs", list_form(t.attrs)},
                                    {"is_self_closing", bool_form(t.is_self_closing)},
                                    {"comments", list_form(t.comments)}});
  });
}
constexpr const char* kTagTokenDoc = "Token containing the entire tag span including `<`, `>`, and `/` delimiters";
PyGetSetDef g_start_tag_getset[] = {
    field<HtmlStartTag, &HtmlStartTag::token>("token", kTagTokenDoc),
    field<HtmlStartTag, &HtmlStartTag::name>("name", "The name of the tag"),
    field<HtmlStartTag, &HtmlStartTag::attrs>("attrs", "The attributes of the tag"),
    field<HtmlStartTag, &HtmlStartTag::is_self_closing>("is_self_closing", "Whether the tag is self-closing"),
    field<HtmlStartTag, &HtmlStartTag::comments>("comments", "All comments found in the tag"),
    kGetSetEnd,
};

PyObject* end_tag_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static const Signature sig{"HtmlEndTag.__new__()", {{"token"}, {"name"}, {"comments"}}};
  return construct<HtmlEndTag>(type, args, kwargs, sig, [](PyObject** a, HtmlEndTag* v) {
    return arg("token", a[0], &v->token) && arg("name", a[1], &v->name) && arg("comments", a[2], &v->comments);
  });
}
PyObject* end_tag_repr(PyObject* self) noexcept {
  return repr_with<HtmlEndTag>(self, [](const HtmlEndTag& t) {
    return repr_of("HtmlEndTag", {{"token", debug_form(t.token)},
                                  {"name", debug_form(t.name)},
                                  {"comments", list_form(t.comments)}});
  });
}
PyGetSetDef g_end_tag_getset[] = {
    field<HtmlEndTag, &HtmlEndTag::token>("token", kTagTokenDoc),
    field<HtmlEndTag, &HtmlEndTag::name>("name", "The name of the tag"),
    field<HtmlEndTag, &HtmlEndTag::comments>("comments", "All comments found in the tag"),
    kGetSetEnd,
};

PyObject* slot_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static const Signature sig{"StaticNamedSlot.__new__()", {{"token"}, {"required"}}};
  return construct<StaticNamedSlot>(type, args, kwargs, sig, [](PyObject** a, StaticNamedSlot* v) {
    return arg("token", a[0], &v->token) && arg("required", a[1], &v->required);
  });
}
PyObject* slot_repr(PyObject* self) noexcept {
  return repr_with<StaticNamedSlot>(self, [](const StaticNamedSlot& s) {
    return repr_of("StaticNamedSlot",
                   {{"token", debug_form(s.token)},
                    {"required", s.required ? "Some(" + bool_form(*s.required) + ")" : "None"}});
  });
}
PyGetSetDef g_slot_getset[] = {
    field<StaticNamedSlot, &StaticNamedSlot::token>(
        "token", "Token containing the slot name (from the `name` attribute's inner value)"),
    field<StaticNamedSlot, &StaticNamedSlot::required>(
        "required",
        "Whether this slot is required\n"
        "- `None`: unknown (no explicit `required` attribute, but has `n-bind` or `n-required`)\n"
        "- `Some(true)`: required (has `required` attribute)\n"
        "- `Some(false)`: not required (no `required` attribute, nor `n-bind`, nor `n-required`)"),
    kGetSetEnd,
};

// ---------------------------------------------------------------------------------------
// Template.

bool raise_too_deep() {
  // Always returns false, so it can end a && chain or be returned from a convert callback as the
  // failure result.
  PyErr_Format(PyExc_RecursionError, "template nesting is deeper than %u elements",
               static_cast<unsigned>(kMaxTemplateDepth));
  return false;
}
// True when the template nests at most kMaxTemplateDepth levels; otherwise a RecursionError is
// raised and false returned.
bool check_depth(const Template& t) { return template_depth(t) <= kMaxTemplateDepth || raise_too_deep(); }

PyObject* template_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static const Signature sig{"Template.__new__()", {{"elements"}, {"comments"}, {"used_variables"}, {"slots"}}};
  return construct<Template>(type, args, kwargs, sig, [](PyObject** a, Template* v) {
    // comments and slots accept None, which skips their conversion and keeps the default empty
    // lists; elements and used_variables must be sequences. The depth check runs last, after every
    // argument converted, so an over-deep tree is refused before any box exists.
    return arg("elements", a[0], &v->elements) &&
           (a[1] == Py_None || arg("comments", a[1], &v->comments)) &&
           arg("used_variables", a[2], &v->used_variables) &&
           (a[3] == Py_None || arg("slots", a[3], &v->slots)) && check_depth(*v);
  });
}
PyObject* template_repr(PyObject* self) noexcept {
  return repr_with<Template>(self, [](const Template& t) {
    // Only elements, used_variables and slots are rendered; comments are not part of the repr.
    return repr_of("Template", {{"elements", list_form(t.elements)},
                                {"used_variables", list_form(t.used_variables)},
                                {"slots", list_form(t.slots)}});
  });
}
PyGetSetDef g_template_getset[] = {
    field<Template, &Template::elements>("elements", "The elements in the template"),
    field<Template, &Template::comments>("comments", "All comments found in the template at any nesting level."),
    field<Template, &Template::used_variables>(
        "used_variables", "Context variables that this Template needs (used variables from all tags and expressions)"),
    field<Template, &Template::slots>(
        "slots",
        "All slots defined by `<n-slot>` tags (with static names) found in the template (at any nesting level)"),
    kGetSetEnd,
};

// ---------------------------------------------------------------------------------------
// ParseDiagnostic (immutable, no constructor, identity equality).

template <auto Member>
PyObject* diagnostic_getter(PyObject* self, void*) noexcept {
  // Reads without a borrow. The class has no constructor, and nothing in these classes changes a
  // boxed value after it is made.
  return guard([&] { return to_py(box<ParseDiagnostic>(self)->value.*Member); });
}
PyGetSetDef g_diagnostic_getset[] = {
    {"code", diagnostic_getter<&ParseDiagnostic::code>, nullptr,
     "Stable identifier for the broad failure category.", nullptr},
    {"message", diagnostic_getter<&ParseDiagnostic::message>, nullptr,
     "The same rendered text carried by the Python exception.", nullptr},
    {"start_index", diagnostic_getter<&ParseDiagnostic::start_index>, nullptr,
     "Inclusive UTF-8 byte offset, when the parser has a source position.", nullptr},
    {"end_index", diagnostic_getter<&ParseDiagnostic::end_index>, nullptr,
     "Exclusive UTF-8 byte offset, when the parser has a source position.", nullptr},
    {"start_line", diagnostic_getter<&ParseDiagnostic::start_line>, nullptr,
     "1-based start line, when the parser has a source position.", nullptr},
    {"start_column", diagnostic_getter<&ParseDiagnostic::start_column>, nullptr,
     "1-based start column, when the parser has a source position.", nullptr},
    {"end_line", diagnostic_getter<&ParseDiagnostic::end_line>, nullptr,
     "1-based end line, when the parser has a source position.", nullptr},
    {"end_column", diagnostic_getter<&ParseDiagnostic::end_column>, nullptr,
     "1-based end column, when the parser has a source position.", nullptr},
    kGetSetEnd,
};
PyObject* diagnostic_repr(PyObject* self) noexcept {
  return guard([&] {
    const ParseDiagnostic& d = box<ParseDiagnostic>(self)->value;
    // The message is not rendered, only the code and the position fields; each position prints as
    // Some(n) or None.
    return new_str(repr_of("ParseDiagnostic", {{"code", debug_text(d.code)},
                                               {"start_index", optional_u32(d.start_index)},
                                               {"end_index", optional_u32(d.end_index)},
                                               {"start_line", optional_u32(d.start_line)},
                                               {"start_column", optional_u32(d.start_column)},
                                               {"end_line", optional_u32(d.end_line)},
                                               {"end_column", optional_u32(d.end_column)}}));
  });
}

// ---------------------------------------------------------------------------------------
// TagRules.

std::string string_list_form(const std::vector<std::string>& items) {
  // Each string is rendered with debug_text; for example, two strings give a bracketed,
  // comma-separated pair.
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += debug_text(items[i]);
  }
  return out + "]";
}
std::string groups_form(const AttrGroups& groups) {
  // Renders groups as a list of string lists, so [["id", "n-id"], ["data"]] prints with nested
  // brackets, one inner list per group.
  std::string out = "[";
  for (size_t i = 0; i < groups.size(); ++i) {
    if (i) out += ", ";
    out += string_list_form(groups[i]);
  }
  return out + "]";
}

// Rules groups: a sequence (not str) of sequences (not str) of str.
bool from_py_groups(PyObject* o, AttrGroups* out) {
  // A str is rejected at both levels: here for the outer value, and in from_py for vectors for
  // each group. So ["id"] raises because "id" is not a list, while [["id", "n-id"], ["data"]]
  // gives two groups.
  if (PyUnicode_Check(o)) {
    PyErr_SetString(PyExc_TypeError, kStrToListMessage);
    return false;
  }
  if (!PySequence_Check(o)) {
    raise_cast_error(o, "Sequence");
    return false;
  }
  Py_ssize_t hint = PySequence_Size(o);
  if (hint < 0) PyErr_Clear(); else out->reserve(static_cast<size_t>(hint));
  Ref iter = Ref::steal(PyObject_GetIter(o));
  if (!iter) return false;
  while (Ref item = Ref::steal(PyIter_Next(iter.get()))) {
    std::vector<std::string> group;
    if (!from_py(item.get(), &group)) return false;
    out->push_back(std::move(group));
  }
  return !PyErr_Occurred();
}

bool from_py_slot_fields(PyObject* o, std::map<std::string, std::vector<std::string>>* out) {
  if (!PyDict_Check(o)) {
    raise_cast_error(o, "dict");
    return false;
  }
  // The dict, and below each key and value, is held for the whole conversion, because converting a
  // value can run Python code that drops other references to them.
  Ref dict = Ref::borrow(o);
  // The dict's version changes on every mutation; converting a value may run Python code
  // (a custom sequence) that mutates the dict, which would invalidate the entry walk.
  uint64_t version = reinterpret_cast<PyDictObject*>(o)->ma_version_tag;
  Py_ssize_t pos = 0;
  PyObject *key, *value;
  while (PyDict_Next(o, &pos, &key, &value)) {
    Ref k = Ref::borrow(key), v = Ref::borrow(value);
    std::string name;
    // Keys must be strs and values sequences of strs, for example {"default": ["item", "index"]};
    // the first failure stops the walk.
    if (!from_py(k.get(), &name)) return false;
    std::vector<std::string> fields;
    if (!from_py(v.get(), &fields)) return false;
    if (reinterpret_cast<PyDictObject*>(o)->ma_version_tag != version) {
      PyErr_SetString(PyExc_RuntimeError, "dictionary changed during iteration");
      return false;
    }
    (*out)[std::move(name)] = std::move(fields);
  }
  return true;
}

PyObject* tag_rules_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static const Signature sig{"TagRules.__new__()",
                             {{"allowed_attrs", false},
                              {"required_attrs", false},
                              {"allowed_slots", false},
                              {"required_slots", false},
                              {"slot_data_fields", false}}};
  return construct<TagRules>(type, args, kwargs, sig, [](PyObject** a, TagRules* v) {
    // Every parameter is optional. allowed_attrs and allowed_slots treat omitted or None as unset,
    // meaning anything is allowed, and keep a given list as the rule. The other three fields have
    // no unset state, so only an omitted argument keeps their default.
    if (a[0] && a[0] != Py_None) {
      AttrGroups groups;
      if (!(from_py_groups(a[0], &groups) || wrap_argument_error("allowed_attrs"))) return false;
      v->allowed_attrs = std::move(groups);
    }
    // None is not a sequence, so required_attrs=None raises a TypeError here rather than meaning
    // no requirement.
    if (a[1] && !(from_py_groups(a[1], &v->required_attrs) || wrap_argument_error("required_attrs")))
      return false;
    if (a[2] && a[2] != Py_None) {
      std::vector<std::string> slots;
      if (!arg("allowed_slots", a[2], &slots)) return false;
      v->allowed_slots = std::move(slots);
    }
    if (a[3] && !arg("required_slots", a[3], &v->required_slots)) return false;
    if (a[4] && !(from_py_slot_fields(a[4], &v->slot_data_fields) || wrap_argument_error("slot_data_fields")))
      return false;
    return true;
  });
}
PyObject* tag_rules_repr(PyObject* self) noexcept {
  return repr_with<TagRules>(self, [](const TagRules& r) {
    // slot_data_fields prints as {key: [..], ...} in std::map key order, each key rendered by
    // debug_text.
    std::string fields = "{";
    bool first = true;
    for (const auto& [key, value] : r.slot_data_fields) {
      if (!first) fields += ", ";
      first = false;
      fields += debug_text(key) + ": " + string_list_form(value);
    }
    fields += "}";
    return repr_of("TagRules",
                   {{"allowed_attrs", r.allowed_attrs ? "Some(" + groups_form(*r.allowed_attrs) + ")" : "None"},
                    {"required_attrs", groups_form(r.required_attrs)},
                    {"allowed_slots", r.allowed_slots ? "Some(" + string_list_form(*r.allowed_slots) + ")" : "None"},
                    {"required_slots", string_list_form(r.required_slots)},
                    {"slot_data_fields", fields}});
  });
}

// Groups become a list of lists of strs; the optional form below gives None when unset.
Ref to_py(const AttrGroups& groups) { return list_of(groups); }
Ref to_py(const std::optional<AttrGroups>& groups) {
  if (!groups) return Ref::borrow(Py_None);
  return to_py(*groups);
}

PyGetSetDef g_tag_rules_getset[] = {
    field<TagRules, &TagRules::allowed_attrs>(
        "allowed_attrs",
        "Allowed attributes. List of lists where inner lists mean \"one of\" (mutually exclusive).\n"
        "- If `None`, any attributes are allowed.\n"
        "- If `[]`, no attributes are allowed.\n"
        "- If `[[\"n-name\", \"name\"]]`, the tag can have either \"n-name\" OR \"name\", but not both.\n"
        "- If `[[\"n-name\", \"name\"], [\"data\"]]`, the tag can have either \"n-name\" OR \"name\", but not both,\n"
        "  and can have \"data\" as well."),
    field<TagRules, &TagRules::required_attrs>(
        "required_attrs",
        "Required attributes. List of lists where inner lists mean \"one of\"\n"
        "(at least one from each inner list must be present).\n"
        "- If `[]`, no attributes required.\n"
        "- If `[[\"id\", \"n-id\"]]`, at least one of \"id\" or \"n-id\" must be present.\n"
        "- If `[[\"id\", \"n-id\", \"n-bind\"], [\"data\"]]`, at least one of \"id\" or \"n-id\" or \"n-bind\" must be "
        "present,\n"
        "  and \"data\" can be present as well."),
    field<TagRules, &TagRules::allowed_slots>(
        "allowed_slots",
        "Allowed slot names (for `<n-fill>` tags).\n"
        "- If `None`, any slot names are allowed.\n"
        "- If `[]`, no slots are allowed (component cannot have fills).\n"
        "- If `[\"default\", \"footer\"]`, only \"default\" and \"footer\" slots are allowed."),
    field<TagRules, &TagRules::required_slots>(
        "required_slots",
        "Required slot names.\n"
        "- If `[]`, no slots are required.\n"
        "- If `[\"default\"]`, the \"default\" slot must be present (either as an explicit "
        "`<n-fill name=\"default\">` or as body content).\n"
        "- If `[\"default\", \"footer\"]`, both slots must be present."),
    field<TagRules, &TagRules::slot_data_fields>(
        "slot_data_fields",
        "Statically known slot-data fields, keyed by slot name.\n"
        "- A missing slot key means its data shape is unknown and is not checked.\n"
        "- A present key with an empty list means the slot has a known empty shape.\n"
        "- Explicit fields in a direct `<n-fill data=\"{ ... }\">` binding must\n"
        "  belong to the effective statically named slot's list."),
    kGetSetEnd,
};

// ---------------------------------------------------------------------------------------
// Enum families.

PyObject* make_enum_base(const char* name, const char* doc, int basicsize, reprfunc repr, PyGetSetDef* getset) {
  // No Py_tp_new or dealloc slot is given: the enum base cannot be constructed from Python, and
  // every boxed instance comes from wrap through a variant class, whose dealloc frees the box.
  // `subclassable` lets the variants derive from it. The base is returned unfrozen so the builders
  // can attach the variants first.
  PyType_Slot slots[] = {
      {Py_tp_repr, reinterpret_cast<void*>(repr)},
      {Py_tp_str, reinterpret_cast<void*>(repr)},
      {Py_tp_getset, getset},
      {0, nullptr},
  };
  TypeOptions options{name, basicsize, doc};
  options.subclassable = true;
  return make_type(options, slots);
}

PyObject* make_variant(const char* name, const char* doc, PyObject* base, int basicsize, destructor dealloc,
                       newfunc ctor, PyGetSetDef* getset, std::initializer_list<const char*> match_args,
                       bool sequence_like);

// The one-item-sequence behaviour of the TemplateElement variants.
PyObject* element_payload(PyObject* self) {
  // Returns a new object holding a copy of the payload, so e[0] twice gives two distinct equal
  // objects. The switch covers every kind; a value outside them raises an internal error rather
  // than returning null with no exception.
  const TemplateElement& e = box<TemplateElement>(self)->value;
  switch (e.kind) {
    case TemplateElement::Kind::Node: return to_py(e.node()).release();
    case TemplateElement::Kind::Expr: return to_py(e.expr()).release();
    case TemplateElement::Kind::Text: return to_py(e.text()).release();
  }
  raise_internal("template element with an unknown variant");
  return nullptr;
}

PyObject* element_get_0(PyObject* self, void*) noexcept {
  return guard([&] { return element_payload(self); });
}
// Length 1 with subscripting makes each TemplateElement variant act like a one-item tuple: e[0]
// and e._0 both give the payload, and iteration through sq_item yields it once, stopping at the
// IndexError for index 1.
Py_ssize_t element_len(PyObject*) noexcept { return 1; }
PyObject* element_subscript(PyObject* self, PyObject* index) noexcept {
  return guard([&]() -> PyObject* {
    uint32_t i = 0;
    // The index must convert to a uint32; any value other than 0, for example 1, raises IndexError
    // with the tuple message.
    if (!(to_u32(index, &i) || wrap_argument_error("idx"))) return nullptr;
    if (i != 0) {
      PyErr_SetString(PyExc_IndexError, "tuple index out of range");
      return nullptr;
    }
    return element_payload(self);
  });
}
PyObject* element_item(PyObject* self, Py_ssize_t i) noexcept {
  // sq_item receives a C integer; it is turned into an int object so both protocol paths share
  // element_subscript's checks.
  Ref index = Ref::steal(PyLong_FromSsize_t(i));
  if (!index) return nullptr;
  return element_subscript(self, index.get());
}

PyObject* element_repr(PyObject* self) noexcept {
  return guard([&] {
    const TemplateElement& e = box<TemplateElement>(self)->value;
    std::string inner;
    switch (e.kind) {
      case TemplateElement::Kind::Node: inner = "TemplateElement::Node(" + debug_form(e.node()) + ")"; break;
      case TemplateElement::Kind::Expr: inner = "TemplateElement::Expr(" + debug_form(e.expr()) + ")"; break;
      case TemplateElement::Kind::Text: inner = "TemplateElement::Text(" + debug_form(e.text()) + ")"; break;
    }
    return new_str(inner);
  });
}

template <TemplateElement::Kind K, class Payload>
PyObject* element_variant_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  // The class name in the signature, and so in argument errors, follows K. The single argument _0
  // must convert to Payload, that is a Node, Expr or Text, before TemplateElement::of builds the
  // element.
  static const Signature sig{K == TemplateElement::Kind::Node   ? "TemplateElement_Node.__new__()"
                             : K == TemplateElement::Kind::Expr ? "TemplateElement_Expr.__new__()"
                                                                : "TemplateElement_Text.__new__()",
                             {{"_0"}}};
  return construct<TemplateElement>(type, args, kwargs, sig, [](PyObject** a, TemplateElement* v) {
    Payload payload{};
    if (!arg("_0", a[0], &payload)) return false;
    *v = TemplateElement::of(std::move(payload));
    return true;
  });
}

PyGetSetDef g_element_variant_getset[] = {
    {"_0", element_get_0, nullptr, "", nullptr},
    kGetSetEnd,
};

PyObject* build_template_element_family() {
  constexpr int size = sizeof(Box<TemplateElement>);
  // Static because the class stores a pointer to its getset array rather than a copy, so the array
  // must outlive the class.
  static PyGetSetDef no_getset[] = {kGetSetEnd};
  Ref base = Ref::steal(make_enum_base("TemplateElement", "Represents a single element in a template", size,
                                       element_repr, no_getset));
  if (!base) return nullptr;
  // All three variant classes share one dealloc because they share the layout
  // Box<TemplateElement>.
  auto dealloc = box_dealloc<TemplateElement>;
  Ref node = Ref::steal(make_variant("TemplateElement_Node", "TemplateElement_Node(_0)\n--\n\n", base.get(), size,
                                     dealloc, element_variant_new<TemplateElement::Kind::Node, Node>,
                                     g_element_variant_getset, {"_0"}, true));
  if (!node) return nullptr;
  Ref expr = Ref::steal(make_variant("TemplateElement_Expr", "TemplateElement_Expr(_0)\n--\n\n", base.get(), size,
                                     dealloc, element_variant_new<TemplateElement::Kind::Expr, Expr>,
                                     g_element_variant_getset, {"_0"}, true));
  if (!expr) return nullptr;
  Ref text = Ref::steal(make_variant("TemplateElement_Text", "TemplateElement_Text(_0)\n--\n\n", base.get(), size,
                                     dealloc, element_variant_new<TemplateElement::Kind::Text, Text>,
                                     g_element_variant_getset, {"_0"}, true));
  if (!text) return nullptr;
  // The variant classes become class attributes, so TemplateElement.Node is TemplateElement_Node;
  // this is done before freeze_type is applied to the base.
  if (PyObject_SetAttrString(base.get(), "Node", node.get()) < 0 ||
      PyObject_SetAttrString(base.get(), "Expr", expr.get()) < 0 ||
      PyObject_SetAttrString(base.get(), "Text", text.get()) < 0)
    return nullptr;
  freeze_type(base.get());
  // The order base, Node, Expr, Text is what wrap(TemplateElement) and family_from_py index into.
  // The tuple holds strong references, keeping all four classes alive once cached.
  return PyTuple_Pack(4, base.get(), node.get(), expr.get(), text.get());
}

// Node.

PyObject* node_name(PyObject* self, void*) noexcept {
  // Works on both variants through start_tag() and returns the text of the tag's name token, for
  // example "div" for <div>.
  return guard([&] { return to_py(box<Node>(self)->value.start_tag().name.content); });
}
PyGetSetDef g_node_base_getset[] = {
    {"name", node_name, nullptr, "Get the name of the node", nullptr},
    kGetSetEnd,
};

PyObject* node_repr(PyObject* self) noexcept {
  return guard([&] {
    const Node& n = box<Node>(self)->value;
    if (n.kind == Node::Kind::WithBody) {
      const NodeWithBody& w = n.with_body();
      // An absent body is rendered as an empty Template, the same thing node_body returns.
      return new_str(repr_of("Node::WithBody", {{"start_tag", debug_form(w.start_tag)},
                                                {"end_tag", debug_form(w.end_tag)},
                                                {"body", debug_form(w.body ? *w.body : Template{})},
                                                {"used_variables", list_form(w.used_variables)},
                                                {"introduced_variables", list_form(w.introduced_variables)},
                                                {"comments", list_form(w.comments)}}));
    }
    const NodeSelfClosing& s = n.self_closing();
    return new_str(repr_of("Node::SelfClosing", {{"start_tag", debug_form(s.start_tag)},
                                                 {"used_variables", list_form(s.used_variables)},
                                                 {"introduced_variables", list_form(s.introduced_variables)},
                                                 {"comments", list_form(s.comments)}}));
  });
}

template <Node::Kind K>
const auto& node_variant(PyObject* self) {
  const Node& n = box<Node>(self)->value;
  // A getter of one variant class should never see a box of the other variant; the check turns
  // such a mismatch into an internal failure instead of a wrong read. if constexpr gives each K
  // its own return type.
  if (n.kind != K) internal_failure("node object holds another variant");
  if constexpr (K == Node::Kind::WithBody)
    return n.with_body();
  else
    return n.self_closing();
}

template <Node::Kind K, auto Member>
PyObject* node_getter(PyObject* self, void*) noexcept {
  return guard([&] { return to_py(node_variant<K>(self).*Member); });
}
PyObject* node_body(PyObject* self, void*) noexcept {
  return guard([&] {
    const NodeWithBody& w = node_variant<Node::Kind::WithBody>(self);
    // An absent body is presented as a new empty Template, so Python code always gets a Template
    // object, never None.
    return wrap(w.body ? Template(*w.body) : Template{});
  });
}

constexpr auto WB = Node::Kind::WithBody;
constexpr auto SC = Node::Kind::SelfClosing;
// `body` uses node_body instead of node_getter so that an absent body reads as an empty Template.
PyGetSetDef g_with_body_getset[] = {
    {"start_tag", node_getter<WB, &NodeWithBody::start_tag>, nullptr, "", nullptr},
    {"end_tag", node_getter<WB, &NodeWithBody::end_tag>, nullptr, "", nullptr},
    {"body", node_body, nullptr, "", nullptr},
    {"used_variables", node_getter<WB, &NodeWithBody::used_variables>, nullptr, "", nullptr},
    {"introduced_variables", node_getter<WB, &NodeWithBody::introduced_variables>, nullptr, "", nullptr},
    {"comments", node_getter<WB, &NodeWithBody::comments>, nullptr, "", nullptr},
    {"contains_fills", node_getter<WB, &NodeWithBody::contains_fills>, nullptr, "", nullptr},
    kGetSetEnd,
};
PyGetSetDef g_self_closing_getset[] = {
    {"start_tag", node_getter<SC, &NodeSelfClosing::start_tag>, nullptr, "", nullptr},
    {"used_variables", node_getter<SC, &NodeSelfClosing::used_variables>, nullptr, "", nullptr},
    {"introduced_variables", node_getter<SC, &NodeSelfClosing::introduced_variables>, nullptr, "", nullptr},
    {"comments", node_getter<SC, &NodeSelfClosing::comments>, nullptr, "", nullptr},
    {"contains_fills", node_getter<SC, &NodeSelfClosing::contains_fills>, nullptr, "", nullptr},
    kGetSetEnd,
};

PyObject* with_body_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static const Signature sig{"Node_WithBody.__new__()",
                             {{"start_tag"},
                              {"end_tag"},
                              {"body"},
                              {"used_variables"},
                              {"introduced_variables"},
                              {"comments"},
                              {"contains_fills"}}};
  return construct<Node>(type, args, kwargs, sig, [](PyObject** a, Node* v) {
    NodeWithBody w;
    // `body` is converted into the Template the Boxed member already points at, so its depth can
    // be checked right after conversion.
    if (!(arg("start_tag", a[0], &w.start_tag) && arg("end_tag", a[1], &w.end_tag) &&
          arg("body", a[2], w.body.get()) && arg("used_variables", a[3], &w.used_variables) &&
          arg("introduced_variables", a[4], &w.introduced_variables) && arg("comments", a[5], &w.comments) &&
          arg("contains_fills", a[6], &w.contains_fills)))
      return false;
    // The new node adds one level to the body's nesting.
    if (template_depth(*w.body) + 1 > kMaxTemplateDepth) return raise_too_deep();
    *v = Node::make_with_body(std::move(w));
    return true;
  });
}

PyObject* self_closing_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static const Signature sig{"Node_SelfClosing.__new__()",
                             {{"start_tag"}, {"used_variables"}, {"introduced_variables"}, {"comments"}, {"contains_fills"}}};
  return construct<Node>(type, args, kwargs, sig, [](PyObject** a, Node* v) {
    NodeSelfClosing s;
    // There is no depth check here: a self-closing node carries no body Template whose nesting
    // could grow.
    if (!(arg("start_tag", a[0], &s.start_tag) && arg("used_variables", a[1], &s.used_variables) &&
          arg("introduced_variables", a[2], &s.introduced_variables) && arg("comments", a[3], &s.comments) &&
          arg("contains_fills", a[4], &s.contains_fills)))
      return false;
    *v = Node::make_self_closing(std::move(s));
    return true;
  });
}

PyObject* build_node_family() {
  constexpr int size = sizeof(Box<Node>);
  Ref base = Ref::steal(make_enum_base(
      "Node",
      "Represents a node in the template tree (AST version)\n\nA node can be:\n"
      "- An HTML element: `<div>...</div>`, `<img/>`\n"
      "- A component: `<n-MyComp>...</n-MyComp>`, `<n-img/>`",
      size, node_repr, g_node_base_getset));
  if (!base) return nullptr;
  auto dealloc = box_dealloc<Node>;
  // Node variants are not sequence-like, so they have no len() or indexing. __match_args__ lists
  // the constructor parameters in order, for example case Node_SelfClosing(tag, uses, intro,
  // comments, fills).
  Ref with_body = Ref::steal(make_variant(
      "Node_WithBody",
      "Node_WithBody(start_tag, end_tag, body, used_variables, introduced_variables, comments, contains_fills)\n--\n\n",
      base.get(), size, dealloc, with_body_new, g_with_body_getset,
      {"start_tag", "end_tag", "body", "used_variables", "introduced_variables", "comments", "contains_fills"},
      false));
  if (!with_body) return nullptr;
  Ref self_closing = Ref::steal(make_variant(
      "Node_SelfClosing",
      "Node_SelfClosing(start_tag, used_variables, introduced_variables, comments, contains_fills)\n--\n\n",
      base.get(), size, dealloc, self_closing_new, g_self_closing_getset,
      {"start_tag", "used_variables", "introduced_variables", "comments", "contains_fills"}, false));
  if (!self_closing) return nullptr;
  if (PyObject_SetAttrString(base.get(), "WithBody", with_body.get()) < 0 ||
      PyObject_SetAttrString(base.get(), "SelfClosing", self_closing.get()) < 0)
    return nullptr;
  freeze_type(base.get());
  // The order base, WithBody, SelfClosing is what wrap(Node) and family_from_py index into.
  return PyTuple_Pack(3, base.get(), with_body.get(), self_closing.get());
}

PyObject* make_variant(const char* name, const char* doc, PyObject* base, int basicsize, destructor dealloc,
                       newfunc ctor, PyGetSetDef* getset, std::initializer_list<const char*> match_args,
                       bool sequence_like) {
  // A variant keeps the base's layout and adds its own dealloc, constructor and properties.
  // Properties of the enum base, such as Node.name, are inherited through the class hierarchy.
  std::vector<PyType_Slot> slots = {
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
      {Py_tp_new, reinterpret_cast<void*>(ctor)},
      {Py_tp_getset, getset},
  };
  if (sequence_like) {
    slots.push_back({Py_sq_length, reinterpret_cast<void*>(element_len)});
    slots.push_back({Py_mp_length, reinterpret_cast<void*>(element_len)});
    slots.push_back({Py_mp_subscript, reinterpret_cast<void*>(element_subscript)});
    slots.push_back({Py_sq_item, reinterpret_cast<void*>(element_item)});
  }
  slots.push_back({0, nullptr});
  TypeOptions options{name, basicsize, doc};
  options.instantiable = true;
  options.base = base;
  Ref type = Ref::steal(make_type(options, slots.data()));
  if (!type) return nullptr;
  // __match_args__ is a tuple of field names in constructor order, so positional class patterns
  // bind in that order; case TemplateElement_Text(t) binds t to _0. It is set before freeze_type
  // is applied.
  Ref args = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(match_args.size())));
  if (!args) return nullptr;
  Py_ssize_t i = 0;
  for (const char* m : match_args) {
    PyObject* s = PyUnicode_FromString(m);
    // On failure the partly filled tuple is released by its Ref and null returned with the str
    // error.
    if (!s) return nullptr;
    PyTuple_SET_ITEM(args.get(), i++, s);
  }
  if (PyObject_SetAttrString(type.get(), "__match_args__", args.get()) < 0) return nullptr;
  return freeze_type(type.release());
}

// Each family is built once, on first request, and its tuple stays in its cell; node_class and
// template_element_class hand out borrowed items of it.
OnceCell g_element_family_cell, g_node_family_cell;
PyObject* template_element_family() { return g_element_family_cell.get_or_init(build_template_element_family); }
PyObject* node_family() { return g_node_family_cell.get_or_init(build_node_family); }

// ---------------------------------------------------------------------------------------
// HtmlAttrKind class with its four shared values.

PyObject* build_attr_kind_class() {
  PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(box_dealloc<HtmlAttrKind>)},
      {Py_tp_repr, reinterpret_cast<void*>(attr_kind_repr)},
      {Py_tp_str, reinterpret_cast<void*>(attr_kind_repr)},
      {Py_tp_richcompare, reinterpret_cast<void*>(record_richcompare<HtmlAttrKind>)},
      {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
      {Py_nb_int, reinterpret_cast<void*>(attr_kind_int)},
      {0, nullptr},
  };
  TypeOptions options{"HtmlAttrKind", static_cast<int>(sizeof(Box<HtmlAttrKind>)),
                      "The kind of HTML attribute, determining how it should be processed"};
  Ref type = Ref::steal(make_type(options, slots));
  if (!type) return nullptr;
  // The four kinds exposed as class attributes, each one box built here.
  const std::pair<const char*, HtmlAttrKind> values[] = {{"Static", HtmlAttrKind::Static},
                                                         {"Expression", HtmlAttrKind::Expression},
                                                         {"Template", HtmlAttrKind::Template},
                                                         {"Meta", HtmlAttrKind::Meta}};
  for (const auto& [name, value] : values) {
    // Each shared value is a box of this class stored as a class attribute. HtmlAttr.kind returns
    // a fresh copy, so `attr.kind is HtmlAttrKind.Static` is false, while == compares by value
    // through record_richcompare and gives True.
    Ref obj = alloc_box(type.get(), HtmlAttrKind(value));
    if (!obj || PyObject_SetAttrString(type.get(), name, obj.get()) < 0) return nullptr;
  }
  return freeze_type(type.release());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Class getters.

PyObject* token_class() {
  static OnceCell cell;
  // Each class getter creates its class once through a function-local OnceCell and later returns
  // the same borrowed class; null means creation failed and an exception is set.
  return cell.get_or_init([]() {
    return make_record_class<Token>("Token",
                   "Token(content, start_index, end_index, line_col)\n--\n\n"
                   "Represents a section in the template string.\n\n"
                   "The section may represent anything from variable references, Python expressions,\n"
                   "entire components or tags, plain text, or even comments.",
                   token_new, g_token_getset, token_repr);
  });
}

PyObject* comment_class() {
  static OnceCell cell;
  return cell.get_or_init([]() {
    return make_record_class<Comment>("Comment",
                   "Comment(token, value)\n--\n\n"
                   "Represents a template comment like `{# ... #}` or `<!-- ... -->`\n\n"
                   "- `{# ... #}` comments are NOT included in the output.\n"
                   "- `<!-- ... -->` comments ARE included in the output, and treated as text.",
                   comment_new, g_comment_getset, comment_repr);
  });
}

PyObject* text_class() {
  static OnceCell cell;
  return cell.get_or_init([]() {
    return make_record_class<Text>("Text", "Text(token)\n--\n\nRepresents plain text in a template", text_new,
                   g_text_getset, text_repr);
  });
}

PyObject* expr_class() {
  static OnceCell cell;
  return cell.get_or_init([]() {
    return make_record_class<Expr>("Expr",
                   "Expr(token, value, used_variables, comments)\n--\n\nRepresents a template expression `{{ ... }}`",
                   expr_new, g_expr_getset, expr_repr);
  });
}

PyObject* fill_data_field_class() {
  static OnceCell cell;
  return cell.get_or_init([]() {
    return make_record_class<FillDataField>("FillDataField",
                   "FillDataField(source, target)\n--\n\n"
                   "One source-to-target field in a `<n-fill data=\"{ ... }\">` binding.",
                   fill_data_field_new, g_fill_data_field_getset, fill_data_field_repr);
  });
}

PyObject* fill_data_pattern_class() {
  static OnceCell cell;
  return cell.get_or_init([]() {
    return make_record_class<FillDataPattern>("FillDataPattern",
                   "FillDataPattern(token, whole, fields, rest)\n--\n\n"
                   "Parsed binding form for a `<n-fill>` `data` attribute.",
                   fill_data_pattern_new, g_fill_data_pattern_getset, fill_data_pattern_repr);
  });
}

PyObject* html_attr_class() {
  static OnceCell cell;
  return cell.get_or_init([]() {
    return make_record_class<HtmlAttr>("HtmlAttr",
                   "HtmlAttr(token, key, value, inner_value, quote_char, kind, comments, used_variables, "
                   "fill_data_pattern=None)\n--\n\n"
                   "Represents an HTML attribute\n\n"
                   "Attributes can be:\n"
                   "- Key-value pairs: `key=\"value\"`, `key='value'`, `key=value`\n"
                   "- Boolean attributes: `disabled` (no value)",
                   html_attr_new, g_html_attr_getset, html_attr_repr);
  });
}

PyObject* html_start_tag_class() {
  static OnceCell cell;
  return cell.get_or_init([]() {
    return make_record_class<HtmlStartTag>("HtmlStartTag",
                   "HtmlStartTag(token, name, attrs, is_self_closing, comments)\n--\n\n"
                   "Represents an HTML tag (start tag, or self-closing tag)",
                   start_tag_new, g_start_tag_getset, start_tag_repr);
  });
}

PyObject* html_end_tag_class() {
  static OnceCell cell;
  return cell.get_or_init([]() {
    return make_record_class<HtmlEndTag>("HtmlEndTag",
                   "HtmlEndTag(token, name, comments)\n--\n\nRepresents an HTML end tag", end_tag_new,
                   g_end_tag_getset, end_tag_repr);
  });
}

PyObject* static_named_slot_class() {
  static OnceCell cell;
  return cell.get_or_init([]() {
    return make_record_class<StaticNamedSlot>("StaticNamedSlot",
                   "StaticNamedSlot(token, required)\n--\n\n"
                   "Represents a slot WITH KNOWN NAME, defined by a `<n-slot>` tag\n\n"
                   "At runtime, this will be used to validate whether the slots defined in the template\n"
                   "match the slots defined on the component.\n\n"
                   "E.g. if we had Python component:\n"
                   "```py\n"
                   "class Table(Component):\n"
                   "    class Slots:\n"
                   "        foo: str\n"
                   "        bar: str\n"
                   "```\n\n"
                   "And the template contained:\n\n"
                   "```html\n"
                   "<n-table>\n"
                   "    <n-slot name=\"foo\">\n"
                   "        ...\n"
                   "    </n-slot>\n"
                   "    <n-slot name=\"fee\">\n"
                   "        ...\n"
                   "    </n-slot>\n"
                   "</n-table>\n"
                   "```\n\n"
                   "Then we can infer and raise as error that the component declared \"bar\",\n"
                   "but \"bar\" is missing, and instead there's \"fee\".",
                   slot_new, g_slot_getset, slot_repr);
  });
}

PyObject* template_class() {
  static OnceCell cell;
  return cell.get_or_init([]() {
    return make_record_class<Template>("Template",
                   "Template(elements, comments, used_variables, slots)\n--\n\nRepresents a complete parsed template",
                   template_new, g_template_getset, template_repr);
  });
}

PyObject* tag_rules_class() {
  static OnceCell cell;
  return cell.get_or_init([]() {
    return make_record_class<TagRules>("TagRules",
                   "TagRules(allowed_attrs=None, required_attrs=..., allowed_slots=None, required_slots=..., "
                   "slot_data_fields=...)\n--\n\n"
                   "Attribute validation rules for special tags\n\n"
                   "Used to define custom attribute validation rules for user-defined tags.\n\n"
                   "# Examples\n\n"
                   "```python,ignore\n"
                   "from nuvra_core._native.template_parser import TagRules, parse_template\n\n"
                   "rules = {\n"
                   "    \"my-tag\": TagRules(\n"
                   "        allowed_attrs=[[\"id\", \"n-id\"]],\n"
                   "        required_attrs=[[\"id\", \"n-id\"]],\n"
                   "        allowed_slots=[\"default\"],\n"
                   "        required_slots=[\"default\"],\n"
                   "        slot_data_fields={},\n"
                   "    ),\n"
                   "}\n"
                   "parse_template('<my-tag id=\"test\"></my-tag>', None, rules)\n"
                   "```",
                   tag_rules_new, g_tag_rules_getset, tag_rules_repr, /*with_eq=*/false);
  });
}


PyObject* parse_diagnostic_class() {
  static OnceCell cell;
  return cell.get_or_init([]() {
    // The null ctor leaves ParseDiagnostic with no Python constructor; its objects come from
    // parse_diagnostic_object, and `with_eq` false keeps identity equality.
    return make_record_class<ParseDiagnostic>(
        "ParseDiagnostic",
        "Machine-readable details for one template parse failure.\n\n"
        "Indices are half-open UTF-8 byte offsets in the complete template source.\n"
        "Grammar errors at a single position have an empty range; line and column values\n"
        "are 1-based and match the grammar's rendered diagnostics.",
        nullptr, g_diagnostic_getset, diagnostic_repr, /*with_eq=*/false);
  });
}

PyObject* html_attr_kind_class() {
  static OnceCell cell;
  return cell.get_or_init(build_attr_kind_class);
}

PyObject* node_class() {
  // Returns the enum base at index 0 as a borrowed reference held by the cached family tuple.
  PyObject* family = node_family();
  return family ? PyTuple_GET_ITEM(family, 0) : nullptr;
}

PyObject* template_element_class() {
  PyObject* family = template_element_family();
  return family ? PyTuple_GET_ITEM(family, 0) : nullptr;
}

// Each returns a new object owning the moved value, or null with an exception.
Ref template_object(Template value) { return wrap(std::move(value)); }
Ref parse_diagnostic_object(ParseDiagnostic value) { return wrap(std::move(value)); }

// Copies the Template out under a shared borrow, independent of the Python object's lifetime.
bool template_from_python(PyObject* obj, Template* out) { return from_py(obj, out); }

// Unlike template_from_python, returns a pointer into the box without copying. The pointer is
// valid only while `obj` lives, which for a call argument means the call's duration.
const Template* template_in_python(PyObject* obj) {
  PyObject* type = Class<Template>::type();
  if (!type) return nullptr;
  if (!PyObject_TypeCheck(obj, reinterpret_cast<PyTypeObject*>(type))) {
    raise_cast_error(obj, class_name<Template>());
    return nullptr;
  }
  // Records are never changed after construction (no operation takes an exclusive
  // borrow), so reading in place needs no counter.
  return &box<Template>(obj)->value;
}

// Copies the rules under a shared borrow; convert_user_rules uses this for each dict value.
bool tag_rules_from_python(PyObject* obj, TagRules* out) { return record_from_py(obj, out); }

}  // namespace nuvra::py
