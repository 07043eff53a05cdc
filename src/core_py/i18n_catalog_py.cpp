// CatalogCompiler and CompiledCatalog of the i18n submodule. A compiler owns its catalog
// cache behind one mutex, poisoned for good when an internal failure escapes while the
// mutex is held; a compiled catalog is the loaded artifact in its compact tables, never
// changed after creation, so its methods need no lock. Its artifact JSON is written again
// from the tables on each request rather than held.
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core_py/i18n_error_py.h"
#include "core_py/registry.h"
#include "i18n/compiler/compile_driver.h"
#include "i18n/compiler/link_units.h"
#include "i18n/formats/artifact_loader.h"
#include "i18n/formats/browser_artifact.h"
#include "i18n/format/browser_parser_artifact.h"
#include "i18n/format/date_time_format.h"
#include "i18n/format/list_format.h"
#include "i18n/format/number_input_parser.h"
#include "i18n/format/percent_currency_format.h"
#include "i18n/format/relative_time_format.h"
#include "i18n/format/temporal_input_parser.h"
#include "i18n/format/unit_format.h"
#include "i18n/formats/compile_request.h"
#include "i18n/runtime/message_resolution.h"
#include "i18n/runtime/source_analysis.h"
#include "util/free_pages.h"

namespace nuvra::core_py {

namespace {

// Turns an engine error into a Python exception object, raises it under that object's own type,
// then drops the local reference, because PyErr_SetObject keeps references of its own. It returns
// nullptr so a CPython entry point can report the error with `return raise_i18n(...)`.
PyObject* raise_i18n(i18n::I18nError error) {
  PyObject* exception = i18n_error_to_python(std::move(error));
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception);
  Py_DECREF(exception);
  return nullptr;
}

// On failure it raises the carried error and returns nullptr. On success it hands the value to
// `convert` by const reference, so the value stays inside `result` while the Python object is
// built.
template <class T>
PyObject* raise_or(i18n::I18nResult<T>&& result, PyObject* (*convert)(const T&)) {
  if (!result) return raise_i18n(std::move(result).error());
  return convert(result.value());
}

// Gives new_str the plain function-pointer shape that raise_or's `convert` expects, for results
// that carry a std::string.
PyObject* str_of(const std::string& text) { return new_str(text); }

// ---------------------------------------------------------------------------------------
// CompiledCatalog.

// The formatter cache is declared first so that it outlives the bundles whose NUMBER
// formats through it.
struct Compiled {
  // Held through unique_ptr so its address does not move. compiler_compile gives
  // number_format_hook a reference to this cache before the pointer is moved in here, and moving a
  // unique_ptr keeps the object where it is.
  std::unique_ptr<i18n::NumberFormatterCache> formatters;
  i18n::LoadedArtifact artifact;
  // Created empty by compiler_compile. Only the date, time and temporal-parse methods use it.
  std::unique_ptr<i18n::DateFormatterCache> dates;
};

// Python instance layout: the object header plus an owning pointer. compiler_compile sets the
// pointer right after tp_alloc, and compiled_dealloc deletes it.
struct CompiledObject {
  PyObject_HEAD
  Compiled* compiled;
};

// The casts in these accessors are valid only when `self` is a CompiledCatalog instance, which
// holds for the methods in g_compiled_methods.
const Compiled& compiled_of(PyObject* self) { return *reinterpret_cast<CompiledObject*>(self)->compiled; }
// The formatting methods read the catalog and fill its formatter cache, which changes no
// result; calls are serialised by the interpreter lock.
i18n::NumberFormatterCache& formatters_of(PyObject* self) {
  return *reinterpret_cast<CompiledObject*>(self)->compiled->formatters;
}
i18n::DateFormatterCache& dates_of(PyObject* self) { return *reinterpret_cast<CompiledObject*>(self)->compiled->dates; }
// Shortcut to the artifact's table of format profiles, the source of each method's spec (date,
// time, unit, list and the others).
const i18n::FormatRegistrySpec& formats_of(PyObject* self) { return compiled_of(self).artifact.formats; }

// The type is read before tp_free, because the object's memory, type pointer included, is gone
// after it. The Compiled is deleted first for the same reason: its pointer lives in that memory.
// As a heap type, each instance holds a reference to its type, and the last line gives it back.
void compiled_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  delete reinterpret_cast<CompiledObject*>(self)->compiled;
  type->tp_free(self);
  Py_DECREF(type);
}

// Each cell builds its Python type once, on the first call to the matching accessor at the end of
// the namespace. Every later call gets the same object.
OnceCell g_compiled_cell;
OnceCell g_compiler_cell;

