// Argument binder, converters, once-cells and type builder of the binding layer.
#include "core_py/binding.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <type_traits>

#include "util/ascii.h"
#include "util/utf8.h"

namespace nuvra::core_py {

// ---------------------------------------------------------------------------------------
// Internal failure exception.

namespace {
// Each cell holds one lazily created exception type for the whole process, shared by all threads.
OnceCell g_internal_error_cell;
OnceCell g_i18n_error_cell;
OnceCell g_format_error_cell;

// Qualified names are compile-time constants without NUL characters.
PyObject* make_exception(const char* qualified_name, PyObject* base) {
  // Returns a new reference, or null with an exception set; the cell that stores it keeps it
  // forever.
  return PyErr_NewException(qualified_name, base, nullptr);
}
}  // namespace

// If creation fails, nullptr is returned and the cell stays empty, so a later call tries again.
PyObject* internal_error_type() {
  return g_internal_error_cell.get_or_init(
      [] { return make_exception("nuvra_core.InternalError", PyExc_RuntimeError); });
}

void raise_internal(std::string_view message) {
  PyObject* type = internal_error_type();
  if (!type) return;  // creation failed; its exception stays set
  std::string text = "internal error: ";
  text.append(message);
  // The message reads "internal error: " followed by the given text.
  PyErr_SetString(type, text.c_str());
}

PyObject* i18n_compile_error_type() {
  return g_i18n_error_cell.get_or_init(
      [] { return make_exception("nuvra_core.i18n.I18nCompileError", PyExc_ValueError); });
}

PyObject* template_format_error_type() {
  return g_format_error_cell.get_or_init([] {
    return make_exception("nuvra_core.template_formatter.TemplateFormatError", PyExc_ValueError);
  });
}

// ---------------------------------------------------------------------------------------
// Argument binding.

namespace {

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'"
std::string quoted_list(const std::vector<const char*>& names) {
  // An empty list gives an empty string; a comma is added only when there are three or more names.
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      if (names.size() > 2) out += ',';
      out += (i == names.size() - 1) ? " and " : " ";
    }
    out += '\'';
    out += names[i];
    out += '\'';
  }
  return out;
}

// Always returns false, so callers can write `return raise_type_error(...)`.
bool raise_type_error(const std::string& message) {
  PyErr_SetString(PyExc_TypeError, message.c_str());
  return false;
}

// Produces, after the signature's display text, e.g. " missing 2 required positional arguments:
// 'a' and 'b'".
bool missing(const SignatureView& sig, const char* kind, const std::vector<const char*>& names) {
  return raise_type_error(std::string(sig.display) + " missing " + std::to_string(names.size()) +
                          " required " + kind + (names.size() == 1 ? " argument: " : " arguments: ") +
                          quoted_list(names));
}

}  // namespace

