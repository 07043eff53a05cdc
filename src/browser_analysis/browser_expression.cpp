// Free identifiers of one Alpine.js expression or statement list: the input is wrapped in
// a fixed async function, parsed as a module, and the unresolved references whose spans
// lie inside the input's bytes are reported relative to the input.
#include <string>

#include "browser_analysis/analysis_internal.h"
#include "browser_analysis/browser_analysis.h"
#include "util/internal_error.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::browser_analysis {

namespace {

struct Wrapper {
  std::string_view prefix;
  std::string_view suffix;
};

// The suffixes open with a line feed so that a trailing line comment ends before them.
constexpr Wrapper EXPRESSION_WRAPPER{"async function __nuvra_browser_expression__() { return (\n", "\n); }"};
constexpr Wrapper STATEMENT_WRAPPER{"async function __nuvra_browser_expression__() {\n", "\n}"};
static_assert(EXPRESSION_WRAPPER.prefix.size() == 57 && EXPRESSION_WRAPPER.suffix.size() == 5);
static_assert(STATEMENT_WRAPPER.prefix.size() == 48 && STATEMENT_WRAPPER.suffix.size() == 2);

constexpr std::string_view UNKNOWN_MODE_MESSAGE = "unknown browser analysis mode: ";

// Non-printable: the general categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs other than the
// plain space (ICU UCharCategory values).
bool is_printable(char32_t cp) {
  if (cp == U' ') return true;
  switch (unicode::general_category(cp)) {
    case 0:   // unassigned
    case 12:  // space separator
    case 13:  // line separator
    case 14:  // paragraph separator
    case 15:  // control
    case 16:  // format
    case 17:  // private use
    case 18:  // surrogate
      return false;
    default:
      return true;
  }
}

void append_hex_escape(std::string& out, char32_t cp) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  char buffer[8];
  int n = 0;
  do {
    buffer[n++] = DIGITS[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  out += "\\u{";
  while (n > 0) out += buffer[--n];
  out += '}';
}

}  // namespace

std::string quoted_debug_form(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    uint32_t length = 1;
    char32_t cp = utf8::decode(text, i, &length);
    // Text from Python is valid UTF-8; a stray byte from a native caller shows as U+FFFD.
    if (cp == 0xFFFD && length == 1) {
      out += "\xEF\xBF\xBD";
      i += length;
      continue;
    }
    switch (cp) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (!is_printable(cp) || unicode::is_grapheme_extend(cp)) {
          append_hex_escape(out, cp);
        } else {
          out.append(text.substr(i, length));
        }
    }
    i += length;
  }
  out += '"';
  return out;
}

Result<BrowserExpressionMode> browser_expression_mode(std::string_view text) {
  if (text == "expression") return BrowserExpressionMode::Expression;
  if (text == "statement") return BrowserExpressionMode::Statement;
  return unexpected(Error{static_cast<uint32_t>(BrowserErrorCode::UnknownMode),
                          std::string(UNKNOWN_MODE_MESSAGE) + quoted_debug_form(text)});
}

BrowserAnalysis analyze_browser_source(std::string_view input, BrowserExpressionMode mode) {
  const Wrapper& wrapper = mode == BrowserExpressionMode::Expression ? EXPRESSION_WRAPPER : STATEMENT_WRAPPER;
  BrowserAnalysis result;
  // The wrapped text must still fit u32 offsets; a larger one cannot be analysed.
  if (input.size() > UINT32_MAX - wrapper.prefix.size() - wrapper.suffix.size()) return result;
  std::string wrapped;
  wrapped.reserve(wrapper.prefix.size() + input.size() + wrapper.suffix.size());
  wrapped.append(wrapper.prefix).append(input).append(wrapper.suffix);

  std::optional<internal::Analysed> analysed = internal::analyze_program(wrapped);
  if (!analysed) return result;
  const js_parser::Semantics& sem = analysed->semantics;

  const auto first = static_cast<uint32_t>(wrapper.prefix.size());
  const auto last = first + static_cast<uint32_t>(input.size());
  for (const js_parser::UnresolvedName& group : sem.unresolved) {
    for (uint32_t index : group.references) {
      ensure(index < sem.references.size(), "unresolved reference index out of range");
      const ByteRange span = sem.references[index].identifier->range;
      // Purely positional: anything the wrapper itself contains lies outside [first, last).
      if (span.start < first || span.end > last || span.start >= span.end) continue;
      result.free_references.push_back({std::string(group.name), span.start - first, span.end - first});
    }
  }
  internal::sort_free_references(result.free_references);
  result.ok = true;
  return result;
}

}  // namespace nuvra::browser_analysis