// Text arguments: `required` ones are str; an optional one may be missing or None.
bool text_args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
               std::initializer_list<std::pair<const char*, bool>> nullable, std::optional<std::string_view>* out) {
  // Twelve slots, checked just below. A list longer than that is refused with an internal error
  // and is never written past the array.
  PyObject* bound[12] = {};
  if (nullable.size() > std::size(bound)) {
    raise_internal("text_args: too many arguments");
    return false;
  }
  // Binds positional and keyword arguments into `bound` in signature order. A parameter the caller
  // left out keeps its null slot, so `out[i]` lines up with the i-th pair of `nullable`, which
  // must list names in the same order as `sig`.
  if (!bind_arguments(sig, args, nargs, kwnames, bound)) return false;
  size_t i = 0;
  for (const auto& [name, may_be_none] : nullable) {
    // Worked case: format("en", "hi") leaves slots 2 and 3 null. a[2] and a[3] become nullopt, and
    // resolve then turns a[2] into "{}". None counts as absent only where the pair's flag is true.
    // Otherwise it goes to arg_utf8 like any other value.
    if (!bound[i] || (may_be_none && bound[i] == Py_None)) {
      out[i] = std::nullopt;
    } else {
      std::string_view text;
      if (!arg_utf8(name, bound[i], &text)) return false;
      out[i] = text;
    }
    ++i;
  }
  return true;
}

// The tables are written out as JSON again on every call. A writer failure is reported as an
// internal i18n error rather than a JSON error from the caller's input.
PyObject* artifact_json(PyObject* self, PyObject*) noexcept {
  // Every entry point here is noexcept, and an exception leaving one would call std::terminate, so
  // each body runs inside guard.
  return guard([&]() -> PyObject* {
    json::Result<std::string> text = i18n::write_loaded_result_json(compiled_of(self).artifact);
    if (!text) return raise_i18n(i18n::internal_json_error(text.error()));
    return new_str(text.value());
  });
}

PyObject* browser_artifact_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"browser_artifact_json()", {{"locale"}, {"request_json"}}};
    std::optional<std::string_view> a[2];
    // Both parameters are required by the signature, so the optionals are always set when binding
    // succeeds, and the dereferences below rely on that.
    if (!text_args(sig, args, nargs, kwnames, {{"locale", false}, {"request_json", false}}, a)) return nullptr;
    return raise_or(i18n::build_browser_artifact(compiled_of(self).artifact, *a[0], *a[1]), str_of);
  });
}

// format and resolve_json share their arguments: locale, message_id, args_json="{}",
// attribute=None.
template <bool AsJson>
PyObject* resolve(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  // One resolution path serves both methods. AsJson picks only the name reported in argument
  // errors and the shape of the output.
  return guard([&]() -> PyObject* {
    static const Signature sig{AsJson ? "resolve_json()" : "format()",
                               {{"locale"}, {"message_id"}, {"args_json", false}, {"attribute", false}}};
    std::optional<std::string_view> a[4];
    if (!text_args(sig, args, nargs, kwnames,
                   {{"locale", false}, {"message_id", false}, {"args_json", false}, {"attribute", true}}, a))
      return nullptr;
    // `attribute` stays optional, so an omitted or None attribute reaches the resolver as nullopt.
    // An omitted args_json is resolved as the empty object "{}".
    auto resolved =
        i18n::resolve_message_output(compiled_of(self).artifact, *a[0], *a[1], a[2].value_or("{}"), a[3]);
    if (!resolved) return raise_i18n(std::move(resolved).error());
    // resolve_json writes the whole resolve result as JSON. format returns only its `text`.
    if constexpr (AsJson) {
      return raise_or(i18n::write_resolve_result_json(resolved.value()), str_of);
    } else {
      return new_str(resolved.value().text);
    }
  });
}

// Unlike format, args_json has no default here. Only `attribute` may be left out or given as None.
PyObject* resolve_rich_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"resolve_rich_json()",
                               {{"locale"}, {"message_id"}, {"args_json"}, {"slot_names_json"}, {"attribute", false}}};
    std::optional<std::string_view> a[5];
    if (!text_args(sig, args, nargs, kwnames,
                   {{"locale", false},
                    {"message_id", false},
                    {"args_json", false},
                    {"slot_names_json", false},
                    {"attribute", true}},
                   a))
      return nullptr;
    return raise_or(i18n::resolve_rich_json(compiled_of(self).artifact, *a[0], *a[1], *a[2], *a[3], a[4]), str_of);
  });
}

// The number methods: locale, profile and one or two more texts, each run by `run`.
template <class Run>
PyObject* number_method(const Signature& sig, std::initializer_list<std::pair<const char*, bool>> names,
                        PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Run run) {
  // Four slots, the most any number-style caller passes (currency, unit and relative time take
  // four texts). Missing required texts cannot reach `run`, because text_args has already failed.
  std::optional<std::string_view> a[4];
  if (!text_args(sig, args, nargs, kwnames, names, a)) return nullptr;
  return raise_or(run(a), str_of);
}

