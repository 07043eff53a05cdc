// The resolver: a recursive walk over patterns and expressions that writes text and
// collects errors. One Scope per formatting call carries the three budgets of bundle.h and
// the stack of patterns being resolved (for cycles); once a budget is exceeded the scope is
// stopped and every further step returns at once, so the call unwinds without more work.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "fluent/bundle.h"
#include "util/utf8.h"

namespace nuvra::fluent {
namespace {

struct Scope {
  const Bundle& bundle;
  std::span<const NamedValue> call_args;
  std::vector<FormatError>& errors;
  uint32_t placeables = 0;
  uint32_t depth = 0;
  uint64_t produced = 0;
  bool stopped = false;
  // Patterns being resolved, innermost last. Every reference passes resolve_expression,
  // so there are never more than the depth budget plus the root.
  std::array<const Pattern*, MAX_RESOLVE_DEPTH + 1> active;
  uint32_t active_count = 0;
};

// Where variables come from: the call's arguments, or a term's own named arguments (then a
// missing variable that is the selector itself is no error: the term selects its default
// variant when not parameterised; see is_unpassed_term_variable).
struct Frame {
  std::span<const NamedValue> args;
  bool in_term = false;
};

void stop(Scope& scope, FormatErrorKind kind) {
  if (scope.stopped) return;
  scope.stopped = true;
  scope.errors.push_back({kind, {}});
}

// Accounts `bytes` more produced text; false (and the scope stopped) past the budget.
bool produce(Scope& scope, size_t bytes) {
  scope.produced += bytes;
  if (scope.produced > MAX_PRODUCED_BYTES) stop(scope, FormatErrorKind::TooLarge);
  return !scope.stopped;
}

void append(Scope& scope, std::string& out, std::string_view text) {
  if (produce(scope, text.size())) out += text;
}

double parse_number(std::string_view raw) {
  double value = 0;
  std::from_chars(raw.data(), raw.data() + raw.size(), value);  // raw is checked by the parser
  return value;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Decodes the escapes of a string literal's raw text (the parser has checked them):
// \\ \" \uXXXX \UXXXXXX; a surrogate or a code point past U+10FFFF becomes U+FFFD.
std::string decode_string(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 >= raw.size()) {
      out += raw[i];
      continue;
    }
    char c = raw[++i];
    if (c != 'u' && c != 'U') {
      out += c;
      continue;
    }
    size_t digits = c == 'u' ? 4 : 6;
    char32_t cp = 0;
    for (size_t k = 0; k < digits && i + 1 < raw.size(); ++k) cp = cp * 16 + hex_value(raw[++i]);
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    utf8::append(out, cp);
  }
  return out;
}

// Records the error and returns the error value that a placeable writes as `fallback_text`.
// The detail counts as produced text: a function's reason is its own text, of any length.
Value fail(Scope& scope, FormatErrorKind kind, std::string detail, std::string fallback_text) {
  if (produce(scope, detail.size())) scope.errors.push_back({kind, std::move(detail)});
  return {ValueKind::Error, 0, std::move(fallback_text)};
}

void write_value(Scope& scope, std::string& out, const Value& value) {
  switch (value.kind) {
    case ValueKind::String:
    case ValueKind::Error:
      append(scope, out, value.text);
      break;
    case ValueKind::Number:
      append(scope, out, number_value_text(value.number));
      break;
    case ValueKind::None:
      break;
  }
}

void resolve_pattern(Scope& scope, const Frame& frame, const Pattern& pattern, std::string& out);
Value resolve_expression(Scope& scope, const Frame& frame, const Expression& expression);

// Guards one level of recursion; false when the depth budget is exceeded.
struct DepthGuard {
  Scope& scope;
  bool ok;
  explicit DepthGuard(Scope& s) : scope(s), ok(++s.depth <= MAX_RESOLVE_DEPTH) {
    if (!ok) stop(scope, FormatErrorKind::TooDeep);
  }
  ~DepthGuard() { --scope.depth; }
};

// Resolves a referenced pattern to a string value, refusing cycles.
Value resolve_reference(Scope& scope, const Frame& frame, const Pattern& pattern, std::string_view shown) {
  const Pattern* const* active_end = scope.active.data() + scope.active_count;
  if (std::find(static_cast<const Pattern* const*>(scope.active.data()), active_end, &pattern) != active_end)
    return fail(scope, FormatErrorKind::CyclicReference, std::string(shown), "{" + std::string(shown) + "}");
  scope.active[scope.active_count++] = &pattern;
  std::string text;
  resolve_pattern(scope, frame, pattern, text);
  --scope.active_count;
  return Value::string(std::move(text));
}

Value resolve_message_reference(Scope& scope, const Expression& expression) {
  std::string_view id = expression.id.name.text;
  std::string shown(id);
  if (expression.has_attribute) (shown += '.') += expression.attribute.name.text;
  const Entry* message = scope.bundle.find_message(id);
  if (!message) return fail(scope, FormatErrorKind::UnknownMessage, std::string(id), "{" + shown + "}");
  const Pattern* pattern = nullptr;
  if (expression.has_attribute) {
    pattern = find_attribute(*message, expression.attribute.name.text);
    if (!pattern) return fail(scope, FormatErrorKind::UnknownAttribute, shown, "{" + shown + "}");
  } else {
    if (!message->has_value) return fail(scope, FormatErrorKind::NoValue, shown, "{" + shown + "}");
    pattern = &message->value;
  }
  // A message sees the call's arguments wherever it is referenced from.
  return resolve_reference(scope, Frame{scope.call_args, false}, *pattern, shown);
}

// Named arguments written in a call: literal values, sorted by name (the parser has already
// refused repeated names).
std::vector<NamedValue> named_literals(Scope& scope, const CallArguments& arguments) {
  std::vector<NamedValue> named;
  named.reserve(arguments.named.size());
  for (const NamedArgument& argument : arguments.named) {
    Value value = argument.value_kind == LiteralKind::String ? Value::string(decode_string(argument.value.text))
                                                             : Value::number_value(parse_number(argument.value.text));
    produce(scope, value.text.size());
    named.push_back({argument.name.name.text, std::move(value)});
  }
  std::sort(named.begin(), named.end(), [](const NamedValue& a, const NamedValue& b) { return a.name < b.name; });
  return named;
}

Value resolve_term_reference(Scope& scope, const Expression& expression) {
  std::string_view id = expression.id.name.text;
  std::string shown = "-" + std::string(id);
  if (expression.has_attribute) (shown += '.') += expression.attribute.name.text;
  const Entry* term = scope.bundle.find_term(id);
  if (!term) return fail(scope, FormatErrorKind::UnknownTerm, std::string(id), "{" + shown + "}");
  const Pattern* pattern = &term->value;
  if (expression.has_attribute) {
    pattern = find_attribute(*term, expression.attribute.name.text);
    if (!pattern) return fail(scope, FormatErrorKind::UnknownAttribute, shown, "{" + shown + "}");
  }
  // Terms see only their own named arguments; positional ones are ignored.
  std::vector<NamedValue> named;
  if (expression.has_arguments) named = named_literals(scope, expression.arguments);
  return resolve_reference(scope, Frame{named, true}, *pattern, shown);
}

Value resolve_function(Scope& scope, const Frame& frame, const Expression& expression) {
  std::string_view name = expression.id.name.text;
  const Function* function = scope.bundle.find_function(name);
  if (!function)
    return fail(scope, FormatErrorKind::UnknownFunction, std::string(name), "{" + std::string(name) + "()}");
  std::vector<Value> positional;
  positional.reserve(expression.arguments.positional.size());
  for (const Expression& argument : expression.arguments.positional) {
    positional.push_back(resolve_expression(scope, frame, argument));
    if (scope.stopped) return Value{};
  }
  std::vector<NamedValue> named = named_literals(scope, expression.arguments);
  std::string shown = std::string(name) + "()";
  if (!function->call) return fail(scope, FormatErrorKind::FunctionError, shown, shown);
  Value result = function->call(function->state, FunctionArgs{positional, named});
  if (result.kind == ValueKind::Error)
    return fail(scope, FormatErrorKind::FunctionError, result.text.empty() ? shown : shown + ": " + result.text, shown);
  produce(scope, result.text.size());
  return result;
}

// A term's selector that is a bare variable the reference did not pass: no value, so the
// default variant is chosen without an error. A variable inside the selector (an argument
// of a call there) is resolved as anywhere else, an unknown variable then.
bool is_unpassed_term_variable(const Frame& frame, const Expression& selector) {
  if (!frame.in_term || selector.kind != ExpressionKind::VariableReference) return false;
  std::string_view name = selector.id.name.text;
  return std::none_of(frame.args.begin(), frame.args.end(), [&](const NamedValue& a) { return a.name == name; });
}

// The first variant whose key matches, else the default one. A string matches identifier
// keys by text equality, a number matches number keys by value; nothing else matches.
const Pattern& select_variant(const Value& selector, const List<Variant>& variants) {
  const Variant* fallback_variant = &variants[0];
  for (const Variant& variant : variants) {
    if (variant.is_default) fallback_variant = &variant;
    bool match = false;
    if (selector.kind == ValueKind::String)
      match = variant.key_kind == VariantKeyKind::Identifier && variant.key.text == selector.text;
    else if (selector.kind == ValueKind::Number)
      match = variant.key_kind == VariantKeyKind::NumberLiteral && parse_number(variant.key.text) == selector.number;
    if (match) return variant.value;
  }
  return fallback_variant->value;
}

Value resolve_expression(Scope& scope, const Frame& frame, const Expression& expression) {
  DepthGuard guard(scope);
  if (!guard.ok || scope.stopped) return Value{};
  switch (expression.kind) {
    case ExpressionKind::StringLiteral: {
      Value value = Value::string(decode_string(expression.value.text));
      produce(scope, value.text.size());
      return value;
    }
    case ExpressionKind::NumberLiteral:
      return Value::number_value(parse_number(expression.value.text));
    case ExpressionKind::VariableReference: {
      std::string_view name = expression.id.name.text;
      auto it = std::lower_bound(frame.args.begin(), frame.args.end(), name,
                                 [](const NamedValue& a, std::string_view n) { return a.name < n; });
      if (it != frame.args.end() && it->name == name) {
        produce(scope, it->value.text.size());
        return it->value;
      }
      return fail(scope, FormatErrorKind::UnknownVariable, std::string(name), "{$" + std::string(name) + "}");
    }
    case ExpressionKind::MessageReference:
      return resolve_message_reference(scope, expression);
    case ExpressionKind::TermReference:
      return resolve_term_reference(scope, expression);
    case ExpressionKind::FunctionReference:
      return resolve_function(scope, frame, expression);
    case ExpressionKind::Placeable: {
      if (++scope.placeables > MAX_PLACEABLES) {
        stop(scope, FormatErrorKind::TooManyPlaceables);
        return Value{};
      }
      return resolve_expression(scope, frame, *expression.inner);
    }
    case ExpressionKind::Select: {
      Value selector =
          is_unpassed_term_variable(frame, *expression.inner) ? Value{} : resolve_expression(scope, frame, *expression.inner);
      if (scope.stopped || expression.variants.empty()) return Value{};  // the parser gives one or more
      std::string text;
      resolve_pattern(scope, frame, select_variant(selector, expression.variants), text);
      return Value::string(std::move(text));
    }
  }
  return Value{};
}

// Depth is counted by resolve_expression alone: every way into a pattern passes one.
void resolve_pattern(Scope& scope, const Frame& frame, const Pattern& pattern, std::string& out) {
  bool isolate = scope.bundle.options().use_isolating && pattern.elements.size() > 1;
  for (const PatternElement& element : pattern.elements) {
    if (scope.stopped) return;
    if (element.kind == PatternElementKind::TextElement) {
      append(scope, out, element.text.text);
      continue;
    }
    if (++scope.placeables > MAX_PLACEABLES) {
      stop(scope, FormatErrorKind::TooManyPlaceables);
      return;
    }
    Value value = resolve_expression(scope, frame, *element.expression);
    if (scope.stopped) return;
    if (isolate) append(scope, out, FSI);
    write_value(scope, out, value);
    if (isolate) append(scope, out, PDI);
  }
}

}  // namespace

std::string number_value_text(double number) {
  char buffer[400];  // the longest fixed form of a double is about 330 characters
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
  if (ec != std::errc()) return "NaN";
  return std::string(buffer, end);
}

std::string format_pattern(const Bundle& bundle, const Pattern& pattern, std::span<const NamedValue> args,
                           std::vector<FormatError>& errors) {
  Scope scope{bundle, args, errors, 0, 0, 0, false, {}, 0};
  std::string out;
  scope.active[scope.active_count++] = &pattern;
  resolve_pattern(scope, Frame{args, false}, pattern, out);
  return out;
}

}  // namespace nuvra::fluent