// `out` has one slot per parameter and receives borrowed pointers, null where unbound. `args`
// holds `nargs` positionals followed by one value per name in `kwnames`. Returns false with a
// TypeError or conversion error set.
bool bind_arguments(const SignatureView& sig, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, PyObject** out) {
  const Param* params = sig.params.data();
  const size_t count = sig.params.size();
  size_t positional = 0, required_positional = 0;
  for (size_t i = 0; i < count; ++i) {
    if (params[i].keyword_only) continue;
    ++positional;
    // `required_positional` is one past the last required positional. For (a required, b optional,
    // then keyword-only c) it gives positional 2 and required_positional 1.
    if (params[i].required) required_positional = positional;
  }
  for (size_t i = 0; i < count; ++i) out[i] = nullptr;

  if (static_cast<size_t>(nargs) > positional) {
    const char* was = nargs == 1 ? "was" : "were";
    std::string msg = sig.display;
    // With 1 required of 2 and 3 given, this reads "takes from 1 to 2 positional arguments but 3
    // were given". "was" occurs only when a single argument exceeds zero positional parameters.
    if (required_positional != positional)
      msg += " takes from " + std::to_string(required_positional) + " to " + std::to_string(positional);
    else
      msg += " takes " + std::to_string(positional);
    msg += " positional arguments but " + std::to_string(nargs) + " " + was + " given";
    return raise_type_error(msg);
  }
  // Positionals fill slots in parameter order, which matches the parameters only while
  // keyword-only ones follow the positional ones.
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];

  std::vector<const char*> positional_only_as_keyword;
  if (kwnames) {
    Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nkw; ++k) {
      PyObject* key = PyTuple_GET_ITEM(kwnames, k);
      PyObject* value = args[nargs + k];
      Py_ssize_t key_len = 0;
      const char* key_text = PyUnicode_AsUTF8AndSize(key, &key_len);
      // A name that cannot be encoded, such as one with a lone surrogate, fails with the
      // interpreter's exception.
      if (!key_text) return false;
      std::string_view key_view(key_text, static_cast<size_t>(key_len));
      size_t found = count;
      for (size_t i = 0; i < count; ++i)
        if (key_view == params[i].name) {
          found = i;
          break;
        }
      if (found == count)
        return raise_type_error(std::string(sig.display) + " got an unexpected keyword argument '" +
                                std::string(key_view) + "'");
      // Positional-only names passed as keywords are gathered and reported together after the
      // loop. An unexpected or duplicate keyword met during the loop is reported first.
      if (params[found].positional_only) {
        positional_only_as_keyword.push_back(params[found].name);
        continue;
      }
      // The slot is already filled by a positional argument or an earlier keyword.
      if (out[found])
        return raise_type_error(std::string(sig.display) + " got multiple values for argument '" +
                                params[found].name + "'");
      out[found] = value;
    }
  }
  if (!positional_only_as_keyword.empty())
    return raise_type_error(std::string(sig.display) +
                            " got some positional-only arguments passed as keyword arguments: " +
                            quoted_list(positional_only_as_keyword));

  std::vector<const char*> absent;
  for (size_t i = 0; i < count; ++i)
    if (!params[i].keyword_only && params[i].required && !out[i]) absent.push_back(params[i].name);
  // Missing positionals are reported before missing keyword-only ones, one message per call;
  // `absent` is empty again whenever the next loop runs.
  if (!absent.empty()) return missing(sig, "positional", absent);
  for (size_t i = 0; i < count; ++i)
    if (params[i].keyword_only && params[i].required && !out[i]) absent.push_back(params[i].name);
  if (!absent.empty()) return missing(sig, "keyword", absent);
  return true;
}

// Converts a tuple-and-dict call into bind_arguments' flat layout: positionals, then the dict
// values in the order its keys are placed in `kwnames`.
bool bind_call(const SignatureView& sig, PyObject* args, PyObject* kwargs, PyObject** out) {
  Py_ssize_t nargs = PyTuple_GET_SIZE(args);
  std::vector<PyObject*> flat(args ? &PyTuple_GET_ITEM(args, 0) : nullptr,
                              args ? &PyTuple_GET_ITEM(args, 0) + nargs : nullptr);
  Ref kwnames;
  if (kwargs && PyDict_GET_SIZE(kwargs) > 0) {
    kwnames = Ref::steal(PyTuple_New(PyDict_GET_SIZE(kwargs)));
    if (!kwnames) return false;
    Py_ssize_t pos = 0, i = 0;
    PyObject *key, *value;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      // PyTuple_SET_ITEM steals a reference, so each key is increfed first.
      Py_INCREF(key);
      PyTuple_SET_ITEM(kwnames.get(), i++, key);
      flat.push_back(value);  // borrowed from kwargs, which outlives the call
    }
  }
  return bind_arguments(sig, flat.data(), nargs, kwnames.get(), out);
}

// ---------------------------------------------------------------------------------------
// Conversion.

const char* const kStrToListMessage = "Can't extract `str` to a list";

// Falls back to tp_name when the qualified name cannot be had, and clears that error so the caller
// can set its own.
std::string type_qualname(PyObject* obj) {
  PyObject* qualname = PyType_GetQualName(Py_TYPE(obj));
  if (!qualname) {
    PyErr_Clear();
    return Py_TYPE(obj)->tp_name;
  }
  // `owned` keeps the qualname alive until its UTF-8 text has been copied into the returned
  // string.
  Ref owned = Ref::steal(qualname);
  const char* text = PyUnicode_AsUTF8(qualname);
  if (!text) {
    PyErr_Clear();
    return Py_TYPE(obj)->tp_name;
  }
  return text;
}

void raise_cast_error(PyObject* obj, std::string_view expected) {
  // For example, "'int' object cannot be cast as 'str'".
  std::string msg = "'" + type_qualname(obj) + "' object cannot be cast as '" + std::string(expected) + "'";
  PyErr_SetString(PyExc_TypeError, msg.c_str());
}