// The value arrives as a str and is passed on as text, never as a Python number. The profile picks
// an entry of the artifact's number table.
PyObject* format_number(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"format_number()", {{"locale"}, {"profile"}, {"value"}}};
    return number_method(sig, {{"locale", false}, {"profile", false}, {"value", false}}, args, nargs, kwnames,
                         [&](std::optional<std::string_view>* a) {
                           // All the number-style methods share one formatter cache and differ
                           // only in the spec table passed (number, percent, currency, unit or
                           // relative time).
                           return i18n::format_number_with_profile(formatters_of(self),
                                                                   compiled_of(self).artifact.formats.number, *a[0],
                                                                   *a[1], *a[2]);
                         });
  });
}

PyObject* parse_number_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"parse_number_json()", {{"locale"}, {"profile"}, {"input"}}};
    return number_method(sig, {{"locale", false}, {"profile", false}, {"input", false}}, args, nargs, kwnames,
                         [&](std::optional<std::string_view>* a) {
                           // Parses localized input back and returns the result as JSON text,
                           // through the same cache and number table that format_number uses.
                           return i18n::parse_number_json(formatters_of(self),
                                                          compiled_of(self).artifact.formats.number, *a[0], *a[1],
                                                          *a[2]);
                         });
  });
}

PyObject* format_percent(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"format_percent()", {{"locale"}, {"profile"}, {"value"}}};
    return number_method(sig, {{"locale", false}, {"profile", false}, {"value", false}}, args, nargs, kwnames,
                         [&](std::optional<std::string_view>* a) {
                           return i18n::format_percent_with_profile(formatters_of(self),
                                                                    compiled_of(self).artifact.formats.percent,
                                                                    *a[0], *a[1], *a[2]);
                         });
  });
}

PyObject* parse_percent_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"parse_percent_json()", {{"locale"}, {"profile"}, {"input"}}};
    return number_method(sig, {{"locale", false}, {"profile", false}, {"input", false}}, args, nargs, kwnames,
                         [&](std::optional<std::string_view>* a) {
                           return i18n::parse_percent_json(formatters_of(self),
                                                           compiled_of(self).artifact.formats.percent, *a[0], *a[1],
                                                           *a[2]);
                         });
  });
}

PyObject* format_currency(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"format_currency()", {{"locale"}, {"profile"}, {"value"}, {"currency"}}};
    return number_method(sig, {{"locale", false}, {"profile", false}, {"value", false}, {"currency", false}}, args,
                         nargs, kwnames, [&](std::optional<std::string_view>* a) {
                           // The currency code is a fourth text argument, passed to the engine
                           // without any check in this file.
                           return i18n::format_currency_with_profile(formatters_of(self),
                                                                     compiled_of(self).artifact.formats.currency,
                                                                     *a[0], *a[1], *a[2], *a[3]);
                         });
  });
}

// The date and time methods: texts, then integers converted in parameter order; the first
// conversion failure ends the call before the engine runs.
PyObject* format_date(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"format_date()", {{"locale"}, {"profile"}, {"year"}, {"month"}, {"day"}}};
    PyObject* b[5] = {};
    if (!bind_arguments(sig, args, nargs, kwnames, b)) return nullptr;
    std::string_view locale, profile;
    // The integers are narrowed to the widths shown (year 32-bit signed, month and day 8-bit
    // unsigned). Nothing in this file checks calendar ranges such as month 1–12; that is left to
    // the formatter.
    int32_t year = 0;
    uint8_t month = 0, day = 0;
    // The short-circuit chain converts in parameter order. For example, a bad `month` stops the
    // call before `day` is looked at, and the Python error names `month`.
    if (!arg_utf8("locale", b[0], &locale) || !arg_utf8("profile", b[1], &profile) || !arg_i32("year", b[2], &year) ||
        !arg_u8("month", b[3], &month) || !arg_u8("day", b[4], &day))
      return nullptr;
    return raise_or(
        i18n::format_date_with_profile(dates_of(self), formats_of(self).date, locale, profile, year, month, day),
        str_of);
  });
}

PyObject* format_time(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"format_time()",
                               {{"locale"}, {"profile"}, {"hour"}, {"minute"}, {"second"}, {"nanosecond"}}};
    PyObject* b[6] = {};
    if (!bind_arguments(sig, args, nargs, kwnames, b)) return nullptr;
    std::string_view locale, profile;
    // The time fields use 8-bit hour, minute and second and a 32-bit nanosecond. Each converter
    // raises with its parameter name on failure.
    uint8_t hour = 0, minute = 0, second = 0;
    uint32_t nanosecond = 0;
    if (!arg_utf8("locale", b[0], &locale) || !arg_utf8("profile", b[1], &profile) || !arg_u8("hour", b[2], &hour) ||
        !arg_u8("minute", b[3], &minute) || !arg_u8("second", b[4], &second) ||
        !arg_u32("nanosecond", b[5], &nanosecond))
      return nullptr;
    return raise_or(i18n::format_time_with_profile(dates_of(self), formats_of(self).time, locale, profile, hour, minute,
                                                   second, nanosecond),
                    str_of);
  });
}

