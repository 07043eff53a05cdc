// Fluent bundle and resolver: a bundle of one locale owns parsed resources and named
// functions, and formats a message or attribute pattern with named arguments into text plus
// the list of formatting errors. Resolution is a recursive walk over the parsed tree, with
// three budgets shared by one formatting call: placeables written, recursion depth and
// bytes produced, so every call ends in time linear in its input and bounded output.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fluent/fluent.h"

namespace nuvra::fluent {

// One formatting call writes at most this many placeables. Every placeable of every pattern
// resolved during the call counts once when it is entered: those of referenced messages and
// terms, those of the chosen variant of a select (the select's own placeable included), and
// a placeable nested directly inside another ({ { $x } } counts two). The next one is a
// TooManyPlaceables error, after which nothing more is written.
inline constexpr uint32_t MAX_PLACEABLES = 100;
// Expressions and references resolved inside one another. Above the parser's own nesting
// bound so that every single pattern it accepts fits; only chains of references get near it.
inline constexpr uint32_t MAX_RESOLVE_DEPTH = 200;
// Bytes of text produced by one call, intermediate values included (message references used
// as function arguments, decoded literals, function results).
inline constexpr uint64_t MAX_PRODUCED_BYTES = uint64_t{64} << 20;

// U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL ISOLATE.
inline constexpr std::string_view FSI = "\xE2\x81\xA8";
inline constexpr std::string_view PDI = "\xE2\x81\xA9";

enum class ValueKind : uint8_t { None, String, Number, Error };

// A run-time value: an argument, a literal, a function's result.
//   String  text
//   Number  number (number literals and numeric arguments)
//   Error   a refusal: `text` is the fallback the resolver writes in its place, or, in a
//           function's result, the reason for the refusal (possibly empty)
//   None    nothing (a default-constructed value)
struct Value {
  ValueKind kind = ValueKind::None;
  double number = 0;
  std::string text;

  static Value string(std::string text) { return {ValueKind::String, 0, std::move(text)}; }
  static Value number_value(double number) { return {ValueKind::Number, number, {}}; }
  // `reason`: one line saying why, for the formatting error.
  static Value error(std::string reason = {}) { return {ValueKind::Error, 0, std::move(reason)}; }
  bool operator==(const Value&) const = default;
};

// A named argument of a formatting call, or a named value passed to a function.
struct NamedValue {
  std::string_view name;
  Value value;
};

// What a function receives: positional values in call order and named values sorted by name
// (byte order, names distinct), so functions may binary-search them. The views live for the
// duration of the call only.
struct FunctionArgs {
  std::span<const Value> positional;
  std::span<const NamedValue> named;
};

// A function registered by name: a plain function pointer and the state it captured at
// registration. The bundle owns the state and frees it with `drop` (when set) when it dies.
// A refusal is Value::error(reason): the resolver writes the function's name followed by
// "()" in its place and records a FunctionError, so a formatted text never passes a
// fallback off as the function's result.
struct Function {
  Value (*call)(const void* state, const FunctionArgs& args) = nullptr;
  void* state = nullptr;
  void (*drop)(void* state) = nullptr;
};

// A Function owning a heap copy of `state`, freed with the bundle.
template <class State>
Function make_function(Value (*call)(const void*, const FunctionArgs&), State state) {
  return {call, new State(std::move(state)), [](void* p) { delete static_cast<State*>(p); }};
}

#define NUVRA_FLUENT_FORMAT_ERRORS(X)                                     \
  X(UnknownVariable, "Unknown variable: ${}")                           \
  X(UnknownMessage, "Unknown message: {}")                              \
  X(UnknownTerm, "Unknown term: -{}")                                   \
  X(UnknownAttribute, "Unknown attribute: {}")                          \
  X(NoValue, "No value: {}")                                            \
  X(UnknownFunction, "Unknown function: {}()")                          \
  X(FunctionError, "Function failed: {}")                               \
  X(CyclicReference, "Cyclic reference: {}")                            \
  X(TooManyPlaceables, "Too many placeables expanded: more than 100")   \
  X(TooDeep, "Too many nested expressions and references: more than 200") \
  X(TooLarge, "Formatted text is larger than 64 MiB")                   \
  X(DuplicateMessage, "Attempt to override an existing message: {}")   \
  X(DuplicateTerm, "Attempt to override an existing term: -{}")

enum class FormatErrorKind : uint8_t {
#define NUVRA_FLUENT_FORMAT_ERROR_ENUM(name, text) name,
  NUVRA_FLUENT_FORMAT_ERRORS(NUVRA_FLUENT_FORMAT_ERROR_ENUM)
#undef NUVRA_FLUENT_FORMAT_ERROR_ENUM
};

// One error of a formatting call (or of adding a resource). `detail` fills the kind's "{}":
// a name, "message.attribute", a function name, or for FunctionError "NAME()" followed by
// ": " and the function's reason when it gave one; it is an owned copy.
struct FormatError {
  FormatErrorKind kind = FormatErrorKind::UnknownVariable;
  std::string detail;
  bool operator==(const FormatError&) const = default;
};

// How a number value is written: the shortest text that reads back as the same double, in
// fixed notation without exponent, "-" for negatives (1.0 gives 1, 1e21 gives 1 and 21 zeros).
std::string number_value_text(double number);

// The one-line description, e.g. Unknown variable: $name.
std::string describe(const FormatError& error);

// "[" + the descriptions joined by ", " + "]".
std::string describe_all(const std::vector<FormatError>& errors);

// A resource together with the text its slices view; the text's address never changes.
// `source` is null when the text is borrowed (parse_borrowed).
struct OwnedResource {
  std::unique_ptr<const std::string> source;
  Resource resource;
};

// Parses `source` into an OwnedResource; syntax errors stay in resource.errors.
OwnedResource parse_owned(std::string source);
// The same over a text the caller keeps: it must outlive every bundle the resource goes
// into, so one text can serve several owners without a copy.
OwnedResource parse_borrowed(std::string_view source);

struct BundleOptions {
  // Wrap each placeable's text in FSI ... PDI when its pattern has more than one element.
  bool use_isolating = true;
};

// One locale's messages, terms and functions. Read-only once built: formatting never
// changes it. Entry pointers handed out stay valid for the bundle's life.
class Bundle {
 public:
  Bundle(std::string locale, BundleOptions options = {});
  ~Bundle();
  Bundle(Bundle&&) noexcept;
  Bundle& operator=(Bundle&&) noexcept;
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  const std::string& locale() const { return locale_; }
  const BundleOptions& options() const { return options_; }