// Clears the error indicator and returns a new reference to the normalised exception instance with
// its traceback attached; the type and traceback references are dropped.
PyObject* take_pending_exception() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr && traceback != nullptr) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  if (value == nullptr) {
    Py_INCREF(Py_None);
    return Py_None;  // unreachable: every failing step leaves an exception set
  }
  return value;
}

bool wrap_argument_error(const char* name) {
  // Only a TypeError is rewritten; any other exception stays as it is. The function always returns
  // false.
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  Ref t = Ref::steal(type), v = Ref::steal(value), tb = Ref::steal(traceback);
  Ref text = Ref::steal(v ? PyObject_Str(v.get()) : nullptr);
  if (!text) return false;
  const char* message = PyUnicode_AsUTF8(text.get());
  if (!message) return false;
  // For example, "argument 'name': 'int' object cannot be cast as 'str'". If a step before this
  // fails, the fetched original is released and that step's own error stays set.
  std::string full = std::string("argument '") + name + "': " + message;
  Ref replacement = Ref::steal(PyObject_CallFunction(PyExc_TypeError, "s", full.c_str()));
  if (!replacement) return false;
  // The original error's cause carries over to the replacement.
  if (v) {
    PyObject* cause = PyException_GetCause(v.get());  // new reference or NULL
    if (cause) PyException_SetCause(replacement.get(), cause);  // steals
  }
  PyErr_SetObject(PyExc_TypeError, replacement.get());
  return false;
}

// The view points into the str's own UTF-8 buffer and is valid only while `obj` lives. The 4 GiB
// limit keeps offsets within u32.
bool to_utf8(PyObject* obj, std::string_view* out) {
  if (!PyUnicode_Check(obj)) {
    raise_cast_error(obj, "str");
    return false;
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
  if (!data) return false;
  if (static_cast<uint64_t>(size) > UINT32_MAX) {
    PyErr_SetString(PyExc_ValueError, "text is too large (more than 4 GiB of UTF-8)");
    return false;
  }
  *out = std::string_view(data, static_cast<size_t>(size));
  return true;
}

bool to_sequence(PyObject* obj, Ref* fast) {
  // A str is a sequence but is rejected here, so it is not split into characters.
  if (PyUnicode_Check(obj)) {
    PyErr_SetString(PyExc_TypeError, kStrToListMessage);
    return false;
  }
  if (!PySequence_Check(obj)) {
    raise_cast_error(obj, "Sequence");
    return false;
  }
  *fast = Ref::steal(PySequence_Fast(obj, "expected a sequence"));
  return static_cast<bool>(*fast);
}

// On failure `out` may hold some of the items; `keep` holds references to the strings behind every
// view pushed.
bool to_str_list(PyObject* obj, std::vector<std::string_view>* out, std::vector<Ref>* keep) {
  Ref fast;
  if (!to_sequence(obj, &fast)) return false;
  Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.get());
  out->clear();
  out->reserve(static_cast<size_t>(n));
  keep->reserve(keep->size() + static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(fast.get(), i);
    std::string_view view;
    if (!to_utf8(item, &view)) return false;
    out->push_back(view);
    // Each item is held on its own: the fast sequence may be the caller's list, which
    // Python code run by a later conversion can empty while these views are in use.
    keep->push_back(Ref::borrow(item));
  }
  return true;
}

namespace {

const char* const kOutOfRangeMessage = "out of range integral type conversion attempted";

// The interpreter's own conversion decides what does not fit a 64-bit value (its
// OverflowError, and for an unsigned target a negative value too); a 64-bit value outside
// the narrower target gets the binding layer's message.
template <class T>
bool to_integer(PyObject* obj, T* out) {
  // PyNumber_Index accepts ints and objects with __index__; a float fails with the interpreter's
  // TypeError.
  Ref index = Ref::steal(PyNumber_Index(obj));
  if (!index) return false;
  if constexpr (std::is_signed_v<T>) {
    long long value = PyLong_AsLongLong(index.get());
    // -1 is also a valid result, so PyErr_Occurred tells failure from value.
    if (value == -1 && PyErr_Occurred()) return false;
    if constexpr (sizeof(T) < sizeof(long long)) {
      // to_i32(2**40) fails here; to_u8(300) fails at the unsigned check below, while to_u8(-1)
      // already fails inside PyLong_AsUnsignedLongLong.
      if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
        PyErr_SetString(PyExc_OverflowError, kOutOfRangeMessage);
        return false;
      }
    }
    *out = static_cast<T>(value);
  } else {
    unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
    if constexpr (sizeof(T) < sizeof(unsigned long long)) {
      if (value > std::numeric_limits<T>::max()) {
        PyErr_SetString(PyExc_OverflowError, kOutOfRangeMessage);
        return false;
      }
    }
    *out = static_cast<T>(value);
  }
  return true;
}

}  // namespace