PyObject* format_datetime(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"format_datetime()",
                               {{"locale"},
                                {"profile"},
                                {"year"},
                                {"month"},
                                {"day"},
                                {"hour"},
                                {"minute"},
                                {"second"},
                                {"nanosecond"},
                                {"time_zone"},
                                {"offset_seconds"},
                                {"epoch_seconds"}}};
    // Binds all twelve parameters directly, without text_args, because most of them are integers.
    // All twelve are required, including both time_zone and the two second counts.
    PyObject* b[12] = {};
    if (!bind_arguments(sig, args, nargs, kwnames, b)) return nullptr;
    std::string_view locale, profile, time_zone;
    int32_t year = 0, offset_seconds = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint32_t nanosecond = 0;
    int64_t epoch_seconds = 0;
    // time_zone is the only text after the date and time fields. It is converted in its place in
    // the chain, between nanosecond and offset_seconds.
    if (!arg_utf8("locale", b[0], &locale) || !arg_utf8("profile", b[1], &profile) || !arg_i32("year", b[2], &year) ||
        !arg_u8("month", b[3], &month) || !arg_u8("day", b[4], &day) || !arg_u8("hour", b[5], &hour) ||
        !arg_u8("minute", b[6], &minute) || !arg_u8("second", b[7], &second) ||
        !arg_u32("nanosecond", b[8], &nanosecond) || !arg_utf8("time_zone", b[9], &time_zone) ||
        !arg_i32("offset_seconds", b[10], &offset_seconds) || !arg_i64("epoch_seconds", b[11], &epoch_seconds))
      return nullptr;
    return raise_or(i18n::format_datetime_with_profile(dates_of(self), formats_of(self).datetime, locale, profile,
                                                       year, month, day, hour, minute, second, nanosecond, time_zone,
                                                       offset_seconds, epoch_seconds),
                    str_of);
  });
}

// The temporal parse methods: every argument is a text; `second` and `day_period` of the
// segment forms must be given but may be None.
template <size_t N, class Run>
PyObject* parse_method(const Signature& sig, std::initializer_list<std::pair<const char*, bool>> names,
                       PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Run run) {
  // N is set by each caller to exactly the number of names it lists, so `a` is never indexed past
  // what text_args filled.
  std::optional<std::string_view> a[N];
  if (!text_args(sig, args, nargs, kwnames, names, a)) return nullptr;
  return raise_or(run(a), str_of);
}

PyObject* parse_date_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"parse_date_json()", {{"locale"}, {"profile"}, {"input"}}};
    return parse_method<3>(sig, {{"locale", false}, {"profile", false}, {"input", false}}, args, nargs, kwnames,
                           [&](std::optional<std::string_view>* a) {
                             // Every temporal parse method takes both caches: the number formatter
                             // cache (for numeric parts, by its use here) and the date cache.
                             return i18n::parse_date_json(formatters_of(self), dates_of(self), formats_of(self).date,
                                                          *a[0], *a[1], *a[2]);
                           });
  });
}

PyObject* parse_date_segments_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"parse_date_segments_json()",
                               {{"locale"}, {"profile"}, {"year"}, {"month"}, {"day"}}};
    return parse_method<5>(
        sig, {{"locale", false}, {"profile", false}, {"year", false}, {"month", false}, {"day", false}}, args, nargs,
        kwnames, [&](std::optional<std::string_view>* a) {
          // The segment forms take the year, month and day as separate texts rather than integers,
          // and all three are required.
          return i18n::parse_date_segments_json(formatters_of(self), dates_of(self), formats_of(self).date, *a[0],
                                                *a[1], *a[2], *a[3], *a[4]);
        });
  });
}

PyObject* parse_time_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"parse_time_json()", {{"locale"}, {"profile"}, {"input"}}};
    return parse_method<3>(sig, {{"locale", false}, {"profile", false}, {"input", false}}, args, nargs, kwnames,
                           [&](std::optional<std::string_view>* a) {
                             return i18n::parse_time_json(formatters_of(self), dates_of(self), formats_of(self).time,
                                                          *a[0], *a[1], *a[2]);
                           });
  });
}

PyObject* parse_time_segments_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"parse_time_segments_json()",
                               {{"locale"}, {"profile"}, {"hour"}, {"minute"}, {"second"}, {"day_period"}}};
    // Here `second` and `day_period` have a true flag, so None maps to nullopt and is passed on as
    // an optional instead of being dereferenced.
    return parse_method<6>(sig,
                           {{"locale", false},
                            {"profile", false},
                            {"hour", false},
                            {"minute", false},
                            {"second", true},
                            {"day_period", true}},
                           args, nargs, kwnames, [&](std::optional<std::string_view>* a) {
                             return i18n::parse_time_segments_json(formatters_of(self), dates_of(self),
                                                                   formats_of(self).time, *a[0], *a[1], *a[2], *a[3],
                                                                   a[4], a[5]);
                           });
  });
}

PyObject* parse_datetime_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"parse_datetime_json()", {{"locale"}, {"profile"}, {"input"}}};
    return parse_method<3>(sig, {{"locale", false}, {"profile", false}, {"input", false}}, args, nargs, kwnames,
                           [&](std::optional<std::string_view>* a) {
                             return i18n::parse_datetime_json(formatters_of(self), dates_of(self),
                                                              formats_of(self).datetime, *a[0], *a[1], *a[2]);
                           });
  });
}

