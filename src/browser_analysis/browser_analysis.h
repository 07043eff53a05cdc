// Browser-expression analysis: free identifiers of Alpine.js expressions and statements
// (wrapped in a fixed async function), and the facts of `$component` initialisers in a
// JavaScript source (free identifiers, destructured bindings, direct scope writes).
// Everything is read from the JavaScript parser's tree and scope tables; nothing runs.
// All positions are half-open UTF-8 byte offsets into the caller's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "js_parser/js_parser.h"
#include "util/result.h"

namespace nuvra::browser_analysis {

// ---------------------------------------------------------------------------------------
// Alpine expressions and statements.

enum class BrowserExpressionMode : uint8_t { Expression, Statement };

enum class BrowserErrorCode : uint32_t { UnknownMode = 1 };

// Exact, case-sensitive "expression" or "statement". Any other text gives UnknownMode with
// the message "unknown browser analysis mode: " and the text in quoted debug form.
Result<BrowserExpressionMode> browser_expression_mode(std::string_view text);

// The text between double quotes with `"`, `\`, tab, CR, LF and NUL escaped by a
// backslash and every other non-printable or grapheme-extending character as \u{hex}.
std::string quoted_debug_form(std::string_view text);

struct FreeReference {
  std::string name;  // as the parser records it (Unicode escapes decoded)
  uint32_t start = 0;
  uint32_t end = 0;
  bool operator==(const FreeReference&) const = default;
};

struct BrowserAnalysis {
  bool ok = false;  // false: the wrapped text is not valid JavaScript; the list is empty
  std::vector<FreeReference> free_references;  // by start, end, name; duplicates kept
};

// Wraps `input` in `async function __nuvra_browser_expression__() { ... }` (returning it
// in expression mode), parses and resolves the result as a module, and reports every
// unresolved identifier reference that lies inside the input. Offsets are relative to
// `input`. `arguments` resolves to the wrapper function's own `arguments` and is never
// free. Never fails on bad JavaScript.
BrowserAnalysis analyze_browser_source(std::string_view input, BrowserExpressionMode mode);

// ---------------------------------------------------------------------------------------
// `$component` initialisers.

struct BindingFact {
  std::string key;    // static key name of the destructured property
  std::string local;  // the bound identifier
  uint32_t start = 0; // span of the bound identifier
  uint32_t end = 0;
  std::vector<std::pair<uint32_t, uint32_t>> references;  // sorted, no repeats
  bool operator==(const BindingFact&) const = default;
};

struct ScopeWrite {
  std::string name;
  uint32_t key_start = 0;  // key as written (quotes or backticks included)
  uint32_t key_end = 0;
  uint32_t value_start = 0;
  uint32_t value_end = 0;
  bool operator==(const ScopeWrite&) const = default;
};

struct ComponentSourceFacts {
  bool ok = false;  // false: not valid JavaScript; the three lists are then empty
  std::vector<FreeReference> free_references;  // inside initialisers; sorted, unique
  std::vector<BindingFact> binding_facts;       // by start, end, local
  std::vector<ScopeWrite> scope_writes;         // by key start, key end, name
};

// Parses `source` unchanged as a module and reports the facts of every call of the
// undeclared global `$component` whose first argument is a function (or an object literal
// with such a function under `init`). Free references are those inside an initialiser's
// span, the span of its function node; for a method (`init() {}`) that span starts at the
// parameter list, which loses nothing, since a key that reads "init" holds no reference.
// Never fails on bad JavaScript.
ComponentSourceFacts analyze_component_js(std::string_view source);

// Static name of a property key node (the node inside the brackets for a computed key):
// identifier names, string values, numbers in plain decimal without an exponent in their
// shortest round-trip form (1.50 -> "1.5", 1e3 -> "1000", too large -> "Infinity"),
// BigInt digits as the parser records them (`0x1fn` -> "0x1f"), "null", a regular
// expression as /pattern/flags, and the cooked text of a template without substitutions.
// Anything else (other expressions, private names, booleans) has none.
std::optional<std::string> static_property_key_name(const js_parser::Node& key);

}  // namespace nuvra::browser_analysis