bool to_u8(PyObject* obj, uint8_t* out) { return to_integer(obj, out); }
bool to_u32(PyObject* obj, uint32_t* out) { return to_integer(obj, out); }
bool to_i32(PyObject* obj, int32_t* out) { return to_integer(obj, out); }
bool to_i64(PyObject* obj, int64_t* out) { return to_integer(obj, out); }

// Only the True and False singletons and numpy's bool types are accepted; ints are rejected.
bool to_bool(PyObject* obj, bool* out) {
  if (obj == Py_True || obj == Py_False) {
    *out = obj == Py_True;
    return true;
  }
  // Booleans of the numeric-array package are accepted through their __bool__.
  PyTypeObject* type = Py_TYPE(obj);
  Ref module = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__"));
  if (!module) PyErr_Clear();
  // Any failure while reading the module or type name leaves an error set, which the clear before
  // raise_cast_error removes.
  const char* module_name = module && PyUnicode_Check(module.get()) ? PyUnicode_AsUTF8(module.get()) : nullptr;
  Ref name = Ref::steal(PyType_GetName(type));
  if (!name) PyErr_Clear();
  const char* type_name = name ? PyUnicode_AsUTF8(name.get()) : nullptr;
  if (module_name && type_name && std::string_view(module_name) == "numpy" &&
      (std::string_view(type_name) == "bool_" || std::string_view(type_name) == "bool")) {
    if (!type->tp_as_number || !type->tp_as_number->nb_bool) {
      Ref type_text = Ref::steal(PyObject_Str(reinterpret_cast<PyObject*>(type)));
      const char* t = type_text ? PyUnicode_AsUTF8(type_text.get()) : nullptr;
      if (!t) return false;
      PyErr_Format(PyExc_TypeError, "object of type '%s' does not define a '__bool__' conversion", t);
      return false;
    }
    // nb_bool returns -1 with an exception set on failure.
    int truth = type->tp_as_number->nb_bool(obj);
    if (truth < 0) return false;
    *out = truth != 0;
    return true;
  }
  PyErr_Clear();
  raise_cast_error(obj, "bool");
  return false;
}

// "surrogatepass" decodes UTF-8-encoded surrogates that strict decoding rejects, so such text
// turns back into the same str.
Ref make_str(std::string_view utf8) {
  return Ref::steal(PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "surrogatepass"));
}

namespace {

// The widest character of valid UTF-8 text.
char32_t widest_code_point(std::string_view text) {
  // Returns 0 for all-ASCII text; ASCII bytes are skipped without decoding.
  char32_t widest = 0;
  for (size_t i = 0; i < text.size();) {
    uint32_t length = 1;
    if (static_cast<unsigned char>(text[i]) >= 0x80) widest = std::max(widest, utf8::decode(text, i, &length));
    i += length;
  }
  return widest;
}

// Gives a copied piece's memory back: its whole pages first, since the allocator keeps
// freed blocks of this size mapped and the text's str is growing meanwhile.
void release_piece(std::string& piece) {
#if defined(__linux__) && defined(MADV_DONTNEED)
  constexpr uintptr_t page = 4096;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(piece.data());
  // Only pages wholly inside the buffer are advised. With begin 0x1010 and capacity 0x20000, first
  // is 0x2000 and last 0x21000, which is 31 pages, more than 16.
  const uintptr_t first = (begin + page - 1) & ~(page - 1), last = (begin + piece.capacity()) & ~(page - 1);
  if (last > first + 16 * page) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
#endif
  // Swapping with an empty string frees the buffer.
  std::string().swap(piece);
}

}  // namespace