PyObject* parse_datetime_segments_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{
        "parse_datetime_segments_json()",
        {{"locale"}, {"profile"}, {"year"}, {"month"}, {"day"}, {"hour"}, {"minute"}, {"second"}, {"day_period"}}};
    return parse_method<9>(sig,
                           {{"locale", false},
                            {"profile", false},
                            {"year", false},
                            {"month", false},
                            {"day", false},
                            {"hour", false},
                            {"minute", false},
                            {"second", true},
                            {"day_period", true}},
                           args, nargs, kwnames, [&](std::optional<std::string_view>* a) {
                             // a[7] and a[8] (second and day_period) are passed as optionals. The
                             // seven before them are required and dereferenced.
                             return i18n::parse_datetime_segments_with_profile(
                                 formatters_of(self), dates_of(self), formats_of(self).datetime, *a[0], *a[1], *a[2],
                                 *a[3], *a[4], *a[5], *a[6], a[7], a[8]);
                           });
  });
}

PyObject* format_relative_time(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"format_relative_time()", {{"locale"}, {"profile"}, {"value"}, {"unit"}}};
    return number_method(sig, {{"locale", false}, {"profile", false}, {"value", false}, {"unit", false}}, args, nargs,
                         kwnames, [&](std::optional<std::string_view>* a) {
                           return i18n::format_relative_time_with_profile(
                               formatters_of(self), formats_of(self).relative_time, *a[0], *a[1], *a[2], *a[3]);
                         });
  });
}

PyObject* format_unit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"format_unit()", {{"locale"}, {"profile"}, {"value"}, {"unit"}}};
    return number_method(sig, {{"locale", false}, {"profile", false}, {"value", false}, {"unit", false}}, args, nargs,
                         kwnames, [&](std::optional<std::string_view>* a) {
                           // Takes the unit as its fourth text and reads the artifact's unit
                           // table.
                           return i18n::format_unit_with_profile(formatters_of(self), formats_of(self).unit, *a[0],
                                                                 *a[1], *a[2], *a[3]);
                         });
  });
}

PyObject* format_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"format_list()", {{"locale"}, {"profile"}, {"values"}}};
    PyObject* b[3] = {};
    if (!bind_arguments(sig, args, nargs, kwnames, b)) return nullptr;
    std::string_view locale, profile;
    // arg_str_list fills `views` and `keep` together. `keep` lives until this body returns, so it
    // outlives every use of the views below.
    std::vector<std::string_view> views;
    std::vector<Ref> keep;
    if (!arg_utf8("locale", b[0], &locale) || !arg_utf8("profile", b[1], &profile) ||
        !arg_str_list("values", b[2], &views, &keep))
      return nullptr;
    // Copied into owned std::string values, the container type passed to format_list_with_profile.
    // Each element is copied once per call.
    std::vector<std::string> values(views.begin(), views.end());
    return raise_or(i18n::format_list_with_profile(formatters_of(self), formats_of(self).list, locale, profile, values),
                    str_of);
  });
}

PyObject* browser_parser_artifact_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"browser_parser_artifact_json()", {{"locale"}}};
    std::optional<std::string_view> a[1];
    if (!text_args(sig, args, nargs, kwnames, {{"locale", false}}, a)) return nullptr;
    // Passes the whole format registry and its revision, not a single spec table, because the
    // artifact built here covers every parser for one locale.
    const Compiled& c = compiled_of(self);
    return raise_or(
        i18n::browser_parser_artifact_json(formatters_of(self), c.artifact.formats, c.artifact.formats_revision, *a[0]),
        str_of);
  });
}

PyObject* get_schema_version(PyObject*, void*) noexcept {
  // A constant 1 for every catalog, not read from the artifact.
  return guard([]() -> PyObject* { return PyLong_FromLong(1); });
}
PyObject* get_revision(PyObject* self, void*) noexcept {
  // Copies the stored revision string into a new str on each access.
  return guard([&]() -> PyObject* { return new_str(compiled_of(self).artifact.revision); });
}
PyObject* get_formats_revision(PyObject* self, void*) noexcept {
  return guard([&]() -> PyObject* { return new_str(compiled_of(self).artifact.formats_revision); });
}

