// Our thin binding layer over the raw CPython C API: owned references, the argument
// binder for the fast calling convention (with the exact binding messages), typed
// converters (with the exact conversion messages), one-time cells and a heap-type builder.
//
// Every Python entry point is noexcept and goes through `guard`, which turns an escaping
// C++ exception (InternalError, bad_alloc, ...) into the binding layer's internal-failure
// exception, so a broken invariant ends the call and the interpreter carries on.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace nuvra::core_py {

// ---------------------------------------------------------------------------------------
// References. `Ref` owns one strong reference; a plain PyObject* is always borrowed.
class Ref {
 public:
  Ref() = default;
  static Ref steal(PyObject* p) { return Ref(p); }
  static Ref borrow(PyObject* p) {
    Py_XINCREF(p);
    return Ref(p);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      Py_XDECREF(p_);
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  ~Ref() { Py_XDECREF(p_); }
  PyObject* get() const { return p_; }
  PyObject* release() {
    PyObject* p = p_;
    p_ = nullptr;
    return p;
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit Ref(PyObject* p) : p_(p) {}
  PyObject* p_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// Internal failures: the binding layer's own exception type (a RuntimeError subclass,
// "nuvra_core.InternalError"), raised when an invariant breaks inside a call.
PyObject* internal_error_type();  // borrowed; never null once the module is importable
void raise_internal(std::string_view message);

// Runs `body` (returning PyObject* or a Ref, null with an exception set) and converts any
// escaping C++ exception into a Python exception. Use at every entry point.
template <class F>
PyObject* guard(F&& body) noexcept {
  try {
    if constexpr (std::is_same_v<std::invoke_result_t<F&>, Ref>)
      return body().release();
    else
      return body();
  } catch (const std::bad_alloc&) {
    if (!PyErr_Occurred()) PyErr_NoMemory();
    return nullptr;
  } catch (const std::exception& e) {
    raise_internal(e.what());
    return nullptr;
  } catch (...) {
    raise_internal("unknown internal failure");
    return nullptr;
  }
}

// ---------------------------------------------------------------------------------------
// Argument binding.
struct Param {
  const char* name;
  bool required = true;
  bool keyword_only = false;
  bool positional_only = false;
};

struct Signature {
  // Display name used in binding messages: "parse_template()" or "Token.__new__()".
  const char* display;
  std::initializer_list<Param> params;  // positional(-or-keyword) first, then keyword-only
};

// What the binder reads of a signature: either a written-out Signature, or parameters
// built from a table at run time (a class's field table); `params` must outlive the call.
struct SignatureView {
  const char* display;
  std::span<const Param> params;
  SignatureView(const Signature& sig) : display(sig.display), params(sig.params.begin(), sig.params.size()) {}
  SignatureView(const char* display_name, std::span<const Param> table) : display(display_name), params(table) {}
};

// Binds fast-call arguments to the signature's parameters. On success out[i] holds a
// borrowed reference or nullptr (optional parameter not given). On failure raises
// TypeError with one of the binding messages and returns false.
bool bind_arguments(const SignatureView& sig, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, PyObject** out);

// The same for the classic (args tuple, kwargs dict) convention of tp_new.
bool bind_call(const SignatureView& sig, PyObject* args, PyObject* kwargs, PyObject** out);

// ---------------------------------------------------------------------------------------
// Conversion. Each converter returns false with a Python exception set on failure. The
// `arg` variants wrap a TypeError into "argument '{name}': {message}".
// The qualified type name used in cast messages.
std::string type_qualname(PyObject* obj);
// Raises TypeError "'{type}' object cannot be cast as '{expected}'".
void raise_cast_error(PyObject* obj, std::string_view expected);
// Replaces a pending TypeError by "argument '{name}': {message}" (cause carried over);
// other exceptions pass unchanged. Always returns false, for tail calls.
bool wrap_argument_error(const char* name);

// str (or subclass) -> UTF-8 view into the str's cached UTF-8 form (valid while obj lives).
bool to_utf8(PyObject* obj, std::string_view* out);
// Any sequence except str -> list of UTF-8 views (views into each item's UTF-8 cache; the
// items are kept alive by `keep`).
bool to_str_list(PyObject* obj, std::vector<std::string_view>* out, std::vector<Ref>* keep);
// Checks the "sequence but not str" rule; returns the sequence as a fast sequence (list or
// tuple) in *fast.
bool to_sequence(PyObject* obj, Ref* fast);
// Integers via __index__. A value that fits 64 bits but not the target raises OverflowError
// "out of range integral type conversion attempted"; one that does not fit 64 bits (or a
// negative value for an unsigned target) keeps the interpreter's OverflowError.
bool to_u8(PyObject* obj, uint8_t* out);
bool to_u32(PyObject* obj, uint32_t* out);
bool to_i32(PyObject* obj, int32_t* out);
bool to_i64(PyObject* obj, int64_t* out);
// True/False, or a numpy bool (type module "numpy", name "bool_" or "bool").
bool to_bool(PyObject* obj, bool* out);
// Refusal text for a str given where a list is expected.
extern const char* const kStrToListMessage;

// Argument-level helpers: convert, and on failure apply the argument prefix.
inline bool arg_utf8(const char* name, PyObject* obj, std::string_view* out) {
  return to_utf8(obj, out) || wrap_argument_error(name);
}
inline bool arg_str_list(const char* name, PyObject* obj, std::vector<std::string_view>* out,
                         std::vector<Ref>* keep) {
  return to_str_list(obj, out, keep) || wrap_argument_error(name);
}
inline bool arg_u32(const char* name, PyObject* obj, uint32_t* out) {
  return to_u32(obj, out) || wrap_argument_error(name);
}
inline bool arg_u8(const char* name, PyObject* obj, uint8_t* out) {
  return to_u8(obj, out) || wrap_argument_error(name);
}
inline bool arg_i32(const char* name, PyObject* obj, int32_t* out) {
  return to_i32(obj, out) || wrap_argument_error(name);
}
inline bool arg_i64(const char* name, PyObject* obj, int64_t* out) {
  return to_i64(obj, out) || wrap_argument_error(name);
}
inline bool arg_bool(const char* name, PyObject* obj, bool* out) {
  return to_bool(obj, out) || wrap_argument_error(name);
}

// ---------------------------------------------------------------------------------------
// Native -> Python.
// Each returns the new object, or null with an exception set.
Ref make_str(std::string_view utf8);
// A str from UTF-8 text held in pieces, each of whole characters, as make_str would make it
// from their concatenation. Each piece is released once copied, so a large text is never
// held twice; the pieces are left empty.
Ref make_str_from_pieces(std::vector<std::string>& pieces);
Ref make_str_list(const std::vector<std::string>& items);
// Raw forms, for an entry point that hands the new reference straight to the interpreter.
inline PyObject* new_str(std::string_view utf8) { return make_str(utf8).release(); }
inline PyObject* new_str_list(const std::vector<std::string>& items) { return make_str_list(items).release(); }

// ---------------------------------------------------------------------------------------
// One-time cells for process-wide objects (module, classes, exception types). A cell is
// empty, being filled or full. A thread that finds it being filled by another thread
// waits with the interpreter lock released; a failed fill leaves it empty.
class OnceCell {
 public:
  using Make = PyObject* (*)();  // returns a new reference or nullptr with an exception
  // Returns a borrowed reference to the cell's object (held for the process lifetime),
  // or nullptr with an exception set.
  PyObject* get_or_init(Make make);
  PyObject* peek() const;

 private:
  void* state_ = nullptr;  // lazily allocated synchronisation block (never freed)
  PyObject* value_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// Heap types. Classes report __module__ "builtins", have no instance dict, are not
// subclassable unless `subclassable`, and cannot be instantiated without a tp_new slot.
struct TypeOptions {
  const char* name;  // bare class name, e.g. "Token"
  int basicsize;
  const char* doc;   // "sig\n--\n\ndescription" gives __text_signature__
  bool subclassable = false;
  bool instantiable = false;  // false adds the disallow-instantiation flag
  PyObject* base = nullptr;   // borrowed; default object
};
// Creates the type from `slots` (terminated by {0, nullptr}); Py_tp_doc is added from
// options.doc. Returns a new reference or nullptr.
PyObject* make_type(const TypeOptions& options, PyType_Slot* slots);
// Makes a finished type immutable, as built-in types are: no class attributes can be set
// and no object can be moved to another class through __class__. Returns `type`.
PyObject* freeze_type(PyObject* type);

// ---------------------------------------------------------------------------------------
// Exception types shared with the code that raises them.
PyObject* i18n_compile_error_type();      // borrowed, or nullptr with an exception
PyObject* template_format_error_type();   // borrowed, or nullptr with an exception

// ---------------------------------------------------------------------------------------
// Module registration (append to __all__, then set the attribute).
bool module_add(PyObject* module, const char* name, PyObject* value);  // value borrowed
bool module_add_function(PyObject* module, PyMethodDef* def);

// The pending exception as a new reference, clearing it; an error value built while its
// own construction failed becomes the failure instead.
PyObject* take_pending_exception();

}  // namespace nuvra::core_py