// Consumes `pieces`, leaving it empty on the paths that return a str. The str is written in place
// at its final width, without a joined copy of the text.
Ref make_str_from_pieces(std::vector<std::string>& pieces) {
  if (pieces.size() == 1) {
    Ref one = make_str(pieces[0]);
    pieces.clear();
    return one;
  }
  // Characters and the widest of them; text that is not plain UTF-8 takes make_str's own road.
  size_t count = 0;
  char32_t widest = 0;
  bool plain = true;
  for (const std::string& piece : pieces) {
    // Text that is not valid UTF-8, e.g. with encoded surrogates, is joined and decoded by
    // make_str with surrogatepass.
    if (!utf8::is_valid(piece)) {
      plain = false;
      break;
    }
    count += utf8::count_code_points(piece);
    if (!ascii::is_ascii(piece)) widest = std::max(widest, widest_code_point(piece));
  }
  if (!plain) {
    std::string all;
    for (std::string& piece : pieces) all += piece, std::string().swap(piece);
    pieces.clear();
    return make_str(all);
  }
  // The max char is at least 0x7F, so all-ASCII text gets the one-byte ASCII form. On failure null
  // is returned with the pieces untouched.
  Ref out = Ref::steal(PyUnicode_New(static_cast<Py_ssize_t>(count), std::max<Py_UCS4>(widest, 0x7F)));
  if (!out) return out;
  const int kind = PyUnicode_KIND(out.get());
  void* data = PyUnicode_DATA(out.get());
  Py_ssize_t at = 0;
  for (std::string& piece : pieces) {
    // When widest is below 0x80 every byte is one character and is copied straight in; otherwise
    // each code point is decoded and written at the str's width.
    if (widest < 0x80) {
      std::memcpy(static_cast<char*>(data) + at, piece.data(), piece.size());
      at += static_cast<Py_ssize_t>(piece.size());
    } else {
      for (size_t i = 0; i < piece.size();) {
        uint32_t length = 1;
        const unsigned char b = static_cast<unsigned char>(piece[i]);
        const char32_t c = b < 0x80 ? b : utf8::decode(piece, i, &length);
        PyUnicode_WRITE(kind, data, at++, c);
        i += length;
      }
    }
    // Each piece is freed as soon as it is copied, so peak memory stays near one piece plus the
    // growing str.
    release_piece(piece);
  }
  pieces.clear();
  return out;
}

Ref make_str_list(const std::vector<std::string>& items) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return list;
  // On a failed item the returned null Ref releases the partly filled list; PyList_SET_ITEM takes
  // over each string's reference.
  for (size_t i = 0; i < items.size(); ++i) {
    Ref s = make_str(items[i]);
    if (!s) return Ref();
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), s.release());
  }
  return list;
}

// ---------------------------------------------------------------------------------------
// One-time cells.

namespace {
// Per-cell fill state: `filling` makes other threads wait, and `filler` detects the filling thread
// re-entering the same cell.
struct CellState {
  std::mutex mutex;
  std::condition_variable done;
  bool filling = false;
  std::thread::id filler;
};
std::mutex g_cell_alloc_mutex;
}  // namespace

PyObject* OnceCell::peek() const {
  // Acquire pairs with the release store in get_or_init, so a thread that sees the pointer also
  // sees the finished object.
  return __atomic_load_n(&value_, __ATOMIC_ACQUIRE);
}

// The fast path takes no lock. On success the returned pointer stays owned by the cell. When
// `make` fails, nullptr is returned with its exception and the cell stays empty for a later try.
PyObject* OnceCell::get_or_init(Make make) {
  if (PyObject* v = peek()) return v;
  CellState* state;
  {
    // The global mutex guards only the lazy creation of each cell's state.
    std::lock_guard<std::mutex> lock(g_cell_alloc_mutex);
    if (!state_) state_ = new CellState();  // lives for the process, like the cell
    state = static_cast<CellState*>(state_);
  }
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    if (state->filling) {
      // A `make` that reaches this same cell again would wait on itself forever, so an internal
      // error is raised instead.
      if (state->filler == std::this_thread::get_id()) {
        lock.unlock();
        raise_internal("one-time cell re-entered while being filled");
        return nullptr;
      }
      // Wait with the interpreter lock released so the filling thread can run; take the
      // cell mutex only while the lock is released, never the other way round.
      lock.unlock();
      Py_BEGIN_ALLOW_THREADS
      std::unique_lock<std::mutex> wait_lock(state->mutex);
      state->done.wait(wait_lock, [&] { return !state->filling; });
      Py_END_ALLOW_THREADS
      if (PyObject* v = peek()) return v;
      // After a failed fill by another thread, this thread starts over and may fill the cell
      // itself.
      return get_or_init(make);  // the other fill failed: try ourselves
    }
    state->filling = true;
    state->filler = std::this_thread::get_id();
  }
  // `make` runs with the interpreter lock held but without the cell mutex, so waiting threads are
  // not blocked on it while it calls into Python.
  PyObject* made = make();
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    // Only a successful result is published, with release order for peek.
    if (made) __atomic_store_n(&value_, made, __ATOMIC_RELEASE);
    state->filling = false;
  }
  // Waiters are woken after the mutex is released; each rechecks `filling` under the mutex.
  state->done.notify_all();
  return made;
}