// Casting through a generic function-pointer type lets a fastcall function sit in the PyCFunction
// slot. The METH_FASTCALL | METH_KEYWORDS flag in the table makes CPython call it back with the
// fastcall signature.
template <class F>
PyCFunction fastcall(F f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// Each docstring starts with "name($self, ...)\n--\n\n", the form CPython reads as the text
// signature for introspection. The null entry ends the table.
PyMethodDef g_compiled_methods[] = {
    {"artifact_json", artifact_json, METH_NOARGS, "artifact_json($self)\n--\n\n"},
    {"browser_artifact_json", fastcall(browser_artifact_json), METH_FASTCALL | METH_KEYWORDS,
     "browser_artifact_json($self, locale, request_json)\n--\n\n"},
    {"format", fastcall(resolve<false>), METH_FASTCALL | METH_KEYWORDS,
     "format($self, locale, message_id, args_json=\"{}\", attribute=None)\n--\n\n"},
    {"resolve_json", fastcall(resolve<true>), METH_FASTCALL | METH_KEYWORDS,
     "resolve_json($self, locale, message_id, args_json=\"{}\", attribute=None)\n--\n\n"},
    {"resolve_rich_json", fastcall(resolve_rich_json), METH_FASTCALL | METH_KEYWORDS,
     "resolve_rich_json($self, locale, message_id, args_json, slot_names_json, attribute=None)\n--\n\n"},
    {"format_number", fastcall(format_number), METH_FASTCALL | METH_KEYWORDS,
     "format_number($self, locale, profile, value)\n--\n\n"},
    {"parse_number_json", fastcall(parse_number_json), METH_FASTCALL | METH_KEYWORDS,
     "parse_number_json($self, locale, profile, input)\n--\n\n"},
    {"format_percent", fastcall(format_percent), METH_FASTCALL | METH_KEYWORDS,
     "format_percent($self, locale, profile, value)\n--\n\n"},
    {"parse_percent_json", fastcall(parse_percent_json), METH_FASTCALL | METH_KEYWORDS,
     "parse_percent_json($self, locale, profile, input)\n--\n\n"},
    {"format_currency", fastcall(format_currency), METH_FASTCALL | METH_KEYWORDS,
     "format_currency($self, locale, profile, value, currency)\n--\n\n"},
    {"format_date", fastcall(format_date), METH_FASTCALL | METH_KEYWORDS,
     "format_date($self, locale, profile, year, month, day)\n--\n\n"},
    {"parse_date_json", fastcall(parse_date_json), METH_FASTCALL | METH_KEYWORDS,
     "parse_date_json($self, locale, profile, input)\n--\n\n"},
    {"parse_date_segments_json", fastcall(parse_date_segments_json), METH_FASTCALL | METH_KEYWORDS,
     "parse_date_segments_json($self, locale, profile, year, month, day)\n--\n\n"},
    {"format_time", fastcall(format_time), METH_FASTCALL | METH_KEYWORDS,
     "format_time($self, locale, profile, hour, minute, second, nanosecond)\n--\n\n"},
    {"parse_time_json", fastcall(parse_time_json), METH_FASTCALL | METH_KEYWORDS,
     "parse_time_json($self, locale, profile, input)\n--\n\n"},
    {"parse_time_segments_json", fastcall(parse_time_segments_json), METH_FASTCALL | METH_KEYWORDS,
     "parse_time_segments_json($self, locale, profile, hour, minute, second, day_period)\n--\n\n"},
    {"format_datetime", fastcall(format_datetime), METH_FASTCALL | METH_KEYWORDS,
     "format_datetime($self, locale, profile, year, month, day, hour, minute, second, nanosecond, time_zone, "
     "offset_seconds, epoch_seconds)\n--\n\n"},
    {"parse_datetime_json", fastcall(parse_datetime_json), METH_FASTCALL | METH_KEYWORDS,
     "parse_datetime_json($self, locale, profile, input)\n--\n\n"},
    {"parse_datetime_segments_json", fastcall(parse_datetime_segments_json), METH_FASTCALL | METH_KEYWORDS,
     "parse_datetime_segments_json($self, locale, profile, year, month, day, hour, minute, second, day_period)\n--\n\n"},
    {"format_relative_time", fastcall(format_relative_time), METH_FASTCALL | METH_KEYWORDS,
     "format_relative_time($self, locale, profile, value, unit)\n--\n\n"},
    {"format_list", fastcall(format_list), METH_FASTCALL | METH_KEYWORDS,
     "format_list($self, locale, profile, values)\n--\n\n"},
    {"format_unit", fastcall(format_unit), METH_FASTCALL | METH_KEYWORDS,
     "format_unit($self, locale, profile, value, unit)\n--\n\n"},
    {"browser_parser_artifact_json", fastcall(browser_parser_artifact_json), METH_FASTCALL | METH_KEYWORDS,
     "browser_parser_artifact_json($self, locale)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// Every setter is null, so all three attributes are read-only.
PyGetSetDef g_compiled_getset[] = {
    {"schema_version", get_schema_version, nullptr, nullptr, nullptr},
    {"revision", get_revision, nullptr, nullptr, nullptr},
    {"formats_revision", get_formats_revision, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// No Py_tp_new slot is given and options.instantiable keeps its default, unlike the compiler
// class. Instances are made only by compiler_compile through tp_alloc.
PyObject* make_compiled_class() {
  PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(compiled_dealloc)},
      {Py_tp_methods, g_compiled_methods},
      {Py_tp_getset, g_compiled_getset},
      {0, nullptr},
  };
  TypeOptions options{"CompiledCatalog", static_cast<int>(sizeof(CompiledObject)),
                      "Immutable checked project catalog and runtime."};
  return freeze_type(make_type(options, slots));
}

// ---------------------------------------------------------------------------------------
// CatalogCompiler.

struct CompilerState {
  // Guards both `poisoned` and `cache`. Every access that compiles or clears goes through locked.
  std::mutex mutex;
  // Set only inside locked's catch handler. Nothing in this file clears it, so a poisoned compiler
  // refuses every later compile, link-unit compile and clear for the rest of its life.
  bool poisoned = false;
  // Shared by every compile on this compiler object. Cleared by clear() and destroyed with the
  // state in compiler_dealloc.
  i18n::CatalogCache cache;
};

struct CompilerObject {
  PyObject_HEAD
  CompilerState* state;
};

// Valid only for CatalogCompiler instances.
CompilerState& state_of(PyObject* self) { return *reinterpret_cast<CompilerObject*>(self)->state; }

// The error every locked call returns once the state is poisoned, reported with the code
// I18N_COMPILER_POISONED.
i18n::I18nError poisoned_error() {
  return i18n::make_i18n_error("I18N_COMPILER_POISONED", "i18n compiler state mutex is poisoned");
}

// Runs `body` with the state locked; an exception escaping it poisons the state.
template <class F>
auto locked(CompilerState& state, F&& body) -> decltype(body()) {
  // The lock_guard is destroyed only after the catch handler ends, so `poisoned` is set while the
  // mutex is still held. No other thread can enter between the failure and the flag.
  std::lock_guard<std::mutex> lock(state.mutex);
  // Wrapped in the body's own result type, so a caller sees an ordinary i18n error rather than an
  // exception.
  if (state.poisoned) return unexpected(poisoned_error());
  try {
    return body();
  } catch (...) {
    state.poisoned = true;
    // The same exception is rethrown unchanged to the caller, and from there to guard.
    throw;
  }
}

PyObject* compiler_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return guard([&]() -> PyObject* {
    // The constructor accepts no arguments. Any positional or keyword argument fails binding.
    static const Signature sig{"CatalogCompiler.__new__()", {}};
    if (!bind_call(sig, args, kwargs, nullptr)) return nullptr;
    // The state is built before the object. If tp_alloc fails, the unique_ptr frees it. Ownership
    // passes to the object only after allocation succeeds.
    auto state = std::make_unique<CompilerState>();
    PyObject* obj = type->tp_alloc(type, 0);
    if (!obj) return nullptr;
    reinterpret_cast<CompilerObject*>(obj)->state = state.release();
    return obj;
  });
}

void compiler_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  // Deleting the state destroys the cache and the mutex. The mutex must not be held here, and it
  // can't be by this object's own methods, since each releases it before returning.
  delete reinterpret_cast<CompilerObject*>(self)->state;
  release_free_pages();  // a cache takes about as much as a compile's temporaries
  type->tp_free(self);
  Py_DECREF(type);
}

i18n::I18nResult<i18n::CompileRequest> read_request(std::string_view text) {
  // Parses the request text into a CompileRequest. A malformed request is reported as
  // I18N_REQUEST_JSON, with the parser's own message after the "invalid compile request: " prefix.
  json::Result<i18n::CompileRequest> request = i18n::parse_compile_request(text);
  if (!request)
    return unexpected(i18n::make_i18n_error("I18N_REQUEST_JSON", "invalid compile request: " + request.error().display()));
  return std::move(request).value();
}

PyObject* compiler_clear(PyObject* self, PyObject*) noexcept {
  return guard([&]() -> PyObject* {
    // The cache is cleared under the lock. A poisoned compiler reports the poisoned error instead
    // of clearing.
    i18n::I18nResult<void> cleared = locked(state_of(self), [&]() -> i18n::I18nResult<void> {
      state_of(self).cache.clear();
      return {};
    });
    if (!cleared) return raise_i18n(std::move(cleared).error());
    // Runs after `locked` has returned, so the pages are given back without the mutex held.
    release_free_pages();
    Py_RETURN_NONE;
  });
}

PyObject* compiler_compile(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"compile()", {{"request_json"}}};
    std::optional<std::string_view> a[1];
    if (!text_args(sig, args, nargs, kwnames, {{"request_json", false}}, a)) return nullptr;
    // The request is parsed before any lock is taken, so malformed JSON never waits for or touches
    // the cache.
    i18n::I18nResult<i18n::CompileRequest> request = read_request(*a[0]);
    if (!request) return raise_i18n(std::move(request).error());

    CompilerState& state = state_of(self);
    // Made before loading because the number-format hook needs a reference to it while the tables
    // are built. It is later moved into Compiled together with the artifact.
    auto formatters = std::make_unique<i18n::NumberFormatterCache>();
    // An immediately invoked lambda, so that NUVRA_TRY can leave it early with the error, which
    // then becomes `loaded`.
    i18n::I18nResult<i18n::LoadedArtifact> loaded = [&]() -> i18n::I18nResult<i18n::LoadedArtifact> {
      // The lock is held only while compile_catalogs runs. The request is moved into it, so
      // `request` must not be read after this point.
      NUVRA_TRY(i18n::CompileResult result, locked(state, [&]() -> i18n::I18nResult<i18n::CompileResult> {
                  return i18n::compile_catalogs(state.cache, std::move(request).value());
                }));
      // The compile's temporaries are gone: their pages go back before the tables are built.
      release_free_pages();
      // The result goes through every check a stored artifact's text would, without being
      // written and read back: its text is written only when artifact_json asks for it.
      return i18n::load_compile_result(std::move(result), i18n::number_format_hook(*formatters));
    }();
    // Runs whether loading succeeded or failed, before the error is raised or the object is built.
    release_free_pages();
    if (!loaded) return raise_i18n(std::move(loaded).error());
    // Bundles the formatter cache, the loaded artifact and a fresh, empty date cache. Member order
    // in Compiled fixes the order in which they are destroyed.
    auto compiled = std::make_unique<Compiled>(Compiled{std::move(formatters), std::move(loaded).value(),
                                                        std::make_unique<i18n::DateFormatterCache>()});
    // If the type cannot be made, returning here lets the unique_ptr free the whole compiled
    // catalog.
    PyObject* type = compiled_catalog_class();
    if (!type) return nullptr;
    PyObject* obj = reinterpret_cast<PyTypeObject*>(type)->tp_alloc(reinterpret_cast<PyTypeObject*>(type), 0);
    if (!obj) return nullptr;
    // Ownership passes to the Python object only after tp_alloc succeeds, so no path leaves the
    // Compiled both unowned and unfreed.
    reinterpret_cast<CompiledObject*>(obj)->compiled = compiled.release();
    return obj;
  });
}