  // Registers `function` under `name`; false (and `function`'s state dropped) when the
  // name is taken.
  bool add_function(std::string_view name, Function function);
  const Function* find_function(std::string_view name) const;

  // Adds every message and term of the resource (Junk and comments are skipped). An id
  // already defined keeps its first definition and gives a DuplicateMessage or
  // DuplicateTerm error; the rest of the resource is still added.
  std::vector<FormatError> add_resource(OwnedResource resource);

  const Entry* find_message(std::string_view id) const;
  const Entry* find_term(std::string_view id) const;  // id without the "-"

 private:
  struct OwnedFunction;
  std::string locale_;
  BundleOptions options_;
  std::vector<OwnedResource> resources_;
  // Identifier to entry, sorted by identifier: a compiled catalog keeps thousands of
  // messages per bundle for its whole life, and a sorted array costs a third of a hash
  // table's nodes.
  std::vector<std::pair<std::string_view, const Entry*>> messages_;
  std::vector<std::pair<std::string_view, const Entry*>> terms_;
  std::vector<OwnedFunction> functions_;  // sorted by name
};

// The attribute `name` of a message or term, or null.
const Pattern* find_attribute(const Entry& entry, std::string_view name);

// Formats `pattern` (a value or attribute of an entry of `bundle`) with `args`, which must
// be sorted by name with distinct names (see sort_arguments). Errors are appended to
// `errors`; the text is always returned, with fallbacks where something failed: "{$x}",
// "{msg}", "{msg.attr}", "{-term}", "{NAME()}" for unresolvable references, and "NAME()"
// for a function's error value. Every fallback comes with an error, so a text is good
// exactly when `errors` stayed empty. The one silent case is not a fallback: a term whose
// selector is a bare variable ({ $x -> ...}) that its reference did not pass selects its
// default variant. A variable the reference did not pass is an error anywhere else in the
// term, inside the selector too: { NUMBER($x) -> ...} records the unknown variable and
// then the function's failure. (The catalog compiler refuses terms that use variables, so
// a compiled catalog meets neither case; a bundle built directly through this API can.)
std::string format_pattern(const Bundle& bundle, const Pattern& pattern, std::span<const NamedValue> args,
                           std::vector<FormatError>& errors);

// Sorts arguments by name; of equal names the later one is kept.
void sort_arguments(std::vector<NamedValue>& args);

}  // namespace nuvra::fluent