// ---------------------------------------------------------------------------------------
// Heap types.

PyObject* make_type(const TypeOptions& options, PyType_Slot* slots) {
  std::vector<PyType_Slot> all;
  // The caller's slots are copied up to their zero terminator (a null array gives none); the doc
  // slot and a new terminator follow.
  for (PyType_Slot* s = slots; s && s->slot; ++s) all.push_back(*s);
  all.push_back({Py_tp_doc, const_cast<char*>(options.doc)});
  all.push_back({0, nullptr});
  // The part before the last dot becomes the type's __module__, here "builtins".
  std::string name = std::string("builtins.") + options.name;
  unsigned int flags = Py_TPFLAGS_DEFAULT;
  if (options.subclassable) flags |= Py_TPFLAGS_BASETYPE;
  // Without instantiation, calling the type from Python raises a TypeError.
  if (!options.instantiable) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  // The PyType_Spec and its name need only outlive the call: since 3.11 the type keeps its own
  // copy of the name for tp_name.
  PyType_Spec spec{name.c_str(), options.basicsize, 0, flags, all.data()};
  if (options.base) {
    Ref bases = Ref::steal(PyTuple_Pack(1, options.base));
    if (!bases) return nullptr;
    return PyType_FromSpecWithBases(&spec, bases.get());
  }
  return PyType_FromSpec(&spec);
}

// Passes null through, so freeze_type(make_type(...)) needs no separate check; PyType_Modified
// invalidates cached lookups after the flag change.
PyObject* freeze_type(PyObject* type) {
  if (!type) return nullptr;
  auto* t = reinterpret_cast<PyTypeObject*>(type);
  // The flag is set after creation, so from then on the type's attributes cannot be set from
  // Python.
  t->tp_flags |= Py_TPFLAGS_IMMUTABLETYPE;
  PyType_Modified(t);
  return type;
}

// ---------------------------------------------------------------------------------------
// Module registration.

bool module_add(PyObject* module, const char* name, PyObject* value) {
  // The module's __all__ is created as an empty list on first use, and a non-list __all__ is
  // rejected.
  Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    all = Ref::steal(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return false;
  } else if (!PyList_Check(all.get())) {
    raise_cast_error(all.get(), "list");
    return false;
  }
  Ref name_str = Ref::steal(PyUnicode_FromString(name));
  if (!name_str) return false;
  // The name is appended to __all__ before the attribute is set; if setting it fails, the name
  // stays listed.
  if (PyList_Append(all.get(), name_str.get()) < 0) return false;
  return PyObject_SetAttr(module, name_str.get(), value) == 0;
}

bool module_add_function(PyObject* module, PyMethodDef* def) {
  Ref module_name = Ref::steal(PyModule_GetNameObject(module));
  if (!module_name) return false;
  // The module becomes the function's self, and the module name its __module__.
  Ref function = Ref::steal(PyCMethod_New(def, module, module_name.get(), nullptr));
  if (!function) return false;
  // The name is read back from the function object and used both for __all__ and for the
  // attribute.
  Ref name = Ref::steal(PyObject_GetAttrString(function.get(), "__name__"));
  if (!name) return false;
  if (!PyUnicode_Check(name.get())) {
    raise_cast_error(name.get(), "str");
    return false;
  }
  const char* text = PyUnicode_AsUTF8(name.get());
  if (!text) return false;
  return module_add(module, text, function.get());
}

}  // namespace nuvra::core_py