PyObject* compiler_compile_link_unit(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"compile_link_unit()", {{"request_json"}}};
    std::optional<std::string_view> a[1];
    if (!text_args(sig, args, nargs, kwnames, {{"request_json", false}}, a)) return nullptr;
    i18n::I18nResult<i18n::CompileRequest> request = read_request(*a[0]);
    if (!request) return raise_i18n(std::move(request).error());
    // A nested unit is refused before the lock: such a request never touches the cache.
    if (i18n::I18nResult<void> plain = i18n::refuse_nested_link_units(request.value()); !plain)
      return raise_i18n(std::move(plain).error());
    CompilerState& state = state_of(self);
    // The request is passed by reference, not moved, and the lock covers the whole link-unit
    // compile. The written unit comes back as a string; no CompiledCatalog is built.
    i18n::I18nResult<std::string> written = locked(
        state, [&]() -> i18n::I18nResult<std::string> { return i18n::compile_link_unit(state.cache, request.value()); });
    return raise_or(std::move(written), str_of);
  });
}

// Takes no `self` state and never calls locked, so it runs without the mutex and still works on a
// poisoned compiler.
PyObject* compiler_analyze_source(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"analyze_source()", {{"path"}, {"source"}}};
    std::optional<std::string_view> a[2];
    if (!text_args(sig, args, nargs, kwnames, {{"path", false}, {"source", false}}, a)) return nullptr;
    // Both texts are required. The analysis result comes back as JSON text.
    return raise_or(i18n::analyze_source_json(*a[0], *a[1]), str_of);
  });
}

// clear takes no arguments (METH_NOARGS). The other three are fastcall with keywords.
PyMethodDef g_compiler_methods[] = {
    {"compile", fastcall(compiler_compile), METH_FASTCALL | METH_KEYWORDS, "compile($self, request_json)\n--\n\n"},
    {"compile_link_unit", fastcall(compiler_compile_link_unit), METH_FASTCALL | METH_KEYWORDS,
     "compile_link_unit($self, request_json)\n--\n\n"},
    {"analyze_source", fastcall(compiler_analyze_source), METH_FASTCALL | METH_KEYWORDS,
     "analyze_source($self, path, source)\n--\n\n"},
    {"clear", compiler_clear, METH_NOARGS, "clear($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// The only one of the two classes given Py_tp_new and marked instantiable, so CatalogCompiler()
// can be called from Python.
PyObject* make_compiler_class() {
  PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(compiler_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(compiler_dealloc)},
      {Py_tp_methods, g_compiler_methods},
      {0, nullptr},
  };
  TypeOptions options{"CatalogCompiler", static_cast<int>(sizeof(CompilerObject)),
                      "CatalogCompiler()\n--\n\nStateful parser cache for one complete project catalog graph."};
  options.instantiable = true;
  return freeze_type(make_type(options, slots));
}

}  // namespace

// Builds the type on first use. compiler_compile may be that first use, and it checks for a null
// result.
PyObject* compiled_catalog_class() { return g_compiled_cell.get_or_init(make_compiled_class); }
PyObject* catalog_compiler_class() { return g_compiler_cell.get_or_init(make_compiler_class); }

}  // namespace nuvra::core_py
